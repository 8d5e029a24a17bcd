// Byte-wide access to the data register of a PC parallel port: the user
// picks a port in a small dialog, connecting remembers the port's I/O
// address, and the user of the port reads, writes or changes bits of the
// data byte. Operations returning bool return true on failure (the text goes
// to the debug log).
#pragma once

#include <cstdint>
#include <functional>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/string.h>

class wxListBox;
class wxTextCtrl;

class ParallelPort {
public:
    virtual ~ParallelPort();
    // Asks for a port with current preselected; the chosen name ("LPT2 -
    // 0x378", "Custom - 0x2bc"), empty when none.
    virtual wxString SelectPort(const wxString& current) = 0;
    // Takes the hexadecimal address after the name's last blank.
    virtual bool Connect(const wxString& portName) = 0;
    virtual bool Disconnect() = 0;
    virtual bool ReadByte(uint8_t* pData) = 0;
    virtual bool WriteByte(uint8_t data) = 0;
    // Reads the data byte, clears clearBits, sets setBits and writes it back.
    virtual bool ManipulateByte(uint8_t clearBits, uint8_t setBits);
};

// A new port object, owned by the caller: a test's maker when one is set,
// otherwise the ppdev port.
ParallelPort* CreateParallelPort();
// Test hook: the maker CreateParallelPort uses (empty restores the real
// port); returns the previous one.
using ParallelPortMaker = std::function<ParallelPort*()>;
ParallelPortMaker SetParallelPortMaker(ParallelPortMaker maker);

// The choices of the port dialog: the three fixed ports and the stored
// custom one ("/CustomParallelPort"), when there is one.
wxArrayString ParallelPortChoices();
// The dialog's result from the selected entry (empty when none) and the
// typed custom address; a custom result is stored as the custom choice.
wxString ParallelPortChoiceResult(const wxString& selected, const wxString& customAddress);

// The "Select Parallel Port" dialog.
class ParallelPortDialog : public wxDialog {
public:
    ParallelPortDialog(const wxArrayString& choices, const wxString& current);
    // The result after OK.
    wxString Result() const;

    wxListBox* Choices() const { return m_pChoices; }
    wxTextCtrl* CustomAddress() const { return m_pCustom; }

private:
    wxListBox* m_pChoices;
    wxTextCtrl* m_pCustom;
};
