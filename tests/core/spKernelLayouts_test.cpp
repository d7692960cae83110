// The hand-written class information records of the kernel classes against
// the C++ structures: each entry's word index and kind, the method count,
// the swap runs covering exactly the class's own fields, and attaching the
// records to registered descriptors; and the records derived from
// declarations mirroring those structures, against the structures and the
// hand-written records.
#include "core/kernel/spKernelLayouts.h"

#include <gtest/gtest.h>

#include <vector>

#include "LayoutTestKit.h"
#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/objects/ModelArray.h"
#include "core/objects/ObjArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "script/scSymbol.h"
#include "spHandleTestKit.h"

// offsetof on the derived engine structures (a method-table word in the base,
// fields in the class): GCC lays them out as plain structures and supports it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

struct KernelField {
  UINT32 offset;         // offsetof in the C++ structure
  spHandleOffset flags;  // kind and attribute bits of the entry
};

struct KernelLayout {
  const CHAR* name;
  INT32 numMethods;
  UINT32 ownBytes;  // the class's own fields: its size minus its base's
  std::vector<KernelField> fields;
};

const std::vector<KernelLayout>& Expected() {
  static const std::vector<KernelLayout> layouts = {
      {"spHandle", methNumspHandle, 0, {}},
      {"Object",
       methNumObject,
       sizeof(Object) - sizeof(spHandle),
       {{offsetof(Object, hName), hoKindString | hoOwned | hoSingle},
        {offsetof(Object, hPrev), hoKindPointer},
        {offsetof(Object, hNext), hoKindPointer},
        {offsetof(Object, hChild), hoKindPointer},
        {offsetof(Object, hParent), hoKindPointer},
        {offsetof(Object, itsAuObj), hoKindPointer},
        {offsetof(Object, patchObject), hoKindPointer}}},
      {"Package",
       methNumPackage,
       sizeof(Package) - sizeof(Object),
       {{offsetof(Package, pool), hoKindPointer | hoTemp},
        {offsetof(Package, url), hoKindPointer | hoOwned},
        {offsetof(Package, pendingRequest), hoKindPointer | hoTemp}}},
      {"Document",
       methNumDocument,
       sizeof(Document) - sizeof(Object),
       {{offsetof(Document, mainURL), hoKindString | hoOwned | hoSingle},
        {offsetof(Document, patchDocument), hoKindPointer}}},
      {"uArray", methNumuArray, sizeof(uArray) - sizeof(spHandle), {}},
      {"ModelArray", methNumModelArray, sizeof(ModelArray) - sizeof(uArray), {}},
      {"ObjArray", methNumuArray, sizeof(ObjArray) - sizeof(uArray), {}},
  };
  return layouts;
}

// The record against the layout: method count, each entry's word index and
// kind, and swap runs (size classes 0 to 2) covering exactly the class's own
// bytes.
void ExpectRecordMatches(spClassInfo* info, const KernelLayout& l) {
  EXPECT_EQ(info->numMethods, l.numMethods);
  ASSERT_EQ(info->numHandleOffsets, static_cast<INT32>(l.fields.size()));
  for (size_t i = 0; i < l.fields.size(); ++i) {
    spHandleOffset e = info->HandleOffsets()[i];
    EXPECT_EQ(HandleOffsetWord(e) * 4, l.fields[i].offset) << "entry " << i;
    EXPECT_EQ(e & ~0x0FFFFFF0u, l.fields[i].flags) << "entry " << i;
  }
  UINT32 covered = 0;
  for (INT32 i = 0; i < info->swapInfoLen; ++i) {
    spSwapInfo run = info->SwapInfo()[i];
    ASSERT_LT(run >> 6, 3);
    covered += (1u << (run >> 6)) * ((run & 0x3Fu) + 1);
  }
  EXPECT_EQ(covered, l.ownBytes);
}

TEST(spKernelLayoutsTest, RecordsMatchTheStructures) {
  for (const KernelLayout& l : Expected()) {
    SCOPED_TRACE(l.name);
    spClassInfo* info = KernelClassInfo(l.name);
    ASSERT_NE(info, nullptr);
    ExpectRecordMatches(info, l);
  }
  EXPECT_EQ(KernelClassInfo("Geometry"), nullptr);
}

TEST(spKernelLayoutsTest, AttachGivesRecordsToClassesWithoutInformation) {
  HandleHost h;
  spClass* object = ObjectClass();
  spClass* own = MakeTestClass("ObjArray", uArrayClassDesc(), 12, {PointerEntry(4)});
  for (spClass* c : {static_cast<spClass*>(uArrayClassDesc()), object, own})
    h.classes()->Ops()->AddClass(h.classes(), c);
  AttachKernelLayouts(h.classes());
  EXPECT_EQ(object->hClassInfo.get(), KernelClassInfo("Object"));
  EXPECT_EQ(object->numHandleOffsets, 7);
  EXPECT_EQ(object->numMethods, methNumObject);
  EXPECT_EQ(object->handleOffsets.get(), KernelClassInfo("Object")->HandleOffsets());
  EXPECT_EQ(uArrayClassDesc()->swapInfoLen, 2);
  EXPECT_EQ(own->numHandleOffsets, 1);  // a class that has its information keeps it
}

// Every kernel class with a C++ structure, declared as the structure lays
// it out: the derived record has an entry for each reference field at its
// offsetof, swap runs covering exactly the class's own bytes, the slot
// count of its method table, and is byte for byte the record the class
// carries when it has one (hand-written, or its module's own).
TEST(spKernelLayoutsTest, DerivedRecordsMatchTheStructuresAndTheHandWrittenRecords) {
  LayoutKit k;
  DeclareKernelClasses(k);
  Pool* pool = k.HeldPool();
  struct Derived {
    KernelLayout layout;
    UINT32 size;             // sizeof the structure
    spClassInfo* reference;  // the record the class carries, or null
  };
  std::vector<Derived> cases;
  for (const KernelLayout& l : Expected()) cases.push_back({l, 0, KernelClassInfo(l.name)});
  cases[0].size = sizeof(spHandle);
  cases[1].size = sizeof(Object);
  cases[2].size = sizeof(Package);
  cases[3].size = sizeof(Document);
  cases[4].size = sizeof(uArray);
  cases[5].size = sizeof(ModelArray);
  cases[6].size = sizeof(ObjArray);
  cases.push_back({{"spObjRefTable", methNumspObjRefTable, sizeof(spObjRefTable) - sizeof(uArray), {}},
                   sizeof(spObjRefTable),
                   nullptr});
  cases.push_back(
      {{"StrTable", methNumStrTable, sizeof(StrTable) - sizeof(spHandle), {}}, sizeof(StrTable), nullptr});
  cases.push_back({{"scSymbol",
                    methNumscSymbol,
                    sizeof(scSymbol) - sizeof(spHandle),
                    {{offsetof(scSymbol, strTab), hoKindPointer | hoOwned}}},
                   sizeof(scSymbol),
                   static_cast<spClassInfo*>(scSymbolClassDesc()->hClassInfo.get())});

  for (const Derived& c : cases) {
    const KernelLayout& l = c.layout;
    SCOPED_TRACE(l.name);
    EXPECT_EQ(k.model()->GetSize(k.model()->FindTypeByName(l.name)), c.size);
    spClassInfo* info = k.Build(l.name, pool);
    ASSERT_NE(info, nullptr);
    ExpectRecordMatches(info, l);
    const UINT32 length = ClassInfoLength(info->numHandleOffsets, info->swapInfoLen);
    EXPECT_EQ(BlockHeader(info)->size, length);
    if (c.reference) {
      const auto* derived = reinterpret_cast<const UINT8*>(info);
      const auto* written = reinterpret_cast<const UINT8*>(c.reference);
      EXPECT_EQ(std::vector<UINT8>(derived, derived + length), std::vector<UINT8>(written, written + length));
    }
  }
}

}  // namespace
