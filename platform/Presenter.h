// The presenter: shows the headless window system on the desktop. While it
// runs, every shown top-level window (User.h) has a borderless desktop
// window of its whole size, whose picture is the window's pixels with its
// caption, frame and menu bar as the window system drew them (WindowTree.h),
// brought up to date once per message-loop turn, and which follows the
// window's moves and resizes. Popups (a menu's among them) lie at their own
// place above their owner. The desktop's mouse goes in at its screen point
// (the window system finds the window and the part of it under the point),
// keys and text go to the window that takes the keys (an open menu's popup
// while one is open); a drag of a caption or sizing frame moves or sizes
// the window, a move, resize or activation the desktop makes is followed,
// and files dropped from the desktop reach the window under the mouse, all
// as the window messages a user's input would bring; the close button and
// an interrupt or termination signal close windows with WM_CLOSE. The
// clipboard's text follows the desktop's both ways (Clipboard.h): desktop
// text comes in as another program's copy when the clipboard is next used,
// and a change made here goes out to the desktop when the clipboard is
// closed; other formats stay in the process. It only reads pixels and posts messages: the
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
