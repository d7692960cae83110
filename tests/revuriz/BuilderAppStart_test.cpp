// The tool's start-up screen: the tool palette (vertical at (3, 20) without
// a saved record, turned by a saved one), its eighteen tools in table order
// where the palette's placing rule puts them by bitmap size, the gap before
// the action box, the pan tool selected, each cell showing its bitmap; one
// Tools window and one Browser, or one per saved record. The frame is
// written as PNG (with the palettes over it) for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/WindowLayout.h"
#include "framework/frPushButton.h"
#include "framework/frToolButton.h"
#include "framework/frToolPalette.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/project/ObjectBrowser.h"
#include "revuriz/tools/AxisConstraintTool.h"
#include "revuriz/tools/ToolState.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

// A bitmap resource of the tool, decoded: 0x00RRGGBB, top row first.
struct Picture {
  INT32 width = 0, height = 0;
  std::vector<UINT32> pixels;
  UINT32 At(INT32 x, INT32 y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture LoadPicture(UINT32 id) {
  Picture p;
  HRSRC r = FindResourceA(0, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
  if (!r) return p;
  const auto* dib = static_cast<const UINT8*>(LockResource(LoadResource(0, r)));
  INT32 header[3];
  std::memcpy(header, dib, sizeof header);
  p.width = header[1];
  p.height = header[2];
  const INT32 stride = (p.width * 3 + 3) & ~3;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (INT32 y = 0; y < p.height; ++y)
    for (INT32 x = 0; x < p.width; ++x) {
      const UINT8* s = dib + 40 + static_cast<size_t>(p.height - 1 - y) * stride + x * 3;
      p.pixels[static_cast<size_t>(y) * p.width + x] = (UINT32{s[2]} << 16) | (UINT32{s[1]} << 8) | s[0];
    }
  return p;
}

// The palette's tools 1 to 17: command, normal and pressed bitmaps.
struct ToolRow {
  UINT32 command, normal, pressed, tip;
};
const ToolRow kTools[] = {
    {40482, 365, 364, 40327}, {40497, 345, 356, 40328}, {40498, 383, 387, 40329}, {40499, 378, 380, 40330},
    {40483, 385, 384, 40331}, {40484, 367, 366, 40332}, {40485, 363, 362, 40334}, {40486, 354, 353, 40335},
    {40487, 357, 355, 40336}, {40488, 350, 349, 40337}, {40489, 348, 347, 40338}, {40490, 346, 370, 40339},
    {40491, 352, 351, 40333}, {40492, 359, 358, 40340}, {40493, 361, 360, 40341}, {40494, 368, 369, 40342},
    {40495, 379, 388, 40343},
};

// The palette's children in the order they were made (each new one is
// linked first).
std::vector<frLink*> PaletteOrder(frToolPalette* palette) {
  std::vector<frLink*> out;
  for (frLink* c = palette->FirstChild(); c; c = c->Next()) out.insert(out.begin(), c);
  return out;
}

class BuilderAppStartTest : public BuilderAppFixture {
 protected:
  // The expected rectangles (palette coordinates): the axis cell, then each
  // tool placed after the previous one, as long as its bitmap less one
  // pixel along the direction, the action box after a gap of its bitmap.
  std::vector<frRect> ExpectedCells(bool vertical) {
    std::vector<frRect> out;
    const Picture axis = LoadPicture(376);
    frRect r = vertical ? frRect{0, 0, axis.width - 1, 3 * axis.height - 1}
                        : frRect{0, 0, 3 * axis.width - 1, axis.height - 1};
    out.push_back(r);
    for (size_t i = 0; i < 17; ++i) {
      const Picture b = LoadPicture(kTools[i].normal);
      INT32 along = vertical ? r.bottom : r.right;
      if (i == 16) along += vertical ? b.height : b.width;
      r = vertical ? frRect{r.left, along, r.left + b.width, along + b.height - 1}
                   : frRect{along, r.top, along + b.width - 1, r.top + b.height};
      out.push_back(r);
    }
    return out;
  }
  struct Seen {
    frToolPalette* palette = nullptr;  // gone after the run: only compared with null
    bool vertical = false;
    std::vector<frRect> axisCells;
    bool paletteVisible = false;
    frRect paletteRect{};
    std::vector<frRect> cells;  // axis tool, then the buttons in palette order
    std::vector<UINT32> commands;
    std::vector<std::string> tips;
    bool panSelected = false;
    INT32 toolsWindows = 0;
    std::vector<INT32> toolKeys;
    std::vector<frRect> toolRects;
    INT32 browsers = 0;
    std::vector<frRect> browserRects;
    std::vector<std::string> cellMismatches;
    WindowLayout tlwn{};
  };
  Seen Look(bool checkPixels) {
    Seen s;
    s.palette = app->toolPalette;
    if (!s.palette) return s;
    s.paletteVisible =
        IsWindowVisible(s.palette->platformWindow->vtbl->GetNativeWindow(s.palette->platformWindow)) != 0;
    s.paletteRect = FrameRect(s.palette);
    s.vertical = s.palette->vertical;
    auto* axis = static_cast<AxisConstraintTool*>(PaletteOrder(s.palette).front());
    for (frPushButton* b : axis->buttons) s.axisCells.push_back(b->GetBounds());
    for (frLink* c : PaletteOrder(s.palette)) {
      auto* w = static_cast<frWindow*>(c);
      s.cells.push_back(w->GetBounds());
      auto* widget = static_cast<frWidget*>(w);
      CHAR tip[80] = "";
      widget->GetTipText(tip, sizeof tip);
      s.tips.push_back(tip);
      s.commands.push_back(c->IsKindOf(kTagTool) ? static_cast<UINT32>(widget->GetId()) : 0);
    }
    s.panSelected = app->currentToolButton == app->panTool && app->panTool;
    for (frWindow* w : WindowsOf(kTagToolsWindow)) {
      ++s.toolsWindows;
      s.toolKeys.push_back(w->layoutKey);
      s.toolRects.push_back(FrameRect(w));
    }
    for (frWindow* w : WindowsOf(kTagObjectBrowser)) {
      ++s.browsers;
      s.browserRects.push_back(FrameRect(w));
    }
    if (WindowLayout* r = app->currentLayouts->Find(kTagTlwn, 0)) s.tlwn = *r;
    if (checkPixels) s.cellMismatches = CellMismatches(s.palette);
    return s;
  }
  // Each button's pixels against its bitmap (the pressed one for the
  // selected pan tool), leaving out the last row and column, which the
  // next button's first line covers.
  std::vector<std::string> CellMismatches(frToolPalette* palette) {
    std::vector<std::string> out;
    const HWND hwnd = palette->platformWindow->vtbl->GetNativeWindow(palette->platformWindow);
    platform::WindowPixelsView v{};
    if (!platform::WindowFramePixels(hwnd, &v) || !v.bits) return {"no pixels"};
    RECT window{};
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const INT32 ox = origin.x - window.left, oy = origin.y - window.top;
    size_t i = 0;
    for (frLink* c : PaletteOrder(palette)) {
      if (!c->IsKindOf(kTagTool)) continue;
      const ToolRow& t = kTools[i++];
      const Picture p = LoadPicture(c == app->panTool ? t.pressed : t.normal);
      const frRect b = static_cast<frWindow*>(c)->GetBounds();
      INT32 bad = 0;
      for (INT32 y = 0; y < b.bottom - b.top - 1; ++y)
        for (INT32 x = 0; x < b.right - b.left - 1; ++x) {
          const UINT8* px = v.bits + static_cast<size_t>(oy + b.top + y) * v.rowBytes + (ox + b.left + x) * 4;
          const UINT32 got = (UINT32{px[2]} << 16) | (UINT32{px[1]} << 8) | px[0];
          if (got != p.At(x, y)) ++bad;
        }
      if (bad) out.push_back("tool " + std::to_string(i) + ": " + std::to_string(bad) + " pixels differ");
    }
    return out;
  }
};

TEST_F(BuilderAppStartTest, WithoutSavedRecordsTheVerticalPaletteOneToolsWindowAndOneBrowserOpen) {
  Seen s;
  // For a person to look at: the frame with its palettes.
  const std::string png = ::testing::TempDir() + "revuriz_start.png";
  bool written = false;
  EXPECT_EQ(RunToFirstIdle([&] {
              s = Look(true);
              written = WriteWindowPng(svc->frameWindow, png);
            }),
            0);
  ASSERT_NE(s.palette, nullptr);
  EXPECT_TRUE(s.vertical);
  EXPECT_EQ(s.axisCells[1].left, s.axisCells[0].left) << "the axis cells in a column";
  EXPECT_TRUE(s.paletteVisible);
  const std::vector<frRect> cells = ExpectedCells(true);
  ASSERT_EQ(s.cells.size(), 18u);
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(s.cells[i], cells[i]) << "cell " << i;
  // The palette at (3, 20), as large as its cells.
  INT32 right = 0;
  for (const frRect& c : cells) right = std::max(right, c.right);
  EXPECT_EQ(s.paletteRect, (frRect{3, 20, 3 + right, 20 + cells[17].bottom}));
  EXPECT_EQ(s.tips[0], "Constrain tools to one axis");
  for (size_t i = 0; i < 17; ++i) {
    EXPECT_EQ(s.commands[i + 1], kTools[i].command) << "tool " << i + 1;
    CHAR tip[80] = "";
    LoadStringA(0, kTools[i].tip, tip, sizeof tip);
    EXPECT_EQ(s.tips[i + 1], tip) << "tool " << i + 1;
  }
  EXPECT_TRUE(s.panSelected);
  EXPECT_TRUE(s.cellMismatches.empty()) << s.cellMismatches.front();
  EXPECT_EQ(s.toolsWindows, 1);
  EXPECT_EQ(s.toolKeys, std::vector<INT32>{0xFFFF});
  EXPECT_EQ(s.toolRects, std::vector<frRect>{(frRect{249, 352, 436, 456})});
  EXPECT_EQ(s.browsers, 1);
  EXPECT_EQ(s.browserRects, std::vector<frRect>{(frRect{41, 352, 307, 638})});
  EXPECT_TRUE(written);
  // The palette went at the end of the run.
  EXPECT_EQ(app->toolPalette, nullptr);
}

TEST_F(BuilderAppStartTest, SavedRecordsTurnThePaletteAndOpenOneWindowEach) {
  // A palette record wider than tall, two Tools windows' records.
  const INT32 wide[4] = {30, 40, 500, 70};
  app->currentLayouts->Set(kTagTlwn, 0, wide, FALSE, TRUE);
  const INT32 t1[4] = {300, 100, 487, 204}, t2[4] = {320, 130, 507, 234};
  app->currentLayouts->Set(kTagToolsWindow, 5, t1, TRUE, TRUE);
  app->currentLayouts->Set(kTagToolsWindow, 9, t2, TRUE, TRUE);
  Seen s;
  RunToFirstIdle([&] { s = Look(false); });
  ASSERT_NE(s.palette, nullptr);
  EXPECT_FALSE(s.vertical);
  const std::vector<frRect> cells = ExpectedCells(false);
  ASSERT_EQ(s.cells.size(), 18u);
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(s.cells[i], cells[i]) << "cell " << i;
  // The axis cells in a row.
  EXPECT_EQ(s.axisCells[1].top, s.axisCells[0].top);
  EXPECT_GT(s.axisCells[1].left, s.axisCells[0].left);
  EXPECT_EQ(s.paletteRect.left, 30);
  EXPECT_EQ(s.paletteRect.top, 40);
  EXPECT_EQ(s.tlwn.user2, 1) << "the record is marked used";
  EXPECT_EQ(s.toolsWindows, 2);
  std::sort(s.toolKeys.begin(), s.toolKeys.end());
  EXPECT_EQ(s.toolKeys, (std::vector<INT32>{5, 9}));
  EXPECT_EQ(s.browsers, 1);
}

TEST_F(BuilderAppStartTest, TheJavaFlagFollowsTheScriptFolder) {
  RunToFirstIdle([] {});
  EXPECT_FALSE(app->javaAvailable);
  // The palette went with the run: a new one looks again.
  std::filesystem::create_directories(dir_ / "bin" / "Scripts" / "Java");
  app->BuildToolPalette();
  EXPECT_TRUE(app->javaAvailable);
}

// The desktop closing the palette while the loop runs (as at a termination
// signal) destroys it: the keys and tool commands reach no button of it, and
// the end of the run does not close it again.
TEST_F(BuilderAppStartTest, APaletteClosedDuringTheRunIsForgotten) {
  RunToFirstIdle([&] {
    ASSERT_NE(app->toolPalette, nullptr);
    ASSERT_NE(app->toolButtons[0], nullptr);
    const UINT32 first = static_cast<UINT32>(app->toolButtons[0]->GetId());
    ASSERT_EQ(app->FindToolButton(first), app->toolButtons[0]);
    SendMessageA(app->toolPalette->platformWindow->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->FindToolButton(first), nullptr);
    EXPECT_EQ(app->toolPalette, nullptr);
    EXPECT_EQ(app->GetPanController(), nullptr);
    app->ToggleAxis(0);
    app->ToggleTool();
  });
  EXPECT_EQ(app->toolPalette, nullptr);
}

}  // namespace
