// The numbers of drift alignment: where a slew goes, how far from the
// meridian the scope points, and the correction of the polar-alignment
// circle for the phase in use; and the per-phase slew places the user keeps.
#pragma once

#include <wx/string.h>

enum DriftPhase { DRIFT_PHASE_AZIMUTH = 0, DRIFT_PHASE_ALTITUDE = 1 };

double radians(double degrees);

// The right ascension (hours, 0 <= ra < 24) that lies meridianOffsetDeg east
// of the meridian at the sidereal time (hours).
double DriftSlewTargetRa(double siderealHours, double meridianOffsetDeg);
// The angle from the meridian in degrees, east positive, in (-180, 180].
double DriftMeridianOffset(double raHours, double siderealHours);
// An angle as the pointing fields show it: sign, no decimals.
wxString DriftAngleText(double degrees);
// The correction of the polar-alignment circle: its size relative to what the
// Dec drift alone gives, at the scope's pointing and the site's latitude
// (degrees). Never negative.
double DriftCircleCorrection(int phase, double meridianOffsetDeg, double declinationDeg, double latitudeDeg);

// The phase's slew place (global keys, degrees): the meridian offset and the declination.
void GetSlewCoords(int phase, double* meridianOffset, double* declination);
void SaveSlewCoords(int phase, double meridianOffset, double declination);
// The profile key of the phase's notes.
wxString DriftNotesKey(int phase);
