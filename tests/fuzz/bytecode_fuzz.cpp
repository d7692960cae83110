// libFuzzer target for compiled class images: the fuzz bytes become a
// Bytecode of a new pool (its handle fields cleared, as the loader binds
// them), which makes its class. That either answers FALSE or raises 12 or
// 20 and leaves no class, or gives a class whose method table holds the
// override entry (typed, or the untyped one of a script-only slot) in
// exactly the slots the image implements. Each method of such a class then
// runs on an object of it, under an instruction budget, with calls into
// native operations refused and its memory instructions checked by the
// machine's own rule, as content's are: it returns or raises, and either
// way the stack pointer is back where it was. Releasing the pool removes the
// class and leaves no block behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "script/ScriptSvc.h"
#include "script/scMachine.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

constexpr int64_t kBudgetPerMethod = 20000;
constexpr UINT32 kArgWords = 16;

void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "bytecode_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// The live blocks of the heap.
std::vector<mmBlockHeader*> LiveBlockList(mmSys* mm) {
  std::vector<mmBlockHeader*> live;
  mmBlockWalker walk(mm->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount) live.push_back(h);
  return live;
}

// Registered classes; a removed class leaves a null entry behind.
INT32 LiveClasses(spClassTable* table) {
  INT32 n = 0;
  for (INT32 i = 1; i < table->count; ++i)
    if (table->Entry(i)) ++n;
  return n;
}

Bytecode* NewImage(Pool* pool, const std::vector<UINT8>& bytes) {
  spClass* desc = BytecodeClassDesc();
  auto* ops = static_cast<const BytecodeClassMethods*>(desc->vtbl.get());
  const UINT32 size = bytes.size() < sizeof(Bytecode) ? sizeof(Bytecode) : static_cast<UINT32>(bytes.size());
  Bytecode* code = nullptr;
  RaisedCode([&] { code = reinterpret_cast<Bytecode*>(ops->NewSized(desc, pool, size - sizeof(Bytecode))); });
  if (!code) return nullptr;
  std::memset(code->Bytes() + 4, 0, size - 4);
  if (bytes.size() > 4) std::memcpy(code->Bytes() + 4, bytes.data() + 4, bytes.size() - 4);
  code->nextCode = nullptr;
  code->debugObj = nullptr;
  code->hClassInfo = nullptr;
  code->extraInfo = nullptr;
  code->classRec = nullptr;
  return code;
}

void RunMethods(spInstance* host, Pool* pool, Bytecode* code, spClass* cls) {
  spHandle* object = nullptr;
  if (RaisedCode([&] { object = cls->vtbl->New(cls, pool); }) != exErrNone || !object) return;
  ScriptSvc* svc = host->GetScriptSvc();
  Check(svc != nullptr);
  scNativeCallsAllowed = false;
  std::vector<UINT32> args(kArgWords, 0);
  const UINT8* map = code->SlotMap();
  for (UINT32 slot = 0; slot < code->numMethods; ++slot) {
    if (map[slot] == kNoMethod) continue;
    svc->running = TRUE;  // an abort of the previous method is not this one's
    scInstructionBudget = kBudgetPerMethod;
    UINT8* const before = svc->stackPtr;
    scCallRecord record{};
    RaisedCode([&] { scDispatchMethod(object, args.data(), kArgWords, &record, slot, nullptr, nullptr); });
    Check(svc->stackPtr.get() == before);
  }
  scInstructionBudget = INT64_MAX;
  scNativeCallsAllowed = true;
  svc->running = TRUE;
  object->vtbl->Release(object);
}

void RunOne(const std::vector<UINT8>& bytes) {
  FuzzEngine& e = TheFuzzEngine("bytecode", ".bin");
  spInstance* host = e.host;
  mmSys* mm = host->GetMmSys();
  spClassTable* table = host->GetSpClassTable();
  const INT32 classesBefore = LiveClasses(table);
  const std::vector<mmBlockHeader*> blocksBefore = LiveBlockList(mm);

  Pool* pool = mm->vtbl->NewPool(mm);
  // A pool only the pool table holds may be released to free memory (an
  // image asking for a huge instance makes New try that): hold it.
  pool->vtbl->AddRef(pool);
  Bytecode* code = NewImage(pool, bytes);
  Check(code != nullptr);
  BOOL made = FALSE;
  const INT32 raised = RaisedCode([&] { made = code->vtbl->CreateClassObj(code, pool); });
  Check(raised == exErrNone || raised == exErrFileCorrupt || raised == exErrNoSuperclass);
  spClass* cls = code->classRec;
  Check((cls != nullptr) == (raised == exErrNone && made));
  if (cls) {
    Check(LiveClasses(table) == classesBefore + 1);
    Check(ScriptClassOf(cls) != nullptr);
    // The override entry sits in exactly the implemented slots.
    const auto* entries = static_cast<const void* const*>(cls->MethodTable());
    Check((entries == nullptr) == (code->numMethods == 0));
    UINT32 known = 0;
    const spSlotInfo* infos = entries ? MethodTableInfos(entries, &known) : nullptr;
    Check((infos != nullptr) == (entries != nullptr));
    for (UINT32 slot = 0; slot < code->numMethods; ++slot) {
      const bool scripted = entries[slot] == ScriptMethodThunk(slot) ||
                            (slot < known && entries[slot] != nullptr && entries[slot] == infos[slot].thunk);
      Check(scripted == (code->SlotMap()[slot] != kNoMethod));
    }
    // The class-information record a compiled image carries.
    auto* info = static_cast<spClassInfo*>(pool->vtbl->Alloc(pool, sizeof(spClassInfo), 0));
    *info = spClassInfo{0, 0, static_cast<INT32>(code->numMethods)};
    code->hClassInfo = info;
    code->vtbl->SetClassInfo(code);
    // Native code calls the base operations of every object (Init in New,
    // AddRef, Release, Dispose at the pool's end) outside the budget, where
    // a script override of one could loop: such a class gets no objects here.
    bool overridesBase = false;
    for (UINT32 slot = 0; slot < code->numMethods && slot < methNumspHandle; ++slot)
      overridesBase |= code->SlotMap()[slot] != kNoMethod;
    if (!overridesBase) RunMethods(host, pool, code, cls);
  } else {
    Check(LiveClasses(table) == classesBefore);
  }
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
  Check(LiveClasses(table) == classesBefore);
  // What is left is the texts STRDUP made that no call's mask freed: the
  // script's own leak, in the host's pool. Anything else is the engine's.
  for (mmBlockHeader* h : LiveBlockList(mm)) {
    if (std::find(blocksBefore.begin(), blocksBefore.end(), h) != blocksBefore.end()) continue;
    if (h->tag != FourCC("Str ")) {
      std::fprintf(stderr, "bytecode_fuzz: block left, tag 0x%08X size %u\n", h->tag, h->size);
      std::abort();
    }
    Pool* owner = h->pool;
    owner->vtbl->ReleaseBlock(owner, BlockData(h));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] {
    TheFuzzEngine("bytecode", ".bin");  // the host and its error frames come first
    // Every raise the target expects is caught inside; one that reaches
    // here is a fault, recorded as a crash.
    const INT32 code = RaisedCode([&] { RunOne(bytes); });
    if (code != exErrNone) {
      std::fprintf(stderr, "bytecode_fuzz: error %d raised outside the expected calls\n", code);
      std::abort();
    }
  });
  return 0;
}
