// The presenter: shows the headless window system on the desktop. While it
// runs, every shown top-level window (User.h) has a desktop window of its
// client size, whose picture is the window's client pixels, brought up to
// date once per message-loop turn; the desktop's mouse, wheel, keys, text
// and close button come back as the window messages a user's input would
// post; an interrupt or termination signal closes every window as its
// close button would. It only reads pixels and posts messages: the
// headless system stays the one truth, and a program that never starts the
// presenter never needs a display.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

#include "platform/win/User.h"

namespace platform {

// Starts the presenter on the calling thread, which then runs its turns.
// False when no display can be opened (the reason in PresenterError).
bool StartPresenter();
// Closes every desktop window and gives the display back.
void StopPresenter();
bool PresenterRunning();
std::string PresenterError();

// One turn, on the presenter's thread: desktop windows made for newly shown
// windows and closed for hidden or destroyed ones; each window's changed
// rows of pixels uploaded; the desktop's input posted as messages.
void PresenterTurn();
// Waits up to `milliseconds` until desktop input or a message of the
// calling thread is waiting (at once when one is).
void PresenterWait(uint32_t milliseconds);
// Where the window's client area lies on the desktop; false when it has no
// desktop window.
bool PresenterWindowPlace(HWND window, int32_t* x, int32_t* y);

}  // namespace platform

KEMRA_PLATFORM_API_END
