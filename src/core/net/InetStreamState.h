// The stream reader's state as far as the stream object's own operations
// use it: the decompressor over its 32 KB output window, the slice
// interval, the scrambler with the position up to which data has been
// descrambled, the callback held for the request while components bind,
// and the record handed to objects with seek notifications. The player's
// reader owns the rest. The state lives in low memory, since the record's
// words and the scrambler are 32-bit fields.
#pragma once

#include <zlib.h>

#include "core/objects/Object.h"

struct fiSys;

// The stream header of a progressive stream: only the slice count is read
// here; the reader lays out the rest.
struct oftStreamHdr {
  INT32 sliceCount;
};

constexpr INT32 kInetWindowSize = 32768;  // the decompressor's output window

struct InetStreamState {
  // zlib's own stream record, initialised for the linked zlib's version and
  // record size (112 bytes here, where a 32-bit build had 56). It is never
  // saved and never lives in a block.
  z_stream zs;
  UINT8 window[kInetWindowSize];  // the decompressor's output
  INT32 windowSize;               // kInetWindowSize
  UINT16 sliceInterval;           // milliseconds of stream time per slice
  ptr32<void> scrambler;          // the stream's scrambler (fiSys), or none
  INT32 descrambled;              // bytes of the stream descrambled so far
  spCallbackHandle heldCallback;  // the request's final callback while components bind
  ReadStreamArgs args;            // handed to every object with a seek notification

  // A zeroed state in low memory for stream, its record sized and naming
  // the stream, the decompressor not yet initialised; null without memory.
  static InetStreamState* Create(InetStream* stream);
  // Ends the decompressor, destroys the scrambler (through fi, when there
  // is one) and frees the state.
  static void Free(InetStreamState* self, fiSys* fi);
};
