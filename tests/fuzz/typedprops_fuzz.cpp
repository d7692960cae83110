// libFuzzer target for the typed text reader: the fuzz bytes are read as the
// members of the test class TypedSample (tests/support/TypedTestTypes.h),
// once as a bare member list into a buffer of exactly the class's size that
// AddressSanitizer guards, and once as the "Properties" statement of an
// engine object of that class. What the buffer then holds is written to a
// memory stream and that text read again. Reads may raise (9 for syntax, 4
// for a colon path that cannot be converted, 1 when memory runs out);
// nothing may touch memory outside the value, keep a temporary block of the
// host's pool (element buffers, long strings) or hang.
//
// The test support helpers are compiled in here: fuzz targets link only
// the engine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"
#include "script/TypeModel.h"
#include "script/typed/ObjectProperties.h"
#include "script/typed/trTyped.h"
#include "support/SymbolBuilder.cpp"
#include "support/TypedTestTypes.cpp"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

struct Engine {
  spInstance* host = nullptr;
  fiSys* fi = nullptr;
  TypeModel* types = nullptr;
  TypedTestTypes t{};
  spClass* sampleClass = nullptr;
};

// Made on the runner's thread by the first input.
Engine& TheEngine() {
  static Engine e = [] {
    Engine e;
    e.host = spInstance::Create();
    e.host->Init(MemoryFactoryTable());
    void* svc = nullptr;
    if (CreateFiSys(e.host, &svc) != 0) std::abort();
    e.fi = static_cast<fiSys*>(svc);
    e.host->SetService(spSvcFILE, e.fi);
    static SymbolBuilder builder(e.host->pool, scLocSystem);
    e.t = BuildTypedTestTypes(builder);
    e.types = TypeModel::Create(e.host->pool, scLocSystem, nullptr);
    e.sampleClass = spClass::Create(spHandle::Methods(), "TypedSample", "", sizeof(TypedSample), nullptr);
    return e;
  }();
  return e;
}

// Live blocks of the host's pool: temporary buffers and long strings.
INT32 HostBlocks(Engine& e) {
  INT32 n = 0;
  mmBlockWalker walk(e.host->GetMmSys()->heap);
  while (mmBlockHeader* h = walk.Next())
    if (h->refCount && h->pool.get() == e.host->pool.get()) ++n;
  return n;
}

// Reads the members of a TypedSample from a stream over text into data.
void ReadMembers(Engine& e, const CHAR* name, std::vector<UINT8>& data, Pool* pool) {
  RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(name);
    ReadTypedObject(e.types, e.t.sampleType, &in, data.data(), static_cast<UINT32>(data.size()), pool,
                    nullptr);
  });
}

void ReadText(const uint8_t* bytes, size_t size) {
  Engine& e = TheEngine();
  INT32 before = HostBlocks(e);

  Pool* scratch = e.host->pool;
  CHAR* text = static_cast<CHAR*>(scratch->vtbl->Alloc(scratch, static_cast<UINT32>(size + 1), kScanTextTag));
  std::memcpy(text, bytes, size);
  text[size] = 0;
  UINT32 id = Scanner::RegisterText(text);
  CHAR name[16];
  std::snprintf(name, sizeof name, "#%u", id);

  mmSys* mm = e.host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  pool->vtbl->AddRef(pool);

  std::vector<UINT8> data(sizeof(TypedSample));
  ReadMembers(e, name, data, pool);

  fiFile* written = e.fi->Ops()->OpenMemoryStream(e.fi, 0, 0, fiModeReadWrite);
  if (!written) std::abort();
  RaisedCode([&] {
    trText out(e.host);
    out.OpenStream(written, FALSE);
    WriteTypedObject(e.types, e.t.sampleType, &out, data.data(), static_cast<UINT32>(data.size()), pool,
                     nullptr);
  });
  std::vector<UINT8> again(sizeof(TypedSample));
  RaisedCode([&] {
    trText in(e.host);
    in.OpenStream(written, TRUE);
    ReadTypedObject(e.types, e.t.sampleType, &in, again.data(), static_cast<UINT32>(again.size()), pool,
                    nullptr);
  });
  written->vtbl->Release(written);

  spHandle* object = e.sampleClass->vtbl->New(e.sampleClass, pool);
  RaisedCode([&] {
    trText in(e.host);
    in.OpenRead(name);
    ReadObjectProperties(object, pool, &in, e.types);
  });

  // Down from our reference and the pool table's: the pool and its blocks go.
  pool->vtbl->Release(pool);
  pool->vtbl->Release(pool);
  Scanner::UnregisterText(id);
  scratch->vtbl->ReleaseBlock(scratch, text);
  if (HostBlocks(e) != before) {
    std::fprintf(stderr, "a block of the host's pool was left\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  Runner().Run([&] { ReadText(data, size); });
  return 0;
}
