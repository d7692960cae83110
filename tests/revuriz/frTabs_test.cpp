// The tab strip and progress bar objects on a panel: the tab operations
// with their error answers, the copy of the current tab (set in code: what
// the strip reports afterwards, so no false notice follows), clicks and
// keys through the driver with the notices the owner hears, and the
// progress bar's range and position.
#include "framework/frTabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frProgress.h"
#include "platform/win/Input.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/ControlsFixture.h"

namespace {

class frTabsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    app->pumpWait = FALSE;
  }
  frTabs* MakeTabs(std::initializer_list<const CHAR*> texts) {
    auto* tabs = new frTabs(panel, frRect{10, 10, 250, 90});
    UINT32 data = 11;
    for (const CHAR* t : texts) tabs->AddTab(t, data++);
    return tabs;
  }
  std::vector<std::string> Texts(frTabs* tabs) {
    std::vector<std::string> out;
    for (INT32 i = 0; i < tabs->GetCount(); ++i) {
      CHAR text[64];
      tabs->GetTabText(i, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  // A click in the middle of the tab, where the driver reads it on screen.
  void ClickTab(frTabs* tabs, INT32 index) {
    platform::TabControlView view;
    ASSERT_TRUE(platform::ReadTabControl(tabs->NativeWindow(), &view));
    const RECT r = view.screenRects[static_cast<size_t>(index)];
    InjectClickAt(POINT{0, 0}, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump();
  }
  static INT32 NativeCurrent(frTabs* tabs) {
    platform::TabControlView view;
    EXPECT_TRUE(platform::ReadTabControl(tabs->NativeWindow(), &view));
    return view.current;
  }
};

TEST_F(frTabsTest, TabOperationsAndTheirErrorAnswers) {
  frTabs* tabs = MakeTabs({"One", "Three"});
  ASSERT_NE(tabs->NativeWindow(), 0u);
  EXPECT_EQ(tabs->InsertTab(1, "Two", 5), 1);
  EXPECT_EQ(tabs->InsertTab(-1, "Bad", 5), -1);
  EXPECT_EQ(tabs->AddTab("Nine chars", 7), 3);
  EXPECT_EQ(Texts(tabs), (std::vector<std::string>{"One", "Two", "Three", "Nine chars"}));
  EXPECT_EQ(tabs->GetTabData(0), 11u);
  EXPECT_EQ(tabs->GetTabData(1), 5u);
  EXPECT_EQ(tabs->GetTabData(2), 12u);
  EXPECT_TRUE(tabs->SetTabData(2, 99));
  EXPECT_EQ(tabs->GetTabData(2), 99u);
  EXPECT_FALSE(tabs->SetTabData(4, 1));
  // Bad indices: data 0, empty text.
  EXPECT_EQ(tabs->GetTabData(4), 0u);
  EXPECT_EQ(tabs->GetTabData(-1), 0u);
  CHAR text[4] = "xyz";
  tabs->GetTabText(9, text, sizeof text);
  EXPECT_STREQ(text, "");
  // A text longer than the buffer is cut and terminated.
  tabs->GetTabText(3, text, sizeof text);
  EXPECT_STREQ(text, "Nin");
  EXPECT_TRUE(tabs->DeleteTab(1));
  EXPECT_FALSE(tabs->DeleteTab(7));
  EXPECT_EQ(tabs->GetCount(), 3);
  tabs->SetCurSel(2);
  tabs->DeleteAll();
  EXPECT_EQ(tabs->GetCount(), 0);
  EXPECT_EQ(tabs->currentTab, -1);
  EXPECT_TRUE(panel->Notices().empty());
}

// SetCurSel answers the tab current before; the copy is what the strip
// reports afterwards, so the next event sees no change and tells nothing.
TEST_F(frTabsTest, SetCurSelStoresWhatTheStripReports) {
  frTabs* tabs = MakeTabs({"One", "Two", "Three"});
  EXPECT_EQ(tabs->currentTab, -1);
  struct Step {
    INT32 index;
    INT32 answer;
    INT32 current;
  };
  const Step steps[] = {{0, -1, 0}, {2, 0, 2}, {2, 2, 2}, {7, -1, 2}, {-1, -1, 2}, {1, 2, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(tabs->SetCurSel(s.index), s.answer);
    EXPECT_EQ(tabs->currentTab, s.current);
    EXPECT_EQ(NativeCurrent(tabs), s.current);
    frEvent rollover = Mouse(frROLLOVER, 20, 20);
    EXPECT_EQ(tabs->HandleEvent(&rollover), 1);
  }
  EXPECT_TRUE(panel->Notices().empty());
}

// The tab rows of the action table: a click on another tab notifies once,
// a click on the current tab not at all, arrows with the focus move and
// notify, and the copy follows each time.
TEST_F(frTabsTest, ClicksAndArrowsTellTheOwner) {
  frTabs* tabs = MakeTabs({"One", "Two", "Three"});
  tabs->SetCurSel(0);
  struct Step {
    const char* name;
    INT32 click;  // a tab clicked, or -1
    INT32 key;    // else a key pressed
    INT32 current;
    size_t notices;
  };
  const Step steps[] = {
      {"click the third", 2, 0, 2, 1},
      {"click it again", 2, 0, 2, 1},
      {"left", -1, VK_LEFT, 1, 2},
      {"right", -1, VK_RIGHT, 2, 3},
      {"right at the end", -1, VK_RIGHT, 2, 3},
      {"click the first", 0, 0, 0, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.click >= 0) {
      ClickTab(tabs, s.click);
    } else {
      platform::InjectKey(s.key, true);
      platform::InjectKey(s.key, false);
      Pump();
    }
    EXPECT_EQ(tabs->currentTab, s.current);
    EXPECT_EQ(NativeCurrent(tabs), s.current);
    EXPECT_EQ(panel->Notices(), std::vector<UINT32>(s.notices, LowWord(tabs)));
  }
}

TEST_F(frTabsTest, ProgressRangeAndPosition) {
  auto* bar = new frProgress(panel, frRect{10, 100, 210, 112}, 0, 0, 100);
  ASSERT_NE(bar->NativeWindow(), 0u);
  struct Step {
    const char* name;
    char op;  // 'p' SetPos (a), 'r' SetRange (a, b)
    INT32 a, b;
    INT32 position;
  };
  const Step steps[] = {
      {"inside", 'p', 40, 0, 40},
      {"past the high end", 'p', 150, 0, 100},
      {"below the low end", 'p', -5, 0, 0},
      {"the top", 'p', 100, 0, 100},
      {"narrower range pulls it in", 'r', 10, 20, 20},
      {"below the new low end", 'p', 3, 0, 10},
      {"negative range", 'r', -50, -10, -10},
      {"inside it", 'p', -30, 0, -30},
      {"wide range keeps it", 'r', -2000000000, 2000000000, -30},
      {"past a 32-bit high end", 'p', 2147483647, 0, 2000000000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.op == 'p') bar->SetPos(s.a);
    if (s.op == 'r') bar->SetRange(s.a, s.b);
    EXPECT_EQ(bar->GetPos(), s.position);
  }
  // A click on the bar tells nobody.
  frEvent click = Mouse(frCLICK, 20, 105);
  bar->HandleEvent(&click);
  EXPECT_TRUE(panel->Notices().empty());
}

TEST_F(frTabsTest, WhichTakeTheFocus) {
  EXPECT_TRUE(MakeTabs({"One"})->CanFocus());
  EXPECT_FALSE((new frProgress(panel, frRect{10, 100, 210, 112}, 0, 0, 100))->CanFocus());
}

}  // namespace
