// libFuzzer target for the native-call argument gate: the input chooses an
// engine class, a native slot of its method table and the slot's argument
// words, as a script would hand them, and the call goes through the
// machine's call path (scInvokeMethod) with a script running on the thread.
// Each argument word is either taken from the input as it is or chosen from
// a palette of what hostile content reaches for: 0, a live object of some
// class, a block the script made (whole or one word before its end), the
// object's own method word, a sealed engine record, a forged or unmapped
// address. The gate refuses or the operation runs; either way nothing may
// crash. Each input's objects live in a pool of their own, released after.
//
// Input: byte 0 the class (index among the registered classes that make
// objects), byte 1 the slot, then per argument word one tag byte (low 3
// bits: the palette entry; 7: the next 4 bytes as the word).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "script/scMachine.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ScriptCallAs.h"
#include "tests/support/TestHost.h"

namespace {

struct Reader {
  const UINT8* data;
  size_t size;
  size_t at = 0;
  UINT8 Byte() { return at < size ? data[at++] : 0; }
  UINT32 Word() {
    UINT32 w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<UINT32>(Byte()) << (8 * i);
    return w;
  }
};

// The classes whose objects a pool makes, found once.
std::vector<spClass*> MakeableClasses(spInstance* host) {
  std::vector<spClass*> classes;
  spClassTable* table = host->GetSpClassTable();
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  for (INT32 i = 1; i < table->count; ++i) {
    spClass* cls = table->Entry(i);
    if (!cls || !cls->MethodTable()) continue;
    spHandle* object = nullptr;
    if (RaisedCode([&] { object = cls->vtbl->New(cls, pool); }) == exErrNone && object)
      classes.push_back(cls);
  }
  pool->vtbl->Release(pool);
  return classes;
}

void RunOne(spInstance* host, const std::vector<spClass*>& classes, Reader& in) {
  if (classes.empty()) return;
  spClass* cls = classes[in.Byte() % classes.size()];
  const UINT32 slot = in.Byte();
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(cls->MethodTable(), &count);
  if (!infos || slot >= count || !infos[slot].adapter) return;
  const spSlotInfo& info = infos[slot];

  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  spHandle* object = nullptr;
  spHandle* other = nullptr;
  UINT8* block = nullptr;
  RaisedCode([&] {
    object = cls->vtbl->New(cls, pool);
    spClass* otherClass = classes[in.Byte() % classes.size()];
    other = otherClass->vtbl->New(otherClass, pool);
    block = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 64, 0x204D656Du));  // "Mem "
  });
  if (object && other && block) {
    const UINT32 palette[7] = {
        0, LowWord(other), LowWord(block), LowWord(block) + 60, LowWord(object), LowWord(pool), 0x41414140u};
    std::vector<UINT32> args(info.argWords + 1u, 0u);
    for (UINT32 i = 0; i < info.argWords; ++i) {
      const UINT8 tag = in.Byte();
      args[i] = (tag & 7u) == 7u ? in.Word() : palette[tag & 7u];
    }
    if (std::getenv("NATIVECALL_TRACE")) {  // which call an input makes, for a crash's triage
      std::fprintf(stderr, "nativecall: %s slot %u %s", cls->className.get(), slot,
                   info.name ? info.name : "?");
      for (UINT32 w : args) std::fprintf(stderr, " %08x", w);
      std::fprintf(stderr, " (object %08x other %08x block %08x)\n", LowWord(object), LowWord(other),
                   LowWord(block));
    }
    scCallRecord record{};
    record.argCount = info.argWords;
    // Raises are the operations' documented results; a crash is the fault.
    CallAsScript(host, LowWord(object), args.data(), info.argWords, &record, slot);
  }
  pool->vtbl->Release(pool);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] {
    FuzzEngine& engine = TheFuzzEngine("nativecall", ".bin");
    static const std::vector<spClass*> classes = MakeableClasses(engine.host);
    Reader in{data, size};
    RunOne(engine.host, classes, in);
  });
  return 0;
}
