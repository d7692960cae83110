// Key tracks in progressive streams. Content is cut into time slices; a
// track's slice is its object id (UINT32, little-endian), the byte length L
// (UINT32, little-endian) and L / r key records of r bytes in time order,
// r being the key size, or 12 for the curve points of a version-223 pool.
// A seekable stream's slices each stand alone (they repeat the last key
// before the slice); a linear stream's slices follow one another.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/exSys.h"
#include "core/net/InetStream.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"

namespace {

// New key arrays made by the reader grow by this many keys at a time.
constexpr INT32 kBeKeyStreamGrowth = 8;
// The two boundary keys a seekable slice repeats from the one before.
constexpr UINT32 kBeKeyStreamRepeated = 2;

// The stream's last answered time, in seconds; 0 without a stream.
REAL BeKeyStreamLastTime(InetStream* stream) { return stream ? stream->GetLastTime() : 0.0f; }

REAL BeKeyStreamTime(uArray* keys, INT32 i) {
  return static_cast<const mdKey*>(uArray::GetElemPtr(keys, i))->t;
}

}  // namespace

void BeKey::WriteStreamId(Object* self, WriteStreamArgs* args, UINT32 length) {
  fiFile* file = args->file;
  const UINT32 words[2] = {self->id, length};
  if (!file) {
    exTHROW(exErrWriteFailed);
    return;
  }
  if (!file->vtbl->Write(file, words, sizeof(words), nullptr)) {
    file->vtbl->RaiseError(file, exErrWriteFailed);
    return;
  }
  args->behaveBits += 64;
}

BOOL BeKey::WriteStream(Object* self, WriteStreamArgs* args) {
  auto* b = static_cast<BeKey*>(self);
  const BeKeyMethods* ops = b->Ops();
  const REAL s = ops->AbsToRelTime(b, args->start);
  const REAL d = ops->AbsToRelTime(b, args->duration);
  const REAL e = s + d;
  uArray* keys = b->hKeys;
  const INT32 n = keys ? keys->numElems : 0;
  const INT32 elem = keys ? keys->elemSize : ops->GetKeySize(b);
  // Only the first r bytes of each key go out, and never more than a key holds.
  const INT32 r = std::min(BeKeyWritesCurve4x(b) ? static_cast<INT32>(sizeof(mdCurvePt4x)) : elem, elem);

  std::vector<INT32> chosen;
  BOOL more = FALSE;
  if (args->seekable) {
    // Every key from the last one before s on, up to and including the
    // first at or after e.
    for (INT32 i = 0; i < n; ++i) {
      const REAL t = BeKeyStreamTime(keys, i);
      if (t >= s || i == n - 1 || BeKeyStreamTime(keys, i + 1) >= s) {
        chosen.push_back(i);
        if (t >= e) break;
      }
    }
    more = e <= 1.0f;
  } else {
    // A later slice skips its first key (the one before sent it as its
    // look-ahead key) and sends a look-ahead key only when it had keys of
    // its own. The walk stopping at a key means keys are left to send.
    const bool firstSlice = args->start < args->duration;
    INT32 i = 0;
    while (i < n && !(BeKeyStreamTime(keys, i) >= s)) ++i;
    const INT32 from = i;
    bool anyBeforeEnd = false;
    for (; i < n; ++i) {
      if (BeKeyStreamTime(keys, i) < e) {
        anyBeforeEnd = true;
        if (i != from || firstSlice) chosen.push_back(i);
        continue;
      }
      if (firstSlice || anyBeforeEnd) {
        chosen.push_back(i);
        more = i + 1 < n;
      } else {
        more = TRUE;
      }
      break;
    }
  }

  WriteStreamId(self, args, static_cast<UINT32>(chosen.size()) * static_cast<UINT32>(r));
  fiFile* file = args->file;
  if (!file) return more;
  for (INT32 i : chosen) {
    void* key = uArray::GetElemPtr(keys, i);
    SwapKeys(keys, key, 1);
    const BOOL written = file->vtbl->Write(file, key, r, nullptr);
    SwapKeys(keys, key, 1);
    if (!written) {
      file->vtbl->RaiseError(file, exErrWriteFailed);
      return FALSE;
    }
    args->behaveBits += 8 * r;
  }
  return more;
}

INT32 BeKey::ReadStream(Object* self, ReadStreamArgs* args) {
  auto* b = static_cast<BeKey*>(self);
  const BeKeyMethods* ops = b->Ops();
  const INT32 k = ops->GetKeySize(b);
  const INT32 r =
      (b->BeGetFlag(BF_CURVE) && !b->BeGetFlag(BF_CURVE50)) ? static_cast<INT32>(sizeof(mdCurvePt4x)) : k;
  if (r < 1) return 0;  // a class without keys takes nothing
  const INT32 whole = (args->data && args->count > 0) ? args->count / r : 0;
  INT32 n = whole;
  const UINT8* p = args->data;

  uArray* keys = b->hKeys;
  if (args->seek) {
    if (keys) keys->Ops()->Clear(keys);
    return 0;
  }
  if (args->first) args->extra[0] = 0;
  if (keys) {
    // One key before the stream's time stays for interpolation; the sound
    // track keeps all of its keys.
    const REAL now = ops->AbsToRelTime(b, BeKeyStreamLastTime(args->stream));
    INT32 i = 0;
    while (i < keys->numElems && !(BeKeyStreamTime(keys, i) >= now)) ++i;
    if (i > 1 && !IsBeSoundTrack(b)) keys->Ops()->RemoveElems(keys, 0, i - 1, nullptr);
    if (keys->numElems > 0 && n > 0 && args->seekable) {
      if (args->first) args->extra[0] = kBeKeyStreamRepeated;
      // Up to two leading records repeat the keys the slice before
      // delivered. Only a record no later than the last key held is a
      // repeat: a slice with no key before its start repeats one key only,
      // and its next, new key is kept.
      const REAL last = BeKeyStreamTime(keys, keys->numElems - 1);
      while (args->extra[0] > 0 && n > 0) {
        REAL t;
        std::memcpy(&t, p, sizeof t);
        if (!(t <= last)) {
          args->extra[0] = 0;
          break;
        }
        p += r;
        --n;
        --args->extra[0];
      }
    }
  } else {
    keys = NewArray(uArrayClassDesc(), PoolOf(b), kBeKeyStreamGrowth, k, 0);
    b->hKeys = keys;
  }

  // Each record becomes an element of the array: as it is when the sizes
  // agree, else its first bytes with the rest zeroed, and an older 12-byte
  // point's outgoing slope taking the incoming one. (An array left with
  // 12-byte points takes them as they are.)
  if (n > 0 && keys) {
    const INT32 size = keys->elemSize;
    const INT32 at = keys->numElems;
    if (r == size) {
      keys = keys->Ops()->AddElems(keys, p, n, nullptr);
    } else {
      keys = keys->Ops()->AddElems(keys, nullptr, n, nullptr);
      if (keys->numElems == at + n) {
        const auto copied = static_cast<size_t>(std::min(r, size));
        const bool widen =
            r == static_cast<INT32>(sizeof(mdCurvePt4x)) && size >= static_cast<INT32>(sizeof(mdCurvePt));
        for (INT32 j = 0; j < n; ++j) {
          auto* to = static_cast<UINT8*>(uArray::GetElemPtr(keys, at + j));
          const UINT8* from = p + static_cast<size_t>(j) * static_cast<size_t>(r);
          std::memset(to, 0, static_cast<size_t>(size));
          std::memcpy(to, from, copied);
          if (widen)
            std::memcpy(to + offsetof(mdCurvePt, dv2dt), from + offsetof(mdCurvePt4x, dvdt), sizeof(REAL));
        }
      }
    }
    b->hKeys = keys;
    if (keys->numElems == at + n) ops->LoadKeys(b, at, n);
  }
  return r * whole;
}
