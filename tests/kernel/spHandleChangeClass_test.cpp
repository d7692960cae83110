// Changing an object's class when its block cannot grow: the object stays
// whole, of its old class (nothing of it disposed), and the error is passed
// on; where the raise returns (code in a handler) the object is answered
// unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "core/kernel/exSys.h"
#include "core/spHandleTestKit.h"
#include "support/FaultInjector.h"

namespace {

// A base of 8 bytes; below it a class that owns a plain block (word 4, made
// by its Init, freed by its Dispose) and a larger sibling.
constexpr UINT32 kOwnedBlock = 4;

std::vector<int> g_calls;

ptr32<void>& OwnedBlock(spHandle* self) {
  return *reinterpret_cast<ptr32<void>*>(BytesOf(self) + kOwnedBlock);
}
void OwnerInit(spHandle* self) {
  g_calls.push_back(1);
  Pool* pool = PoolOf(self);
  OwnedBlock(self) = pool->vtbl->Alloc(pool, 16, 0);
}
void OwnerDispose(spHandle* self) {
  g_calls.push_back(-1);
  Pool* pool = PoolOf(self);
  if (void* block = OwnedBlock(self)) pool->vtbl->ReleaseBlock(pool, block);
}

spClass* BaseClass() {
  static spClass* cls = MakeTestClass("TGrowBase", spHandleClass(), 8, {});
  return cls;
}
spClass* OwnerClass() {
  static spClass* cls = MakeTestClass("TGrowOwner", BaseClass(), 12, {}, TestMethods([](spHandleMethods& m) {
                                        m.Init = OwnerInit;
                                        m.Dispose = OwnerDispose;
                                      }));
  return cls;
}
spClass* LargeClass() {
  static spClass* cls = MakeTestClass("TGrowLarge", BaseClass(), 4096, {});
  return cls;
}

TEST(spHandleChangeClassTest, AFailedGrowthLeavesTheObjectWholeAndRaises) {
  struct Case {
    const char* name;
    bool insideHandler;  // the raise returns to ChangeClass
  } const cases[] = {
      {"frame catches the error", false},
      {"raise returns in a handler", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandleHost h;
    Pool* pool = h.NewPool();
    const INT32 empty = BlocksOf(pool);
    spHandle* object = NewObject(OwnerClass(), pool);
    ASSERT_NE(object, nullptr);
    void* owned = OwnedBlock(object);
    ASSERT_NE(owned, nullptr);
    const INT32 blocks = BlocksOf(pool);
    g_calls.clear();

    FaultInjector inject;
    spHandle* changed = nullptr;
    INT32 code = 0;
    if (c.insideHandler) {
      exTRY {
        exTHROW(exErrCancelled);
        exPopTry(FALSE);
      }
      exCATCH {
        inject.Arm(1);  // the block's growth
        changed = object->vtbl->ChangeClass(object, LargeClass());
        inject.Disarm();
        code = exGetErrorCode();
        exPopTry(FALSE);
      }
      exEND
      EXPECT_EQ(code, exErrCancelled) << "the handler's error stays";
      EXPECT_EQ(changed, object) << "the object is answered as it was";
    } else {
      exTRY {
        inject.Arm(1);
        changed = object->vtbl->ChangeClass(object, LargeClass());
        exPopTry(FALSE);
      }
      exCATCH {
        code = exGetErrorCode();
        exPopTry(FALSE);
      }
      exEND
      inject.Disarm();
      EXPECT_EQ(code, exErrOutOfMemory);
    }
    EXPECT_EQ(inject.Failed(), FaultKind::kBlock);
    EXPECT_TRUE(g_calls.empty()) << "nothing of the object was disposed";
    EXPECT_EQ(object->GetClass(), OwnerClass());
    EXPECT_EQ(BlockHeader(object)->size, 12u);
    EXPECT_EQ(OwnedBlock(object).get(), owned);
    EXPECT_NE(FindLiveBlock(h.mm()->heap, owned), nullptr) << "the owned block was freed under the object";
    EXPECT_EQ(BlocksOf(pool), blocks);

    // The object goes as it came: its own Dispose frees the block once.
    g_calls.clear();
    object->vtbl->Release(object);
    EXPECT_EQ(g_calls, (std::vector<int>{-1}));
    EXPECT_EQ(BlocksOf(pool), empty);
  }
}

// With memory, the same change disposes the old part and keeps the object.
TEST(spHandleChangeClassTest, AGrowthThatSucceedsDisposesTheOldPartOnce) {
  HandleHost h;
  Pool* pool = h.NewPool();
  const INT32 empty = BlocksOf(pool);
  spHandle* object = NewObject(OwnerClass(), pool);
  ASSERT_NE(object, nullptr);
  g_calls.clear();
  spHandle* changed = object->vtbl->ChangeClass(object, LargeClass());
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(g_calls, (std::vector<int>{-1}));
  EXPECT_EQ(changed->GetClass(), LargeClass());
  EXPECT_EQ(BlockHeader(changed)->size, 4096u);
  for (UINT32 i = 8; i < 4096; i += 4) ASSERT_EQ(Word(changed, i), 0u) << i;
  EXPECT_EQ(BlocksOf(pool), empty + 1) << "the owned block went with the old part";
  changed->vtbl->Release(changed);
  EXPECT_EQ(BlocksOf(pool), empty);
}

}  // namespace
