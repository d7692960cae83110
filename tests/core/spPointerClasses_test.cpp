// The pointer-class table: what the build derives from the engine's
// declarations, read back from the program's 'PtrC' resource; the table's
// bytes written and read, damaged forms refused; and the check of a loaded
// pool that refuses (12) a pointer field naming an object of another class
// than the field's, with nothing of the pool left behind.
#include "core/kernel/spPointerClasses.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/PoolTestKit.h"
#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/objects/Object.h"

namespace {

// Field offsets of the saved layouts (Object 40 bytes, Package 60).
constexpr UINT32 kObjectPrev = 8, kObjectNext = 12, kObjectChild = 16, kObjectParent = 20, kObjectPatch = 36;
constexpr UINT32 kPackagePool = 44, kPackageUrl = 48, kBytecodeNextCode = 4;
constexpr UINT32 kMaterialMaps = 40, kGeometryState = 40, kWorldRollover = 244, kWorldHits = 248,
                 kLinkFracVerts = 248;

// The entry of className at offset in the table, or null.
const spPointerClassEntry* FindEntry(const std::vector<spPointerClassEntry>& table, const char* className,
                                     UINT32 offset) {
  auto it = std::find_if(table.begin(), table.end(), [&](const spPointerClassEntry& e) {
    return e.className == className && e.offset == offset;
  });
  return it == table.end() ? nullptr : &*it;
}

TEST(spPointerClassesTest, TheProgramCarriesTheDerivedTable) {
  const std::vector<spPointerClassEntry> table = HostPointerClasses(nullptr);
  ASSERT_FALSE(table.empty());
  struct Case {
    const char* className;
    UINT32 offset;
    const char* target;  // null: the field has no entry
  };
  // clang-format off
  const Case cases[] = {
      // class     field               pointed-to class
      {"Package",   kPackagePool,       "Pool"},   // through the typedef pkgPool
      {"Object",    kObjectPrev,        nullptr},  // the tree links are void handles
      {"Object",    kObjectNext,        nullptr},
      {"Object",    kObjectChild,       nullptr},
      {"Object",    kObjectParent,      nullptr},
      {"Package",   kPackageUrl,        nullptr},  // an owned handle
      {"Package",   kObjectParent,      nullptr},  // inherited fields stay with Object
      {"Bytecode",  kBytecodeNextCode,  nullptr},  // nextCode, a block handle
      {"Material",  kMaterialMaps,      "rnTexMap"},  // the fields whose class the declarations name
      {"Geometry",  kGeometryState,     "BeState"},
      {"World",     kWorldRollover,     "Geometry"},
      {"World",     kWorldHits,         "uArray"},
      {"Link",      kLinkFracVerts,     "uArray"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.className << " +" << c.offset);
    const spPointerClassEntry* e = FindEntry(table, c.className, c.offset);
    if (!c.target) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->targetName, c.target);
  }
  // Only pointers to classes have entries: no void, record or value target.
  for (const spPointerClassEntry& e : table) {
    EXPECT_NE(e.targetName, "") << e.className;
    EXPECT_EQ(e.offset % 4, 0u) << e.className;
  }
}

TEST(spPointerClassesTest, BytesRoundTripAndDamagedTablesAreRefused) {
  const std::vector<spPointerClassEntry> entries = {{"Package", 44, "Pool"}, {"A", 4, "B"}};
  const std::vector<UINT8> bytes = WritePointerClasses(entries);
  // clang-format off
  const std::vector<UINT8> expected = {
      2, 0, 0, 0,                                    // count
      44, 0, 0, 0, 'P', 'a', 'c', 'k', 'a', 'g', 'e', 0, 'P', 'o', 'o', 'l', 0,
      4, 0, 0, 0,  'A', 0, 'B', 0,
  };
  // clang-format on
  EXPECT_EQ(bytes, expected);
  std::vector<spPointerClassEntry> read;
  ASSERT_TRUE(ReadPointerClasses(bytes.data(), static_cast<UINT32>(bytes.size()), &read));
  EXPECT_EQ(read, entries);

  struct Damage {
    const char* what;
    std::vector<UINT8> bytes;
  };
  std::vector<UINT8> cut(bytes.begin(), bytes.end() - 1), extra = bytes, counted = bytes, huge = bytes;
  extra.push_back(0);
  counted[0] = 3;
  huge[3] = 0x80;
  const Damage damages[] = {
      {"empty", {}},
      {"a short count", {1, 0}},
      {"a name without its zero", cut},
      {"a byte left over", extra},
      {"more entries counted than held", counted},
      {"a count beyond the bytes", huge},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    read = entries;
    EXPECT_FALSE(ReadPointerClasses(d.bytes.data(), static_cast<UINT32>(d.bytes.size()), &read));
    EXPECT_TRUE(read.empty());
  }
  EXPECT_TRUE(ReadPointerClasses(WritePointerClasses({}).data(), 4, &read));
  EXPECT_TRUE(read.empty());
}

// Puts a table in place of the program's for one scope.
class PointerClassOverride {
 public:
  explicit PointerClassOverride(std::vector<spPointerClassEntry> table) : table_(std::move(table)) {
    SetPointerClassOverride(&table_);
  }
  ~PointerClassOverride() { SetPointerClassOverride(nullptr); }
  PointerClassOverride(const PointerClassOverride&) = delete;
  PointerClassOverride& operator=(const PointerClassOverride&) = delete;

 private:
  std::vector<spPointerClassEntry> table_;
};

// A node's plain pointer, or an Object's patch link, names a target of the
// pool; the table declares the field's class. The pool is saved and loaded
// with that table.
TEST(spPointerClassesTest, LoadedPointerFieldsNameObjectsOfTheirClass) {
  enum Holder { kNode, kObject, kPackage };
  enum Target { kNone, kTargetObject, kTargetPackage, kTargetDocument, kTargetArray, kTargetPlain };
  struct Case {
    const char* what;
    Holder holder;
    const char* entryClass;
    const char* declared;
    Target target;
    INT32 code;
  };
  // clang-format off
  const Case cases[] = {
      // what                                      holder    entry of   declared       target           code
      {"no target",                                kNode,    "PiNode",  "Package",     kNone,           exErrNone},
      {"the declared class",                       kNode,    "PiNode",  "Package",     kTargetPackage,  exErrNone},
      {"a class derived from the declared one",    kNode,    "PiNode",  "Object",      kTargetPackage,  exErrNone},
      {"a base of the declared class",             kNode,    "PiNode",  "Package",     kTargetObject,   exErrFileCorrupt},
      {"an unrelated class",                       kNode,    "PiNode",  "Package",     kTargetDocument, exErrFileCorrupt},
      {"an array",                                 kNode,    "PiNode",  "Object",      kTargetArray,    exErrFileCorrupt},
      {"a plain block for a registered class",     kNode,    "PiNode",  "Object",      kTargetPlain,    exErrFileCorrupt},
      {"an object for an unregistered class",      kNode,    "PiNode",  "NoSuchClass", kTargetObject,   exErrFileCorrupt},
      {"a plain block for an unregistered class",  kNode,    "PiNode",  "NoSuchClass", kTargetPlain,    exErrNone},
      {"an entry of an unregistered holder",       kNode,    "NoHolder", "Package",    kTargetObject,   exErrNone},
      {"the object's own class",                   kObject,  "Object",  "Package",     kTargetObject,   exErrFileCorrupt},
      {"a superclass's field, refused",            kPackage, "Object",  "Package",     kTargetObject,   exErrFileCorrupt},
      {"a superclass's field, accepted",           kPackage, "Object",  "Package",     kTargetPackage,  exErrNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UINT32 offset = c.holder == kNode ? kNodeOther : kObjectPatch;
    PointerClassOverride table({{c.entryClass, offset, c.declared}});
    PoolHost h;
    Pool* pool = h.NewPool();
    spHandle* holder = c.holder == kNode     ? NewNode(pool, "holder", 1)
                       : c.holder == kObject ? NewObject(ObjectClass(), pool)
                                             : NewObject(PackageClass(), pool);
    void* target = nullptr;
    switch (c.target) {
      case kTargetObject:
        target = NewObject(ObjectClass(), pool);
        break;
      case kTargetPackage:
        target = NewObject(PackageClass(), pool);
        break;
      case kTargetDocument:
        target = NewObject(DocumentClass(), pool);
        break;
      case kTargetArray:
        target = NewArray(uArrayClassDesc(), pool, 1, 4, 0);
        break;
      case kTargetPlain:
        target = pool->vtbl->Alloc(pool, 64, FourCC("data"));
        std::memset(target, 0, 64);
        break;
      case kNone:
        break;
    }
    Word(holder, offset) = LowWord(target);
    const std::vector<UINT8> image = SaveBytes(pool);
    Word(holder, offset) = 0;
    pool->vtbl->Release(pool);

    const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
    for (bool headerFirst : {true, false}) {
      Pool* loaded = nullptr;
      ASSERT_EQ(h.Load(image, headerFirst, &loaded), c.code) << (headerFirst ? "header first" : "whole");
      if (loaded) {
        loaded->vtbl->Release(loaded);
      } else {
        EXPECT_EQ(h.LiveBlocks(), blocks);
        EXPECT_EQ(h.Pools(), pools);
      }
    }
  }
}

// With the program's own table: engine fields whose class the declarations
// name refuse (12) a chain to an object of another class, and load with one
// of theirs.
TEST(spPointerClassesTest, EngineFieldsNameObjectsOfTheirDeclaredClass) {
  struct Case {
    const char* holder;
    UINT32 offset;
    const char* target;
    INT32 code;
  };
  // clang-format off
  const Case cases[] = {
      // holder   field             target       code
      {"World",   kWorldRollover,   "Geometry",  exErrNone},
      {"World",   kWorldRollover,   "Material",  exErrFileCorrupt},
      {"World",   kWorldHits,       "uArray",    exErrNone},
      {"World",   kWorldHits,       "Object",    exErrFileCorrupt},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.holder << " +" << c.offset << " naming a " << c.target);
    PoolHost h;
    spClass* holderClass = h.Find(c.holder);
    spClass* targetClass = h.Find(c.target);
    ASSERT_NE(holderClass, nullptr);
    ASSERT_NE(targetClass, nullptr);
    Pool* pool = h.NewPool();
    spHandle* holder = NewObject(holderClass, pool);
    void* target = std::string(c.target) == "uArray"
                       ? static_cast<void*>(NewArray(uArrayClassDesc(), pool, 1, 4, 0))
                       : static_cast<void*>(NewObject(targetClass, pool));
    pool->root4 = holder;
    Word(holder, c.offset) = LowWord(target);
    const std::vector<UINT8> image = SaveBytes(pool);
    Word(holder, c.offset) = 0;
    pool->vtbl->Release(pool);
    const INT32 blocks = h.LiveBlocks();
    Pool* loaded = nullptr;
    EXPECT_EQ(h.Load(image, true, &loaded), c.code);
    if (loaded) {
      Word(loaded->root4.get(), c.offset) = 0;
      loaded->vtbl->Release(loaded);
    }
    EXPECT_EQ(h.LiveBlocks(), blocks);
  }
}

}  // namespace
