// The dialog bar: made from a plain dialog template as a child of the
// frame, docked at the top or bottom above the view, its items enabled and
// checked by the frame's command route at idle time, and its items'
// commands reaching the route.
#include "platform/mfc/DialogBar.h"

#include <gtest/gtest.h>

#include "platform/win/Buttons.h"
#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

using DialogBarTest = TestProgram;

constexpr UINT kBarId = 0xE805;

TEST_F(DialogBarTest, DocksAboveOrBelowTheViewAndFollowsTheRoute) {
  ASSERT_TRUE(Start());
  for (DWORD side : {CBRS_TOP, CBRS_BOTTOM}) {
    CDialogBar bar;
    ASSERT_TRUE(bar.Create(Frame(), 132, WS_CHILD | WS_VISIBLE | side, kBarId));
    EXPECT_TRUE(bar.GetStyle() & WS_CHILD);
    EXPECT_FALSE(bar.GetStyle() & WS_CAPTION);
    Frame()->RecalcLayout();
    CRect client, barPlace, viewPlace;
    Frame()->GetClientRect(client);
    bar.GetWindowRect(barPlace);
    Frame()->ScreenToClient(barPlace);
    CWnd* view = Frame()->GetDlgItem(AFX_IDW_PANE_FIRST);
    ASSERT_NE(view, nullptr);
    view->GetWindowRect(viewPlace);
    Frame()->ScreenToClient(viewPlace);
    EXPECT_EQ(barPlace.Width(), client.Width());
    EXPECT_GT(barPlace.Height(), 0);
    if (side == CBRS_TOP) {
      EXPECT_EQ(barPlace.top, 0);
      EXPECT_GE(viewPlace.top, barPlace.bottom);
    } else {
      EXPECT_EQ(barPlace.bottom, client.bottom);
      EXPECT_LE(viewPlace.bottom, barPlace.top);
    }

    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    const auto item = [&](UINT id) { return bar.GetDlgItem(static_cast<int32_t>(id)); };
    EXPECT_TRUE(item(kViewCommand)->IsWindowEnabled());
    EXPECT_FALSE(item(kNoHandlerCommand)->IsWindowEnabled());
    EXPECT_FALSE(item(kDisabledCommand)->IsWindowEnabled());
    EXPECT_EQ(item(kCheckedCommand)->SendMessage(BM_GETCHECK), BST_CHECKED);

    Ran().clear();
    bar.SendMessage(WM_COMMAND, kViewCommand);
    EXPECT_EQ(Ran(), std::vector<std::string>{"view"});
    bar.DestroyWindow();
    EXPECT_TRUE(Frame()->m_listControlBars.empty());
  }
}

TEST_F(DialogBarTest, AMissingTemplateMakesNoBar) {
  ASSERT_TRUE(Start());
  CDialogBar bar;
  EXPECT_FALSE(bar.Create(Frame(), 999, WS_CHILD | WS_VISIBLE | CBRS_TOP, kBarId));
  EXPECT_TRUE(Frame()->m_listControlBars.empty());
}

}  // namespace
}  // namespace mfctest
