// What a control asks of the window system beyond its pages: messages sent
// at once, the focus, child windows, window regions, the window of a
// device context and a printer's context.
#include <gtest/gtest.h>

#include "platform/win/Gdi.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"

namespace {

// Message 0x100 comes back as its wParam plus one, so 41 sent gives 42, which shows that this
// procedure ran and its result was returned. Other messages give 0.
LRESULT Answer(HWND, uint32_t message, WPARAM wParam, LPARAM) { return message == 0x100 ? wParam + 1 : 0; }

// Each call registers the class again; a repeat fails on the taken name and the first registration
// serves. A parent of 0 makes a top-level window, any other a child.
HWND MakeWindow(HWND parent) {
  WNDCLASSA c{};
  c.lpfnWndProc = Answer;
  c.lpszClassName = "KemraControlWindowTest";
  RegisterClassA(&c);
  return CreateWindowExA(0, "KemraControlWindowTest", "", parent ? WS_CHILD : 0, 0, 0, 40, 30, parent, 0, 0,
                         nullptr);
}

TEST(ControlWindow, MessagesFocusChildrenRegionsAndContexts) {
  const HWND page = MakeWindow(0);
  const HWND control = MakeWindow(page);
  const HWND grandchild = MakeWindow(control);
  EXPECT_EQ(SendMessageA(control, 0x100, 41, 0), 42);
  EXPECT_EQ(SendMessageA(0, 0x100, 41, 0), 0);

  EXPECT_TRUE(IsChild(page, control));
  EXPECT_TRUE(IsChild(page, grandchild));
  EXPECT_FALSE(IsChild(control, page));
  // A window does not count as its own child.
  EXPECT_FALSE(IsChild(page, page));

  // SetFocus answers the previous holder: 0 at first, then the control once the page takes over.
  EXPECT_EQ(SetFocus(control), 0u);
  EXPECT_EQ(GetFocus(), control);
  EXPECT_EQ(SetFocus(page), control);
  DestroyWindow(grandchild);
  EXPECT_EQ(SetFocus(grandchild), 0u);  // gone: the focus stays
  EXPECT_EQ(GetFocus(), page);

  RECT box{};
  EXPECT_EQ(GetWindowRgnBox(control, &box), RGN_ERROR);
  // The corners are given swapped and come back ordered, left 5 to right 30. Once set, the region
  // belongs to the window, so the test does not delete it.
  EXPECT_EQ(SetWindowRgn(control, CreateRectRgn(30, 20, 5, 0), 1), 1);
  EXPECT_EQ(GetWindowRgnBox(control, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 20);
  // Left and right are both 3, so the region is empty. It still counts as set: NULLREGION, where
  // no region gives RGN_ERROR.
  EXPECT_EQ(SetWindowRgn(control, CreateRectRgn(3, 3, 3, 9), 1), 1);
  EXPECT_EQ(GetWindowRgnBox(control, &box), NULLREGION);
  EXPECT_EQ(SetWindowRgn(control, 0, 1), 1);
  EXPECT_EQ(GetWindowRgnBox(control, &box), RGN_ERROR);
  const HRGN unused = CreateRectRgn(0, 0, 1, 1);
  EXPECT_NE(DeleteObject(unused), 0);
  // A handle already deleted is refused.
  EXPECT_EQ(SetWindowRgn(control, unused, 1), 0);

  HDC dc = GetDC(page);
  EXPECT_EQ(WindowFromDC(dc), page);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
  ReleaseDC(page, dc);
  HDC printer = platform::CreatePrinterDC();
  EXPECT_EQ(WindowFromDC(printer), 0u);
  EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
  DeleteDC(printer);

  SetFocus(0);
  DestroyWindow(control);
  DestroyWindow(page);
}

}  // namespace
