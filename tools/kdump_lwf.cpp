// kdump on LWF wavelet streams ("WV" and a version byte): every header chunk
// with its offset, tag, length and fields as stored, then the coded data
// strip by strip (from the strip table, else up to each end word) with its
// words, markers and the end word's offset, the codec's own verdict on the
// header, and per strip the plane count J, the passes decoded and the
// quality reached (the decoder's own walk). With --png OUT the image the codec decodes is written (four
// components as RGBA, three as RGB, grey as RGB).
#include <cstdio>
#include <string>
#include <vector>

#include "core/picture/PngWriter.h"
#include "core/picture/lwf/LwfCodec.h"
#include "core/picture/lwf/LwfStrip.h"
#include "kdump.h"

namespace {

using Bytes = std::vector<UINT8>;

// Low byte first, as the two sides of a blob are stored; the stream's own numbers are high byte
// first and go through KdLwfU16 and KdLwfU32. The bytes 40 01 give 320 here and 16385 there. None
// of the three checks bounds, so the caller must know the bytes exist.
UINT32 KdLwfLe16(const Bytes& b, size_t at) { return static_cast<UINT32>(b[at] | b[at + 1] << 8); }
UINT32 KdLwfU16(const Bytes& b, size_t at) { return static_cast<UINT32>(b[at] << 8 | b[at + 1]); }
UINT32 KdLwfU32(const Bytes& b, size_t at) { return KdLwfU16(b, at) << 16 | KdLwfU16(b, at + 2); }

// Prints one chunk's fields (the payload lies inside the bytes).
void KdLwfPrintFields(const Bytes& b, size_t at, UINT32 tag, UINT32 length, bool* privateSeen) {
  // The stored length counts the tag and itself, so the payload is 4 bytes shorter. Callers have
  // already refused a length under 4, which would make n wrap to a huge value and let every has()
  // pass.
  const size_t p = at + 4;
  const size_t n = length - 4;
  auto has = [&](size_t bytes) { return n >= bytes; };
  switch (tag) {
    case 'G' << 8 | 'E':
      if (has(10))
        std::printf("  width %u, height %u, colour space %u, flags %u", KdLwfU32(b, p), KdLwfU32(b, p + 4),
                    b[p + 8], b[p + 9]);
      break;
    case 'C' << 8 | 'B':
      // A length of exactly 13 (4 + 9) marks the layout with 16-bit width and strip height. Any
      // other length needs 13 payload bytes for the 32-bit layout, so 14 to 16 print no fields.
      if (length == 13 && has(9))
        std::printf("  coded width %u, strip height %u, levels %u, %u, raw planes %d, strips %u",
                    KdLwfU16(b, p), KdLwfU16(b, p + 2), b[p + 4], b[p + 5], static_cast<INT8>(b[p + 6]),
                    KdLwfU16(b, p + 7));
      else if (has(13))
        std::printf("  coded width %u, strip height %u (u32), levels %u, %u, raw planes %d, strips %u",
                    KdLwfU32(b, p), KdLwfU32(b, p + 4), b[p + 8], b[p + 9], static_cast<INT8>(b[p + 10]),
                    KdLwfU16(b, p + 11));
      break;
    case 'E' << 8 | 'R':
      if (has(2)) {
        std::printf("  %u regions, bonus %u", b[p], b[p + 1]);
        // The region count comes from the stream, so the payload limits it too: a count of 3 in a
        // 26-byte payload prints two regions, as they need 14 and 26 bytes and the third would
        // need 38.
        for (size_t r = 0; r < b[p] && has(2 + 12 * (r + 1)); ++r) {
          const size_t q = p + 2 + 12 * r;
          std::printf("\n           region x %u, y %u, %u x %u", KdLwfU32(b, q), KdLwfU32(b, q + 4),
                      KdLwfU16(b, q + 8), KdLwfU16(b, q + 10));
        }
      }
      break;
    case 'Q' << 8 | 'U':
      if (has(2)) std::printf("  quality %u", KdLwfU16(b, p));
      break;
    case 'S' << 8 | 'T':
      std::printf("  %zu strip sizes:", n / 4);
      for (size_t i = 0; i + 4 <= n; i += 4) std::printf(" %u", KdLwfU32(b, p + i));
      break;
    case 'D' << 8 | 'P':
      // The second form reads each word as signed 16.16 fixed point: 0x00480000 prints as 72.000.
      if (has(8))
        std::printf("  resolution 0x%08X x 0x%08X (%.3f x %.3f)", KdLwfU32(b, p), KdLwfU32(b, p + 4),
                    static_cast<INT32>(KdLwfU32(b, p)) / 65536.0,
                    static_cast<INT32>(KdLwfU32(b, p + 4)) / 65536.0);
      break;
    case 'M' << 8 | 'V':
      if (has(4)) std::printf("  largest value %u", KdLwfU32(b, p));
      break;
    case 'P' << 8 | 'R':
      // Only the first of these chunks with 4 payload bytes or more starts with the total; later
      // payloads are data throughout. The flag belongs to the caller because it must last over the
      // whole chunk walk.
      if (!*privateSeen && has(4)) {
        std::printf("  private total %u, %zu bytes here", KdLwfU32(b, p), n - 4);
        *privateSeen = true;
      } else {
        std::printf("  %zu private bytes (continued)", n);
      }
      break;
    case 'D' << 8 | 'T':
      std::printf("  %zu padding bytes; coded data at %zu", n, at + length);
      break;
    default:
      std::printf("  (unknown tag, passed over)");
      break;
  }
}

// One strip's words from `at` to `end` (the table's end, else the first end
// word): counts of words and markers, the end word's offset.
size_t KdLwfPrintStrip(const Bytes& b, INT32 k, size_t at, size_t end, bool byTable) {
  size_t words = 0, escapes = 0, fillers = 0, reserved = 0;
  size_t endWord = 0;
  bool found = false;
  size_t i = at;
  // The bound on b.size() is needed besides `end`, since an end taken from the strip table may lie
  // past the stream.
  for (; i + 4 <= end && i + 4 <= b.size(); i += 4) {
    const UINT32 w = KdLwfU32(b, i);
    ++words;
    if (w == 0xFFFFFFFFu) {
      // The break skips the loop's own step, so i is moved past the end word by hand; without a
      // table it is where the next strip starts.
      endWord = i;
      found = true;
      i += 4;
      break;
    }
    // An escape takes the next word with it, so that word is never tested as a marker: FFFFFF00
    // FFFFFFFF counts as two words and one escape, and the strip goes on.
    if (w == 0xFFFFFF00u) {
      ++escapes;
      i += 4;
      ++words;
    } else if (w == 0xFFFFFFFEu) {
      ++fillers;
    } else if (w > 0xFFFFFF00u) {
      // FFFFFFFF and FFFFFFFE were caught above, which leaves FFFFFF01 to FFFFFFFD. Each is
      // counted together with the word after it, unlike a filler, which stands alone.
      ++reserved;
      i += 4;
      ++words;
    }
  }
  std::printf("  strip %d at %zu: %zu words, %zu escapes, %zu fillers, %zu reserved markers, ", k, at, words,
              escapes, fillers, reserved);
  if (found)
    std::printf("end word at %zu%s\n", endWord,
                byTable && endWord + 4 != end ? " (before the table's end)" : "");
  else
    std::printf("no end word (cut off)\n");
  // With a table the next strip starts where the table says, even if the end word came earlier.
  return byTable ? end : i;
}

// The whole stream is handed over in params.input, so a request for more input gets 0 bytes.
INT32 KdLwfFetchNothing(void*, INT32) { return 0; }

// A whole decode of the stream in memory into the layout its colour space
// asks for (grey, RGB, RGBA).
struct KdLwfDecoder {
  // The buffer pointers in here point into `mem`, and image.pixels into `pixels`, so a copy of
  // this struct would still refer to the original's memory.
  LwfWorkBuffers work{};
  std::vector<std::vector<uint64_t>> mem = std::vector<std::vector<uint64_t>>(kLwfWorkBuffers);
  LwfDecodeParams params{};
  LwfInfo info{};
  LwfImage image{};
  std::vector<UINT8> pixels;
  INT32 bytes = 0;

  void Give(int i) {
    // Sizes are rounded up to whole 8-byte units, so 13 bytes become two units (16 bytes). The
    // memory is zeroed on each call, and a size of 0 gives a null pointer.
    mem[i].assign(static_cast<size_t>(work.sizes[i] + 7) / 8, 0);
    work.buffers[i] = work.sizes[i] ? mem[i].data() : nullptr;
  }
  // Up to the first LwfDecode call (which reads the header and sets up,
  // decoding no rows yet); 0 or the codec's code.
  INT16 Start(const Bytes& b) {
    // The decoder borrows these bytes, so b must outlive it.
    params.input = b.data();
    params.inputLength = static_cast<INT32>(b.size());
    params.fetch = &KdLwfFetchNothing;
    params.qualityLimit = 1024;
    INT16 code = LwfDecodeStart(&work);
    if (code) return code;
    // Buffer 3 holds the codec's state (see State) and must exist before LwfReadInfo. The other
    // buffers wait for LwfDecodeWorkSizes, which needs the image's size and format.
    Give(3);
    if ((code = LwfReadInfo(&info, &params, &work))) return code;
    INT16 format;
    // The pixel format and the bytes per pixel must be chosen together, because the row stride and
    // the pixel buffer follow from `bytes`: colour space 5 at width 10 gives rows of 40 bytes.
    switch (info.colourSpace) {
      case 1:
        format = 0, bytes = 1;
        break;
      case 5:
        format = 2, bytes = 4;
        break;
      case 7:
        format = 3, bytes = 4;
        break;
      case 8:
        format = 5, bytes = 3;
        break;
      default:
        format = 16, bytes = 3;
        break;
    }
    image.width = info.width;
    image.height = info.height;
    image.rowStride = info.width * bytes;
    image.pixelFormat = format;
    pixels.assign(static_cast<size_t>(image.rowStride) * info.height, 0);
    image.pixels = pixels.data();
    if ((code = LwfDecodeWorkSizes(&image, &params, &work))) return code;
    // Buffer 3 has been in use since LwfReadInfo, and giving it again would zero the state.
    for (int i = 0; i < kLwfWorkBuffers; ++i)
      if (i != 3) Give(i);
    params.callFlags = 3;
    return LwfDecode(&image, &params, &work);
  }
  LwfState* State() const { return static_cast<LwfState*>(work.buffers[3]); }
};

// Each strip's plane count J, the passes decoded and the quality reached.
INT32 KdLwfPrintStripCoding(const Bytes& b) {
  KdLwfDecoder d;
  INT16 code = d.Start(b);
  if (code) return code;
  LwfState* st = d.State();
  for (INT32 k = 0; k < st->strips; ++k) {
    // Taken before the call, because the strip about to be decoded may be the one that sets it. If
    // the stream ends inside strip 2 of 5, strip 2 is listed with its figures and ", cut off", and
    // strips 3 and 4 as not read.
    const bool cutBefore = st->cutOff;
    if ((code = LwfDecodeNextStrip(st, &d.work, &d.params))) return code;
    if (cutBefore) {
      std::printf("  strip %d: not read (the stream was cut off before it)\n", k);
      continue;
    }
    std::printf("  strip %d: J %d, %d passes decoded, quality %d%s\n", k, st->lastPlanes, st->lastPasses,
                st->lastQuality, st->cutOff ? ", cut off" : "");
  }
  return 0;
}

// Decodes the stream whole and writes the PNG; 0 or the codec's code.
INT32 KdLwfWritePng(const Bytes& b, const char* png, bool mapPixels) {
  // A decoder of its own, since KdLwfPrintStripCoding has run its decoder through the strips.
  KdLwfDecoder d;
  INT16 code = d.Start(b);
  if (code) return code;
  // Start made the set-up call with flags 3; this second call, with flags 0 and the full height as
  // its end row, decodes the rows.
  d.params.callFlags = 0;
  d.params.endRow = d.info.height;
  if ((code = LwfDecode(&d.image, &d.params, &d.work))) return code;
  INT32 bytes = d.bytes;
  std::vector<UINT8>& pixels = d.pixels;
  if (bytes == 1) {  // grey as RGB
    // After the swap d.image.pixels still points to the old storage, so no further LwfDecode call
    // may follow on this decoder.
    std::vector<UINT8> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = pixels[i];
    pixels.swap(rgb);
    bytes = 3;
  }
  if (mapPixels && bytes == 4)  // a texture map's B, G, R, A as R, G, B, A
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  std::printf("decoded: quality reached %d\n", d.params.qualityReached);
  if (!WritePng(png, d.info.width, d.info.height, bytes, pixels.data(), d.info.width * bytes))
    return Fail(exErrOpenFailed, png);
  std::printf("PNG: %s, %d x %d %s\n", png, d.info.width, d.info.height, bytes == 4 ? "RGBA" : "RGB");
  return 0;
}

}  // namespace

// DumpLwf reads bytes 2 and 3 without a check of its own and relies on the size test here. The
// version byte is not judged.
bool IsLwfStreamBytes(const std::vector<UINT8>& b) { return b.size() >= 4 && b[0] == 'W' && b[1] == 'V'; }

int DumpLwf(const std::vector<UINT8>& b, const char* png, bool mapPixels) {
  std::printf("LWF stream: %zu bytes, version %u, reserved %u\n", b.size(), b[2], b[3]);
  size_t at = 4;
  // 0 means that no DT chunk was found; a real position is at least 8, the 4-byte head plus the
  // shortest chunk.
  size_t data = 0;
  bool privateSeen = false;
  std::vector<UINT32> table;
  while (at + 4 <= b.size()) {
    const UINT32 tag = KdLwfU16(b, at);
    const UINT32 length = KdLwfU16(b, at + 2);
    const char c0 = static_cast<char>(tag >> 8), c1 = static_cast<char>(tag);
    std::printf("  %6zu %c%c %5u", at, c0 >= 0x20 && c0 < 0x7F ? c0 : '?', c1 >= 0x20 && c1 < 0x7F ? c1 : '?',
                length);
    // A length under 4 has to end the walk: with 0 the position would never move on.
    if (length < 4 || at + length > b.size()) {
      std::printf("  (runs past the stream or shorter than its tag)\n");
      break;
    }
    KdLwfPrintFields(b, at, tag, length, &privateSeen);
    std::printf("\n");
    // Sizes from several ST chunks are joined in stream order into one table.
    if (tag == ('S' << 8 | 'T'))
      for (size_t i = at + 4; i + 4 <= at + length; i += 4) table.push_back(KdLwfU32(b, i));
    at += length;
    if (tag == ('D' << 8 | 'T')) {
      data = at;
      break;
    }
  }

  LwfWorkBuffers work{};
  std::vector<uint64_t> state;
  LwfDecodeStart(&work);
  state.assign(static_cast<size_t>(work.sizes[3] + 7) / 8, 0);
  work.buffers[3] = state.data();
  LwfDecodeParams params{};
  params.input = b.data();
  params.inputLength = static_cast<INT32>(b.size());
  LwfInfo info{};
  // The verdict is kept until the strips have been listed, so a stream the codec refuses still
  // shows its raw contents first.
  const INT16 verdict = LwfReadInfo(&info, &params, &work);

  if (data) {
    std::printf("coded data: %zu bytes from %zu\n", b.size() - data, data);
    size_t s = data;
    // With a table its entries set the number of strips, whatever the verdict. Without one, the
    // walk goes from end word to end word until the bytes run out, but only if the codec accepted
    // the header.
    const size_t strips = table.empty() ? (verdict == 0 ? static_cast<size_t>(-1) : 0) : table.size();
    for (size_t k = 0; k < strips && s < b.size(); ++k) {
      const bool byTable = !table.empty();
      const size_t end = byTable ? s + table[k] : b.size();
      s = KdLwfPrintStrip(b, static_cast<INT32>(k), s, end, byTable);
    }
  }
  if (verdict != 0) {
    std::printf("reader: error %d: %s\n", verdict, LwfErrorText(verdict));
    return Fail(exErrWavelet);
  }
  std::printf(
      "reader: ok: %d x %d, colour space %d, flags %d, %d levels, quality %d, coded size %d, "
      "largest value %d\n",
      info.width, info.height, info.colourSpace, info.flags, info.levels, info.quality, info.codedSize,
      info.largestValue);
  std::printf("coding:\n");
  INT32 code = KdLwfPrintStripCoding(b);
  if (code < 0) {
    std::printf("decoder: error %d: %s\n", code, LwfErrorText(code));
    return Fail(exErrWavelet);
  }
  if (!png) return 0;
  code = KdLwfWritePng(b, png, mapPixels);
  if (code < 0) {
    std::printf("decoder: error %d: %s\n", code, LwfErrorText(code));
    return Fail(exErrWavelet);
  }
  return code;
}

bool IsWaveletBlobBytes(const std::vector<UINT8>& b) {
  // The 8 bytes are two 16-bit sides and the stream's 4-byte head. A leading "WV" counts as a bare
  // stream, so a blob whose width is 22103 (bytes 57 56) is not recognised here.
  return b.size() >= 8 && b[4] == 'W' && b[5] == 'V' && !(b[0] == 'W' && b[1] == 'V');
}

int DumpWaveletBlob(const std::vector<UINT8>& b, const char* png) {
  std::printf("wavelet blob: %zu bytes, %u x %u (u16 sides), stream of %zu bytes\n", b.size(),
              KdLwfLe16(b, 0), KdLwfLe16(b, 2), b.size() - 4);
  // The copy drops the sides, so the offsets DumpLwf prints count from the stream's start and not
  // the blob's.
  return DumpLwf(Bytes(b.begin() + 4, b.end()), png, true);
}

// Lists the sides and header chunks only, up to the DT chunk, and decodes nothing. It makes its
// own checks, so the blob need not have passed IsWaveletBlobBytes.
void DumpWaveletBlobHeader(const std::vector<UINT8>& blob) {
  if (blob.size() < 8) {
    std::printf("    wavelet blob of %zu bytes: too short for its sides and a stream\n", blob.size());
    return;
  }
  if (blob[4] != 'W' || blob[5] != 'V') {
    std::printf("    wavelet blob: %u x %u, no LWF stream (bytes 4 and 5 are not \"WV\")\n",
                KdLwfLe16(blob, 0), KdLwfLe16(blob, 2));
    return;
  }
  std::printf("    wavelet blob: %u x %u, stream version %u\n", KdLwfLe16(blob, 0), KdLwfLe16(blob, 2),
              blob[6]);
  bool privateSeen = false;
  for (size_t at = 8; at + 4 <= blob.size();) {
    const UINT32 tag = KdLwfU16(blob, at), length = KdLwfU16(blob, at + 2);
    // Less 4 for the sides, so that offsets agree with DumpLwf's: the first chunk, at blob byte 8,
    // prints as 4.
    std::printf("      %5zu %c%c %5u", at - 4, static_cast<char>(tag >> 8), static_cast<char>(tag), length);
    if (length < 4 || at + length > blob.size()) {
      std::printf("  (runs past the blob)\n");
      return;
    }
    KdLwfPrintFields(blob, at, tag, length, &privateSeen);
    std::printf("\n");
    at += length;
    if (tag == ('D' << 8 | 'T')) return;
  }
}
