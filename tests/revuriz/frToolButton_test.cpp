// Tool buttons: the application's enable query, selecting the current tool,
// the options hook, the docked panel's tool events and the button's end.
#include "framework/frToolButton.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/frController.h"
#include "framework/frDock.h"
#include "tests/revuriz/ControlsFixture.h"

namespace {

constexpr INT32 kCommand = 41;  // the button's item number: its command

struct ToolLog {
  std::vector<INT32> options;
  INT32 destroyed = 0;
};

class TestTool : public frController {
 public:
  explicit TestTool(ToolLog* log) : log(log) {}
  ~TestTool() override { ++log->destroyed; }
  void Options(INT32 flag) override { log->options.push_back(flag); }
  ToolLog* log;
};

class frToolButtonTest : public ControlsFixture {
 protected:
  // The buttons, and so their tools, live until the fixture's tear-down
  // destroys the panel: their logs must outlive the test's body.
  ToolLog& NewLog() { return logs_.emplace_back(); }
  frToolButton* Button(ToolLog* log, INT32 command = kCommand, INT32 y = 20) {
    auto* b =
        new frToolButton(panel, frRect{20, y, 36, y + 16}, new TestTool(log), kNormalBitmap, kPressedBitmap);
    b->SetId(command);
    return b;
  }
  // A press and release on the button's top-left pixel.
  static void Choose(frToolButton* b) {
    const frRect r = b->GetWindowRect();
    frEvent down = Mouse(frCLICK, r.left, r.top);
    b->HandleEvent(&down);
    frEvent up = Mouse(frUNCLICK, r.left, r.top);
    b->HandleEvent(&up);
  }

  std::deque<ToolLog> logs_;
};

TEST_F(frToolButtonTest, ADisabledCommandIgnoresClicks) {
  ToolLog& log = NewLog();
  frToolButton* b = Button(&log);
  frEvent down = Mouse(frCLICK, 20, 20);
  EXPECT_EQ(b->HandleEvent(&down), 0);
  frEvent up = Mouse(frUNCLICK, 20, 20);
  EXPECT_EQ(b->HandleEvent(&up), 0);
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_EQ(app->currentToolButton, nullptr);
  EXPECT_TRUE(panel->Notices().empty());
  EXPECT_TRUE(b->IsKindOf(kTagTool) && b->IsKindOf(kTagPush) && b->IsKindOf(kTagWidg));

  app->enabledCommands.push_back(kCommand);
  Choose(b);
  EXPECT_EQ(b->GetValue(), 1);
  EXPECT_EQ(app->currentToolButton, b);
  EXPECT_EQ(panel->Notices(), std::vector<UINT32>{LowWord(b)});
  EXPECT_TRUE(log.options.empty());
}

TEST_F(frToolButtonTest, ChoosingTheCurrentToolAgainAsksItsOptions) {
  app->enabledCommands.push_back(kCommand);
  ToolLog& log = NewLog();
  frToolButton* b = Button(&log);
  Choose(b);
  EXPECT_TRUE(log.options.empty());
  Choose(b);
  EXPECT_EQ(log.options, std::vector<INT32>{0});
  EXPECT_EQ(b->GetValue(), 1);  // a latch stays down
  frEvent twice = Mouse(frDOUBLE, 20, 20);
  EXPECT_EQ(b->HandleEvent(&twice), 1);
  EXPECT_EQ(log.options, (std::vector<INT32>{0, 1}));
}

TEST_F(frToolButtonTest, SelectTellsTheDockedCurrentPanelAndReleasesThePreviousTool) {
  app->enabledCommands = {kCommand, kCommand + 1};
  // A docked panel whose content is a child window of the content class.
  auto* dock = new frDock(app->GetFrameWindow(), frRect{400, 40, 600, 240}, 0, 0, 0);
  const INT32 inner[4] = {0, 0, 200, 200};
  auto* content = new TestPanel(dock, inner, MakeTag("Cont"));
  dock->contentTag = MakeTag("Cont");
  ASSERT_EQ(dock->GetContent(), content);
  app->currentPanel = dock;
  ToolLog& log1 = NewLog();
  ToolLog& log2 = NewLog();
  frToolButton* first = Button(&log1, kCommand, 20);
  frToolButton* second = Button(&log2, kCommand + 1, 40);

  first->Select();
  EXPECT_EQ(content->TypesOf({frEXIT_TOOL, frENTER_TOOL}), std::vector<INT32>{frENTER_TOOL});
  content->events.clear();
  second->Select();
  EXPECT_EQ(content->TypesOf({frEXIT_TOOL, frENTER_TOOL}), (std::vector<INT32>{frEXIT_TOOL, frENTER_TOOL}));
  EXPECT_EQ(first->GetValue(), 0);
  EXPECT_EQ(second->GetValue(), 1);
  EXPECT_EQ(app->currentToolButton, second);

  // A panel that is not docked hears nothing.
  app->currentPanel = panel;
  panel->events.clear();
  first->Select();
  EXPECT_TRUE(panel->TypesOf({frEXIT_TOOL, frENTER_TOOL}).empty());
  app->currentPanel = nullptr;
  dock->Destroy(1);
}

TEST_F(frToolButtonTest, TheCurrentToolsEndDetachesAndDeletesItsController) {
  ToolLog& log = NewLog();
  frToolButton* b = Button(&log);
  auto* tool = static_cast<TestTool*>(b->GetController());
  auto* view = new frView(panel, frRect{50, 50, 150, 150});
  tool->SetTarget(view);
  view->SetAttachedHandler(tool);
  b->Select();
  ASSERT_EQ(app->currentToolButton, b);
  b->Destroy(1);
  EXPECT_EQ(app->currentToolButton, nullptr);
  EXPECT_EQ(view->AttachedHandler(), nullptr);
  EXPECT_EQ(log.destroyed, 1);
}

}  // namespace
