// MPEG audio decoding of the 44.1 kHz stereo fixture: the MPEG audio
// service's Decode as the MP3 file reader drives it (Begin, one Decode of
// the whole file into room for its sample count, End) against libmpg123
// alone on the same bytes and output format (a feed decoder, all bytes
// fed, frames decoded and copied out). Each iteration times both back to
// back; the counters give ms per decode and the ratio (service / libmpg123).
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "BenchHost.h"
#include "core/sound/CodecServices.h"
#include "platform/LowMemory.h"

namespace {

double Mp3BenchSeconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// libmpg123 alone: 16-bit output at the stream's rate and channels, whole frames.
INT32 DecodeWithLibmpg123(const UINT8* data, size_t size, UINT8* out, size_t room) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(h);
  const long* rates;
  size_t count;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(h);
  mpg123_feed(h, data, size);
  size_t produced = 0;
  for (;;) {
    off_t n;
    unsigned char* audio;
    size_t bytes;
    const int r = mpg123_decode_frame(h, &n, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
    bytes = std::min(bytes, room - produced);
    std::memcpy(out + produced, audio, bytes);
    produced += bytes;
  }
  mpg123_delete(h);
  return static_cast<INT32>(produced);
}

void BM_Mp3DecodeVsLibmpg123(benchmark::State& state) {
  BenchHost& b = TheBenchHost();
  mpg123_init();
  auto* codec = static_cast<mp3Codec*>(b.host->GetService(spSvcMP3));
  std::ifstream in(std::filesystem::path(KEMRA_BENCH_DIR) / "../tests/data/sound/mpeg1_l3_44k_stereo.mp3",
                   std::ios::binary);
  const std::vector<UINT8> file((std::istreambuf_iterator<char>(in)), {});
  if (!codec || file.empty()) {
    state.SkipWithError("no MPEG audio service or no fixture");
    return;
  }
  // The bytes, the room and the record lie low, as the engine's do.
  auto* bytes = static_cast<UINT8*>(platform::LowAlloc(file.size()));
  std::memcpy(bytes, file.data(), file.size());
  MpegStreamInfo info;
  codec->Mp3Ops()->GetStreamInfo(codec, bytes, static_cast<INT32>(file.size()), &info);
  const INT32 length = codec->Mp3Ops()->SkipTags(codec, bytes, static_cast<INT32>(file.size()));
  const INT32 room = 2 * info.channels * info.sampleCount;
  auto* out = static_cast<UINT8*>(platform::LowAlloc(static_cast<size_t>(room)));
  auto* rec = platform::LowNew<CodecRec>();
  double service = 0, plain = 0;
  bool equal = true;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    *rec = CodecRec{};
    rec->channels = info.channels;
    rec->bitRate = info.bitRate;
    rec->rate = info.rate;
    rec->blockSize = info.maxFrameSize;
    rec->source = bytes;
    rec->sourceLength = length;
    rec->bits = 16;
    rec->destination = out;
    rec->capacity = room;
    rec->limit = -1;
    codec->Ops()->Begin(codec, rec);
    codec->Ops()->Decode(codec, rec);
    codec->Ops()->End(codec, rec);
    benchmark::ClobberMemory();
    auto t1 = std::chrono::steady_clock::now();
    std::vector<UINT8> direct(static_cast<size_t>(room));
    const INT32 produced =
        DecodeWithLibmpg123(bytes, static_cast<size_t>(length), direct.data(), direct.size());
    benchmark::DoNotOptimize(direct.data());
    auto t2 = std::chrono::steady_clock::now();
    equal = equal && produced == rec->produced &&
            std::memcmp(direct.data(), out, static_cast<size_t>(produced)) == 0;
    service += Mp3BenchSeconds(t1 - t0);
    plain += Mp3BenchSeconds(t2 - t1);
    state.SetIterationTime(Mp3BenchSeconds(t2 - t0));
  }
  if (!equal) state.SkipWithError("the decodes differ");
  const double runs = static_cast<double>(state.iterations());
  state.counters["mp3Codec_ms"] = service * 1e3 / runs;
  state.counters["libmpg123_ms"] = plain * 1e3 / runs;
  state.counters["ratio"] = plain > 0 ? service / plain : 0;
  platform::LowDelete(rec);
  platform::LowFree(out);
  platform::LowFree(bytes);
}
BENCHMARK(BM_Mp3DecodeVsLibmpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
