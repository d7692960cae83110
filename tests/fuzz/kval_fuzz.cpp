// libFuzzer target for keyword records: the fuzz bytes (up to the first NUL)
// are parsed as a command; a record is searched, its continuation found,
// hidden, found again and appended to, and every block is released. The
// heap must walk cleanly afterwards and hold as many live blocks as before.
// Seeds: the command texts of the keyword record tests.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/scene/behaviors/KvalContinue.h"
#include "core/text/scKeywords.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

TestHost& KvalFuzzHost() {
  static TestHost* h = new TestHost;
  return *h;
}

void KvalFuzzOne(const std::string& text) {
  TestHost& h = KvalFuzzHost();
  spInstance* host = h.host();
  Pool* pool = host->vtbl->GetPool(host);
  const INT32 before = LiveBlocks(h.mm());
  pKeywordVal pkv = KvalParse(pool, text.c_str());
  if (pkv) {
    FuzzCheck(KvalFind(host, pkv, "cmd") != nullptr, "every record has cmd");
    for (KeywordVal* p = pkv; p->keyword; ++p)
      FuzzCheck(KvalFind(host, pkv, p->keyword) != nullptr, "keyword found");
    KvalFindBool(host, pkv, "name", FALSE);
    KvalFindInt(host, pkv, "speed", 0);
    KvalFindReal(host, pkv, "x", 0.0f);
    // A keyword beginning with '#' counts as a hidden tail, so the first tail
    // with hidden ones included stays the same through the hiding.
    const CHAR* tail = KvalFindTail(host, pkv, TRUE);
    std::string was = tail ? tail : "";
    KvalHideTail(host, pkv);
    FuzzCheck(KvalFindTail(host, pkv, FALSE) == nullptr, "tail hidden");
    FuzzCheck(KvalFindTail(host, pkv, TRUE) == tail, "hidden tail found");
    pKeywordVal more = KvalAppend(host, pkv, "next");
    FuzzCheck(more != nullptr, "append");
    const CHAR* now = KvalFindTail(host, more, TRUE);
    FuzzCheck(now && std::string(now) == (tail ? was + ";next" : std::string("next")), "appended tail");
    KvalContinue(host, nullptr, more);
    pool->vtbl->ReleaseBlock(pool, more);
    pool->vtbl->ReleaseBlock(pool, pkv);
  }
  FuzzCheck(LiveBlocks(h.mm()) == before, "no block left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  Runner().Run([&] { KvalFuzzOne(text); });
  return 0;
}
