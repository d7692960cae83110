// The stream reader's working record: the inflater, the scrambler of the
// current body segment with its seed, the file head, stream and extra header
// counters, the pool header being inflated, the first bytes of the file
// (kept for a cache entry that opens later), the input buffer, the output
// window of slice data and the record handed to objects. The player's reader
// (player/InetStreamReader.cpp) fills it; the stream object's own operations
// (seeking, restarting, the stream pool) use part of it.
//
// The record lives in low memory (platform::LowAlloc), not in the stream's
// pool: it is large, never saved, and zlib's record inside it is the linked
// zlib's own (112 bytes here, where a 32-bit build had 56), holding native
// pointers into the input buffer and the window.
#pragma once

#include <zlib.h>

#include "core/objects/Object.h"

struct fiSys;

// The stream header of a seekable file (block tag 'shdr'), read whole: the
// block record after the 20-byte head, then the slice table at
// tableOffset - 20 (n + 1 file offsets, the last the end of the slices).
struct oftStreamHdr {
  INT32 recordLength;  // 12
  INT32 tableOffset;   // file offset of the slice table; 0: none
  INT32 sliceCount;    // n
};
static_assert(sizeof(oftStreamHdr) == 12);

constexpr INT32 kInetWindowSize = 32768;  // the inflater's output window for slice and MPEG data
constexpr INT32 kInetInputSize = 10240;   // bytes read from the host at a time
constexpr INT32 kInetEarlySize = 10240;   // first bytes of the file kept for a cache entry
constexpr INT32 kInetHeadSize = 20;       // the file head

struct InetStreamState {
  z_stream zs;                    // the inflater: input, output window, totals
  ptr32<void> scrambler;          // the current segment's scrambler (fiSys), or none
  UINT8 seedBytes[4];             // the segment's seed, being collected
  INT32 seedCount;                // seed bytes in
  INT32 windowSize;               // size of the current output target
  spCallbackHandle heldCallback;  // the request's third callback while held back
  UINT32 poolHeader[18];          // one method word, then the 68-byte pool header
  UINT8 head[kInetHeadSize];      // the file head being collected
  INT32 headCount;
  INT32 streamHdrLen;    // header length less 20
  INT32 streamHdrCount;  // bytes of the stream header collected
  INT32 extraCount;      // bytes of the extra header collected, its length word included
  INT32 unscrambledEnd;  // file offset up to which the input is plain
  INT32 earlyCount;      // bytes in earlyBytes
  UINT8 earlyBytes[kInetEarlySize];
  UINT8 input[kInetInputSize];
  UINT8 window[kInetWindowSize];
  ReadStreamArgs args;  // size 48, stream: this record's stream

  // A zeroed record in low memory for stream, its args sized and naming the
  // stream, the inflater not yet initialised; null without memory.
  static InetStreamState* Create(InetStream* stream);
  // Ends the inflater, destroys the scrambler (through fi, when there is
  // one) and frees the record.
  static void Free(InetStreamState* self, fiSys* fi);
};
