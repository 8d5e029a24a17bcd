/*
 * Forwards guide pulses to another device that has an ST-4 output, after checking that the mount
 * is connected and the host is available. The derived classes choose the host, the current camera
 * or the primary adaptive-optics unit, and pass it to ConnectHost, which does the checks they
 * share. The host pointer is borrowed and is dropped on disconnect. Failures are thrown and caught
 * within each method and come out as a true result or MOVE_FAILED.
 */
#include "mount/scope_onboard_st4.h"

#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"

ScopeOnboardST4::~ScopeOnboardST4() {
    // Disconnect treats a mount that is not connected as an error, hence the test first.
    if (IsConnected()) ScopeOnboardST4::Disconnect();
    m_pOnboardHost = nullptr;
}

bool ScopeOnboardST4::ConnectHost(OnboardST4* pHost) {
    bool bError = false;
    try {
        // A null host is refused before anything changes, so an existing connection survives the
        // failed call.
        if (!pHost) throw ERROR_INFO("Attempt to Connect OnboardST4 mount with pOnboardHost == NULL");
        // The old connection must end before the new host is stored, because Disconnect clears
        // m_pOnboardHost.
        if (IsConnected()) Disconnect();
        m_pOnboardHost = pHost;
        if (!m_pOnboardHost->ST4HasGuideOutput())
            throw ERROR_INFO("Attempt to Connect Onboard ST4 mount when host does not have guide output");
        if (!m_pOnboardHost->ST4HostAvailable())
            throw ERROR_INFO("Attempt to Connect Onboard ST4 mount when host is not connected");
        // Comes last, so the mount does not count as connected until the host has passed both
        // checks.
        Scope::Connect();
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool ScopeOnboardST4::Disconnect() {
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("Attempt to Disconnect On Camera mount when not connected");
        VEZ_ASSERT(m_pOnboardHost);
        m_pOnboardHost = nullptr;
        bError = Scope::Disconnect();
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Asks the host, and answers false whenever it cannot be asked. ScopeOnCamera and
// ScopeOnStepGuider override this with a fixed true.
bool ScopeOnboardST4::HasNonGuiMove() const {
    bool bReturn = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("Attempt to HasNonGuiMove On Camera mount when not connected");
        if (!m_pOnboardHost) throw ERROR_INFO("Attempt HasNonGuiMove OnboardST4 mount when m_pOnboardHost == NULL");
        if (!m_pOnboardHost->ST4HostAvailable())
            throw ERROR_INFO("Attempt to HasNonGuiMove On Camera mount when camera is not connected");
        bReturn = m_pOnboardHost->ST4NonGuiMoveAvailable();
    } catch (const VezError&) {
        bReturn = false;
    }
    return bReturn;
}

Mount::MOVE_RESULT ScopeOnboardST4::SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    try {
        if (!IsConnected()) throw ERROR_INFO("Attempt to Guide On Camera mount when not connected");
        if (!m_pOnboardHost) throw ERROR_INFO("Attempt to Guide OnboardST4 mount when m_pOnboardHost == NULL");
        if (!m_pOnboardHost->ST4HostAvailable())
            throw ERROR_INFO("Attempt to Guide On Camera mount when camera is not connected");
        // The host returns true for failure, which is turned into a MOVE_RESULT here.
        if (m_pOnboardHost->ST4PulseGuideScope(direction, durationMs)) result = MOVE_FAILED;
    } catch (const VezError&) {
        result = MOVE_FAILED;
    }
    return result;
}

ScopeOnCamera::ScopeOnCamera() {
    m_Name = "On Camera";
}

bool ScopeOnCamera::Connect() {
    // With no camera chosen pCamera is null, and ConnectHost reports that as a failed connection.
    return ConnectHost(pCamera);
}

ScopeOnStepGuider::ScopeOnStepGuider() {
    m_Name = "On StepGuider";
}

bool ScopeOnStepGuider::Connect() {
    bool bError = false;
    try {
        if (!pSecondaryMount)
            throw ERROR_INFO("ScopeOnStepGuider::ScopeOnStepGuider() called with pSecondaryMount == NULL");
        // The port of the adaptive-optics unit that holds the primary place.
        OnboardST4* pHost = pMount && pMount->IsAoDevice() ? dynamic_cast<OnboardST4*>(pMount) : nullptr;
        // The host is null when there is no primary mount, when it is not an adaptive-optics unit
        // or when it does not implement OnboardST4; ConnectHost then fails.
        bError = ConnectHost(pHost);
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}
