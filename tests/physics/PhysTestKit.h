// The physics tests' host and scene pieces: a whole host (its physics and
// script services), test bodies (native geometries that keep an mdPhysics
// record and answer it from GetPhysics, with a Collide that logs and answers
// as the test says), plain targets, plane grounds and static groups.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/objects/Object.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/geometry/Geometry.h"
#include "support/ScriptTestClass.h"
#include "support/TestMatrices.h"

namespace phys_test {

// A body: a geometry with its record after Geometry's fields.
struct PhysBody : Geometry {
  mdPhysics record;
};
static_assert(sizeof(PhysBody) == 244 + 268);

// What the Collide of test bodies did, and what it is to do.
struct CollideScript {
  std::vector<std::string> log;  // "self>other", with "+" when parms were given
  // Answers for self meeting other; TRUE when unset.
  std::function<BOOL(Geometry* self, Geometry* other, fxCollideParms* parms)> answer;
};
inline CollideScript g_collide;

inline std::string NameOf(Object* o) {
  CHAR name[kIdentSize] = {};
  if (o) o->Ops()->GetName(o, name);
  return name;
}

inline void* PhysBodyPhysics(Geometry* self) { return &static_cast<PhysBody*>(self)->record; }

inline BOOL PhysBodyCollide(Geometry* self, void*, Geometry* other, fxCollideParms* parms) {
  g_collide.log.push_back(NameOf(self) + ">" + NameOf(other) + (parms ? "+" : ""));
  return g_collide.answer ? g_collide.answer(self, other, parms) : TRUE;
}

inline spClass* PhysBodyClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.GetPhysics = PhysBodyPhysics;
    t.Collide = PhysBodyCollide;
    return spClass::Create(MakeStaticTable(t), "PhysTestBody", "Geometry", sizeof(PhysBody), nullptr);
  }();
  cls->superClass = GeometryClass();
  return cls;
}

// A plain geometry that logs its Collide like a body.
inline spClass* TestTargetClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Collide = PhysBodyCollide;
    return spClass::Create(MakeStaticTable(t), "PhysTestTarget", "Geometry", sizeof(Geometry), nullptr);
  }();
  cls->superClass = GeometryClass();
  return cls;
}

// Where the tests place things: a translation.
inline fxMat4 At(REAL x, REAL y, REAL z) { return TestTranslation(x, y, z); }

// A host with its services, a pool and a world (a plain geometry that is
// no target) under which the scene pieces are attached.
class PhysicsTest : public testing::Test {
 public:
  PhysicsTest() {
    g_collide = CollideScript{};
    svc_ = h_.host()->GetPhysics();
    world_ = NewGeometry(GeometryClass(), "world", TestTranslation(0, 0, 0), 0);
    world_->SetFlag(mdOBJ_NO_COLLISION);
  }

  Pool* pool() const { return h_.pool(); }
  mdPhysSvc* svc() const { return svc_; }
  const mdPhysSvcMethods* ops() const { return svc_->Ops(); }

  // A geometry at mat with a bounding sphere and box of radius r, its world
  // matrix up to date; its flags are exactly `flags` (Init sets
  // mdOBJ_NO_COLLISION).
  template <class T = Geometry>
  T* NewGeometry(spClass* cls, const CHAR* name, const fxMat4& mat, REAL r, UINT32 flags = 0) {
    auto* g = reinterpret_cast<T*>(cls->vtbl->New(cls, pool()));
    g->Ops()->SetName(g, name);
    g->flags = flags;
    g->relMat = mat;
    g->absMat = mat;
    g->relRadius = r;
    g->absRadius = r;
    g->relCube = fxCubeBounds{-r, -r, -r, r, r, r};
    return g;
  }

  // A body under parent (the world when none), free on every axis after
  // InitObj.
  PhysBody* AddBody(const CHAR* name, const fxMat4& mat, REAL r, REAL mass, REAL bounce, REAL gravity,
                    Geometry* parent = nullptr) {
    PhysBody* b = NewGeometry<PhysBody>(PhysBodyClass(), name, mat, r);
    std::memset(&b->record, 0, sizeof(mdPhysics));
    b->record.mass = mass;
    b->record.bounce = bounce;
    b->record.gravity = gravity;
    ops()->InitObj(svc_, b);
    b->Ops()->Attach(b, parent ? parent : world_);
    return b;
  }

  Geometry* AddTarget(const CHAR* name, const fxMat4& mat, REAL r, UINT32 flags, Geometry* parent = nullptr) {
    Geometry* g = NewGeometry(TestTargetClass(), name, mat, r, flags);
    g->Ops()->Attach(g, parent ? parent : world_);
    return g;
  }

  // A horizontal plane through height y, `half` wide each way, under parent.
  Geometry* AddGround(const CHAR* name, REAL y, REAL half, Geometry* parent) {
    Geometry* g = AddTarget(name, TestTranslation(0, y, 0), half * 2, 0, parent);
    g->relCube = fxCubeBounds{-half, -0.5f, -half, half, 0.5f, half};
    g->SetGeomFlag(mdGEOM_PLANE);
    g->relNormal[1] = 1;
    return g;
  }

  // One frame: every body steps (no forces), the pass runs on the world,
  // then the render clears the bodies' mdOBJ_PHYSICS.
  void Frame(const std::vector<PhysBody*>& bodies) {
    for (PhysBody* b : bodies) ops()->ComputeObj(svc_, b, nullptr);
    ops()->CollisionCheckAll(svc_, world_);
    for (PhysBody* b : bodies) b->ResetFlag(mdOBJ_PHYSICS);
  }

  std::vector<std::string> Log() {
    std::vector<std::string> log;
    log.swap(g_collide.log);
    return log;
  }

 protected:
  ScriptMachineHost h_;
  mdPhysSvc* svc_ = nullptr;
  Geometry* world_ = nullptr;
};

}  // namespace phys_test
