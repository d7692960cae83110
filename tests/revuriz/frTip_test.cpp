// The control base and its tips: the quiet flag, tip texts, the tip window's
// text, placement and closing, and image tips' picture areas.
#include "framework/frTip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/picture/Picture.h"
#include "framework/frImageTip.h"
#include "framework/frWidget.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/support/EngineProbes.h"
#include "tests/support/TestPictures.h"

namespace {

// These tests put a widget on the fixture's panel, hand it a tip event directly through
// HandleEvent, and then judge the outcome by svc->tipWindow, the one slot for the open tip that
// the service and the tips share. OpenTip turns that window back into its object, so a test can
// compare text, owner and placement. Closing a tip must set the slot back to 0, whether a key, a
// mouse move or Close ends it. Image tips need no event: constructing one already shows it.
class frTipTest : public ControlsFixture {
 protected:
  frWidget* Widget(const CHAR* tip, frRect bounds = frRect{10, 10, 60, 30}) {
    return new frWidget(panel, bounds, 0, tip);
  }
  // The tip window's object, or none.
  frTip* OpenTip() {
    // With no tip open the slot is 0 and the answer is null; the kind check has to come before the
    // cast, as the owner is only known as an frWindow.
    frWindow* owner = svc->tipWindow ? osWinSvcOwnerOf(svc->tipWindow) : nullptr;
    return owner && owner->IsKindOf(kTagFtip) ? static_cast<frTip*>(owner) : nullptr;
  }
  // The tip's client area on the screen.
  frRect TipClientOnScreen() {
    RECT r{};
    GetClientRect(svc->tipWindow, &r);
    // Both corners are converted, so the result can be compared directly with placed rectangles
    // and the work area, which are in screen coordinates.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(svc->tipWindow, &a);
    ClientToScreen(svc->tipWindow, &b);
    return frRect{a.x, a.y, b.x, b.y};
  }
  frRect WorkArea() {
    INT32 r[4] = {};
    svc->Ops()->GetWorkArea(svc, r);
    return frRectFromInts(r);
  }
  // A picture file of one colour in the tests' folder.
  std::string Picture(const std::string& name, INT32 w, INT32 h, UINT32 colour) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "kemra-tips";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    // Widening w first makes the pixel count a size_t product, not an INT32 one. The rows are
    // packed, hence the stride of w * 4 below.
    const std::vector<UINT32> pixels(static_cast<size_t>(w) * h, colour);
    EXPECT_TRUE(WritePictureFile(host, path.c_str(), 32, 24, pixels.data(), w, h, w * 4, nullptr));
    return path;
  }
};

TEST_F(frTipTest, TabsExpandToTheNextMultipleOfFourColumnsPerLine) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  // A tab adds at least one space: "abcde" ends at column 5 and gets three to reach 8, while
  // "abcd" already stands on a multiple of four and gets a full four.
  const Case cases[] = {
      {"abcde\tword", "abcde   word"},  // the word at column 8
      {"abcd\tx", "abcd    x"},
      {"\tx", "    x"},
      {"ab\r\n\tc", "ab\r\n    c"},  // columns count from each line's start
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CHAR* expanded = frTipExpandTabs(c.text);
    ASSERT_NE(expanded, nullptr);
    EXPECT_STREQ(expanded, c.expanded);
    // The caller owns the expanded text, the empty one included, and gives it back through frTag's
    // operator delete.
    frTag::operator delete(expanded);
  }
  struct Lines {
    const char* text;
    INT32 count;
  };
  // A CR and LF next to each other, in either order, are one break, but two LFs are two and leave
  // an empty line between. A break at the very end starts no further line, so "a\n" counts 1.
  const Lines lines[] = {{"one", 1},    {"a\rb", 2},   {"a\nb", 2}, {"a\r\nb", 2},
                         {"a\n\rb", 2}, {"a\n\nb", 3}, {"a\n", 1}};
  for (const Lines& l : lines)
    EXPECT_EQ(frTipForEachLine(l.text, [](const CHAR*, INT32) {}), l.count) << l.text;
}

TEST_F(frTipTest, TipOpensWithTheExpandedTextAndClosesOnAKey) {
  frWidget* w = Widget("abcde\tword");
  frEvent tip = Mouse(frTIP, 20, 20);
  EXPECT_EQ(w->HandleEvent(&tip), 1);
  frTip* open = OpenTip();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->owner, w);
  EXPECT_STREQ(open->GetTipText(), "abcde   word");
  EXPECT_TRUE(IsWindowVisible(svc->tipWindow));
  EXPECT_GT(open->lineHeight, 0);
  // One line: the text's line one line height below the point, 2 + 2 pixels around it.
  const frRect placed = open->GetPlacedRect();
  // Events carry panel coordinates and the tip is placed on the screen, so the same point is
  // converted before comparing.
  POINT p{20, 20};
  ClientToScreen(panel->Native(), &p);
  EXPECT_EQ(placed.left, p.x);
  EXPECT_EQ(placed.top, p.y + open->lineHeight);
  EXPECT_EQ(placed.bottom - placed.top, open->lineHeight + 2);

  frEvent key{};
  key.type = frKEY;
  key.value = 'a';
  // The key goes straight to the tip, not to the widget. After it the test asks only the service
  // and no longer touches the tip object.
  EXPECT_EQ(open->HandleEvent(&key), 1);
  EXPECT_EQ(svc->tipWindow, 0u);
  EXPECT_EQ(OpenTip(), nullptr);
}

TEST_F(frTipTest, TwoLineTipNearTheWorkAreasCornerLiesInsideIt) {
  frWidget* w = Widget("first line\nand the second line");
  const frRect area = WorkArea();
  // Only 10 pixels remain to the right and below, too few for this text, so the tip has to move on
  // both axes. The point goes back to panel coordinates because the event expects them.
  POINT p{area.right - 10, area.bottom - 10};
  ScreenToClient(panel->Native(), &p);
  frEvent tip = Mouse(frTIP, p.x, p.y);
  ASSERT_EQ(w->HandleEvent(&tip), 1);
  frTip* open = OpenTip();
  ASSERT_NE(open, nullptr);
  const frRect placed = open->GetPlacedRect();
  // Moved left and up: the right and bottom edges on the work area's, the
  // height that of two lines, the width 4 pixels more than before the move.
  EXPECT_EQ(placed.right, area.right);
  EXPECT_EQ(placed.bottom, area.bottom);
  EXPECT_EQ(placed.bottom - placed.top, 2 * open->lineHeight + 2);
  const frRect client = TipClientOnScreen();
  EXPECT_EQ(client.left, placed.left);
  EXPECT_EQ(client.top, placed.top);
  EXPECT_GE(client.left, area.left);
  EXPECT_GE(client.top, area.top);
  EXPECT_LE(client.right, area.right);
  EXPECT_LE(client.bottom, area.bottom);
}

TEST_F(frTipTest, EmptyTipTextOpensNoTip) {
  // The cast gives both list entries one type; a bare nullptr beside "" would not let the loop's
  // list type be deduced.
  for (const CHAR* text : {static_cast<const CHAR*>(nullptr), ""}) {
    frWidget* w = Widget(text);
    frEvent tip = Mouse(frTIP, 20, 20);
    w->HandleEvent(&tip);
    EXPECT_EQ(svc->tipWindow, 0u);
  }
}

TEST_F(frTipTest, TipTextFromTheStringTableAndMissingStringsKeepTheOld) {
  frWidget* w = Widget("old");
  CHAR text[64] = {};
  w->SetTipTextFromResource(9999);  // no such string
  w->GetTipText(text, sizeof text);
  EXPECT_STREQ(text, "old");
  w->SetTipTextFromResource(kTipString);
  w->GetTipText(text, sizeof text);
  EXPECT_STREQ(text, "Tip from the table");
  // A size of 4 leaves room for three characters and the terminator.
  w->GetTipText(text, 4);
  EXPECT_STREQ(text, "Tip");
}

TEST_F(frTipTest, QuietFlagStopsNotifyAndSetTextKeepsTheFlag) {
  frWidget* w = Widget(nullptr);
  w->NotifyOwner();
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(w)});
  // Notices pile up in the panel's events, so the first one must be cleared before the next check
  // can expect none.
  panel->events.clear();
  w->controlFlags |= kWidgetQuiet;
  w->NotifyOwner();
  EXPECT_TRUE(panel->Notices().empty());
  // SetText holds the flag only while it sets the text.
  w->SetText("x");
  // The flag was set before SetText and must survive it; starting from kWidgetOk it must be absent
  // afterwards. SetText therefore has to restore the earlier flags, not simply clear the quiet
  // bit.
  EXPECT_EQ(w->controlFlags, kWidgetQuiet);
  w->controlFlags = kWidgetOk;
  w->SetText("y");
  EXPECT_EQ(w->controlFlags, kWidgetOk);
  // A control without a parent window tells nobody.
  frWidget orphan(nullptr);
  orphan.NotifyOwner();
  EXPECT_TRUE(panel->Notices().empty());
}

TEST_F(frTipTest, TheServiceRemovingATipLeavesTheFramesOtherWindows) {
  frWidget* w = Widget("tip");
  frEvent tip = Mouse(frTIP, 20, 20);
  ASSERT_EQ(w->HandleEvent(&tip), 1);
  ASSERT_NE(svc->tipWindow, 0u);
  // A later window: the newest child of the frame comes first.
  const INT32 rect[4] = {400, 40, 500, 140};
  // This panel is now ahead of the tip among the frame's children. A removal that took the first
  // child would destroy it and fail the IsWindow check below.
  auto* later = new TestPanel(app->GetFrameWindow(), rect);
  MSG move{};
  move.hwnd = panel->Native();
  move.message = WM_MOUSEMOVE;
  // The move is at (100, 100), away from the tip's point and outside the widget's bounds, which
  // end at (60, 30).
  move.lParam = MAKELPARAM(100, 100);
  osWinSvcTrackMouseRest(svc, &move);
  EXPECT_EQ(svc->tipWindow, 0u);
  EXPECT_TRUE(IsWindow(panel->Native()));
  EXPECT_TRUE(IsWindow(later->Native()));
  later->Destroy(1);
}

TEST_F(frTipTest, ImageTipAreasByPowersOfTwo) {
  struct Case {
    INT32 w, h;
    INT32 areaW, areaH;  // the scaled size
    bool stretched;
  };
  const Case cases[] = {
      {16, 16, 32, 32, false},      // doubled once, drawn at 16 x 16 centred
      {1024, 768, 256, 192, true},  // halved twice, stretched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    frWidget* w = Widget(nullptr);
    const std::string path = Picture("p" + std::to_string(c.w) + ".bmp", c.w, c.h, 0x00FF00);
    auto* tip = new frImageTip(w, path.c_str(), frPoint{5, 5});
    EXPECT_STREQ(tip->GetTipText(), path.c_str());
    // These fields hold the scaled size, not the file's: 32 for the 16 pixel picture, though it is
    // drawn at 16.
    EXPECT_EQ(tip->pictureWidth, c.areaW);
    EXPECT_EQ(tip->pictureHeight, c.areaH);
    EXPECT_TRUE(IsWindowVisible(svc->tipWindow));
    const frRect area = tip->GetPictureArea();
    const frRect local = tip->GetLocalRect();
    EXPECT_EQ(area.top, tip->lineHeight + 2);
    EXPECT_EQ(area.bottom, local.bottom);
    EXPECT_EQ(area.bottom - area.top, c.areaH);
    // The height is exact, but the area may be wider than the scaled picture, so the centring
    // below starts from the area's real width.
    EXPECT_GE(area.right - area.left, c.areaW);
    const frRect drawn = tip->GetPictureRect();
    if (c.stretched) {
      EXPECT_EQ(drawn.left, area.left);
      EXPECT_EQ(drawn.right, area.right);
      EXPECT_EQ(drawn.top, area.top);
      EXPECT_EQ(drawn.bottom, area.bottom);
    } else {
      EXPECT_EQ(drawn.right - drawn.left, c.w);
      EXPECT_EQ(drawn.bottom - drawn.top, c.h);
      EXPECT_EQ(drawn.left - area.left, (area.right - area.left - c.w) / 2);
      EXPECT_EQ(drawn.top - area.top, (c.areaH - c.h) / 2);
      // Drawn: green inside the picture's place, white beside it.
      tip->Draw();
      platform::WindowPixelsView view{};
      ASSERT_TRUE(platform::WindowPixels(svc->tipWindow, &view));
      // Rows are found by rowBytes, not by width * 4, and the mask drops the top byte so that only
      // the colour is compared.
      auto at = [&](INT32 x, INT32 y) {
        UINT32 px = 0;
        std::memcpy(&px, view.bits + y * view.rowBytes + x * 4, 4);
        return px & 0xFFFFFF;
      };
      std::vector<UINT32> image;
      for (INT32 y = 0; y < view.height; ++y)
        for (INT32 x = 0; x < view.width; ++x) image.push_back(at(x, y));
      SaveTestPicture("revuriz", "image_tip", view.width, view.height, image);
      // Right and bottom are exclusive, so the last green pixel is at right - 1, bottom - 1. The
      // row above the picture still belongs to the area: (32 - 16) / 2 leaves 8 white rows there.
      EXPECT_EQ(at(drawn.left, drawn.top), 0x00FF00u);
      EXPECT_EQ(at(drawn.right - 1, drawn.bottom - 1), 0x00FF00u);
      EXPECT_EQ(at(drawn.left, drawn.top - 1), 0xFFFFFFu);
      EXPECT_EQ(at(drawn.right, drawn.bottom - 1), 0xFFFFFFu);
    }
    tip->Close();
    EXPECT_EQ(svc->tipWindow, 0u);
  }
}

TEST_F(frTipTest, UnreadablePictureRaises13WithItsName) {
  frWidget* w = Widget(nullptr);
  const std::string missing = (std::filesystem::path(testing::TempDir()) / "kemra-tips-none.bmp").string();
  frImageTip* tip = nullptr;
  // The raise leaves the constructor before the assignment happens, so tip keeps its null, and no
  // tip window may stay behind.
  const auto [code, message] = RaisedWithMessage([&] {
    tip = new frImageTip(w, missing.c_str(), frPoint{5, 5});
  });
  EXPECT_EQ(code, exErrFileMissing);
  EXPECT_EQ(message, missing);
  EXPECT_EQ(tip, nullptr);
  EXPECT_EQ(svc->tipWindow, 0u);
}

// A picture side of 0 once made the doubling endless: such a picture has
// no area.
TEST_F(frTipTest, PowersOfTwoScalingTable) {
  struct Case {
    INT32 w, h;
    BOOL scaled;
    INT32 outW, outH;
  };
  // The rows fit halving both sides while either is over 256, then doubling both while either is
  // under 32. So 300 x 40 goes to 150 x 20 and back, ending wider than 256, and 33 x 257 becomes
  // 16 x 128, then 32 x 256, losing the odd pixels. A side of zero or less answers FALSE and
  // leaves both sizes as they were.
  const Case cases[] =
      {
          {16, 16, TRUE, 32, 32},   {1024, 768, TRUE, 256, 192},
          {300, 40, TRUE, 300, 40},  // halved, then doubled back
          {33, 257, TRUE, 32, 256}, {64, 64, TRUE, 64, 64},
          {0, 16, FALSE, 0, 16},    {16, 0, FALSE, 16, 0},
          {-4, 8, FALSE, -4, 8},    {1, 1, TRUE, 32, 32},
      };
  for (const Case& c : cases) {
    // The sizes are passed in and out through pointers, so copies keep the case's own values for
    // the messages.
    INT32 w = c.w, h = c.h;
    EXPECT_EQ(frImageTipScale(&w, &h), c.scaled) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
  }
}

}  // namespace
