// LwfStream: the codec's byte and bit I/O over the caller's one buffer.
// Numbers are big-endian; coded data is a run of 32-bit words filled with
// bits from the most significant end, where words of 0xFFFFFF00 and above
// are markers (escape, reserved markers with a payload word, the filler and
// the strip's end word). Writing flushes a full buffer through the flush
// callback and stops at the byte limit or the strip's own limit; reading
// fetches more through the fetch callback and reads zeros once stopped.
#pragma once

#include "core/picture/lwf/LwfCodec.h"

constexpr INT32 kLwfNoLimit = 0x6FFFFFFF;

constexpr UINT32 kLwfEndWord = 0xFFFFFFFFu;
constexpr UINT32 kLwfFillerWord = 0xFFFFFFFEu;
constexpr UINT32 kLwfEscapeWord = 0xFFFFFF00u;

enum : INT16 { kLwfStreamRead = 1, kLwfStreamWrite = 2 };

// Lives in work buffer 3 between calls; LwfStreamBind hands it the record's
// buffer pointer and callbacks again on every call.
struct LwfStream {
  UINT8* start;        // buffer start (read again from *source after a flush or fetch)
  const void* source;  // the record's buffer pointer field (UINT8* or const UINT8*)
  INT32 at;            // offset of the next byte in the buffer
  INT32 capacity;
  INT32 valid;       // reading: bytes valid in the buffer
  INT32 position;    // stream position of the buffer's first byte
  INT32 limit;       // overall byte limit (kLwfNoLimit: none)
  INT32 stripDone;   // bytes read or written in the current strip
  INT32 stripLimit;  // the strip's own limit (kLwfNoLimit: none)
  INT16 mode;
  INT16 error;  // the first callback failure (-13, -14, -15)
  UINT8 stop;
  UINT8 endSeen;
  INT16 bitCount;  // bits held in the accumulator
  UINT32 bits;
  LwfFlushProc flush;
  LwfFetchProc fetch;
  LwfSeekProc seek;
  void* userData;
};

// Sets a context up at a stream position: -1 no context, -2 no buffer, -4 a
// mode other than read or write, -5 capacity below 1, -6 a negative
// position, -7 a negative valid-byte count.
INT16 LwfStreamOpen(LwfStream* s, INT16 mode, const void* source, INT32 capacity, INT32 valid,
                    INT32 position);
// Hands the context the record's buffer and callbacks for this call.
void LwfStreamBind(LwfStream* s, const void* source, LwfFlushProc flush, LwfFetchProc fetch, LwfSeekProc seek,
                   void* userData);

// The stream position of the next byte.
inline INT32 LwfStreamTell(const LwfStream* s) { return s->position + s->at; }
// Starts a strip: its byte count from 0 and its own limit.
void LwfStreamBeginStrip(LwfStream* s, INT32 stripLimit);

void LwfStreamPutU8(LwfStream* s, UINT32 v);
void LwfStreamPutU16(LwfStream* s, UINT32 v);
void LwfStreamPutU32(LwfStream* s, UINT32 v);
// Hands the buffered bytes to the flush callback (without one they stay).
void LwfStreamFlush(LwfStream* s);
// Moves by a signed distance from the next byte; 0 or the failure code.
INT16 LwfStreamSeek(LwfStream* s, INT32 distance);

UINT32 LwfStreamGetU8(LwfStream* s);
UINT32 LwfStreamGetU16(LwfStream* s);
UINT32 LwfStreamGetU32(LwfStream* s);

// Bits, most significant first in 32-bit words (one bit: inline, below).
void LwfStreamPutBits(LwfStream* s, UINT32 value, int count);  // the highest of count bits first
// One data word with its escape (or the filler when fewer than 8 bytes remain).
void LwfStreamPutDataWord(LwfStream* s, UINT32 word);
// Closes a strip's data: the unfinished word padded with zeros (dropped when
// the strip was stopped by a limit), then the end word, which may use the
// 4 bytes kept back from the strip's limit.
void LwfStreamEndStrip(LwfStream* s);

// Starts reading a strip's words.
void LwfStreamBeginBits(LwfStream* s);
UINT32 LwfStreamGetBits(LwfStream* s, int count);  // the first bit read is the highest
// The next data word, markers passed over; sets stop (and endSeen at the end word).
UINT32 LwfStreamGetDataWord(LwfStream* s);

// The bit paths inline: only a full or an empty word leaves them.
inline void LwfStreamPutBit(LwfStream* s, UINT32 bit) {
  if (s->stop) return;
  s->bits = s->bits << 1 | (bit & 1);
  if (++s->bitCount == 32) {
    LwfStreamPutDataWord(s, s->bits);
    s->bits = 0;
    s->bitCount = 0;
  }
}

inline UINT32 LwfStreamGetBit(LwfStream* s) {
  if (s->bitCount == 0) {
    const UINT32 w = LwfStreamGetDataWord(s);
    if (s->stop) return 0;
    s->bits = w;
    s->bitCount = 32;
  }
  const UINT32 bit = s->bits >> 31;
  s->bits <<= 1;
  --s->bitCount;
  return bit;
}
