// The window system in the shape the engine calls it, headless and in
// process: window classes with a procedure, windows owned by the thread that
// creates them, one message queue per thread, posting from any thread, and
// the calls of a message loop.
//
// A window handle is a word of the platform's handle table (Handles.h); it
// ends with DestroyWindow. A window's procedure only ever runs on the
// window's own thread: messages posted from other threads wait in that
// thread's queue until it takes and dispatches them, and messages sent from
// other threads wait until it serves them. Windows stand in a tree with
// places, z-order, activation and focus (WindowTree.h). A window's
// rectangle is the one given to CreateWindowExA; its client area is what
// its non-client area leaves, and holds 32-bit pixels (top row first, zeroed,
// in low memory) that GetDC of the window draws into (Gdi.h); a test reads
// them with WindowPixels.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Handles.h"

typedef HANDLE HWND;  // 0 is none
typedef uint16_t ATOM;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef LRESULT (*WNDPROC)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;  // lParam: the CREATESTRUCTA; answering -1 fails the creation
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_QUIT = 0x0012;  // wParam: the exit code
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr uint32_t WM_USER = 0x0400;  // the first message number a program may use for its own

// PeekMessageA's removal flags.
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;

struct POINT {
  int32_t x;
  int32_t y;
};

struct MSG {
  HWND hwnd;  // 0 for a message to the thread (WM_QUIT)
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  // GetTickCount when it was posted
  POINT pt;       // the cursor position when it was posted (Input.h)
};

// A window class. The icon, cursor, background brush and menu are kept for
// the drawing part of the window system, which does not exist yet.
struct WNDCLASSA {
  uint32_t style;
  WNDPROC lpfnWndProc;
  int32_t cbClsExtra;
  int32_t cbWndExtra;
  uint32_t hInstance;  // the module instance word
  uint32_t hIcon;
  uint32_t hCursor;
  uint32_t hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// What WM_CREATE hands the procedure: the arguments of CreateWindowExA.
struct CREATESTRUCTA {
  void* lpCreateParams;
  uint32_t hInstance;
  uint32_t hMenu;
  HWND hwndParent;
  int32_t cy;
  int32_t cx;
  int32_t y;
  int32_t x;
  uint32_t style;
  const char* lpszName;
  const char* lpszClass;
  uint32_t dwExStyle;
};

// Registers a class for the whole process; its name compares without regard
// to case. 0 when the name is taken or the class has no name or procedure.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Nonzero when the class was removed; fails while a window of it exists.
int32_t UnregisterClassA(const char* className, uint32_t instance);

// Makes a window of a registered class, owned by the calling thread, and
// sends it WM_NCCREATE and WM_CREATE, then WM_SIZE and WM_MOVE. 0 for an
// unknown class, a child (WS_CHILD) without a parent, or when the procedure
// answers -1 to WM_NCCREATE or WM_CREATE. A child's menu argument is its id;
// a top-level window's is its menu (or the class's). The parent of a
// top-level window is its owner. The name is the window's text, and
// WS_VISIBLE in the style shows it at once (WindowTree.h).
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent, uint32_t menu,
                     uint32_t instance, void* param);
// Destroys the window with its owned windows and children (WindowTree.h),
// ends the handles and drops their waiting messages. Only the window's own
// thread may destroy it (any thread once that thread has ended). Nonzero on
// success.
int32_t DestroyWindow(HWND window);
// Nonzero while the handle names a window.
int32_t IsWindow(HWND window);

// Shown windows. A shown top-level window is one the presenter
// (Presenter.h) puts on the desktop while it runs. ShowWindow hides with
// SW_HIDE and shows with any other command (sending WM_SHOWWINDOW when that
// changes, and activating a top-level window unless the command says not
// to); it answers nonzero when the window was shown before.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOW = 5;
int32_t ShowWindow(HWND window, int32_t command);
// Nonzero while the window and every parent above it are shown.
int32_t IsWindowVisible(HWND window);
// Copies the window's text (its name at creation), cut to size - 1 bytes and
// ended with a zero; answers the bytes copied, 0 for an unknown window. A
// window of the calling thread is asked with WM_GETTEXT (WindowTree.h), so
// its procedure answers; another thread's window is read directly, so the
// caller never waits for that thread.
int32_t GetWindowTextA(HWND window, char* text, int32_t size);

// A class as it was registered (its class and menu names point at the
// class's own copies). Classes are process-wide, so any module instance
// finds a class of the name. 0 when no class has that name.
int32_t GetClassInfoA(uint32_t instance, const char* className, WNDCLASSA* out);

// Window words: the user data (GWLP_USERDATA, 0 at creation) and the
// class's window extra bytes (cbWndExtra, from 0 to 64, zeroed at creation),
// read and written LONG_PTR-wide at a byte offset that must leave the whole
// word inside them. Set answers the previous value. Both answer 0 with last
// error ERROR_INVALID_INDEX (LastError.h) for another index, and 0 for a handle that names
// no window.
typedef intptr_t LONG_PTR;
constexpr int32_t GWLP_USERDATA = -21;
// The window's procedure: Set replaces it (subclassing; a null procedure is
// refused with 0) and answers the previous one.
constexpr int32_t GWLP_WNDPROC = -4;
LONG_PTR GetWindowLongPtrA(HWND window, int32_t index);
LONG_PTR SetWindowLongPtrA(HWND window, int32_t index, LONG_PTR value);

// Window timers. SetTimer (re)arms the timer `id` of the window: every
// `elapse` milliseconds of the platform clock (fake or real, as the
// multimedia timers, which serve them: under the fake clock they fire from
// platform::RunDueTimers) a WM_TIMER (wParam the id, lParam the procedure)
// is posted to the window's thread, unless one for that timer is still
// waiting there. The delay is held within 10 ms (USER_TIMER_MINIMUM, or the
// timers' shortest period when a test raised it) and 1,000,000 ms.
// DispatchMessageA hands a WM_TIMER with a procedure to that procedure
// instead of the window's. SetTimer answers the id, 0 for a window that is
// not there or an id of 0; KillTimer ends the timer (WM_TIMER messages
// already waiting stay) and answers 0 when it names none. A window's
// timers end with it.
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t USER_TIMER_MINIMUM = 10;
typedef void (*TIMERPROC)(HWND window, uint32_t message, uintptr_t id, uint32_t time);
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapse, TIMERPROC proc);
int32_t KillTimer(HWND window, uintptr_t id);
// A child's parent, a top-level window's owner, or 0 (also for a handle that
// names no window).
HWND GetParent(HWND window);
// Whether `window` lies below `parent` (its parent, or its parent's, ...).
int32_t IsChild(HWND parent, HWND window);
// Calls the window's procedure: at once on the window's own thread; for
// another thread's window, it waits until that thread serves the send and
// serves the sends to its own windows meanwhile (WindowTree.h). 0 for none.
LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The calling thread's keyboard focus: a window of the thread, or 0.
// SetFocus answers the window that had it (0 when it fails: a window of
// another thread or none); it activates the window's top-level window and
// sends WM_KILLFOCUS and WM_SETFOCUS. A destroyed window no longer holds the
// focus.
HWND SetFocus(HWND window);
HWND GetFocus();

// Puts a message into the queue of the window's thread and returns at once;
// callable from any thread. 0 when the handle names no window (or memory
// runs out).
int32_t PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Asks the calling thread's loop to end: GetMessageA answers WM_QUIT (and 0)
// once the messages posted before it have been taken.
void PostQuitMessage(int32_t exitCode);

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the oldest message of the
// calling thread for `window` (any window of the thread and the thread
// itself when 0) whose number lies in first..last (any when both are 0).
// Nonzero when there was one.
int32_t PeekMessageA(MSG* msg, HWND window, uint32_t first, uint32_t last, uint32_t remove);
// Waits for such a message and takes it: 0 for WM_QUIT, -1 when `window`
// names no window of the calling thread, else nonzero.
int32_t GetMessageA(MSG* msg, HWND window, uint32_t first, uint32_t last);
// Makes character messages from key messages (WindowMessages.h): a
// WM_KEYDOWN of a key that types a character posts WM_CHAR with it to the
// message's window, a WM_SYSKEYDOWN WM_SYSCHAR. Nonzero when it posted one.
int32_t TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window with it and answers its
// result; 0 when the message is for no window or for a window of another thread.
// A WM_PAINT leaves the window validated, whether or not the procedure
// called BeginPaint.
LRESULT DispatchMessageA(const MSG* msg);
// The default handling of a message (WindowTree.h): the frame drawn, hit
// tests, erasing, activation, WM_CLOSE destroying; 0 for the others.
LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Calls a (previous) window procedure, a pointer or a GWL_WNDPROC word
// (WindowTree.h), with the message; 0 for none.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Sends WM_PAINT to a shown window with an update region at once; 0 for a
// window that is not there.
int32_t UpdateWindow(HWND window);

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The client area: (0, 0, width, height). 0 for a handle that names no window.
int32_t GetClientRect(HWND window, RECT* out);
// Adds the rectangle (the whole client area for none) to the window's
// update region (WindowTree.h); each one is recorded for the tests too. 0
// for an unknown window.
int32_t InvalidateRect(HWND window, const RECT* rect, int32_t erase);

// Message boxes. There is no screen: each box is recorded (text, caption,
// owner, flags) and answered from a queue a test fills, IDOK when it is
// empty.
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_ICONHAND = 0x00000010;
constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
constexpr uint32_t MB_ICONASTERISK = 0x00000040;
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
int32_t MessageBoxA(HWND owner, const char* text, const char* caption, uint32_t flags);

namespace platform {

// A window's client pixels: 32 bits per pixel 0x00RRGGBB, top row first,
// rows rowBytes apart (the whole window's width: the client area lies inside
// the window's pixels). The memory lives as long as the window or a device
// context of it (`keep` holds it). False for an unknown window; a window
// whose size is not positive (or too large to hold) has no pixels (bits null).
struct WindowPixelsView {
  uint8_t* bits;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  std::shared_ptr<uint8_t> keep;
};
bool WindowPixels(HWND window, WindowPixelsView* out);
// The shown windows without a parent, of every thread, in the order they
// were shown.
std::vector<HWND> ShownTopLevelWindows();
// The rectangles InvalidateRect recorded for the window since it was made or
// the record was last cleared: the latest 1024 at most (older ones go half
// at a time, so a long drag does not grow the record without end).
std::vector<RECT> WindowInvalidRects(HWND window);
void ClearWindowInvalidRects(HWND window);

// Each message box shown, and the answers of the next ones (first in, first
// out; when none is left, a person answers while the presenter runs
// (MessageBoxWindow.h), else IDOK).
struct MessageBoxShown {
  HWND owner;
  std::string text;
  std::string caption;
  uint32_t flags;
};
const std::vector<MessageBoxShown>& MessageBoxesShown();
void QueueMessageBoxAnswer(int32_t answer);
void ClearMessageBoxes();  // forgets the boxes shown and the answers queued

}  // namespace platform

KEMRA_PLATFORM_API_END
