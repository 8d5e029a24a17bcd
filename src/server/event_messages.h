// Builders of the guiding event messages that clients receive, one JSON object
// per line. Each begins with the header of EventMessage; the fields after it
// come in a fixed order with fixed number formats.
#pragma once

#include <string>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "server/json_writer.h"

class Mount;
struct GuideStepInfo;
struct StarLostInfo;

// What an event says about a mount.
struct MountSummary {
    wxString name;          // the mount's display name
    bool isAo = false;      // an adaptive-optics unit
    wxPoint aoLimit{0, 0};  // the unit's largest position
};

// Name, kind and limit of a mount (an empty name for none).
MountSummary SummaryOf(const Mount* mount);

// The exposed state's name: "Stopped", "Selected", "Calibrating", "Guiding",
// "LostLock", "Paused", "Looping", any other code "Unknown".
wxString ExposedStateName(int code);
// "warning", "error", "question" or "info" for a toolkit icon flag.
wxString AlertTypeName(int iconFlag);

JsonObjectText VersionMessage();
JsonObjectText AppStateMessage(int exposedStateCode);
JsonObjectText LockPositionSetMessage(double x, double y);
JsonObjectText StarSelectedMessage(double x, double y);
// "StartCalibration" and "CalibrationDataFlipped": the header and "Mount".
JsonObjectText MountEventMessage(const wxString& eventName, const MountSummary& mount);
JsonObjectText CalibrationCompleteMessage(const MountSummary& mount);
JsonObjectText CalibrationFailedMessage(const MountSummary& mount, const wxString& reason);
JsonObjectText LoopingExposuresMessage(int frame);
JsonObjectText GuidingDitheredMessage(double dx, double dy);
JsonObjectText SettlingMessage(double distance, double time, double settleTime);
JsonObjectText SettleDoneMessage(const wxString& error);
JsonObjectText AlertMessage(const wxString& text, int iconFlag);
JsonObjectText StarLostMessage(const StarLostInfo& info);
// Directions named by the mount; "Pos" only for an adaptive-optics unit.
JsonObjectText GuideStepMessage(const GuideStepInfo& step);
// The same message as the line sent to clients (UTF-8, CR LF at the end),
// written without the toolkit's wide text.
std::string GuideStepLine(const GuideStepInfo& step);
