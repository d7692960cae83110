// The call instruction's mask: after the call it frees the argument words
// its bits name, which are meant to be the string copies the script made
// for the call, never a text the engine holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "support/BuiltinCallHost.h"

namespace scmask_test {

bool Live(const BuiltinCallHost& h, const void* p) {
  return FindLiveBlock(h.host()->GetMmSys()->heap, p) != nullptr;
}

// A call's mask frees the string copies the script made for it; a text the
// engine holds, put in a masked argument by crafted code, stays.
TEST(ScriptCallMask, FreesTheScriptsCopiesAndLeavesTheEnginesTexts) {
  BuiltinCallHost h;
  std::string error;
  // m(text): Util.StrLen(text) with the mask bit of its one argument.
  spClass* cls = DefineScriptClass(h.pool(),
                                   ".class \"MaskedCall\"\n.super \"Object\"\n.size 40\n.methods 45\n"
                                   ".supermethods 44\n.slot 44 0\n.method m args 1 locals 0 result 1\nm:\n"
                                   "LOAD1\nBUILTINS\nADDK 12\nLDI\nCALLI 0 1 1 21\nRETURNI\n",
                                   &error);
  ASSERT_NE(cls, nullptr) << error;
  spHandle* caller = h.New(cls);
  // A text the engine keeps ('Str ', as its own texts are).
  auto* text = static_cast<CHAR*>(h.pool()->vtbl->Alloc(h.pool(), 5, kStrTag));
  std::strcpy(text, "kept");
  std::vector<UINT32> args = {h.W(text), 0};
  scCallRecord record{};
  EXPECT_EQ(RaisedCode([&] { DispatchMethod(caller, args.data(), &record, 44, nullptr); }), exErrNone);
  EXPECT_EQ(record.value, 4u);
  ASSERT_TRUE(Live(h, text));
  EXPECT_STREQ(text, "kept");
  // The twin: a copy made for the script goes with the call.
  const UINT32 copy = h.Answer(kBuiltinUtil, 18, kInt, {h.W(text)});  // StrBufNew
  args = {copy, 0};
  EXPECT_EQ(RaisedCode([&] { DispatchMethod(caller, args.data(), &record, 44, nullptr); }), exErrNone);
  EXPECT_FALSE(Live(h, FromLowWord<void>(copy)));
  h.pool()->vtbl->ReleaseBlock(h.pool(), text);
}

}  // namespace scmask_test
