// libFuzzer target for the whole compile: the fuzz bytes are a script
// source, held in memory as a scanner text ("#id"), compiled by
// CompileScriptSource into a Script object of a fresh pool against the
// engine's declarations (the System table of the program's "SYM2"
// resource). Every class the compile made then gets an object, created and
// released (script overrides of Init and Dispose run under an instruction
// budget, with their memory writes checked by the machine's rule as every
// script's are and calls into native operations refused), and the Script
// and the pool are released.
// The compile answers FALSE or TRUE; no parse node and no scanner text
// outlives it; once the pool is gone the class table holds the classes it
// held before and no block of the heap is left but those before (and the
// class table's array, which many classes may have moved to a larger block).
//
// Engine code runs on a low stack: one platform::LowThread, started with
// the first input, makes the host and then runs every input while the
// fuzzer's thread waits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/StrTable.h"
#include "core/text/Scanner.h"
#include "platform/LowMemory.h"
#include "script/LoadTypeSymbols.h"
#include "script/ParseTree.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/ScriptSvc.h"
#include "script/scMachine.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/EngineProbes.h"
#include "tests/support/TestHost.h"

namespace {

// Instructions a script override may run per object operation.
constexpr int64_t kCompileFuzzBudget = 20000;

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "compile_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The compile's messages are not what is tested: they go nowhere.
void CompileFuzzDiscard(spInstance*, const CHAR*, void*) {}

// Registered classes; a removed class leaves a null entry behind.
INT32 CompileFuzzLiveClasses(spClassTable* table) {
  INT32 n = 0;
  for (INT32 i = 1; i < table->count; ++i)
    if (table->Entry(i)) ++n;
  return n;
}

// Live blocks of the pool with this tag (scanner texts live in the host's pool).
INT32 CompileFuzzBlocksOf(mmSys* mm, Pool* pool, UINT32 tag) {
  INT32 n = 0;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->tag == tag && h->pool.get() == pool) ++n;
  return n;
}

std::vector<mmBlockHeader*> CompileFuzzLiveBlocks(mmSys* mm) {
  std::vector<mmBlockHeader*> live;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) live.push_back(h);
  return live;
}

// The host, its System table loaded from the program's "SYM2" resource (the
// engine's declarations, compiled by the build) as programs load it; a
// failure ends the run, since every input would be compiled against an
// empty System.
spInstance* CompileFuzzHost() {
  static spInstance* host = [] {
    spInstance* h = TheFuzzEngine("compile", ".ksc").host;
    SetHostOutputHook(&CompileFuzzDiscard, nullptr, nullptr, nullptr);
    BOOL loaded = FALSE;
    const INT32 raised = RaisedCode([&] { loaded = LoadTypeSymbols(h->pool); });
    if (raised || !loaded) {
      std::fprintf(stderr, "compile_fuzz: no System table from SYM2 (raised %d)\n", raised);
      std::abort();
    }
    return h;
  }();
  return host;
}

// Runs an object operation that may reach script code under the budget,
// without native calls; answers what it raised.
template <class F>
INT32 Confined(ScriptSvc* svc, F&& body) {
  svc->running = TRUE;  // an abort of the previous operation is not this one's
  scInstructionBudget = kCompileFuzzBudget;
  scNativeCallsAllowed = false;
  const INT32 raised = RaisedCode(body);
  scInstructionBudget = INT64_MAX;
  scNativeCallsAllowed = true;
  svc->running = TRUE;
  return raised;
}

void RunOne(const uint8_t* data, size_t size) {
  spInstance* host = CompileFuzzHost();
  mmSys* mm = host->GetMmSys();
  spClassTable* table = host->GetSpClassTable();
  ScriptSvc* svc = host->GetScriptSvc();
  Check(svc != nullptr);
  const INT32 classesBefore = CompileFuzzLiveClasses(table);
  const INT32 scannerTexts = CompileFuzzBlocksOf(mm, host->pool, kScanTextTag);
  const std::vector<mmBlockHeader*> blocksBefore = CompileFuzzLiveBlocks(mm);

  // The source, zero-terminated, in low memory.
  CHAR* text = static_cast<CHAR*>(platform::LowAlloc(size + 1));
  Check(text != nullptr);
  if (size) std::memcpy(text, data, size);
  text[size] = 0;
  const UINT32 id = Scanner::RegisterText(text);
  const std::string name = "#" + std::to_string(id);

  Pool* pool = mm->vtbl->NewPool(mm);
  // A pool only the pool table holds may be released to free memory (a
  // class asking for a huge instance makes New try that): hold it.
  pool->vtbl->AddRef(pool);
  Script* script = nullptr;
  BOOL result = -1;
  const INT32 raised = RaisedCode([&] {
    StrTableOfPool(pool);
    spClass* scriptClass = ScriptClass();
    script = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
    result = CompileScriptSource({pool, "fuzz", script, nullptr}, name.c_str(), scLocLocal, nullptr);
  });
  // A raise while reading or parsing passes on to the caller; otherwise
  // the compile answers.
  if (raised == exErrNone) Check(result == FALSE || result == TRUE);
  Check(result == TRUE || !script || !script->hFirst);
  Check(LiveBlocksTagged(mm, kParseNodeTag) == 0);
  Check(CompileFuzzBlocksOf(mm, host->pool, kScanTextTag) == scannerTexts);

  if (script) {
    for (Bytecode* code = script->hFirst; code; code = code->nextCode) {
      spClass* cls = code->classRec;
      Check(cls != nullptr);
      spHandle* object = nullptr;
      Confined(svc, [&] { object = cls->vtbl->New(cls, pool); });
      if (object) Confined(svc, [&] { object->vtbl->Release(object); });
    }
    script->vtbl->Release(reinterpret_cast<spHandle*>(script));
  }
  Check(CompileFuzzLiveClasses(table) == classesBefore);
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
  Check(CompileFuzzLiveClasses(table) == classesBefore);
  Scanner::UnregisterText(id);
  platform::LowFree(text);

  // What is left is the texts STRDUP made that no call's mask freed: the
  // script's own leak, in the host's pool. Anything else is the engine's,
  // but for the class table's array: registering many classes outgrows it,
  // and it moves to a larger block (the old one freed) that the table keeps
  // for later classes. It is held, not left.
  const mmBlockHeader* classArray = BlockHeader(table->classes.get());
  for (mmBlockHeader* h : CompileFuzzLiveBlocks(mm)) {
    if (std::find(blocksBefore.begin(), blocksBefore.end(), h) != blocksBefore.end()) continue;
    if (h == classArray) continue;
    if (h->tag != kStrTag || h->pool.get() != host->pool.get()) {
      std::fprintf(stderr, "compile_fuzz: block left, tag 0x%08X size %u\n", h->tag, h->size);
      std::abort();
    }
    Pool* owner = h->pool;
    owner->vtbl->ReleaseBlock(owner, BlockData(h));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] {
    CompileFuzzHost();  // the host and its error frames come first
    // Every raise the target expects is caught inside; one that reaches
    // here is a fault, recorded as a crash.
    const INT32 code = RaisedCode([&] { RunOne(data, size); });
    if (code != exErrNone) {
      std::fprintf(stderr, "compile_fuzz: error %d raised outside the expected calls\n", code);
      std::abort();
    }
  });
  return 0;
}
