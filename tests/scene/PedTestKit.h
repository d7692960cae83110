// Bones for the skeleton solver tests: a geometry class whose SetRelMat
// logs the bone's name (then sets the matrix as a geometry does), and a
// fixture that hangs named bones in one tree and reads their turns.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/math/fxAxisAmount.h"
#include "core/objects/StrTable.h"
#include "core/scene/characters/PedBase.h"
#include "support/TestMatrices.h"
#include "support/TreeKit.h"

// The names of the bones whose SetRelMat ran, while a log is set.
inline std::vector<std::string>*& PedBoneLog() {
  static std::vector<std::string>* log = nullptr;
  return log;
}

// Called with the bone before each logged SetRelMat, while set.
using PedBoneProbeFn = void (*)(Geometry* bone);
inline PedBoneProbeFn& PedBoneProbe() {
  static PedBoneProbeFn probe = nullptr;
  return probe;
}

inline std::string PedBoneName(Object* o) {
  CHAR name[kIdentSize] = "";
  o->Ops()->GetName(o, name);
  return name;
}

inline spClass* PedLogBoneClass() {
  static spClass* cls = [] {
    GeometryMethods t = *Geometry::Methods();
    t.SetRelMat = [](Geometry* self, fxMat4* mat) {
      if (PedBoneProbe()) PedBoneProbe()(self);
      if (PedBoneLog()) PedBoneLog()->push_back(PedBoneName(self));
      Geometry::SetRelMat(self, mat);
    };
    spClass* c = spClass::Create(MakeStaticTable(t), "PedLogBone", "Geometry", sizeof(Geometry), nullptr);
    c->superClass = GeometryClass();
    return c;
  }();
  return cls;
}

// A world root (a plain geometry at the origin) in a pool of a whole host.
class PedFixture : public testing::Test {
 protected:
  PedFixture() : root_(NewNamedInTree<Geometry>(GeometryClass(), pool_, "world")) {}
  ~PedFixture() override {
    PedBoneLog() = nullptr;
    PedBoneProbe() = nullptr;
    root_->Ops()->HDispose(root_);
  }

  // A logging bone at (x, y, z) relative to its parent (the root when none).
  Geometry* Bone(const char* name, Object* parent, REAL x, REAL y, REAL z) {
    auto* g = NewNamedInTree<Geometry>(PedLogBoneClass(), pool_, name, parent ? parent : root_);
    g->relMat = TestTranslation(x, y, z);
    return g;
  }
  // Every world matrix from the root down.
  void UpdateWorld() { PedBase::HUpdateAbsMat(nullptr, nullptr, root_); }
  // A string handle of the pool for the text.
  strHandle Name(const char* text) {
    strHandle h = 0;
    StrTable* t = StrTableOfPool(pool_);
    t->Ops()->Add(t, text, &h);
    return h;
  }
  void StartLog() {
    log_.clear();
    PedBoneLog() = &log_;
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  Geometry* root_;
  std::vector<std::string> log_;
};

// The axis-angle vector of the bone's relative matrix, in degrees.
struct PedTurn {
  REAL v[3];
  REAL Degrees() const { return fxVect3Magnitude(v); }
};
inline PedTurn PedTurnOf(const Geometry* g) {
  fxMat4 m = g->relMat;
  PedTurn t{};
  fxMat4ToAxisAngle(m, t.v);
  return t;
}
