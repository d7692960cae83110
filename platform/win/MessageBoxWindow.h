// The message box a person answers: while the presenter runs, MessageBoxA
// with no test answer waiting shows its text and buttons in a window of
// its own and waits for a click or a dialog key.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

#include "platform/win/User.h"

namespace platform {

// A modal box owned by `owner` with the caption and the text (each line of
// it a line, one longer than the box is wide broken at its spaces) and the
// buttons of the flags' kind: OK; OK and Cancel; Yes and No; Yes, No and
// Cancel; the first the default. Answers the button's id. Escape, like the
// close box, answers IDCANCEL where there is a Cancel button and IDOK for
// OK alone; Yes and No take neither. IDCANCEL when the box cannot be made
// or the program is asked to quit.
int32_t AskPersonInMessageBox(HWND owner, const char* text, const char* caption, uint32_t flags);

}  // namespace platform

KEMRA_PLATFORM_API_END
