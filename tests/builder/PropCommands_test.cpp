// The property commands on builder items: the first element inserted into
// a package's bit-rate table makes the table (4096 bytes of elements), and
// removing it and inserting it again swap; a changed object reference marks
// the reference it replaced no longer in use, and the command gives that
// reference back to the pool's table when it goes, but never one the field
// still holds.
#include "authoring/undo/PropCommands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "core/objects/Object.h"
#include "core/objects/uArray.h"

namespace {

using BuilderPropCommandsTest = BuilderItemFixture;

// The element notices (13 inserted, 14 removed), while a recorder lives.
std::vector<INT32>* g_propUpdates = nullptr;
void RecordPropUpdate(frObject*, INT32 reason, INT32) {
  if (g_propUpdates && (reason == frUpdElementsInserted || reason == frUpdElementsRemoved))
    g_propUpdates->push_back(reason);
}

TEST_F(BuilderPropCommandsTest, TheFirstInsertMakesTheArrayAndInsertAndRemoveSwap) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  const UINT32 ratesOffset = offsetof(blPackage, rates);
#pragma GCC diagnostic pop
  std::vector<INT32> updates;
  g_propUpdates = &updates;
  const frUpdateSink previous = frObject::GetUpdateSink();
  frObject::SetUpdateSink(RecordPropUpdate);
  ASSERT_EQ(package_->rates.get(), nullptr);
  const moPropId id{package_, ratesOffset, 0, sizeof(blBitRateElem), 0, moptSimple};
  ArrayElementsCommand command(package_, &id, TRUE);
  command.Apply();
  uArray* rates = package_->rates;
  ASSERT_NE(rates, nullptr);
  EXPECT_EQ(rates->numElems, 1);
  EXPECT_EQ(rates->elemSize, static_cast<INT16>(sizeof(blBitRateElem)));
  EXPECT_EQ(rates->elemAlloc, 4096 / static_cast<INT32>(sizeof(blBitRateElem)));
  const auto* element = static_cast<const blBitRateElem*>(rates->Ops()->GetElemPtr(rates, 0));
  EXPECT_EQ(element->msec | element->behaveBits | element->soundBits, 0);
  EXPECT_TRUE(package_->IsDirty());
  command.Apply();  // undo: taken out again
  EXPECT_EQ(package_->rates->numElems, 0);
  command.Apply();  // redo
  EXPECT_EQ(package_->rates->numElems, 1);
  EXPECT_EQ(updates,
            (std::vector<INT32>{frUpdElementsInserted, frUpdElementsRemoved, frUpdElementsInserted}));
  frObject::SetUpdateSink(previous);
  g_propUpdates = nullptr;
}

TEST_F(BuilderPropCommandsTest, AReplacedReferenceIsDeadAndGivenBackWithTheCommand) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  const UINT32 idOffset = offsetof(Object, id);
#pragma GCC diagnostic pop
  // An object of the chunk holds reference a in a word; the item is the
  // object edited.
  Object* holder = Model(3);
  spObjRefTable* table = ObjRefTableOfPool(chunk_);
  const spObjRef a = table->Ops()->NewRef(table, holder, "a", nullptr);
  table = ObjRefTableOfPool(chunk_);
  const spObjRef b = table->Ops()->NewRef(table, holder, "b", nullptr);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  holder->id = static_cast<UINT32>(a);
  blObject* item = Item("Box");
  const moPropId id{holder, 0, idOffset, sizeof(spObjRef), 0, moptObjRef};
  auto entry = [&](spObjRef ref) {
    spObjRefTable* t = ObjRefTableOfPool(chunk_);
    return *t->Ops()->GetRefPtr(t, ref);
  };
  {
    SetPropCommand command(item, &id, &b, frUpdPropChanged);
    command.Apply();
    EXPECT_EQ(holder->id, static_cast<UINT32>(b));
    EXPECT_NE(entry(a).itsFlags & orfDead, 0u);
    EXPECT_EQ(entry(b).itsFlags & orfDead, 0u);
  }
  EXPECT_EQ(entry(a).itsName, 0u) << "given back";
  EXPECT_NE(entry(b).itsName, 0u);
  {
    // The same reference again: the command holds what the field holds.
    SetPropCommand command(item, &id, &b, frUpdPropChanged);
    command.Apply();
  }
  EXPECT_NE(entry(b).itsName, 0u) << "still in use";
}

}  // namespace
