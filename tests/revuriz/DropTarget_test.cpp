// The framework's drop target when it is a plain view (a view without a
// platform window): a view that ends during the drag is forgotten as the
// drop target at once, and the drag goes on to the views still there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/frView.h"
#include "framework/frWindow.h"
#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

namespace {

std::vector<std::string> g_dropSeen;

// A plain view that logs the drag events it is handed, "name type" each.
struct DropView : frView {
  DropView(frLink* parent, const frRect& bounds, std::string name)
      : frView(parent, bounds), name(std::move(name)) {}
  INT32 HandleEvent(frEvent* e) override {
    if (e->type == frDROP_DRAG || e->type == frDROP_EXIT || e->type == frDROP) {
      g_dropSeen.push_back(name + " " + std::to_string(e->type));
      return 1;
    }
    return frView::HandleEvent(e);
  }
  std::string name;
};

class DropTargetTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    platform::InputReset();
    g_dropSeen.clear();
    // A document 300 x 200 at (10, 10) of the MDI client, holding the plain
    // views P at (20, 20) and Q at (150, 20), 100 x 100 each.
    doc = new RecordingWindow(app->frameWindow, frRect{0, 0, 300, 200}, MakeTag("tDoc"));
    const INT32 rect[4] = {10, 10, 310, 210};
    docRecord = svc->Ops()->CreatePlatformWindow(svc, doc, svc->frameRecord, rect, osKindDocument, 0, "Doc");
    ASSERT_NE(docRecord->window, 0u);
    p = new DropView(doc, frRect{20, 20, 120, 120}, "P");
    q = new DropView(doc, frRect{150, 20, 250, 120}, "Q");
    SetFocus(docRecord->window);
    Pump();
  }
  void TearDown() override {
    if (doc) doc->Destroy(1);
    RevurizFixture::TearDown();
    platform::InputReset();
  }
  // The mouse at a point of the document's client area.
  void Mouse(UINT32 message, INT32 x, INT32 y, UINT32 keys) {
    POINT at{x, y};
    ClientToScreen(docRecord->window, &at);
    platform::InjectMouse(message, at.x, at.y, keys);
    EXPECT_EQ(Pump(), exErrNone);
  }

  RecordingWindow* doc = nullptr;
  osPlatformWindow* docRecord = nullptr;
  DropView* p = nullptr;
  DropView* q = nullptr;
};

std::string D(const char* view, INT32 type) { return std::string(view) + " " + std::to_string(type); }

TEST_F(DropTargetTest, APlainViewThatEndsIsNoLongerTheDropTarget) {
  Mouse(WM_LBUTTONDOWN, 200, 160, MK_LBUTTON);  // on the document, outside both views
  osPlatformWindowBeginDragDrop(docRecord, 7);
  Mouse(WM_MOUSEMOVE, 50, 50, MK_LBUTTON);
  ASSERT_EQ(svc->dropTarget.get(), p);
  p->Destroy(1);
  p = nullptr;
  ASSERT_EQ(svc->dropTarget.get(), nullptr);
  Mouse(WM_MOUSEMOVE, 200, 50, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 200, 50, 0);
  EXPECT_EQ(g_dropSeen, (std::vector<std::string>{D("P", frDROP_DRAG), D("Q", frDROP_DRAG), D("Q", frDROP)}));
  EXPECT_EQ(svc->dragKind, 0);
  EXPECT_EQ(svc->dropTarget.get(), nullptr);
  EXPECT_EQ(svc->dragSource.get(), nullptr);
}

}  // namespace
