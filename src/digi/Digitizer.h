// The application's three calls on the digitizer arm: open it, close it,
// and read the current pose as a matrix with the button state. One arm per
// process; reading while it is closed sends nothing.
#pragma once

#include "digi/HciSession.h"
#include "generic/Types.h"

struct DigitizerArm;

// Asked, with the failure, whether to try again after more than 20 failed
// reads in a row; non-zero for yes.
using DigitizerConfirm = INT32 (*)(HciResult message);

// 1 when the arm is open (port 1, 19200 baud) or was already; 0 when it
// could not be connected.
INT32 OpenDigitizer(REAL scale, DigitizerConfirm confirm);
void CloseDigitizer();
BOOL IsDigitizerOpen();
// The pose into out (a 4 x 3 matrix of 12 reals, rows X, Y, Z and the
// translation; the identity when closed or the read failed); 1 when a
// button is down.
INT32 ReadDigitizerPose(REAL* out);
// The process's arm, for what reads its fields.
DigitizerArm* GetDigitizerArm();
