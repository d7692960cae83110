// Class information records derived from declarations: the worked records
// of Object and Geometry, a table of field sequences (padding, long runs,
// arrays of references, nested structures, attributes), names that are no
// class, failures inside a build, building every registered class (with
// rebuilding and 'Info' records), key records of compiled
// classes, and the layout file read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LayoutTestKit.h"
#include "core/files/fiSys.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<SymbolBuilder::FieldSpec>;
using Bytes = std::vector<UINT8>;

// A prefix followed by a number ("v12").
std::string Numbered(const char* prefix, long long n) {
  // The result is cut to 63 characters instead of overrunning the buffer. The longest use here,
  // "layouts-" with a clock count, stays well below that.
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld", prefix, n);
  return text;
}

// Keeps the layout fields of every class registered when it is made and
// puts them back when it ends: the kernel descriptors are shared by all
// tests, and records built here die with the test's pools.
class LayoutSnapshot {
 public:
  // Index 0 is the table's null entry, so the walk starts at 1, and free entries are skipped. The
  // descriptor is copied whole, but the destructor puts back just the six fields that a layout
  // build writes. Classes registered after this point are not covered.
  explicit LayoutSnapshot(spClassTable* table) {
    for (INT32 i = 1; i < table->count; ++i)
      if (spClass* c = table->Entry(i)) saved_.push_back({c, *c});
  }
  // Restoring must come before the test's pools go away. Otherwise a shared descriptor would keep
  // hClassInfo, handleOffsets and swapInfo pointing into freed pool memory, and the next test
  // would read them.
  ~LayoutSnapshot() {
    for (const Saved& s : saved_) {
      s.cls->hClassInfo = s.copy.hClassInfo;
      s.cls->numMethods = s.copy.numMethods;
      s.cls->numHandleOffsets = s.copy.numHandleOffsets;
      s.cls->swapInfoLen = s.copy.swapInfoLen;
      s.cls->handleOffsets = s.copy.handleOffsets;
      s.cls->swapInfo = s.copy.swapInfo;
    }
  }

 private:
  struct Saved {
    spClass* cls;
    spClass copy;
  };
  std::vector<Saved> saved_;
};

// The order of the members matters. The kit comes first because the snapshot reads its class table
// and the pool is taken from it. Members are destroyed in reverse, so the snapshot restores the
// descriptors while the table and the pools still exist.
class ClassLayoutsTest : public ::testing::Test {
 protected:
  ClassLayoutsTest() : snapshot_(k_.classes()), pool_(k_.HeldPool()) {}

  SymTok T(INT32 slot) const { return k_.base[slot]; }
  // A fresh descriptor (not the program's) registered in the table.
  spClass* Register(const char* name, const char* super, UINT32 flags = spfRuntime) {
    // The flags are set before AddClass because registering looks at them. The superclass named
    // here must already be in the table, or be empty, since AddClass raises on an unknown name.
    spClass* cls = spClass::Create(spHandle::Methods(), name, super, 4, nullptr);
    cls->flags = flags;
    k_.classes()->Ops()->AddClass(k_.classes(), cls);
    return cls;
  }

  LayoutKit k_;
  LayoutSnapshot snapshot_;
  Pool* pool_;
};

TEST_F(ClassLayoutsTest, ObjectAndGeometryRecords) {
  SymbolBuilder& b = k_.b;
  // Geometry's own fields begin behind Object's 40 bytes (a method-table word and nine words).
  Fields objectWords;
  // Nine 4-byte words behind the method-table word give 40 bytes, so the first field of a derived
  // class lands at byte 40, which is word 10.
  for (int i = 0; i < 9; ++i) objectWords.push_back({"w" + std::to_string(i), T(scBtUInt32)});
  const SymTok objectBase = k_.Class("ObjectBase", 0, objectWords, 44);
  const SymTok f = T(scBtFloat), u8 = T(scBtUInt8), ptr = T(scBtPointerToVoid);
  const SymTok vect3 = b.Typedef("fxVect3", b.Array(f, 3));
  const SymTok cube = k_.StructType(b.Struct(
      "fxCubeBounds", {{"minx", f}, {"miny", f}, {"minz", f}, {"maxx", f}, {"maxy", f}, {"maxz", f}}));
  Fields rows;
  for (const char* m : {"mXX", "mXY", "mXZ", "mYX", "mYY", "mYZ", "mZX", "mZY", "mZZ", "mTX", "mTY", "mTZ"})
    rows.push_back({m, f});
  const SymTok mat4 = k_.StructType(b.Struct("fxMat4", rows));
  const SymTok color =
      k_.StructType(b.Struct("ctColor", {{"red", u8}, {"green", u8}, {"blue", u8}, {"alpha", u8}}));
  // A pointer to a class is a plain pointer until attributes are put on it; the entry's low bits
  // for this field come from the attributes added below.
  const SymTok beState = b.Pointer(k_.TypeOf(k_.Class("BeState", 0, {}, methNumspHandle)));
  SymTok geometry = k_.Class("Geometry", objectBase,
                             {{"hBehaveState", beState},
                              {"relCenter", vect3},
                              {"relCube", cube},
                              {"relRadius", f},
                              {"absRadius", f},
                              {"planeCenter", vect3},
                              {"relNormal", vect3},
                              {"absNormal", vect3},
                              {"absOffset", f},
                              {"relMat", mat4},
                              {"absMat", b.Typedef("lockedMat", mat4)},
                              {"geomFlags", b.Typedef("GeomFlags", T(scBtUInt32))},
                              {"objectId", b.Typedef("objId", T(scBtInt16))},
                              {"level", u8},
                              {"textureIndex", u8},
                              {"wireColor", color},
                              {"task", k_.objRef},
                              {"patchGeometry", ptr}},
                             106);
  // Of these four attributes two leave a mark in the entry: aOwn sets bit 0 and aTemp sets
  // 0x10000000. With word 10 that makes 0x100000A1. aHide and aNoWrite change nothing, as field 17
  // also shows with its entry 0x3C0.
  for (const char* a : {"aOwn", "aHide", "aNoWrite", "aTemp"}) b.Attr(k_.FieldOf(geometry, 0), a);
  b.Attr(k_.FieldOf(geometry, 17), "aHide");
  // Checks the declarations before any record is derived from them: 40 bytes inherited, 47 words
  // (188 bytes), one half, six single bytes and two words add up to 244. A wrong field above would
  // fail here, not as a puzzling run list below.
  ASSERT_EQ(k_.model()->GetSize(geometry), 244u);

  struct Expected {
    const char* name;
    INT32 numMethods;
    std::vector<UINT32> entries;
    Bytes runs;
    UINT32 bytes;
  };
  // Geometry's record describes its own fields, not Object's. Its runs read 0xAE for 47 words,
  // 0x40 for objectId, 0x05 for level, textureIndex and the four colour bytes, and 0x81 for the
  // last two pointers. The task field is at byte 236, word 59 or 0x3B, hence 0x3B5. Object's 0x88
  // is the nine words behind its method table.
  const Expected cases[] = {
      {"Object", 44, {0x1B, 0x20, 0x30, 0x40, 0x50, 0x70, 0x90}, {0x88}, 44},
      {"Geometry", 106, {0x100000A1, 0x3B5, 0x3C0}, {0xAE, 0x40, 0x05, 0x81}, 28},
  };
  // Object from the engine's compiled declarations, Geometry from the ones above.
  ASSERT_NE(k_.systemModel(), nullptr);
  // The expected block sizes are a 12-byte header, 4 bytes for an entry and 1 for a run, rounded
  // up to a multiple of 4. Object has 12 + 28 + 1 = 41, giving 44; Geometry has 12 + 12 + 4 = 28
  // exactly.
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.name);
    spClassTable* t = k_.classes();
    TypeModel* model = std::strcmp(e.name, "Object") == 0 ? k_.systemModel() : k_.model();
    spClassInfo* r = t->Ops()->BuildClassLayout(t, e.name, model, pool_);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numMethods, e.numMethods);
    EXPECT_EQ(EntriesOf(r), e.entries);
    EXPECT_EQ(RunsOf(r), e.runs);
    EXPECT_EQ(BlockHeader(r)->size, e.bytes);
    EXPECT_EQ(BlockHeader(r)->tag, 0u);
    EXPECT_EQ(OwnerOf(r), pool_);
  }
  // One block for each of the two records is left in the pool, so anything further would be a
  // buffer the builder failed to give back.
  EXPECT_EQ(BlocksOf(pool_), 2);  // the scratch buffers are gone
}

TEST_F(ClassLayoutsTest, FieldSequences) {
  SymbolBuilder& b = k_.b;
  const SymTok u8 = T(scBtUInt8), i8 = T(scBtInt8), i16 = T(scBtInt16), u16 = T(scBtUInt16),
               i32 = T(scBtInt32), u32 = T(scBtUInt32), f = T(scBtFloat), boolean = T(scBtBoolean),
               str = T(scBtString), ptr = T(scBtPointerToVoid);
  const SymTok inner = k_.StructType(b.Struct("Inner", {{"x", i32}, {"s", str}}));
  const SymTok colors = b.Get<SymEnum>(b.Enum("Colors", {{"Red", 0, true}}))->enumType;
  const SymTok refMaterial = b.Typedef("refMaterial", k_.objRef);
  const SymTok tagged = b.Typedef("Tagged", i32);
  // The attribute sits on the typedef and not on a field, so a plain 32-bit integer becomes a
  // reference wherever this type is used. OwnedPtr does the same for ownership.
  b.Attr(tagged, "aRef");
  const SymTok owned = b.Typedef("OwnedPtr", ptr);
  b.Attr(owned, "aOwn");
  Fields many;
  // One more than the 64 units a single run can hold, which forces a split into 0xBF (64 words)
  // and 0x80 (one word).
  for (int i = 0; i < 65; ++i) many.push_back({Numbered("v", i), i32});

  struct FieldAttr {
    int field;
    const char* name;
    // An attribute without a value counts as set, while the value "False" switches it off: in the
    // pointer case field 4 has aOwn with "False" and its entry stays 0x50, not 0x51.
    const char* value;  // null: none
  };
  struct Case {
    const char* what;
    Fields fields;
    // An entry is the field's word index shifted left by four, with its kind in the low bits. Word
    // 0 is the method table, so the first field is word 1. In the nested case a is word 1, x word
    // 2 and s word 3, giving 0x3B for the string. References end in 5, owned pointers in 1, and
    // owned pointers with aSingle in 3.
    std::vector<UINT32> entries;
    // The low six bits of a run hold the unit count less one, and the upper two the unit: 0x00 for
    // bytes, 0x40 for halves, 0x80 for words. The method-table word is left out, and fields with
    // entries count as words too. Padding makes runs of its own: a byte before a word gives 0x00,
    // then 0x00 and 0x40 for the three padding bytes, then 0x80.
    Bytes runs;  // including the padding at the end of the class
    std::vector<FieldAttr> attrs = {};
  };
  // Neighbouring fields of equal unit size share a run, also across types: boolean, float and enum
  // are words and together give 0x82. An array is spread over its elements, so three references
  // from word 2 give 0x25, 0x35 and 0x45, and 70 words split into 0xBF (64) and 0x85 (6).
  const std::vector<Case> cases = {
      // what                        fields                                          entries   runs
      {"no own members", {}, {}, {}},
      {"byte, word", {{"a", u8}, {"b", i32}}, {}, {0x00, 0x00, 0x40, 0x80}},
      {"three bytes, word", {{"a", u8}, {"b", u8}, {"c", i8}, {"d", u32}}, {}, {0x02, 0x00, 0x80}},
      {"half, word", {{"a", i16}, {"b", i32}}, {}, {0x40, 0x40, 0x80}},
      {"word, byte", {{"a", i32}, {"b", u8}}, {}, {0x80, 0x00, 0x00, 0x40}},
      {"byte, byte", {{"a", u8}, {"b", u8}}, {}, {0x01, 0x40}},
      {"sixty-five words", many, {}, {0xBF, 0x80}},
      // 201 bytes: three full runs, one of nine, then the class's padding.
      {"long byte array", {{"a", b.Array(u8, 201)}}, {}, {0x3F, 0x3F, 0x3F, 0x08, 0x00, 0x40}},
      {"long word array after a byte",
       {{"a", u8}, {"b", b.Array(u32, 70)}},
       {},
       {0x00, 0x00, 0x40, 0xBF, 0x85}},
      {"bool, float, enum, half, byte",
       {{"a", boolean}, {"b", f}, {"c", colors}, {"d", u16}, {"e", i8}},
       {},
       {0x82, 0x40, 0x00, 0x00}},
      {"array of three references",
       {{"a", i32}, {"refs", b.Array(k_.objRef, 3)}, {"z", i32}},
       {0x25, 0x35, 0x45},
       {0x84}},
      {"nested string", {{"a", i32}, {"in", inner}}, {0x3B}, {0x82}},
      {"references by type",
       {{"a", refMaterial}, {"b", tagged}, {"c", i32}, {"d", u32}},
       {0x15, 0x25},
       {0x83}},
      {"pointer attributes",
       {{"a", ptr}, {"b", ptr}, {"c", ptr}, {"d", owned}, {"e", ptr}},
       {0x11, 0x23, 0x10000030, 0x41, 0x50},
       {0x84},
       {{0, "aOwn", nullptr},
        {1, "aOwn", nullptr},
        {1, "aSingle", nullptr},
        {2, "aTemp", nullptr},
        {4, "aOwn", "False"}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // A name made from the index keeps the classes apart, since they are all declared in the same
    // model.
    const std::string name = Numbered("Case", static_cast<long long>(i));
    SymTok cls = k_.Class(name, 0, c.fields, 5);
    // Attributes can be added once the class exists, because FieldOf needs its token; they must be
    // in place before Build reads them.
    for (const FieldAttr& a : c.attrs) {
      if (a.value)
        b.Attr(k_.FieldOf(cls, a.field), a.name, a.value);
      else
        b.Attr(k_.FieldOf(cls, a.field), a.name);
    }
    spClassInfo* r = k_.Build(name.c_str(), pool_);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numMethods, 5);
    EXPECT_EQ(EntriesOf(r), c.entries);
    EXPECT_EQ(RunsOf(r), c.runs);
    // The block size follows from the two counts in the record itself, so a count that disagrees
    // with the space taken shows here.
    EXPECT_EQ(BlockHeader(r)->size, ClassInfoLength(r->numHandleOffsets, r->swapInfoLen));
  }
}

// A structure, a typedef, an unknown name and an empty name are answered with null and no error,
// and the pool stays empty. A caller can therefore ask for a name without knowing whether it is a
// declared class.
TEST_F(ClassLayoutsTest, NamesThatAreNoClassGiveNoRecord) {
  k_.b.Struct("Point", {{"x", T(scBtInt32)}});
  k_.b.Typedef("Count", T(scBtInt32));
  for (const char* name : {"Point", "Count", "Nowhere", ""})
    EXPECT_EQ(k_.Build(name, pool_), nullptr) << name;
  EXPECT_EQ(BlocksOf(pool_), 0);
}

// The pool's Alloc raises 1 on the given call from now (1: the next).
INT32 g_allocsLeft = 0;
void* FailingAlloc(Pool* self, UINT32 size, UINT32 tag) {
  // The counter is lowered before the test, so 1 fails the next call and 2 the one after. Starting
  // from 0 it goes straight to -1 and keeps falling, which lets the calls through.
  if (--g_allocsLeft == 0) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return Pool::Alloc(self, size, tag);
}

TEST_F(ClassLayoutsTest, AFailedBuildFreesWhatItTookAndPassesTheErrorOn) {
  SymbolBuilder& b = k_.b;
  // Two allocations are made to fail in turn for this class: the first, when nothing is held yet,
  // and the second, when the build has something to free.
  k_.Class("Plain", 0, {{"a", T(scBtString)}, {"b", T(scBtInt32)}}, 5);
  // Declarations that do not fit their holder: six handles in an 8-byte
  // class, an array beyond its class, and a structure containing itself.
  Fields handles;
  for (int i = 0; i < 6; ++i) handles.push_back({Numbered("s", i), T(scBtString)});
  // Six strings behind the method-table word need 28 bytes. Shrinking the size after declaring the
  // class makes the fields contradict it, which the builder must notice before it writes more than
  // it made room for.
  b.Get<SymClass>(k_.Class("Tight", 0, handles, 5))->size = 8;
  SymTok wide = k_.Class("Wide", 0, {{"bytes", b.Array(T(scBtUInt8), 1000)}}, 5);
  b.Get<SymClass>(wide)->size = 8;
  SymTok loop = b.Struct("Loop", {{"self", T(scBtInt32)}});
  // The field starts as an integer because the structure's type exists only once the structure has
  // been made. Pointing it back at its own holder then gives endless nesting, which has to end in
  // an error and not in endless recursion.
  b.Get<SymField>(k_.FieldOf(loop, 0))->type = k_.StructType(loop);
  k_.Class("Looping", 0, {{"l", k_.StructType(loop)}}, 5);

  // A copy of the pool's method table with Alloc replaced, made once and shared by the cases. The
  // rest of the pool's methods work as before, so the builder can still free its blocks.
  static const PoolMethods* failing = [] {
    PoolMethods t = *Pool::Methods();
    t.Alloc = FailingAlloc;
    return MakeStaticTable(t);
  }();
  struct Case {
    const char* name;
    INT32 failAt;  // 0: no allocation fails
    INT32 code;
  };
  const Case cases[] = {
      {"Plain", 1, exErrOutOfMemory}, {"Plain", 2, exErrOutOfMemory},   {"Tight", 0, exErrFileCorrupt},
      {"Wide", 0, exErrFileCorrupt},  {"Looping", 0, exErrFileCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Numbered(c.name, c.failAt));
    // The method table is swapped around the build alone and put back before the pool is
    // inspected, so that later calls on the pool use the real Alloc.
    const PoolMethods* saved = pool_->vtbl;
    pool_->vtbl = failing;
    g_allocsLeft = c.failAt;
    // The value 1 is a marker that no build returns. If it is still there afterwards, the error
    // left Build before a result could be assigned, as opposed to Build returning null.
    spClassInfo* r = reinterpret_cast<spClassInfo*>(1);
    EXPECT_EQ(RaisedCode([&] { r = k_.Build(c.name, pool_); }), c.code);
    pool_->vtbl = saved;
    EXPECT_EQ(r, reinterpret_cast<spClassInfo*>(1));
    EXPECT_EQ(BlocksOf(pool_), 0);
  }
  // After five failed builds the same model and pool still give a record, so the failures left no
  // lasting state behind.
  EXPECT_NE(k_.Build("Plain", pool_), nullptr);
}

TEST_F(ClassLayoutsTest, BuildingEveryClassFreesOnlyPoolRecords) {
  // Holder and Declared are declared; Array is not.
  const SymTok holder = k_.Class("Holder", 0, {{"name", T(scBtString)}, {"link", T(scBtPointerToVoid)}}, 44);
  k_.Class("Declared", holder, {{"peer", k_.objRef}}, 45);
  k_.Class("FromInfo", holder, {{"name", T(scBtString)}}, 46);
  // The classes cover the combinations of declared or not and with or without a record. Undeclared
  // has a record but no declaration, and Missing has neither.
  spClass* object = Register("Holder", "spHandle");
  spClass* declared = Register("Declared", "Holder");
  spClass* fromInfo = Register("FromInfo", "Holder");
  spClass* undeclared = Register("Undeclared", "Holder");
  spClass* missing = Register("Missing", "Holder");
  spClass* array = Register("Array", "spHandle");
  // Records that are no pool blocks: as the 'Info' resource's copies are.
  auto* infoRecord = static_cast<spClassInfo*>(platform::StaticAlloc(16, 4));
  *infoRecord = spClassInfo{0, 1, 7};
  // One byte of swap information, matching the length of 1 in the header; it is checked again
  // after the rebuild to show that the record's memory was left alone.
  infoRecord->SwapInfo()[0] = 0x80;
  auto* keptRecord = static_cast<spClassInfo*>(platform::StaticAlloc(12, 4));
  *keptRecord = spClassInfo{0, 0, 9};
  spClass::SetClassInfo(fromInfo, infoRecord);
  spClass::SetClassInfo(undeclared, keptRecord);

  spClassTable* t = k_.classes();
  // With FALSE a class that already has a record keeps it, even when the model declares it, as
  // FromInfo does. Classes the model does not know are passed over without an error.
  t->Ops()->BuildClassLayouts(t, k_.model(), pool_, FALSE);
  EXPECT_EQ(OwnerOf(object->hClassInfo), pool_);
  EXPECT_EQ(object->numHandleOffsets, 2);
  EXPECT_EQ(declared->numMethods, 45);
  ASSERT_EQ(declared->numHandleOffsets, 1);
  EXPECT_EQ(declared->handleOffsets.get()[0], 0x35u);
  EXPECT_EQ(fromInfo->hClassInfo.get(), infoRecord);  // kept without rebuild
  EXPECT_EQ(undeclared->hClassInfo.get(), keptRecord);
  EXPECT_EQ(missing->hClassInfo.get(), nullptr);
  EXPECT_EQ(missing->numMethods, 0);
  EXPECT_EQ(array->hClassInfo.get(), nullptr);
  // Taken as a base because the absolute number depends on what else the table holds; the rebuild
  // is judged by the difference.
  const INT32 built = BlocksOf(pool_);

  EXPECT_EQ(RaisedCode([&] { t->Ops()->BuildClassLayouts(t, k_.model(), pool_, TRUE); }), exErrNone);
  // Holder and Declared each swap an old block for a new one, so they add nothing. FromInfo's
  // former record was not in the pool, so its new one adds a block and none is freed for it.
  EXPECT_EQ(BlocksOf(pool_), built + 1);  // pool records replaced, FromInfo derived anew
  EXPECT_EQ(declared->numHandleOffsets, 1);
  EXPECT_EQ(OwnerOf(declared->hClassInfo), pool_);
  EXPECT_EQ(OwnerOf(fromInfo->hClassInfo), pool_);
  EXPECT_EQ(fromInfo->numMethods, 46);
  EXPECT_EQ(infoRecord->numMethods, 7);  // never freed
  EXPECT_EQ(infoRecord->SwapInfo()[0], 0x80);
  // A rebuild must not drop what it cannot replace: with no declaration to derive from, the old
  // record stays in use.
  EXPECT_EQ(undeclared->hClassInfo.get(), keptRecord);
  EXPECT_EQ(undeclared->numMethods, 9);
  EXPECT_EQ(array->hClassInfo.get(), nullptr);
}

// A Bytecode block whose classRec (byte 20) names the class.
Bytecode* FakeBytecode(Pool* pool, spClass* cls) {
  // The block comes from the given pool because BuildKeyLayout puts its record in the pool that
  // owns the bytecode, which is checked below.
  auto* code = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 92, 0));
  std::memset(code, 0, 92);
  // The field holds a 32-bit reference, so the low word of the pointer is stored; zero stands for
  // no class.
  UINT32 word = cls ? LowWord(cls) : 0;
  std::memcpy(code + 20, &word, 4);
  return reinterpret_cast<Bytecode*>(code);
}

TEST_F(ClassLayoutsTest, KeyRecordsOfCompiledClasses) {
  SymbolBuilder& b = k_.b;
  const SymTok u8 = T(scBtUInt8), str = T(scBtString);
  // The key structure is found by name: the class name plus "Key" for classes under BeScript, and
  // plus "Task" for those under BeTask, which is why MyTask leads to MyTaskTask.
  b.Struct("MyScriptKey", {{"a", u8}, {"b", u8}});
  b.Struct("MyTaskTask", {{"name", str}, {"target", k_.objRef}, {"flag", u8}});
  b.Typedef("PlainKey", T(scBtInt32));  // not a structure
  b.Struct("ObjectKey", {{"a", u8}});   // Object itself is never tried
  spClass* object = Register("Object", "spHandle");
  // Superclasses are registered before their subclasses because AddClass looks them up at once.
  spClass* beKey = Register("BeKey", "Object");
  spClass* beScript = Register("BeScript", "BeKey");
  spClass* beTask = Register("BeTask", "Object");
  spClass* myScript = Register("MyScript", "BeScript");
  spClass* derived = Register("DerivedScript", "MyScript");
  spClass* myTask = Register("MyTask", "BeTask");
  spClass* plain = Register("Plain", "BeScript");
  Pool* codePool = k_.HeldPool();
  TypeModel* m = k_.model();
  spClassTable* t = k_.classes();
  // Each call makes a fresh bytecode block, so the lookups share nothing but the class table and
  // the model.
  auto key = [&](spClass* cls) { return t->Ops()->BuildKeyLayout(t, FakeBytecode(codePool, cls), m); };

  spClassInfo* r = key(myScript);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(RunsOf(r), (Bytes{0x01}));  // no padding at the end
  EXPECT_EQ(r->numMethods, 0);
  EXPECT_EQ(BlockHeader(r)->tag, FourCC("eifo"));
  EXPECT_EQ(OwnerOf(r), codePool);
  r = key(derived);  // the superclass's key record
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(RunsOf(r), (Bytes{0x01}));
  r = key(myTask);
  ASSERT_NE(r, nullptr);
  // A key structure has no method table, so counting starts at word 0: name gives 0x0B and target
  // 0x15. The runs are two words and one byte, without the three bytes that would fill up the last
  // word.
  EXPECT_EQ(EntriesOf(r), (std::vector<UINT32>{0x0B, 0x15}));
  EXPECT_EQ(RunsOf(r), (Bytes{0x81, 0x00}));
  EXPECT_EQ(BlockHeader(r)->size, 24u);
  // These cases end without a record: no class, the base classes themselves, and Plain, whose
  // PlainKey exists but is not a structure and whose superclass BeScript has no key structure to
  // fall back on.
  for (spClass* none : {static_cast<spClass*>(nullptr), object, beKey, beScript, beTask, plain})
    EXPECT_EQ(key(none), nullptr) << (none ? none->className.get() : "no class");
  EXPECT_EQ(t->Ops()->BuildKeyLayout(t, nullptr, m), nullptr);
}

TEST_F(ClassLayoutsTest, LayoutFileReadsBackAsTheSameRecords) {
  void* svc = nullptr;
  ASSERT_EQ(CreateFiSys(k_.host.host(), &svc), 0);
  // The layout file is written through the host's file service, so it must be installed before
  // WriteClassLayouts is called.
  k_.host.host()->SetService(spSvcFILE, svc);
  const fs::path dir = fs::temp_directory_path() /
                       Numbered("layouts-", std::chrono::steady_clock::now().time_since_epoch().count());
  fs::create_directories(dir);

  ASSERT_NE(k_.systemModel(), nullptr);
  std::vector<spClass*> runtime;
  runtime.push_back(Register("Object", ""));
  // A run-time class the model does not declare: written as an empty record,
  // so that the classes after it still read their own.
  spClass* undeclared = Register("Undeclared", "");
  for (const char* name : {"uArray", "scSymbol", "StrTable"}) runtime.push_back(Register(name, ""));
  // Registered without spfRuntime, so it must take no place in the file; if it did, the comparison
  // of the file's end would fail.
  Register("ObjArray", "", 0);  // not written
  spClassTable* t = k_.classes();
  t->Ops()->BuildClassLayouts(t, k_.systemModel(), pool_, FALSE);

  const std::string path = (dir / "system.ifo").string();
  ASSERT_TRUE(t->Ops()->WriteClassLayouts(t, platform::EnginePath(path.c_str()).c_str()));
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), {});
  std::vector<Bytes> records;
  for (spClass* c : runtime) {
    auto* info = static_cast<spClassInfo*>(c->hClassInfo.get());
    const auto* p = reinterpret_cast<const UINT8*>(info);
    // The bytes are copied out before hClassInfo is cleared. Clearing matters because loading
    // leaves an existing record alone, so without it the comparison would merely see the old
    // records again.
    records.emplace_back(p, p + ClassInfoLength(info->numHandleOffsets, info->swapInfoLen));
    c->hClassInfo = nullptr;
  }
  // The file ends with the records of the classes registered here, in table
  // order, an empty record standing for the undeclared class after Object
  // (run-time classes the host registered before them come first).
  Bytes expected = records[0];
  // An empty record is a bare header of three zero words, 12 bytes. Without it the reader, which
  // hands out records by position, would give uArray's record to the undeclared class and shift
  // the rest.
  expected.insert(expected.end(), 12, 0);
  for (size_t i = 1; i < records.size(); ++i)
    expected.insert(expected.end(), records[i].begin(), records[i].end());
  ASSERT_GE(file.size(), expected.size());
  // Just the tail is compared, since classes the host registered earlier may have put records in
  // front.
  EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(expected.size()), file.end()), expected);
  ASSERT_EQ(undeclared->hClassInfo.get(), nullptr);
  // The reader gets the whole file, not the tail, because it starts at the first run-time class of
  // the table.
  spClassTable::LoadInfoRecords(t, file.data(), static_cast<UINT32>(file.size()));
  ASSERT_NE(undeclared->hClassInfo.get(), nullptr);
  EXPECT_EQ(undeclared->numHandleOffsets, 0);
  EXPECT_EQ(undeclared->swapInfoLen, 0);
  EXPECT_EQ(undeclared->numMethods, 0);
  for (size_t i = 0; i < runtime.size(); ++i) {
    SCOPED_TRACE(runtime[i]->className.get());
    auto* info = static_cast<spClassInfo*>(runtime[i]->hClassInfo.get());
    ASSERT_NE(info, nullptr);
    const auto* p = reinterpret_cast<const UINT8*>(info);
    EXPECT_EQ(Bytes(p, p + records[i].size()), records[i]);
    EXPECT_EQ(runtime[i]->numHandleOffsets, info->numHandleOffsets);
  }

  const std::string nowhere = (dir / "missing" / "system.ifo").string();
  // A folder that does not exist is reported by the return value and not by a raised error.
  EXPECT_FALSE(t->Ops()->WriteClassLayouts(t, platform::EnginePath(nowhere.c_str()).c_str()));
  std::error_code ignored;
  // The overload with an error code does not throw when removing fails, so cleaning up cannot turn
  // a passed test into a failed one.
  fs::remove_all(dir, ignored);
}

}  // namespace
