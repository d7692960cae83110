// The world model's answers from the tool's application (frame/DigiAccess.h):
// the application and its digitizer, the digitizer's pose, the particle
// palette, the model's document and view window, a dropped file added to
// the project, the tool state's axis line and the builder items a drop
// hands the model. InstallToolConfiguration installs them.
#pragma once

#include "generic/Types.h"

void InstallDigiAppAccess();

// The digitizer's packets until the serial digitizer's reader comes: a
// recorded list of poses (4 x 3 matrices, 12 reals each, rows X, Y, Z and
// the translation) that BuilderApp::ReadDigitizerPose replays, one pose a
// read, the last one again once the list is spent. The digitizer opens only
// while a list is installed (count 0 removes it).
void SetRecordedDigitizerPoses(const REAL* poses, INT32 count);
// The next recorded pose into pose (12 reals); FALSE without a list.
BOOL ReadRecordedDigitizerPose(REAL* pose);
BOOL HasRecordedDigitizerPoses();
