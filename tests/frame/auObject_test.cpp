// Authoring units over their engine objects, made through their class
// descriptors in a host that registers every class: names from the shared
// counter and names made unique (also when every number to 1000 is taken),
// renaming to the same name, a failed making that releases what it made,
// the unit classes' rows and their engine classes, the action type names,
// the settings word, removing units by class and action type, and finding
// a unit by name below a hidden one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/spObjRefTable.h"
#include "core/spHandleTestKit.h"
#include "frame/DigiModel.h"
#include "frame/IKGeom.h"
#include "frame/auActBox.h"
#include "frame/auBBox.h"
#include "frame/auBeCompound.h"
#include "frame/auBeCue.h"
#include "frame/auBeKey.h"
#include "frame/auBeSound.h"
#include "frame/auBeWarp.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auCursor3.h"
#include "frame/auGeometry.h"
#include "frame/auLink.h"
#include "frame/auModel.h"
#include "frame/auMorph.h"
#include "frame/auParticle.h"
#include "frame/auPoly.h"
#include "frame/auPolyBase.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/auSound.h"
#include "frame/auSprite.h"
#include "frame/auSubMap.h"
#include "frame/auUnitOps.h"
#include "frame/auWing.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"
#include "support/TestHost.h"

namespace {

// A host whose class table holds every class, and a pool for the units.
class UnitFixture : public testing::Test {
 protected:
  UnitFixture() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
  }
  ~UnitFixture() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  spClass* Find(const char* name) const {
    spClassTable* t = host_->GetSpClassTable();
    return t->Ops()->FindClassByName(t, name);
  }
  auClass* UnitClass(const char* name) const { return static_cast<auClass*>(Find(name)); }
  auObject* NewUnit(const char* className, frObject* parent = nullptr) {
    return auClassOps::NewUnit(UnitClass(className), parent, pool_, nullptr);
  }
  auObject* Named(const char* className, const char* name, frObject* parent = nullptr) {
    auObject* u = NewUnit(className, parent);
    u->Ops()->SetName(u, name);
    return u;
  }
  static std::string NameOf(frObject* u) {
    CHAR name[64] = "";
    u->Ops()->GetName(u, name);
    return name;
  }
  // Blocks of the pool still referenced.
  INT32 LiveBlocks() const {
    INT32 n = 0;
    mmBlockWalker walk(host_->GetMmSys()->heap);
    while (mmBlockHeader* h = walk.Next()) n += h->refCount != 0 && h->pool.get() == pool_;
    return n;
  }

  spInstance* host_;
  Pool* pool_ = nullptr;
};

TEST_F(UnitFixture, NewUnitsAreNamedAfterTheirEngineClassFromOneSharedCounter) {
  const INT32 n = auObject::GetNameCounter();
  auObject* geometry = NewUnit("auGeometry");
  auObject* box = NewUnit("auActBox", geometry);
  EXPECT_EQ(NameOf(geometry), "Geometry" + std::to_string(n + 1));
  EXPECT_EQ(NameOf(box), "Box" + std::to_string(n + 2));
  // The engine objects are linked both ways; the box is the geometry's
  // child, the geometry a top-level object of the pool.
  EXPECT_EQ(geometry->GetMdObj()->itsAuObj.get(), geometry);
  EXPECT_EQ(geometry->Ops()->GetDownObj(geometry), box);
  EXPECT_EQ(box->Ops()->GetUpObj(box), geometry);
  EXPECT_EQ(box->GetMdObj()->hParent.get(), geometry->GetMdObj());
  ModelArray* models = pool_->root2;
  ASSERT_NE(models, nullptr);
  EXPECT_TRUE(models->Ops()->FindModel(models, geometry->itsMdObj));
  EXPECT_FALSE(models->Ops()->FindModel(models, box->itsMdObj));
}

// Renaming on a clash: the end number (1 to 3 digits) plus 1, else 1;
// names are compared case-sensitively; a renamed name that clashes again is
// renamed again.
TEST_F(UnitFixture, ForceUniqueNameRenamesOnAClash) {
  struct Case {
    std::vector<const char*> others;
    const char* name;
    const char* renamed;
  };
  const Case cases[] = {
      {{"Box"}, "Box", "Box1"},         {{"Box7"}, "Box7", "Box8"}, {{"Box1234"}, "Box1234", "Box1"},
      {{"Box", "Box1"}, "Box", "Box2"}, {{"box"}, "Box", "Box"},    {{"Box8"}, "Box", "Box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pool* old = pool_;
    pool_ = host_->GetMmSys()->vtbl->NewPool(host_->GetMmSys());
    for (const char* other : c.others) Named("auActBox", other);
    auObject* unit = Named("auActBox", c.name);
    unit->Ops()->ForceUniqueName(unit);
    EXPECT_EQ(NameOf(unit), c.renamed);
    pool_->vtbl->Release(pool_);
    pool_ = old;
  }
}

// With Box and Box1 to Box1000 taken, the renaming went round from Box1000
// to Box1 for ever; after a full turn the number above the largest in use
// is taken.
TEST_F(UnitFixture, ForceUniqueNameAfterAFullTurnTakesTheNumberAboveTheLargest) {
  Named("auActBox", "Box");
  for (INT32 i = 1; i <= 1000; ++i) Named("auActBox", ("Box" + std::to_string(i)).c_str());
  auObject* unit = Named("auActBox", "Box");
  unit->Ops()->ForceUniqueName(unit);
  EXPECT_EQ(NameOf(unit), "Box1001");
}

// A copy of a unit gets a copy of the engine object, linked both ways and
// out of any tree; releasing a unit releases its engine object and takes it
// out of the pool's top-level objects.
TEST_F(UnitFixture, ACopyHasItsOwnEngineObjectAndTheUnitReleasesIt) {
  // The pool's string table and model array come with the first unit.
  auObject* first = Named("auGeometry", "First");
  first->vtbl->Release(first);
  const INT32 before = LiveBlocks();
  auObject* parent = Named("auGeometry", "Parent");
  auObject* unit = Named("auActBox", "Crate", parent);
  auto* copy = static_cast<auObject*>(unit->vtbl->CopyObject(unit, pool_, spCOPYOWNED));
  ASSERT_NE(copy, nullptr);
  Object* engine = copy->GetMdObj();
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(engine, unit->GetMdObj());
  EXPECT_EQ(engine->itsAuObj.get(), copy);
  EXPECT_EQ(engine->hParent.get(), nullptr);
  EXPECT_EQ(NameOf(copy), "Crate");
  EXPECT_EQ(copy->Ops()->GetUpObj(copy), nullptr);
  copy->vtbl->Release(copy);

  spHandle* parentEngine = parent->itsMdObj;
  unit->Ops()->HDispose(unit);
  EXPECT_EQ(parent->Ops()->GetDownObj(parent), nullptr);
  parent->vtbl->Release(parent);
  ModelArray* models = pool_->root2;
  EXPECT_FALSE(models && models->Ops()->FindModel(models, parentEngine));
  EXPECT_EQ(LiveBlocks(), before);
}

TEST_F(UnitFixture, RenamingToTheSameNameLeavesTheUnitClean) {
  auObject* unit = Named("auGeometry", "Gem");
  unit->Ops()->SetDirtyFlag(unit, FALSE);
  unit->Ops()->SetName(unit, "Gem");
  EXPECT_FALSE(unit->IsDirty());
  unit->Ops()->SetName(unit, "gem");
  EXPECT_EQ(NameOf(unit), "gem");
  EXPECT_TRUE(unit->IsDirty());
}

// An engine class whose Init gives its block back and raises 1, as a class
// whose Init fails does.
spClass* FailingEngineClass() {
  static const spHandleMethods* methods = [] {
    spHandleMethods t = *Object::Methods();
    t.Init = [](spHandle* self) {
      Pool* pool = PoolOf(self);
      pool->vtbl->ReleaseBlock(pool, self);
      exTHROW(exErrOutOfMemory);
    };
    return MakeStaticTable(t);
  }();
  static spClass* cls = [] {
    spClass* c = spClass::Create(methods, "FailingObject", "Object", sizeof(Object), nullptr);
    c->superClass = ObjectClass();
    return c;
  }();
  return cls;
}

// A unit descriptor without a resolved engine class, or with an engine
// object that cannot be made: the error reaches the caller and the pool
// holds no more blocks than before.
TEST_F(UnitFixture, AFailedNewUnitReleasesWhatItMade) {
  auClass* noEngine =
      auClass::Create(auObject::Methods(), "auUnresolved", "auObject", "NoSuchClass", sizeof(auObject));
  noEngine->superClass = Find("auObject");
  struct Case {
    const char* what;
    auClass* cls;
    spClass* modelClass;
    INT32 code;
  };
  const Case cases[] = {
      {"no engine class", noEngine, nullptr, exErrInvalidParam},
      {"the engine object fails", UnitClass("auObject"), FailingEngineClass(), exErrOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool plain : {false, true}) {
      const INT32 before = LiveBlocks();
      const INT32 code = RaisedCode([&] {
        if (plain)
          auClassOps::NewUnitPlain(c.cls, nullptr, pool_, c.modelClass);
        else
          auClassOps::NewUnit(c.cls, nullptr, pool_, c.modelClass);
      });
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(LiveBlocks(), before);
    }
  }
}

// Every unit class: its row under its base class, with its engine class
// resolved by name, and a method table that holds auObject's operations,
// and the geometry unit's below auGeometry.
TEST_F(UnitFixture, UnitClassRowsResolveTheirEngineClasses) {
  struct Row {
    const char* name;
    const char* base;
    const char* engine;
  };
  // clang-format off
  const Row rows[] = {
      // class         base            engine class
      {"auObject",     "frObject",     "Object"},
      {"auGeometry",   "auObject",     "Geometry"},
      {"auGroup",      "auGeometry",   "Geometry"},
      {"auModel",      "auGeometry",   "Geometry"},
      {"DigiModel",    "auModel",      "World"},
      {"auGround",     "auGeometry",   "Ground"},
      {"auRnView",     "auGeometry",   "Camera"},
      {"dgRnView",     "auRnView",     "Camera"},
      {"dgRnCamera",   "dgRnView",     "Camera"},
      {"auActBox",     "auGeometry",   "Box"},
      {"auProxy",      "auActBox",     "Proxy"},
      {"auSubMap",     "auActBox",     "SubMap"},
      {"auMaqBox",     "auActBox",     "Box"},
      {"auPolyBase",   "auGeometry",   "Geometry"},
      {"auPoly",       "auPolyBase",   "Poly"},
      {"auBBox",       "auPoly",       "Poly"},
      {"auCursor3",    "auPoly",       "Poly"},
      {"auCube",       "auPoly",       "Poly"},
      {"auWing",       "auPolyBase",   "Wing"},
      {"auLink",       "auGeometry",   "Link"},
      {"auSprite",     "auGeometry",   "mdSprite"},
      {"auParticle",   "auGeometry",   "Particle"},
      {"auMorph",      "auGeometry",   "Morph"},
      {"IKGeom",       "auGeometry",   "Geometry"},
      {"auLight",      "auGeometry",   "Light"},
      {"auDeformer",   "auGeometry",   "Deformer"},
      {"auSkindef",    "auDeformer",   "Skindef"},
      {"auTransform",  "auGeometry",   "Transform"},
      {"auLayer",      "auObject",     "Object"},
      {"auBehavior",   "auObject",     "Behavior"},
      {"auBeKey",      "auBehavior",   "Behavior"},
      {"auBeXform",    "auBeKey",      "BeXform"},
      {"auBeCompound", "auBeKey",      "BeCompound"},
      {"auBeSound",    "auBeKey",      "BeSound"},
      {"auBeWarp",     "auBeKey",      "BeWarp"},
      {"auBeCue",      "auBeKey",      "BeCue"},
      {"auBeScript",   "auBeKey",      "BeScript"},
      {"auBeTexture",  "auBeKey",      "BeTexture"},
      {"auBeTask",     "auObject",     "BeTask"},
      {"auMaterial",   "auObject",     "Material"},
      {"auSound",      "auObject",     "Sound"},
      {"auScript",     "auObject",     "Script"},
      {"auPhoneme",    "auObject",     "Phoneme"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auClass* cls = UnitClass(row.name);
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->superClass.get(), nullptr);
    EXPECT_STREQ(cls->superClass->className.get(), row.base);
    ASSERT_NE(cls->engineClass.get(), nullptr);
    EXPECT_EQ(cls->engineClass.get(), Find(row.engine));
    UINT32 slots = 0;
    MethodTableInfos(cls->MethodTable(), &slots);
    EXPECT_EQ(slots, IsKindNamed(cls, "DigiModel")      ? spSlotList<DigiModelMethods>::kCount
                     : IsKindNamed(cls, "auCursor3")    ? spSlotList<auCursor3Methods>::kCount
                     : IsKindNamed(cls, "auParticle")   ? spSlotList<auParticleMethods>::kCount
                     : IsKindNamed(cls, "auSprite")     ? spSlotList<auSpriteMethods>::kCount
                     : IsKindNamed(cls, "IKGeom")       ? spSlotList<IKGeomMethods>::kCount
                     : IsKindNamed(cls, "auLink")       ? spSlotList<auLinkMethods>::kCount
                     : IsKindNamed(cls, "auWing")       ? spSlotList<auWingMethods>::kCount
                     : IsKindNamed(cls, "auProxy")      ? spSlotList<auProxyMethods>::kCount
                     : IsKindNamed(cls, "auSubMap")     ? spSlotList<auSubMapMethods>::kCount
                     : IsKindNamed(cls, "auBBox")       ? spSlotList<auBBoxMethods>::kCount
                     : IsKindNamed(cls, "auMorph")      ? spSlotList<auMorphMethods>::kCount
                     : IsKindNamed(cls, "dgRnCamera")   ? spSlotList<dgRnCameraMethods>::kCount
                     : IsKindNamed(cls, "dgRnView")     ? spSlotList<dgRnViewMethods>::kCount
                     : IsKindNamed(cls, "auRnView")     ? spSlotList<auRnViewMethods>::kCount
                     : IsKindNamed(cls, "auActBox")     ? spSlotList<auActBoxMethods>::kCount
                     : IsKindNamed(cls, "auModel")      ? spSlotList<auModelMethods>::kCount
                     : IsKindNamed(cls, "auPoly")       ? spSlotList<auPolyMethods>::kCount
                     : IsKindNamed(cls, "auMaterial")   ? spSlotList<auMaterialMethods>::kCount
                     : IsKindNamed(cls, "auSound")      ? spSlotList<auSoundMethods>::kCount
                     : IsKindNamed(cls, "auBeXform")    ? spSlotList<auBeXformMethods>::kCount
                     : IsKindNamed(cls, "auBeSound")    ? spSlotList<auBeSoundMethods>::kCount
                     : IsKindNamed(cls, "auBeCompound") ? spSlotList<auBeCompoundMethods>::kCount
                     : IsKindNamed(cls, "auBeWarp")     ? spSlotList<auBeWarpMethods>::kCount
                     : IsKindNamed(cls, "auBeCue")      ? spSlotList<auBeCueMethods>::kCount
                     : IsKindNamed(cls, "auBeKey")      ? spSlotList<auBeKeyMethods>::kCount
                     : IsKindNamed(cls, "auBehavior")   ? spSlotList<auBehaviorMethods>::kCount
                     : IsKindNamed(cls, "auPolyBase")   ? spSlotList<auPolyBaseMethods>::kCount
                     : IsKindNamed(cls, "auGeometry")   ? spSlotList<auGeometryMethods>::kCount
                                                        : spSlotList<auObjectMethods>::kCount);
  }
}

// The names of types 0 to 18, none beyond; cut to the buffer's size.
TEST_F(UnitFixture, ActionTypeNames) {
  struct Case {
    INT32 type;
    INT32 maxsize;  // bytes of the buffer
    const char* name;
  };
  const Case cases[] = {
      {0, 64, ""},      {1, 64, "Nav"},    {2, 64, "Type1"}, {6, 64, "Type5"}, {7, 64, "RgnBox"},
      {9, 64, "Hider"}, {13, 64, "Team4"}, {16, 64, "Prop"}, {17, 64, "Sep"},  {18, 64, ""},
      {19, 64, ""},     {-1, 64, ""},      {8, 5, "PrxB"},   {8, 2, "P"},      {8, 1, ""},
  };
  auObject* unit = NewUnit("auObject");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " in " << c.maxsize);
    CHAR text[64];
    std::memset(text, 'x', sizeof text);
    unit->UnitOps()->GetActionTypeString(unit, c.type, text, c.maxsize);
    EXPECT_STREQ(text, c.name);
  }
}

// Bit 0 shows or hides the engine object; a geometry unit's edit level
// follows bit 1 and its locked level shows as bit 1. IsSet: a shared bit,
// or no bits asked for.
TEST_F(UnitFixture, SettingsWord) {
  auObject* plain = NewUnit("auObject");
  auObject* geometry = NewUnit("auGeometry");
  struct Case {
    auObject* unit;
    UINT32 settings;
    UINT32 layer;
    bool invisible;
    INT32 editLevel;  // the geometry unit's after the change
  };
  const Case cases[] = {
      {plain, 0, 0, true, geoObjectEdit},
      {plain, auLayerVisible | auLayerLocked, auLayerVisible, false, geoObjectEdit},
      {geometry, auLayerLocked, auLayerLocked, true, geoLocked},
      {geometry, auLayerVisible, auLayerVisible, false, geoObjectEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(c.unit) << " " << c.settings);
    c.unit->UnitOps()->SetLayer(c.unit, c.settings);
    EXPECT_EQ(c.unit->UnitOps()->GetLayer(c.unit), c.layer);
    EXPECT_EQ((c.unit->GetObjFlags() & mdOBJ_INVISIBLE) != 0, c.invisible);
    EXPECT_EQ(static_cast<auGeometry*>(geometry)->editLevel, c.editLevel);
  }

  // The geometry unit is visible and not locked now.
  struct IsSetCase {
    UINT32 layer;
    BOOL set;
  };
  for (const IsSetCase& c :
       {IsSetCase{0, TRUE}, IsSetCase{auLayerVisible, TRUE}, IsSetCase{auLayerLocked, FALSE},
        IsSetCase{auLayerVisible | auLayerLocked, TRUE}}) {
    mdObjSettings settings{c.layer, TRUE};
    EXPECT_EQ(geometry->UnitOps()->IsSet(geometry, &settings), c.set) << c.layer;
  }
}

// A unit that logs the messages it is sent ("<name>:<message>", and the
// parent's name of message 17).
std::vector<std::string>& MessageLog() {
  static std::vector<std::string> log;
  return log;
}

const auObjectMethods* LoggingUnitMethods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t = *auObject::Methods();
    t.HandleMessage = [](frObject* self, INT32 message, INT32, INT32, void* data) -> INT32 {
      CHAR name[64] = "";
      self->Ops()->GetName(self, name);
      std::string line = std::string(name) + ":" + std::to_string(message);
      if (message == auMsgAttachUnder && data) {
        auto* target = static_cast<frObject*>(data);
        CHAR targetName[64] = "";
        target->Ops()->GetName(target, targetName);
        line += ">" + std::string(targetName);
      }
      MessageLog().push_back(line);
      return 0;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// Removing the units of one class and action type: a box of type 7 hands
// its children to its parent and removes itself; a box of type 0 and a
// unit of another class stay. The action type once matched only type 0.
TEST_F(UnitFixture, RemovingUnitsOfAClassAndActionType) {
  auClass* logBox = auClass::Create(LoggingUnitMethods(), "LogBox", "auActBox", "Box", sizeof(auActBox));
  logBox->superClass = Find("auActBox");
  logBox->engineClass = Find("Box");
  auto make = [&](auClass* cls, const char* name, frObject* parent, UINT32 type) {
    auObject* u = auClassOps::NewUnit(cls, parent, pool_, nullptr);
    u->Ops()->SetName(u, name);
    u->SetActionType(type);
    return u;
  };
  auObject* root = make(logBox, "root", nullptr, 0);
  auObject* region = make(logBox, "region", root, 7);
  make(logBox, "inner", region, 0);
  make(UnitClass("auGeometry"), "plain", region, 7);
  make(logBox, "other", root, 0);
  MessageLog().clear();
  root->UnitOps()->HUIRemoveObjectType(root, logBox, 7);
  EXPECT_EQ(MessageLog(), (std::vector<std::string>{"inner:17>root", "region:1"}));
}

// A unit is found by its exact name below a hidden unit, which itself is
// not found; the name is cleared once found.
TEST_F(UnitFixture, HFindSearchesBelowAHiddenUnit) {
  auObject* root = Named("auGeometry", "Root");
  auObject* hidden = Named("auGeometry", "Hidden", root);
  auObject* target = Named("auGeometry", "Target", hidden);
  Named("auGeometry", "After", root);
  hidden->SetObjFlags(hidden->GetObjFlags() | mdOBJ_INVISIBLE);
  struct Case {
    const char* sought;
    frObject* found;
  };
  for (const Case& c : {Case{"Target", target}, Case{"Hidden", nullptr}, Case{"target", nullptr}}) {
    SCOPED_TRACE(c.sought);
    frSelect select;
    CHAR name[64];
    std::strcpy(name, c.sought);
    INT32 found = 0;
    root->UnitOps()->HFind(root, FIND_OBJECT_NAME, name, &found, &select);
    EXPECT_EQ(select.entry.object.get(), c.found);
    EXPECT_EQ(found, c.found ? 1 : 0);
    EXPECT_EQ(name[0] == 0, c.found != nullptr);
    if (c.found) EXPECT_EQ(select.entry.kind, kPartObject);
  }
}

// A project tree item for UIClearRefs: the document or a package, with
// the pool its chunk lends.
struct ClearRefsItem : frObject {
  ptr32<frObject> down;
  ptr32<frObject> right;
  ptr32<Pool> chunk;

  static ClearRefsItem* Of(frObject* o) { return static_cast<ClearRefsItem*>(o); }
  static const frObjectMethods* Methods() {
    static const frObjectMethods* table = [] {
      frObjectMethods t = *frObject::Methods();
      t.GetDownObj = [](frObject* self) -> frObject* { return Of(self)->down; };
      t.GetRightObj = [](frObject* self) -> frObject* { return Of(self)->right; };
      return MakeStaticTable(t);
    }();
    return table;
  }
  static blDoc*& Doc() {
    static blDoc* doc = nullptr;
    return doc;
  }
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
};

// In each package of the unit's document, the reference fields whose entry
// names the unit's engine object and is bound to it or not yet bound become
// null; a reference to another name or bound elsewhere stays. Every chunk
// lent is given back.
TEST_F(UnitFixture, UIClearRefsNullsTheReferencesToTheEngineObjectInTheProject) {
  auObject* crate = Named("auActBox", "Crate");
  auObject* elsewhere = Named("auActBox", "Elsewhere");
  spClass* itemClass =
      MakeTestClass("ClearRefsItem", spHandleClass(), sizeof(ClearRefsItem), {}, ClearRefsItem::Methods());
  spClass* packageClass =
      MakeTestClass("blPackage", itemClass, sizeof(ClearRefsItem), {}, ClearRefsItem::Methods());
  spClass* holderClass = MakeTestClass("RefHolder", spHandleClass(), 12, {ObjRefEntry(4), ObjRefEntry(8)});
  auto* doc = static_cast<ClearRefsItem*>(NewObject(itemClass, pool_));
  ClearRefsItem* packages[2];
  spHandle* holders[2];
  spObjRef refs[2][2];
  for (INT32 i = 0; i < 2; ++i) {
    packages[i] = static_cast<ClearRefsItem*>(NewObject(packageClass, pool_));
    Pool* chunk = host_->GetMmSys()->vtbl->NewPool(host_->GetMmSys());
    packages[i]->chunk = chunk;
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), chunk);
    holders[i] = NewObject(holderClass, chunk);
    refs[i][0] = ObjRefTableOfPool(chunk)->Ops()->NewRefEx(ObjRefTableOfPool(chunk), holders[i], "Crate", "",
                                                           0, nullptr);
    refs[i][1] = ObjRefTableOfPool(chunk)->Ops()->NewRefEx(ObjRefTableOfPool(chunk), holders[i], "Other", "",
                                                           0, nullptr);
    Word(holders[i], 4) = static_cast<UINT32>(refs[i][0]);
    Word(holders[i], 8) = static_cast<UINT32>(refs[i][1]);
  }
  doc->down = packages[0];
  packages[0]->right = packages[1];
  // The second package's Crate is another object of that name.
  spObjRefTable* second = ObjRefTableOfPool(packages[1]->chunk);
  second->Ops()->SetRefObj(second, refs[1][0], elsewhere->itsMdObj);

  ClearRefsItem::Doc() = reinterpret_cast<blDoc*>(doc);
  frBuilderAccess builder = FrameBuilderAccess();
  builder.GetBlDoc = [](auObject*) { return ClearRefsItem::Doc(); };
  builder.FindObject = [](blDoc*, spHandle*) -> blObject* { return nullptr; };  // the packages hold no items
  builder.LoadChunk = [](blPackage* package) -> Pool* {
    ClearRefsItem::Log().push_back("load");
    return ClearRefsItem::Of(reinterpret_cast<frObject*>(package))->chunk;
  };
  builder.UnloadChunk = [](blPackage*) { ClearRefsItem::Log().push_back("unload"); };
  const frBuilderAccess* savedBuilder = SetFrameBuilderAccess(&builder);
  ClearRefsItem::Log().clear();

  crate->UnitOps()->UIClearRefs(crate);
  EXPECT_EQ(Word(holders[0], 4), 0u);
  EXPECT_EQ(Word(holders[0], 8), static_cast<UINT32>(refs[0][1]));
  EXPECT_EQ(Word(holders[1], 4), static_cast<UINT32>(refs[1][0]));
  EXPECT_EQ(Word(holders[1], 8), static_cast<UINT32>(refs[1][1]));
  EXPECT_EQ(ClearRefsItem::Log(), (std::vector<std::string>{"load", "unload", "load", "unload"}));

  SetFrameBuilderAccess(savedBuilder);
  for (ClearRefsItem* package : packages) package->chunk->vtbl->Release(package->chunk);
}

}  // namespace
