// libFuzzer target for the progressive stream reader. The input's first byte
// picks the mode (web file, stream, component, raw, MPEG), the second the
// size of the pieces; the rest is the file the host downloads. It is fed
// through the core instance's stream-data operation twice, in those pieces
// and whole, into a player core whose view names a package file; both runs
// must agree: the stream's end (state, failure, bytes taken), the pool the
// package got (its payload, or the raw capture) and every byte each
// recording object received; of a stream that failed, its end alone. Seeds: inetstream_seeds (the framing
// writer's files).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/Document.h"
#include "core/files/Package.h"
#include "core/net/InetStream.h"
#include "player/CoreInstance.h"
#include "player/PlayerStreams.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/player/PlayerTestKit.h"
#include "tests/support/AddTestClasses.h"
#include "tests/support/StreamRecorder.h"
#include "tests/support/TestShellSite.h"

namespace {

// clang-format off
const char* const kModes[] = {"scene.kwc", "movie.kws", "part.kwn", "picture.jpg", "music.mp3"};
const size_t kPieces[]     = {1, 7, 19, 20, 21, 68, 10220, 10240, 10241, 4096};
// clang-format on

struct Core {
  CoreInstance* core = nullptr;
  TestShellSite* site = nullptr;
  std::unique_ptr<pkgtest::TempDir> dir;
  std::unique_ptr<playertest::ViewOverPackage> view;
  INT32 opened = 0;
};

Core& TheCore() {
  static Core* c = [] {
    auto* made = new Core;
    CoreModuleAttach(0);
    made->site = TestShellSite::Create();
    CoreCreateInstance(&made->core);
    CoreStartBlock b = made->site->StartBlock("/nonexistent/main.kwc", "main.kwc", 64, 48);
    made->core->vtbl->Start(made->core, &b);
    made->dir = std::make_unique<pkgtest::TempDir>();
    made->view = std::make_unique<playertest::ViewOverPackage>(made->core->player,
                                                               playertest::WriteEmptyPackage(*made->dir),
                                                               "http://example.test/content/main.kwc");
    AddTestClasses(made->core->player, {RecorderClass()});
    return made;
  }();
  return *c;
}

// What one run leaves.
struct Outcome {
  bool requested = false;
  INT32 state = -1;
  BOOL abort = FALSE;
  INT32 totalRead = 0;
  bool stalled = false;  // offered bytes were left for later: runs may differ
  std::string pool;      // the payload text, the raw capture, or nothing
  std::map<UINT32, std::vector<Delivery>> deliveries;
  bool operator==(const Outcome& o) const {
    // A stream that fails hands its objects (and a capture) what came before
    // the failure, and where inside the data a failure shows depends on the
    // pieces.
    return requested == o.requested && state == o.state && abort == o.abort &&
           (abort || (totalRead == o.totalRead && pool == o.pool && deliveries == o.deliveries));
  }
};

INT32 Block(Core& c, UINT32 word, const UINT8* bytes, size_t n, bool first, bool last) {
  TestShellStream* reader = TestShellStream::Create(std::vector<UINT8>(bytes, bytes + n));
  StreamDataBlock b{};
  b.size = 48;
  b.stream = word;
  b.reader = reader;
  b.length = static_cast<UINT32>(n);
  b.first = first ? 1 : 0;
  b.last = last ? 1 : 0;
  const INT32 r = c.core->vtbl->StreamData(c.core, &b);
  reader->vtbl->Release(reader);
  return r;
}

Outcome Run(Core& c, UINT32 mode, const UINT8* bytes, size_t size, size_t piece) {
  PlayerInstance* player = c.core->player;
  CoreBindInstance(player);
  Deliveries().clear();
  std::string name = kModes[mode];
  name.insert(name.rfind('.'), std::to_string(++c.opened));
  c.site->requested.clear();
  Package* pkg = player->Ops()->OpenUrl(player, c.site->Text(name.c_str()), nullptr, 0, 0);
  Outcome out;
  InetStream* s = c.site->requested.empty() ? nullptr : PlayerFindStream(player, c.site->requested.back());
  if (!pkg || !s) return out;
  out.requested = true;
  pkg->vtbl->AddRef(pkg);
  s->vtbl->AddRef(s);
  const UINT32 word = c.site->requested.back();
  for (size_t at = 0; at < size; at += piece) {
    Block(c, word, bytes + at, std::min(piece, size - at), at == 0, false);
    out.stalled = out.stalled || s->stalled;
  }
  Block(c, word, nullptr, 0, size == 0, true);
  out.state = s->state;
  out.abort = s->abort;
  out.totalRead = s->totalRead;
  if (Pool* pool = pkg->pool) {
    if ((pool->flags & kPoolRawData) && pool->root3)
      out.pool.assign(reinterpret_cast<const char*>(pool->root3.get()), BlockHeader(pool->root3.get())->size);
    else if (pool->root4)
      out.pool.assign(
          reinterpret_cast<const char*>(pool->root4.get()),
          strnlen(reinterpret_cast<const char*>(pool->root4.get()), BlockHeader(pool->root4.get())->size));
  }
  out.deliveries = Deliveries();
  PlayerDropStartRequests(player);
  c.core->vtbl->ReleaseStream(c.core, word);
  s->vtbl->Release(s);
  pkg->Ops()->UnloadChunk(pkg);
  pkg->Ops()->Detach(pkg);
  pkg->vtbl->Release(pkg);
  return out;
}

void FuzzOne(const uint8_t* data, size_t size) {
  if (size < 2) return;
  Core& c = TheCore();
  const UINT32 mode = data[0] % 5;
  // At most 256 blocks an input, so that an input runs in milliseconds.
  const size_t piece = std::max(kPieces[data[1] % 10], (size - 2) / 256 + 1);
  const Outcome pieces = Run(c, mode, data + 2, size - 2, piece);
  const Outcome whole = Run(c, mode, data + 2, size - 2, size);
  if (!pieces.stalled && !whole.stalled && !(pieces == whole)) {
    for (const Outcome* o : {&pieces, &whole})
      std::fprintf(stderr, "mode %u: requested %d state %d abort %d read %d pool %zu bytes, %zu objects\n",
                   mode, o->requested, o->state, o->abort, o->totalRead, o->pool.size(),
                   o->deliveries.size());
    FuzzCheck(false, "pieces and whole agree");
  }
  const INT32 live = LiveBlocks(c.core->player->GetMmSys());
  FuzzCheck(live >= 0, "the heap walks");
  std::vector<std::string>().swap(c.site->calls);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Runner().Run([&] { FuzzOne(data, size); });
  return 0;
}
