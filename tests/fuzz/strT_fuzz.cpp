// libFuzzer target for the 'strT' chunk: the fuzz bytes are read as a chunk
// into a new string table of a pool. The read either answers FALSE, raises
// 12, or gives a table in which every index resolves to nothing or to a
// terminated text inside the table, every text is found again, and which
// takes new strings and writes a chunk that reads back.
//
// Engine code runs on a low stack: one platform::LowThread, started with
// the first input, makes the host and then runs every input while the
// fuzzer's thread waits (a new low-stack thread per input costs about 6 ms
// under AddressSanitizer, far more than the work).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/objects/StrTable.h"
#include "tests/fuzz/ChunkFuzz.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/ByteStream.h"
#include "tests/support/TestHost.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every index of the table and a little beyond names nothing (and GetPtr
// raises 4; checked at the ends only, as raising is slow) or a terminated
// text inside the table that Get copies whole.
void ResolveEverything(StrTable* t) {
  bufTable* b = t->GetBufTab();
  const UINT8* begin = reinterpret_cast<const UINT8*>(b);
  const UINT8* end = begin + b->size;
  const UINT32 words = b->Words();
  const UINT32 bits = static_cast<UINT32>(BlockHeader(t)->pool->poolId) << strPoolShift;
  for (UINT32 i = 0; i < words + 8; ++i) {
    UINT32 length = 0;
    const CHAR* text = StrTable::Text(t, bits | i, &length);
    if (!text) {
      if (i < 8 || i >= words) Check(RaisedCode([&] { t->Ops()->GetPtr(t, bits | i); }) == (i ? 4 : 0));
      continue;
    }
    const UINT8* p = reinterpret_cast<const UINT8*>(text);
    Check(p >= begin && p + length <= end && text[length - 1] == 0);
    std::vector<CHAR> copy(length);
    Check(t->Ops()->Get(t, bits | i, copy.data(), static_cast<INT32>(length)) == length);
    Check(std::memcmp(copy.data(), text, length) == 0);
  }
  // Every used entry holding one text is found again (the first equal one
  // of its chain: a damaged table may hold a text twice).
  for (UINT32 i = b->FirstEntry(); i < words; i += BufEntryWords(b->Entry(i)->length)) {
    UINT32 length = 0;
    const CHAR* text = StrTable::Text(t, i, &length);
    if (b->Entry(i)->refCount == 0 || !text || std::strlen(text) + 1 != length) continue;
    UINT32 n = 0;
    strHandle found = t->Ops()->Find(t, text);
    const CHAR* again = found ? StrTable::Text(t, found, &n) : nullptr;
    Check(again && std::strcmp(again, text) == 0);
  }
}

void RunOne(const std::vector<UINT8>& bytes) {
  ChunkPool p;
  StrTable* t = nullptr;
  BOOL ok = FALSE;
  INT32 code = p.Read(StrTableClassDesc(), bytes, &t, &ok);
  Check(code == exErrNone || code == exErrFileCorrupt);
  Check(t == p.pool->root0.get());
  if (ok) {
    ResolveEverything(t);
    // The table takes new strings and round-trips through a chunk.
    std::vector<strHandle> added;
    for (const char* text : {"fuzz", "", "another string of the fuzzer", "fuzz"}) {
      strHandle h = 0;
      Check(RaisedCode([&] { t = t->Ops()->Add(t, text, &h); }) == exErrNone && h != 0);
      added.push_back(h);
    }
    ByteStream out;
    Check(t->Ops()->SerializeToFile(t, &out));
    StrTable* r = nullptr;
    BOOL read = FALSE;
    Check(p.Read(StrTableClassDesc(), out.bytes, &r, &read) == 0 && read);
    // Entries keep their indices through the chunk.
    for (strHandle h : added) {
      UINT32 n = 0;
      const CHAR* text = StrTable::Text(t, h, &n);
      Check(text && (r->Ops()->Find(r, text) & strIndexMask) == (h & strIndexMask));
    }
    ResolveEverything(r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
