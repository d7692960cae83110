// LwfHeader: writing and reading the chunked stream header.
#include "core/picture/lwf/LwfHeader.h"

#include <cstring>

namespace {

// Turns an LwfHeader into a run of tagged chunks and back. A chunk opens with a two-letter tag and
// a 16-bit length that counts those four bytes too. LwfHeaderWrite emits the chunks in a fixed
// order and leaves out optional ones that have nothing to say; LwfHeaderRead takes them in
// whatever order they come until DT, and only then checks the fields against each other. The
// reader's loops end on the stream's stop flag, which it reports as kLwfErrEndOfFile.
constexpr UINT32 LwfTag(char a, char b) { return static_cast<UINT32>(a) << 8 | static_cast<UINT32>(b); }

constexpr UINT32 kTagGE = LwfTag('G', 'E');
constexpr UINT32 kTagCB = LwfTag('C', 'B');
constexpr UINT32 kTagER = LwfTag('E', 'R');
constexpr UINT32 kTagQU = LwfTag('Q', 'U');
constexpr UINT32 kTagST = LwfTag('S', 'T');
constexpr UINT32 kTagDP = LwfTag('D', 'P');
constexpr UINT32 kTagMV = LwfTag('M', 'V');
constexpr UINT32 kTagPR = LwfTag('P', 'R');
constexpr UINT32 kTagDT = LwfTag('D', 'T');

constexpr UINT32 kLwfNarrowSizeMax = 32767;  // CB sizes as u16 up to this

void LwfChunkStart(LwfStream* s, UINT32 tag, UINT32 length) {
  LwfStreamPutU16(s, tag);
  LwfStreamPutU16(s, length);
}

// Copies the value out with memcpy because the region record's fields start after two count bytes,
// so an INT32 there need not be aligned.
template <typename T>
T LwfNative(const UINT8* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Skips n bytes by reading them (never past the stream's end).
void LwfSkip(LwfStream* s, int64_t n) {
  for (int64_t i = 0; i < n && !s->stop; ++i) LwfStreamGetU8(s);
}

}  // namespace

// A new colour space needs a case here, or LwfHeaderRead turns its streams down with
// kLwfErrColourSpace.
INT32 LwfColourSpaceComponents(INT32 colourSpace) {
  switch (colourSpace) {
    case 1:
      return 1;
    case 2:
    case 4:
    case 6:
    case 8:
      return 3;
    case 5:
    case 7:
      return 4;
    default:
      return 0;
  }
}

void LwfHeaderWrite(LwfStream* s, const LwfHeader* h, const LwfHeaderExtras* x) {
  LwfStreamPutU8(s, 'W');
  LwfStreamPutU8(s, 'V');
  LwfStreamPutU8(s, kLwfVersion);
  LwfStreamPutU8(s, 0);

  LwfChunkStart(s, kTagGE, 14);
  LwfStreamPutU32(s, h->width);
  LwfStreamPutU32(s, h->height);
  LwfStreamPutU8(s, h->colourSpace);
  LwfStreamPutU8(s, h->flags);

  // One side over the limit widens both fields. The reader tells the layouts apart by the length
  // alone: 13 is 4 + 2 + 2 + 5 bytes, 17 is 4 + 4 + 4 + 5.
  const bool wide = h->codedWidth > kLwfNarrowSizeMax || h->stripHeight > kLwfNarrowSizeMax;
  LwfChunkStart(s, kTagCB, wide ? 17 : 13);
  if (wide) {
    LwfStreamPutU32(s, h->codedWidth);
    LwfStreamPutU32(s, h->stripHeight);
  } else {
    LwfStreamPutU16(s, h->codedWidth);
    LwfStreamPutU16(s, h->stripHeight);
  }
  LwfStreamPutU8(s, h->levels);
  LwfStreamPutU8(s, 32);
  LwfStreamPutU8(s, static_cast<UINT8>(h->rawPlanes));
  LwfStreamPutU16(s, h->strips);

  if (x->regions && x->regions[0] > 0) {
    const UINT32 n = x->regions[0];
    LwfChunkStart(s, kTagER, 6 + kLwfRegionBytes * n);
    LwfStreamPutU8(s, n);
    LwfStreamPutU8(s, x->regions[1]);
    for (UINT32 i = 0; i < n; ++i) {
      // The caller's record is in native byte order; the puts below turn it into the stream's
      // order field by field.
      const UINT8* r = x->regions + 2 + kLwfRegionBytes * i;
      LwfStreamPutU32(s, static_cast<UINT32>(LwfNative<INT32>(r)));
      LwfStreamPutU32(s, static_cast<UINT32>(LwfNative<INT32>(r + 4)));
      LwfStreamPutU16(s, static_cast<UINT16>(LwfNative<INT16>(r + 8)));
      LwfStreamPutU16(s, static_cast<UINT16>(LwfNative<INT16>(r + 10)));
    }
  }

  if (h->quality != 0) {
    LwfChunkStart(s, kTagQU, 6);
    LwfStreamPutU16(s, h->quality);
  }

  if (h->hasStripTable) {
    LwfChunkStart(s, kTagST, 4 + 4 * static_cast<UINT32>(h->strips));
    // Without sizes the table still takes its full room, one zero per strip.
    for (UINT32 i = 0; i < h->strips; ++i) LwfStreamPutU32(s, x->stripSizes ? x->stripSizes[i] : 0);
  }

  const bool both72 =
      h->horizontalResolution == kLwfResolution72 && h->verticalResolution == kLwfResolution72;
  const bool both0 = h->horizontalResolution == 0 && h->verticalResolution == 0;
  // The reader starts from 72 by 72, so that pair needs no chunk. A pair of zeros is left out as
  // well and therefore reads back as 72; a mixed pair such as 72 by 0 is written.
  if (!both72 && !both0) {
    LwfChunkStart(s, kTagDP, 12);
    LwfStreamPutU32(s, static_cast<UINT32>(h->horizontalResolution));
    LwfStreamPutU32(s, static_cast<UINT32>(h->verticalResolution));
  }

  if (h->largestValue != 0) {
    LwfChunkStart(s, kTagMV, 8);
    LwfStreamPutU32(s, h->largestValue);
  }

  // Private data in chunks of up to 32,700 bytes; the first carries the total.
  for (UINT32 done = 0; done < h->privateTotal && !s->stop;) {
    // For 40,000 bytes the first chunk holds 32,700 (length 32,708 with the total) and the second
    // 7,300 (length 7,304). privateData must hold privateTotal bytes.
    const UINT32 n =
        h->privateTotal - done < kLwfPrivateChunkBytes ? h->privateTotal - done : kLwfPrivateChunkBytes;
    LwfChunkStart(s, kTagPR, n + (done == 0 ? 8 : 4));
    if (done == 0) LwfStreamPutU32(s, h->privateTotal);
    for (UINT32 i = 0; i < n; ++i) LwfStreamPutU8(s, x->privateData[done + i]);
    done += n;
  }

  // DT, padded so that the coded data begins at a multiple of 4.
  const UINT32 pad = static_cast<UINT32>(-LwfStreamTell(s)) & 3;
  LwfChunkStart(s, kTagDT, 4 + pad);
  for (UINT32 i = 0; i < pad; ++i) LwfStreamPutU8(s, 0);
}

INT16 LwfHeaderRead(LwfStream* s, LwfHeader* h, LwfHeaderSinks* sinks) {
  *h = LwfHeader{};
  const UINT32 w = LwfStreamGetU8(s);
  const UINT32 v = LwfStreamGetU8(s);
  if (s->stop) return kLwfErrEndOfFile;
  if (w != 'W' || v != 'V') return kLwfErrHeader;
  h->version = static_cast<UINT8>(LwfStreamGetU8(s));
  LwfStreamGetU8(s);
  if (s->stop) return kLwfErrEndOfFile;
  if (h->version != kLwfVersion) return kLwfErrVersion;
  h->horizontalResolution = kLwfResolution72;
  h->verticalResolution = kLwfResolution72;
  h->rawPlanes = -1;
  if (sinks) sinks->privateStored = 0;

  bool storing = false;  // private data goes into the caller's buffer
  UINT32 privateDone = 0;
  bool privateSeen = false;
  // Kept until after the loop, since ST may come before the CB chunk that gives the strip count.
  INT32 stripEntries = 0;
  for (;;) {
    const int64_t at = LwfStreamTell(s);
    const UINT32 tag = LwfStreamGetU16(s);
    const UINT32 length = LwfStreamGetU16(s);
    if (s->stop) return kLwfErrEndOfFile;
    // A length below 4 cannot cover the tag and length, and the unsigned length - 4 further down
    // would wrap.
    if (length < 4) return kLwfErrHeader;
    bool known = true;
    switch (tag) {
      case kTagGE:
        h->width = LwfStreamGetU32(s);
        h->height = LwfStreamGetU32(s);
        h->colourSpace = static_cast<UINT8>(LwfStreamGetU8(s));
        h->flags = static_cast<UINT8>(LwfStreamGetU8(s));
        break;
      case kTagCB:
        if (length == 13) {
          h->codedWidth = LwfStreamGetU16(s);
          h->stripHeight = LwfStreamGetU16(s);
        } else {
          h->codedWidth = LwfStreamGetU32(s);
          h->stripHeight = LwfStreamGetU32(s);
        }
        h->levels = static_cast<UINT8>(LwfStreamGetU8(s));
        LwfStreamGetU8(s);  // 32, not read
        h->rawPlanes = static_cast<INT8>(LwfStreamGetU8(s));
        h->strips = static_cast<UINT16>(LwfStreamGetU16(s));
        break;
      case kTagER: {
        h->regionCount = static_cast<UINT8>(LwfStreamGetU8(s));
        h->regionBonus = static_cast<UINT8>(LwfStreamGetU8(s));
        for (INT32 i = 0; i < h->regionCount * kLwfRegionBytes && !s->stop; ++i) {
          const UINT32 b = LwfStreamGetU8(s);
          // The bytes are read even without a sink, to keep the position right. They stay
          // big-endian, unlike the native record the writer takes.
          if (sinks && sinks->regions) sinks->regions[i] = static_cast<UINT8>(b);
        }
        break;
      }
      case kTagQU:
        h->quality = static_cast<UINT16>(LwfStreamGetU16(s));
        break;
      case kTagST: {
        h->hasStripTable = 1;
        // Starting again from 0 makes a repeated ST replace the earlier total instead of adding to
        // it.
        h->stripTotal = 0;
        const INT32 n = (static_cast<INT32>(length) - 4) / 4;
        stripEntries = n;
        for (INT32 i = 0; i < n && !s->stop; ++i) {
          const UINT32 size = LwfStreamGetU32(s);
          h->stripTotal += size;
          // Entries beyond the capacity are dropped but still count in stripTotal.
          if (sinks && sinks->stripSizes && i < sinks->stripCapacity) sinks->stripSizes[i] = size;
        }
        // Leftover bytes are passed over so that the length check still holds: length 14 gives two
        // entries and 2 bytes to skip.
        if ((length - 4) % 4 != 0) LwfSkip(s, (length - 4) % 4);
        break;
      }
      case kTagDP:
        h->horizontalResolution = static_cast<INT32>(LwfStreamGetU32(s));
        h->verticalResolution = static_cast<INT32>(LwfStreamGetU32(s));
        break;
      case kTagMV:
        h->largestValue = LwfStreamGetU32(s);
        break;
      case kTagPR: {
        int64_t n = static_cast<int64_t>(length) - 4;
        if (!privateSeen) {
          privateSeen = true;
          h->privateTotal = LwfStreamGetU32(s);
          if (s->stop) return kLwfErrEndOfFile;
          if (h->privateTotal > kLwfPrivateMaxTotal) return kLwfErrHeader;
          // Private data is stored whole or not at all; a buffer too small is no error. The test
          // for a capacity above 0 also stops a negative one, which the cast would make huge.
          storing = sinks && sinks->privateData &&
                    h->privateTotal <= static_cast<UINT32>(sinks->privateCapacity) &&
                    sinks->privateCapacity > 0;
          // A first chunk shorter than 8 makes n negative: the loop does not run and the length
          // check after the switch fails.
          n -= 4;
        }
        for (int64_t i = 0; i < n && !s->stop; ++i) {
          const UINT32 b = LwfStreamGetU8(s);
          // Bytes beyond the announced total are read but not kept.
          if (storing && privateDone < h->privateTotal)
            sinks->privateData[privateDone] = static_cast<UINT8>(b);
          if (privateDone < h->privateTotal) ++privateDone;
        }
        break;
      }
      default:
        // DT comes through here too: the skip consumes its padding and leaves the stream at the
        // coded data.
        known = false;
        LwfSkip(s, static_cast<int64_t>(length) - 4);
        break;
    }
    if (s->stop) return kLwfErrEndOfFile;
    // The cases read their fields whatever the length says, so this is where a wrong length shows.
    // A CB of length 15, for instance, is read as the wide layout and ends 2 bytes too far.
    if (known && LwfStreamTell(s) != at + length) return kLwfErrHeader;
    if (tag == kTagDT) break;
  }

  // The record began as zeros, so this also catches a stream without GE or CB.
  if (h->width == 0 || h->codedWidth == 0) return kLwfErrHeader;
  // A shortfall matters only when the data was being stored; skipped data is not checked against
  // its total.
  if (storing && privateDone < h->privateTotal) return kLwfErrHeader;
  h->dataStart = LwfStreamTell(s);
  if (h->dataStart % 4 != 0) return kLwfErrHeader;
  if (LwfColourSpaceComponents(h->colourSpace) == 0) return kLwfErrColourSpace;

  // The coded layout must fit the image: levels the coder knows, sides that
  // are multiples of the block covering the image, and one strip per strip
  // height of rows (so that every size derived from them is sound).
  if (h->levels < kLwfLevelsMin || h->levels > kLwfLevelsMax) return kLwfErrHeader;
  // Sides the image records (32-bit signed) cannot hold are no image here.
  if (h->width > 0x7FFFFFFFu || h->height > 0x7FFFFFFFu) return kLwfErrHeader;
  // The shift relies on the level check above. At 5 levels the block is 32, so an image 100 wide
  // needs a coded width of at least 128.
  const UINT32 block = 1u << h->levels;
  if (h->height == 0 || h->codedWidth % block != 0 || h->codedWidth < h->width || h->codedWidth < 2 * block ||
      h->stripHeight == 0 || h->stripHeight % block != 0)
    return kLwfErrHeader;
  // Rounded up in 64 bits, as the sum may pass 32; the test above has ruled out a zero divisor.
  // Height 100 with strips of 64 gives 163 / 64 = 2.
  const uint64_t strips = (static_cast<uint64_t>(h->height) + h->stripHeight - 1) / h->stripHeight;
  if (strips != h->strips || static_cast<uint64_t>(h->strips) * h->stripHeight < 2 * block)
    return kLwfErrHeader;
  if (h->hasStripTable && stripEntries != h->strips) return kLwfErrHeader;
  // Set only once every check has passed. After an error it stays 0, though the caller's buffer
  // may already have been written to.
  if (storing && sinks) sinks->privateStored = static_cast<INT32>(h->privateTotal);
  return kLwfOk;
}
