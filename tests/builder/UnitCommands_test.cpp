// The units' undo commands in a project: every command applied twice
// leaves its units as they were; a memo command undone right after it was
// recorded brings back the state it was made with; a material's map
// detached and undone comes back at its place with its file name and
// attribute record, the material's dirty state as it was, and a painted
// map's undo brings back its pixels and the dirty state before painting;
// an item's object moved to another package takes the item and every
// reference of the document's packages along, and undo moves them back;
// the move as the project window makes it, with the name-conflict answers;
// an item without an object refuses the move with error 4 and leaves
// nothing loaded; items cleared and undone come back in their places.
#include "authoring/undo/UnitCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/undo/ChangeClassCommand.h"
#include "authoring/undo/GeometryEditCommands.h"
#include "authoring/undo/MaterialCommands.h"
#include "authoring/undo/NameCommands.h"
#include "authoring/undo/PropCommands.h"
#include "authoring/undo/SnapshotCommands.h"
#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/BuilderItemFixture.h"
#include "builder/blMaterial.h"
#include "core/kernel/exSys.h"
#include "core/objects/Object.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/auMaterial.h"
#include "frame/frEditRecorder.h"
#include "support/EngineProbes.h"

namespace {

class UnitCommandsTest : public BuilderItemFixture {
 public:  // the table's rows make their commands through the fixture
  void SetUp() override {
    BuilderItemFixture::SetUp();
    // The units find their project through the host.
    host_->project = doc_;
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
  }
  void TearDown() override {
    SetBuilderAppAccess(nullptr);
    // The commands hold the chunks loaded: they go before the document.
    history_->Clear();
    host_->project = nullptr;
    if (doc_) blDoc::Release(doc_);
    doc_ = nullptr;
    for (Pool* pool : chunks_) pool->vtbl->Release(pool);
    BuilderItemFixture::TearDown();
  }

  // A package of the document with a loaded chunk of its own, as the
  // fixture's "pkg".
  blPackage* NewPackage(const CHAR* name) {
    auto* package = static_cast<blPackage*>(NewBuilderItem(blPackageClass(), PoolOf(doc_), name, doc_));
    mmSys* mm = host_->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    pool->vtbl->AddRef(pool);
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, pool);
    package->mdpkg->SetPool(pool);
    mmSetHeldReferences(package->mdpkg.get(), pool, 1);
    chunks_.push_back(pool);
    return package;
  }
  static Pool* ChunkOf(blPackage* package) { return package->mdpkg->GetPool(); }
  // The loads of the package's chunk held by the package.
  static UINT32 Loads(blPackage* package) { return mmHeldReferences(package->mdpkg.get(), ChunkOf(package)); }

  // A unit (auObject over an Object named name) at the top level of the
  // package's chunk, with its builder item in the package.
  auObject* NewModelUnit(blPackage* package, const CHAR* name, const CHAR* cls = "auObject") {
    auObject* unit = auClassOps::NewUnit(UnitClass(cls), nullptr, ChunkOf(package), nullptr);
    Object* engine = unit->GetMdObj();
    engine->Ops()->SetName(engine, name);
    blObject* item = Item(name, "blGeometry", package);
    item->itsId = engine->GetId();
    return unit;
  }
  auClass* UnitClass(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return static_cast<auClass*>(classes->Ops()->FindClassByName(classes, name));
  }
  // A material unit at the top level of the package's chunk with its
  // material item, holding `maps` blank 32-bit maps (map i 4 << i pixels
  // wide, 4 high) named K:\art\brick001.bmp, 002 ..., and clean.
  auMaterial* NewMaterial(blPackage* package, const CHAR* name, INT32 maps) {
    auto* material = static_cast<auMaterial*>(
        auClassOps::NewUnit(UnitClass("auMaterial"), nullptr, ChunkOf(package), nullptr));
    Object* engine = material->GetMdObj();
    engine->Ops()->SetName(engine, name);
    // The item: a class named blMaterial of the item's size over blObject's
    // table, as the project's material items are told apart by name.
    static spClass* kind =
        MakeTestClass("blMaterial", blObjectClass(), sizeof(blMaterial), {}, blObject::Methods());
    blObject* item = NewBuilderItem(kind, PoolOf(doc_), name, package);
    item->itsId = engine->GetId();
    for (INT32 i = 0; i < maps; ++i) {
      const std::string file = "K:\\art\\brick00" + std::to_string(i + 1) + ".bmp";
      material->MatOps()->AttachMap(material, NewMap(material, 4 << i, 4), file.c_str(), i);
    }
    material->Ops()->SetDirtyFlag(material, FALSE);
    return material;
  }
  static rnTexMap* NewMap(auMaterial* material, INT32 width, INT32 height) {
    rnTexMapClass* cls = rnTexMapClassDesc();
    return cls->Ops()->NewTexMap(cls, PoolOf(material), width, height, 32);
  }
  // A unit of the class named cls under parent, named.
  template <class Unit = auGeometry>
  Unit* NewChild(const CHAR* cls, frObject* parent, const CHAR* name) {
    auObject* unit = auClassOps::NewUnit(UnitClass(cls), parent, PoolOf(parent), nullptr);
    unit->GetMdObj()->Ops()->SetName(unit->GetMdObj(), name);
    return static_cast<Unit*>(unit);
  }

  // An object of the chunk holding a reference bound to target.
  static spObjRef NewRefTo(Pool* chunk, spHandle* target) {
    auto* owner = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), chunk));
    spObjRefTable* table = ObjRefTableOfPool(chunk);
    return table->Ops()->NewHandleRef(table, owner, target);
  }
  static ObjRefRec RefOf(Pool* chunk, spObjRef ref) {
    spObjRefTable* table = ObjRefTableOfPool(chunk);
    return *table->Ops()->GetRefPtr(table, ref);
  }
  // The top-level object of the chunk named name, or null.
  static Object* TopLevel(Pool* chunk, const CHAR* name) {
    ModelArray* models = chunk->root2;
    for (INT32 i = 0; models && i < models->GetNumElements(); ++i) {
      auto* o = static_cast<Object*>(models->Model(i)->hModel.get());
      CHAR n[blNameSize] = "";
      if (IsObject(o)) o->Ops()->GetName(o, n);
      if (name == std::string(n)) return o;
    }
    return nullptr;
  }
  blObject* ItemNamed(blPackage* package, const CHAR* name) {
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
      if (Name(c) == name) return static_cast<blObject*>(c);
    return nullptr;
  }

  UndoHistory* history_ = nullptr;
  std::vector<Pool*> chunks_;
};

// What a command may change of a unit, and its subtree: the name, the file
// name, the settings word, the geometry record (edit level, layer
// reference, start placements, constraints, drag matrix, partner) byte for
// byte, the engine object's flags, placement and material, the layer and
// the children in order. The dirty flag is left out: every application
// sets it. A material shows its maps in order (each map by its address and
// sides) with the file names of its item.
std::string UnitName(frObject* o) {
  CHAR name[kIdentSize] = "";
  o->Ops()->GetName(o, name);
  return name;
}

std::string MaterialState(auMaterial* m) {
  std::ostringstream s;
  s << UnitName(m) << " [";
  for (INT32 i = 0; i < m->MatOps()->GetNumMaps(m); ++i) {
    rnTexMap* map = m->MatOps()->GetTexMap(m, i);
    s << " " << static_cast<const void*>(map) << " " << map->txWidth << "x" << map->txHeight;
  }
  s << " ] files [";
  blObject* found = m->UnitOps()->GetBlObj(m);
  auto* item = blMaterial::IsMaterialItem(found) ? static_cast<blMaterial*>(found) : nullptr;
  for (INT32 i = 0; item && i < blMaterial::GetNumFiles(item); ++i) {
    CHAR file[blPathSize] = "";
    blMaterial::GetNthFile(item, i, file);
    s << " " << file;
  }
  s << " ]";
  return s.str();
}

std::string UnitState(frObject* o) {
  std::ostringstream s;
  CHAR text[260] = "";
  o->Ops()->GetName(o, text);
  s << text << ":" << o->GetClass()->className.get();
  o->Ops()->GetFilename(o, text);
  s << " [" << text << "]";
  auto* unit = static_cast<auObject*>(o);
  s << " settings " << unit->UnitOps()->GetLayer(unit);
  if (Object* engine = unit->GetMdObj()) s << " flags " << engine->flags;
  if (auGeometry::IsGeometry(o)) {
    auto* geometry = static_cast<auGeometry*>(o);
    const auto* bytes = reinterpret_cast<const UINT8*>(geometry);
    s << " record ";
    for (size_t i = sizeof(auObject); i < sizeof(auGeometry); ++i) {
      std::snprintf(text, sizeof text, "%02x", bytes[i]);
      s << text;
    }
    fxMat4 rel;
    geometry->GeoOps()->GetRelMatrix(geometry, &rel);
    s << " rel";
    for (const REAL* r = &rel.mXX; r <= &rel.mZ; ++r) s << " " << *r;
    if (auMaterial* m = geometry->GeoOps()->GetMaterial(geometry)) s << " material " << MaterialState(m);
    if (auLayer* l = geometry->GeoOps()->GetGeomLayer(geometry)) s << " layer " << UnitName(l);
  }
  if (frObject* c = o->Ops()->GetDownObj(o)) {
    s << " (";
    for (; c; c = c->Ops()->GetRightObj(c)) s << UnitState(c) << (c->Ops()->GetRightObj(c) ? ", " : "");
    s << ")";
  }
  return s.str();
}

TEST_F(UnitCommandsTest, EveryCommandAppliedTwiceLeavesItsUnitAsItWas) {
  // Each row edits Top(A B S) in a package of its own (S a sprite, whose
  // engine object takes a material; for the material's rows it has one of
  // two maps); MoveToPackage moves Top into a second one.
  struct Scene {
    blPackage* package;
    blPackage* dest;
    auGeometry* top;
    auGeometry* a;
    auGeometry* sprite;
    auMaterial* material;
  };
  using Maker = std::function<UndoCommand*(UnitCommandsTest&, Scene&)>;
  struct Row {
    const char* command;
    Maker make;
    bool material = false;
  };
  fxMat4 mirrorX = fxIdentityMat4;
  mirrorX.mXX = -1;
  const Row rows[] = {
      {"SetName", [](UnitCommandsTest&, Scene& s) { return new SetNameCommand(s.a, "Renamed"); }},
      {"SetFilename",
       [](UnitCommandsTest&, Scene& s) { return new SetFilenameCommand(s.a, "K:\\proj\\a.mdl"); }},
      {"SetLayer",
       [](UnitCommandsTest&, Scene& s) {
         return new SetLayerCommand(s.a, s.a->UnitOps()->GetLayer(s.a) ^ (auLayerVisible | auLayerLocked));
       }},
      {"MarkChange",
       [](UnitCommandsTest&, Scene& s) {
         auto* snapshot = static_cast<auGeometry*>(s.a->vtbl->CopyObject(s.a, PoolOf(s.a), spCOPYOWNED));
         snapshot->editLevel = geoSubEdit;
         snapshot->applyMat.mX = 7;
         return new MarkChangeCommand(s.a, snapshot);
       }},
      {"ReplaceObject",
       [](UnitCommandsTest&, Scene& s) {
         auto* copy = static_cast<auObject*>(s.a->vtbl->CopyObject(s.a, PoolOf(s.a), spCOPYOWNED));
         copy->GetMdObj()->Ops()->SetName(copy->GetMdObj(), "Replacement");
         return new ReplaceObjectCommand(s.a, copy);
       }},
      {"SetGeomLayer",
       [](UnitCommandsTest& t, Scene& s) {
         auto* layer = t.NewModelUnit(s.package, "Back", "auLayer");
         return new SetGeomLayerCommand(s.a, static_cast<auLayer*>(layer));
       }},
      {"MoveToPackage",
       [](UnitCommandsTest& t, Scene& s) -> UndoCommand* {
         return MoveToPackageCommand::Create(t.ItemNamed(s.package, "Top"), s.package, s.dest);
       }},
      {"MaterialChange",
       [](UnitCommandsTest& t, Scene& s) {
         auto* material = t.NewModelUnit(s.package, "Red", "auMaterial");
         return new MaterialChangeCommand(s.sprite, static_cast<auMaterial*>(material));
       }},
      {"EditLevel", [](UnitCommandsTest&, Scene& s) { return new EditLevelCommand(s.a, geoSubEdit); }},
      {"Mirror", [&](UnitCommandsTest&, Scene& s) { return new MirrorCommand(s.a, mirrorX); }},
      {"Constraints",
       [](UnitCommandsTest&, Scene& s) {
         geoConstraint c = s.a->constraint;
         c.lockFlags = 1 << 3;
         c.minRange[3] = 0;
         c.maxRange[3] = 10;
         return new ConstraintsCommand(s.a, c);
       }},
      {"RelMatrix",
       [](UnitCommandsTest&, Scene& s) {
         fxMat4 rel = fxIdentityMat4;
         rel.mX = 3;
         fxMat4 drag = rel;
         drag.mY = 4;
         return new RelMatrixCommand(s.a, rel, &drag);
       }},
      {"ObjectMove",
       [](UnitCommandsTest&, Scene& s) {
         return new ObjectMoveCommand(s.a, attachInfo{s.top, nullptr});
       }},
      {"ObjectInsert", [](UnitCommandsTest&, Scene& s) { return new ObjectInsertCommand(s.a); }},
      {"ObjectRemove",
       [](UnitCommandsTest& t, Scene& s) {
         auObject* loose =
             auClassOps::NewUnitPlain(t.UnitClass("auGeometry"), nullptr, PoolOf(s.top), nullptr);
         return new ObjectRemoveCommand(loose, attachInfo{s.top, s.a});
       }},
      {"ChangeClass",
       [](UnitCommandsTest& t, Scene& s) {
         return new ChangeClassCommand(s.a, t.UnitClass("auGroup"), s.a->itsMdObj->GetClass());
       }},
      {"SetProp",
       [](UnitCommandsTest&, Scene& s) {
         const moPropId level{s.a, 0, offsetof(auGeometry, editLevel), sizeof(INT32), 0, moptSimple};
         const INT32 value = geoSubEdit;
         return new SetPropCommand(s.a, &level, &value, frUpdPropChanged);
       }},
      {"AttachMap, attaching",
       [](UnitCommandsTest&, Scene& s) {
         return new AttachMapCommand(s.material, NewMap(s.material, 16, 16), "K:\\art\\extra.bmp", 1, TRUE);
       },
       true},
      {"AttachMap, detaching",
       [](UnitCommandsTest&, Scene& s) {
         return new AttachMapCommand(s.material, nullptr, "K:\\art\\brick001.bmp", 0, FALSE);
       },
       true},
      {"SwapTexMap",
       [](UnitCommandsTest&, Scene& s) {
         return new SwapTexMapCommand(s.material, NewMap(s.material, 16, 16));
       },
       true},
      {"TexMapPaint", [](UnitCommandsTest&, Scene& s) { return new TexMapPaintCommand(s.material, 1); },
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Scene scene{};
    scene.package = NewPackage("scene");
    scene.dest = NewPackage("dest");
    scene.top = static_cast<auGeometry*>(NewModelUnit(scene.package, "Top", "auGeometry"));
    scene.a = NewChild("auGeometry", scene.top, "A");
    fxMat4 placed = fxIdentityMat4;
    placed.mX = 3;
    placed.mY = 2;
    scene.a->GeoOps()->SetRelMatrix(scene.a, &placed);
    NewChild("auGeometry", scene.top, "B");
    scene.sprite = NewChild("auSprite", scene.top, "S");
    if (r.material) {
      scene.material = NewMaterial(scene.package, "Bricks", 2);
      scene.sprite->GeoOps()->SetMaterial(scene.sprite, scene.material);
    }
    // The state of every package's top level, with the subtrees.
    auto state = [&] {
      std::string s;
      for (blPackage* p : {scene.package, scene.dest})
        if (Object* top = TopLevel(ChunkOf(p), "Top"))
          s += Name(p) + ": " + UnitState(static_cast<frObject*>(top->GetAuObj())) + "\n";
      return s;
    };
    const std::string before = state();
    UndoCommandPtr command(r.make(*this, scene));
    ASSERT_NE(command, nullptr);
    command->Apply();
    EXPECT_NE(state(), before) << "the command changes nothing";
    command->Apply();
    EXPECT_EQ(state(), before);
  }
}

TEST_F(UnitCommandsTest, AMemoUndoneRightAfterItWasRecordedBringsBackTheStateItWasMadeWith) {
  auto* unit = static_cast<auGeometry*>(NewModelUnit(package_, "Ball", "auGeometry"));
  fxMat4 start = fxIdentityMat4;
  start.mX = 1;
  unit->GeoOps()->SetRelMatrix(unit, &start);
  // The start of a drag: the memo holds the placement, then the drag moves
  // the unit itself, without a command.
  history_->BeginGroup();
  FrameEditRecorder().RelMatrix(unit, &start, nullptr, TRUE);
  fxMat4 dragged = start;
  dragged.mX = 9;
  unit->GeoOps()->SetRelMatrix(unit, &dragged);
  history_->EndGroup();
  auto relX = [&] {
    fxMat4 m;
    unit->GeoOps()->GetRelMatrix(unit, &m);
    return m.mX;
  };
  EXPECT_EQ(relX(), 9);
  history_->Undo();
  EXPECT_EQ(relX(), 1);
  history_->Redo();
  EXPECT_EQ(relX(), 9);
}

// Map 1 of three taken out through the unit's UIClearPart (an
// AttachMapCommand recorded in a group of its own), then undone and redone,
// for a material clean and dirty before; the map comes back with its
// attribute record.
TEST_F(UnitCommandsTest, AMapDetachedAndUndoneIsBackAtItsPlaceWithItsNameAndTheDirtyStateAsItWas) {
  for (const BOOL dirty : {FALSE, TRUE}) {
    SCOPED_TRACE(dirty ? "dirty before" : "clean before");
    auMaterial* m = NewMaterial(NewPackage("mat"), "Bricks", 3);
    // Map 1 with an attribute record of its own.
    Material* engine = m->GetMdMaterial();
    m->MatOps()->CreateAttributes(m, FALSE);
    mdMaterialAttrs own = kDefaultMaterialAttrs;
    own.ka = 0.5f;
    own.flags = 1;
    engine->Ops()->SetNthAttr(engine, 1, &own);
    m->Ops()->SetDirtyFlag(m, dirty);
    const std::string whole = MaterialState(m);
    rnTexMap* first = m->MatOps()->GetTexMap(m, 0);
    rnTexMap* second = m->MatOps()->GetTexMap(m, 1);
    rnTexMap* third = m->MatOps()->GetTexMap(m, 2);
    history_->Clear();
    m->Ops()->UIClearPart(m, 1, 1);  // part kind 1, map 1
    ASSERT_EQ(m->MatOps()->GetNumMaps(m), 2);
    EXPECT_EQ(m->MatOps()->GetTexMap(m, 0), first);
    EXPECT_EQ(m->MatOps()->GetTexMap(m, 1), third);
    EXPECT_NE(MaterialState(m).find("files [ K:\\art\\brick001.bmp K:\\art\\brick003.bmp ]"),
              std::string::npos)
        << MaterialState(m);
    EXPECT_TRUE(m->IsDirty());
    EXPECT_EQ(m->GetModTime(), m->Ops()->GetCRC(m));

    history_->Undo();
    EXPECT_EQ(m->MatOps()->GetTexMap(m, 1), second);
    EXPECT_EQ(MaterialState(m), whole);
    EXPECT_EQ(m->IsDirty(), dirty);
    mdMaterialAttrs back{};
    engine->Ops()->GetNthAttr(engine, 1, &back);
    EXPECT_EQ(back.ka, 0.5f);
    EXPECT_EQ(back.flags, 1);

    history_->Redo();
    EXPECT_EQ(m->MatOps()->GetNumMaps(m), 2);
    EXPECT_TRUE(m->IsDirty());
  }
}

// A map painted in place after its paint command was recorded (as the
// paint transfer does): undo brings back its pixels and the dirty state
// the material had when the command was made, redo the painted pixels and
// the dirty flag. A material dirty before stays dirty after the undo: the
// edits before the painting are not saved yet.
TEST_F(UnitCommandsTest, AMapPaintUndoneBringsBackItsPixelsAndTheDirtyStateBeforeThePainting) {
  for (const BOOL dirty : {FALSE, TRUE}) {
    SCOPED_TRACE(dirty ? "dirty before" : "clean before");
    auMaterial* m = NewMaterial(NewPackage("mat"), "Bricks", 2);
    m->Ops()->SetDirtyFlag(m, dirty);
    auto pixel = [m] {
      rnTexMap* map = m->MatOps()->GetTexMap(m, 1);
      return static_cast<UINT32*>(map->Ops()->GetDataPtr(map));
    };
    *pixel() = 0xFF102030u;
    history_->Clear();
    history_->BeginGroup();
    FrameEditRecorder().TexMapPaintMemo(m, 1);
    *pixel() = 0xFFA0B0C0u;
    m->Ops()->SetDirtyFlag(m, TRUE);
    history_->EndGroup();

    history_->Undo();
    EXPECT_EQ(*pixel(), 0xFF102030u);
    EXPECT_EQ(m->IsDirty(), dirty);
    history_->Redo();
    EXPECT_EQ(*pixel(), 0xFFA0B0C0u);
    EXPECT_TRUE(m->IsDirty());
  }
}

TEST_F(UnitCommandsTest, AMovedObjectTakesTheDocumentsReferencesAlongAndUndoBringsThemBack) {
  for (const bool withUnit : {true, false}) {
    SCOPED_TRACE(withUnit ? "a unit" : "an engine object without a unit");
    blPackage* from = NewPackage("from");
    blPackage* dest = NewPackage("dest");
    blPackage* other = NewPackage("other");
    Object* original;
    if (withUnit) {
      original = NewModelUnit(from, "Box")->GetMdObj();
    } else {
      original = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), ChunkOf(from)));
      original->Ops()->SetName(original, "Box");
      auPoolAddTopLevel(original);
      Item("Box", "blGeometry", from)->itsId = original->GetId();
    }
    blObject* item = ItemNamed(from, "Box");
    // References from the source's, the target's and a third package's pools.
    struct Ref {
      Pool* chunk;
      spObjRef ref;
    };
    const std::vector<Ref> refs = {{ChunkOf(from), NewRefTo(ChunkOf(from), original)},
                                   {ChunkOf(dest), NewRefTo(ChunkOf(dest), original)},
                                   {ChunkOf(other), NewRefTo(ChunkOf(other), original)}};
    for (const Ref& r : refs) ASSERT_NE(r.ref, 0);

    // Moved in an undo group of its own; the item goes along, last in the
    // target, and comes back to its place.
    Item("After", "blGeometry", from);
    history_->BeginGroup();
    FrameEditRecorder().MoveToPackage(item, from, dest);
    history_->EndGroup();
    Object* copy = TopLevel(ChunkOf(dest), "Box");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    EXPECT_EQ(dest->Ops()->GetDownObj(dest), item);
    EXPECT_EQ(item->BlOps()->GetObject(item), copy);
    auto* copyUnit = static_cast<frObject*>(copy->GetAuObj());
    auto* unit = static_cast<frObject*>(original->GetAuObj());
    EXPECT_EQ(copyUnit ? copyUnit->GetClass() : nullptr, unit ? unit->GetClass() : nullptr);
    EXPECT_EQ(TopLevel(ChunkOf(from), "Box"), nullptr);

    auto expectBoundTo = [&](Object* target) {
      for (const Ref& r : refs) {
        SCOPED_TRACE(r.chunk == ChunkOf(from) ? "source" : r.chunk == ChunkOf(dest) ? "target" : "third");
        const ObjRefRec rec = RefOf(r.chunk, r.ref);
        EXPECT_EQ(rec.itsHandle.get(), target);
        // Bound in its own pool only where the target lies there.
        EXPECT_EQ((rec.itsFlags & orfSamePackage) != 0, PoolOf(target) == r.chunk);
      }
    };
    expectBoundTo(copy);
    // Undo, redo and undo again: the same two objects trade places.
    history_->Undo();
    EXPECT_EQ(TopLevel(ChunkOf(from), "Box"), original);
    EXPECT_EQ(TopLevel(ChunkOf(dest), "Box"), nullptr);
    EXPECT_EQ(Name(from->Ops()->GetDownObj(from)), "Box");
    EXPECT_EQ(item->BlOps()->GetObject(item), original);
    expectBoundTo(original);
    history_->Redo();
    EXPECT_EQ(TopLevel(ChunkOf(dest), "Box"), copy);
    EXPECT_EQ(TopLevel(ChunkOf(from), "Box"), nullptr);
    expectBoundTo(copy);
    history_->Undo();
    expectBoundTo(original);

    // The command kept both chunks loaded; gone, it gives the loads back
    // and the target's pool is marked changed.
    EXPECT_EQ(Loads(from), 2u);
    EXPECT_EQ(Loads(dest), 2u);
    ChunkOf(dest)->flags &= ~static_cast<UINT32>(poolfChanged);
    history_->Clear();
    EXPECT_EQ(Loads(from), 1u);
    EXPECT_EQ(Loads(dest), 1u);
    EXPECT_NE(ChunkOf(dest)->flags & poolfChanged, 0u);
    EXPECT_EQ(TopLevel(ChunkOf(from), "Box"), original);
  }
}

// The name-conflict query's answer for every asked move.
INT32 g_conflictAnswer = 0;
INT32 g_conflictsAsked = 0;
INT32 AnswerConflict(blObject*, blObject*, blPackage*) {
  ++g_conflictsAsked;
  return g_conflictAnswer;
}

TEST_F(UnitCommandsTest, AMoveIntoAPackageWithTheSameNameFollowsTheConflictAnswer) {
  struct Row {
    const char* what;
    bool clash;  // the target has an item "Box" already
    INT32 answer;
    bool moved;        // the object lies in the target afterwards
    bool sourceKeeps;  // ... and in the source
    bool targetItem;   // the target's own item stays
    INT32 undoGroups;  // recorded
  };
  const Row rows[] = {
      {"no clash: moved without asking", false, 0, true, false, false, 1},
      {"clash answered keep: the moved one is deleted", true, blConflictKeep, false, false, true, 1},
      {"clash answered replace: the target's goes", true, blConflictReplace, true, false, false, 1},
      {"clash answered otherwise: nothing", true, 2, false, true, true, 0},
  };
  const blAppAccess access{nullptr, AnswerConflict, nullptr};
  SetBuilderAppAccess(&access);
  // Whether the item is a child of the package (compared by address only:
  // a deleted item lives on in its command, out of the tree).
  auto isChild = [](blPackage* package, blObject* item) {
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
      if (c == item) return true;
    return false;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    history_->Clear();
    g_conflictAnswer = r.answer;
    g_conflictsAsked = 0;
    blPackage* from = NewPackage("from");
    blPackage* to = NewPackage("to");
    NewModelUnit(from, "Box");
    blObject* existing = r.clash ? Item("Box", "blGeometry", to) : nullptr;
    blObject* item = ItemNamed(from, "Box");
    item->BlOps()->UIMoveToNewPackage(item, to);
    EXPECT_EQ(g_conflictsAsked, r.clash ? 1 : 0);
    EXPECT_EQ(TopLevel(ChunkOf(to), "Box") != nullptr, r.moved);
    EXPECT_EQ(TopLevel(ChunkOf(from), "Box") != nullptr, r.sourceKeeps);
    if (existing) EXPECT_EQ(isChild(to, existing), r.targetItem);
    // The moved item goes along (a deleted one is not looked at again).
    if (r.moved) EXPECT_TRUE(isChild(to, item));
    EXPECT_EQ(history_->undoStack.Count(), r.undoGroups);
    // One undo takes the whole move back.
    history_->Undo();
    EXPECT_NE(TopLevel(ChunkOf(from), "Box"), nullptr);
    EXPECT_EQ(TopLevel(ChunkOf(to), "Box"), nullptr);
    if (existing) EXPECT_TRUE(isChild(to, existing));
    if (r.moved || r.sourceKeeps) EXPECT_TRUE(isChild(from, item));
  }
}

// Items cleared from a package in one undo group (UIClearPart, kind 1, as
// the project window's Clear does) come back on undo in their places among
// their siblings: the same items, with their own fields, naming their
// objects again; redo takes them out again.
TEST_F(UnitCommandsTest, ClearedItemsComeBackInTheirPlacesAmongTheirSiblings) {
  struct Row {
    const char* what;
    std::vector<const char*> cleared;  // in the order cleared
    const char* after;                 // the package's items after the clear
  };
  const Row rows[] = {
      {"the first", {"A"}, "B C D"},
      {"one in the middle", {"B"}, "A C D"},
      {"the last", {"D"}, "A B C"},
      {"two side by side, the left one first", {"B", "C"}, "A D"},
      {"two apart, the right one first", {"C", "A"}, "B D"},
      {"all of them", {"A", "B", "C", "D"}, ""},
  };
  auto children = [](blPackage* package) {
    std::vector<frObject*> items;
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
      items.push_back(c);
    return items;
  };
  auto names = [&](blPackage* package) {
    std::string text;
    for (frObject* c : children(package)) text += (text.empty() ? "" : " ") + Name(c);
    return text;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    history_->Clear();
    blPackage* package = NewPackage("p");
    for (const CHAR* name : {"A", "B", "C", "D"}) NewModelUnit(package, name);
    ItemNamed(package, "C")->excludeWeb = TRUE;
    const std::vector<frObject*> before = children(package);
    ASSERT_EQ(names(package), "A B C D");
    const UINT32 docRefs = PoolOf(doc_)->refCount;

    history_->BeginGroup();
    for (const CHAR* name : r.cleared) {
      blObject* item = ItemNamed(package, name);
      item->Ops()->UIClearPart(item, 1, -1);
    }
    history_->EndGroup();
    EXPECT_EQ(names(package), r.after);
    for (const CHAR* name : r.cleared) EXPECT_EQ(TopLevel(ChunkOf(package), name), nullptr) << name;

    for (const bool again : {false, true}) {
      SCOPED_TRACE(again ? "undone again" : "undone");
      history_->Undo();
      EXPECT_EQ(children(package), before);
      EXPECT_EQ(names(package), "A B C D");
      EXPECT_TRUE(ItemNamed(package, "C")->excludeWeb);
      for (frObject* c : children(package)) {
        auto* item = static_cast<blObject*>(c);
        EXPECT_EQ(item->BlOps()->GetObject(item), TopLevel(ChunkOf(package), Name(c).c_str())) << Name(c);
      }
      if (again) break;
      history_->Redo();
      EXPECT_EQ(names(package), r.after);
    }
    // Redone and then forgotten: the commands let go of the items they
    // held and of the references on the project's pool.
    history_->Redo();
    history_->Clear();
    EXPECT_EQ(names(package), r.after);
    EXPECT_EQ(PoolOf(doc_)->refCount, docRefs);
  }
}

TEST_F(UnitCommandsTest, AnItemWithoutAnObjectRefusesTheMoveWith4AndLeavesNothingLoaded) {
  blPackage* dest = NewPackage("dest");
  blObject* item = Item("Ghost");  // no object of its id in the chunk
  item->itsId = 999;
  const auto [code, message] = RaisedWithMessage([&] { item->BlOps()->UIMoveToNewPackage(item, dest); });
  EXPECT_EQ(code, exErrInvalidParam);
  EXPECT_EQ(history_->undoStack.Count(), 0);
  EXPECT_EQ(history_->depth, 0);
  EXPECT_EQ(Loads(package_), 1u);
  EXPECT_EQ(Loads(dest), 1u);
  EXPECT_EQ(ItemNamed(package_, "Ghost"), item);
}

}  // namespace
