// The window tree: every window has a place in it. A window is top-level
// (no parent; placed in screen coordinates, maybe owned by another top-level
// window) or a child of a parent (WS_CHILD; placed in its parent's client
// coordinates). Siblings stand in z-order, the first one on top; owned
// windows stand above their owner. CreateWindowExA's rectangle is the
// window's whole rectangle: its non-client area (caption, frames, borders,
// the menu bar of a top-level window with a menu) follows from the style,
// and the client area is what is left, as AdjustWindowRectEx computes it the
// other way round. A window's pixels cover the whole window; WindowPixels
// (User.h) answers the client part of them, WindowFramePixels all of them.
//
// Messages: creation sends WM_NCCREATE then WM_CREATE (then WM_SHOWWINDOW,
// WM_SIZE and WM_MOVE for a window made visible); destruction hides the
// window, sends WM_DESTROY to it and then to its children and owned windows
// (which end first), and WM_NCDESTROY last. Moving and sizing send WM_MOVE and
// WM_SIZE; showing WM_SHOWWINDOW. Activation (one active top-level window
// for the process) sends WM_NCACTIVATE and WM_ACTIVATE to the window losing
// and the window gaining it, and WM_ACTIVATEAPP when the active window
// changes thread; focus sends WM_KILLFOCUS and WM_SETFOCUS. Painting: an
// update region (a bounding rectangle, in client coordinates) gathers
// InvalidateRect; GetMessageA and PeekMessageA make WM_PAINT for a window of
// the thread with one when nothing else is waiting; BeginPaint sends
// WM_NCPAINT (when the frame is to be drawn) and WM_ERASEBKGND, then
// validates. DefWindowProcA draws the caption and frame into the window's
// pixels (WM_NCPAINT), fills the class background (WM_ERASEBKGND), answers
// WM_NCHITTEST by the metrics below, activates on WM_MOUSEACTIVATE, moves
// or sizes the window from a left press on its caption or sizing frame
// (platform::BeginFrameMove), hands a child's WM_MOUSEWHEEL to its parent,
// closes the top-level window on Alt+F4 (WM_SYSKEYDOWN) and turns WM_CLOSE
// into DestroyWindow.
//
// The non-client metrics (pixels): a border 1 (WS_BORDER, and
// WS_EX_CLIENTEDGE adds 2 more inside), a dialog frame 3 (WS_DLGFRAME, or
// WS_EX_DLGMODALFRAME), a caption (WS_CAPTION = both, 1 + 3 frame) of 18
// (12 for WS_EX_TOOLWINDOW), a sizing frame 4 more (WS_THICKFRAME), and a
// menu bar of 20 under the caption of a top-level window with a menu.
// A shown scroll bar (WS_VSCROLL, WS_HSCROLL; ScrollBars.h) takes 16 pixels
// at the right or bottom of the non-client area, inside the frame; as
// AdjustWindowRectEx leaves the bars out, the client area of a window with
// a bar is that much smaller than the style's rectangle says.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

// Window styles (WS_BORDER, WS_DLGFRAME, WS_CAPTION, WS_THICKFRAME, WS_CHILD:
// WindowPlace.h; WS_VISIBLE: User.h).
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr uint32_t WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended styles.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_ACCEPTFILES = 0x00000010;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_MDICHILD = 0x00000040;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// Messages of the tree (WM_CREATE, WM_DESTROY, WM_PAINT, WM_QUIT, WM_TIMER:
// User.h; keys and mouse: WindowMessages.h; WM_CLOSE: below).
constexpr uint32_t WM_MOVE = 0x0003;       // lParam: the client area's new origin (x low, y high)
constexpr uint32_t WM_SIZE = 0x0005;       // wParam: SIZE_*; lParam: the client width (low) and height (high)
constexpr uint32_t WM_ACTIVATE = 0x0006;   // wParam: WA_* (low), minimised (high); lParam: the other window
constexpr uint32_t WM_SETFOCUS = 0x0007;   // wParam: the window losing the focus
constexpr uint32_t WM_KILLFOCUS = 0x0008;  // wParam: the window getting the focus
constexpr uint32_t WM_ENABLE = 0x000A;     // wParam: TRUE when enabled
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_ERASEBKGND = 0x0014;   // wParam: the context; nonzero answer: erased
constexpr uint32_t WM_SHOWWINDOW = 0x0018;   // wParam: TRUE when shown
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;  // wParam: TRUE when the application becomes active
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;  // answer MA_*
constexpr uint32_t WM_CHILDACTIVATE = 0x0022;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_NCCREATE = 0x0081;  // lParam: the CREATESTRUCTA; 0 fails the creation
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCHITTEST = 0x0084;  // lParam: the screen point; answer HT*
constexpr uint32_t WM_NCPAINT = 0x0085;
constexpr uint32_t WM_NCACTIVATE = 0x0086;  // wParam: TRUE to draw the caption active
constexpr uint32_t WM_GETDLGCODE = 0x0087;
// The non-client mouse messages: the client ones (WindowMessages.h) moved
// by WM_NCMOUSEMOVE - WM_MOUSEMOVE. A second press in the non-client area
// within the double-click time and box comes as the DBLCLK form whatever
// the class style.
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;  // wParam: the hit-test code; lParam: the screen point
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;
constexpr uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;  // wParam: SC_* (low four bits free)
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_CAPTURECHANGED =
    0x0215;  // to the window losing the capture; lParam: the one gaining it (or 0)

// WM_SYSCOMMAND's commands.
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_NEXTWINDOW = 0xF040;
constexpr uint32_t SC_PREVWINDOW = 0xF050;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;

// WM_ACTIVATE's states, WM_SIZE's kinds, WM_MOUSEACTIVATE's answers.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr int32_t MA_ACTIVATE = 1;
constexpr int32_t MA_ACTIVATEANDEAT = 2;  // the press itself is dropped
constexpr int32_t MA_NOACTIVATE = 3;
constexpr int32_t MA_NOACTIVATEANDEAT = 4;

// WM_NCHITTEST's answers.
constexpr int32_t HTERROR = -2;
constexpr int32_t HTTRANSPARENT = -1;
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTSYSMENU = 3;
constexpr int32_t HTMENU = 5;
constexpr int32_t HTHSCROLL = 6;
constexpr int32_t HTVSCROLL = 7;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTMAXBUTTON = 9;
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTTOPLEFT = 13;
constexpr int32_t HTTOPRIGHT = 14;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBOTTOMLEFT = 16;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;

// ShowWindow's commands beyond SW_HIDE, SW_SHOWNORMAL and SW_SHOW (User.h).
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;
constexpr int32_t SW_RESTORE = 9;

// SetWindowPos's flags beyond those of WindowPlace.h, and its z-order places.
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = 0xFFFFFFFFu;
constexpr HWND HWND_NOTOPMOST = 0xFFFFFFFEu;

// Moves and sizes the window's whole rectangle (parent client coordinates
// for a child, screen coordinates else); sends WM_MOVE and WM_SIZE when they
// changed; repaints when `repaint` is set. Nonzero for a live window.
int32_t MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint);

// GetWindow's relations: siblings in z-order (first = top), the owner of a
// top-level window and the first (topmost) child.
constexpr uint32_t GW_HWNDFIRST = 0;
constexpr uint32_t GW_HWNDLAST = 1;
constexpr uint32_t GW_HWNDNEXT = 2;
constexpr uint32_t GW_HWNDPREV = 3;
constexpr uint32_t GW_OWNER = 4;
constexpr uint32_t GW_CHILD = 5;
// 0 when there is none, or for a handle that names no window.
HWND GetWindow(HWND window, uint32_t relation);
// The topmost child of the window, or the topmost top-level window for 0.
HWND GetTopWindow(HWND window);
// The owner of a top-level window, the parent of a child.
HWND GetAncestor(HWND window, uint32_t flags);
constexpr uint32_t GA_PARENT = 1;
constexpr uint32_t GA_ROOT = 2;       // the top-level window above it
constexpr uint32_t GA_ROOTOWNER = 3;  // and that window's first owner

// Enabling: a disabled window gets no mouse or key input and cannot be
// activated. EnableWindow sends WM_ENABLE when the state changes (and takes
// the focus away from a window being disabled); it answers nonzero when the
// window was disabled before.
int32_t EnableWindow(HWND window, int32_t enable);
int32_t IsWindowEnabled(HWND window);

// Activation and focus. The active window is a top-level window; activating
// one brings it to the top of its siblings. SetActiveWindow answers the
// window that was active; GetActiveWindow answers the active window when it
// belongs to the calling thread. SetFocus also activates the top-level window
// above the focus window. SetForegroundWindow (WindowPlace.h) activates.
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
// The mouse capture: mouse input goes to the capture window wherever the
// point lies, as client messages (client coordinates, which may lie outside
// the client area; no WM_NCHITTEST, no activation). SetCapture answers the
// window that had it (0 for a window that is not there, which changes
// nothing); the window losing it, by SetCapture of another window or by
// ReleaseCapture, gets WM_CAPTURECHANGED with the window gaining it in
// lParam (0 on release). The capture also goes when the top-level window
// above the capture window stops being the active window (WM_CAPTURECHANGED
// before the deactivation's messages) and, without a message, when the
// capture window is destroyed.
HWND SetCapture(HWND window);
int32_t ReleaseCapture();
HWND GetCapture();

// Minimised and maximised windows (ShowWindow's commands set them).
int32_t IsIconic(HWND window);
int32_t IsZoomed(HWND window);

// The window's whole rectangle in screen coordinates: GetWindowRect
// (WindowPlace.h). The client area: GetClientRect (User.h).
// Grows a client rectangle to the window rectangle of the style, extended
// style and menu bar, as CreateWindowExA places them. Nonzero.
int32_t AdjustWindowRectEx(RECT* rect, uint32_t style, int32_t menu, uint32_t exStyle);

// The top-level or child window under a screen point: the topmost visible
// window whose rectangle holds it, descending into its visible children
// (disabled ones included); 0 for none.
HWND WindowFromPoint(POINT point);
// The child of `parent` (or the parent itself) under a point in its client
// coordinates; 0 when the point lies outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);

// 32-bit window words (GetWindowLongA and GWL_STYLE: WindowPlace.h).
// GWL_WNDPROC answers a 32-bit word that names the procedure in a table:
// only CallWindowProcA (and SetWindowLongA(GWL_WNDPROC)) accept it.
typedef int32_t LONG;
constexpr int32_t GWL_WNDPROC = -4;
constexpr int32_t GWL_ID = -12;
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWL_USERDATA = -21;
LONG SetWindowLongA(HWND window, int32_t index, LONG value);
// The child id (CreateWindowExA's menu argument for a child).
int32_t GetDlgCtrlID(HWND window);
// The window's text: set (a window of the calling thread through WM_SETTEXT,
// whose default keeps it; another thread's directly; nonzero on success)
// and its length. DefWindowProcA keeps WM_SETFONT's font (wParam; lParam
// asks for a repaint) and answers it to WM_GETFONT.
int32_t SetWindowTextA(HWND window, const char* text);
int32_t GetWindowTextLengthA(HWND window);
// The class name of the window as registered; the bytes copied.
int32_t GetClassNameA(HWND window, char* out, int32_t size);

// The menu of a top-level window: CreateWindowExA's menu argument, or the
// class's menu as platform::SetClassMenuLoader loads it. SetMenu changes it
// (the menu bar's room appears or goes and the client area changes with it).
typedef uint32_t HMENU;
HMENU GetMenu(HWND window);
int32_t SetMenu(HWND window, HMENU menu);
// Redraws the window's non-client area (the menu bar with it).
int32_t DrawMenuBar(HWND window);

// System colours and their brushes (the stock brush of each colour: never
// deleted). A class background of COLOR_x + 1 fills with colour x.
constexpr int32_t COLOR_SCROLLBAR = 0;
constexpr int32_t COLOR_BACKGROUND = 1;
constexpr int32_t COLOR_ACTIVECAPTION = 2;
constexpr int32_t COLOR_INACTIVECAPTION = 3;
constexpr int32_t COLOR_MENU = 4;
constexpr int32_t COLOR_WINDOW = 5;
constexpr int32_t COLOR_WINDOWFRAME = 6;
constexpr int32_t COLOR_MENUTEXT = 7;
constexpr int32_t COLOR_WINDOWTEXT = 8;
constexpr int32_t COLOR_CAPTIONTEXT = 9;
constexpr int32_t COLOR_ACTIVEBORDER = 10;
constexpr int32_t COLOR_INACTIVEBORDER = 11;
constexpr int32_t COLOR_APPWORKSPACE = 12;
constexpr int32_t COLOR_HIGHLIGHT = 13;
constexpr int32_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int32_t COLOR_BTNFACE = 15;
constexpr int32_t COLOR_BTNSHADOW = 16;
constexpr int32_t COLOR_GRAYTEXT = 17;
constexpr int32_t COLOR_BTNTEXT = 18;
constexpr int32_t COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int32_t COLOR_BTNHIGHLIGHT = 20;
constexpr int32_t COLOR_3DDKSHADOW = 21;
constexpr int32_t COLOR_3DLIGHT = 22;
constexpr int32_t COLOR_INFOTEXT = 23;
constexpr int32_t COLOR_INFOBK = 24;
COLORREF GetSysColor(int32_t index);  // 0 for an unknown index
HBRUSH GetSysColorBrush(int32_t index);

// GetSystemMetrics' indices of the non-client metrics (Input.h answers them).
constexpr int32_t SM_CXVSCROLL = 2;
constexpr int32_t SM_CYHSCROLL = 3;
constexpr int32_t SM_CYCAPTION = 4;
constexpr int32_t SM_CXBORDER = 5;
constexpr int32_t SM_CYBORDER = 6;
constexpr int32_t SM_CXDLGFRAME = 7;
constexpr int32_t SM_CYDLGFRAME = 8;
constexpr int32_t SM_CYMENU = 15;
constexpr int32_t SM_CXFRAME = 32;
constexpr int32_t SM_CYFRAME = 33;
constexpr int32_t SM_CXEDGE = 45;
constexpr int32_t SM_CYEDGE = 46;
constexpr int32_t SM_CYSMCAPTION = 51;

// Update regions. ValidateRect takes the rectangle (all for none) out of
// the update region; GetUpdateRect answers its bounding rectangle (nonzero
// when not empty) and with erase set sends WM_ERASEBKGND first.
int32_t ValidateRect(HWND window, const RECT* rect);
int32_t GetUpdateRect(HWND window, RECT* out, int32_t erase);
// A context of the whole window (the non-client area's origin at 0, 0);
// release with ReleaseDC.
HDC GetWindowDC(HWND window);

namespace platform {

// The 32-bit word that stands for a procedure in GWL_WNDPROC (the same word
// for the same procedure): a program hands it to SetWindowLongA to
// subclass a window with a procedure of its own.
LONG WindowProcWord(WNDPROC proc);
// The whole window's pixels (the non-client area with the client area
// inside it): false for an unknown window.
bool WindowFramePixels(HWND window, WindowPixelsView* out);
// The client area's place inside the window's rectangle (left and top are
// the non-client widths).
bool WindowClientOffset(HWND window, POINT* out);
// The top-level windows of every thread in z-order (top first).
std::vector<HWND> TopLevelWindows();
// The active window of the process, whatever thread it belongs to.
HWND ActiveWindowOfProcess();
// The window receiving key input: the focus window of the active window's
// thread, or the active window itself.
HWND KeyTargetWindow();
// Whether the window and every window above it is enabled (true for 0):
// the input route's test, with one look at the tree.
bool EnabledWithAncestors(HWND window);
// The mouse capture (0: none) for the input route, with, from the same look
// at the tree, whether it is enabled with its ancestors (as
// EnabledWithAncestors answers) and `point` turned from the screen into its
// client coordinates (as ScreenToClient does).
HWND CaptureForInput(bool* enabled, POINT* point);

// Injected input, as a user's hand makes it: the driver of the tests and
// the presenter's desktop input both come in here. Each call first sets
// the virtual keyboard and cursor (Input.h), so the message carries the
// state GetKeyState answers once it is taken.
//
// A mouse message (a client one: WM_MOUSEMOVE to WM_MBUTTONDBLCLK) at a
// screen point moves the cursor there; a press or release sets its button
// down or up in the virtual keyboard (the physical button: swapped
// buttons swap them). The message goes to the capture window, else to the
// window under the point: the tree asks that window WM_NCHITTEST and posts
// the client message (client coordinates) for HTCLIENT, the non-client one
// (WM_NC*, screen point, the hit code in wParam) for the others; a press
// first sends WM_MOUSEACTIVATE and activates the top-level window unless
// told not to. A press becomes a double click (WindowMessages.h) when it
// follows a press of the same button on the same window and area within
// the double-click time (GetTickCount, the platform's clock) and box;
// the press after a double click starts anew. A disabled window (or one
// under a disabled top-level window) gets nothing. `keys` is the wParam's
// MK_* flags. Answers the window that got the message, 0 for none.
// WM_MOUSEWHEEL here is InjectWheel with the turn in the high word of keys.
HWND InjectMouse(uint32_t message, int32_t screenX, int32_t screenY, uint32_t keys);
// The wheel turned by `delta` (WHEEL_DELTA a notch, positive away from the
// user) with the cursor at a screen point: WM_MOUSEWHEEL (the turn in the
// high word of wParam, the keys in the low one, the screen point in
// lParam) to the key target window. 0 when there is none or the turn is 0.
HWND InjectWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys);
// A key pressed or let go: set in the virtual keyboard, then the key
// message (WindowMessages.h: the SYS forms with Alt held, for Alt itself
// and for F10; `alt` forces them) to the key target window, or to an open
// menu's popup while a menu is open. `textApart` marks a key whose
// character comes as a message of its own (platform::kKeyTextApart, the
// presenter's desktop text), so that TranslateMessage makes none.
HWND InjectKey(int32_t key, bool down, bool alt = false, bool textApart = false);
// Starts moving the window with the mouse (HTCAPTION) or sizing it by the
// edges of a sizing-frame hit, from a press at a screen point, while the
// primary button stays down: the mouse moves injected then move or size the
// window (SetWindowPos; not below 40 x 40), and a release ends it, spent
// on it. DefWindowProcA starts it for WM_NCLBUTTONDOWN. False (nothing
// starts) for another hit, a minimised or maximised window, or with the
// button up; true, and the move goes on as it was, for the window already
// moving.
bool BeginFrameMove(HWND window, int32_t hit, POINT screen);
// The window moving with the mouse, 0 when none.
HWND FrameMoveWindow();
// The window key input goes to: an open menu's popup, else the key target.
HWND KeyInputWindow();
// Typed text (UTF-8): one WM_CHAR per character of the single-byte range
// (0x20 to 0xFF but 0x7F; the others are dropped) to the key target
// window, or an open menu's popup. Answers the characters posted.
int32_t InjectText(const char* utf8);

// The title of the window's caption starts at least `pixels` from the
// window's left edge, clear of what its owner draws there (a palette's pin
// box); like every caption title it is cut at the caption's boxes. False
// for a handle that names no window.
bool SetCaptionInset(HWND window, int32_t pixels);

// Hooks for the menu bar. The painter draws the bar of `window` into the
// window context `dc` within `bar` (window coordinates) whenever the frame
// is drawn. The loader gives the menu of a class's menu name (an integer
// resource id through MAKEINTRESOURCEA, or a name) of the module instance.
typedef void (*MenuBarPainter)(HWND window, HDC dc, const RECT* bar);
void SetMenuBarPainter(MenuBarPainter painter);
typedef HMENU (*ClassMenuLoader)(uint32_t instance, const char* menuName);
void SetClassMenuLoader(ClassMenuLoader loader);
// A hook of DefWindowProcA, asked first: it answers true when it handled
// the message (its answer in *result). Up to four are kept; adding one that
// is there does nothing.
typedef bool (*DefWindowProcHook)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result);
void AddDefWindowProcHook(DefWindowProcHook hook);
void RemoveDefWindowProcHook(DefWindowProcHook hook);

// Windows of other processes stand here as local handles of a kind of their
// own; the desktop installs the calls that reach them. SendMessageA,
// IsWindowEnabled, ShowWindow, UpdateWindow and SetForegroundWindow hand a
// handle that names no local window to these calls when they are set.
struct RemoteWindowCalls {
  bool (*isRemote)(HWND window);
  LRESULT (*send)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
  int32_t (*isEnabled)(HWND window);
  int32_t (*show)(HWND window, int32_t command);
  int32_t (*update)(HWND window);
  int32_t (*setForeground)(HWND window);
};
void SetRemoteWindowCalls(const RemoteWindowCalls* calls);  // null removes them

// A thread waiting in SendMessageA for another thread's window serves the
// messages sent to its own windows meanwhile. How many sends are waiting
// for the calling thread now (a test reads it).
int32_t PendingSendsToThisThread();

}  // namespace platform

KEMRA_PLATFORM_API_END
