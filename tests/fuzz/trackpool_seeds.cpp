// Writes seed pool images for poolimage_fuzz that hold the key tracks whose
// loaders check key data from files: a transform behaviour with a warp
// track (16-byte curve points, and 12-byte points in a version-223 pool), a
// texture track, a compound whose keys name a second behaviour through the
// reference table, a script track and a cue track with named keys.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeTexture.h"
#include "core/scene/behaviors/BeWarp.h"
#include "core/scene/behaviors/BeXform.h"
#include "platform/LowThread.h"
#include "support/ByteStream.h"
#include "tests/fuzz/SeedFiles.h"

namespace {

// Makes an object of cls in pool and names it. The cast is unchecked, so T has to be the type that
// cls makes.
template <class T>
T* TrackPoolNew(spClass* cls, Pool* pool, const char* name) {
  auto* o = static_cast<T*>(cls->vtbl->New(cls, pool));
  o->Ops()->SetName(o, name);
  return o;
}

// Replaces a track's keys with count elements of elemSize bytes whose first
// word is the time i / (count - 1) and whose other words are made by fill.
template <class Fill>
void TrackPoolKeys(BeKey* track, Pool* pool, INT32 elemSize, INT32 count, Fill fill) {
  // The track's old array is released here because its pointer is overwritten at the end.
  if (track->hKeys) track->hKeys->vtbl->Release(track->hKeys);
  uArray* a = NewArray(uArrayClassDesc(), pool, 4, elemSize, 0);
  std::vector<UINT8> key(static_cast<size_t>(elemSize));
  for (INT32 i = 0; i < count; ++i) {
    // One buffer serves every key, so it is cleared first: bytes that fill leaves alone are zero,
    // not the previous key's.
    std::fill(key.begin(), key.end(), 0);
    // Three keys get the times 0, 0.5 and 1; a single key gets 0, which avoids dividing by zero.
    const REAL t = count > 1 ? static_cast<REAL>(i) / static_cast<REAL>(count - 1) : 0.0f;
    std::memcpy(key.data(), &t, 4);
    fill(i, key.data());
    // AddElems answers the array to go on with, so its result has to replace a before the next key
    // is added.
    a = a->Ops()->AddElems(a, key.data(), 1, nullptr);
  }
  track->hKeys = a;
}

// Builds the whole scene in a pool of its own and answers the saved bytes, or an empty vector when
// the save raises. The pool is released either way.
std::vector<UINT8> TrackPoolImage(spInstance* host, INT32 version) {
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  pool->version = version;
  // The results of both New calls are dropped: the code below reaches the model array through
  // pool->root2 and the reference table through ObjRefTableOfPool.
  spClass* models = ModelArrayClassDesc();
  models->vtbl->New(models, pool);
  spClass* tables = spObjRefTableClassDesc();
  tables->vtbl->New(tables, pool);
  StrTable* names = StrTableOfPool(pool);
  strHandle ball = 0, cue = 0;
  names->Ops()->Add(names, "Ball", &ball);
  names->Ops()->Add(names, "Bounce", &cue);

  auto* main = TrackPoolNew<BeXform>(BeXformClass(), pool, "Main");
  main->timeBase = 8.0f;
  main->geomTag = ball;
  auto* second = TrackPoolNew<BeXform>(BeXformClass(), pool, "Second");
  second->timeBase = 4.0f;
  second->geomTag = ball;

  auto* warp = TrackPoolNew<BeWarp>(BeWarpClass(), pool, "Ease");
  // A point is the 4-byte time plus three REALs, or two up to version 223, where the copy below
  // stops before -0.5. In version 224 the middle key is 0.5, 0.5, 0.25, -0.5.
  const INT32 pointSize = version <= 223 ? 12 : 16;
  TrackPoolKeys(warp, pool, pointSize, 3, [&](INT32 i, UINT8* k) {
    const REAL v[3] = {0.5f * i, 0.25f, -0.5f};
    std::memcpy(k + 4, v, static_cast<size_t>(pointSize - 4));
  });
  warp->BeSetFlag(BF_CURVE | BF_CURVE50);
  auto* texture = TrackPoolNew<BeTexture>(BeTextureClass(), pool, "Frames");
  texture->geomTag = ball;
  // Each key is a time and an index: 0, 3, 6 and 9 at times 0, 1/3, 2/3 and 1.
  TrackPoolKeys(texture, pool, 8, 4, [](INT32 i, UINT8* k) {
    const INT32 index = 3 * i;
    std::memcpy(k + 4, &index, 4);
  });
  auto* compound = TrackPoolNew<BeCompound>(BeCompoundClass(), pool, "Chain");
  compound->timeBase = 8.0f;
  spObjRefTable* refs = ObjRefTableOfPool(pool);
  // The reference is made before the keys because both of them store this same value after their
  // time.
  const spObjRef toSecond = refs->Ops()->NewHandleRef(refs, compound, second);
  TrackPoolKeys(compound, pool, 8, 2, [&](INT32, UINT8* k) { std::memcpy(k + 4, &toSecond, 4); });
  auto* script = TrackPoolNew<BeScript>(BeScriptClass(), pool, "Script");
  // Has to agree with the element size passed below: 4 bytes of time and a 4-byte REAL.
  script->keySize = 8;
  script->geomTag = ball;
  TrackPoolKeys(script, pool, 8, 3, [](INT32 i, UINT8* k) {
    const REAL v = 1.5f * i;
    std::memcpy(k + 4, &v, 4);
  });
  auto* cues = TrackPoolNew<BeCue>(BeCueClass(), pool, "Cues");
  // The fill sets named fields only, so the time already stored in the key's first word stays.
  TrackPoolKeys(cues, pool, sizeof(mdCueKey), 2, [&](INT32 i, UINT8* k) {
    auto* key = reinterpret_cast<mdCueKey*>(k);
    key->name = cue;
    key->methodIndex = i;
    key->flags = cuefEnableAuthor;
  });
  // These five become children of main, while second is added below as a model of its own.
  for (Behavior* child : std::initializer_list<Behavior*>{warp, texture, compound, script, cues})
    child->Ops()->Attach(child, main);
  pool->root2->Ops()->AddModel(pool->root2, main);
  pool->root2->Ops()->AddModel(pool->root2, second);

  ByteStream out;
  exTRY {
    pool->vtbl->WriteToStream(pool, &out, nullptr);
    exPopTry(FALSE);
  }
  // The stream may hold part of an image by now; clearing it makes the empty result that the
  // caller counts as a failure.
  exCATCH {
    std::fprintf(stderr, "trackpool_seeds: save raised %d\n", static_cast<int>(exGetErrorCode()));
    out.bytes.clear();
    exPopTry(FALSE);
  }
  exEND
  pool->vtbl->Release(pool);
  return out.bytes;
}

int TrackPoolWriteSeeds(const std::string& folder) {
  spInstance* host = spInstance::Create();
  host->Init();
  spClassTable* classes = host->GetSpClassTable();
  classes->Ops()->InitAuthoringClasses(classes);
  int failed = 0;
  // The two versions lie on either side of the point-size test, giving 12-byte and 16-byte warp
  // points.
  for (const INT32 version : {223, 224}) {
    const std::vector<UINT8> image = TrackPoolImage(host, version);
    if (image.empty()) failed = 1;
    SeedWriteFile(folder, "tracks_" + std::to_string(version) + ".pool", image);
  }
  host->vtbl->Release(host);
  return failed;
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "trackpool_seeds", TrackPoolWriteSeeds); }
