// A camera rotator. The guiding engine only reads its angle: a calibration
// records it and the mount notices a later change. The rotator in use is
// published in pRotatorDevice by the equipment dialog, which owns it.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/configdialog.h"

class wxCheckBox;

class Rotator {
public:
    // The angle reported when no rotator is in use or it is not connected;
    // recognised by exact comparison.
    static constexpr double POSITION_UNKNOWN = -888.0;

    Rotator();
    virtual ~Rotator() = default;
    Rotator(const Rotator&) = delete;
    Rotator& operator=(const Rotator&) = delete;

    // True on failure. Drivers do their work first and then call these.
    virtual bool Connect();
    virtual bool Disconnect();
    virtual bool IsConnected() const { return m_connected; }
    virtual ConfigDialogPane* CreateConfigPane(wxWindow* pParent);
    virtual void ShowSetupDialog() {}
    virtual wxString DeviceName() const = 0;
    // Degrees, as the device reports it, before the reversed flag.
    virtual double ReadAngle() = 0;

    bool GetReversed() const { return m_isReversed; }
    // Stores the flag in the profile at once ("/rotator/isReversed").
    void SetReversed(bool reversed);

    // The angle of the rotator in use in degrees, negated when reversed;
    // POSITION_UNKNOWN without a connected rotator or when the rotator
    // cannot tell its angle (never negated).
    static double CurrentPosition();

    // "None", the installed ASCOM rotators, "Simulator".
    static wxArrayString RotatorChoiceList();
    // A new rotator for a choice of the list, owned by the caller; null for
    // "None" and for an empty or unknown choice.
    static Rotator* Factory(const wxString& choice);

private:
    bool m_connected = false;
    bool m_isReversed = false;
};

class RotatorConfigDialogPane : public ConfigDialogPane {
public:
    RotatorConfigDialogPane(wxWindow* pParent, Rotator* pRotator);
    void LoadSettings() override;
    void StoreSettings() override;

private:
    Rotator* m_pRotator;
    wxCheckBox* m_pReversed;
};

extern Rotator* pRotatorDevice;
