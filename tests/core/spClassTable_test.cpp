// The class table service: registering (superclass and edited-class
// resolution, reuse of free entries, growth), removing, lookups, the layout
// records of the 'Info' resource, and the whole registration list of the
// authoring configuration.
#include "core/kernel/spClassTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/auClass.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandle.h"
#include "core/objects/uArray.h"
#include "engine/spClassRegistry.h"
#include "support/TestHost.h"

namespace {

spClass* NewClass(const char* name, const char* superName, UINT32 flags = 0, const GUID* guid = nullptr) {
  // The descriptor is not in a table yet. The superclass is kept as a name and turned into a
  // pointer by AddClass, so descriptors may be made in any order but must be added superclass
  // first.
  spClass* cls = spClass::Create(spHandle::Methods(), name, superName, 4, guid);
  cls->flags = flags;
  return cls;
}

// The fixture works on an empty table of its own and calls it through its method table, the way
// other services do. Add lets errors through, while AddRaising turns them into a code that can be
// compared.
class spClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* out = nullptr;
    ASSERT_EQ(CreateSpClassTable(host_.host(), &out), 0);
    table_ = static_cast<spClassTable*>(out);
    // From here the host owns the table and table_ is just a borrowed pointer, so the tests must
    // not release it themselves.
    host_.host()->SetService(spSvcCLSTAB, table_);  // the host releases it
  }

  // The table's entries from index 1, as names ("-" for a free entry).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The count includes the null entry at index 0 and free entries, so it is the end of the used
    // range and not the number of classes.
    for (INT32 i = 1; i < table_->count; ++i)
      names.push_back(table_->Entry(i) ? table_->Entry(i)->className.get() : "-");
    return names;
  }

  void Add(spClass* cls) const { table_->vtbl->AddClass(table_, cls); }
  INT32 AddRaising(spClass* cls) const {
    return RaisedCode([&] { Add(cls); });
  }
  spClass* Find(const char* name) const { return table_->vtbl->FindClassByName(table_, name); }

  TestHost host_;
  spClassTable* table_ = nullptr;
};

// Entry 0 is taken from the start, so a new table has a count of 1 and the first class gets index
// 1. Elements are 4 bytes wide because the array holds 32-bit references. Null names and null
// GUIDs are answered with null.
TEST_F(spClassTableTest, NewTableHoldsOnlyTheNullEntry) {
  EXPECT_EQ(table_->count, 1);
  EXPECT_EQ(table_->builtinCount, 0);
  ASSERT_NE(table_->classes.get(), nullptr);
  EXPECT_EQ(table_->classes->numElems, 1);
  EXPECT_EQ(table_->classes->elemSize, 4);
  EXPECT_EQ(table_->Entry(0), nullptr);
  EXPECT_EQ(Find(nullptr), nullptr);
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, nullptr), nullptr);

  // A second CreateTable starts again from the null entry.
  Add(NewClass("Root", ""));
  // Creating again forgets the entries, including what a lookup might have remembered. The next
  // project relies on this to register its classes into an empty table.
  table_->vtbl->CreateTable(table_, host_.host()->pool);
  EXPECT_EQ(table_->count, 1);
  EXPECT_EQ(Find("Root"), nullptr);
}

// An empty superclass name gives a null superclass, and other names must already be in the table.
// The layout counts belong to the class information: without a record AddClass sets
// numHandleOffsets from 3 to 0, while numMethods keeps its 20.
TEST_F(spClassTableTest, AddResolvesTheSuperclassAndCountsBuiltIns) {
  spClass* root = NewClass("Root", "", spfBuiltin);
  spClass* child = NewClass("Child", "Root", spfBuiltin | spfRuntime);
  spClass* script = NewClass("Script1", "Child", spfRuntime);
  child->numHandleOffsets = 3;  // no class information: the layout fields are cleared
  child->numMethods = 20;
  for (spClass* c : {root, child, script}) Add(c);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "Child", "Script1"}));
  EXPECT_EQ(root->superClass.get(), nullptr);
  EXPECT_EQ(child->superClass.get(), root);
  EXPECT_EQ(script->superClass.get(), child);
  // This value is the index of the last built-in entry. Here it equals the number of built-in
  // classes because they come first; a class without the flag that stands before a built-in one is
  // covered by it as well.
  EXPECT_EQ(table_->builtinCount, 2);
  EXPECT_EQ(child->numHandleOffsets, 0);
  EXPECT_EQ(child->numMethods, 20);
  EXPECT_EQ(Find("Child"), child);
  EXPECT_EQ(Find("child"), nullptr);  // case-sensitive
}

// The superclass is looked up before the class is entered, so a failed call leaves no entry and no
// half-set descriptor behind.
TEST_F(spClassTableTest, UnknownSuperclassRaises4AndLeavesTheTableUnchanged) {
  Add(NewClass("Root", ""));
  spClass* orphan = NewClass("Orphan", "Missing");
  EXPECT_EQ(AddRaising(orphan), exErrInvalidParam);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root"}));
  EXPECT_EQ(orphan->superClass.get(), nullptr);
  EXPECT_EQ(Find("Orphan"), nullptr);
}

TEST_F(spClassTableTest, AuthoringUnitsResolveTheEngineClassTheyEdit) {
  Add(NewClass("Root", ""));
  Add(NewClass("Object", "Root"));
  Add(NewClass("frObject", "Root"));
  // An authoring class names two others: its superclass and the engine class it edits. Both are
  // resolved while adding, so Object and frObject have to be registered first.
  auClass* auObject = auClass::Create(spHandle::Methods(), "auObject", "frObject", "Object", 20);
  auClass* layer = auClass::Create(spHandle::Methods(), "auLayer", "auObject", "", 20);
  auClass* unknown = auClass::Create(spHandle::Methods(), "auGhost", "auObject", "Ghost", 20);
  Add(auObject);
  Add(layer);
  EXPECT_EQ(auObject->engineClass.get(), Find("Object"));
  EXPECT_EQ(layer->engineClass.get(), nullptr);  // an empty name gives null
  const std::vector<std::string> before = Names();
  // The superclass auObject does exist here and the edited class Ghost does not. The superclass
  // pointer must still stay null, so one failed lookup may not leave the other's result in the
  // descriptor.
  EXPECT_EQ(AddRaising(unknown), exErrInvalidParam);
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(unknown->superClass.get(), nullptr);
}

TEST_F(spClassTableTest, FreeEntriesAreReusedAndTheArrayGrows) {
  Add(NewClass("Root", "", spfBuiltin));
  spClass* a = NewClass("A", "Root");
  Add(a);
  Add(NewClass("B", "Root"));
  // Removing leaves a hole at index 2 instead of moving B down, so the indices of other classes
  // stay valid. The next class added takes that hole before the table gets longer.
  table_->vtbl->RemoveClass(table_, a);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "-", "B"}));
  Add(NewClass("C", "Root"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "C", "B"}));

  // Past the array's room for 32 entries it grows and may move.
  std::vector<spClass*> many;
  for (int i = 0; i < 60; ++i) {
    many.push_back(NewClass(("Many" + std::to_string(i)).c_str(), "Root"));
    Add(many.back());
  }
  // The count was 4 after C filled the hole (the null entry, Root, C and B), and 60 more make 64.
  EXPECT_EQ(table_->count, 64);
  // The table keeps its own pointer to the first element for quick access. Growing can move the
  // array, so this pointer has to be renewed or Entry would read the old memory.
  EXPECT_EQ(table_->elems.get(), table_->classes->Ops()->GetElemPtr(table_->classes, 0));
  for (int i = 0; i < 60; ++i) EXPECT_EQ(Find(("Many" + std::to_string(i)).c_str()), many[i]);
}

// The order is chosen so that the derived classes are not neighbours: Walker is entry 3,
// FastWalker 4, Other 5 and FasterWalker 6. Removal has to follow the superclass links and not a
// range of indices.
TEST_F(spClassTableTest, RemovingClearsDerivedScriptClassesButNeverBuiltIns) {
  spClass* root = NewClass("Root", "", spfBuiltin);
  spClass* builtin = NewClass("Geom", "Root", spfBuiltin);
  spClass* script = NewClass("Walker", "Geom", spfRuntime);
  spClass* derived = NewClass("FastWalker", "Walker");
  spClass* deeper = NewClass("FasterWalker", "FastWalker");
  spClass* other = NewClass("Other", "Geom");
  for (spClass* c : {root, builtin, script, derived, other, deeper}) Add(c);
  ASSERT_EQ(table_->builtinCount, 2);

  // Both calls must return without an error and without touching an entry. Geom has derived script
  // classes, so clearing those by mistake would show in the names.
  table_->vtbl->RemoveClass(table_, builtin);                       // built-in: nothing
  table_->vtbl->RemoveClass(table_, NewClass("Stranger", "Root"));  // not in the table: nothing
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Root", "Geom", "Walker", "FastWalker", "Other", "FasterWalker"}));

  table_->vtbl->RemoveClass(table_, script);
  // FasterWalker goes because its superclass's superclass is Walker, while Other stays because it
  // derives from Geom directly. The count remains 7, as free entries at the end are not cut off.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "Geom", "-", "-", "Other", "-"}));
  EXPECT_EQ(table_->count, 7);
}

TEST_F(spClassTableTest, DuplicatesGetASecondEntryAndLookupsAnswerTheFirst) {
  // Both descriptors share the name and the GUID, so the two kinds of lookup face the same choice
  // and must both settle it by the lowest index.
  const GUID id = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  spClass* first = NewClass("Twin", "", 0, &id);
  spClass* second = NewClass("Twin", "", 0, &id);
  Add(first);
  // Adding does not check for duplicates: the same descriptor fills entries 1 and 2, and a
  // different one with the same name fills entry 3.
  Add(first);
  Add(second);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Twin", "Twin", "Twin"}));
  EXPECT_EQ(table_->Entry(1), first);
  EXPECT_EQ(table_->Entry(2), first);
  EXPECT_EQ(Find("Twin"), first);
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &id), first);
  // It differs from the first GUID in the last byte alone, so a comparison that stops early would
  // wrongly find a class.
  const GUID none = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 11}};
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &none), nullptr);
}

// Lookups are remembered (a loaded pool names the same classes again and
// again), yet every change to the entries is seen at once: a repeated
// lookup answers the first entry of that name in the table as it is now,
// in this table only.
TEST_F(spClassTableTest, RepeatedLookupsFollowEveryChange) {
  Add(NewClass("Root", "", spfBuiltin));
  spClass* a = NewClass("Twin", "Root");
  spClass* b = NewClass("Twin", "Root");
  spClass* c = NewClass("Twin", "Root");
  Add(a);
  EXPECT_EQ(Find("Twin"), a);
  // The same question twice in a row, so that the second answer can come from memory.
  EXPECT_EQ(Find("Twin"), a);
  Add(b);
  EXPECT_EQ(Find("Twin"), a);
  // Here the remembered answer is the removed class itself; a stale memory would hand out a
  // descriptor that is no longer in the table.
  table_->vtbl->RemoveClass(table_, a);
  EXPECT_EQ(Find("Twin"), b);
  // Removing a left index 2 free and b is at index 3. With c at index 2 the first match changes
  // although b is still there, so adding a class must drop remembered answers just as removing one
  // does.
  Add(c);  // takes a's free entry, before b's
  EXPECT_EQ(Names(), (std::vector<std::string>{"Root", "Twin", "Twin"}));
  EXPECT_EQ(Find("Twin"), c);

  void* out = nullptr;
  ASSERT_EQ(CreateSpClassTable(host_.host(), &out), 0);
  auto* second = static_cast<spClassTable*>(out);
  // The name is known to the other table, so a memory shared between tables would answer c here.
  // The miss itself may not be remembered either, since the class added next has to be found.
  EXPECT_EQ(second->vtbl->FindClassByName(second, "Twin"), nullptr);
  spClass* d = NewClass("Twin", "");
  second->vtbl->AddClass(second, d);
  EXPECT_EQ(second->vtbl->FindClassByName(second, "Twin"), d);
  EXPECT_EQ(Find("Twin"), c);
  // This table was not handed to the host as a service, so it is released here.
  spClassTable::Release(second->AsService());

  // The first round mixes adding and looking up, and the second repeats the lookups on an
  // unchanged table. With 200 different names, answers that push each other out of a limited
  // memory would show up.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 200; ++i) {
      const std::string name = "Name" + std::to_string(i);
      if (round == 0) Add(NewClass(name.c_str(), "Root"));
      ASSERT_NE(Find(name.c_str()), nullptr);
      // Comparing the name catches a lookup that answers with some other class, which a test for
      // null would let pass.
      EXPECT_EQ(Find(name.c_str())->className.get(), name);
    }
  table_->vtbl->CreateTable(table_, host_.host()->pool);
  EXPECT_EQ(Find("Twin"), nullptr);
  EXPECT_EQ(Find("Name7"), nullptr);
}

// A class information record in resource form: header, entries, swap bytes.
std::vector<UINT8> RecordBytes(std::vector<UINT32> entries, std::vector<UINT8> swaps, INT32 numMethods) {
  // The vector starts zeroed, so the bytes that fill up the length to a multiple of 4 are zero and
  // whole records can be compared. One swap byte and no entries make 13 bytes, rounded to 16.
  std::vector<UINT8> r(ClassInfoLength(static_cast<INT32>(entries.size()), static_cast<INT32>(swaps.size())));
  INT32 header[3] = {static_cast<INT32>(entries.size()), static_cast<INT32>(swaps.size()), numMethods};
  std::memcpy(r.data(), header, 12);
  // An empty vector may have a null data pointer, which memcpy must not be given even for a length
  // of zero, so empty parts are skipped.
  if (!entries.empty()) std::memcpy(r.data() + 12, entries.data(), 4 * entries.size());
  if (!swaps.empty()) std::memcpy(r.data() + 12 + 4 * entries.size(), swaps.data(), swaps.size());
  return r;
}

// Records carry no names and are matched by position alone. Root takes r0, Plain takes none as it
// is not a run-time class, Kept uses up r1 without storing it, and Obj takes r2. If Kept did not
// use up its record, Obj would get r1 with 30 methods.
TEST_F(spClassTableTest, InfoRecordsGoToTheRunTimeClassesInOrder) {
  spClass* root = NewClass("Root", "", spfBuiltin | spfRuntime);
  spClass* plain = NewClass("Plain", "Root", spfBuiltin);  // consumes nothing
  spClass* kept = NewClass("Kept", "Root", spfRuntime);  // has a record already: consumes one, keeps its own
  spClass* object = NewClass("Obj", "Root", spfRuntime);
  auto* own = static_cast<spClassInfo*>(platform::StaticAlloc(12, 4));
  *own = spClassInfo{0, 0, 5};
  for (spClass* c : {root, plain, kept, object}) Add(c);
  // Set after Add and before loading, so the loader meets a class that already has its
  // information.
  spClass::SetClassInfo(kept, own);

  const std::vector<UINT8> r0 = RecordBytes({}, {0x80}, 17);  // 16 bytes
  const std::vector<UINT8> r1 = RecordBytes({0x1B}, {}, 30);
  const std::vector<UINT8> r2 =
      RecordBytes({0x1B, 0x20, 0x30, 0x40, 0x50, 0x70, 0x90}, {0x88}, 44);  // 44 bytes
  ASSERT_EQ(r0.size(), 16u);
  ASSERT_EQ(r2.size(), 44u);
  std::vector<UINT8> bytes;
  for (const auto* r : {&r0, &r1, &r2}) bytes.insert(bytes.end(), r->begin(), r->end());
  spClassTable::LoadInfoRecords(table_, bytes.data(), static_cast<UINT32>(bytes.size()));

  EXPECT_EQ(root->numMethods, 17);
  EXPECT_EQ(root->swapInfoLen, 1);
  EXPECT_EQ(root->swapInfo.get()[0], 0x80);
  EXPECT_EQ(plain->hClassInfo.get(), nullptr);
  EXPECT_EQ(kept->hClassInfo.get(), own);
  EXPECT_EQ(kept->numMethods, 5);
  ASSERT_NE(object->hClassInfo.get(), nullptr);
  EXPECT_NE(static_cast<const void*>(object->hClassInfo.get()), static_cast<const void*>(bytes.data() + 28));
  EXPECT_EQ(object->numMethods, 44);
  EXPECT_EQ(object->numHandleOffsets, 7);
  EXPECT_EQ(object->handleOffsets.get()[6], 0x90u);
  EXPECT_EQ(object->swapInfoLen, 1);
  EXPECT_EQ(object->swapInfo.get()[0], 0x88);
  EXPECT_EQ(std::memcmp(object->hClassInfo.get(), r2.data(), r2.size()), 0);

  // The records written back are those of the run-time classes with
  // information, in table order.
  std::vector<UINT8> written(spClassTable::CollectClassLayouts(table_, nullptr, 0));
  spClassTable::CollectClassLayouts(table_, written.data(), static_cast<UINT32>(written.size()));
  std::vector<UINT8> expected = r0;
  // Kept is written with its own record and not with r1, so the output differs from the input in
  // the middle.
  const std::vector<UINT8> ownBytes = RecordBytes({}, {}, 5);
  expected.insert(expected.end(), ownBytes.begin(), ownBytes.end());
  expected.insert(expected.end(), r2.begin(), r2.end());
  EXPECT_EQ(written, expected);
}

TEST_F(spClassTableTest, BadInfoResourcesRaise) {
  spClass* root = NewClass("Root", "", spfRuntime);
  Add(root);
  // The size limit is checked before any record is read: these zero bytes would otherwise pass as
  // empty records, and Root would get one.
  std::vector<UINT8> big(kInfoResourceMax + 4, 0);
  EXPECT_EQ(
      RaisedCode([&] { spClassTable::LoadInfoRecords(table_, big.data(), static_cast<UINT32>(big.size())); }),
      exErrInvalidParam);
  EXPECT_EQ(root->hClassInfo.get(), nullptr);

  // Records whose header or length runs past the end of the bytes.
  const std::vector<std::vector<UINT8>> bad = {
      {1, 0, 0, 0},
      RecordBytes({0x1B, 0x20}, {}, 1),
      RecordBytes({}, {1, 2, 3, 4, 5}, 1),
  };
  for (size_t k = 0; k < bad.size(); ++k) {
    std::vector<UINT8> b = bad[k];
    // The first sample is already shorter than a header. The others lose their last 4 bytes: two
    // entries need 20 bytes and five swap bytes need 17, but 16 are left, so the header is whole
    // and its counts reach past the end.
    if (k > 0) b.resize(b.size() - 4);
    EXPECT_EQ(
        RaisedCode([&] { spClassTable::LoadInfoRecords(table_, b.data(), static_cast<UINT32>(b.size())); }),
        exErrFileCorrupt)
        << k;
    // The bounds are checked before the record is attached, so the class is not left with a record
    // that is cut short.
    EXPECT_EQ(root->hClassInfo.get(), nullptr);
  }
  std::vector<UINT8> negative = RecordBytes({}, {}, 1);
  // Byte 3 is the highest byte of the first little-endian word, so 0x80 sets the sign. A negative
  // count would make the computed length too small and slip past a check that compares the length
  // alone.
  negative[3] = 0x80;  // numHandleOffsets < 0
  EXPECT_EQ(RaisedCode([&] {
              spClassTable::LoadInfoRecords(table_, negative.data(), static_cast<UINT32>(negative.size()));
            }),
            exErrFileCorrupt);

  // A module without an 'Info' resource (the program carries one).
  spInstance* host = host_.host();
  const ptr32<void> program = host->appInstance;
  // A handle that is no loaded module makes the resource lookup fail. The real one is put back
  // afterwards because the host is still used when the test ends.
  host->appInstance = ptr32<void>::FromWord(12345);
  EXPECT_EQ(RaisedCode([&] { table_->vtbl->LoadInfoResource(table_, host->pool); }), exErrReadFailed);
  host->appInstance = program;
}

// The whole registration list of the authoring configuration.
class RegistrationTest : public spClassTableTest {
 protected:
  void SetUp() override {
    spClassTableTest::SetUp();
    // Registering raises an error if a class stands before its superclass or edited class, so
    // getting through without one already proves the order of the list.
    ASSERT_EQ(RaisedCode([&] { table_->vtbl->InitAuthoringClasses(table_); }), exErrNone);
  }
  // A missing class is reported with its name, but the null is still returned, so a caller that
  // follows the pointer will stop there.
  spClass* C(const char* name) const {
    spClass* cls = Find(name);
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
};

TEST_F(RegistrationTest, EveryClassRegistersWithItsSuperclassAndFlags) {
  INT32 n = 0;
  const spClassEntry* list = AuthoringClassList(&n);
  ASSERT_EQ(n, 120);
  // One more than the list because of the null entry, which is also why list item i is found at
  // entry i + 1.
  ASSERT_EQ(table_->count, n + 1);
  for (INT32 i = 0; i < n; ++i) {
    spClass* cls = table_->Entry(i + 1);
    ASSERT_NE(cls, nullptr) << i;
    EXPECT_STREQ(cls->className, list[i].name);
    // The other flag bits are masked out because the list does not state them; uArray, for
    // example, also carries spfVariable.
    EXPECT_EQ(cls->flags & (spfBuiltin | spfRuntime), list[i].flags) << list[i].name;
    if (list[i].superName[0]) {
      ASSERT_NE(cls->superClass.get(), nullptr) << list[i].name;
      EXPECT_STREQ(cls->superClass->className, list[i].superName);
    } else {
      EXPECT_EQ(cls->superClass.get(), nullptr);
    }
    if (list[i].engineClass) {
      // The cast holds for list items that name an engine class, since those descriptors are
      // authoring ones; others have no such field to read.
      spClass* engine = static_cast<auClass*>(cls)->engineClass;
      ASSERT_NE(engine, nullptr) << list[i].name;
      EXPECT_STREQ(engine->className, list[i].engineClass);
    }
  }
  EXPECT_EQ(table_->builtinCount, n);  // blPhoneme, the last, is built-in

  struct Flags {
    const char* name;
    UINT32 flags;
  };
  const Flags groups[] = {
      {"spHandle", spfBuiltin | spfRuntime},
      {"BeTask", spfBuiltin | spfRuntime},
      {"PolyEx", spfRuntime},
      {"CharacterTask", spfRuntime},
      {"BeCue", spfBuiltin | spfRuntime},
      {"_Logo", spfRuntime},
      {"Skindef", spfBuiltin | spfRuntime},
      {"BiPed", spfRuntime},
      {"frObject", spfBuiltin},
      {"ObjArray", spfBuiltin},
      {"blPhoneme", spfBuiltin},
  };
  for (const Flags& g : groups) EXPECT_EQ(C(g.name)->flags & (spfBuiltin | spfRuntime), g.flags) << g.name;
  EXPECT_TRUE(C("uArray")->flags & spfVariable);
  EXPECT_EQ(C("Camera")->instanceSize, 304u);
  EXPECT_EQ(C("FollowCam")->instanceSize, 316u);

  // A second registration (the next project) registers the same descriptors again.
  table_->vtbl->CreateTable(table_, host_.host()->pool);
  table_->vtbl->InitAuthoringClasses(table_);
  EXPECT_EQ(table_->count, n + 1);
  // The descriptors outlive the table and are entered again instead of being made anew, so
  // pointers to them stay good across projects. It also means that whatever is changed in one
  // carries over.
  EXPECT_EQ(table_->Entry(1), AuthoringClassDescriptor(0));
}

TEST_F(RegistrationTest, KindOfQuestionsOverTheRegisteredClasses) {
  spClass* camera = C("Camera");
  // The answer is the nearest shared ancestor: Camera and Box meet at Geometry, whereas Camera and
  // Sound have nothing closer than Object.
  EXPECT_EQ(camera->vtbl->GetCommonBaseClass(camera, C("Box")), C("Geometry"));
  EXPECT_EQ(camera->vtbl->GetCommonBaseClass(camera, C("Sound")), C("Object"));
  EXPECT_TRUE(camera->vtbl->IsAEx(camera, camera));
  spClass* character = C("Character");
  // Climbs the superclass links to the nearest class flagged built-in, passing over run-time
  // classes such as BiPed itself.
  EXPECT_EQ(character->vtbl->GetBuiltinBaseClass(character), C("Poly"));
  spClass* biped = C("BiPed");
  EXPECT_EQ(biped->vtbl->GetBuiltinBaseClass(biped), C("Box"));

  GUID id;
  // Filled with ones first, so the zero GUID found afterwards must have been written by GetUuid
  // and was not just left over.
  std::memset(&id, 0xFF, sizeof(id));
  spClass* logo = C("_Logo");
  logo->vtbl->GetUuid(logo, &id);
  EXPECT_TRUE(id == GUID{});

  // The expected class follows from the registration and not from the constant's name: this GUID
  // belongs to Box.
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &CLSID_WingParticle), C("Box"));
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &CLSID_Camera), camera);
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &CLSID_Wing), C("Wing"));
  const GUID beCue = {0x28B02D80, 0x15A8, 0x11D3, {0x84, 0xE8, 0x93, 0x5D, 0x93, 0xB6, 0xF3, 0x34}};
  EXPECT_EQ(table_->vtbl->FindClassByGuid(table_, &beCue), C("BeCue"));
  spClass* poly = C("Poly");
  poly->vtbl->GetUuid(poly, &id);
  EXPECT_EQ(id.Data1, 0x2EF227B0u);

  // Every class up to the last built-in one stays.
  table_->vtbl->RemoveClass(table_, C("Geometry"));
  // PolyEx lacks the built-in flag, but the last built-in class is at index 120 and PolyEx stands
  // before it, so its position protects it. Character is looked up to show that no derived class
  // was cleared either.
  table_->vtbl->RemoveClass(table_, C("PolyEx"));
  EXPECT_NE(Find("Character"), nullptr);
  EXPECT_NE(Find("Geometry"), nullptr);
}

}  // namespace
