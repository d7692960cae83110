// LwfStream: byte, number and bit I/O of the LWF codec over the caller's
// buffer, with its flush, fetch and seek callbacks.
#include "core/picture/lwf/LwfStream.h"

namespace {

// The buffer pointer as the record holds it now (a flush or fetch may have
// moved it).
UINT8* LwfStreamSourceBuffer(const LwfStream* s) { return *static_cast<UINT8* const*>(s->source); }

// The first code sticks. With an error set, no later strip start, strip end or seek clears the
// stop flag, so reads and writes stay shut.
void LwfStreamFail(LwfStream* s, INT16 code) {
  if (!s->error) s->error = code;
  s->stop = 1;
}

// Hands the buffer over; true when the callback took it.
bool LwfStreamHandOver(LwfStream* s) {
  // An empty buffer counts as handed over, without a callback.
  if (s->at == 0) return true;
  if (!s->flush) return false;
  if (s->flush(s->userData, s->at) != 0) {
    LwfStreamFail(s, kLwfErrFlush);
    return false;
  }
  // Position takes over what the offset gives up, so LwfStreamTell is unchanged: 100 + 40 becomes
  // 140 + 0.
  s->position += s->at;
  s->at = 0;
  s->start = LwfStreamSourceBuffer(s);
  return true;
}

// Whether n more bytes may be written; sets the stop flag when not.
bool LwfStreamRoom(LwfStream* s, INT32 n) {
  if (s->stop) return false;
  // A number is refused whole rather than cut at a limit. The sum is taken in 64 bits so that it
  // cannot overflow.
  if (s->stripLimit != kLwfNoLimit && static_cast<int64_t>(s->stripDone) + n > s->stripLimit) {
    s->stop = 1;
    return false;
  }
  if (static_cast<int64_t>(LwfStreamTell(s)) + n > s->limit) {
    // At the overall limit the bytes already buffered still go out before writing stops.
    LwfStreamFlush(s);
    s->stop = 1;
    return false;
  }
  return true;
}

void LwfStreamPutByte(LwfStream* s, UINT32 v) {
  if (s->stop) return;
  // A full buffer is handed over only when the next byte arrives, so the last bytes need
  // LwfStreamFlush.
  if (s->at >= s->capacity) {
    if (!s->flush) {
      s->stop = 1;
      return;
    }
    if (!LwfStreamHandOver(s)) return;
    if (!s->start) {
      LwfStreamFail(s, kLwfErrLevel);
      return;
    }
  }
  s->start[s->at++] = static_cast<UINT8>(v);
  ++s->stripDone;
}

// Asks the fetch callback for more bytes; false at the end of the data.
bool LwfStreamRefill(LwfStream* s) {
  if (!s->fetch) {
    s->stop = 1;
    return false;
  }
  // The buffer's valid bytes are already fetched, so the next fetch starts after them: limit 1000,
  // position 600 and 256 valid bytes leave 144 to ask for.
  const int64_t left = static_cast<int64_t>(s->limit) - s->position - s->valid;
  const INT32 wanted = static_cast<INT32>(left < s->capacity ? left : s->capacity);
  if (wanted <= 0) {
    s->stop = 1;
    return false;
  }
  const INT32 got = s->fetch(s->userData, wanted);
  // A negative count is an error that lasts; zero is just the end of the data and only stops.
  if (got < 0) {
    LwfStreamFail(s, kLwfErrFetch);
    return false;
  }
  s->start = LwfStreamSourceBuffer(s);
  if (got == 0 || !s->start) {
    s->stop = 1;
    return false;
  }
  // Must come before valid is replaced, as it steps over the old buffer's bytes.
  s->position += s->valid;
  s->valid = got < s->capacity ? got : s->capacity;
  s->at = 0;
  return true;
}

UINT32 LwfStreamGetByte(LwfStream* s) {
  if (s->stop) return 0;
  // At either limit the read yields 0 and consumes nothing; callers tell it from a real zero by
  // the stop flag.
  if ((s->stripLimit != kLwfNoLimit && s->stripDone >= s->stripLimit) || LwfStreamTell(s) >= s->limit) {
    s->stop = 1;
    return 0;
  }
  if (s->at >= s->valid && !LwfStreamRefill(s)) return 0;
  ++s->stripDone;
  return s->start[s->at++];
}

}  // namespace

INT16 LwfStreamOpen(LwfStream* s, INT16 mode, const void* source, INT32 capacity, INT32 valid,
                    INT32 position) {
  if (!s) return kLwfErrInternal;
  if (!source || !*static_cast<UINT8* const*>(source)) return kLwfErrLevel;
  if (mode != kLwfStreamRead && mode != kLwfStreamWrite) return kLwfErrSourceFormat;
  if (capacity < 1) return kLwfErrColourSpace;
  if (position < 0) return kLwfErrResultPointer;
  if (valid < 0) return kLwfErrResultSize;
  *s = LwfStream{};
  s->source = source;
  s->start = LwfStreamSourceBuffer(s);
  s->capacity = capacity;
  s->valid = mode == kLwfStreamRead ? (valid < capacity ? valid : capacity) : 0;
  s->position = position;
  s->limit = kLwfNoLimit;
  s->stripLimit = kLwfNoLimit;
  s->mode = mode;
  return kLwfOk;
}

void LwfStreamBind(LwfStream* s, const void* source, LwfFlushProc flush, LwfFetchProc fetch, LwfSeekProc seek,
                   void* userData) {
  // Offsets, limits and held bits stay as they were; only the pointers are renewed.
  s->source = source;
  s->start = LwfStreamSourceBuffer(s);
  s->flush = flush;
  s->fetch = fetch;
  s->seek = seek;
  s->userData = userData;
}

void LwfStreamBeginStrip(LwfStream* s, INT32 stripLimit) {
  s->stripDone = 0;
  s->stripLimit = stripLimit;
  s->bits = 0;
  s->bitCount = 0;
  s->endSeen = 0;
  if (!s->error) s->stop = 0;
}

void LwfStreamPutU8(LwfStream* s, UINT32 v) {
  if (LwfStreamRoom(s, 1)) LwfStreamPutByte(s, v);
}

void LwfStreamPutU16(LwfStream* s, UINT32 v) {
  if (!LwfStreamRoom(s, 2)) return;
  LwfStreamPutByte(s, v >> 8);
  LwfStreamPutByte(s, v);
}

void LwfStreamPutU32(LwfStream* s, UINT32 v) {
  if (!LwfStreamRoom(s, 4)) return;
  for (int shift = 24; shift >= 0; shift -= 8) LwfStreamPutByte(s, v >> shift);
}

void LwfStreamFlush(LwfStream* s) { LwfStreamHandOver(s); }

INT16 LwfStreamSeek(LwfStream* s, INT32 distance) {
  // An unfinished word would be lost by the reset of the bits below.
  if (s->mode == kLwfStreamWrite && s->bitCount > 0) return kLwfErrSeek;
  const int64_t target = static_cast<int64_t>(LwfStreamTell(s)) + distance;
  const INT32 held = s->mode == kLwfStreamWrite ? s->at : s->valid;
  // A target within the held bytes, their end included, needs no callback.
  if (target >= s->position && target <= static_cast<int64_t>(s->position) + held) {
    s->at = static_cast<INT32>(target - s->position);
  } else {
    if (target < 0 || target > kLwfNoLimit || !s->seek) return kLwfErrSeek;
    // When reading, the callback's side already stands after the valid bytes. With position 100,
    // 50 valid, offset 10 and distance 100, the target is 210 and the callback is told 60.
    const int64_t from = static_cast<int64_t>(s->position) + (s->mode == kLwfStreamWrite ? 0 : s->valid);
    if (s->seek(s->userData, static_cast<INT32>(target - from)) != 0) return kLwfErrSeek;
    s->position = static_cast<INT32>(target);
    s->at = 0;
    // Nothing is valid now, so the next read has to fetch.
    s->valid = 0;
    s->start = LwfStreamSourceBuffer(s);
  }
  s->bits = 0;
  s->bitCount = 0;
  s->endSeen = 0;
  if (!s->error) s->stop = 0;
  return kLwfOk;
}

UINT32 LwfStreamGetU8(LwfStream* s) { return LwfStreamGetByte(s); }

UINT32 LwfStreamGetU16(LwfStream* s) {
  // Read in its own statement because C++ does not fix the order in which the operands of | are
  // evaluated.
  const UINT32 hi = LwfStreamGetByte(s);
  return hi << 8 | LwfStreamGetByte(s);
}

UINT32 LwfStreamGetU32(LwfStream* s) {
  UINT32 v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | LwfStreamGetByte(s);
  return v;
}

void LwfStreamPutBits(LwfStream* s, UINT32 value, int count) {
  // LwfStreamPutBit masks to the lowest bit, so the higher bits of value do no harm.
  for (int i = count - 1; i >= 0; --i) LwfStreamPutBit(s, value >> i);
}

void LwfStreamPutDataWord(LwfStream* s, UINT32 word) {
  if (word < kLwfEscapeWord) {
    LwfStreamPutU32(s, word);
    return;
  }
  int64_t left = static_cast<int64_t>(s->limit) - LwfStreamTell(s);
  if (s->stripLimit != kLwfNoLimit && s->stripLimit - s->stripDone < left)
    left = s->stripLimit - s->stripDone;
  // An escaped word takes 8 bytes, marker and payload. With only 4 left the filler goes out
  // instead, and the reader passes over it, so the word itself is not delivered.
  if (left < 8) {
    LwfStreamPutU32(s, kLwfFillerWord);
    return;
  }
  LwfStreamPutU32(s, kLwfEscapeWord);
  LwfStreamPutU32(s, word);
}

void LwfStreamEndStrip(LwfStream* s) {
  // Moves the held bits to the top of the word: 5 bits shift by 27. The count is 1 to 31 here,
  // which keeps the shift below 32.
  if (!s->stop && s->bitCount > 0) LwfStreamPutDataWord(s, s->bits << (32 - s->bitCount));
  s->bits = 0;
  s->bitCount = 0;
  if (s->stripLimit != kLwfNoLimit) s->stripLimit += 4;
  // A stop caused by a limit would otherwise block the end word too; the overall limit still
  // applies to it.
  if (!s->error) s->stop = 0;
  LwfStreamPutU32(s, kLwfEndWord);
}

void LwfStreamBeginBits(LwfStream* s) {
  s->bits = 0;
  s->bitCount = 0;
}

UINT32 LwfStreamGetDataWord(LwfStream* s) {
  for (;;) {
    if (s->stop) return 0;
    UINT32 w = LwfStreamGetU32(s);
    // The word may have been filled up with zeros after the data ran out, so it is dropped.
    if (s->stop) return 0;
    if (w < kLwfEscapeWord) return w;
    if (w == kLwfEndWord) {
      s->stop = 1;
      // Lets a caller tell a proper strip end from data that ran out.
      s->endSeen = 1;
      return 0;
    }
    // The filler has no payload, so it must be sorted out before the next word is read.
    if (w == kLwfFillerWord) continue;
    const UINT32 next = LwfStreamGetU32(s);
    if (s->stop) return 0;
    // Only the escape delivers its payload, as data even in the marker range: 0xFFFFFF00 then
    // 0xFFFFFF05 gives 0xFFFFFF05. Other markers are skipped together with theirs.
    if (w == kLwfEscapeWord) return next;
  }
}

UINT32 LwfStreamGetBits(LwfStream* s, int count) {
  UINT32 v = 0;
  // Once stopped, the remaining low bits come in as zeros, so check the stop flag before using the
  // value.
  for (int i = 0; i < count; ++i) v = v << 1 | LwfStreamGetBit(s);
  return v;
}
