// The render view under the 3D view window's pane: the camera steered by
// Alt and the arrows (one table of the steps typed from the camera's
// degree-of-freedom grid), the unit notices invalidating a screen
// rectangle of at least 92 x 92 pixels and the model's selection the whole
// view, and painting the grey (112, 112, 112) beyond the view's size.
#include "revuriz/model/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/piCom.h"
#include "core/render/rnRender.h"
#include "core/scene/world/Camera.h"
#include "platform/win/User.h"
#include "tests/revuriz/ViewPaneFixture.h"

namespace {

class RenderViewTest : public ViewPaneFixture {};

// The camera's relative matrix after R turned by the degrees of freedom
// (in front of R), as the camera's own DOFToMatrix makes the turn.
fxMat4 TurnedBy(auRnView* v, const fxMat4& r, INT32 component, REAL degrees) {
  REAL dof[geoComponents] = {0, 0, 0, 0, 0, 0, 1};
  dof[component] = degrees;
  fxMat4 turn, out;
  v->GeoOps()->DOFToMatrix(v, v->constraint.dofType, dof, &turn);
  fxMat4Mul(turn, r, out);
  return out;
}

}  // namespace

TEST_F(RenderViewTest, AltAndTheArrowsSteerTheCamera) {
  for (auRnView* v : {camera, plainView}) {
    v->constraint.grids[0] = 5;
    v->constraint.grids[2] = 10;
    v->constraint.grids[6] = 2;
  }
  struct Case {
    const char* what;
    UINT32 key;
    UINT32 modifiers;
    std::function<fxMat4(auRnView*, const fxMat4&)> expected;  // null: the view angle case
    REAL angleChange;
  };
  const Case cases[] = {
      {"Alt+Up turns about X by -grid", K_UP, M_OPTION,
       [](auRnView* v, const fxMat4& r) { return TurnedBy(v, r, 0, -5); }, 0},
      {"Alt+Down turns about X by +grid", K_DOWN, M_OPTION,
       [](auRnView* v, const fxMat4& r) { return TurnedBy(v, r, 0, 5); }, 0},
      {"Alt+Control+Left turns about Z by +grid", K_LEFT, M_OPTION | M_CONTROL,
       [](auRnView* v, const fxMat4& r) { return TurnedBy(v, r, 2, 10); }, 0},
      {"Alt+Control+Right turns about Z by -grid", K_RIGHT, M_OPTION | M_CONTROL,
       [](auRnView* v, const fxMat4& r) { return TurnedBy(v, r, 2, -10); }, 0},
      {"Alt+Shift+Control+Up scales by (length + grid) / length", K_UP, M_OPTION | M_SHIFT | M_CONTROL,
       [](auRnView*, const fxMat4& r) {
         fxMat4 m = r;
         const REAL length = fxVect3Magnitude(r.Row(0));
         fxMat4Scale(m, (length + 2) / length);
         return m;
       },
       0},
      {"Alt+Shift+Up widens the view angle by 1", K_UP, M_OPTION | M_SHIFT, nullptr, 1},
      {"Alt+Shift+Down narrows it by 1", K_DOWN, M_OPTION | M_SHIFT, nullptr, -1},
      {"Alt+Left does nothing", K_LEFT, M_OPTION, [](auRnView*, const fxMat4& r) { return r; }, 0},
      {"Up without Alt does nothing", K_UP, 0, [](auRnView*, const fxMat4& r) { return r; }, 0},
  };
  for (auRnView* v : {camera, plainView}) {
    ViewPane* pane = Open(v);
    ASSERT_NE(pane, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (v == camera ? " (camera)" : " (plain view)"));
      const fxMat4 before = Rel(v);
      const REAL angle = v->ViewOps()->GetViewAngle(v);
      Key(pane, c.key, c.modifiers);
      if (c.expected) {
        EXPECT_TRUE(SameRotation(Rel(v), c.expected(v, before), 1e-4f));
      } else {
        EXPECT_NEAR(v->ViewOps()->GetViewAngle(v), (angle == 0 ? 5 : angle) + c.angleChange, 1e-3);
      }
      EXPECT_EQ(UndoSteps(), 0) << "the camera steers without undo";
    }
    CloseWindowOf(pane);
  }
}

// A device that records the rectangles it is given to invalidate.
TEST_F(RenderViewTest, NoticesInvalidateWhatChanged) {
  auGeometry* small = Box(2, 0, 0, 3000);
  auGeometry* large = Box(1500, 0, 0, 9000);
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);
  rnRender* device = pane->device;
  ASSERT_NE(device, nullptr);
  static std::vector<std::vector<INT32>> rects;
  static const rnRenderMethods* real = device->Ops();
  static const rnRenderMethods* recording = [] {
    rnRenderMethods t = *real;
    t.InvalRect = [](rnRender* self, const INT32* r) {
      rects.push_back({r[0], r[1], r[2], r[3]});
      real->InvalRect(self, r);
    };
    return MakeStaticTable(t);
  }();
  device->vtbl = recording;

  struct Case {
    const char* what;
    frObject* source;
    INT32 reason;
    std::function<void(const std::vector<INT32>&)> check;
  };
  const auto atLeast92 = [](const std::vector<INT32>& r) {
    EXPECT_GE(r[2] - r[0], 92);
    EXPECT_GE(r[3] - r[1], 92);
    EXPECT_LT(r[2] - r[0], 200) << "not the whole view";
  };
  const auto whole = [](const std::vector<INT32>& r) {
    EXPECT_EQ(r, (std::vector<INT32>{0, 0, 30000, 30000}));
  };
  const Case cases[] = {
      {"a small unit changed: at least 92 x 92 about it", small, frUpdChanged, atLeast92},
      {"a small unit added", small, frUpdAttached, atLeast92},
      {"a large unit keeps its own rectangle", large, frUpdChanged,
       [](const std::vector<INT32>& r) { EXPECT_GT(r[2] - r[0], 92); }},
      {"the model's selection: the whole view", world, 9, whole},
      {"the model's deselection", world, 10, whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rects.clear();
    pane->Notify(c.source, c.reason, nullptr);
    ASSERT_EQ(rects.size(), 1u);
    c.check(rects[0]);
  }
  // A view whose camera unit was removed no longer reacts.
  rects.clear();
  pane->Notify(plainView, 2, nullptr);
  EXPECT_EQ(pane->camera, nullptr);
  pane->Notify(small, frUpdChanged, nullptr);
  EXPECT_TRUE(rects.empty());
  device->vtbl = real;
}

// The window beyond the view's size is grey (112, 112, 112): a view of 40
// x 30 in a pane of 64 x 48.
TEST_F(RenderViewTest, TheAreaBeyondTheViewIsGrey) {
  ViewPane* pane = Open(plainView, 64, 48);
  ASSERT_NE(pane, nullptr);
  plainView->GetMdCamera()->attributes.size[0] = 40;
  plainView->GetMdCamera()->attributes.size[1] = 30;
  pane->Refresh();
  pane->UpdateNow();
  DrainMessages();
  const HWND window = pane->platformWindow->vtbl->GetNativeWindow(pane->platformWindow);
  platform::WindowPixelsView px{};
  ASSERT_TRUE(platform::WindowPixels(window, &px));
  ASSERT_NE(px.bits, nullptr);
  // The pane's pixels lie in its window's at the pane's place.
  const frRect place = pane->GetBounds();
  const auto at = [&](INT32 x, INT32 y) {
    UINT32 p;
    std::memcpy(&p, px.bits + (place.top + y) * px.rowBytes + 4 * (place.left + x), 4);
    return p & 0xFFFFFF;
  };
  EXPECT_EQ(at(50, 10), 0x707070u) << "right of the view";
  EXPECT_EQ(at(10, 40), 0x707070u) << "below the view";
  EXPECT_EQ(at(60, 45), 0x707070u) << "beyond both";
  EXPECT_NE(at(10, 10), 0x707070u) << "the view";
}
