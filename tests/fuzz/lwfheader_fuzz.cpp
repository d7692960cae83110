// libFuzzer target for the LWF stream header and word framing. The first two
// bytes choose how the bytes arrive (the input buffer's capacity and the
// size of each piece the fetch callback hands over), the third an output
// format and reduced size; the rest is the stream. It goes through
// LwfDecodeStart, LwfReadInfo and LwfDecodeWorkSizes, then the word reader
// runs over the coded data strip after strip. Nothing may be read past the
// input or the buffer (ASan), and every answer is one of the codec's codes.
// Seeds: streams the codec writes and their cuts (lwfheader_seeds.cpp).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/picture/lwf/LwfCodec.h"
#include "core/picture/lwf/LwfHeader.h"

namespace {

struct Feed {
  const uint8_t* data;
  size_t size;
  size_t done;
  size_t piece;
  std::vector<uint8_t> buffer;
  const UINT8* input;
};

INT32 FeedFetch(void* user, INT32 wanted) {
  Feed* f = static_cast<Feed*>(user);
  const size_t n = std::min({static_cast<size_t>(wanted), f->piece, f->size - f->done, f->buffer.size()});
  std::memcpy(f->buffer.data(), f->data + f->done, n);
  f->done += n;
  return static_cast<INT32>(n);
}

INT32 FeedSeek(void* user, INT32 distance) {
  Feed* f = static_cast<Feed*>(user);
  const int64_t to = static_cast<int64_t>(f->done) + distance;
  if (to < 0 || to > static_cast<int64_t>(f->size)) return -1;
  f->done = static_cast<size_t>(to);
  return 0;
}

void Check(INT16 code) {
  if (code > 0 || code < -23) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const INT16 kFormats[] = {0, 2, 3, 5, 16, 17, 19, 4};
  Feed f{data + 3, size - 3, 0, 1u + data[1] % 64, std::vector<uint8_t>(1u + data[0]), nullptr};
  f.input = f.buffer.data();
  LwfWorkBuffers work{};
  Check(LwfDecodeStart(&work));
  std::vector<uint64_t> state(static_cast<size_t>(work.sizes[3] + 7) / 8);
  work.buffers[3] = state.data();
  LwfDecodeParams params{};
  params.input = f.input;
  params.inputLength = static_cast<INT32>(f.buffer.size());
  params.fetch = &FeedFetch;
  params.seek = &FeedSeek;
  params.userData = &f;
  LwfInfo info{};
  // The buffer starts full of zeros: LwfReadInfo takes the input length as
  // valid, so a stream that needs pieces begins with a buffer of its first bytes.
  std::memcpy(f.buffer.data(), f.data, std::min(f.buffer.size(), f.size));
  f.done = std::min(f.buffer.size(), f.size);
  params.inputLength = static_cast<INT32>(f.done);
  if (params.inputLength == 0) return 0;
  const INT16 read = LwfReadInfo(&info, &params, &work);
  Check(read);
  if (read != 0) return 0;
  if (info.width <= 0 || info.height <= 0) std::abort();

  const INT32 reduce = data[2] >> 4 & 3;
  LwfImage out{};
  out.width = info.width >> reduce;
  out.height = info.height >> reduce;
  out.pixelFormat = kFormats[data[2] & 7];
  params.requestedWidth = out.width;
  params.requestedHeight = out.height;
  Check(LwfDecodeWorkSizes(&out, &params, &work));

  // The word reader over the coded data (the header read again from memory),
  // strip after strip.
  const UINT8* all = data + 3;
  const INT32 n = static_cast<INT32>(size - 3);
  LwfStream s;
  LwfHeader h;
  if (LwfStreamOpen(&s, kLwfStreamRead, &all, n, n, 0) != 0 || LwfHeaderRead(&s, &h, nullptr) != 0)
    std::abort();  // LwfReadInfo accepted these bytes
  for (int k = 0; k < h.strips; ++k) {
    LwfStreamBeginStrip(&s, (data[1] & 0x80) ? 16 : kLwfNoLimit);
    LwfStreamBeginBits(&s);
    while (!s.stop) LwfStreamGetBit(&s);
    if (!s.endSeen) break;
  }
  return 0;
}
