// What the web package writer and the stream writer share: the version a
// package is written with, the chunk record that sets the pool in memory
// aside while a fresh one is written, letting go of that fresh pool, and
// releasing a file whose write already failed.
#pragma once

#include "builder/blPackage.h"
#include "builder/blWebSave.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"

// The content version written when the document pool's was never set.
constexpr UINT32 kWebUnsetVersion = 217;

// The version a package is written with: the record's, else the document
// pool's, a version never set counting as 217.
inline UINT32 blWebPackageVersion(Package* engine, const blSaveWebParms* parms) {
  UINT32 version = parms->version;
  if (!version) {
    version = PoolOf(engine)->version;
    if (version == kContentUnsetVersion) version = kWebUnsetVersion;
  }
  return version;
}

// The chunk record of a package while its web file or stream is written.
// The chunk's pool found in memory (the package's or the one the package
// file keeps) is saved into the package file when changed and set aside:
// the package forgets it and it forgets its chunk id, so that loading the
// chunk reads a fresh pool whose clean-up leaves the editing state alone.
// Restore gives it back.
struct blWebChunkRecord {
  Package* engine = nullptr;
  UINT32 chunk = 0;
  Pool* setAside = nullptr;  // the chunk's pool found in memory, or null
  Pool* held = nullptr;      // the package's pool pointer then
  UINT32 heldCount = 0;      // the references the package counted as its own

  // May raise (the save of a changed pool); nothing is set aside then.
  void SetAside(Package* package) {
    engine = package;
    chunk = package->GetChunk();
    KepFile* file = PoolOf(package)->file;
    mmSys* mm = PoolOf(package)->manager;
    Pool* found = file && mm ? mm->vtbl->FindPool(mm, file, chunk) : nullptr;
    if (!found) return;
    if (found->flags & poolfChanged) file->vtbl->SaveChunk(file, found, nullptr);
    setAside = found;
    held = package->GetPool();
    heldCount = held ? mmHeldReferences(package, held) : 0;
    if (held) mmSetHeldReferences(package, held, 0);
    package->SetPool(nullptr);
    setAside->chunkId = 0;
  }
  void Restore() {
    if (!setAside) return;
    setAside->chunkId = chunk;
    engine->SetPool(held);
    if (held) mmSetHeldReferences(engine, held, heldCount);
    setAside = nullptr;
  }
};

// Lets go of the fresh pool the package loaded for the write, however often
// it was loaded, with the copy the package file keeps and the references a
// stream mark or a holder added. The clean-up changed it: it must never be
// saved over the project's chunk, nor stay cached beside the set-aside pool
// under the same chunk id, so it goes altogether.
inline void blWebDropFresh(blPackage* package, Pool* fresh) {
  if (!fresh) {
    package->PkgOps()->ForceUnloadChunk(package);
    return;
  }
  fresh->vtbl->AddRef(fresh);
  fresh->flags &= ~poolfChanged;
  package->PkgOps()->ForceUnloadChunk(package);
  fresh->flags &= ~poolfChanged;
  fresh->chunkId = 0;
  while (fresh->refCount > 1) fresh->vtbl->Release(fresh);
  fresh->vtbl->Release(fresh);
}

// Releases a file stream whose write already failed; what its close raises
// adds nothing to that failure.
inline void blWebReleaseQuietly(fiFile* out) {
  exTRY {
    out->vtbl->Release(out);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}
