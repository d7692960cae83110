// A host that ends while a compiled class's pool is still loaded: the heap's
// end unloads the class code, so the class (its descriptor, method table
// and what the verifier proved of its code, all outside the heap) goes with
// it instead of being lost with the segments.
#include <gtest/gtest.h>

#include <string>

#include "core/kernel/piCom.h"
#include "support/ScriptTestClass.h"

namespace {

TEST(BytecodeHeapEndTest, AHostEndingWithClassCodeLoadedFreesTheClass) {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* table = host->GetSpClassTable();
  table->Ops()->InitAuthoringClasses(table);
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);  // never released: the host's end takes it
  std::string error;
  spClass* cls = DefineScriptClass(pool,
                                   ".class \"Leftover\"\n.super \"Object\"\n.size 40\n.methods 45\n"
                                   ".supermethods 44\n.slot 44 0\n.method m args 0 locals 0 result 1\n"
                                   "m:\nPUSHM1\nRETURNI\n",
                                   &error);
  ASSERT_NE(cls, nullptr) << error;
  const void* methods = cls->MethodTable();
  ASSERT_TRUE(MethodTableSlots(methods, nullptr)) << "a made class's table is known";

  host->vtbl->Release(host);
  EXPECT_FALSE(MethodTableSlots(methods, nullptr)) << "the class outlived its heap";
}

}  // namespace
