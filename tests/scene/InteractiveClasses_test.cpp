// The ready-made interactive classes (characters, the follow camera, the
// world that swallows mouse events, joints, IK effectors and the biped) and
// the sub map: each registered under its name and identifier with its base,
// instance size and method table length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/kernel/piCom.h"
#include "scene/SceneRowsKit.h"

namespace {

TEST(InteractiveClassesTest, RegisteredWithTheirLayouts) {
  struct Row {
    const char* name;
    const char* super;
    UINT32 size;
    const GUID* guid;
    UINT32 slots;
  };
  // clang-format off
  const std::vector<Row> rows = {
    // name             super             size  identifier            slots

    // Characters, the follow camera and the generic world.
    {"Character",       "PolyEx",         276,  &CLSID_Character,     110},
    {"CharacterTask",   "BeTask",         60,   &CLSID_CharacterTask, 62},
    {"FollowCam",       "CameraEx",       316,  &CLSID_FollowCam,     107},
    {"GenericWorld",    "WorldEx",        252,  &CLSID_GenericWorld,  113},

    // Joints and IK effectors.
    {"GeoConstraint",  "PolyEx",          324, &CLSID_GeoConstraint,  109},
    {"IKEffector",     "GeoConstraint",   336, &CLSID_IKEffector,     109},
    {"LinkConstraint", "Link",            400, &CLSID_LinkConstraint, 109},
    {"IKLink",         "LinkConstraint",  412, &CLSID_IKLink,         109},

    // The biped.
    {"PedBase",         "Box",            248,  &CLSID_PedBase,       117},
    {"BiPed",           "PedBase",        884,  &CLSID_BiPed,         118},

    // Sub maps.
    {"SubMap",          "Box",            260,  &CLSID_SubMap,        108},
  };
  // clang-format on
  PoolHost h;
  spClassTable* classes = h.host()->GetSpClassTable();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    spClass* cls = classes->Ops()->FindClassByName(classes, r.name);
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->superName.get(), r.super);
    EXPECT_EQ(cls->instanceSize, r.size);
    ASSERT_NE(cls->guid.get(), nullptr);
    EXPECT_EQ(std::memcmp(cls->guid.get(), r.guid, sizeof(GUID)), 0);
    EXPECT_EQ(classes->Ops()->FindClassByGuid(classes, r.guid), cls);
    ASSERT_NE(cls->MethodTable(), nullptr);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
    EXPECT_EQ(slots, r.slots);
  }
}

}  // namespace
