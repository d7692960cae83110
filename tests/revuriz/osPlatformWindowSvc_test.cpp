// The window-system service's operations over the frame and its menu bar:
// keeping rectangles reachable inside the frame, removing, walking and
// decorating menu items, the work area and fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frMenuItem.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Images.h"
#include "platform/win/MenuItemInfo.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

// Drives the service through its operation table, svc->Ops(), and through osWinSvcEnumMenuItems,
// then checks the answers against what Win32 itself reports for the same frame, menu or font. The
// menu tests share one bar layout from MakeBar. The two that hang it on the frame put the frame's
// old menu back before destroying theirs, so the shared frame is left as it was found.
class osPlatformWindowSvcTest : public RevurizFixture {
 protected:
  // The frame's client area becomes width x height.
  void SizeFrameClient(INT32 width, INT32 height) {
    RECT outer{};
    RECT client{};
    GetWindowRect(frame, &outer);
    GetClientRect(frame, &client);
    // SetWindowPos takes the outer size, so the borders, caption and menu (outer size less client
    // size) are added to the wanted client size. client.right and client.bottom are the client's
    // width and height because its left and top are 0.
    SetWindowPos(frame, 0, outer.left, outer.top, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    // Read again since the system may limit a window's size; the expected numbers below hold only
    // for exactly this client area.
    GetClientRect(frame, &client);
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
  }
};

TEST_F(osPlatformWindowSvcTest, KeepInFrameMovesRectanglesBackIntoReach) {
  SizeFrameClient(1000, 600);
  struct Case {
    INT32 in[4];
    INT32 out[4];
    BOOL changed;
  };
  // With a 1000 x 600 client a rectangle is shifted whole and keeps its size: left 980 becomes
  // 1000 - 50 = 950 and right follows from 1180 to 1150. Only the 700 high one is cut, to 600 - 10
  // = 590, so its bottom is 50 + 590 = 640.
  const Case cases[] = {
      // in                       out                        changed
      {{10, 10, 200, 200}, {10, 20, 200, 210}, TRUE},        // above the top margin of 20
      {{10, 50, 200, 750}, {10, 50, 200, 640}, TRUE},        // 700 high: 590 kept
      {{-30, 100, 170, 300}, {5, 100, 205, 300}, TRUE},      // left of the client: 5 in
      {{980, 100, 1180, 300}, {950, 100, 1150, 300}, TRUE},  // beyond right - 50
      {{10, 598, 200, 700}, {10, 595, 200, 697}, TRUE},      // below bottom - 5
      {{100, 100, 300, 300}, {100, 100, 300, 300}, FALSE},   // reachable already
  };
  for (const Case& c : cases) {
    // KeepInFrame changes the rectangle in place, so each case works on a copy.
    INT32 r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    EXPECT_EQ(svc->Ops()->KeepInFrame(svc, r), c.changed) << c.in[0] << "," << c.in[1];
    EXPECT_EQ(std::vector<INT32>(r, r + 4), std::vector<INT32>(c.out, c.out + 4))
        << c.in[0] << "," << c.in[1];
  }
}

// A menu bar of two sub-menus, the second holding a sub-menu of its own.
HMENU MakeBar() {
  // Position 0xFFFFFFFF appends. A sub-menu inserted with MF_POPUP belongs to its parent, so
  // destroying the bar frees all four menus. Command 40017 is there twice on purpose, for the
  // removal order.
  HMENU bar = CreateMenu();
  HMENU file = CreateMenu();
  HMENU window = CreateMenu();
  HMENU arrange = CreateMenu();
  InsertMenuA(file, 0xFFFFFFFF, MF_BYPOSITION, 40001, "New");
  InsertMenuA(file, 0xFFFFFFFF, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  InsertMenuA(file, 0xFFFFFFFF, MF_BYPOSITION, 40017, "Exit");
  InsertMenuA(arrange, 0xFFFFFFFF, MF_BYPOSITION, 40110, "Cascade");
  InsertMenuA(arrange, 0xFFFFFFFF, MF_BYPOSITION, 99, "Ninety-nine");
  InsertMenuA(window, 0xFFFFFFFF, MF_BYPOSITION | MF_POPUP, arrange, "Arrange");
  InsertMenuA(window, 0xFFFFFFFF, MF_BYPOSITION, 40017, "Exit too");
  InsertMenuA(bar, 0xFFFFFFFF, MF_BYPOSITION | MF_POPUP, file, "File");
  InsertMenuA(bar, 0xFFFFFFFF, MF_BYPOSITION | MF_POPUP, window, "Window");
  return bar;
}

struct Visit {
  std::string path;
  INT32 position;
  INT32 id;
};
struct Walk {
  std::vector<Visit> seen;
  size_t stopAfter = 1000;
};
// The answer tells the walk whether to go on: with stopAfter 2 the first visit gives 1 < 2, TRUE,
// and the second gives FALSE.
BOOL Record(frMenuItem* item, const CHAR* path, void* data) {
  auto* walk = static_cast<Walk*>(data);
  walk->seen.push_back({path, item->position, item->id});
  return walk->seen.size() < walk->stopAfter ? TRUE : FALSE;
}

TEST_F(osPlatformWindowSvcTest, EnumMenuItemsWalksFirstToLastWithJoinedPaths) {
  HMENU old = GetMenu(frame);
  SetMenu(frame, MakeBar());
  Walk all;
  EXPECT_EQ(osWinSvcEnumMenuItems(svc, -1, Record, &all), TRUE);
  // Positions count from 1 and include what is not reported: Exit is 3 because the separator holds
  // 2. A sub-menu's items come where the sub-menu stands, so Arrange's two precede "Exit too".
  const std::vector<Visit> want = {{"File", 1, 40001},
                                   {"File", 3, 40017},
                                   {"Window>Arrange", 1, 40110},
                                   {"Window>Arrange", 2, 99},
                                   {"Window", 2, 40017}};
  ASSERT_EQ(all.seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(all.seen[i].path, want[i].path) << i;
    EXPECT_EQ(all.seen[i].position, want[i].position) << i;
    EXPECT_EQ(all.seen[i].id, want[i].id) << i;
  }
  Walk one;
  // Index 1 counts from 0 and limits the walk to the bar's second sub-menu, nested items included.
  EXPECT_EQ(osWinSvcEnumMenuItems(svc, 1, Record, &one), TRUE);
  ASSERT_EQ(one.seen.size(), 3u);
  EXPECT_EQ(one.seen[0].path, "Window>Arrange");
  EXPECT_EQ(one.seen[2].path, "Window");
  Walk stopped;
  stopped.stopAfter = 2;
  EXPECT_EQ(osWinSvcEnumMenuItems(svc, -1, Record, &stopped), FALSE);
  EXPECT_EQ(stopped.seen.size(), 2u);
  // The bar is taken off the frame before it is destroyed; SetMenu does not destroy the menu it
  // replaces.
  HMENU bar = GetMenu(frame);
  SetMenu(frame, old);
  DestroyMenu(bar);
}

TEST_F(osPlatformWindowSvcTest, RemoveMenuItemDeletesTheLastOccurrenceFirst) {
  HMENU old = GetMenu(frame);
  HMENU bar = MakeBar();
  SetMenu(frame, bar);
  HMENU file = GetSubMenu(bar, 0);
  HMENU window = GetSubMenu(bar, 1);
  EXPECT_EQ(svc->Ops()->RemoveMenuItem(svc, 40017), TRUE);
  EXPECT_EQ(GetMenuItemCount(window), 1);  // "Exit too" went; File's Exit stays
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(svc->Ops()->RemoveMenuItem(svc, 40017), TRUE);
  EXPECT_EQ(GetMenuItemCount(file), 2);
  EXPECT_EQ(svc->Ops()->RemoveMenuItem(svc, 40017), FALSE);
  // Item 99 lies two levels down, so the removal has to search nested sub-menus; Cascade alone
  // remains there.
  EXPECT_EQ(svc->Ops()->RemoveMenuItem(svc, 99), TRUE);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(window, 0)), 1);
  SetMenu(frame, old);
  DestroyMenu(bar);
}

TEST_F(osPlatformWindowSvcTest, SetMenuBitmapsTakesResourceIdModThousandPlusThousand) {
  HMENU bar = MakeBar();
  svc->Ops()->SetMenuBitmaps(svc, bar);
  auto bitmaps = [&](UINT32 id) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS;
    EXPECT_TRUE(GetMenuItemInfoA(bar, id, FALSE, &info));
    return std::make_pair(info.hbmpChecked, info.hbmpUnchecked);
  };
  // LR_SHARED gives the same handle for repeated loads of one resource, which lets the test
  // compare handles. Shared bitmaps must not be deleted by the caller.
  auto shared = [&](UINT32 resource) {
    return static_cast<HBITMAP>(LoadImageA(svc->moduleInstance, MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0,
                                           0, LR_SHARED | LR_DEFAULTSIZE));
  };
  struct Case {
    UINT32 command;
    UINT32 resource;  // 0: none exists
  };
  // 40017 mod 1000 is 17, plus 1000 gives 1017. 40001 leads to 1001, for which no bitmap exists,
  // so both of its handles stay 0.
  for (const Case& c : {Case{40017, 1017}, Case{40110, 1110}, Case{99, 1099}, Case{40001, 0}}) {
    const auto [checked, unchecked] = bitmaps(c.command);
    const HBITMAP want = c.resource ? shared(c.resource) : 0;
    if (c.resource) {
      EXPECT_NE(want, 0u) << c.resource;
    }
    EXPECT_EQ(checked, want) << c.command;
    EXPECT_EQ(unchecked, want) << c.command;
  }
  DestroyMenu(bar);
}

TEST_F(osPlatformWindowSvcTest, WorkAreaIsTheDesktopsOrTheScreen) {
  INT32 r[4] = {};
  svc->Ops()->GetWorkArea(svc, r);
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(std::vector<INT32>(r, r + 4), (std::vector<INT32>{area.left, area.top, area.right, area.bottom}));
}

TEST_F(osPlatformWindowSvcTest, DefaultFontIsMadeOnceAndFacesAreBoldAtPoints) {
  const HFONT font = svc->Ops()->GetDefaultFont(svc);
  ASSERT_NE(font, 0u);
  EXPECT_EQ(svc->Ops()->GetDefaultFont(svc), font);
  INT32 width = 0;
  INT32 height = 0;
  svc->Ops()->GetFontMetrics(svc, font, &width, &height);
  EXPECT_NEAR(height, 16, 1);  // the table height nearest the asked 16
  EXPECT_GT(width, 0);
  svc->Ops()->GetFontMetrics(svc, font, nullptr, nullptr);  // both outputs optional

  // 9 points at 96 pixels an inch: -(9 x 96) / 72 = -12, a 12-pixel em, bold.
  const HFONT face = svc->Ops()->CreateFontFace(svc, "Arial", 9);
  ASSERT_NE(face, 0u);
  HDC dc = GetDC(0);
  HGDIOBJ old = SelectObject(dc, face);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The face must be out of the device context before DeleteObject can free it.
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  // Height less internal leading is the em height, which is what a negative font height asks for;
  // tmHeight alone may be larger.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
  EXPECT_GE(tm.tmWeight, FW_BOLD);
  DeleteObject(face);
}

TEST_F(osPlatformWindowSvcTest, WindowFontIsTheWindowsAnswerElseItsProperty) {
  EXPECT_EQ(svc->Ops()->GetWindowFont(svc, 0), 0u);
  WNDCLASSA wc{};
  // DefWindowProcA keeps no font and answers 0 when asked for one, so a font found for this window
  // can only come from the property.
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "osPlatformWindowSvcPlain";
  RegisterClassA(&wc);
  HWND plain =
      CreateWindowExA(0, "osPlatformWindowSvcPlain", "f", WS_POPUP, 0, 0, 10, 10, frame, 0, 0, nullptr);
  ASSERT_NE(plain, 0u);
  const HFONT font = svc->Ops()->CreateFontFace(svc, "Arial", 12);
  EXPECT_EQ(svc->Ops()->GetWindowFont(svc, plain), 0u);
  svc->Ops()->SetWindowFont(svc, plain, font);
  EXPECT_EQ(svc->Ops()->GetWindowFont(svc, plain), font);
  // Properties have to be removed before their window is destroyed, and the font is deleted once
  // nothing refers to it.
  RemovePropA(plain, MAKEINTATOM(g_windowAtoms.myFont));
  DestroyWindow(plain);
  DeleteObject(font);
}

}  // namespace
