// The main window's dither: the plain dither with the window's settings, its
// guider and its history.
#include "app/dither.h"
#include "app/guider_control.h"
#include "app/myframe.h"
#include "core/debuglog.h"

bool MyFrame::Dither(double amount, bool raOnly) {
    if (!m_pGuiderControl) {
        gDebugLog.LogLine("cannot dither if not guiding");
        return true;
    }
    return MakeDither(*m_pGuiderControl, m_settings, amount, raOnly, m_pGraphHistory);
}
