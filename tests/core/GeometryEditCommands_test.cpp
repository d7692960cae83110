// The geometry, mesh and key-track edit undo commands on real units (a mesh
// unit under a group, an action box, a test mesh with storage, a key track
// of times): each
// command applied as an edit, then undone,
// redone and toggled, alternates between the edited unit and the unit
// before it, with the notices in the order of the edit (update 7 where an
// edit first dirties a unit); a polygon removed again leaves the
// document's selection first; the unit's pool and
// the material pools are marked changed; the relative-matrix command marks
// the parent geometry, merges the group's bounds and leaves applyMat alone
// without a drag matrix; pool references come back when the history prunes
// or dies.
#include "authoring/undo/GeometryEditCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/undo/BehaviorCommands.h"
#include "authoring/undo/MeshCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/scene/geometry/Geometry.h"
#include "frame/TestMesh.h"
#include "frame/auBeKey.h"
#include "frame/auClassOps.h"
#include "frame/frBuilderAccess.h"
#include "support/UnitCallLog.h"

namespace {

Geometry* GeoEngine(auGeometry* u) { return u->GetMdGeom(); }

fxMat4 GeoMat(REAL xx, REAL x) {
  fxMat4 m = fxIdentityMat4;
  m.mXX = xx;
  m.mX = x;
  return m;
}

class GeometryEditCommandsTest : public testing::Test {
 public:  // the rows' makers use the fixture
  GeometryEditCommandsTest() {
    history_->SetLimit(-1);
    WithRefTable(pool_);
    group_ = NewUnit<auGeometry>("auGroup", nullptr, pool_);
    u_ = NewUnit<auGeometry>("auPoly", group_, pool_);
    u_->GeoOps()->SetEditLevel(u_, geoObjectEdit);  // a new mesh edits its vertices
    box_ = NewUnit<auActBox>("auActBox", nullptr, pool_);
    GeoEngine(u_)->relMat = GeoMat(1, 5);
    u_->applyMat = GeoMat(1, 1);
    const fxCubeBounds cube{0, 0, 0, 5, 5, 5};
    box_->BoxOps()->SetBounds(box_, &cube);
    for (INT32 i = 0; i < 2; ++i) {
      materialPools_[i] = WithRefTable(h_.NewPool());
      materials_[i] = NewUnit<auMaterial>("auMaterial", nullptr, materialPools_[i]);
      log_.Name(materials_[i], i ? "B" : "A");
    }
    u_->GeoOps()->SetMaterial(u_, materials_[0]);
    mesh_ = static_cast<auPolyBase*>(auClassOps::NewUnit(
        test_mesh::MeshClass(h_.Find("auPolyBase"), h_.Find("Poly")), group_, pool_, nullptr));
    test_mesh::Fill(mesh_, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
    log_.Name(mesh_, "mesh");
    log_.Name(u_, "u");
    log_.Name(box_, "box");
    log_.Name(group_, "Group");
    // A key track "WalkMan" of 10 seconds whose keys are times alone.
    key_ = static_cast<auBeKey*>(
        auClassOps::NewUnit(static_cast<auClass*>(h_.Find("auBeKey")), nullptr, pool_, h_.Find("BeKey")));
    BeKey* track = key_->GetMdBeKey();
    track->hKeys->vtbl->Release(track->hKeys);
    track->hKeys = NewArray(uArrayClassDesc(), pool_, 4, sizeof(mdKey), 0);
    key_->BeOps()->SetBehaviorName(key_, "Walk", "Man");
    key_->BeOps()->SetTimeBase(key_, 10.0f);
    for (const mdKey k : {mdKey{0.1f}, mdKey{0.3f}, mdKey{0.6f}}) key_->KeyOps()->AppendKey(key_, &k);
    log_.Name(key_, "key");
  }
  ~GeometryEditCommandsTest() override {
    delete history_;
    for (Pool* p : materialPools_) p->vtbl->Release(p);
    pool_->vtbl->Release(pool_);
  }

  // The pool with the reference table that material references need.
  static Pool* WithRefTable(Pool* pool) {
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    return pool;
  }
  template <typename T>
  T* NewUnit(const char* className, frObject* parent, Pool* pool) {
    return static_cast<T*>(
        auClassOps::NewUnit(static_cast<auClass*>(h_.Find(className)), parent, pool, nullptr));
  }

  // "rel <row X x> <translation x> apply <x> mat <A|B|-> level <n> lock
  // <flags> corners <corner 0 x> <corner 6 x>".
  std::string State() const {
    std::ostringstream s;
    auMaterial* m = u_->GeoOps()->GetMaterial(u_);
    const fxMat4& rel = GeoEngine(u_)->relMat;
    s << "rel " << rel.mXX << " " << rel.mX << " apply " << u_->applyMat.mX << " mat "
      << (m == materials_[0]   ? "A"
          : m == materials_[1] ? "B"
                               : "-")
      << " level " << u_->editLevel << " lock " << u_->constraint.lockFlags << " corners "
      << box_->boxVerts[0][0] << " " << box_->boxVerts[6][0];
    return s.str();
  }
  // "verts <x y z>... polys <a b c>... cull <c> style <s> filter <f> edge
  // <weight> map <s> <t> <style> rel <x>" of the test mesh.
  std::string MeshState() const {
    std::ostringstream s;
    const auPolyBaseMethods* ops = mesh_->PolyOps();
    s << "verts";
    for (INT32 i = 0; i < ops->GetNumVerts(mesh_); ++i) {
      vertInfo v{i, {}, {}};
      ops->GetVertInfo(mesh_, &v);
      s << " " << v.point[0] << " " << v.point[1] << " " << v.point[2];
    }
    s << " polys";
    for (INT32 i = 0; i < ops->GetNumPolys(mesh_); ++i) {
      polyInfo p{};
      p.index = i;
      ops->GetPolyInfo(mesh_, &p);
      s << " " << p.vertInd[0] << " " << p.vertInd[1] << " " << p.vertInd[2];
    }
    edgeInfo e{};
    ops->GetEdgeInfo(mesh_, &e);
    const mapInfo& m = mesh_->itsMappingInfo;
    s << " cull " << ops->GetCull(mesh_) << " style " << mesh_->GeoOps()->GetRenderStyle(mesh_) << " filter "
      << mesh_->GeoOps()->GetTexFilterType(mesh_) << " edge " << e.weight << " map " << m.scale[0] << " "
      << m.scale[1] << " " << m.style << " rel " << GeoEngine(mesh_)->relMat.mX;
    return s.str();
  }
  // "keys <t>... <name> <root name>" of the key track.
  std::string KeyState() const {
    std::ostringstream s;
    s << "keys";
    for (INT32 i = 0; i < key_->KeyOps()->GetNumKeys(key_); ++i) {
      mdKey k{};
      key_->KeyOps()->GetKey(key_, i, &k);
      s << " " << k.t;
    }
    CHAR name[kIdentSize] = "";
    CHAR root[auBehaviorNameSize] = "";
    key_->Ops()->GetName(key_, name);
    key_->BeOps()->GetRootName(key_, root);
    s << " " << name << " " << root;
    return s.str();
  }
  // "polys <a b c>... sts <s>..." of u as a poly unit.
  std::string PolyState() const {
    auto* poly = static_cast<auPoly*>(u_);
    std::ostringstream s, sts;
    s << "polys";
    for (INT32 i = 0; i < poly->PolyOps()->GetNumPolys(poly); ++i) {
      polyInfo p{};
      p.index = i;
      poly->PolyOps()->GetPolyInfo(poly, &p);
      for (INT32 c = 0; c < 3; ++c) {
        s << " " << p.vertInd[c];
        sts << " " << p.interps[c][0];
      }
    }
    return s.str() + " sts" + sts.str();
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
  UndoHistory* history_ = new UndoHistory;
  auGeometry* group_;
  auGeometry* u_;
  auActBox* box_;
  auPolyBase* mesh_;
  auBeKey* key_;
  Pool* materialPools_[2];
  auMaterial* materials_[2];
};

// Each command applied as an edit, then Undo, Redo and ToggleUndo twice.
TEST_F(GeometryEditCommandsTest, EachCommandAlternatesThroughUndoRedoAndToggle) {
  const bVertInfo corner0{0, {-1, -1, -1}}, corner6{6, {2, 2, 2}};
  geoConstraint locked;
  auGeometry::DefaultConstraints(&locked);
  locked.lockFlags = 7;  // the rotation held at 0
  struct Row {
    const char* what;
    std::function<UndoCommand*(GeometryEditCommandsTest&)> make;
    std::string edited, before;
    std::vector<std::string> log;  // of the edit
    BOOL marksParent;
    BOOL materialEdit;
    BOOL mesh = FALSE;  // the states are the test mesh's (MeshState)
    BOOL poly = FALSE;  // the states are u's triangles (PolyState)
    BOOL key = FALSE;   // the states are the key track's (KeyState)
  };
  const Row rows[] = {
      {"material",
       [](GeometryEditCommandsTest& f) { return new MaterialChangeCommand(f.u_, f.materials_[1]); },
       "rel 1 5 apply 1 mat B level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 7 0", "B update 7 0", "A update 7 0", "u update 3 0"},  // u dirtied first
       FALSE,
       TRUE},
      {"material cleared",
       [](GeometryEditCommandsTest& f) { return new MaterialChangeCommand(f.u_, nullptr); },
       "rel 1 5 apply 1 mat - level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"A update 7 0", "u update 3 0"},
       FALSE,
       TRUE},
      {"edit level",
       [](GeometryEditCommandsTest& f) { return new EditLevelCommand(f.u_, geoSubEdit); },
       "rel 1 5 apply 1 mat A level 2 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0"},
       FALSE,
       FALSE},
      {"mirror",
       [](GeometryEditCommandsTest& f) { return new MirrorCommand(f.u_, GeoMat(-1, 0)); },
       "rel 1 -5 apply 1 mat A level 1 lock 0 corners 0 5",  // the turn kept proper
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u update 3 0", "u update 3 0"},  // the mesh tells its mirrored vertices too
       FALSE,
       FALSE},
      {"constraints, the matrix taken at construction put back",
       [&locked](GeometryEditCommandsTest& f) {
         auto* command = new ConstraintsCommand(f.u_, locked);
         GeoEngine(f.u_)->relMat = GeoMat(1, 8);  // dragged meanwhile
         return command;
       },
       "rel 1 5 apply 1 mat A level 1 lock 7 corners 0 5",
       "rel 1 8 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u update 3 0", "u update 28 0"},
       FALSE,
       FALSE},
      {"relative matrix with a drag matrix",
       [](GeometryEditCommandsTest& f) {
         const fxMat4 drag = GeoMat(1, 7);
         return new RelMatrixCommand(f.u_, GeoMat(1, 9), &drag);
       },
       "rel 1 9 apply 7 mat A level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u update 3 0", "Group update 3 0"},
       TRUE,
       FALSE},
      {"relative matrix alone: applyMat untouched",
       [](GeometryEditCommandsTest& f) { return new RelMatrixCommand(f.u_, GeoMat(1, 9), nullptr); },
       "rel 1 9 apply 1 mat A level 1 lock 0 corners 0 5",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"u update 3 0", "u update 3 0", "Group update 3 0"},
       TRUE,
       FALSE},
      {"box corners",
       [&](GeometryEditCommandsTest& f) { return new BoxCornersCommand(f.box_, corner0, corner6); },
       "rel 1 5 apply 1 mat A level 1 lock 0 corners -1 2",
       "rel 1 5 apply 1 mat A level 1 lock 0 corners 0 5",
       {"box update 7 0", "box update 3 0"},
       FALSE,
       FALSE},
      {"vertex record",
       [](GeometryEditCommandsTest& f) {
         return new VertInfoCommand(f.mesh_, vertInfo{1, {20, 0, 5}, {20, 0, 5}});
       },
       "verts 0 0 0 20 0 5 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0", "mesh update 3 0", "mesh update 7 0", "mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"edge record",
       [](GeometryEditCommandsTest& f) {
         return new EdgeInfoCommand(f.mesh_, edgeInfo{0, {0, 1}, {-1, -1}, 3.5f});
       },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 3.5 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0", "mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"centre moved, the vertices kept in place",
       [](GeometryEditCommandsTest& f) { return new CenterMatrixCommand(f.mesh_, GeoMat(1, 4)); },
       "verts -4 0 0 6 0 0 -4 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 4",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0", "mesh update 3 0", "mesh update 3 0"},  // the middle one the vertices'

       FALSE,
       FALSE,
       TRUE},
      {"cull",
       [](GeometryEditCommandsTest& f) { return new CullCommand(f.mesh_, 1); },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 1 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"mapping",
       [](GeometryEditCommandsTest& f) {
         return new MappingInfoCommand(f.mesh_, mapInfo{{2, 3}, frMAT_TOP_MAP});
       },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 2 3 2 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       // The projection reads the splay positions: going to level 5 and
       // back swaps the splay layout in and out, each swap with update 3,
       // before the command's own.
       {"mesh update 3 0", "mesh update 3 0", "mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"polygon added",
       [](GeometryEditCommandsTest& f) {
         polyInfo p{};
         p.index = -1;
         p.nVerts = 3;
         p.vertInd[0] = 2, p.vertInd[1] = 1, p.vertInd[2] = 0;
         return new AddRemovePolyCommand(f.mesh_, p, TRUE);
       },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 2 1 0 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"polygon removed, added back with its record",
       [](GeometryEditCommandsTest& f) {
         polyInfo p{};
         p.index = 0;
         f.mesh_->PolyOps()->GetPolyInfo(f.mesh_, &p);
         return new AddRemovePolyCommand(f.mesh_, p, FALSE);
       },
       "verts 0 0 0 10 0 0 0 10 0 polys cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"vertex added",
       [](GeometryEditCommandsTest& f) {
         return new AddRemoveVertCommand(f.mesh_, vertInfo{-1, {5, 5, 5}, {5, 5, 5}}, TRUE);
       },
       "verts 0 0 0 10 0 0 0 10 0 5 5 5 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"polygon record",
       [](GeometryEditCommandsTest& f) {
         polyInfo p{};
         p.index = 0;
         p.nVerts = 3;
         p.vertInd[0] = 0, p.vertInd[1] = 2, p.vertInd[2] = 1;
         return new PolyInfoCommand(f.mesh_, p);
       },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 2 1 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"render style",
       [](GeometryEditCommandsTest& f) { return new SetRenderStyleCommand(f.mesh_, 0x45); },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 69 filter 0 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"texture filter",
       [](GeometryEditCommandsTest& f) {
         return new SetTexFilterTypeCommand(f.mesh_, pf_TEXFILTER_BILINEAR);
       },
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 32 edge 1 map 1 1 5 rel 0",
       "verts 0 0 0 10 0 0 0 10 0 polys 0 1 2 cull 0 style 0 filter 0 edge 1 map 1 1 5 rel 0",
       {"mesh update 3 0"},
       FALSE,
       FALSE,
       TRUE},
      {"triangles exchanged with the copy taken before they were turned",
       [](GeometryEditCommandsTest& f) {
         auto* poly = static_cast<auPoly*>(f.u_);
         if (!poly->PolyOps()->GetNumPolys(poly)) {
           test_mesh::Fill(poly, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
           poly->MeshOps()->SetMapOnPolys(poly, TRUE, 2);
           polyInfo p{};
           for (INT32 c = 0; c < 3; ++c) {
             const fxPair st = {static_cast<REAL>(c), 0};
             poly->PolyOps()->SetSTCoord(poly, &p, c, &st);
           }
         }
         auto* command = new SwapPolyArrayCommand(poly);
         poly->MeshOps()->SwapPolyWinding(poly);  // turned meanwhile
         return command;
       },
       "polys 0 1 2 sts 0 1 2",
       "polys 2 1 0 sts 2 1 0",
       {"u update 3 0"},
       FALSE,
       FALSE,
       FALSE,
       TRUE},
      {"a key moved past its neighbours",
       [](GeometryEditCommandsTest& f) {
         return new TransformKeyCommand(f.key_, 0, XformKeyRec{nullptr, -1, 0, 4.0f, 0.0f});
       },
       "keys 0.3 0.5 0.6 WalkMan Walk",
       "keys 0.1 0.3 0.6 WalkMan Walk",
       {"key update 7 0", "key update 3 0"},
       FALSE,
       FALSE,
       FALSE,
       FALSE,
       TRUE},
      {"a behaviour renamed",
       [](GeometryEditCommandsTest& f) { return new RenameBehaviorCommand(f.key_, "Run", "Arm"); },
       "keys 0.1 0.3 0.6 RunArm Run",
       "keys 0.1 0.3 0.6 WalkMan Walk",
       {"key update 6 0"},
       FALSE,
       FALSE,
       FALSE,
       FALSE,
       TRUE},
  };
  const UINT32 refs[3] = {pool_->refCount, materialPools_[0]->refCount, materialPools_[1]->refCount};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GeoEngine(u_)->relMat = GeoMat(1, 5);
    for (Pool* p : {pool_, materialPools_[0], materialPools_[1]})
      p->flags &= ~static_cast<UINT32>(poolfChanged);
    GeoEngine(group_)->geomFlags = 0;
    UndoCommand* command = r.make(*this);
    log_.Take();
    Do(command);
    EXPECT_EQ(log_.Take(), r.log);
    EXPECT_EQ((GeoEngine(group_)->geomFlags & mdGEOM_BEHAVE_CHANGE) != 0, r.marksParent != FALSE);
    EXPECT_TRUE(pool_->flags & poolfChanged);  // the unit is dirty
    EXPECT_EQ((materialPools_[0]->flags & poolfChanged) != 0, r.materialEdit != FALSE);
    auto state = [&] { return r.key ? KeyState() : r.poly ? PolyState() : r.mesh ? MeshState() : State(); };
    EXPECT_EQ(state(), r.edited);
    history_->Undo();
    EXPECT_EQ(state(), r.before);
    history_->Redo();
    EXPECT_EQ(state(), r.edited);
    history_->ToggleUndo();
    EXPECT_EQ(state(), r.before);
    history_->ToggleUndo();
    EXPECT_EQ(state(), r.edited);
    history_->ToggleUndo();  // the unit as before the edit for the next row
    history_->Clear();
    EXPECT_EQ(pool_->refCount, refs[0]);
    EXPECT_EQ(materialPools_[0]->refCount, refs[1]);
    EXPECT_EQ(materialPools_[1]->refCount, refs[2]);
  }
}

// A polygon removed again (redone) first takes the mesh's entries out of
// the document's selection, where they may name polygons that go; the first
// removal leaves the selection to the caller.
TEST_F(GeometryEditCommandsTest, APolygonRemovedAgainLeavesTheSelectionFirst) {
  static std::vector<std::string> calls;
  static blDoc* const kDoc = reinterpret_cast<blDoc*>(&calls);  // any non-null document
  static frObject* deselected = nullptr;
  calls.clear();
  // The access that answers nothing, with a document and its deselection.
  const frBuilderAccess* previous = SetFrameBuilderAccess(nullptr);
  frBuilderAccess access = FrameBuilderAccess();
  access.GetBlDoc = [](auObject*) { return kDoc; };
  access.DeselectEx = [](blDoc* doc, const frSelectInfo* info, spClass*, BOOL) {
    deselected = info->object;
    calls.push_back("deselect " + std::to_string(doc == kDoc) + " " + std::to_string(info->type) + " " +
                    std::to_string(info->part));
  };
  SetFrameBuilderAccess(&access);
  polyInfo p{};
  p.index = 0;
  mesh_->PolyOps()->GetPolyInfo(mesh_, &p);
  Do(new AddRemovePolyCommand(mesh_, p, FALSE));
  EXPECT_TRUE(calls.empty());
  history_->Undo();
  history_->Redo();
  SetFrameBuilderAccess(previous);
  EXPECT_EQ(calls, (std::vector<std::string>{"deselect 1 0 -1"}));
  EXPECT_EQ(deselected, mesh_);
  EXPECT_EQ(mesh_->PolyOps()->GetNumPolys(mesh_), 0);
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
      [&] { return new BoxCornersCommand(box_, corner, corner); },
      [&] {
        return new VertInfoCommand(mesh_, vertInfo{0, {}, {}});
      },
      [&] { return new CenterMatrixCommand(mesh_, GeoMat(1, 1)); },
      [&] { return new AddRemovePolyCommand(mesh_, polyInfo{}, TRUE); },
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
