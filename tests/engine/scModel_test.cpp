// The model module (service 25) as scripts reach it: an assembled script
// method loads the module from BUILTINS and calls one of its slots. A small
// scene in the test's pool (an object Bob, behaviours, a tree, tasks) and a
// document of three packages show the look-ups; words that name no object,
// pool or text raise 17.
#include "script/scModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "platform/Paths.h"
#include "support/BuiltinCallHost.h"
#include "support/FileTestHost.h"

namespace {

enum ModelSlot : UINT32 {
  kGetModelArray = 18,
  kGetRefTable,
  kGetRefObj,
  kFindBehavior,
  kFindKeyBehavior,
  kFindStrBehavior,
  kHFind,
  kHFindRoot,
  kFindTask,
};

class ModelHost : public BuiltinCallHost {
 public:
  ModelHost() { AddRoots(pool()); }

  scModel* model() const { return static_cast<scModel*>(svc()->builtin.Mdl.get()); }

  BuiltinOutcome Call(UINT32 slot, std::vector<UINT32> args) {
    return BuiltinCallHost::Call(kBuiltinMdl, slot, kInt, std::move(args));
  }
  UINT32 Answer(UINT32 slot, std::vector<UINT32> args) {
    return BuiltinCallHost::Answer(kBuiltinMdl, slot, kInt, std::move(args));
  }

  // A pool's string table, reference table and model array.
  void AddRoots(Pool* p) const {
    for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
      cls->vtbl->New(cls, p);
  }
  // A class below the registered class base whose objects carry Object's
  // operations, as the behaviour and task classes will (their registered
  // descriptors are placeholders here); Object itself for "Object".
  spClass* Kind(const char* base) const {
    if (std::strcmp(base, "Object") == 0) return ObjectClass();
    static std::map<std::string, spClass*> made;
    spClass*& cls = made[base];
    if (!cls) {
      spClass* super = classes()->Ops()->FindClassByName(classes(), base);
      cls = spClass::Create(Object::Methods(), (std::string("Test") + base).c_str(), base,
                            super->instanceSize, nullptr);
      cls->superClass = super;
    }
    return cls;
  }
  // A named object of kind cls (see Kind), in p (the test's pool by
  // default), a model of p's array when model is set.
  Object* Make(const char* cls, const char* name, Pool* p = nullptr, bool model = true) const {
    Pool* in = p ? p : pool();
    spClass* c = Kind(cls);
    auto* o = static_cast<Object*>(c->vtbl->New(c, in));
    if (name) o->Ops()->SetName(o, name);
    if (model) in->root2->Ops()->AddModel(in->root2, o);
    return o;
  }
  // An object of the registered class itself, a model of the test's pool:
  // the registered descriptors of classes whose modules come later (the
  // task classes) share spHandle's method table, so such an object cannot
  // be called as an Object.
  Object* Bare(const char* cls) const {
    spClass* c = classes()->Ops()->FindClassByName(classes(), cls);
    auto* o = static_cast<Object*>(c->vtbl->New(c, pool()));
    pool()->root2->Ops()->AddModel(pool()->root2, o);
    return o;
  }
  // A string handle of the test's pool (0 for the empty text).
  strHandle Handle(const char* text) const {
    strHandle h = 0;
    if (!text[0]) return 0;
    StrTable* t = pool()->root0;
    t->Ops()->Add(t, text, &h);
    return h;
  }
  // A text in a block of the test's pool, as scripts pass STRING.
  UINT32 Text(const char* text) const {
    auto* p = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), static_cast<UINT32>(std::strlen(text) + 1), 0));
    std::strcpy(p, text);
    return W(p);
  }
};

// The name handle of the geometry a behaviour animates: Behavior's third
// word after Object's 40 bytes (beFlags, tag, geomTag).
void SetGeomTag(Object* behavior, strHandle tag) {
  std::memcpy(reinterpret_cast<UINT8*>(behavior) + 48, &tag, sizeof(tag));
}

TEST(scModel, IsService25WithItsSlotCountInItsTag) {
  ModelHost h;
  scModel* model = h.model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(h.host()->GetService(spSvcMODEL), model);
  EXPECT_EQ(BlockHeader(model)->tag, scModelNumMethods);
  EXPECT_EQ(BlockHeader(model)->size, 12u);
  // The last slot answers; the slot equal to the count stops the machine.
  EXPECT_EQ(h.Answer(kFindTask, {0, 0}), 0u);
  EXPECT_EQ(h.Call(27, {0, 0}).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

TEST(scModel, GetModelArrayRefTableAndRefObj) {
  ModelHost h;
  Object* bob = h.Make("Object", "Bob");
  spObjRefTable* refs = h.pool()->root1;
  const spObjRef ref = refs->Ops()->NewRefEx(refs, bob, "Bob", "Object", 0, nullptr);
  EXPECT_EQ(h.Answer(kGetModelArray, {h.W(h.pool())}), h.W(h.pool()->root2.get()));
  EXPECT_EQ(h.Answer(kGetRefTable, {h.W(bob)}), h.W(refs));
  EXPECT_EQ(h.Answer(kGetRefObj, {h.W(bob), static_cast<UINT32>(ref), 0}), h.W(bob));
  EXPECT_EQ(h.Answer(kGetRefObj, {h.W(bob), 99, 0}), 0u);
  for (UINT32 slot : {kGetModelArray, kGetRefTable}) EXPECT_EQ(h.Answer(slot, {0}), 0u) << slot;
}

// The behaviour text followed by the object's name: walk on Bob finds
// walkBob, not walk. A text that fills the 256-byte buffer is cut so that
// the whole name still fits (and nothing is written past the buffer). A
// behaviour that cannot be called as an Object is passed over.
TEST(scModel, FindBehaviorAppendsTheObjectsName) {
  ModelHost h;
  Object* bob = h.Make("Object", "Bob");
  h.Bare("Behavior");
  h.Make("Behavior", "walk");
  Object* walkBob = h.Make("Behavior", "walkBob");
  EXPECT_EQ(h.Answer(kFindBehavior, {h.W(bob), h.W(h.pool()), h.Handle("walk")}), h.W(walkBob));
  EXPECT_EQ(h.Answer(kFindBehavior, {h.W(bob), h.W(h.pool()), h.Handle("run")}), 0u);
  EXPECT_EQ(h.Answer(kFindBehavior, {0, h.W(h.pool()), h.Handle("walk")}), 0u);

  const std::string longText(300, 'x');
  Object* cut = h.Make("Behavior", nullptr);
  cut->hName = h.Handle((std::string(252, 'x') + "Bob").c_str());
  EXPECT_EQ(h.Answer(kFindBehavior, {h.W(bob), h.W(h.pool()), h.Handle(longText.c_str())}), h.W(cut));
}

// The first behaviour that animates the object and whose name starts with
// the key letter, either case; one that animates another object is passed.
TEST(scModel, FindKeyBehaviorByKeyLetterOfTheObjectsBehaviours) {
  ModelHost h;
  Object* bob = h.Make("Object", "Bob");
  Object* al = h.Make("Object", "Al");
  Object* alsWave = h.Make("Behavior", "Wink");
  SetGeomTag(alsWave, al->hName);
  SetGeomTag(h.Bare("Behavior"), bob->hName);  // cannot be named: passed over
  Object* wave = h.Make("Behavior", "Wave");
  SetGeomTag(wave, bob->hName);
  Object* jump = h.Make("BeXform", "jump");
  SetGeomTag(jump, bob->hName);
  const struct {
    Object* obj;
    INT32 key;
    Object* expected;
  } cases[] = {
      {bob, 'w', wave},    {bob, 'W', wave},   {bob, 'J', jump},
      {bob, 'x', nullptr}, {al, 'w', alsWave}, {nullptr, 'w', nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(h.Answer(kFindKeyBehavior, {h.W(c.obj), h.W(h.pool()), static_cast<UINT32>(c.key)}),
              h.W(c.expected));
  }
}

// A document of three packages: P0 holds Bob, P1 has no pool, P2 is
// another loaded package. The package file is made but never written.
class ModelDocument {
 public:
  explicit ModelDocument(ModelHost& h) : dir_(NewTempFolder("scmodel-")) {
    mmSys* mm = h.host()->GetMmSys();
    Pool* dirPool = mm->vtbl->NewPool(mm);
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, dirPool);
    FileTable* files = h.host()->GetFiletbl();
    file_ =
        files->Ops()->CreatePackage(files, platform::EnginePath((dir_ / "doc.kep").c_str()).c_str(), dirPool);
    auto* doc = static_cast<Document*>(DocumentClass()->vtbl->New(DocumentClass(), dirPool));
    file_->document = doc;
    for (int i = 0; i < 3; ++i) {
      auto* pkg = static_cast<Package*>(PackageClass()->vtbl->New(PackageClass(), dirPool));
      if (i != 1) {
        pools[i] = file_->vtbl->NewPool(file_);
        pkg->chunk = file_->vtbl->AddChunk(file_, pools[i]);
        pkg->pool = pools[i];
      }
      if (Object* first = doc->GetChild())
        pkg->Ops()->Append(pkg, first->Ops()->Tail(first));
      else
        pkg->Ops()->Attach(pkg, doc);
    }
  }
  ~ModelDocument() {
    file_->vtbl->Close(file_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Pool* pools[3] = {};

 private:
  std::filesystem::path dir_;
  KepFile* file_;
};

// The two orders: in the object's own pool the combined name first, in the
// other packages the plain name first; the package without a pool is
// passed; a pool given in place of the object's is searched first.
TEST(scModel, FindStrBehaviorSearchesTheOwnPoolThenTheOtherPackages) {
  ModelHost h;
  ModelDocument d(h);
  Object* bob = h.Make("Object", "Bob", d.pools[0]);
  Object* ownWalk = h.Make("BeXform", "walk", d.pools[0]);
  Object* ownWalkBob = h.Make("BeXform", "walkBob", d.pools[0]);
  Object* otherWalkBob = h.Make("BeXform", "walkBob", d.pools[2]);
  Object* otherWalk = h.Make("BeXform", "walk", d.pools[2]);
  h.Make("Behavior", "runBob", d.pools[2]);  // not a transform track
  const UINT32 walk = h.Text("walk");

  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, walk}), h.W(ownWalkBob));
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), h.W(d.pools[2]), walk}), h.W(otherWalkBob));
  ModelArray* own = d.pools[0]->root2;
  own->Ops()->RemoveModel(own, ownWalkBob);
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, walk}), h.W(ownWalk));
  own->Ops()->RemoveModel(own, ownWalk);
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, walk}), h.W(otherWalk));
  ModelArray* other = d.pools[2]->root2;
  other->Ops()->RemoveModel(other, otherWalk);
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, walk}), h.W(otherWalkBob));
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, h.Text("run")}), 0u);
  EXPECT_EQ(h.Answer(kFindStrBehavior, {h.W(bob), 0, 0}), 0u);
}

// By name and class name from the object and its later siblings down, or
// from the root of its tree.
TEST(scModel, HFindAndHFindRootByNameAndClassName) {
  ModelHost h;
  Object* root = h.Make("Object", "Root");
  Object* left = h.Make("Object", "Left", nullptr, false);
  Object* right = h.Make("Object", "Right", nullptr, false);
  Object* leaf = h.Make("Object", "Leaf", nullptr, false);
  left->Ops()->Attach(left, root);
  right->Ops()->Append(right, left);
  leaf->Ops()->Attach(leaf, right);
  const struct {
    UINT32 slot;
    Object* from;
    const char* name;
    const char* cls;
    Object* expected;
  } cases[] = {
      {kHFind, left, "Leaf", "Object", leaf},
      {kHFind, leaf, "Left", "Object", nullptr},
      {kHFindRoot, leaf, "Left", "Object", left},
      {kHFindRoot, leaf, "Root", "Object", root},
      {kHFind, left, "Leaf", "Behavior", nullptr},
      {kHFind, left, "Leaf", "NoSuchClass", nullptr},
      {kHFind, left, "", "Object", nullptr},
      {kHFind, nullptr, "Leaf", "Object", nullptr},
      {kHFindRoot, nullptr, "Leaf", "Object", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + c.name + " " + c.cls);
    EXPECT_EQ(h.Answer(c.slot, {h.W(c.from), h.Handle(c.name), h.Handle(c.cls)}), h.W(c.expected));
  }
}

TEST(scModel, FindTaskFindsTasksOnlyBelowTheRoot) {
  ModelHost h;
  Object* tasks = h.Make("BeTask", "Tasks");
  Object* run = h.Make("BeTask", "Run", nullptr, false);
  Object* walk = h.Make("Object", "Walk", nullptr, false);
  run->Ops()->Attach(run, tasks);
  walk->Ops()->Append(walk, run);
  EXPECT_EQ(h.Answer(kFindTask, {h.W(tasks), h.Text("Run")}), h.W(run));
  EXPECT_EQ(h.Answer(kFindTask, {h.W(tasks), h.Text("Walk")}), 0u);
  EXPECT_EQ(h.Answer(kFindTask, {h.W(tasks), 0}), 0u);
}

// Words that name no engine object (or not an Object where the slot calls
// Object operations), no pool, or no text in engine memory raise 17.
TEST(scModel, GarbageWordsRaise17) {
  // 0xFFFF00k0 + d: the k-th known word below, plus d bytes.
  constexpr UINT32 kBob = 0xFFFF0000u, kPool = 0xFFFF0010u, kPlain = 0xFFFF0020u, kStrings = 0xFFFF0030u,
                   kWalk = 0xFFFF0040u, kBare = 0xFFFF0050u;
  const struct {
    const char* what;
    UINT32 slot;
    std::vector<UINT32> args;
  } faults[] = {
      {"a pool that is a low address no block holds", kGetModelArray, {0x10000u}},
      {"an object as a pool", kGetModelArray, {kBob}},
      {"a plain block as an object", kGetRefTable, {kPlain}},
      {"a context that is no Object", kGetRefObj, {kBob, 1, kStrings}},
      {"an address inside an object", kFindBehavior, {kBob + 4, kPool, 0}},
      {"an object as a pool", kFindKeyBehavior, {kBob, kBob, 'w'}},
      {"a string table as an object", kFindStrBehavior, {kStrings, 0, kWalk}},
      {"a text outside engine memory", kFindStrBehavior, {kBob, 0, 0x1000u}},
      {"a pool as an object", kHFind, {kPool, 0, 0}},
      {"a pool as an object", kHFindRoot, {kPool, 0, 0}},
      {"a root past the heap", kFindTask, {0xDEAD0000u, kWalk}},
      {"an object without Object's operations", kFindBehavior, {kBare, kPool, 0}},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    ModelHost h;
    Object* bob = h.Make("Object", "Bob");
    void* plain = h.pool()->vtbl->Alloc(h.pool(), 16, 0);
    Object* bare = h.Bare("auGround");
    const UINT32 known[] = {h.W(bob),       h.W(h.pool()), h.W(plain), h.W(h.pool()->root0.get()),
                            h.Text("walk"), h.W(bare)};
    std::vector<UINT32> args;
    for (UINT32 w : f.args)
      args.push_back((w & 0xFFFFFF00u) == 0xFFFF0000u ? known[(w >> 4) & 0xFu] + (w & 0xFu) : w);
    EXPECT_EQ(h.Call(f.slot, args).error, exErrBadAddress);
  }
}

}  // namespace
