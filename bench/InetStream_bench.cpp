// The progressive stream reader on a 1 MB web file fed through the core
// instance's stream-data operation in 10 KB blocks (descrambling, inflating
// and loading the pool, the package's completion included) against plain
// zlib inflating the same body, descrambled beforehand, into one buffer.
// Each iteration opens a fresh URL and makes the host's readers untimed;
// the counters give processor ms per file and the ratio (reader / zlib).
#include <benchmark/benchmark.h>
#include <time.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "builder/blWebFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/net/InetStream.h"
#include "player/CoreInstance.h"
#include "player/PlayerStreams.h"
#include "player/PlayerTestKit.h"
#include "support/CompressedSection.h"
#include "support/StreamRecorder.h"
#include "support/TestShellSite.h"

namespace {

constexpr size_t kFileBytes = 1 << 20;
constexpr size_t kFeedBytes = 10240;

// A started core whose view names a package file, and a 1 MB web file of
// text-like payload written by the framing writer.
struct InetBenchCore {
  CoreInstance* core = nullptr;
  TestShellSite* site = nullptr;
  pkgtest::TempDir dir;
  std::unique_ptr<playertest::ViewOverPackage> view;
  std::vector<UINT8> file;
  std::vector<UINT8> zlibBody;  // the body's zlib stream, descrambled
  size_t inflated = 0;
  INT32 opened = 0;

  InetBenchCore() {
    CoreModuleAttach(0);
    site = TestShellSite::Create();
    CoreCreateInstance(&core);
    CoreStartBlock b = site->StartBlock("/nonexistent/main.kwc", "main.kwc", 64, 48);
    core->vtbl->Start(core, &b);
    PlayerInstance* p = core->player;
    view = std::make_unique<playertest::ViewOverPackage>(p, playertest::WriteEmptyPackage(dir),
                                                         "http://example.test/content/main.kwc");
    CoreBindInstance(p);
    std::string text;
    UINT32 x = 12345;
    static const char* const kWords[] = {"stream ", "pool ",  "slice ",    "object ",
                                         "render ", "sound ", "behaviour "};
    while (text.size() < kFileBytes) {
      x = x * 1103515245u + 12345u;
      text += kWords[(x >> 16) % 7];
      if ((x >> 8) % 5 == 0) text += std::to_string(x % 1000);
    }
    text.resize(kFileBytes);
    Pool* pool = NewPayloadPool(p->GetMmSys(), text.c_str());
    const std::string path = dir.Path("big.kwc");
    fiSys* fi = p->GetFiSys();
    // Written as the authoring tool writes it: the player's own file streams
    // write plain bytes, never a compressed section.
    fiFile* out = fiSys::OpenFile(fi, path.c_str(), fiModeWrite, 0);
    blWebFileArgs args{224, FALSE, FALSE, nullptr};
    blWriteWebFile(out, pool, &args);
    out->vtbl->Release(out);
    pool->vtbl->Release(pool);
    file = pkgtest::ReadBytes(dir.HostPath("big.kwc"));
    std::vector<UINT8> image;
    size_t used = 0;
    const size_t body = 24;  // head and the empty record list
    InflateSection(file.data() + body, file.size() - body, &image, &used);
    inflated = image.size();
    UnscrambleSection(file.data() + body, used, &zlibBody);
  }
};

InetBenchCore& TheInetBenchCore() {
  static InetBenchCore* c = new InetBenchCore;
  return *c;
}

// Opens a fresh URL and makes the host's readers of the file's 10 KB
// blocks (the host's work, untimed); the stream word, 0 when none.
UINT32 OpenFile(InetBenchCore& c, Package** out, std::vector<TestShellStream*>* readers) {
  PlayerInstance* p = c.core->player;
  CoreBindInstance(p);
  c.site->requested.clear();
  const std::string url = "big" + std::to_string(++c.opened) + ".kwc";
  Package* pkg = p->Ops()->OpenUrl(p, c.site->Text(url.c_str()), nullptr, 0, 0);
  *out = pkg;
  if (!pkg || c.site->requested.empty()) return 0;
  for (size_t at = 0; at <= c.file.size(); at += kFeedBytes) {
    const size_t n = at < c.file.size() ? std::min(kFeedBytes, c.file.size() - at) : 0;
    readers->push_back(TestShellStream::Create(std::vector<UINT8>(
        c.file.begin() + static_cast<long>(at), c.file.begin() + static_cast<long>(at + n))));
  }
  return c.site->requested.back();
}

// Feeds the file (timed) and answers whether the package got its pool.
bool FeedFile(InetBenchCore& c, UINT32 word, Package* pkg, const std::vector<TestShellStream*>& readers) {
  CoreBindInstance(c.core->player);
  for (size_t i = 0; i < readers.size(); ++i) {
    StreamDataBlock b{};
    b.size = 48;
    b.stream = word;
    b.reader = readers[i];
    b.length = static_cast<UINT32>(readers[i]->bytes.size());
    b.first = i == 0;
    b.last = i + 1 == readers.size();
    c.core->vtbl->StreamData(c.core, &b);
  }
  return pkg->pool != nullptr;
}

void BM_InetStreamVsZlib(benchmark::State& state) {
  InetBenchCore& c = TheInetBenchCore();
  std::vector<UINT8> out(c.inflated);
  double reader = 0, zlib = 0;
  bool loaded = true;
  for (auto _ : state) {
    Package* pkg = nullptr;
    std::vector<TestShellStream*> readers;
    const UINT32 word = OpenFile(c, &pkg, &readers);
    const double t0 = BenchThreadSeconds();
    loaded = word != 0 && FeedFile(c, word, pkg, readers) && loaded;
    const double t1 = BenchThreadSeconds();
    for (TestShellStream* reader : readers) reader->vtbl->Release(reader);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = c.zlibBody.data();
    zs.avail_in = static_cast<uInt>(c.zlibBody.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.data());
    const double t2 = BenchThreadSeconds();
    reader += t1 - t0;
    zlib += t2 - t1;
    state.SetIterationTime(t2 - t0);
    if (pkg) {
      Pool* pool = pkg->pool;
      pkg->Ops()->UnloadChunk(pkg);
      pkg->Ops()->Detach(pkg);
      pkg->vtbl->Release(pkg);
      // The unloaded pool stays in the table until its file unloads its
      // pools (at its close); the next load would otherwise take fresh
      // memory each time. Let it go as the close would.
      if (pool && pool->refCount == 1) pool->vtbl->Release(pool);
    }
  }
  if (!loaded) state.SkipWithError("the web file did not load");
  const double runs = static_cast<double>(state.iterations());
  state.counters["reader_ms"] = reader * 1e3 / runs;
  state.counters["zlib_ms"] = zlib * 1e3 / runs;
  state.counters["ratio"] = zlib > 0 ? reader / zlib : 0;
}
BENCHMARK(BM_InetStreamVsZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
