// LwfHeader: the chunked header of an LWF stream ("WV", version 2, then the
// chunks GE, CB, ER, QU, ST, DP, MV, PR and DT), its writer and its reader
// with the reader's checks. All numbers big-endian.
#pragma once

#include "core/picture/lwf/LwfStream.h"

constexpr UINT8 kLwfVersion = 2;
constexpr INT32 kLwfPrivateChunkBytes = 32700;  // private data per PR chunk
constexpr UINT32 kLwfPrivateMaxTotal = 0x6FFFFFFEu;
constexpr INT32 kLwfRegionBytes = 12;  // x, y (u32), width, height (u16)
constexpr INT32 kLwfMaxRegions = 255;
constexpr INT32 kLwfResolution72 = 0x480000;  // 72.0 in 16.16: DP left out
constexpr INT32 kLwfLevelsMin = 2;
constexpr INT32 kLwfLevelsMax = 10;
constexpr INT32 kLwfDefaultRawPlanes = 2;  // stored as -1

// What a header holds, as the writer gets it and the reader finds it.
struct LwfHeader {
  UINT32 width;
  UINT32 height;
  UINT32 codedWidth;
  UINT32 stripHeight;
  INT32 horizontalResolution;
  INT32 verticalResolution;
  UINT32 largestValue;  // 0: no MV chunk
  UINT32 privateTotal;  // 0: no PR chunks
  INT32 dataStart;      // offset of the coded data (the header's size)
  int64_t stripTotal;   // the sum of the ST entries
  UINT16 strips;
  UINT16 quality;  // QU, 0: no chunk (the reader's default 1024)
  UINT8 colourSpace;
  UINT8 flags;  // bit 0: several strips
  UINT8 levels;
  UINT8 version;
  INT8 rawPlanes;  // as stored: -1 stands for 2
  UINT8 regionCount;
  UINT8 regionBonus;
  UINT8 hasStripTable;
};

// Components of a colour space (0: not one the format knows).
INT32 LwfColourSpaceComponents(INT32 colourSpace);
// The raw plane count s that a stored value stands for.
inline INT32 LwfRawPlanes(INT8 stored) { return stored < 0 ? kLwfDefaultRawPlanes : stored; }

// What the writer needs besides the header record: the strip sizes (null:
// all 0), the caller's region record (u8 count, u8 bonus, count x (i32 x,
// i32 y, i16 w, i16 h); null: none) and the private data.
struct LwfHeaderExtras {
  const UINT32* stripSizes;
  const UINT8* regions;
  const UINT8* privateData;
};
// Writes the header at the stream's position; the stream's stop flag or
// error tells whether it fitted.
void LwfHeaderWrite(LwfStream* s, const LwfHeader* h, const LwfHeaderExtras* extras);

// Where the reader puts what it may keep: strip sizes (up to stripCapacity
// entries), regions (12 bytes each, as stored, up to 255) and private data.
struct LwfHeaderSinks {
  UINT32* stripSizes;
  INT32 stripCapacity;
  UINT8* regions;
  UINT8* privateData;
  INT32 privateCapacity;
  INT32 privateStored;  // out: the total stored, 0 when skipped
};
// Reads and checks a header from the stream's position: 0, -9, -16 (the
// version is still set), -17 or -5.
INT16 LwfHeaderRead(LwfStream* s, LwfHeader* h, LwfHeaderSinks* sinks);
