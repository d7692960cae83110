// The geometry edit undo commands over a double of the geometry units on a
// real geometry: each command applied as an edit, then undone, redone and
// toggled, alternates between the edited unit and the unit before it, with
// the notices, dirty flags and calls in the order of the edit; material
// pools are marked changed; the relative-matrix command marks the parent
// geometry and leaves applyMat alone without a drag matrix; pool references
// come back when the history prunes or dies.
#include "authoring/undo/GeometryEditCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/auUnitOps.h"
#include "support/TreeKit.h"
#include "support/UnitCallLog.h"

namespace {

// The unit double's record: an action-box unit with its material and the
// box's eight corners.
struct GeoUnitDouble : auActBox {
  ptr32<auMaterial> material;
  fxVect3 corners[8];
};

GeoUnitDouble* GeoDouble(auGeometry* u) { return static_cast<GeoUnitDouble*>(u); }
Geometry* GeoEngine(auGeometry* u) { return static_cast<Geometry*>(u->itsMdObj.get()); }
std::string GeoX(REAL x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

// The double's operations: the relative matrix is the engine geometry's;
// material, level and corners are the record's.
auUnitOps GeoDoubleOps() {
  auUnitOps ops{};
  ops.GetRelMatrix = [](auGeometry* u, fxMat4* m) { *m = GeoEngine(u)->relMat; };
  ops.SetRelMatrix = [](auGeometry* u, const fxMat4* m) {
    UnitCallLog::Add(u, "setrel " + GeoX(m->mX));
    GeoEngine(u)->relMat = *m;
  };
  ops.SetConstraintRelMatrix = [](auGeometry* u, const fxMat4* m) {
    UnitCallLog::Add(u, "constrained " + GeoX(m->mX));
    GeoEngine(u)->relMat = *m;
  };
  ops.UpdateParentGroupBounds = [](auGeometry* u) { UnitCallLog::Add(u, "bounds"); };
  ops.GetMaterial = [](auGeometry* u) -> auMaterial* { return GeoDouble(u)->material; };
  ops.SetMaterial = [](auGeometry* u, auMaterial* m) {
    UnitCallLog::Add(u, "material");
    GeoDouble(u)->material = m;
  };
  ops.SetEditLevel = [](auGeometry* u, INT32 level) {
    UnitCallLog::Add(u, "level " + std::to_string(level));
    u->editLevel = level;
  };
  ops.HSetInitXformState = [](auGeometry* u) { UnitCallLog::Add(u, "init xform"); };
  ops.HMirror = [](auGeometry* u, const fxMat4* m) {
    UnitCallLog::Add(u, "mirror");
    fxMat4 out;
    fxMat4Mul(GeoEngine(u)->relMat, *m, out);
    GeoEngine(u)->relMat = out;
  };
  ops.GetBoxVert = [](auActBox* u, bVertInfo* v) {
    for (INT32 i = 0; i < 3; ++i) v->point[i] = GeoDouble(u)->corners[v->index][i];
  };
  ops.SetBoxVert = [](auActBox* u, const bVertInfo* v) {
    UnitCallLog::Add(u, "corner " + std::to_string(v->index) + " " + GeoX(v->point[0]));
    for (INT32 i = 0; i < 3; ++i) GeoDouble(u)->corners[v->index][i] = v->point[i];
  };
  ops.ConstrainActBox = [](auActBox* u) { UnitCallLog::Add(u, "constrain"); };
  return ops;
}

spClass* GeoUnitClass(bool material) {
  static spClass* frame =
      MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
  static spClass* unit = MakeTestClass("auObject", frame, sizeof(auObject), {}, UnitCallLog::Methods());
  static spClass* materialUnit =
      MakeTestClass("auMaterial", unit, sizeof(auMaterial), {}, UnitCallLog::Methods());
  static spClass* geometry =
      MakeTestClass("auGeometry", unit, sizeof(GeoUnitDouble), {}, UnitCallLog::Methods());
  static spClass* box =
      MakeTestClass("auActBox", geometry, sizeof(GeoUnitDouble), {}, UnitCallLog::Methods());
  return material ? materialUnit : box;
}

fxMat4 GeoMat(REAL xx, REAL x) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = xx;
  m.mX = x;
  return m;
}

class GeometryEditCommandsTest : public testing::Test {
 public:  // the rows' makers use the fixture
  GeometryEditCommandsTest() {
    ops_ = GeoDoubleOps();
    SetAuUnitOps(&ops_);
    history_->SetLimit(-1);
    group_ = NewNamedInTree<Geometry>(GeometryClass(), pool_, "Group");
    ball_ = NewNamedInTree<Geometry>(GeometryClass(), pool_, "Ball", group_);
    ball_->relMat = GeoMat(1, 5);
    u_ = static_cast<GeoUnitDouble*>(NewObject(GeoUnitClass(false), pool_));
    u_->itsMdObj = ball_;
    u_->editLevel = geoObjectEdit;
    u_->applyMat = GeoMat(1, 1);
    for (INT32 c = 0; c < 8; ++c)
      for (INT32 i = 0; i < 3; ++i) u_->corners[c][i] = static_cast<REAL>(c == 6 ? 5 : 0);
    for (INT32 i = 0; i < 2; ++i) {
      materialPools_[i] = h_.NewPool();
      materials_[i] = static_cast<auMaterial*>(NewObject(GeoUnitClass(true), materialPools_[i]));
      log_.Name(materials_[i], i ? "B" : "A");
    }
    u_->material = materials_[0];
    log_.Name(u_, "u");
  }
  ~GeometryEditCommandsTest() override {
    delete history_;
    SetAuUnitOps(nullptr);
    for (Pool* p : materialPools_) p->vtbl->Release(p);
    pool_->vtbl->Release(pool_);
  }

  // "rel <row X x> <translation x> apply <x> mat <A|B|-> level <n> lock
  // <flags> corners <corner 0 x> <corner 6 x>".
  std::string State() const {
    std::ostringstream s;
    auMaterial* m = u_->material;
    s << "rel " << ball_->relMat.mXX << " " << ball_->relMat.mX << " apply " << u_->applyMat.mX << " mat "
      << (m == materials_[0]   ? "A"
          : m == materials_[1] ? "B"
                               : "-")
      << " level " << u_->editLevel << " lock " << u_->constraint.lockFlags << " corners "
      << u_->corners[0][0] << " " << u_->corners[6][0];
    return s.str();
  }
  void Do(UndoCommand* command) {
    history_->BeginGroup();
    command->Apply();
    history_->Record(UndoCommandPtr(command));
    history_->EndGroup();
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
  UnitCallLog log_;
  auUnitOps ops_{};
  UndoHistory* history_ = new UndoHistory;
  Geometry* group_;
  Geometry* ball_;
  GeoUnitDouble* u_;
  Pool* materialPools_[2];
  auMaterial* materials_[2];
};

// Each command applied as an edit, then Undo, Redo and ToggleUndo twice.
TEST_F(GeometryEditCommandsTest, EachCommandAlternatesThroughUndoRedoAndToggle) {
  const bVertInfo corner0{0, {1, 1, 1}}, corner6{6, {2, 2, 2}};
  geoConstraint locked{};
  locked.lockFlags = 7;
  struct Row {
    const char* what;
    std::function<UndoCommand*(GeometryEditCommandsTest&)> make;
    std::string edited, before;
    std::vector<std::string> log;  // of the edit
    BOOL marksParent;
  };
  const Row rows[] = {
      {"material",
       [](GeometryEditCommandsTest& f) { return new MaterialChangeCommand(f.u_, f.materials_[1]); },
       "rel 1 5 apply 1 mat B level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u material", "u dirty 1", "B update 7 0", "A update 7 0", "u update 3 0"},
       FALSE},
      {"material cleared",
       [](GeometryEditCommandsTest& f) { return new MaterialChangeCommand(f.u_, nullptr); },
       "rel 1 5 apply 1 mat - level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u material", "u dirty 1", "A update 7 0", "u update 3 0"},
       FALSE},
      {"edit level",
       [](GeometryEditCommandsTest& f) { return new EditLevelCommand(f.u_, geoSubEdit); },
       "rel 1 5 apply 1 mat A level 2 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u level 2", "u update 3 0", "u dirty 1"},
       FALSE},
      {"mirror",
       [](GeometryEditCommandsTest& f) { return new MirrorCommand(f.u_, GeoMat(-1, 0)); },
       "rel -1 -5 apply 1 mat A level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u init xform", "u mirror", "u update 3 0", "u dirty 1"},
       FALSE},
      {"constraints, the matrix taken at construction put back",
       [&locked](GeometryEditCommandsTest& f) {
         auto* command = new ConstraintsCommand(f.u_, locked);
         f.ball_->relMat = GeoMat(1, 8);  // dragged meanwhile
         return command;
       },
       "rel 1 5 apply 1 mat A level 1 lock 7 corners 0 5",
       "rel 1 8 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u constrained 5", "u update 28 0", "u dirty 1"},
       FALSE},
      {"relative matrix with a drag matrix",
       [](GeometryEditCommandsTest& f) {
         const fxMat4 drag = GeoMat(1, 7);
         return new RelMatrixCommand(f.u_, GeoMat(1, 9), &drag);
       },
       "rel 1 9 apply 7 mat A level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u setrel 9", "u dirty 1", "u update 3 0", "u bounds"},
       TRUE},
      {"relative matrix alone: applyMat untouched",
       [](GeometryEditCommandsTest& f) { return new RelMatrixCommand(f.u_, GeoMat(1, 9), nullptr); },
       "rel 1 9 apply 1 mat A level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u setrel 9", "u dirty 1", "u update 3 0", "u bounds"},
       TRUE},
      {"box corners",
       [&](GeometryEditCommandsTest& f) { return new BoxCornersCommand(f.u_, corner0, corner6); },
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 1 2",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u corner 0 1", "u corner 6 2", "u constrain", "u dirty 1", "u update 3 0"},
       FALSE},
  };
  const UINT32 refs[3] = {pool_->refCount, materialPools_[0]->refCount, materialPools_[1]->refCount};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ball_->relMat = GeoMat(1, 5);
    for (Pool* p : {pool_, materialPools_[0], materialPools_[1]})
      p->flags &= ~static_cast<UINT32>(poolfChanged);
    group_->geomFlags = 0;
    UndoCommand* command = r.make(*this);
    log_.Take();
    Do(command);
    EXPECT_EQ(log_.Take(), r.log);
    EXPECT_EQ((group_->geomFlags & mdGEOM_BEHAVE_CHANGE) != 0, r.marksParent != FALSE);
    EXPECT_TRUE(pool_->flags & poolfChanged);  // the unit is dirty
    const bool materialEdit = r.log[0] == "u material";
    EXPECT_EQ((materialPools_[0]->flags & poolfChanged) != 0, materialEdit);
    EXPECT_EQ(State(), r.edited);
    history_->Undo();
    EXPECT_EQ(State(), r.before);
    history_->Redo();
    EXPECT_EQ(State(), r.edited);
    history_->ToggleUndo();
    EXPECT_EQ(State(), r.before);
    history_->ToggleUndo();
    EXPECT_EQ(State(), r.edited);
    history_->ToggleUndo();  // the unit as before the edit for the next row
    history_->Clear();
    EXPECT_EQ(pool_->refCount, refs[0]);
    EXPECT_EQ(materialPools_[0]->refCount, refs[1]);
    EXPECT_EQ(materialPools_[1]->refCount, refs[2]);
  }
}

// Commands never applied, pruned by the limit or deleted with the history,
// give back every pool reference, the material pools' too.
TEST_F(GeometryEditCommandsTest, PrunedAndDestroyedCommandsGiveBackEveryPoolReference) {
  const UINT32 refs[3] = {pool_->refCount, materialPools_[0]->refCount, materialPools_[1]->refCount};
  const bVertInfo corner{0, {1, 1, 1}};
  const std::vector<std::function<UndoCommand*()>> makers = {
      [&] { return new RelMatrixCommand(u_, GeoMat(1, 9), nullptr); },
      [&] { return new EditLevelCommand(u_, geoLocked); },
      [&] { return new MirrorCommand(u_, GeoMat(-1, 0)); },
      [&] { return new ConstraintsCommand(u_, geoConstraint{}); },
      [&] { return new BoxCornersCommand(u_, corner, corner); },
      [&] { return new MaterialChangeCommand(u_, materials_[1]); },
  };
  history_->SetLimit(1);
  for (const auto& make : makers) {
    history_->BeginGroup();
    history_->Record(UndoCommandPtr(make()));
    history_->EndGroup();
  }
  // The material command is kept: the unit's pool and both material pools.
  EXPECT_EQ(pool_->refCount, refs[0] + 1);
  EXPECT_EQ(materialPools_[0]->refCount, refs[1] + 1);
  EXPECT_EQ(materialPools_[1]->refCount, refs[2] + 1);
  delete history_;
  history_ = nullptr;
  EXPECT_EQ(pool_->refCount, refs[0]);
  EXPECT_EQ(materialPools_[0]->refCount, refs[1]);
  EXPECT_EQ(materialPools_[1]->refCount, refs[2]);
}

}  // namespace
