// Compiled scripts reach the modules Sys, Mem, Mdl and Util by the names and
// slots of the engine's System declarations (the math module has its own
// test of this).
#include <gtest/gtest.h>

#include "support/CompiledUpdate.h"

namespace {

const char* const kModuleUserSource =
    "class ModuleUser : Object {\n"
    "  int32 len; int32 pos; int32 cmp; boolean isObject; boolean noClass; int32 size; boolean noTask;\n"
    "  boolean noBehavior; int32 parsed; boolean noService;\n"
    "  boolean OnUpdate() {\n"
    "    pVOID p; pKeywordVal kv;\n"
    "    len = Util.StrLen(\"hello\"); pos = Util.StrStr(\"abc\", \"c\"); cmp = Util.StringCompare(\"a\", "
    "\"b\");\n"
    "    isObject = Sys.ObjIsAPtr(this, Sys.FindClassStr(\"Object\"));\n"
    "    noClass = Sys.FindClassStr(\"NoSuchClass\") == null;\n"
    "    p = Mem.New(24); size = Mem.GetSize(p); Mem.Delete(p);\n"
    "    noTask = Mdl.FindTask(null, \"task\") == null;\n"
    "    noBehavior = Mdl.FindStrBehavior(this, null, \"walk\") == null;\n"
    "    kv = Util.KvalParse(Mem.HandlePool(this), \"play speed=7\");\n"
    "    parsed = Util.KvalFindInt(kv, \"speed\", 0); Mem.Delete(kv);\n"
    "    noService = Sys.GetService(64) == null;\n"
    "    return true;\n"
    "  }\n"
    "}\n";

TEST(BuiltinModules, CompiledScriptsCallTheModulesByName) {
  CompiledUpdateRun run = RunCompiledUpdate(kModuleUserSource, 10);
  ASSERT_TRUE(run.compiled) << run.messages;
  EXPECT_TRUE(run.updated);
  const std::vector<UINT32> expected = {5, 3, 0xFFFFFFFFu, 1, 1, 24, 1, 1, 7, 1};
  EXPECT_EQ(run.words, expected);
}

}  // namespace
