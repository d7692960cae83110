// The application's answer when the digitizer has failed more than 20 reads
// in a row: dialog 216 (Digitizer.krc) asks whether to try again. Defined
// with the world model's other answers from the application
// (DigiAppAccess.cpp).
#pragma once

#include "digi/HciSession.h"
#include "generic/Types.h"

constexpr UINT32 kDigitizerRetryDialogId = 216;

// Dialog 216 with the failure in its first text; 1 for "Yes", 0 for "No".
INT32 ConfirmDigitizerRetry(HciResult message);
