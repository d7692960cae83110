// Writes the seed inputs of keyslice_fuzz into the folder given: slices that
// the key track writers make (a plain track of eleven 8-byte keys, curve
// tracks of 16-byte points written as 12-byte points for a version-223 pool
// and as 16-byte points, a transform track of eleven matrix keys, transform
// curve tracks in both point sizes), each in 2-second slices of a 10-second
// track, seekable and linear, and the 'Cxky' block of the transform keys.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxAxisAmount.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "engine/EngineConfiguration.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"
#include "tests/fuzz/KeySliceFuzz.h"

namespace {

void Write(const std::string& folder, const std::string& name, const std::vector<UINT8>& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The data of one slice (what follows the id and the length).
std::vector<UINT8> Slice(BeKey* track, REAL start, BOOL seekable) {
  ByteStream out;
  WriteStreamArgs args{};
  args.size = sizeof(args);
  args.start = start;
  args.duration = 2;
  args.file = &out;
  args.seekable = seekable;
  track->Ops()->WriteStream(track, &args);
  return std::vector<UINT8>(out.bytes.begin() + 8, out.bytes.end());
}

void WriteSlices(const std::string& folder, const char* name, BeKey* track, UINT8 reader) {
  track->timeBase = 10;
  for (const BOOL seekable : {TRUE, FALSE}) {
    for (INT32 slice = 0; slice < 6; ++slice) {
      const UINT8 mode = static_cast<UINT8>(reader | kKeySliceFirst | (seekable ? kKeySliceSeekable : 0) |
                                            (slice > 0 ? kKeySliceHasKeys : 0));
      const std::vector<UINT8> data = Slice(track, 2.0f * slice, seekable);
      Write(folder, std::string(name) + (seekable ? "_seekable_" : "_linear_") + std::to_string(slice),
            KeySliceInput(mode, static_cast<UINT8>(data.size() / 2), 2.0f * slice, 10, data));
    }
  }
}

BeKey* KeyTrack(spClass* cls, Pool* pool, INT32 keySize) {
  auto* track = static_cast<BeKey*>(cls->vtbl->New(cls, pool));
  uArray* keys = track->hKeys;
  std::vector<UINT8> key(static_cast<size_t>(keySize), 0);
  for (INT32 i = 0; i <= 10; ++i) {
    const REAL t = i / 10.0f;
    std::memcpy(key.data(), &t, 4);
    if (keySize == static_cast<INT32>(sizeof(mdXformKey))) {
      mdXformKey* x = reinterpret_cast<mdXformKey*>(key.data());
      const fxVect3 turn = {0, 9.0f * i, 3.0f * i};
      fxAxisAngleToMat4(turn, x->mat);
      x->mat.mX = 1.0f + i;
      x->mat.mY = 0.5f * i;
      x->mat.mZ = i % 3 ? 0 : 2000.0f;
    } else {
      for (INT32 w = 1; w < keySize / 4; ++w) {
        const REAL v = static_cast<REAL>(i * w);
        std::memcpy(key.data() + 4 * w, &v, 4);
      }
    }
    keys = keys->Ops()->AddElems(keys, key.data(), 1, nullptr);
  }
  track->hKeys = keys;
  return track;
}

// A transform curve track: three points in each of the seven channels.
BeXform* CurveXform(Pool* pool) {
  auto* track = static_cast<BeXform*>(BeXformClass()->vtbl->New(BeXformClass(), pool));
  track->hKeys->vtbl->Release(track->hKeys);
  uArray* a = NewArray(uArrayClassDesc(), pool, 8, sizeof(mdCurvePt), 0);
  for (INT32 c = 0; c < kCurveChannels; ++c) {
    for (INT32 i = 0; i < 3; ++i) {
      const mdCurvePt pt{0.1f + 0.4f * i, c == 6 ? 1.0f + 0.5f * i : 10.0f * (c + i), 1.0f * c, -1.0f * i};
      a = a->Ops()->AddElems(a, &pt, 1, nullptr);
    }
    track->curve.trackCounts[c] = 3;
  }
  track->hKeys = a;
  track->curve.curveType = 6;
  track->BeSetFlag(BF_CURVE | BF_CURVE50);
  return track;
}

int WriteSeeds(const std::string& folder) {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  Pool* old = mm->vtbl->NewPool(mm);
  old->version = 223;  // curves go as 12-byte points

  WriteSlices(folder, "plain", KeyTrack(KeySlicePlainClass(), pool, 8), kKeySlicePlain);
  BeKey* curve12 = KeyTrack(KeySliceCurveClass(), old, 16);
  curve12->BeSetFlag(BF_CURVE | BF_CURVE50);
  WriteSlices(folder, "curve12", curve12, kKeySliceCurve12);
  BeKey* curve16 = KeyTrack(KeySliceCurveClass(), pool, 16);
  curve16->BeSetFlag(BF_CURVE | BF_CURVE50);
  WriteSlices(folder, "curve16", curve16, kKeySliceCurve16);
  auto* xform = static_cast<BeXform*>(KeyTrack(BeXformClass(), pool, sizeof(mdXformKey)));
  WriteSlices(folder, "xform", xform, kKeySliceXform);
  WriteSlices(folder, "xformcurve12", CurveXform(old), kKeySliceXformCurve12);
  WriteSlices(folder, "xformcurve16", CurveXform(pool), kKeySliceXformCurve16);

  auto* block = static_cast<UINT8*>(xform->Ops()->CompressKeys(xform));
  const std::vector<UINT8> cxky(block, block + BlockHeader(block)->size);
  Write(folder, "compressed", KeySliceInput(kKeySliceCompressed, 0, 0, 10, cxky));
  Write(folder, "compressed_onto_keys",
        KeySliceInput(kKeySliceCompressed | kKeySliceHasKeys, 0, 0, 10, cxky));
  host->vtbl->Release(host);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "keyslice_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  InstallEngineConfiguration();  // the program's composition root
  return platform::RunOnLowStack([&] { return WriteSeeds(folder); });
}
