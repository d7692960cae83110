// libFuzzer target for LWF decoding: a whole decode through the entry points
// over fuzzed bytes. The first six bytes choose the output pixel format, a
// reduced size, the quality limit, the byte budget and the rows each call
// asks for; the rest is the stream, held in memory (the fetch callback has
// nothing more). Any answer must be one of the codec's codes, and nothing may
// be read or written outside the input, the work buffers and the output
// (ASan, with a guard after the output); UBSan watches the shifts of hostile
// plane counts, weights and region bonuses. Images above 4 million pixels or
// work buffers above 64 MB are skipped. Seeds: the golden streams of
// tests/data/texture and the streams lwfheader_seeds writes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/picture/lwf/LwfCodec.h"

namespace {

INT32 NoMore(void*, INT32) { return 0; }

void Check(INT16 code) {
  if (code > 0 || code < -23) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  static const INT16 kFormats[] = {0, 2, 3, 5, 16, 17, 19, 0};
  static const INT32 kBytes[] = {1, 4, 4, 3, 3, 4, 3, 1};
  const INT32 pick = data[0] & 7;
  const INT32 reduce = data[0] >> 3 & 3;
  const INT16 qualityLimit = static_cast<INT16>((data[1] | data[2] << 8) % 1100);
  const INT32 budget = (data[3] | data[4] << 8) * 4;
  const INT32 rowsPerCall = 1 + data[5] % 40;
  const UINT8* stream = data + 6;
  const INT32 length = static_cast<INT32>(size - 6);

  LwfWorkBuffers work{};
  Check(LwfDecodeStart(&work));
  std::vector<uint64_t> mem[kLwfWorkBuffers];
  mem[3].assign(static_cast<size_t>(work.sizes[3] + 7) / 8, 0);
  work.buffers[3] = mem[3].data();
  LwfDecodeParams params{};
  params.input = stream;
  params.inputLength = length;
  params.fetch = &NoMore;
  params.byteBudget = budget;
  params.qualityLimit = qualityLimit;
  LwfInfo info{};
  INT16 code = LwfReadInfo(&info, &params, &work);
  Check(code);
  if (code != 0) return 0;
  LwfImage out{};
  out.width = info.width >> reduce;
  out.height = info.height >> reduce;
  if (out.width <= 0 || out.height <= 0 || static_cast<int64_t>(out.width) * out.height > (4 << 20)) return 0;
  out.pixelFormat = kFormats[pick];
  out.rowStride = out.width * kBytes[pick];
  params.requestedWidth = out.width;
  params.requestedHeight = out.height;
  code = LwfDecodeWorkSizes(&out, &params, &work);
  Check(code);
  if (code != 0) return 0;
  int64_t total = 0;
  for (int i = 0; i < kLwfWorkBuffers; ++i) total += work.sizes[i];
  if (total > (64 << 20)) return 0;
  for (int i = 0; i < kLwfWorkBuffers; ++i) {
    if (i == 3) continue;
    mem[i].assign(static_cast<size_t>(work.sizes[i] + 7) / 8, 0);
    work.buffers[i] = work.sizes[i] ? mem[i].data() : nullptr;
  }
  const size_t bytes = static_cast<size_t>(out.rowStride) * out.height;
  std::vector<UINT8> pixels(bytes + 16, 0xA5);
  out.pixels = pixels.data();
  for (INT32 row = 0; row < out.height; row += rowsPerCall) {
    params.callFlags = row == 0 ? 3 : 0;
    params.firstRow = row;
    params.endRow = row + rowsPerCall;
    code = LwfDecode(&out, &params, &work);
    Check(code);
    if (code != 0) break;
    if (params.qualityReached < 0 || params.qualityReached > 1024) std::abort();
  }
  for (size_t i = bytes; i < pixels.size(); ++i)
    if (pixels[i] != 0xA5) std::abort();
  return 0;
}
