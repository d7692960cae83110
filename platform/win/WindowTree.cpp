// The window tree (WindowTree.h): first shapes, answering failure.
#include "platform/win/WindowTree.h"

int32_t MoveWindow(HWND, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
HWND GetTopWindow(HWND) { return 0; }
HWND GetAncestor(HWND, uint32_t) { return 0; }
HWND SetActiveWindow(HWND) { return 0; }
HWND GetActiveWindow() { return 0; }
HWND SetCapture(HWND) { return 0; }
int32_t ReleaseCapture() { return 0; }
HWND GetCapture() { return 0; }
int32_t IsIconic(HWND) { return 0; }
int32_t IsZoomed(HWND) { return 0; }
int32_t AdjustWindowRectEx(RECT* rect, uint32_t style, int32_t menu, uint32_t) {
  return AdjustWindowRect(rect, style, menu);
}
HWND WindowFromPoint(POINT) { return 0; }
HWND ChildWindowFromPoint(HWND, POINT) { return 0; }
LONG SetWindowLongA(HWND, int32_t, LONG) { return 0; }
int32_t GetDlgCtrlID(HWND) { return 0; }
int32_t SetWindowTextA(HWND, const char*) { return 0; }
int32_t GetWindowTextLengthA(HWND) { return 0; }
COLORREF GetSysColor(int32_t) { return 0; }
HBRUSH GetSysColorBrush(int32_t) { return 0; }
int32_t ValidateRect(HWND, const RECT*) { return 0; }
int32_t GetUpdateRect(HWND, RECT*, int32_t) { return 0; }
HDC GetWindowDC(HWND) { return 0; }

namespace platform {
bool WindowFramePixels(HWND, WindowPixelsView*) { return false; }
bool WindowClientOffset(HWND, POINT*) { return false; }
HWND ActiveWindowOfProcess() { return 0; }
HWND KeyTargetWindow() { return 0; }
HWND InjectMouse(uint32_t, int32_t, int32_t, uint32_t) { return 0; }
HWND InjectKey(int32_t, bool, bool) { return 0; }
void SetMenuBarPainter(MenuBarPainter) {}
void SetClassMenuLoader(ClassMenuLoader) {}
void AddDefWindowProcHook(DefWindowProcHook) {}
void RemoveDefWindowProcHook(DefWindowProcHook) {}
void SetRemoteWindowCalls(const RemoteWindowCalls*) {}
int32_t PendingSendsToThisThread() { return 0; }
}  // namespace platform
