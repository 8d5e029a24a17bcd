// What the guide log reads of the main window's guider.
#include "app/app_guider_services.h"
#include "app/myframe.h"
#include "guiding/guider.h"

bool MyFrame::IsGuiding() {
    return pGuider && pGuider->IsGuidingState();
}

wxDateTime MyFrame::GuidingStartTime() {
    return AppGuidingStartTime();
}

// Without a guider or a valid point both outputs become 0, so a caller cannot tell that case from
// a real position at 0, 0.
void MyFrame::GuiderLockPosition(double* x, double* y) {
    const GuidePoint* pt = pGuider ? &pGuider->GetLockPosition() : nullptr;
    *x = pt && pt->IsValid() ? pt->X : 0.0;
    *y = pt && pt->IsValid() ? pt->Y : 0.0;
}

void MyFrame::GuiderStarPosition(double* x, double* y) {
    const GuidePoint* pt = pGuider ? &pGuider->CurrentPosition() : nullptr;
    *x = pt && pt->IsValid() ? pt->X : 0.0;
    *y = pt && pt->IsValid() ? pt->Y : 0.0;
}

// An empty string stands for no guider, so the caller needs no check of its own.
wxString MyFrame::GuiderSettingsSummary() {
    return pGuider ? pGuider->SettingsSummary() : wxString();
}
