// Box: the class as registered (name, superclass, size, identifier, 107
// slots, the layout record with its owned data handle), the exact calls its
// Display makes into the render device for each combination of flags, and
// the data handle it owns.
#include "core/scene/geometry/Box.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/RecordingRenderDevice.h"

namespace {

class BoxTest : public testing::Test {
 protected:
  BoxTest() {
    h_.classes()->Ops()->AddClass(h_.classes(), ObjectClass());
    h_.classes()->Ops()->AddClass(h_.classes(), GeometryClass());
    h_.classes()->Ops()->AddClass(h_.classes(), BoxClass());
    LoadProgramLayouts(h_.host());
  }

  Box* NewBox() { return static_cast<Box*>(NewObject(BoxClass(), pool_)); }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(BoxTest, ClassAsRegistered) {
  spClass* cls = BoxClass();
  EXPECT_STREQ(cls->className.get(), "Box");
  EXPECT_STREQ(cls->superName.get(), "Geometry");
  EXPECT_EQ(cls->instanceSize, 248u);
  EXPECT_EQ(sizeof(Box), 248u);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  EXPECT_EQ(offsetof(Box, boxData), 244u);
#pragma GCC diagnostic pop
  static constexpr GUID kGuid = {
      0x2EF227AC, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);

  // Geometry's 106 slots with Display replaced, then BuildNavLinks.
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 107u);
  EXPECT_EQ(spSlotList<BoxMethods>::kCount, 107u);
  EXPECT_STREQ(spSlotList<BoxMethods>::Infos()[105].name, "SetTask");
  EXPECT_STREQ(spSlotList<BoxMethods>::Infos()[106].name, "BuildNavLinks");
  const BoxMethods* ops = Box::Methods();
  EXPECT_EQ(ops->Display, &Box::Display);
  EXPECT_EQ(ops->Render, Geometry::Methods()->Render);

  // The registry's row gives this descriptor.
  INT32 count = 0;
  const spClassEntry* rows = SceneClassList(&count);
  INT32 row = -1;
  for (INT32 i = 0; i < count; ++i)
    if (std::strcmp(rows[i].name, "Box") == 0) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(SceneClassDescriptor(row), cls);

  // The layout record of its own field: the owned data.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->numMethods, 107);
  ASSERT_EQ(info->numHandleOffsets, 1);
  EXPECT_EQ(info->HandleOffsets()[0], PointerEntry(244, hoOwned));
}

// A box from (-1, -2, -3) to (1, 2, 3) at (1, 2, 3) in the world, seen
// through a view that doubles and moves by (0, 0, 10): object to view is 2x
// plus (2, 4, 16). The wire colour is set for the markers and restored.
TEST_F(BoxTest, DisplayCallLog) {
  const std::vector<std::string> kCorners = {
      "RenderVert([0 0 10])", "RenderVert([4 0 10])", "RenderVert([4 8 10])", "RenderVert([0 8 10])",
      "RenderVert([0 0 22])", "RenderVert([4 0 22])", "RenderVert([4 8 22])", "RenderVert([0 8 22])"};
  const std::string kSetColor = "SetLineColor((10,20,30,0), out)";
  const std::string kRestore = "SetLineColor((255,255,255,255), null)";
  const std::string kInfo = "SetObjectInfo(7)";
  const std::string kAxis = "GetRenderFlag(2)";
  const std::vector<std::string> kMarkers = {"RenderCenter([2 4 16])",
                                             "Render3Bounds([2 0 0 0 2 0 0 0 2 2 4 16], [-1 -2 -3 1 2 3])"};

  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct {
    const char* name;
    UINT32 objFlags;
    BOOL showAxis;
    BOOL lockObjectId;
    std::vector<std::string> calls;
  } const cases[] = {
      {"corners and axes", mdOBJ_SHOWVERTS, TRUE, FALSE,
       join({{kSetColor, kInfo}, kCorners, {kAxis}, kMarkers, {kRestore}})},
      {"axes only", 0, TRUE, FALSE, join({{kSetColor, kInfo, kAxis}, kMarkers, {kRestore}})},
      {"corners, id locked", mdOBJ_SHOWVERTS, FALSE, TRUE, join({{kSetColor}, kCorners, {kAxis, kRestore}})},
      {"nothing to show", 0, FALSE, FALSE, {kSetColor, kInfo, kAxis, kRestore}},
      {"invisible", mdOBJ_INVISIBLE | mdOBJ_SHOWVERTS, TRUE, FALSE, {}},
      {"digitizer invisible", mdOBJ_DIGI_INVISIBLE | mdOBJ_SHOWVERTS, TRUE, FALSE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRenderDevice rec(h_.host());
    rec.ops()->SetRenderFlag(rec.device(), rlFlags_SHOW_AXIS, c.showAxis);
    rec.ClearLog();

    Box* box = NewBox();
    box->flags = c.objFlags;
    box->relCube = fxCubeBounds{-1, -2, -3, 1, 2, 3};
    box->wireColor = ctColor{10, 20, 30, 0};
    box->objectId = 7;
    box->absMat = fxIdentityMat4;
    box->absMat.mX = 1;
    box->absMat.mY = 2;
    box->absMat.mZ = 3;
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec.device();
    args.viewMat = fxMat4{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 10};
    args.lockObjectId = c.lockObjectId;

    box->Ops()->Display(box, &args);
    EXPECT_EQ(rec.Texts(), c.calls);
    const ctColor line = rec.LineColor();
    EXPECT_EQ(line.red, 255);  // the device's colour is back
    EXPECT_EQ(line.alpha, 255);
    box->vtbl->Release(box);
  }
}

// The data handle: none at first, stored as given, released with the box.
TEST_F(BoxTest, DataHandleIsOwned) {
  Box* box = NewBox();
  EXPECT_EQ(box->GetData(), nullptr);
  const INT32 before = BlocksOf(pool_);
  void* data = pool_->vtbl->Alloc(pool_, 16, 0);
  ASSERT_NE(data, nullptr);
  box->SetData(data);
  EXPECT_EQ(box->GetData(), data);
  box->Ops()->BuildNavLinks(box);  // does nothing
  EXPECT_EQ(box->GetData(), data);
  box->vtbl->Release(box);
  EXPECT_EQ(BlocksOf(pool_), before - 1);
}

}  // namespace
