// Controls whose owner ends them while it is told of a change: the list box
// (a double click), the tab strip (a click on another tab) and the combo box
// (a selection it meets at its next event). The owner moves the control to
// another window, ending it and making a new one of the same class there;
// the ended control must go no further with the event, so the new control's
// window hears nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frComboBox.h"
#include "framework/frListBox.h"
#include "framework/frTabs.h"
#include "platform/win/ComboBox.h"
#include "platform/win/Input.h"
#include "platform/win/ListBox.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/ControlsFixture.h"

namespace {

// A panel that, told by a control, runs what the test asked for.
class OwnerPanel : public TestPanel {
 public:
  using TestPanel::TestPanel;
  INT32 HandleEvent(frEvent* e) override {
    const INT32 handled = TestPanel::HandleEvent(e);
    if (e && e->type == frNOTIFY && onNotice) {
      std::function<void()> run = std::move(onNotice);
      onNotice = nullptr;
      run();
    }
    return handled;
  }
  std::function<void()> onNotice;
};

struct OwnerEndsCase {
  const char* what;
  // Makes the control under the parent.
  std::function<frNativeControl*(frWindow* parent)> make;
  // Acts on the control as its user would; the owner hears of it.
  std::function<void(frNativeControl* control)> act;
};

void DoubleClickFirstEntry(frNativeControl* list) {
  RECT r{};
  ASSERT_TRUE(platform::ListEntryScreenRect(list->NativeWindow(), 0, &r));
  const INT32 x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  for (INT32 i = 0; i < 2; ++i) {
    platform::InjectMouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, x, y, 0);
  }
  DrainMessages();
}

void ClickSecondTab(frNativeControl* tabs) {
  platform::TabControlView view;
  ASSERT_TRUE(platform::ReadTabControl(tabs->NativeWindow(), &view));
  const RECT r = view.screenRects[1];
  InjectClickAt(POINT{0, 0}, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The box's selection changed natively behind its copy; the release of a
// key in it is the next event of its own, and it tells the owner then.
void KeyUpAfterANativeSelection(frNativeControl* combo) {
  const HWND window = combo->NativeWindow();
  SendMessageA(window, CB_SETCURSEL, 2, 0);
  frEvent e{};
  e.type = frKEYUP;
  e.osEvent[0] = static_cast<UINT32>(window);
  e.osEvent[1] = WM_KEYUP;
  e.osEvent[2] = VK_SHIFT;
  EXPECT_EQ(combo->HandleEvent(&e), 1);
}

class ControlOwnerEndsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    app->pumpWait = FALSE;
    platform::InputReset();
    const INT32 ownerRect[4] = {40, 40, 340, 240};
    owner = new OwnerPanel(app->GetFrameWindow(), ownerRect);
    panel = owner;
    const INT32 otherRect[4] = {360, 40, 660, 240};
    elsewhere = new TestPanel(app->GetFrameWindow(), otherRect);
  }
  void TearDown() override {
    if (elsewhere) elsewhere->Destroy(1);
    elsewhere = nullptr;
    ControlsFixture::TearDown();
    platform::InputReset();
  }

  OwnerPanel* owner = nullptr;
  TestPanel* elsewhere = nullptr;
};

TEST_F(ControlOwnerEndsTest, AControlItsOwnerEndsWhenToldGoesNoFurther) {
  const OwnerEndsCase cases[] = {
      {"list box, double click",
       [](frWindow* parent) -> frNativeControl* {
         auto* list = new frListBox(parent, frRect{10, 10, 150, 150}, FALSE);
         for (const CHAR* t : {"alpha", "beta", "gamma"}) list->AddString(t, 0);
         return list;
       },
       DoubleClickFirstEntry},
      {"tab strip, click on another tab",
       [](frWindow* parent) -> frNativeControl* {
         auto* tabs = new frTabs(parent, frRect{10, 10, 250, 90});
         for (const CHAR* t : {"One", "Two", "Three"}) tabs->AddTab(t, 0);
         tabs->SetCurSel(0);
         return tabs;
       },
       ClickSecondTab},
      {"combo box, a key's release",
       [](frWindow* parent) -> frNativeControl* {
         auto* combo = new frComboBox(parent, frRect{10, 10, 150, 30}, 120, FALSE);
         for (const CHAR* t : {"alpha", "beta", "gamma"}) combo->AddString(t, 0);
         combo->SetCurSel(0);
         return combo;
       },
       KeyUpAfterANativeSelection},
  };
  for (const OwnerEndsCase& c : cases) {
    SCOPED_TRACE(c.what);
    frNativeControl* control = c.make(owner);
    ASSERT_NE(control->NativeWindow(), 0u);
    owner->events.clear();
    elsewhere->events.clear();
    frNativeControl* moved = nullptr;
    const OwnerEndsCase* row = &c;
    owner->onNotice = [&] {
      control->Destroy(1);
      moved = row->make(elsewhere);
    };
    c.act(control);
    ASSERT_NE(moved, nullptr);
    // The owner heard the notice once; the new control's window heard
    // nothing of the event.
    EXPECT_EQ(owner->Notices().size(), 1u);
    EXPECT_TRUE(elsewhere->events.empty()) << elsewhere->events.front().type;
    moved->Destroy(1);
  }
}

}  // namespace
