// Writes a guide step to the guide log, from the thread that made the move.
#pragma once

struct GuideStepInfo;

void LogGuideStep(const GuideStepInfo& step);
