// Kinds and creation flags into window styles, as the platform windows are made.
#include <gtest/gtest.h>

#include "framework/osWinSvc.h"
#include "platform/win/FileDrops.h"
#include "platform/win/Mdi.h"

namespace {

// Expected only in the dialog rows; the document, floating, frame, control and tip rows must come
// out without it.
constexpr UINT32 kDs3dLook = 0x0004;
// The control row, the "About" dialogs and the frame carry only one of these two bits, so those
// rows spell their bits out instead of using this.
constexpr UINT32 kBase = WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

TEST(WindowStyles, KindsAndFlagsTable) {
  struct Case {
    INT32 kind;
    UINT32 flags;
    // The title is an input too: dialogs titled "Find" and "About" expect different bits.
    const char* title;
    UINT32 style;
    UINT32 exStyle;
  };
  // Flags act together with the kind. For a document 0x2 gives the full overlapped style, and the
  // scroll bars of 0x18 appear only along with it: 0x1A has both bars, 0x18 alone gives the same
  // style as 0. The frame gives one style for 0 and 0x3F.
  const Case kCases[] = {
      {osKindAttached, 0x1F, "x", 0, 0},
      {osKindControl, 0, "x", WS_CHILD | WS_CLIPSIBLINGS, 0},
      {osKindDocument, 0, "d", kBase | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_EX_MDICHILD},
      {osKindDocument, 0x2, "d", kBase | WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD},
      {osKindDocument, 0x1A, "d", kBase | WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, WS_EX_MDICHILD},
      {osKindDocument, 0x18, "d", kBase | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_EX_MDICHILD},
      {osKindFloating, 0, "p", WS_POPUP | kBase | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES},
      {osKindFloating, 0x1B, "p",
       WS_POPUP | kBase | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_VSCROLL | WS_HSCROLL,
       WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES},
      {osKindModalDialog, 0, "Find", kBase | WS_CAPTION | kDs3dLook, 0},
      {osKindModalDialog, 0x3, "Find", kBase | WS_OVERLAPPEDWINDOW | kDs3dLook | WS_SYSMENU, 0},
      {osKindModelessDialog, 0x1, "Find", kBase | WS_CAPTION | kDs3dLook | WS_SYSMENU, 0},
      {osKindModalDialog, 0x1, "About", WS_CLIPSIBLINGS | WS_CAPTION | kDs3dLook | WS_SYSMENU, 0},
      {osKindModelessDialog, 0x3, "About", WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER | kDs3dLook, 0},
      {osKindFrame, 0, "f", WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES},
      {osKindFrame, 0x3F, "f", WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES},
      {osKindTip, 0x20, "t", WS_POPUP | kBase | WS_BORDER, 0},
  };
  for (const Case& c : kCases) {
    const osWindowStyle s = osWindowStyleOf(c.kind, c.flags, c.title);
    // Both words are compared whole, so a bit too many fails just as a missing one does.
    EXPECT_EQ(s.style, c.style) << "kind " << c.kind << " flags " << c.flags << " " << c.title;
    EXPECT_EQ(s.exStyle, c.exStyle) << "kind " << c.kind << " flags " << c.flags << " " << c.title;
  }
}

}  // namespace
