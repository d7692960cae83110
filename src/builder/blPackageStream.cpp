// blPackage's stream files: the writer of a stream package (".kws") over
// the stream framing of blWebFile, its bit rates per 2-second block, and the
// check of its tracks for seeking.
//
// Mended: a seekable stream whose transform behaviour lasts no time (0 ms,
// no blocks) divided its blocks' size by that duration for the head's bit
// rate; it now writes a bit rate and a bandwidth of 0.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebFile.h"
#include "builder/blWebSave.h"
#include "builder/blWebSaveInternal.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/mdTreeWalker.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "frame/auRnView.h"
#include "script/GetTypeModel.h"
#include "script/TypeModel.h"

namespace {

// The block length the objects write their data for, in seconds.
constexpr REAL kStreamBlockSeconds = 2.0f;
// A stream shorter than this has no time to spread its bits over.
constexpr REAL kStreamMinSeconds = 0.00001f;
// Room for an attribute's value text.
constexpr UINT32 kStreamAttrBytes = 256;

// The text of a string handle of the pool (empty when none), at most
// size - 1 characters.
void StreamPoolText(Pool* pool, strHandle handle, CHAR* out, INT32 size) {
  out[0] = 0;
  if (handle && !PoolStringText(pool, handle, out, size)) out[0] = 0;
}

// The stream behaviour's length in milliseconds (truncated); a behaviour
// without a usable length lasts none.
UINT32 StreamDurationMs(Behavior* behavior) {
  if (!behavior->HasUsableTimeBase()) return 0;
  const double ms = static_cast<double>(behavior->GetTimeBase()) * 1000.0;
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UINT32>(ms);
}

// What the blocks of one stream add up to while they are written.
struct StreamBlockTotals {
  blPackage* package;
  Object* behavior;  // the walk's start: the behaviour and every object below it
  BOOL seekable;
  UINT32 soundBits = 0;
  UINT32 behaveBits = 0;
  REAL streamTime = 0.0f;  // the start of the next block, seconds
};

void StreamAddRate(blPackage* package, const blBitRateElem& elem) {
  uArray* rates = package->rates;
  package->rates = rates->Ops()->AddElems(rates, &elem, 1, nullptr);
}

// One block: every object of the behaviour's tree writes its data for the
// window [start, start + 2 s) and counts the bits it wrote.
BOOL StreamWriteBlock(fiFile* stream, INT32, REAL start, void* user) {
  auto* totals = static_cast<StreamBlockTotals*>(user);
  WriteStreamArgs args{};
  args.size = sizeof(WriteStreamArgs);
  args.start = start;
  args.duration = kStreamBlockSeconds;
  args.file = stream;
  args.seekable = totals->seekable;
  mdTreeWalker walk(totals->behavior, mdWalkStart | mdWalkChildren, nullptr);
  while (Object* object = walk.Next()) object->Ops()->WriteStream(object, &args);
  totals->streamTime = start + kStreamBlockSeconds;
  const UINT32 sound = static_cast<UINT32>(args.soundBits);
  const UINT32 behave = static_cast<UINT32>(args.behaveBits);
  StreamAddRate(totals->package, {static_cast<INT32>(kStreamBlockMs), args.behaveBits, args.soundBits});
  totals->soundBits += sound;
  totals->behaveBits += behave;
  blPackage* package = totals->package;
  const auto perSecond = [](UINT32 bits) { return static_cast<INT32>(static_cast<REAL>(bits) / 2.0f); };
  if (perSecond(sound) > package->maxSoundBitRate) package->maxSoundBitRate = perSecond(sound);
  if (perSecond(behave) > package->maxBehaveBitRate) package->maxBehaveBitRate = perSecond(behave);
  return TRUE;
}

// The block bits scaled to what they take in the compressed file: every
// block's behaviour bits, the average and the peak (sound data is written
// as it is). The average spreads the behaviour bits over the whole seconds
// the blocks cover.
void StreamScaleRates(StreamBlockTotals* totals, UINT32 fileSize) {
  blPackage* package = totals->package;
  const UINT32 soundBytes = totals->soundBits / 8;
  const UINT32 behaveBytes = totals->behaveBits / 8;
  const UINT32 totalBytes = (totals->soundBits + totals->behaveBits) / 8;
  if (totalBytes == 0) return;
  REAL factor;
  if (totals->behaveBits > 8 && soundBytes < fileSize)
    factor = static_cast<REAL>(fileSize - soundBytes) / static_cast<REAL>(behaveBytes);
  else
    factor = static_cast<REAL>(fileSize) / static_cast<REAL>(totalBytes);
  uArray* rates = package->rates;
  for (INT32 i = 0; i < rates->numElems; ++i) {
    auto* elem = static_cast<blBitRateElem*>(rates->Ops()->GetElemPtr(rates, i));
    elem->behaveBits = static_cast<INT32>(static_cast<REAL>(elem->behaveBits) * factor);
  }
  if (totals->streamTime > kStreamMinSeconds) {
    const UINT32 seconds = static_cast<UINT32>(totals->streamTime);
    INT32 average = seconds ? static_cast<INT32>(totals->behaveBits / seconds) : 0;
    if (average > package->maxBehaveBitRate) average = package->maxBehaveBitRate;
    package->avgBehaveBitRate = static_cast<INT32>(static_cast<REAL>(average) * factor);
    package->maxBehaveBitRate = static_cast<INT32>(static_cast<REAL>(package->maxBehaveBitRate) * factor);
  }
}

// The framing's hook once the last block is written and the file's size is
// known: the rates scaled, and the head's bit rate of a stream without a
// directory (the peak sound rate and the average behaviour rate).
void StreamFinish(blStreamFileArgs* args) {
  auto* totals = static_cast<StreamBlockTotals*>(args->user);
  StreamScaleRates(totals, args->fileSize);
  blPackage* package = totals->package;
  args->linearBitRate = static_cast<UINT16>(package->maxSoundBitRate + package->avgBehaveBitRate);
}

// The package's name, for its messages.
std::string StreamPackageName(blPackage* self) {
  CHAR name[blNameSize] = {};
  self->Ops()->GetName(self, name);
  return name;
}

}  // namespace

namespace {

// What one stream save holds that its end lets go of.
struct StreamSaveState {
  blWebChunkRecord record;
  Pool* fresh = nullptr;  // the pool loaded afresh for the write
  fiFile* out = nullptr;  // the file while it is written
};

// The save's work under its error frame; a raise that returns (the frame
// already holds an error) ends it there.
void StreamSaveWork(blPackage* self, const CHAR* name, blSaveWebParms* parms, UINT32 version,
                    StreamSaveState* state) {
  Package* engine = self->mdpkg;
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  state->record.SetAside(engine);
  Pool* fresh = state->fresh = self->BlOps()->LoadChunk(self);
  if (!fresh) {
    exTHROW(exErrFileNotFound);
    return;
  }
  fresh->version = version;
  const blPackageMethods* ops = self->PkgOps();
  ops->FlattenBehaviors(self, fresh);
  ops->RemoveViews(self, fresh);
  ops->RemoveObjects(self, fresh, auGroundClass());
  ops->GatherComponents(self, fresh);
  auto* behavior = static_cast<Behavior*>(engine->Ops()->FindModel(engine, BeXformClass(), nullptr));
  if (!behavior) {
    ShowMessageF("There is no behavior in stream %s, nothing written", StreamPackageName(self).c_str());
    return;
  }
  const BOOL seekable = parms->streamPkg == self ? TRUE : FALSE;
  if (seekable && !parms->streamCmd[0]) {
    StreamPoolText(fresh, behavior->GetGeomTag(), parms->geomName, kStreamNameBytes);
    StreamPoolText(fresh, behavior->GetTag(), parms->behaveName, kStreamNameBytes);
  }
  if (spObjRefTable* refs = fresh->root1) refs->Ops()->BindWebRefs(refs);
  if (uArray* rates = self->rates)
    rates->Ops()->Truncate(rates, 0);
  else
    self->rates = NewArray(uArrayClassDesc(), PoolOf(self), 8, sizeof(blBitRateElem), 0);
  self->maxBehaveBitRate = self->avgBehaveBitRate = self->maxSoundBitRate = 0;
  if (!self->rates) {
    exTHROW(exErrOutOfMemory);
    return;
  }

  CHAR folder[blPathSize] = {};
  CHAR leaf[blPathSize] = {};
  if (files && files->Ops()->SplitPath(files, name, folder, leaf) >= 0 && folder[0])
    files->Ops()->CreateFolders(files, folder);
  state->out = files ? files->Ops()->OpenFile(files, name, fiModeWrite, 0) : nullptr;
  if (!state->out) {
    exSetErrorMessage(name);
    exTHROW(exErrOpenFailed);
    return;
  }
  const CHAR* components = nullptr;
  if (StrTable* table = self->components ? StrTableOfHandle(PoolOf(self), self->components) : nullptr)
    components = table->Ops()->GetPtr(table, self->components);
  StreamBlockTotals totals{self, behavior, seekable};
  blStreamFileArgs args{};
  args.version = version;
  args.seekable = seekable;
  args.durationMs = StreamDurationMs(behavior);
  args.components = components;
  args.writeBlock = StreamWriteBlock;
  args.user = &totals;
  args.finish = StreamFinish;
  blWriteStreamFile(state->out, fresh, &args);
  // A close that loses the last bytes fails the save.
  fiFile* written = state->out;
  state->out = nullptr;
  written->vtbl->Release(written);
  self->diskSize = args.fileSize;
  if (seekable) {
    parms->duration = args.durationMs;
    parms->bandwidth = args.bitRate * 1000;
  }
}

}  // namespace

BOOL blPackage::SaveAsStream(blPackage* self, const CHAR* name, blSaveWebParms* parms) {
  Package* engine = self->mdpkg;
  if (!engine || !engine->GetChunk() || !name || !parms) return FALSE;
  const UINT32 version = blWebPackageVersion(engine, parms);
  StreamSaveState state;
  BOOL ok = TRUE;
  exTRY {
    StreamSaveWork(self, name, parms, version, &state);
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    self->diskSize = 0;
    exPopTry(FALSE);
  }
  exEND
  if (state.out) blWebReleaseQuietly(state.out);
  blWebDropFresh(self, state.fresh);
  state.record.Restore();
  if (!ok) ShowMessageF("Error saving web file %s", name);
  return ok;
}

BOOL blPackage::CheckForNonSeekableTracks(blPackage* self) {
  Package* engine = self->mdpkg;
  if (!engine) return TRUE;
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return TRUE;
  std::vector<std::string> lines;
  if (auto* behavior = static_cast<Object*>(engine->Ops()->FindModel(engine, BeXformClass(), nullptr))) {
    mdTreeWalker walk(behavior, mdWalkStart | mdWalkChildren, nullptr);
    while (Object* object = walk.Next()) {
      TypeModel* types = GetTypeModel(object);
      if (!types) continue;
      CHAR className[blNameSize] = {};
      spClass* cls = object->GetClass();
      cls->vtbl->GetName(cls, className);
      const SymTok type = types->FindTypeByName(className);
      // The attribute stands on the class record the type names.
      CHAR value[kStreamAttrBytes];
      const BOOL canSeek =
          type && types->GetAttributeText(type, "aCanSeek", value, sizeof value) ? TRUE : FALSE;
      types->Release();
      if (canSeek) continue;
      CHAR objectName[blNameSize] = {};
      object->Ops()->GetName(object, objectName);
      CHAR line[2 * blNameSize + 2];
      std::snprintf(line, sizeof line, "%s\t%s", objectName, className);
      lines.emplace_back(line);
    }
  }
  self->BlOps()->UnloadChunk(self);
  if (lines.empty()) return TRUE;
  const blAppBuildAccess* app = blDoc::AppBuildAccess();
  if (!app || !app->StreamWarning) return TRUE;
  std::vector<const CHAR*> texts;
  for (const std::string& line : lines) texts.push_back(line.c_str());
  return app->StreamWarning(texts.data(), static_cast<INT32>(texts.size())) == blStreamWarningContinue
             ? TRUE
             : FALSE;
}
