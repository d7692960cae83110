// An object whose Init fails frees its block and passes the error on (Poly
// and Skindef make their arrays in Init). Where a raise returns to its
// caller, because the innermost frame already holds an error (code in a
// handler, before its pop), the Init comes back to spClass::New with the
// block freed: New must answer null then, never the freed block. Changing
// an object's class runs the new class's Inits the same way.
#include <gtest/gtest.h>

#include "core/PoolTestKit.h"
#include "core/kernel/exSys.h"
#include "support/FaultInjector.h"

namespace {

TEST(FailedInitTest, NewInsideAHandlerAnswersNullWhenInitFreedTheObject) {
  PoolHost h;
  for (const char* name : {"Poly", "Skindef"}) {
    SCOPED_TRACE(name);
    spClass* cls = h.Find(name);
    ASSERT_NE(cls, nullptr);
    Pool* pool = h.NewPool();
    pool->vtbl->AddRef(pool);
    const INT32 before = h.LiveBlocks();
    FaultInjector inject;
    spHandle* made = nullptr;
    INT32 code = 0;
    exTRY {
      exTHROW(exErrCancelled);
      exPopTry(FALSE);
    }
    exCATCH {
      inject.Arm(2);  // the object's block is taken, its first array is not
      made = cls->vtbl->New(cls, pool);
      inject.Disarm();
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(inject.Failed(), FaultKind::kBlock);
    EXPECT_EQ(code, exErrCancelled) << "the handler's error stays";
    EXPECT_EQ(made, nullptr);
    if (made) {
      EXPECT_NE(FindLiveBlock(h.mm()->heap, made), nullptr) << "New answered a freed block";
    }
    EXPECT_EQ(h.LiveBlocks(), before);
    pool->vtbl->Release(pool);
    pool->vtbl->Release(pool);
  }
}

TEST(FailedInitTest, ChangeClassInsideAHandlerAnswersNullWhenInitFreedTheObject) {
  PoolHost h;
  spClass* from = h.Find("Geometry");
  spClass* to = h.Find("Poly");
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  Pool* pool = h.NewPool();
  pool->vtbl->AddRef(pool);
  const INT32 before = h.LiveBlocks();
  spHandle* object = from->vtbl->New(from, pool);
  ASSERT_NE(object, nullptr);
  FaultInjector inject;
  spHandle* changed = object;
  INT32 code = 0;
  exTRY {
    exTHROW(exErrCancelled);
    exPopTry(FALSE);
  }
  exCATCH {
    // The block's growth (when counted) or the first array is request 1;
    // request 2 is an array of the new class's Init, which then fails.
    inject.Arm(2);
    changed = object->vtbl->ChangeClass(object, to);
    inject.Disarm();
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(inject.Failed(), FaultKind::kBlock);
  EXPECT_EQ(code, exErrCancelled) << "the handler's error stays";
  EXPECT_EQ(changed, nullptr);
  if (changed) {
    EXPECT_NE(FindLiveBlock(h.mm()->heap, changed), nullptr) << "ChangeClass answered a freed block";
  }
  EXPECT_EQ(h.LiveBlocks(), before);
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
}

}  // namespace
