// The repeat button on the fake clock with an idle step every 5 ms: the
// repeated notices after a quarter of a second and then each tenth, the
// catch-up of a late idle, the one undo group of a hold, the program-wide
// state shared by two buttons, and the group closed when the holder dies
// or loses the mouse.
#include "framework/frRepeatButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "tests/revuriz/PanelInput.h"

namespace {

// A command that counts how often it was applied.
class CountingCommand : public UndoCommand {
 public:
  explicit CountingCommand(INT32* applied) : applied_(applied) {}
  void Apply() override { ++*applied_; }

 private:
  INT32* applied_;
};

// The buttons' owner: a pane over the whole panel that counts their notices
// and, when asked, records an edit for each.
class NoticePane : public frWindow {
 public:
  NoticePane(frLink* parent, const frRect& r) : frWindow(parent, r, 0) {}
  INT32 HandleEvent(frEvent* e) override {
    if (!e || e->type != frNOTIFY) return frWindow::HandleEvent(e);
    notices.push_back(e->value);
    if (onNotice) onNotice();
    return 1;
  }
  std::vector<UINT32> notices;
  std::function<void()> onNotice;
};

class frRepeatButtonTest : public PanelInputFixture {
 protected:
  static constexpr frRect kFirst{20, 20, 36, 36};
  static constexpr frRect kSecond{60, 20, 76, 36};

  void SetUp() override {
    PanelInputFixture::SetUp();
    undo = AsBuilderHost(host)->undoHistory;
    undo->SetLimit(-1);
    pane = new NoticePane(panel, frRect{0, 0, 300, 200});
    first = new frRepeatButton(pane, kFirst, kNormalBitmap, 41);
    second = new frRepeatButton(pane, kSecond, kNormalBitmap, 42);
  }
  void TearDown() override {
    frRepeatButton::EndRepeat();
    PanelInputFixture::TearDown();
  }
  // Holds the button for ms milliseconds with an idle step every `step`
  // ms; answers the milliseconds after the press of each notice.
  // The first step comes 3 ms after the press, so that no step falls on
  // a repeat's exact time.
  std::vector<INT32> Hold(const frRect& r, INT32 ms, INT32 step = 5, bool release = true) {
    Down(r.left + 5, r.top + 5);
    std::vector<INT32> at;
    size_t seen = pane->notices.size();
    for (INT32 t = 3; t <= ms; t += step) {
      const INT32 wait = t == 3 ? 3 : step;
      IdleAfter(static_cast<UINT32>(wait));
      for (size_t n = pane->notices.size(); seen < n; ++seen) at.push_back(t);
    }
    if (release) Up(r.left + 5, r.top + 5);
    return at;
  }
  // An edit the owner records for each notice, applied once.
  void RecordEdits() {
    pane->onNotice = [this] {
      auto command = UndoCommandPtr(new CountingCommand(&applied));
      command->Apply();
      undo->BeginGroup();
      undo->Record(std::move(command));
      undo->EndGroup();
    };
  }
  INT32 UndoGroups() {
    INT32 n = 0;
    for (auto* g = undo->undoStack.head.get(); g; g = g->next.get()) ++n;
    return n;
  }

  UndoHistory* undo = nullptr;
  NoticePane* pane = nullptr;
  frRepeatButton* first = nullptr;
  frRepeatButton* second = nullptr;
  INT32 applied = 0;
};

TEST_F(frRepeatButtonTest, IsAMomentaryPushButtonWithTheCommandAsItsId) {
  EXPECT_TRUE(first->IsKindOf(kTagRepeatButton));
  EXPECT_TRUE(first->IsKindOf(kTagButn));
  EXPECT_EQ(first->mode, kPushMomentary);
  EXPECT_EQ(first->normalBitmap, kNormalBitmap);
  EXPECT_EQ(first->GetId(), 41);
  EXPECT_EQ(pane->FindChild(42), second);
}

TEST_F(frRepeatButtonTest, HeldItRepeatsAfterAQuarterSecondOncePerTenth) {
  struct Case {
    const char* name;
    INT32 hold;                  // ms
    INT32 step;                  // ms between idle steps
    std::vector<INT32> repeats;  // ms after the press
  };
  const Case cases[] = {
      {"0.2 s: none", 200, 5, {}},
      {"0.46 s: three", 460, 5, {253, 353, 453}},
      // One late idle at 0.458 s catches up with all three at once.
      {"one late idle", 460, 455, {458, 458, 458}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane->notices.clear();
    const std::vector<INT32> at = Hold(kFirst, c.hold, c.step, false);
    EXPECT_EQ(at, c.repeats);
    Up(kFirst.left + 5, kFirst.top + 5);
    // The button's own notice on release comes besides the repeats.
    EXPECT_EQ(pane->notices.size(), c.repeats.size() + 1);
    EXPECT_FALSE(frRepeatStateOf().active);
    platform::AdvanceFakeClock(2000);
  }
}

TEST_F(frRepeatButtonTest, EverythingRecordedWhileHeldUndoesInOneStep) {
  RecordEdits();
  Hold(kFirst, 460);
  ASSERT_EQ(applied, 4);  // three repeats and the release
  EXPECT_EQ(UndoGroups(), 1);
  EXPECT_EQ(undo->depth, 0);
  SetFocus(frame);
  Key('Z', true);  // Ctrl+Z
  EXPECT_EQ(applied, 8);
  EXPECT_EQ(UndoGroups(), 0);
}

TEST_F(frRepeatButtonTest, ASecondButtonStartsNothingAndItsReleaseEndsTheRepeat) {
  Down(kFirst.left + 5, kFirst.top + 5);
  ASSERT_TRUE(frRepeatStateOf().active);
  const float start = frRepeatStateOf().start;
  IdleAfter(100);
  // The second button's press and release, handed to it directly (the
  // mouse is still on the first).
  frEvent press = Mouse(frCLICK, kSecond.left + 5, kSecond.top + 5);
  second->HandleEvent(&press);
  EXPECT_EQ(frRepeatStateOf().start, start);
  EXPECT_EQ(frRepeatStateOf().holder, first);
  frEvent release = Mouse(frUNCLICK, kSecond.left + 5, kSecond.top + 5);
  second->HandleEvent(&release);
  EXPECT_FALSE(frRepeatStateOf().active);
  EXPECT_EQ(undo->depth, 0);
  Up(kFirst.left + 5, kFirst.top + 5);
}

// A hold's group used to stay open when the holder never saw its release,
// merging every later edit into one undo step.
TEST_F(frRepeatButtonTest, TheGroupClosesWhenTheHolderDiesOrLosesTheMouse) {
  RecordEdits();
  // Dies while held.
  Hold(kFirst, 300, 5, false);
  ASSERT_EQ(undo->depth, 1);
  first->Destroy(1);
  first = nullptr;
  EXPECT_EQ(undo->depth, 0);
  EXPECT_FALSE(frRepeatStateOf().active);
  platform::InjectMouse(WM_LBUTTONUP, 0, 0, 0);
  Pump();
  platform::AdvanceFakeClock(2000);

  // Loses the capture: the next idle step ends the repeat.
  const INT32 groups = UndoGroups();
  Down(kSecond.left + 5, kSecond.top + 5);
  IdleAfter(5);
  ASSERT_EQ(undo->depth, 1);
  ReleaseCapture();
  svc->captureWindow = 0;
  IdleAfter(5);
  EXPECT_EQ(undo->depth, 0);
  EXPECT_FALSE(frRepeatStateOf().active);
  EXPECT_EQ(UndoGroups(), groups);  // nothing was recorded meanwhile
  // A later edit is a step of its own.
  pane->onNotice();
  EXPECT_EQ(UndoGroups(), groups + 1);
}

}  // namespace
