/*
 * Lets the user choose a parallel port and then moves single bytes to and from its data register.
 * The port travels as display text such as "LPT2 - 0x378": the dialog picks or builds that text,
 * and Connect cuts the address from its end and keeps it for later reads and writes. Address 0
 * stands for not connected, so Connect must come before any transfer. Inside the port methods a
 * failure is thrown as VezError and leaves as a true return value.
 */
#include "core/parallel_port.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/configuration.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "core/maker_hook.h"
#include "core/vez_error.h"
#include "portio/portio.h"

namespace {

MakerHook<ParallelPort> gMaker;

const char kCustomKey[] = "/CustomParallelPort";

// A hexadecimal number with an optional "0x" prefix, nothing else.
bool ParseHex(const wxString& text, unsigned long* value) {
    wxString digits = text;
    if (digits.StartsWith("0x") || digits.StartsWith("0X")) digits = digits.Mid(2);
    if (digits.empty()) return false;
    // ToULong by itself would also take leading blanks, a sign or a second "0x", so each character
    // is tested first: "-1" and "0x0x378" both fail here.
    for (wxUniChar c : digits)
        if (!wxIsxdigit(c)) return false;
    // Still false when the digits do not fit an unsigned long; callers check the 16-bit limit
    // themselves.
    return digits.ToULong(value, 16);
}

class ParallelPortPpdev : public ParallelPort {
public:
    wxString SelectPort(const wxString& current) override {
        ParallelPortDialog dlg(ParallelPortChoices(), current);
        if (dlg.ShowModal() != wxID_OK) return wxEmptyString;
        return dlg.Result();
    }

    bool Connect(const wxString& portName) override {
        bool bError = false;
        try {
            // AfterLast gives the whole text when there is no blank, so a bare "0x378" connects as
            // well as "LPT2 - 0x378".
            wxString text = portName.AfterLast(' ');
            unsigned long addr = 0;
            // an address beyond 16 bits would, cut short, drive another port
            if (!ParseHex(text, &addr) || addr > 0xFFFF)
                throw ERROR_INFO("unable to convert [" + text + "] to a port number");
            // Reached only after both checks, so a failed Connect leaves the previous address in
            // force.
            mPortAddr = static_cast<uint16_t>(addr);
            gDebugLog.LogLine("parallel port %s assigned address 0x%x", portName, mPortAddr);
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool Disconnect() override {
        // Zero makes ReadByte and WriteByte fail before they reach the hardware, until the next
        // Connect.
        mPortAddr = 0;
        return false;
    }

    bool ReadByte(uint8_t* pData) override {
        bool bError = false;
        try {
            if (mPortAddr == 0) throw ERROR_INFO("mPortAddr == 0");
            if (portio::ReadData(mPortAddr, pData))
                throw ERROR_INFO(wxString::Format("unable to read parallel port 0x%x", mPortAddr));
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

    bool WriteByte(uint8_t data) override {
        bool bError = false;
        try {
            if (mPortAddr == 0) throw ERROR_INFO("mPortAddr == 0");
            if (portio::WriteData(mPortAddr, data))
                throw ERROR_INFO(wxString::Format("unable to write parallel port 0x%x", mPortAddr));
        } catch (const VezError&) {
            bError = true;
        }
        return bError;
    }

private:
    uint16_t mPortAddr = 0;
};

}  // namespace

ParallelPort::~ParallelPort() = default;

bool ParallelPort::ManipulateByte(uint8_t clearBits, uint8_t setBits) {
    bool bError = false;
    try {
        uint8_t orig = 0;
        if (ReadByte(&orig)) throw ERROR_INFO("ParallelPort: ReadByte failed");
        // Clearing comes before setting, so a bit named in both masks ends up set: orig 0xF0 with
        // clearBits 0x30 and setBits 0x11 gives 0xC0, then 0xD1. The read and the write are two
        // separate transfers with no lock around them, so callers sharing a port must not
        // interleave.
        uint8_t data = static_cast<uint8_t>((orig & ~clearBits) | setBits);
        gDebugLog.LogLine("ParallelPort::ManipulateByte: orig=0x%x clearBits=0x%x setBits=0x%x data=0x%x", orig,
                          clearBits, setBits, data);
        if (WriteByte(data)) throw ERROR_INFO("ParallelPort: WriteByte failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

ParallelPort* CreateParallelPort() {
    return gMaker.Make([] { return new ParallelPortPpdev(); });
}

ParallelPortMaker SetParallelPortMaker(ParallelPortMaker maker) {
    return gMaker.Set(std::move(maker));
}

wxArrayString ParallelPortChoices() {
    wxArrayString choices;
    choices.Add("LPT1 - 0x3BC");
    choices.Add("LPT2 - 0x378");
    choices.Add("LPT3 - 0x278");
    wxString custom = pAppConfig ? pAppConfig->GlobalBranch.GetString(kCustomKey, "") : wxString();
    if (!custom.empty()) choices.Add(custom);
    return choices;
}

wxString ParallelPortChoiceResult(const wxString& selected, const wxString& customAddress) {
    // A typed address takes precedence over the list; the selection counts only when the text box
    // is empty.
    if (customAddress.empty()) return selected;
    unsigned long addr = 0;
    // A bad address yields the same empty text as a canceled dialog, and the stored custom port
    // stays as it was.
    if (!ParseHex(customAddress, &addr) || addr == 0 || addr > 0xFFFF) return wxEmptyString;
    // Rebuilding the text from the number gives one spelling: "0X02BC" becomes "Custom - 0x2bc".
    // The blank before the address is what Connect splits on.
    wxString result = wxString::Format("Custom - 0x%lx", addr);
    if (pAppConfig) pAppConfig->GlobalBranch.PutString(kCustomKey, result);
    return result;
}

ParallelPortDialog::ParallelPortDialog(const wxArrayString& choices, const wxString& current)
    : wxDialog(nullptr, wxID_ANY, _("Select Parallel Port")) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_pChoices = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices, wxLB_SINGLE);
    // Index compares the whole text, case included, so a current port missing from the choices
    // leaves nothing selected.
    int sel = choices.Index(current);
    if (sel != wxNOT_FOUND) m_pChoices->SetSelection(sel);
    sizer->Add(m_pChoices, wxSizerFlags().Expand().Border(wxALL, 10));

    wxBoxSizer* custom = new wxBoxSizer(wxHORIZONTAL);
    custom->Add(new wxStaticText(this, wxID_ANY, _("Custom Port Address:")),
                wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxALL, 10));
    m_pCustom = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, -1));
    vez::AtLeastBestSize(m_pCustom, "0xFFFF");
    custom->Add(m_pCustom, wxSizerFlags().Border(wxALL, 10));
    sizer->Add(custom);

    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Right().Border(wxALL, 10));
    SetSizerAndFit(sizer);
    // The text box measures its final size only once on the screen.
    vez::FitWhenShown(this);
}

wxString ParallelPortDialog::Result() const {
    int sel = m_pChoices->GetSelection();
    wxString selected = sel == wxNOT_FOUND ? wxString() : m_pChoices->GetString(sel);
    // Blanks are stripped because ParseHex rejects them. This call can store a new custom port, so
    // it belongs after OK and not after Cancel.
    return ParallelPortChoiceResult(selected, m_pCustom->GetValue().Strip(wxString::both));
}
