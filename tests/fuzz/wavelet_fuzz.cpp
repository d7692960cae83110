// libFuzzer target for the wavelet glue: the fuzz bytes after the first are
// a texture map's wavelet blob, decoded by WaveletDecompress into a
// destination whose size the first byte moves around the blob's own (its
// sides x 4 bytes, from 64 bytes under to 63 over). Either the blob decodes
// or engine error 37 is raised; nothing is written past the destination (a
// guard follows it), and every mmLow buffer comes back. Blobs whose sides
// ask for more than 4 million pixels are skipped. Seeds: blobs of the codec
// (lwfheader_seeds' streams behind sides, the reference's 64 x 64 blob).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/picture/TexCodec.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/support/TestHost.h"

namespace {

constexpr int64_t kWaveletFuzzMaxPixels = 4 << 20;

void WaveletFuzzOne(const std::vector<UINT8>& bytes) {
  static TestHost* host = new TestHost;
  const INT32 delta = static_cast<INT32>(bytes[0]) - 128;
  const UINT8* blob = bytes.data() + 1;
  const INT32 blobBytes = static_cast<INT32>(bytes.size() - 1);
  int64_t own = 64;
  if (blobBytes >= 4) own = static_cast<int64_t>(blob[0] | blob[1] << 8) * (blob[2] | blob[3] << 8);
  if (own > kWaveletFuzzMaxPixels) return;
  const int64_t destination = own * 4 + delta / 2;
  if (destination < 0) return;
  std::vector<UINT8> out(static_cast<size_t>(destination) + 16, 0xA5);
  const INT32 before = host->low()->liveBlocks;
  const INT32 code =
      RaisedCode([&] { WaveletDecompress(blob, blobBytes, 4, out.data(), static_cast<INT32>(destination)); });
  if (code != exErrNone && code != exErrWavelet) std::abort();
  if (host->low()->liveBlocks != before) std::abort();
  for (size_t i = static_cast<size_t>(destination); i < out.size(); ++i)
    if (out[i] != 0xA5) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { WaveletFuzzOne(bytes); });
  return 0;
}
