// Stream slices of the transform track. Curve tracks send the points of
// each channel, one channel byte before each point; matrix tracks send
// their keys as compressed records. Readers append what arrives and drop
// what the stream time has passed, keeping one key before it.
//
// Curve slice record: channel (1 byte, 0 to 6), then the point's first 12
// bytes (pools of format version 223) or 16 bytes.
#include <cstring>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/math/fxPacked.h"
#include "core/net/InetStream.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXformCompress.h"

namespace {

// A channel's entry of trackCounts holds at most this many points.
constexpr INT32 kBeXformChannelMax = 32767;
// The reader's state of one track, in its first extra word: for curves two
// bits per channel, for matrix keys a count, of repeated boundary keys
// still to skip.
constexpr UINT32 kBeXformCurveRepeats = 0x2AAA;
constexpr UINT32 kBeXformKeyRepeats = 2;

// The keys of one slice [s, e) among n keys whose times time(i) answers, by
// the seekable or the linear rule. Answers whether the track goes on after
// the slice by the linear rule (the walk stopped before the last key).
template <class TimeAt>
BOOL BeXformChooseKeys(INT32 n, REAL s, REAL e, BOOL seekable, BOOL firstSlice, TimeAt time,
                       std::vector<INT32>& chosen) {
  if (seekable) {
    // Every slice stands alone: the last key before it is repeated and the
    // first key at or after its end closes it.
    for (INT32 i = 0; i < n; ++i) {
      const REAL t = time(i);
      if (t >= s || i == n - 1 || time(i + 1) >= s) {
        chosen.push_back(i);
        if (t >= e) break;
      }
    }
    return FALSE;
  }
  INT32 i = 0;
  while (i < n && time(i) < s) ++i;
  const INT32 from = i;
  BOOL anyBefore = FALSE;
  for (; i < n; ++i) {
    if (time(i) < e) {
      anyBefore = TRUE;
      // A later slice skips its first key: the slice before sent it ahead.
      if (!firstSlice && i == from) continue;
      chosen.push_back(i);
      continue;
    }
    if (firstSlice || anyBefore) {
      chosen.push_back(i);  // the look-ahead key
      ++i;
    }
    break;
  }
  return i < n;
}

void BeXformWrite(WriteStreamArgs* args, const void* bytes, INT32 count) {
  fiFile* file = args->file;
  INT32 done = 0;
  if (!file->vtbl->Write(file, bytes, count, &done) || done != count)
    file->vtbl->RaiseError(file, exErrWriteFailed);
}

// The stream time of the reader, as the track's relative time.
REAL BeXformStreamNow(BeXform* self, ReadStreamArgs* args) {
  InetStream* stream = args->stream;
  return self->Ops()->AbsToRelTime(self, stream ? stream->GetLastTime() : 0.0f);
}

// The curve track's channel counts made to describe its array: none below
// 0 and, channel by channel, none beyond the points left; points the
// counts do not reach are cut. An array of other keys than curve points is
// replaced (12-byte points are widened first).
void BeXformFitCurveArray(BeXform* self) {
  uArray* keys = self->hKeys;
  if (!keys) return;
  if (keys->elemSize == static_cast<INT16>(sizeof(mdCurvePt4x))) {
    BeKey::LoadCurve(self);
    keys = self->hKeys;
  }
  if (keys->elemSize != static_cast<INT16>(sizeof(mdCurvePt))) {
    self->hKeys = nullptr;
    keys->vtbl->Release(keys);
    return;
  }
  INT32 left = keys->numElems;
  for (INT16& n : self->curve.trackCounts) {
    if (n < 0) n = 0;
    if (n > left) n = static_cast<INT16>(left);
    left -= n;
  }
  if (left > 0) keys->Ops()->Truncate(keys, keys->numElems - left);
}

BOOL BeXformWriteCurves(BeXform* self, WriteStreamArgs* args, REAL s, REAL e, BOOL firstSlice) {
  uArray* keys = self->hKeys;
  const INT32 total = keys && keys->elemSize >= static_cast<INT16>(sizeof(mdCurvePt4x)) ? keys->numElems : 0;
  const INT32 r = BeKeyWritesCurve4x(self) ? 12 : 16;
  std::vector<UINT8> bytes;
  BOOL more = FALSE;
  INT32 first = 0;
  for (INT32 c = 0; c < kCurveChannels; ++c) {
    INT32 n = self->curve.trackCounts[c];
    if (n < 0) n = 0;
    if (n > total - first) n = total - first;
    std::vector<INT32> chosen;
    auto time = [&](INT32 i) { return BeXform::CurvePointAt(keys, first + i).t; };
    more |= BeXformChooseKeys(n, s, e, args->seekable, firstSlice, time, chosen);
    for (const INT32 i : chosen) {
      const mdCurvePt pt = BeXform::CurvePointAt(keys, first + i);
      bytes.push_back(static_cast<UINT8>(c));
      const auto* p = reinterpret_cast<const UINT8*>(&pt);
      bytes.insert(bytes.end(), p, p + r);
    }
    first += n;
  }
  BeKey::WriteStreamId(self, args, static_cast<UINT32>(bytes.size()));
  if (!bytes.empty()) BeXformWrite(args, bytes.data(), static_cast<INT32>(bytes.size()));
  args->behaveBits += static_cast<INT32>(bytes.size()) * 8;
  return args->seekable ? e <= 1.0f : more;
}

BOOL BeXformWriteKeys(BeXform* self, WriteStreamArgs* args, REAL s, REAL e, BOOL firstSlice) {
  uArray* keys = self->hKeys;
  const INT32 n = keys && keys->elemSize == static_cast<INT16>(sizeof(mdXformKey)) ? keys->numElems : 0;
  auto key = [&](INT32 i) { return static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, i)); };
  std::vector<INT32> chosen;
  const BOOL more = BeXformChooseKeys(
      n, s, e, args->seekable, firstSlice, [&](INT32 i) { return key(i)->t; }, chosen);
  // The slice's first key carries everything unless it is the track's
  // first key, which is coded against the identity as in a 'Cxky' block.
  std::vector<UINT8> bytes(chosen.size() * kCompressedKeyMax);
  BeXformEncoder encoder;
  encoder.Reset();
  UINT32 length = 0;
  for (size_t k = 0; k < chosen.size(); ++k)
    length += encoder.Encode(*key(chosen[k]), k == 0 && chosen[k] != 0, bytes.data() + length);
  BeKey::WriteStreamId(self, args, length);
  if (length) BeXformWrite(args, bytes.data(), static_cast<INT32>(length));
  args->behaveBits += static_cast<INT32>(length) * 8;
  return args->seekable ? e <= 1.0f : more;
}

INT32 BeXformReadCurves(BeXform* self, ReadStreamArgs* args) {
  const INT32 r = self->BeGetFlag(BF_CURVE50) ? 16 : 12;
  const INT32 count = args->count > 0 ? args->count : 0;
  const INT32 n = count / (1 + r);
  if (args->seek) {
    for (INT16& c : self->curve.trackCounts) c = 0;
    if (uArray* keys = self->hKeys) keys->Ops()->Clear(keys);
    return count;
  }
  if (args->first) args->extra[0] = 0;
  BeXformFitCurveArray(self);
  uArray* keys = self->hKeys;
  if (keys) {
    const REAL now = BeXformStreamNow(self, args);
    INT32 first = 0;
    for (INT16& cnt : self->curve.trackCounts) {
      INT32 i = 0;
      while (i < cnt && BeXform::CurvePointAt(keys, first + i).t < now) ++i;
      if (i > 1) {
        keys->Ops()->RemoveElems(keys, first, i - 1, nullptr);
        cnt = static_cast<INT16>(cnt - (i - 1));
      }
      first += cnt;
    }
    if (args->first && keys->numElems > 0) args->extra[0] = kBeXformCurveRepeats;
  } else {
    for (INT16& c : self->curve.trackCounts) c = 0;
    keys = NewArray(uArrayClassDesc(), PoolOf(self), 16, sizeof(mdCurvePt), 0);
    if (!keys) return 0;
    self->hKeys = keys;
  }

  const UINT8* data = args->data;
  std::vector<mdCurvePt> run;
  for (INT32 k = 0; k < n;) {
    const INT32 c = data[k * (1 + r)];
    INT32 end = k;
    while (end < n && data[end * (1 + r)] == c) ++end;
    if (c < kCurveChannels) {
      INT32 from = k;
      if (self->curve.trackCounts[c] > 0 && args->seekable) {
        // Up to two leading records of a channel repeat what the slice
        // before delivered. Only a record no later than the channel's last
        // point is a repeat: a slice whose channel had no point before the
        // slice's start repeats one point only, and its next, new point is
        // kept.
        const INT32 shift = 2 * c;
        INT32 at = 0;
        for (INT32 j = 0; j <= c; ++j) at += self->curve.trackCounts[j];
        const REAL last = BeXform::CurvePointAt(keys, at - 1).t;
        for (INT32 skips = 0; skips < 2 && from < end && (args->extra[0] >> shift & 3) != 0; ++skips) {
          REAL t;
          std::memcpy(&t, data + from * (1 + r) + 1, sizeof(t));
          if (!(t <= last)) {
            args->extra[0] &= ~(3u << shift);
            break;
          }
          args->extra[0] -= 1u << shift;
          ++from;
        }
      }
      const INT32 room = kBeXformChannelMax - self->curve.trackCounts[c];
      const INT32 take = end - from < room ? end - from : room;
      run.clear();
      for (INT32 j = from; j < from + take; ++j) {
        const UINT8* p = data + j * (1 + r) + 1;
        mdCurvePt pt;
        std::memcpy(&pt, p, static_cast<size_t>(r));
        if (r == 12) pt.dv2dt = pt.dvdt;
        run.push_back(pt);
      }
      if (take > 0) {
        INT32 at = 0;
        for (INT32 j = 0; j <= c; ++j) at += self->curve.trackCounts[j];
        const INT32 before = keys->numElems;
        keys = keys->Ops()->InsertElems(keys, at, take, run.data());
        self->hKeys = keys;
        if (keys->numElems == before + take)
          self->curve.trackCounts[c] = static_cast<INT16>(self->curve.trackCounts[c] + take);
      }
    }
    k = end;
  }
  return n * (1 + r);
}

INT32 BeXformReadKeys(BeXform* self, ReadStreamArgs* args) {
  const INT32 count = args->count > 0 ? args->count : 0;
  uArray* keys = self->hKeys;
  if (args->seek) {
    if (keys) keys->Ops()->Clear(keys);
    return count;
  }
  if (args->first) args->extra[0] = 0;
  const UINT8* data = args->data;
  UINT32 skipped = 0;
  if (keys) {
    if (keys->elemSize != static_cast<INT16>(sizeof(mdXformKey))) {
      exTHROW(exErrFileCorrupt);
      return 0;
    }
    const REAL now = BeXformStreamNow(self, args);
    INT32 i = 0;
    while (i < keys->numElems && static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, i))->t < now)
      ++i;
    if (i > 1) keys->Ops()->RemoveElems(keys, 0, i - 1, nullptr);
    if (count > 0 && keys->numElems > 0 && args->seekable) {
      if (args->first) args->extra[0] = kBeXformKeyRepeats;
      // Up to two leading records repeat the keys the slice before
      // delivered. Only a record no later than the last key held is a
      // repeat: a slice with no key before its start repeats one key only,
      // and its next, new key is kept.
      const REAL last = static_cast<const mdXformKey*>(keys->Ops()->GetElemPtr(keys, keys->numElems - 1))->t;
      while (args->extra[0] > 0) {
        const UINT32 size = skipped < static_cast<UINT32>(count) ? BeXformRecordSize(data[skipped]) : 0;
        if (size == 0 || size > static_cast<UINT32>(count) - skipped) break;
        if (!(fxUnpackUnit16(static_cast<UINT16>(data[skipped + 1] | data[skipped + 2] << 8)) <= last)) {
          args->extra[0] = 0;
          break;
        }
        skipped += size;
        --args->extra[0];
      }
    }
  }
  return static_cast<INT32>(
      skipped + self->Ops()->ReadCompressedKeys(self, data + skipped, static_cast<UINT32>(count) - skipped));
}

}  // namespace

BOOL BeXform::WriteStream(Object* object, WriteStreamArgs* args) {
  auto* self = static_cast<BeXform*>(object);
  const REAL s = self->Ops()->AbsToRelTime(self, args->start);
  const REAL d = self->Ops()->AbsToRelTime(self, args->duration);
  const REAL e = s + d;
  const BOOL firstSlice = args->start < args->duration;
  return self->BeGetFlag(BF_CURVE) ? BeXformWriteCurves(self, args, s, e, firstSlice)
                                   : BeXformWriteKeys(self, args, s, e, firstSlice);
}

INT32 BeXform::ReadStream(Object* object, ReadStreamArgs* args) {
  auto* self = static_cast<BeXform*>(object);
  return self->BeGetFlag(BF_CURVE) ? BeXformReadCurves(self, args) : BeXformReadKeys(self, args);
}
