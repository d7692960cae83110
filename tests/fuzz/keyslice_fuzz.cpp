// libFuzzer target for key track slices: the input's bytes are read as the
// slice data of one track through its ReadStream, or as a run of
// compressed transform keys through ReadCompressedKeys.
//
// The input's layout is in KeySliceFuzz.h.
//
// After every input: the bytes reported used never exceed those offered, a
// curve track's channel counts are all at least 0 and add up to its array's
// count, the array holds elements of the track's key size, and releasing
// the track leaves the heap with the live blocks it had before.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/net/InetStream.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"
#include "tests/fuzz/KeySliceFuzz.h"

namespace {

REAL RealAt(const UINT8* p) {
  REAL v;
  std::memcpy(&v, p, 4);
  return v;
}

// Some keys for a track that holds keys already: ascending times, for curve
// tracks one point per channel.
void KeySliceFill(BeKey* track, UINT8 kind) {
  uArray* keys = track->hKeys;
  const INT32 size = keys->elemSize;
  std::vector<UINT8> key(static_cast<size_t>(size), 0);
  const INT32 n = kind == kKeySliceXformCurve12 || kind == kKeySliceXformCurve16 ? kCurveChannels : 3;
  for (INT32 i = 0; i < n; ++i) {
    const REAL t =
        kind == kKeySliceXformCurve12 || kind == kKeySliceXformCurve16 ? 0.5f : static_cast<REAL>(i) / 2;
    std::memcpy(key.data(), &t, 4);
    keys = keys->Ops()->AddElems(keys, key.data(), 1, nullptr);
  }
  track->hKeys = keys;
  if (kind == kKeySliceXformCurve12 || kind == kKeySliceXformCurve16)
    for (INT16& c : static_cast<BeXform*>(track)->curve.trackCounts) c = 1;
}

void CheckTrack(BeKey* track, UINT8 kind) {
  uArray* keys = track->hKeys;
  if (kind == kKeySliceXformCurve12 || kind == kKeySliceXformCurve16) {
    INT32 sum = 0;
    for (const INT16 c : static_cast<BeXform*>(track)->curve.trackCounts) {
      FuzzCheck(c >= 0, "channel count at least 0");
      sum += c;
    }
    FuzzCheck(sum == (keys ? keys->numElems : 0), "channel counts add up to the array");
    FuzzCheck(!keys || keys->elemSize == 16, "16-byte curve points");
    return;
  }
  if (!keys) return;
  const INT32 want = kind == kKeySlicePlain                                  ? 8
                     : kind == kKeySliceXform || kind == kKeySliceCompressed ? 52
                                                                             : 16;
  FuzzCheck(keys->elemSize == want, "key size kept");
}

void RunOne(const std::vector<UINT8>& bytes) {
  if (bytes.size() < kKeySliceHeader) return;
  FuzzEngine& engine = TheFuzzEngine("keyslice", ".bin");
  mmSys* mm = engine.host->GetMmSys();
  const INT32 before = LiveBlocks(mm);
  Pool* pool = mm->vtbl->NewPool(mm);

  const UINT8 kind = bytes[0] & 7;
  if (kind > kKeySliceCompressed) {
    pool->vtbl->Release(pool);
    return;
  }
  spClass* cls = kind == kKeySlicePlain                                 ? KeySlicePlainClass()
                 : kind == kKeySliceCurve12 || kind == kKeySliceCurve16 ? KeySliceCurveClass()
                                                                        : BeXformClass();
  // The data lies in a block of the pool: the stream record holds its
  // address in a 32-bit word.
  const size_t size = bytes.size() - kKeySliceHeader;
  auto* data = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(size), FourCC("data")));
  if (size) std::memcpy(data, bytes.data() + kKeySliceHeader, size);
  const size_t split = bytes[1] % (size + 1);
  InetStream stream{};
  stream.lastTime = RealAt(&bytes[2]);

  BeKey* track = nullptr;
  INT32 code = 0;
  exTRY {
    track = static_cast<BeKey*>(cls->vtbl->New(cls, pool));
    track->timeBase = RealAt(&bytes[6]);
    if (kind == kKeySliceCurve12 || kind == kKeySliceXformCurve12) track->BeSetFlag(BF_CURVE);
    if (kind == kKeySliceCurve16 || kind == kKeySliceXformCurve16) track->BeSetFlag(BF_CURVE | BF_CURVE50);
    if (kind == kKeySliceXformCurve12 || kind == kKeySliceXformCurve16) {
      // A curve track's array holds 16-byte points, as LoadCurve leaves it.
      track->hKeys->vtbl->Release(track->hKeys);
      track->hKeys = NewArray(uArrayClassDesc(), pool, 8, sizeof(mdCurvePt), 0);
    }
    if (bytes[0] & kKeySliceHasKeys) KeySliceFill(track, kind);
    if (kind == kKeySliceCompressed) {
      auto* xform = static_cast<BeXform*>(track);
      const UINT32 used = xform->Ops()->ReadCompressedKeys(xform, data, static_cast<UINT32>(size));
      FuzzCheck(used <= size, "used within the run");
    } else {
      ReadStreamArgs args{};
      args.size = sizeof(args);
      args.stream = &stream;
      args.seekable = (bytes[0] & kKeySliceSeekable) != 0;
      args.seek = (bytes[0] & kKeySliceSeek) != 0;
      args.first = (bytes[0] & kKeySliceFirst) != 0;
      for (const auto& [from, to] : {std::pair{size_t{0}, split}, std::pair{split, size}}) {
        args.data = data + from;
        args.count = static_cast<INT32>(to - from);
        const INT32 used = track->Ops()->ReadStream(track, &args);
        FuzzCheck(used >= 0 && used <= args.count, "used within the data");
        args.first = FALSE;
        args.seek = FALSE;
      }
    }
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  FuzzCheck(code == exErrNone || code == exErrOutOfMemory || code == exErrFileCorrupt,
            "only a memory or file error");
  if (track) {
    if (code == exErrNone) CheckTrack(track, kind);
    track->vtbl->Release(track);
  }
  pool->vtbl->ReleaseBlock(pool, data);
  pool->vtbl->Release(pool);
  FuzzCheck(LiveBlocks(mm) == before, "no block left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UINT8> bytes(data, data + size);
  Runner().Run([&] { RunOne(bytes); });
  return 0;
}
