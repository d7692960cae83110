// libFuzzer target for the built-in script modules as untrusted scripts
// reach them: the fuzz bytes are a list of calls, each a module, a slot and
// its argument words, made through InvokeMethod as the machine's call
// instruction makes them. Each word is chosen by a selector byte: null, a
// raw word, a small number, a float, the data start or an inner word of a
// fixture (texts, a memory block, a keyword record, an object, a pool with
// and one without its roots, the script stack) or a freed block. Every call
// returns or raises. Afterwards the fixtures' pool is released, the blocks
// the modules made in the host's pool are freed, and the heap must walk
// cleanly with as many live blocks as before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/text/scKeywords.h"
#include "script/ScriptSvc.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

constexpr UINT32 kModulesStrTag = FourCC("Str ");
constexpr UINT32 kModulesMemTag = FourCC("sMem");
constexpr size_t kModulesMaxCalls = 24;

// A whole host: the modules are services 21 to 25 and the machine 26.
struct ModulesFuzzHost {
  spInstance* host;
  ModulesFuzzHost() : host(spInstance::Create()) {
    host->Init();
    spClassTable* t = host->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
  }
};

ModulesFuzzHost& ModulesHost() {
  static ModulesFuzzHost* h = new ModulesFuzzHost;
  return *h;
}

// Reads the fuzz bytes in order; zeros once they run out.
struct ModulesInput {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Empty() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  UINT32 Word() {
    UINT32 w = 0;
    for (int k = 0; k < 4; ++k) w |= static_cast<UINT32>(Byte()) << (8 * k);
    return w;
  }
  std::string Text() {
    const size_t n = Byte() % 48;
    std::string s;
    for (size_t k = 0; k < n && !Empty(); ++k) s += static_cast<char>(Byte());
    return s.c_str();  // up to a NUL, as a script text
  }
};

// The blocks a run offers to the modules, all in one pool of their own.
struct ModulesFixtures {
  Pool* pool = nullptr;  // with a string table, reference table and model array
  Pool* bare = nullptr;  // without roots
  std::vector<UINT8*> blocks;
  Object* object = nullptr;
  UINT8* freed = nullptr;
};

UINT8* ModulesText(Pool* pool, const std::string& text, UINT32 tag) {
  auto* p = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(text.size() + 1), tag));
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

ModulesFixtures ModulesMake(spInstance* host, ModulesInput& in) {
  ModulesFixtures f;
  mmSys* mm = host->GetMmSys();
  f.pool = mm->vtbl->NewPool(mm);
  f.bare = mm->vtbl->NewPool(mm);
  // A second reference each: a large New may make the memory manager free
  // the pools only their maker holds.
  f.pool->vtbl->AddRef(f.pool);
  f.bare->vtbl->AddRef(f.bare);
  for (spClass* cls : {StrTableClassDesc(), spObjRefTableClassDesc(), ModelArrayClassDesc()})
    cls->vtbl->New(cls, f.pool);
  f.blocks.push_back(ModulesText(f.pool, in.Text(), kModulesStrTag));
  f.blocks.push_back(ModulesText(f.pool, in.Text(), 0));
  f.blocks.push_back(static_cast<UINT8*>(f.pool->vtbl->Alloc(f.pool, 64, kModulesMemTag)));
  std::memset(f.blocks.back(), 0, 64);
  if (pKeywordVal kv = KvalParse(f.pool, in.Text().c_str())) f.blocks.push_back(reinterpret_cast<UINT8*>(kv));
  spClass* object = ObjectClass();
  f.object = static_cast<Object*>(object->vtbl->New(object, f.pool));
  f.freed = static_cast<UINT8*>(f.pool->vtbl->Alloc(f.pool, 32, 0));
  f.pool->vtbl->ReleaseBlock(f.pool, f.freed);
  return f;
}

// Whether argument k of a slot is a destination the module writes through.
// Scripts may write into engine records with their own stores (an object's
// fields, a pool record), so a module that writes garbage there does nothing
// a store could not; such destinations are therefore offered only words
// that are no engine record.
bool ModulesWritesThrough(UINT32 module, UINT32 slot, UINT32 k) {
  switch (module) {
    case 0:
      return slot == 34 && k == 0;  // CanPost
    case 3:
      return ((slot == 22 || slot == 23) && k == 0) || (slot >= 32 && slot <= 36 && k == 1);
    case 4:
      return true;  // the math arrays
    default:
      return false;
  }
}

// The selectors that name no engine record: null, raw and small words,
// floats, data blocks, the script stack and a freed block.
constexpr uint8_t kModulesDataSelectors[] = {0, 1, 2, 3, 4, 5, 10, 11, 13};

UINT32 ModulesArg(spInstance* host, const ModulesFixtures& f, ModulesInput& in, bool dataOnly) {
  uint8_t selector = in.Byte();
  const uint8_t offset = in.Byte();
  if (dataOnly) selector = kModulesDataSelectors[selector % sizeof kModulesDataSelectors];
  switch (selector % 14) {
    case 0:
      return 0;
    case 1:
      return in.Word();
    case 2:
      return offset;  // a small number
    case 3:
      return 0x3F800000u + (static_cast<UINT32>(offset) << 16);  // a float near 1
    case 4:
      return LowWord(f.blocks[offset % f.blocks.size()]);
    case 5: {  // a word inside a data block (the modules may have freed or shrunk it)
      const UINT8* block = f.blocks[offset % f.blocks.size()];
      const mmBlockHeader* h = FindLiveBlock(host->GetMmSys()->heap, block);
      return LowWord(block) + (h && h->size ? (offset >> 3) % h->size : 0);
    }
    case 6:
      return LowWord(f.object);
    case 7:
      return LowWord(f.object) + (offset & 0x3C);
    case 8:
      return LowWord(f.pool);
    case 9:
      return LowWord(f.bare);
    case 10:
      return LowWord(host->GetScriptSvc()->stackBase.get()) + offset * 64u;
    case 11:
      return LowWord(f.freed);
    case 12:
      return LowWord(host->vtbl->GetPool(host));
    default:
      return static_cast<UINT32>(static_cast<int8_t>(offset));  // small, maybe negative
  }
}

// The live 'Str ' and 'sMem' blocks of the host's pool.
std::set<void*> ModulesMadeBlocks(spInstance* host) {
  std::set<void*> made;
  Pool* hostPool = host->vtbl->GetPool(host);
  mmBlockWalker walk(host->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->pool.get() == hostPool && (h->tag == kModulesStrTag || h->tag == kModulesMemTag))
      made.insert(BlockData(h));
  return made;
}

void ModulesFuzzOne(const uint8_t* data, size_t size) {
  spInstance* host = ModulesHost().host;
  mmSys* mm = host->GetMmSys();
  ScriptSvc* svc = host->GetScriptSvc();
  const INT32 before = LiveBlocks(mm);
  const std::set<void*> kept = ModulesMadeBlocks(host);
  const UINT8* const stackPtr = svc->stackPtr;

  ModulesInput in{data, size};
  ModulesFixtures f = ModulesMake(host, in);
  spService* const modules[5] = {svc->builtin.Sys, svc->builtin.Mem, svc->builtin.Mdl, svc->builtin.Util,
                                 svc->builtin.Math};
  for (size_t call = 0; call < kModulesMaxCalls && !in.Empty(); ++call) {
    const UINT32 which = in.Byte() % 5;
    spService* module = modules[which];
    const UINT32 count = BlockHeader(module)->tag;
    const UINT32 slot = 18 + in.Byte() % (count - 18 + 1);  // the count itself is refused
    UINT32 infoCount = 0;
    const spSlotInfo* infos = MethodTableInfos(module->vtbl.get(), &infoCount);
    const UINT32 argWords = infos && slot < infoCount ? infos[slot].argWords : 0;
    std::vector<UINT32> args(argWords + 1, 0);
    for (UINT32 k = 0; k < argWords; ++k)
      args[k] = ModulesArg(host, f, in, ModulesWritesThrough(which, slot, k));
    scCallRecord record{static_cast<UINT16>(argWords), 0, 0};
    if (std::getenv("MODULES_FUZZ_TRACE")) {
      std::fprintf(stderr, "module %u slot %u:", which, slot);
      for (UINT32 k = 0; k < argWords; ++k) std::fprintf(stderr, " %08x", args[k]);
      std::fprintf(stderr, "  (pool %08x bare %08x object %08x)\n", LowWord(f.pool), LowWord(f.bare),
                   LowWord(f.object));
    }
    const INT32 raised = RaisedCode([&] { InvokeMethod(module, args.data(), &record, slot, nullptr); });
    if (std::getenv("MODULES_FUZZ_TRACE"))
      std::fprintf(stderr, "  raised %d answer %08x heap %s\n", raised, record.value,
                   RaisedCode([&] { LiveBlocks(mm); }) ? "damaged" : "whole");
    svc->running = TRUE;  // a module's raise is the script's, not the next call's
  }
  FuzzCheck(svc->stackPtr.get() == stackPtr, "stack pointer back");

  INT32 before2 = -1;
  const INT32 damaged = RaisedCode([&] {
    for (Pool* p : {f.bare, f.pool}) {
      p->vtbl->Release(p);
      p->vtbl->Release(p);
    }
    Pool* hostPool = host->vtbl->GetPool(host);
    for (void* p : ModulesMadeBlocks(host))
      if (!kept.count(p))
        while (FindLiveBlock(mm->heap, p)) hostPool->vtbl->ReleaseBlock(hostPool, p);
    before2 = LiveBlocks(mm);
  });
  FuzzCheck(damaged == 0, "the heap walks cleanly");
  FuzzCheck(before2 == before, "no block left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { ModulesFuzzOne(data, size); });
  return 0;
}
