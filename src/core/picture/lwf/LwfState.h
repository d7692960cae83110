// LwfState: what the codec keeps between calls, in work buffer 3 (header
// record, stream context and strip state; the encoder's strip sizes follow
// it), and the geometry both sides derive from the image and the levels.
#pragma once

#include "core/picture/lwf/LwfHeader.h"

// The fixed part of work buffer 3. The state holds native pointers (the
// stream's buffer and callbacks, 8 bytes each) and still fits these bytes.
constexpr INT32 kLwfStateBytes = 356;

enum : INT32 {
  kLwfPhaseNone = 0,
  kLwfPhaseEncoding = 1,  // header written, strips coming
  kLwfPhaseEncoded = 2,   // the stream is complete
  kLwfPhaseInfo = 3,      // a header was read by LwfReadInfo
  kLwfPhaseDecoding = 4,  // the first LwfDecode call set up the strips
};

struct LwfState {
  LwfHeader header;
  LwfStream stream;
  INT32 phase;
  INT32 components;
  INT32 levels;
  INT32 codedWidth;
  INT32 codedHeight;
  INT32 stripRows;  // rows of a strip
  INT32 strips;
  INT32 slotSamples;     // samples of one strip in the sample buffer
  INT32 rowsDone;        // encoder: image rows converted
  INT32 stripsDone;      // strips coded (encoder) or decoded (decoder)
  INT32 stripsFinished;  // decoder: strips whose inverse is complete
  INT32 lowestQuality;
  INT32 bytesUsed;     // decoder: coded bytes read
  INT32 nextStripAt;   // decoder: stream position of the next strip
  INT32 qualityLimit;  // decoder
  INT32 reduce;        // decoder: the k of an output of the stored size / 2^k
  INT32 outWidth;
  INT32 outHeight;
  INT32 total;                       // encoder: the stream's bytes after its last strip
  INT32 inverseDone[kLwfLevelsMax];  // decoder: column updates undone per level
  INT32 lastPlanes;                  // the last strip coded or decoded: J, passes, quality
  INT32 lastPasses;
  INT32 lastQuality;
  INT16 pixelFormat;
  UINT8 keepTable;  // encoder: the strip table is written
  UINT8 cutOff;     // decoder: later strips decode as zero
};
static_assert(sizeof(LwfState) <= kLwfStateBytes);

// The layout an image takes at L levels (sizes in 64 bits: they come from
// the caller or the stream's header).
struct LwfGeometry {
  int64_t codedWidth;
  int64_t codedHeight;
  int64_t stripRows;
  int64_t strips;
  INT32 components;
  INT32 levels;
};

// Coded width, strip rows and strip count from the image's size; strip mode
// is dropped when the coded height is below two blocks.
void LwfGeometryOf(int64_t width, int64_t height, INT32 levels, bool stripMode, LwfGeometry* g);
// The five work-buffer sizes of the encoder (decoder: buffer 2 adds the
// regions, buffer 4 the strip sizes); -3 when one does not fit 32 bits.
INT16 LwfWorkSizesOf(const LwfGeometry* g, bool decoder, INT32 regionCount, INT32 sizes[kLwfWorkBuffers]);

// Sample slot of a strip: strips alternate between two slots when there are
// several, else the one slot holds the whole coded height.
inline INT16* LwfStripSamples(const LwfState* st, const LwfWorkBuffers* work, INT32 strip) {
  INT16* base = static_cast<INT16*>(work->buffers[4]);
  return st->strips > 1 ? base + static_cast<int64_t>(strip % 2) * st->slotSamples : base;
}

// The samples of coded row r (a row of its strip's slot).
inline INT16* LwfSampleRow(const LwfState* st, const LwfWorkBuffers* work, INT32 r) {
  return LwfStripSamples(st, work, r / st->stripRows) +
         static_cast<int64_t>(r % st->stripRows) * st->components * st->codedWidth;
}

// The regions a decoder read, after the node words in work buffer 2: u8
// count, u8 bonus, then 12 bytes each as stored.
inline UINT8* LwfDecoderRegions(const LwfState* st, const LwfWorkBuffers* work) {
  return static_cast<UINT8*>(work->buffers[2]) + 8 * st->components + 2 * int64_t{st->slotSamples} +
         st->slotSamples / 4;
}
