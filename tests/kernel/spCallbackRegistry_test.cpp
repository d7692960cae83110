// The callback registry: handles are stable per function, checked against
// the function's type, and a handle that names nothing is never called.
#include "core/kernel/spCallbackRegistry.h"

#include <gtest/gtest.h>

namespace {

INT32 g_callbackCalls = 0;
BOOL Counted(void*) { return ++g_callbackCalls, TRUE; }
BOOL Other(void*) { return FALSE; }
void Unary(INT32) { ++g_callbackCalls; }

TEST(spCallbackRegistry, HandlesAreStableTypedAndChecked) {
  spCallbackHandle h = spCallbackRegistry::Register(&Counted);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(spCallbackRegistry::Register(&Counted), h);
  EXPECT_NE(spCallbackRegistry::Register(&Other), h);
  EXPECT_EQ(spCallbackRegistry::Register(static_cast<BOOL (*)(void*)>(nullptr)), 0u);
  EXPECT_EQ(spCallbackRegistry::Find<BOOL(void*)>(h), &Counted);

  spCallbackHandle unary = spCallbackRegistry::Register(&Unary);
  g_callbackCalls = 0;
  struct Case {
    spCallbackHandle handle;
    BOOL answer;
    INT32 calls;
  };
  const Case cases[] = {
      {h, TRUE, 1},
      {0, FALSE, 0},                              // none
      {unary, FALSE, 0},                          // a function of another type
      {spCallbackRegistry::kCapacity, FALSE, 0},  // never given
      {0xFFFFFFFFu, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    g_callbackCalls = 0;
    EXPECT_EQ(spCallbackRegistry::Call<BOOL(void*)>(c.handle, nullptr), c.answer);
    EXPECT_EQ(g_callbackCalls, c.calls);
  }
}

}  // namespace
