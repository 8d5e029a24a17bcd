/*
 * Follows one guide star: it is picked by a click or an automatic search, measured again in later
 * frames, and used to place the camera subframe. Both ways of picking measure the star first and
 * then lock on the measured centre. A frame update searches with a copy of m_star and takes the
 * result over only after the optional mass check, so a lost star keeps its last accepted place for
 * the next search. The mass history is emptied before a new pick is measured, so an earlier star
 * does not count against it. UpdateCurrentPosition, SetCurrentPosition and AutoSelect return true
 * on failure.
 */
#include "guiding/guider_onestar.h"

#include <cmath>
#include <wx/dcbuffer.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/usimage.h"
#include "core/vez_error.h"
#include "guiding/guider_services.h"
#include "mount/mount.h"

// clang-format off
wxBEGIN_EVENT_TABLE(GuiderOneStar, Guider)
    EVT_PAINT(GuiderOneStar::PaintWindow)
    EVT_LEFT_DOWN(GuiderOneStar::OnMouseLeftDown)
wxEND_EVENT_TABLE();
// clang-format on

namespace {
// Half the side of the centroid box that the star search measures.
constexpr double kChosenStarBox = 7.0;
}  // namespace

wxString StarStatusText(const Star& star) {
    // Validity is tested before the search result, so the reasons below are given only for a star
    // that still has a valid position.
    if (!star.IsValid()) return _("No star selected");
    switch (star.LastFindResult()) {
        case Star::FIND_LOW_SNR:
            return _("Star lost - low SNR");
        case Star::FIND_LOW_MASS:
            return _("Star lost - low mass");
        case Star::FIND_NEAR_EDGE:
            return _("Star too near edge");
        case Star::FIND_MASS_CHANGED:
            return _("Star lost - mass changed");
        default:
            return _("No star found");
    }
}

GuiderOneStar::GuiderOneStar(wxWindow* parent) : Guider(parent), m_massChecker(new MassChecker(15000)) {
    SetState(STATE_NONE);
}

GuiderOneStar::~GuiderOneStar() {
    delete m_massChecker;
}

bool GuiderOneStar::IsLockPosAllowed(const GuidePoint& pt) {
    if (m_pCurrentImage->NPixels == 0) return false;
    int w = m_pCurrentImage->Size.GetWidth();
    int h = m_pCurrentImage->Size.GetHeight();
    int r = m_searchRegion;
    // The whole search box and one more pixel must fit in the image on each side. With a region of
    // 15 and a width of 100, X may run from 16 to just below 84.
    return r + 1 <= pt.X && pt.X + 1 + r < w && r + 1 <= pt.Y && pt.Y + 1 + r < h;
}

void GuiderOneStar::ClearCurrentPosition(bool fullReset) {
    m_star.Clear();
    // Zero coordinates on an invalid star are what UpdateCurrentPosition takes for "no star
    // selected", so a full reset also ends the search for the old star.
    if (fullReset) {
        m_star.X = 0.0;
        m_star.Y = 0.0;
    }
}

bool GuiderOneStar::UpdateCurrentPosition(const usImage* pImage, StarLostInfo* info) {
    GuiderServices& gs = TheGuiderServices();
    // An invalid star with other coordinates still goes on to the search and can be found again.
    if (!m_star.IsValid() && m_star.X == 0.0 && m_star.Y == 0.0) {
        gDebugLog.LogLine("UpdateCurrentPosition: no star selected");
        info->errorCode = Star::FIND_ERROR;
        info->starMass = 0.0;
        info->snr = 0.0;
        info->status = _("No star selected");
        return true;
    }
    try {
        // The search runs on a copy; if it fails, only the find result is carried over to m_star.
        Star newStar(m_star);
        if (!newStar.Find(pImage, m_searchRegion, static_cast<Star::FindMode>(gs.StarFindMode()))) {
            info->errorCode = newStar.LastFindResult();
            info->starMass = 0.0;
            info->snr = 0.0;
            info->status = StarStatusText(newStar);
            m_star.SetFindResult(newStar.LastFindResult());
            throw ERROR_INFO("UpdateCurrentPosition():newStar not found");
        }

        // The checker gets the current exposure before it judges or records a mass.
        m_massChecker->SetExposureDuration(gs.CurrentExposureDuration());
        double limits[3];
        // On a rejection, limits holds the lowest accepted, the expected and the highest accepted
        // mass, in that order.
        if (m_massChangeThresholdEnabled && m_massChecker->MassChanged(newStar.Mass, m_massChangeThreshold, limits)) {
            m_star.SetFindResult(Star::FIND_MASS_CHANGED);
            info->errorCode = Star::FIND_MASS_CHANGED;
            info->starMass = newStar.Mass;
            info->snr = newStar.SNR;
            info->status = StarStatusText(m_star);
            Services().SetStatusText(wxString::Format(_("Mass: %.0f vs %.0f"), newStar.Mass, limits[1]), 1);
            gDebugLog.LogLine("UpdateGuideState(): star mass new=%.1f exp=%.1f thresh=%.0f%% range=(%.1f, %.1f)",
                              newStar.Mass, limits[1], m_massChangeThreshold * 100, limits[0], limits[2]);
            // The rejected mass is recorded as well, so a lasting change in brightness enters the
            // history, while m_star keeps its last accepted measurement.
            m_massChecker->AddSample(newStar.Mass);
            throw THROW_INFO("massChangeThreshold error");
        }

        m_star = newStar;
        m_massChecker->AddSample(m_star.Mass);
        if (GetLockPosition().IsValid()) UpdateAvgDistance(m_star.DistanceTo(GetLockPosition()));
        gs.ProfileSetStarData(*pImage, m_star.X, m_star.Y);
        gs.TuneAutoExposure(m_star.SNR);
        info->status = wxString::Format(_("m=%.0f SNR=%.1f"), m_star.Mass, m_star.SNR);
    } catch (const VezError&) {
        // A failed search and a rejected mass both end here; the early return for no selected star
        // does not.
        gs.RestartAutoExposure();
        return true;
    }
    return false;
}

bool GuiderOneStar::SetCurrentPosition(const usImage* pImage, const GuidePoint& position) {
    try {
        if (!position.IsValid()) throw ERROR_INFO("position is invalid");
        double x = position.X;
        double y = position.Y;
        gDebugLog.LogLine("SetCurrentPosition(%.2f,%.2f)", x, y);
        if (!(x > 0.0 && x < pImage->Size.GetWidth())) throw ERROR_INFO("invalid x value");
        if (!(y > 0.0 && y < pImage->Size.GetHeight())) throw ERROR_INFO("invalid y value");
        // Cleared only after the range checks, so a rejected position leaves the mass history
        // alone.
        m_massChecker->Clear();
        // The search starts from whole pixels, so 120.9 becomes 120. Find returns true on success,
        // hence the inversion.
        return !m_star.Find(pImage, m_searchRegion, static_cast<int>(x), static_cast<int>(y),
                            static_cast<Star::FindMode>(TheGuiderServices().StarFindMode()));
    } catch (const VezError&) {
        return true;
    }
}

bool GuiderOneStar::AutoSelect() {
    try {
        if (m_pCurrentImage->NPixels == 0) throw ERROR_INFO("No Current Image");
        // A connected mount that is not calibrated yet will move the star during calibration, so
        // the search keeps away from the edges by the larger of the two distances: 25 and 40 give
        // 40.
        int edgeAllowance = 0;
        if (pMount && pMount->IsConnected() && !pMount->IsCalibrated())
            edgeAllowance = std::max(edgeAllowance, pMount->CalibrationDistance());
        if (pSecondaryMount && pSecondaryMount->IsConnected() && !pSecondaryMount->IsCalibrated())
            edgeAllowance = std::max(edgeAllowance, pSecondaryMount->CalibrationDistance());

        Star newStar;
        if (!newStar.AutoFind(*m_pCurrentImage, edgeAllowance, m_searchRegion)) throw ERROR_INFO("Unable to AutoFind");
        m_massChecker->Clear();
        // The automatic search only proposes a place; this measures the star there on the current
        // image, and the result goes into m_star.
        if (!m_star.Find(m_pCurrentImage, m_searchRegion, static_cast<int>(newStar.X), static_cast<int>(newStar.Y),
                         Star::FIND_MODE_CENTROID))
            throw ERROR_INFO("Unable to find");
        // The search window may hold something brighter than the chosen star,
        // a hot pixel above all (the search picked the star on a median-filtered
        // copy). Measured outside the star's own centroid box, it is not the
        // star that was chosen, and every frame would track it instead.
        if (std::fabs(m_star.X - newStar.X) > kChosenStarBox || std::fabs(m_star.Y - newStar.Y) > kChosenStarBox) {
            gDebugLog.LogLine("AutoSelect: chosen star at [%.0f, %.0f] measured at [%.2f, %.2f], rejected", newStar.X,
                              newStar.Y, m_star.X, m_star.Y);
            // Without this the rejected measurement would stay behind as the guide star.
            m_star.Clear();
            throw ERROR_INFO("Measured star is not the chosen one");
        }
        if (SetLockPosition(m_star)) throw ERROR_INFO("Unable to set Lock Position");
        // In this state the guide state is updated at once, without a new frame.
        if (CurrentState() == STATE_LOOKING) {
            gDebugLog.LogLine("AutoSelect: state = %d, call UpdateGuideState", CurrentState());
            UpdateGuideState(nullptr, false);
        }
        UpdateImageDisplay(m_pCurrentImage);
        TheGuiderServices().ProfileSetStarData(*m_pCurrentImage, m_star.X, m_star.Y);
    } catch (const VezError&) {
        // An empty image is one of the failures that lead here, and it has nothing to save.
        if (m_pCurrentImage->NPixels > 0) SaveAutoSelectFailImage(gDebugLog.LogFolder());
        return true;
    }
    return false;
}

// Returns the part of the sensor to read, or an empty rectangle when no subframe applies: in other
// states, for a star that is not found, when full frames are requested, or when the box misses the
// sensor.
wxRect GuiderOneStar::SubframeRect() const {
    bool use = false;
    double cx = 0.0;
    double cy = 0.0;
    switch (CurrentState()) {
        case STATE_SELECTED:
        case STATE_CAL_PRIMARY:
        case STATE_CAL_SECONDARY:
            if (m_star.IsFound()) {
                use = true;
                cx = m_star.X;
                cy = m_star.Y;
            }
            break;
        case STATE_GUIDING_ACTIVE:
            if (m_star.IsFound()) {
                use = true;
                const GuidePoint& lock = GetLockPosition();
                // The whole pixels of the distance at most a third of the search
                // region, compared in doubles: a lock position shifted far off
                // the frame has a distance no int holds.
                if (lock.IsValid() && m_star.DistanceTo(lock) < m_searchRegion / 3 + 1) {
                    // Centred on the lock, the subframe stays put while the star wanders near it.
                    // A region of 15 gives a limit of 15 / 3 + 1 = 6 pixels; from there on the
                    // subframe follows the star.
                    cx = lock.X;
                    cy = lock.Y;
                } else {
                    cx = m_star.X;
                    cy = m_star.Y;
                }
            }
            break;
        default:
            break;
    }
    if (!use || FullFramesRequested()) return wxRect(0, 0, 0, 0);
    // Adding 0.5 before the floor rounds to the nearest pixel, also below zero. For cx = 100.4 and
    // a region of 15, left is 85 and the 31 columns run to 115, centred on 100.
    int left = static_cast<int>(std::floor(cx - m_searchRegion + 0.5));
    int top = static_cast<int>(std::floor(cy - m_searchRegion + 0.5));
    int side = 2 * m_searchRegion + 1;
    wxSize full = TheGuiderServices().CameraFullSize();
    // At a sensor edge the box is cut, not moved: a left of -5 with a side of 31 leaves 26
    // columns.
    wxRect r = wxRect(left, top, side, side).Intersect(wxRect(0, 0, full.GetWidth(), full.GetHeight()));
    if (r.IsEmpty()) return wxRect(0, 0, 0, 0);
    return r;
}

// Returns true when the click was used up. Control toggles a bookmark in any state, shift drops
// the star, and a plain click picks one.
bool GuiderOneStar::HandleLeftClick(int u, int v, bool ctrl, bool shift) {
    double scale = DisplayScale();
    if (ctrl && !shift) {
        // Dividing by the display scale turns window pixels into image pixels: at a scale of 0.5,
        // a click at 200 is image column 400.
        AddOrRemoveBookmark(GuidePoint(u / scale, v / scale));
        ShowBookmarks(true);
        TheGuiderServices().CheckShowBookmarksMenu(true);
        Refresh();
        return true;
    }
    try {
        // Relies on the order of the states: once past STATE_SELECTED, a click can neither drop
        // nor replace the star.
        if (CurrentState() > STATE_SELECTED) throw THROW_INFO("Skipping event because state > STATE_SELECTED");
        if (shift && !ctrl) {
            ClearCurrentPosition(true);
            return true;
        }
        int r = m_searchRegion;
        if (!(r < u && u + r < gGuideWindowWidth && r < v && v + r < gGuideWindowHeight))
            throw THROW_INFO("Skipping event because click outside of search region");
        if (m_pCurrentImage->NPixels == 0) throw ERROR_INFO("Skipping event m_pCurrentImage->NPixels == 0");
    } catch (const VezError&) {
        return false;
    }

    SetCurrentPosition(m_pCurrentImage, GuidePoint(u / scale, v / scale));
    if (m_star.IsFound()) {
        // The lock is set before the event goes out and the state changes, so both happen with the
        // lock already requested at the new star.
        SetLockPosition(m_star);
        Services().SetStatusText(wxString::Format(_("Selected star at (%.1f, %.1f)"), m_star.X, m_star.Y), 1);
        Services().SetStatusText(wxString::Format(_("m=%.0f SNR=%.1f"), m_star.Mass, m_star.SNR), 0);
        EvtServer().EmitStarSelected(m_star);
        SetState(STATE_SELECTED);
        TheGuiderServices().RefreshControlStates();
        TheGuiderServices().ProfileSetStarData(*m_pCurrentImage, m_star.X, m_star.Y);
    } else {
        Services().SetStatusText(_("No star found"), 0);
    }
    Refresh();
    // A click that found no star counts as handled too.
    return true;
}

void GuiderOneStar::OnMouseLeftDown(wxMouseEvent& evt) {
    // The modifiers are compared exactly, so control and shift held together set neither flag and
    // act as a plain click.
    int mods = evt.GetModifiers();
    if (!HandleLeftClick(evt.GetX(), evt.GetY(), mods == wxMOD_CONTROL, mods == wxMOD_SHIFT)) evt.Skip();
}

ConfigDialogPane* GuiderOneStar::CreateConfigPane(wxWindow* pParent) {
    return new GuiderOneStarConfigDialogPane(pParent, this);
}
