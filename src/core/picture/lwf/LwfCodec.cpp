// LwfCodec: the codec's entry points and its strip driver. The encoder
// checks the image once, writes the header under the size target, codes
// strip k once strip k + 1 is transformed with an equal share of the bytes
// left, and finally writes the header again with the strip sizes and the
// quality reached. The decoder reads the header, decodes strip by strip
// within the byte budget and the quality limit, and completes the inverse of
// a strip once the next one is decoded.
#include "core/picture/lwf/LwfCodec.h"

#include <cstring>

#include "core/picture/lwf/LwfStrip.h"

namespace {

// Encodes and decodes LWF pictures in five work buffers that the caller supplies; nothing is
// allocated here, and the state that carries a job from call to call lives in buffer 3. An
// encoding caller gets the sizes from LwfEncodeWorkSizes, supplies the buffers and calls
// LwfEncode. A decoding caller goes through LwfDecodeStart, buffer 3, LwfReadInfo,
// LwfDecodeWorkSizes, the other buffers and LwfDecode, in that order. Bit 0 of callFlags starts a
// job, and the phase in the state decides whether a later call may continue it. LwfWorkSizesOf and
// the two strip-size accessors describe one memory layout and must change together.
constexpr int64_t kLwfInt32Max = 0x7FFFFFFF;

LwfState* LwfStateOf(const LwfWorkBuffers* work) { return static_cast<LwfState*>(work->buffers[3]); }

// Encoder strip sizes follow the state in buffer 3; decoder strip sizes
// follow the samples in buffer 4.
UINT32* LwfEncoderStripSizes(const LwfWorkBuffers* work) {
  return reinterpret_cast<UINT32*>(static_cast<UINT8*>(work->buffers[3]) + kLwfStateBytes);
}
UINT32* LwfDecoderStripSizes(const LwfWorkBuffers* work) {
  // The offset is computed from the state, so strips, slotSamples and the coded sides must be set
  // first; LwfDecodeLayout does that. It has to match s[4] in LwfWorkSizesOf: the 16-bit samples,
  // then 36 bytes, then one 32-bit size per strip.
  const LwfState* st = LwfStateOf(work);
  const int64_t samples = st->strips > 1 ? 4 * int64_t{st->slotSamples}
                                         : 2 * int64_t{st->components} * st->codedWidth * st->codedHeight;
  return reinterpret_cast<UINT32*>(static_cast<UINT8*>(work->buffers[4]) + samples + 36);
}
// The checks of an encoder's first call; fills the geometry.
INT16 LwfEncodeCheck(const LwfImage* image, const LwfEncodeParams* p, LwfGeometry* g) {
  // Both LwfEncodeWorkSizes and LwfEncodeFirst run these checks, so the sizes handed out and the
  // sizes demanded later come from the same geometry as long as the caller leaves image and params
  // alone.
  if (image->width <= 0 || image->height <= 0) return kLwfErrImageSize;
  const LwfFormatInfo f = LwfFormatOf(image->pixelFormat);
  if (f.components == 0 || image->largestValue < 0 || image->largestValue >= f.valueLimit)
    return kLwfErrSourceFormat;
  const INT32 components = LwfColourSpaceComponents(p->colourSpace);
  if (components == 0 || components != f.components) return kLwfErrColourSpace;
  if (LwfEncodePair(image->pixelFormat, p->colourSpace) != kLwfOk) return kLwfErrSourceFormat;
  if (p->levels < kLwfLevelsMin || p->levels > kLwfLevelsMax || p->coderQuality < 0 || p->coderQuality > 1024)
    return kLwfErrCoderParams;
  if (p->privateBytes < 0 || static_cast<UINT32>(p->privateBytes) > kLwfPrivateMaxTotal ||
      (p->privateBytes > 0 && !p->privateData))
    return kLwfErrCoderParams;
  LwfGeometryOf(image->width, image->height, p->levels, p->codingFlags & 1, g);
  g->components = components;
  // The header keeps the strip count in 16 bits. With 5 levels a strip has 32 rows, so an image in
  // strips may have at most 65535 x 32 = 2097120 rows.
  if (g->strips > 0xFFFF) return kLwfErrImageSize;
  return kLwfOk;
}

// Codes strip k with its share of the bytes left.
INT16 LwfEncodeStrip(LwfState* st, LwfWorkBuffers* work, const LwfEncodeParams* p, INT32 k) {
  LwfStream* s = &st->stream;
  // Counted from the start of the stream, so the header's bytes are charged against the size
  // target too.
  const INT32 written = LwfStreamTell(s);
  const INT32 left = st->strips - st->stripsDone;
  INT32 limit = kLwfNoLimit;
  if (p->sizeTarget > 0) {
    // stripsDone does not yet include this strip, so the division shares the rest among this strip
    // and those after it. With a target of 1000, 100 bytes written and 3 strips to go, the share
    // is 900 / 3 = 300. Bytes one strip leaves unused go to the later ones.
    const INT32 budget = k == st->strips - 1 ? p->sizeTarget - written : (p->sizeTarget - written) / left;
    // Four bytes are held back, the size of the end word that LwfStripEndsWell looks for in a
    // strip's last four bytes: a share of 300 gives a limit of 296.
    if (budget > 0) limit = budget - 4;
  }
  LwfStreamBeginStrip(s, limit);
  // One return value carries two meanings: below zero it is an error code, otherwise the quality
  // the strip reached.
  const INT32 quality = LwfStripEncode(st, work, k, p);
  if (quality < 0) return static_cast<INT16>(quality);
  LwfStreamEndStrip(s);
  if (s->error) return s->error;
  // Measured after the strip was ended, so the size covers its end word. The decoder relies on
  // that both to find the word and to step to the next strip.
  LwfEncoderStripSizes(work)[k] = static_cast<UINT32>(LwfStreamTell(s) - written);
  if (quality < st->lowestQuality) st->lowestQuality = quality;
  ++st->stripsDone;
  return kLwfOk;
}

// After the last strip: hand the bytes over, go back to the start and write
// the header again with the strip sizes and the quality reached. When the
// stream cannot go back, it keeps its first header.
INT16 LwfEncodeFinish(LwfState* st, LwfWorkBuffers* work, const LwfEncodeParams* p) {
  LwfStream* s = &st->stream;
  // Must be taken before the seek below: from then on the stream's position is that of the header,
  // and bytesWritten is answered from total.
  st->total = LwfStreamTell(s);
  LwfStreamFlush(s);
  if (s->error) return s->error;
  const INT32 endAt = s->at;
  const INT32 endPosition = s->position;
  if (LwfStreamSeek(s, -LwfStreamTell(s)) == kLwfOk) {
    // The size target has done its work; the limit is lifted so that it cannot cut the header
    // short on its second writing.
    s->limit = kLwfNoLimit;
    LwfStreamBeginStrip(s, kLwfNoLimit);
    // The second header lies over the first and the strips follow directly, so only values may
    // differ here, never anything that changes the header's length.
    st->header.quality = static_cast<UINT16>(st->lowestQuality);
    const LwfHeaderExtras extras = {LwfEncoderStripSizes(work), p->regions, p->privateData};
    LwfHeaderWrite(s, &st->header, &extras);
    if (s->error) return s->error;
    // Puts the write point back behind the last strip; otherwise the flush below would start from
    // the end of the rewritten header instead of the end of the stream.
    if (s->position == endPosition && s->at < endAt) s->at = endAt;  // went back inside the buffer
    LwfStreamFlush(s);
    if (s->error) return s->error;
  }
  st->phase = kLwfPhaseEncoded;
  return kLwfOk;
}

INT16 LwfEncodeFirst(const LwfImage* image, LwfEncodeParams* p, LwfWorkBuffers* work) {
  LwfGeometry g;
  INT16 code = LwfEncodeCheck(image, p, &g);
  if (code != kLwfOk) return code;
  INT32 sizes[kLwfWorkBuffers];
  code = LwfWorkSizesOf(&g, false, 0, sizes);
  if (code != kLwfOk) return code;
  // The sizes are computed afresh and compared with what the caller brought, before anything is
  // written into a buffer. A null buffer passes only where its computed size is 0.
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (work->sizes[i] < sizes[i] || (sizes[i] > 0 && !work->buffers[i])) return kLwfErrDataPointer;
  if (!image->pixels) return kLwfErrDataPointer;

  LwfState* st = LwfStateOf(work);
  *st = LwfState{};
  std::memset(work->buffers[0], 0, static_cast<size_t>(sizes[0]));
  st->components = g.components;
  st->levels = g.levels;
  st->codedWidth = static_cast<INT32>(g.codedWidth);
  st->codedHeight = static_cast<INT32>(g.codedHeight);
  st->stripRows = static_cast<INT32>(g.stripRows);
  st->strips = static_cast<INT32>(g.strips);
  st->slotSamples = static_cast<INT32>(g.components * g.codedWidth * g.stripRows);
  st->pixelFormat = image->pixelFormat;
  st->lowestQuality = 1024;
  // A strip table is promised only if it can be filled in afterwards. With a flush but no seek
  // callback the first header may already be gone when the sizes become known, so the stream goes
  // without one; without a flush the stream stays in the output buffer.
  st->keepTable = !(p->flush && !p->seek);

  LwfHeader* h = &st->header;
  h->width = static_cast<UINT32>(image->width);
  h->height = static_cast<UINT32>(image->height);
  h->colourSpace = static_cast<UINT8>(p->colourSpace);
  h->flags = st->strips > 1 ? 1 : 0;
  h->codedWidth = static_cast<UINT32>(g.codedWidth);
  h->stripHeight = static_cast<UINT32>(g.stripRows);
  h->levels = static_cast<UINT8>(g.levels);
  h->rawPlanes = -1;
  h->strips = static_cast<UINT16>(g.strips);
  h->quality = st->keepTable ? 1 : 0;
  h->hasStripTable = st->keepTable;
  h->horizontalResolution = image->horizontalResolution;
  h->verticalResolution = image->verticalResolution;
  h->largestValue = static_cast<UINT32>(image->largestValue);
  h->privateTotal = static_cast<UINT32>(p->privateBytes);
  if (p->regions) {
    h->regionCount = p->regions[0];
    h->regionBonus = p->regions[1];
  }

  LwfStream* s = &st->stream;
  code = LwfStreamOpen(s, kLwfStreamWrite, &p->output, p->capacity, 0, 0);
  if (code != kLwfOk) return code;
  LwfStreamBind(s, &p->output, p->flush, nullptr, p->seek, p->userData);
  // The size target applies to the header as well: if it does not fit, the stream stops and the
  // call ends with kLwfErrResultSize before any strip is coded.
  s->limit = p->sizeTarget > 0 ? p->sizeTarget : kLwfNoLimit;
  const LwfHeaderExtras extras = {LwfEncoderStripSizes(work), p->regions, p->privateData};
  // The table lies behind the state and is not reset with it. Zeroed, it serves as the placeholder
  // the first header writes at full length, until LwfEncodeFinish writes the real sizes.
  std::memset(LwfEncoderStripSizes(work), 0, 4 * static_cast<size_t>(st->strips));
  LwfHeaderWrite(s, h, &extras);
  if (s->error) return s->error;
  if (s->stop) return kLwfErrResultSize;
  h->dataStart = LwfStreamTell(s);
  st->phase = kLwfPhaseEncoding;
  return kLwfOk;
}

// The reduced-size exponent k of a requested size (0: full size), or -1.
INT32 LwfReductionOf(const LwfHeader* h, INT32 width, INT32 height) {
  // A request of 0 x 0 means full size, just like the picture's own sides.
  if ((width == 0 && height == 0) ||
      (static_cast<UINT32>(width) == h->width && static_cast<UINT32>(height) == h->height))
    return 0;
  // Both sides must divide evenly by 2^k and give exactly the requested size. A 256 x 128 picture
  // asked for as 64 x 32 matches at k = 2 (mask 3, 256 >> 2 = 64, 128 >> 2 = 32), provided it has
  // at least 2 levels. A 100 x 100 picture has no 12 x 12 form, as 100 & 7 is 4.
  for (INT32 k = 1; k <= h->levels; ++k) {
    const UINT32 m = (1u << k) - 1;
    if ((h->width & m) == 0 && (h->height & m) == 0 && width >= 0 && height >= 0 &&
        static_cast<UINT32>(width) == h->width >> k && static_cast<UINT32>(height) == h->height >> k)
      return k;
  }
  return -1;
}

// The decoder's layout from a read header; -3 when sizes do not fit.
INT16 LwfDecodeLayout(LwfState* st, const LwfImage* output, const LwfDecodeParams* p,
                      INT32 sizes[kLwfWorkBuffers]) {
  const LwfHeader* h = &st->header;
  // The header's sides are unsigned 32-bit values; larger ones would turn negative in the signed
  // fields used from here on.
  if (h->width > kLwfInt32Max || h->height > kLwfInt32Max) return kLwfErrImageSize;
  switch (output->pixelFormat) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 16:
    case 17:
    case 19:
      break;
    default:
      return kLwfErrSourceFormat;
  }
  const INT32 k = LwfReductionOf(h, p->requestedWidth, p->requestedHeight);
  if (k < 0) return kLwfErrImageSize;
  // The output image must have exactly the reduced size; nothing is scaled or cropped to fit it.
  if (static_cast<UINT32>(output->width) != h->width >> k ||
      static_cast<UINT32>(output->height) != h->height >> k)
    return kLwfErrImageSize;
  LwfGeometry g;
  g.codedWidth = h->codedWidth;
  g.stripRows = h->stripHeight;
  g.strips = h->strips;
  // The geometry comes from the header's own fields and is not derived again from the picture's
  // sides. The product of a 32-bit strip height and a 16-bit count cannot overflow the 64-bit
  // field.
  g.codedHeight = g.stripRows * g.strips;
  g.components = LwfColourSpaceComponents(h->colourSpace);
  g.levels = h->levels;
  // Comes before the state is filled: once the sizes have passed, the coded sides and the sample
  // count of a strip fit the 32-bit fields they are narrowed to.
  const INT16 code = LwfWorkSizesOf(&g, true, h->regionCount, sizes);
  if (code != kLwfOk) return code;
  st->components = g.components;
  st->levels = g.levels;
  st->codedWidth = static_cast<INT32>(g.codedWidth);
  st->codedHeight = static_cast<INT32>(g.codedHeight);
  st->stripRows = static_cast<INT32>(g.stripRows);
  st->strips = static_cast<INT32>(g.strips);
  st->slotSamples = static_cast<INT32>(g.components * g.codedWidth * g.stripRows);
  st->reduce = k;
  st->outWidth = output->width;
  st->outHeight = output->height;
  st->pixelFormat = output->pixelFormat;
  return kLwfOk;
}

// Whether the strip ended at its end word; when it stopped before, the end
// word is looked for: at the strip's last word by the strip table, else by
// reading on. A check that would leave the stream counts as cut off.
bool LwfStripEndsWell(LwfState* st, INT32 stripAt, const UINT32* sizes, INT32 k) {
  LwfStream* s = &st->stream;
  if (s->endSeen) return true;
  // The decoder may have stopped merely because its share of the budget ran out. Lifting the limit
  // and clearing the stop lets the check read on, while a real stream error keeps its stop.
  s->stripLimit = kLwfNoLimit;
  if (!s->error) s->stop = 0;
  if (st->header.hasStripTable) {
    // Formed in 64 bits because the size comes from the stream. A strip at 40 with 100 bytes has
    // its end word at 40 + 100 - 4 = 136; a size below 4 cannot hold one.
    const int64_t last = static_cast<int64_t>(stripAt) + sizes[k] - 4;
    if (sizes[k] < 4 || last >= kLwfNoLimit) return false;
    if (LwfStreamSeek(s, static_cast<INT32>(last - LwfStreamTell(s))) != kLwfOk) return false;
    const UINT32 w = LwfStreamGetU32(s);
    return !s->stop && w == kLwfEndWord;
  }
  LwfStreamBeginBits(s);
  while (!s->stop) LwfStreamGetDataWord(s);
  return s->endSeen;
}

}  // namespace

// Decodes the next strip (zero once the stream was found cut off) and
// completes the inverse of the strip before it.
INT16 LwfDecodeNextStrip(LwfState* st, LwfWorkBuffers* work, const LwfDecodeParams* p) {
  const INT32 k = st->stripsDone;
  const bool last = k == st->strips - 1;
  // With several strips, buffer 4 has room for only two of them, so the slot is used again and may
  // hold older samples. Clearing it also makes a strip that is cut off, wholly or in part, decode
  // as zeros where no data came.
  std::memset(LwfStripSamples(st, work, k), 0, 2 * static_cast<size_t>(st->slotSamples));
  LwfStream* s = &st->stream;
  const UINT32* sizes = LwfDecoderStripSizes(work);
  if (!st->cutOff) {
    const INT32 stripAt = st->nextStripAt;
    // The strip before may have stopped short of its end or been read past it by the end check, so
    // the start is always sought. A failed seek is no error here: this strip and the following
    // ones count as cut off.
    if (LwfStreamSeek(s, stripAt - LwfStreamTell(s)) != kLwfOk) {
      st->cutOff = 1;
    } else {
      INT32 limit = kLwfNoLimit;
      if (p->byteBudget > 0) {
        // Divides what is left of the budget among this strip and those after it. With a budget of
        // 1000, 400 bytes used and 2 of 4 strips done, the share is 600 / 2 = 300. A spent budget
        // gives a limit of 0, whereas a byteBudget of 0 or less means no limit.
        const INT32 share = (p->byteBudget - st->bytesUsed) / (st->strips - k);
        limit = share > 0 ? share : 0;
      }
      // A strip never reads beyond its own size in the table, even if its share would allow more.
      // The limit is not negative at this point, so the unsigned comparison holds.
      if (st->header.hasStripTable && sizes[k] < static_cast<UINT32>(limit))
        limit = static_cast<INT32>(sizes[k]);
      LwfStreamBeginStrip(s, limit);
      LwfStreamBeginBits(s);
      const INT32 quality = LwfStripDecode(st, work, k);
      if (s->error) return s->error;
      // Adds only what the decoder itself consumed; bytes read by the end check below are not
      // charged to the budget.
      st->bytesUsed += s->stripDone;
      if (quality < st->lowestQuality) st->lowestQuality = quality;
      if (!LwfStripEndsWell(st, stripAt, sizes, k)) st->cutOff = 1;
      if (s->error) return s->error;
      // With a table the next strip begins where the sizes say, no matter how far this one was
      // read. Without one it begins where the search for the end word stopped.
      const int64_t next =
          st->header.hasStripTable ? static_cast<int64_t>(stripAt) + sizes[k] : LwfStreamTell(s);
      if (next >= kLwfNoLimit)
        st->cutOff = 1;
      else
        st->nextStripAt = static_cast<INT32>(next);
    }
  }
  LwfStripInverse(st, work, k, last);
  ++st->stripsDone;
  // A strip is finished only after its successor is decoded, so decoding strip k finishes the k
  // strips before it, and the last strip finishes itself as well. With 3 strips the count goes 0,
  // 1, 3.
  st->stripsFinished = last ? st->strips : k;
  return kLwfOk;
}

namespace {

INT16 LwfDecodeFirst(const LwfImage* output, LwfDecodeParams* p, LwfWorkBuffers* work) {
  LwfState* st = LwfStateOf(work);
  // LwfReadInfo must have succeeded on this state. The decoding phase is accepted too, so a decode
  // can be started over, for example at another reduced size.
  if (st->phase != kLwfPhaseInfo && st->phase != kLwfPhaseDecoding) return kLwfErrInternal;
  INT32 sizes[kLwfWorkBuffers];
  INT16 code = LwfDecodeLayout(st, output, p, sizes);
  if (code != kLwfOk) return code;
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (work->sizes[i] < sizes[i] || (sizes[i] > 0 && !work->buffers[i])) return kLwfErrDataPointer;

  std::memset(work->buffers[0], 0, static_cast<size_t>(sizes[0]));
  // Read the header again from the stream's start, now keeping the strip
  // sizes and the regions.
  LwfStream* s = &st->stream;
  LwfStreamBind(s, &p->input, nullptr, p->fetch, p->seek, p->userData);
  code = LwfStreamSeek(s, -LwfStreamTell(s));
  if (code != kLwfOk) return code;
  // Strips decoded earlier may have left a limit that would cut the header short.
  s->stripLimit = kLwfNoLimit;
  // The buffers were sized from these two counts. They are kept so that the second reading can be
  // held against them: a header that now gives other counts is refused, and the strip table takes
  // no more than strips entries.
  const INT32 strips = st->strips;
  const UINT8 regionCount = st->header.regionCount;
  // The region block starts with two bytes, count and bonus, and the region entries follow;
  // LwfWorkSizesOf reserves 2 + kLwfRegionBytes x count for it.
  UINT8* regions = LwfDecoderRegions(st, work);
  UINT32* stripSizes = LwfDecoderStripSizes(work);
  LwfHeaderSinks sinks = {stripSizes, strips, regions + 2, p->privateData, p->privateCapacity, 0};
  code = LwfHeaderRead(s, &st->header, &sinks);
  if (code != kLwfOk) return code;
  if (st->header.strips != strips || st->header.regionCount != regionCount) return kLwfErrHeader;
  regions[0] = regionCount;
  regions[1] = st->header.regionBonus;
  p->privateBytes = sinks.privateStored;

  st->qualityLimit = p->qualityLimit < 0 ? 0 : p->qualityLimit > 1024 ? 1024 : p->qualityLimit;
  st->stripsDone = 0;
  st->stripsFinished = 0;
  st->lowestQuality = 1024;
  st->bytesUsed = 0;
  st->nextStripAt = st->header.dataStart;
  st->cutOff = 0;
  st->phase = kLwfPhaseDecoding;
  return kLwfOk;
}

}  // namespace

// Rounds both sides up to whole blocks of 2^levels and to at least two blocks. With 5 levels a
// width of 100 becomes 128, and a width of 20 becomes 32 and then 64. A height of only one block
// is padded to two and coded as a single strip, so a picture in strips has at least two of them.
void LwfGeometryOf(int64_t width, int64_t height, INT32 levels, bool stripMode, LwfGeometry* g) {
  const int64_t block = int64_t{1} << levels;
  g->levels = levels;
  g->codedWidth = (width + block - 1) / block * block;
  if (g->codedWidth < 2 * block) g->codedWidth += block;
  g->codedHeight = (height + block - 1) / block * block;
  if (g->codedHeight < 2 * block) {
    g->codedHeight += block;
    stripMode = false;
  }
  g->stripRows = stripMode ? block : g->codedHeight;
  g->strips = stripMode ? (height + block - 1) / block : 1;
}

// Computes the bytes of all five buffers for either direction. The callers run it once to report
// the sizes and again to check the buffers, so both must pass the same geometry and region count.
INT16 LwfWorkSizesOf(const LwfGeometry* g, bool decoder, INT32 regionCount, INT32 sizes[kLwfWorkBuffers]) {
  // Sides from a header may be up to 32 bits each: products are formed only
  // once each factor is known to keep them within 64 bits.
  if (g->codedWidth > kLwfInt32Max || g->codedHeight > kLwfInt32Max || g->stripRows > kLwfInt32Max ||
      g->codedWidth * g->codedHeight > kLwfInt32Max)
    return kLwfErrImageSize;
  const int64_t c = g->components;
  const int64_t strip = c * g->codedWidth * g->stripRows;
  int64_t lines = 0;
  // Sums the coded width halved once per level: 128 with 5 levels gives 128 + 64 + 32 + 16 + 8 =
  // 248, and with 4 components buffer 0 takes 4 x 4 x 248 = 3968 bytes.
  for (INT32 i = 0; i < g->levels; ++i) lines += g->codedWidth >> i;
  int64_t s[kLwfWorkBuffers];
  s[0] = 4 * c * lines;
  s[1] = 8 * (int64_t{1} << (2 * g->levels));
  s[2] = 8 * c + strip * 2 + strip / 4;
  s[3] = kLwfStateBytes + (decoder ? 0 : 4 * g->strips);
  // Several strips need room for just two of them at 2 bytes a sample, a single strip for the
  // whole picture. For 128 x 256 with 4 components and 5 levels a strip has 16384 samples, so
  // 65536 + 36 bytes do instead of 262144 + 36.
  s[4] = (g->strips > 1 ? 4 * strip : 2 * c * g->codedWidth * g->codedHeight) + 36;
  if (decoder) {
    s[2] += 2 + int64_t{kLwfRegionBytes} * regionCount;
    // The decoder's strip table goes behind the samples and the 36 bytes, where
    // LwfDecoderStripSizes expects it; the encoder's is counted in s[3], behind the state.
    s[4] += 4 * g->strips;
  }
  for (int i = 0; i < kLwfWorkBuffers; ++i) {
    if (s[i] > kLwfInt32Max) return kLwfErrImageSize;
    sizes[i] = static_cast<INT32>(s[i]);
  }
  return kLwfOk;
}

// Needs no buffers and no pixels yet; it fills only the sizes, and the caller then supplies the
// buffers for LwfEncode.
INT16 LwfEncodeWorkSizes(const LwfImage* image, LwfEncodeParams* params, LwfWorkBuffers* work) {
  if (!image || !params || !work) return kLwfErrDataPointer;
  LwfGeometry g;
  const INT16 code = LwfEncodeCheck(image, params, &g);
  if (code != kLwfOk) return code;
  return LwfWorkSizesOf(&g, false, 0, work->sizes);
}

INT16 LwfEncode(const LwfImage* image, LwfEncodeParams* params, LwfWorkBuffers* work) {
  if (!image || !params || !work || !work->buffers[3]) return kLwfErrDataPointer;
  LwfState* st = LwfStateOf(work);
  INT16 code;
  // Bit 0 begins a new stream and wipes the state. Without it the call carries on, and once the
  // picture is complete it succeeds without doing anything.
  if (params->callFlags & 1) {
    code = LwfEncodeFirst(image, params, work);
    if (code != kLwfOk) return code;
  } else if (st->phase == kLwfPhaseEncoded) {
    return kLwfOk;
  } else if (st->phase != kLwfPhaseEncoding) {
    return kLwfErrInternal;
  } else if (!image->pixels) {
    return kLwfErrDataPointer;
  }
  LwfStream* s = &st->stream;
  // The stream holds the address of params->output and the callbacks, so they are bound anew on
  // every call that goes on to take rows.
  LwfStreamBind(s, &params->output, params->flush, nullptr, params->seek, params->userData);
  if (!s->start) return kLwfErrLevel;

  // Rows come in order; a call may repeat rows already taken but not skip any.
  const INT32 height = static_cast<INT32>(st->header.height);
  const INT32 end = params->endRow < height ? params->endRow : height;
  // With 40 rows taken, a call for rows 32 to 63 goes on at row 40, while one starting at row 41
  // is refused, as row 40 would be missing.
  if (params->firstRow > st->rowsDone && params->firstRow < end) return kLwfErrImageSize;
  for (INT32 r = st->rowsDone; r < end; ++r) {
    LwfStripConvertRow(st, work, image, r);
    st->rowsDone = r + 1;
    const bool last = r == height - 1;
    // Rows are only converted until a strip is full or the picture ends. With 80 rows in strips of
    // 32, row 31 transforms strip 0, row 63 transforms strip 1 and codes strip 0, and row 79
    // transforms strip 2, codes strips 1 and 2 and finishes the stream.
    if (!last && (r + 1) % st->stripRows != 0) continue;
    const INT32 k = r / st->stripRows;
    // The last strip may have fewer picture rows than coded rows; the rest must be filled before
    // the transform runs over the whole strip.
    if (last) LwfStripFillRows(st, work, k);
    LwfStripTransform(st, work, k, last);
    if (k >= 1 && (code = LwfEncodeStrip(st, work, params, k - 1)) != kLwfOk) return code;
    if (last) {
      if ((code = LwfEncodeStrip(st, work, params, k)) != kLwfOk) return code;
      if ((code = LwfEncodeFinish(st, work, params)) != kLwfOk) return code;
    }
  }
  params->bytesWritten = st->phase == kLwfPhaseEncoded ? st->total : LwfStreamTell(s);
  params->qualityReached = st->lowestQuality;
  return kLwfOk;
}

// Only the state buffer can be sized before the header is known; the other four stay at 0 until
// LwfDecodeWorkSizes.
INT16 LwfDecodeStart(LwfWorkBuffers* work) {
  if (!work) return kLwfErrDataPointer;
  for (int i = 0; i < kLwfWorkBuffers; ++i) work->sizes[i] = 0;
  work->sizes[3] = kLwfStateBytes;
  return kLwfOk;
}

// Resets the state, so a decode in progress on the same buffers is lost. The success phase set at
// the end is what LwfDecodeWorkSizes and LwfDecode ask for.
INT16 LwfReadInfo(LwfInfo* info, LwfDecodeParams* params, LwfWorkBuffers* work) {
  if (!info || !params || !work || !work->buffers[3] || work->sizes[3] < kLwfStateBytes)
    return kLwfErrDataPointer;
  LwfState* st = LwfStateOf(work);
  *st = LwfState{};
  *info = LwfInfo{};
  LwfStream* s = &st->stream;
  INT16 code = LwfStreamOpen(s, kLwfStreamRead, &params->input, params->inputLength, params->inputLength, 0);
  if (code != kLwfOk) return code;
  LwfStreamBind(s, &params->input, nullptr, params->fetch, params->seek, params->userData);
  // The strip sizes and regions have no place to go yet, as their buffers are sized from this very
  // header; LwfDecodeFirst reads the header a second time to keep them.
  LwfHeaderSinks sinks = {nullptr, 0, nullptr, params->privateData, params->privateCapacity, 0};
  code = LwfHeaderRead(s, &st->header, &sinks);
  const LwfHeader* h = &st->header;
  // Set before the result is checked, so the caller gets the version field even when the header is
  // refused.
  info->version = h->version;
  if (code != kLwfOk) return code;
  params->privateBytes = sinks.privateStored;
  info->height = static_cast<INT32>(h->height);
  info->width = static_cast<INT32>(h->width);
  // Header plus all strips, known only from a strip table; without one the answer is 0. A sum
  // beyond 32 bits is capped at the largest INT32.
  const int64_t coded = h->hasStripTable ? h->dataStart + h->stripTotal : 0;
  info->codedSize = static_cast<INT32>(coded > kLwfInt32Max ? kLwfInt32Max : coded);
  info->quality = static_cast<INT16>(h->quality ? h->quality : 1024);
  info->horizontalResolution = h->horizontalResolution;
  info->verticalResolution = h->verticalResolution;
  info->colourSpace = h->colourSpace;
  info->flags = h->flags;
  info->levels = h->levels;
  info->largestValue = static_cast<INT32>(h->largestValue ? h->largestValue : 255);
  st->strips = h->strips;
  st->phase = kLwfPhaseInfo;
  return kLwfOk;
}

INT16 LwfDecodeWorkSizes(const LwfImage* output, LwfDecodeParams* params, LwfWorkBuffers* work) {
  if (!output || !params || !work || !work->buffers[3]) return kLwfErrDataPointer;
  LwfState* st = LwfStateOf(work);
  if (st->phase != kLwfPhaseInfo && st->phase != kLwfPhaseDecoding) return kLwfErrInternal;
  INT32 sizes[kLwfWorkBuffers];
  const INT16 code = LwfDecodeLayout(st, output, params, sizes);
  if (code != kLwfOk) return code;
  // Buffer 3 is left out because it is already in use: it holds the state that LwfReadInfo filled
  // and must not be replaced.
  for (int i = 0; i < kLwfWorkBuffers; ++i)
    if (i != 3) work->sizes[i] = sizes[i];
  return kLwfOk;
}

INT16 LwfDecode(const LwfImage* output, LwfDecodeParams* params, LwfWorkBuffers* work) {
  if (!output || !params || !work || !work->buffers[3]) return kLwfErrDataPointer;
  LwfState* st = LwfStateOf(work);
  INT16 code;
  if (params->callFlags & 1) {
    code = LwfDecodeFirst(output, params, work);
    if (code != kLwfOk) return code;
  } else if (st->phase != kLwfPhaseDecoding) {
    return kLwfErrInternal;
  }
  if (!output->pixels) return kLwfErrDataPointer;
  LwfStreamBind(&st->stream, &params->input, nullptr, params->fetch, params->seek, params->userData);
  const INT32 first = params->firstRow < 0 ? 0 : params->firstRow;
  const INT32 end = params->endRow < st->outHeight ? params->endRow : st->outHeight;
  // Checked only if there are rows to put out, so a call with an empty row range can start the
  // decoder even for a pair no converter handles.
  if (first < end && LwfDecodePair(output->pixelFormat, st->header.colourSpace) != kLwfOk)
    return kLwfErrSourceFormat;
  for (INT32 r = first; r < end; ++r) {
    // Takes the output row back to full size to find its strip. At reduce 2 with strips of 32
    // rows, output row 9 stands for row 36 and lies in strip 1.
    const INT32 strip = static_cast<INT32>((static_cast<int64_t>(r) << st->reduce) / st->stripRows);
    // Decoding only moves forward: a call that starts further down still decodes the strips above,
    // and row 0 of a picture in strips takes two rounds, since its strip is finished by the next
    // one. As only two strips are kept, rows should be asked for from top to bottom.
    while (st->stripsFinished <= strip)
      if ((code = LwfDecodeNextStrip(st, work, params)) != kLwfOk) return code;
    LwfStripOutputRow(st, work, output, r);
  }
  params->qualityReached = static_cast<INT16>(st->lowestQuality);
  return kLwfOk;
}

const char* LwfErrorText(INT32 code) {
  static const char* const kTexts[] = {
      "No error",                                    //   0
      "Internal error",                              //  -1
      "Level too high",                              //  -2
      "Invalid image size",                          //  -3
      "Invalid source format",                       //  -4
      "Invalid colorspace",                          //  -5
      "Invalid result pointer",                      //  -6
      "Result size too small",                       //  -7
      "Invalid data pointer passed",                 //  -8
      "Corrupted file header",                       //  -9
      "Invalid scaling parameters",                  // -10
      "Invalid scanmode",                            // -11
      "Invalid coder parameters",                    // -12
      "Error while flushing to file",                // -13
      "Error while fetching data",                   // -14
      "Error while seeking data in file or memory",  // -15
      "Wrong LWF file version",                      // -16
      "Illegal end of file",                         // -17
      nullptr,                                       // -18
      "LWF file is corrupted",                       // -19
      nullptr,                                       // -20
      nullptr,                                       // -21
      "Source data out of range",                    // -22
      "Wrong Library interface",                     // -23
  };
  // Codes are zero or negative and index the table by their negation. The lower bound is tested
  // first, so the index stays within 0 to 23, and the empty entries fall back to the general text;
  // the result is never null.
  if (code > 0) return "Illegal error code";
  if (code < -23 || !kTexts[-code]) return "No error description available";
  return kTexts[-code];
}
