// libFuzzer target for text files: the fuzz bytes, as a zero-terminated text
// in an engine block, are scanned token by token and then read as a text
// property file header. Either may raise (9 for syntax, 15 or 16 for a bad
// header); nothing may read outside the text or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/text/Scanner.h"
#include "core/text/trStruct.h"
#include "core/text/trText.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

// Made on the runner's thread by the first input.
spInstance* Host() {
  static spInstance* host = [] {
    spInstance* made = spInstance::Create();
    made->Init();
    return made;
  }();
  return host;
}

void ReadText(const uint8_t* data, size_t size) {
  spInstance* host = Host();
  Pool* pool = host->pool;
  CHAR* text = static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(size + 1), FourCC("Str ")));
  std::memcpy(text, data, size);
  text[size] = 0;
  UINT32 id = Scanner::RegisterText(text);
  CHAR name[16];
  std::snprintf(name, sizeof name, "#%u", id);

  RaisedCode([&] {
    Scanner s;
    if (!s.Open(host, name)) return;
    CHAR token[kScanBufferSize];
    // Every call consumes at least one byte or ends the text, so the text's
    // size bounds the loop.
    for (size_t n = 0; n <= size + 1; ++n) {
      CHAR* longText = nullptr;
      INT32 kind = s.NextToken(token, &longText);
      if (longText) pool->vtbl->ReleaseBlock(pool, longText);
      if (kind == tokEndOfFile) break;
    }
    s.Close();
  });
  RaisedCode([&] {
    trText in(host);
    in.OpenRead(name);
    trStruct::CheckFileHeader(&in, "Geometry", 200, 202);
  });

  Scanner::UnregisterText(id);
  pool->vtbl->ReleaseBlock(pool, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { ReadText(data, size); });
  return 0;
}
