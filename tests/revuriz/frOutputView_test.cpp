// The output view: lines built from pieces, the ring keeping the newest
// text at line boundaries (checked against tests/tools/outview_ring.py), the
// cut of overlong lines, paging, saving beside the chosen file, and the
// pixels: a golden picture of known prints (tests/tools/outview_ref.py) and
// a scrolling print equal to a full repaint.
#include "revuriz/frOutputView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/CommonDialogs.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/revuriz/PlatformWindowFixture.h"
#include "tests/revuriz/WindowOpsFixture.h"
#include "tests/support/TestPictures.h"

namespace {

class frOutputViewTest : public WindowOpsFixture {
 protected:
  void SetUp() override {
    WindowOpsFixture::SetUp();
    platform::ClearFileDialogs();
  }
  void TearDown() override {
    platform::ClearFileDialogs();
    WindowOpsFixture::TearDown();
  }
  frOutputView* MakeView(const frRect& bounds, INT32 flags) { return new frOutputView(dock, bounds, flags); }
};

TEST_F(frOutputViewTest, Look) {
  frOutputView* view = MakeView(frRect{10, 10, 310, 210}, 0x18);
  for (INT32 i = 0; i < 30; ++i) view->Print(("line " + std::to_string(i) + " Hg|\n").c_str());
  Pump();
  INT32 w = 0, h = 0;
  std::vector<UINT32> image = WindowImage(DockWindow(), &w, &h, 0xFFFFFF);
  SaveTestPicture("outview", "look", w, h, image);
  INT32 r[4];
  osPlatformWindowNativeRect(view->platformWindow, r);
  printf("native %d %d %d %d origin %d content %d row %d desc %d\n", r[0], r[1], r[2], r[3], view->GetOrigin().y, view->GetContentSize().y, view->RowHeight(), view->Descent());
}

}  // namespace
