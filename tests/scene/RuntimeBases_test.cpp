// The run-time bases PolyEx, WorldEx and CameraEx: registered with their
// bases' layouts and operations (CameraEx's attach alone replaced), found
// by their identifiers; an attached CameraEx hides itself and becomes the
// camera of the host's view, then attaches as a geometry does.
#include "core/scene/characters/RuntimeBases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/PoolTestKit.h"
#include "core/scene/geometry/Box.h"
#include "scene/SceneRowsKit.h"
#include "support/TestView.h"

namespace {

class RuntimeBasesTest : public testing::Test {
 protected:
  spClassTable* Classes() const { return h_.host()->GetSpClassTable(); }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

// Each class's descriptor, as the registry's row gives it, and its table:
// the base's slot for slot but for CameraEx's OnAttach.
TEST_F(RuntimeBasesTest, ClassesAsRegistered) {
  struct Row {
    const char* name;
    const char* super;
    spClass* (*cls)();
    UINT32 size;
    const GUID* guid;
    UINT32 slots;
    const void* table;
    const void* baseTable;
  };
  // clang-format off
  const Row rows[] = {
    // name       super     descriptor      size  identifier        slots  table                 base table
    {"PolyEx",   "Poly",   PolyExClass,    276,  &CLSID_PolyEx,    109,   PolyEx::Methods(),    Poly::Methods()},
    {"WorldEx",  "World",  WorldExClass,   252,  &CLSID_WorldEx,   113,   WorldEx::Methods(),   World::Methods()},
    {"CameraEx", "Camera", CameraExClass,  304,  &CLSID_CameraEx,  107,   CameraEx::Methods(),  Camera::Methods()},
  };
  // clang-format on
  INT32 count = 0;
  const spClassEntry* entries = SceneClassList(&count);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    spClass* cls = r.cls();
    EXPECT_STREQ(cls->className.get(), r.name);
    EXPECT_STREQ(cls->superName.get(), r.super);
    EXPECT_EQ(cls->instanceSize, r.size);
    ASSERT_NE(cls->guid.get(), nullptr);
    EXPECT_EQ(std::memcmp(cls->guid.get(), r.guid, sizeof(GUID)), 0);
    EXPECT_EQ(cls->MethodTable(), r.table);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
    EXPECT_EQ(slots, r.slots);
    const auto* own = static_cast<void (*const*)()>(r.table);
    const auto* base = static_cast<void (*const*)()>(r.baseTable);
    for (UINT32 s = 0; s < r.slots; ++s) {
      const bool replaced = std::string(r.name) == "CameraEx" &&
                            std::string(spSlotList<CameraMethods>::Infos()[s].name) == "OnAttach";
      EXPECT_EQ(own[s] != base[s], replaced) << "slot " << s;
    }
    EXPECT_EQ(Classes()->Ops()->FindClassByName(Classes(), r.name), cls);
    EXPECT_EQ(Classes()->Ops()->FindClassByGuid(Classes(), r.guid), cls);
    for (INT32 i = 0; i < count; ++i) {
      if (std::strcmp(entries[i].name, r.name) == 0) {
        EXPECT_EQ(SceneClassDescriptor(i), cls);
      }
    }
  }
  EXPECT_EQ(CameraEx::Methods()->OnAttach, &CameraEx::OnAttach);
  // WingParticle carries Box's identifier: a search by it finds Box.
  EXPECT_EQ(Classes()->Ops()->FindClassByGuid(Classes(), &CLSID_WingParticle), BoxClass());
}

// Attached, the camera is invisible and the view's camera; the flags it had
// stay. Without a view it still hides itself.
TEST_F(RuntimeBasesTest, CameraExAttachMakesTheViewCamera) {
  auto* cam = static_cast<CameraEx*>(NewObject(CameraExClass(), pool_));
  cam->SetFlag(mdOBJ_NO_COLLISION);
  cam->ResetFlag(mdOBJ_INVISIBLE);
  {
    TestView view(h_.host(), pool_);
    cam->Ops()->OnAttach(cam);
    ASSERT_EQ(view.Cameras().size(), 1u);
    EXPECT_EQ(view.Cameras()[0], cam);
  }
  EXPECT_TRUE(cam->GetFlag(mdOBJ_INVISIBLE));
  EXPECT_TRUE(cam->GetFlag(mdOBJ_NO_COLLISION));

  auto* lone = static_cast<CameraEx*>(NewObject(CameraExClass(), pool_));
  ASSERT_EQ(h_.host()->GetView(), nullptr);
  lone->Ops()->OnAttach(lone);
  EXPECT_FALSE(lone->IsVisible());
}

}  // namespace
