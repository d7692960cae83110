// blPackage: the package item's life (its engine Package and chunk), its
// reading and its record grouped by kind, the nested loads of its pool, its
// status and its URL.
#include "builder/blPackage.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "builder/DxfReader.h"
#include "builder/blDoc.h"
#include "builder/blGeometry.h"
#include "builder/blScript.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auWaitCursor.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"
#include "script/scSymbol.h"

namespace {

// Gives a package item its engine Package, with a chunk and pool of its own in the project's file,
// and builds, names, saves and searches the items below it. The item reaches its engine side
// through mdpkg, and work on built objects goes between a LoadChunk and the UnloadChunk that gives
// the load back. Building walks the children in passes, scripts first, and reports through flags
// the caller owns. Adding and replacing files share one routine that either leaves a built item in
// the tree or releases it. Status and sizes are cached in the record, and an edit that dirties the
// package resets the status and disk size.
blPackage* PkgOf(spHandle* o) { return static_cast<blPackage*>(o); }

// The counter of default package names, shared by every package.
INT32 g_blPackageCounter = 0;

// The groups of HWrite, by the children's class names, in order; a child of
// no group is written after them. The last group is the scripts.
// clang-format off
const CHAR* const kBlWriteGroups[][2] = {
    {"blSound",    nullptr},
    {"blMaterial", nullptr},
    {"blBeTask",   nullptr},
    {"blPhoneme",  nullptr},
    {"blGeometry", "blBehavior"},
    {"blScript",   nullptr},
};
// clang-format on
constexpr INT32 kBlScriptGroup = 5;

// The project's engine Document: the one of the scratch package file that
// holds the document pool, where the package's engine Package lies; null
// without one.
Document* BlEngineDocument(Package* engine) {
  // PoolOf(engine) is the pool the Package object itself lies in, not the pool it loads (GetPool),
  // so this works while the package is unloaded.
  KepFile* file = engine ? PoolOf(engine)->file.get() : nullptr;
  return file ? file->document.get() : nullptr;
}

BOOL BlIsKind(frObject* item, const CHAR* className) { return IsKindNamed(item->GetClass(), className); }

// Answers 0 to 5 for a row of the table, the first match winning, and 6 for a child of no group: a
// blBehavior gives 4, a blScript gives 5. The literal 6 has to follow the number of rows, and
// HWrite's last pass relies on it too.
INT32 BlWriteGroupOf(frObject* child) {
  for (INT32 g = 0; g < 6; ++g)
    for (const CHAR* n : kBlWriteGroups[g])
      if (n && BlIsKind(child, n)) return g;
  return 6;
}

// Goes by the class name of the authoring unit, not by the item's own class; the comparison is
// exact, case included.
BOOL BlIsDigiModel(blObject* item) {
  CHAR name[blNameSize];
  item->BlOps()->GetAuClassName(item, name);
  return std::strcmp(name, "DigiModel") == 0;
}

// Where the engine Package keeps its flags word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr UINT32 kPackageFlagsOffset = offsetof(Package, pkgFlags);
#pragma GCC diagnostic pop

// A field of the package as a property descriptor of its own record.
moPropId BlPackageField(blPackage* self, UINT32 offset) {
  // The 4 is the field's size in bytes, so only a field of 32 bits, such as pkgFlags, may be
  // described this way.
  return moPropId{self, 0, offset, 4, 0, moptSimple};
}

// The property editor's flag for a package.
constexpr INT32 kBlEditPackage = 1;

// The window service handles the events waiting, between built items.
void BlHandlePendingEvents() {
  if (const blAppBuildAccess* app = blDoc::AppBuildAccess(); app && app->HandlePendingEvents)
    app->HandlePendingEvents();
}

// An item that did not build leaves the project: unbound, taken out and
// let go.
void BlDropItem(blObject* item) {
  // An item that never reached the tree skips the unbinding and detaching, but its reference is
  // let go all the same. The caller must not touch the item afterwards.
  if (item->Ops()->GetUpObj(item)) {
    item->Ops()->Unbind(item);
    attachInfo from{};
    item->Ops()->Detach(item, &from);
  }
  item->Ops()->Release(item);
}

// The undo history of the package's project, and the edits' recorder.
UndoHistory* BlHistory(blPackage* self) { return frObject::EditHistoryOf(self); }

// UIAddFile (old null) and UIReplaceFile: the item takes the path and the
// name made from it and goes into the tree (last in the package, or beside
// the item it replaces), then builds under an error frame of its own. Built,
// it stays as an undo step (a script keeps its pool loaded instead) and
// the item replaced is deleted as one; not built, it leaves the project
// again. An engine error is passed on once the item is gone, the undo
// group closed and the pool unloaded.
BOOL BlAddOrReplace(blPackage* self, blObject* item, const CHAR* path, blObject* old) {
  // Checked before the undo group opens and the pool loads, so a null item leaves nothing to
  // close.
  if (!item) return FALSE;
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = BlHistory(self);
  recorder.BeginGroup(history);
  // Loaded ahead of the error frame and held until the end, so the pool stays in place while the
  // item builds and while a failed one is taken out again. It may be null; the later uses check
  // for that.
  Pool* pool = self->BlOps()->LoadChunk(self);
  BOOL built = FALSE;
  exTRY {
    CHAR name[blNameSize];
    item->Ops()->FilenameToName(item, path, name);
    item->Ops()->SetFilename(item, path);
    item->Ops()->SetName(item, name);
    frObject* parent = old ? old->Ops()->GetUpObj(old) : static_cast<frObject*>(self);
    attachInfo at{parent, old ? old->Ops()->GetRightObj(old) : nullptr};
    item->Ops()->Attach(item, &at);
    item->Ops()->SetDirtyFlag(item, TRUE);
    item->Ops()->Bind(item);
    if (old) item->Ops()->SendUpdate(item, frUpdAttached, 0);
    built = item->BlOps()->Build(item) != nullptr;
    if (built && old) {
      // The insertion is recorded before the old item is cleared, both inside the group opened
      // above, so replacing counts as one undo step. The new item keeps the name made from its
      // path here; only a plain addition goes through ForceUniqueName.
      if (recorder.RecordInsert) recorder.RecordInsert(item);
      old->Ops()->UIClearPart(old, 1, -1);
    } else if (built) {
      // A script's object lives as long as its pool stays loaded.
      if (BlIsKind(item, "blScript"))
        item->BlOps()->LoadChunk(item);
      else if (recorder.RecordInsert)
        recorder.RecordInsert(item);
      // Needs the item in the tree already, because the name is compared with those of the other
      // items of its class in the package.
      item->Ops()->ForceUniqueName(item);
    }
    if (built) {
      // A plain addition is announced only now, once built. A replacement was announced before its
      // build, which is why its failure below has to send a detaching update.
      if (pool) pool->flags |= poolfChanged;
      if (!old) item->Ops()->SendUpdate(item, frUpdAttached, 0);
    }
  }
  // A raised error ends up on the same path as a build that answered null: built is FALSE, the
  // item is dropped, and the marked error goes on from exPopTry after the cleanup.
  exCATCH {
    built = FALSE;
    exMarkRethrow();
  }
  exEND
  if (!built) {
    // Takes back the attach update sent before the build. The parent test covers an error raised
    // before Attach, when there was nothing to announce.
    if (old && item->Ops()->GetUpObj(item)) item->Ops()->SendUpdate(item, frUpdDetaching, 0);
    BlDropItem(item);
  }
  recorder.EndGroup(history);
  if (pool) self->BlOps()->UnloadChunk(self);
  exPopTry(FALSE);
  return built;
}

}  // namespace

const blPackageMethods* blPackage::Methods() {
  // Built once, on the first call. It starts as a copy of blObject's table, so a slot not assigned
  // below keeps the base operation; a package slot beyond blObject's would stay null if it were
  // left out here.
  static const blPackageMethods* table = [] {
    blPackageMethods t{};
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Read = Read;
    t.HWrite = HWrite;
    t.SetDirtyFlag = SetDirtyFlag;
    t.Bind = Bind;
    t.Unbind = Unbind;
    t.GetDiskSize = GetDiskSize;
    t.LoadChunk = LoadChunk;
    t.UnloadChunk = UnloadChunk;
    t.BuildPackage = BuildPackage;
    t.FindPrevious = FindPrevious;
    t.CheckStatus = CheckStatus;
    t.ForceUnloadChunk = ForceUnloadChunk;
    t.SaveChunk = SaveChunk;
    t.SaveSourceFiles = SaveSourceFiles;
    t.FindObjectName = FindObjectName;
    t.FindObjectId = FindObjectId;
    t.FindMaterialFile = FindMaterialFile;
    t.ChangeRefNames = ChangeRefNames;
    t.GetPackageSize = GetPackageSize;
    t.UIToggleStream = UIToggleStream;
    t.UIToggleCache = UIToggleCache;
    t.UISetURL = UISetURL;
    t.GetURL = GetURL;
    t.BuildObject = BuildObject;
    t.SaveAsWeb = SaveAsWeb;
    t.SaveAsStream = SaveAsStream;
    t.CheckForNonSeekableTracks = CheckForNonSeekableTracks;
    t.UpdateWebSize = UpdateWebSize;
    t.UISaveWeb = UISaveWeb;
    t.FlattenBehaviors = FlattenBehaviors;
    t.RemoveViews = RemoveViews;
    t.RemoveObjects = RemoveObjects;
    t.GatherComponents = GatherComponents;
    t.UIAddFile = UIAddFile;
    t.UIReplaceFile = UIReplaceFile;
    t.UINewGeometry = UINewGeometry;
    t.ImportDXF = ImportDXF;
    t.RecompileScripts = RecompileScripts;
    t.AddScript = AddScript;
    t.EditProperties = EditProperties;
    return MakeStaticTable(t);
  }();
  return table;
}

// Creates the engine Package in the same pool as the item, then gives it a new pool and a chunk
// for that pool in the home pool's file. Without a file the engine Package exists but has no
// chunk.
void blPackage::Init(spHandle* self) {
  frObject::Init(self);
  blPackage* package = PkgOf(self);
  Pool* home = PoolOf(package);
  spClass* packageClass = PackageClass();
  auto* engine = static_cast<Package*>(packageClass->vtbl->New(packageClass, home));
  // The names are raised past those the project's engine Document knows.
  Document* document = BlEngineDocument(engine);
  // The counter only goes up, so a number passed over is not tried again: with the counter at 0
  // and "Package1" and "Package2" known to the Document, the new item becomes "Package3". Without
  // a Document the first number is taken.
  CHAR name[blNameSize];
  do {
    std::snprintf(name, sizeof name, "Package%d", ++g_blPackageCounter);
  } while (document && document->Ops()->FindPackageName(document, name));
  package->Ops()->SetName(package, name);
  if (engine) {
    engine->Ops()->SetName(engine, name);
    if (KepFile* file = home->file) {
      if (Pool* pool = file->vtbl->NewPool(file)) {
        // The chunk is made for the new pool and set before the pool itself, so the Package knows
        // where its pool belongs in the file by the time it holds it.
        engine->SetChunk(file->vtbl->AddChunk(file, pool));
        // The pool's reference from NewPool becomes the Package's own.
        engine->SetPool(pool);
        // Entered as one held reference without adding another. Releasing the pool here as well
        // would take away the reference the Package counts on.
        mmSetHeldReferences(engine, pool, 1);
        pool->flags |= poolfChanged;
      }
    }
  }
  package->mdpkg = engine;
  package->status = blPkgUnchecked;
  package->pkgFlags = 0;
  package->myurl = 0;
}

// The order matters: ForceUnloadChunk needs the chunk to find a cached pool, so the chunk is
// deleted after it, and the base disposal comes last because the steps before it still read the
// record.
void blPackage::Dispose(spHandle* self) {
  blPackage* package = PkgOf(self);
  package->PkgOps()->ForceUnloadChunk(package);
  if (Package* engine = package->mdpkg) {
    KepFile* file = PoolOf(engine)->file;
    if (file && engine->GetChunk()) file->vtbl->DeleteChunk(file, engine->GetChunk());
  }
  frObject::Dispose(self);
}

// The base reading comes first, since the name and pkgFlags used below come from the record.
// Reading is no edit, so the dirty flag is cleared, and the unchecked status makes the next
// CheckStatus compare the children afresh.
INT32 blPackage::Read(frObject* self, ReadArgs* args) {
  const INT32 result = blObject::Read(self, args);
  blPackage* package = PkgOf(self);
  if (uArray* rates = package->rates) rates->Ops()->Truncate(rates, 0);
  package->frameFlags &= ~ffDirty;
  package->status = blPkgUnchecked;
  if (Package* engine = package->mdpkg) {
    CHAR name[blNameSize];
    package->Ops()->GetName(package, name);
    // The engine Package takes over the name just read. The main mark is only ever set here; a
    // record without blPkgfMain does not clear it.
    engine->Ops()->SetName(engine, name);
    if (package->pkgFlags & blPkgfMain) engine->SetMain();
  }
  return result;
}

// Writes the package's own record, then its children nested between the same tags. Seven passes
// over the children give the grouping while keeping tree order inside a group: script A, sound B,
// sound C are written as B, C, A. A child without ffFileWrite is left out.
INT32 blPackage::HWrite(frObject* self, WriteArgs* args) {
  self->Ops()->WriteTagBegin(self, args);
  self->Ops()->Write(self, args);
  for (INT32 g = 0; g <= 6; ++g)
    for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
      if (BlWriteGroupOf(c) == g && (c->frameFlags & ffFileWrite)) c->Ops()->HWrite(c, args);
  self->Ops()->WriteTagEnd(self, args);
  return 0;
}

// The cached size and status are reset before the base is asked, so they go even when the base
// changes nothing, as for an item that is dirty already. Clearing the flag does not bring them
// back.
void blPackage::SetDirtyFlag(frObject* self, BOOL dirty) {
  if (dirty) {
    PkgOf(self)->diskSize = 0;
    PkgOf(self)->status = blPkgOutOfDate;
  }
  blObject::SetDirtyFlag(self, dirty);
}

// Attaches the engine Package only if the Document is not its parent yet, so binding again does
// not attach it twice.
void blPackage::Bind(frObject* self) {
  Package* engine = PkgOf(self)->mdpkg;
  Document* document = BlEngineDocument(engine);
  if (engine && document && engine->GetParent() != document) engine->Ops()->Attach(engine, document);
  frObject::Bind(self);
}

// The engine Package leaves its Document but stays in mdpkg, so a later Bind can attach it again.
void blPackage::Unbind(frObject* self) {
  blPackage* package = PkgOf(self);
  if (Package* engine = package->mdpkg)
    if (engine->GetParent()) engine->Ops()->Detach(engine);
  package->BlOps()->BreakDepends(package);
}

// Reads the cached value only; it is 0 after an edit, because SetDirtyFlag clears it.
UINT32 blPackage::GetDiskSize(blObject* self) { return PkgOf(self)->diskSize; }

// Loads nest: each call that answers a pool is owed one UnloadChunk. The answer is null without an
// engine Package. An item's own LoadChunk loads its package's pool as well, so the items' loads
// count here too.
Pool* blPackage::LoadChunk(blObject* self) {
  Package* engine = PkgOf(self)->mdpkg;
  return engine ? engine->Ops()->LoadChunk(engine) : nullptr;
}

void blPackage::UnloadChunk(blObject* self) {
  if (Package* engine = PkgOf(self)->mdpkg) engine->Ops()->UnloadChunk(engine);
}

// Both flags belong to the caller and are only ever set to FALSE here, so they must hold TRUE
// before the first call. Passing the same flags for several packages adds up their failures: a
// scriptsOk that arrives FALSE lets this package build its scripts but nothing else.
void blPackage::BuildPackage(blPackage* self, BOOL* scriptsOk, BOOL* buildOk) {
  blObject::ReportCall("BuildPackage", self);
  if (!self->BlOps()->LoadChunk(self)) return;
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  // The next sibling is read after the visit, so a visitor must leave its item in the tree.
  // Children that are not builder items are passed over.
  auto each = [&](auto&& visit) {
    for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
      if (blObject::IsItem(c)) visit(static_cast<blObject*>(c));
  };
  // Every script is tried even after one has failed, unlike in RecompileScripts. Build is called
  // directly, so a failing script does not get BuildObject's "Could not build" line.
  each([&](blObject* item) {
    if (BlWriteGroupOf(item) != kBlScriptGroup) return;
    BlHandlePendingEvents();
    if (doc) blDoc::SelectBuildObject(doc, item);
    if (!item->BlOps()->Build(item)) *scriptsOk = *buildOk = FALSE;
  });
  if (*scriptsOk) {
    auto media = [](blObject* item) {
      return BlIsKind(item, "blMaterial") || BlIsKind(item, "blSound") || BlIsKind(item, "blPhoneme");
    };
    each([&](blObject* item) {
      if (media(item) && !self->PkgOps()->BuildObject(self, item)) *buildOk = FALSE;
    });
    // Any item that fails fails the build; the others are built all the
    // same.
    each([&](blObject* item) {
      // Only a DigiModel without an engine object is built; one that has its object is left as it
      // is. GetObject can answer here because the pool was loaded at the start.
      if (BlIsDigiModel(item) && !item->BlOps()->GetObject(item) && !self->PkgOps()->BuildObject(self, item))
        *buildOk = FALSE;
    });
    // Takes what the earlier passes did not claim. The three tests mirror those passes, so a new
    // pass needs its exclusion here or its items build twice.
    each([&](blObject* item) {
      if (!media(item) && BlWriteGroupOf(item) != kBlScriptGroup && !BlIsDigiModel(item) &&
          !self->PkgOps()->BuildObject(self, item))
        *buildOk = FALSE;
    });
  }
  // Must come before UnloadChunk, as it marks only a pool that is loaded. It also runs after
  // failures, so what did build is kept.
  self->PkgOps()->SaveChunk(self);
  self->BlOps()->UnloadChunk(self);
}

// With children A and B, B answers A, while A, having nothing to its left, answers the package
// itself. Null means that the item is not a direct child of this package.
blObject* blPackage::FindPrevious(blPackage* self, blObject* item) {
  if (!item || item->Ops()->GetUpObj(item) != self) return nullptr;
  frObject* left = item->Ops()->GetLeftObj(item);
  return left ? static_cast<blObject*>(left) : self;
}

// The answer is kept until Read or a dirtying edit resets it. One child whose stored modTime
// differs from its GetCRC makes the package out of date; a package without children is up to date.
UINT32 blPackage::CheckStatus(blPackage* self) {
  if (self->status != blPkgUnchecked) return self->status;
  UINT32 status = blPkgUpToDate;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (c->modTime != c->Ops()->GetCRC(c)) status = blPkgOutOfDate;
  self->status = status;
  return status;
}

// Gives back however many nested loads are open, so pointers into the pool must not be used
// afterwards. The loop ends when the engine Package no longer has a pool.
void blPackage::ForceUnloadChunk(blPackage* self) {
  Package* engine = self->mdpkg;
  if (!engine) return;
  if (engine->GetPool()) {
    while (engine->GetPool()) engine->Ops()->UnloadChunk(engine);
    return;
  }
  // With no load open, the file may still keep a pool for the chunk; that one is released through
  // the file.
  KepFile* file = PoolOf(engine)->file;
  Pool* cached = file && engine->GetChunk() ? file->vtbl->FindChunkPool(file, engine->GetChunk()) : nullptr;
  if (cached) file->vtbl->ReleasePool(file, cached);
}

// Writes nothing itself: it marks the loaded pool as changed. A package that is not loaded is left
// alone.
void blPackage::SaveChunk(blPackage* self) {
  Package* engine = self->mdpkg;
  if (Pool* pool = engine ? engine->GetPool() : nullptr) pool->flags |= poolfChanged;
}

// The pool is kept loaded over the whole walk, since the items save from units that live in it.
// Without a pool no folder is made.
void blPackage::SaveSourceFiles(blPackage* self, const CHAR* basePath, UINT32 flags) {
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return;
  CHAR name[blNameSize];
  self->Ops()->GetName(self, name);
  CHAR base[blPathSize];
  // No separator is put in between, so basePath has to end with one: "C:\proj\" and "Main" give
  // "C:\proj\Main", while "C:\proj" would give "C:\projMain". A null basePath leaves the bare
  // name.
  std::snprintf(base, sizeof base, "%s%s", basePath ? basePath : "", name);
  if (fiSys* files = HostOfPool(PoolOf(self)) ? HostOfPool(PoolOf(self))->GetFiSys() : nullptr)
    files->Ops()->CreateFolders(files, base);
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    if (!blObject::IsItem(c)) continue;
    auto* item = static_cast<blObject*>(c);
    // blObject's own SaveSourceFile answers TRUE even when it writes nothing, so an item that
    // keeps it is enough to mark the pool changed.
    if (item->BlOps()->SaveSourceFile(item, base, flags)) pool->flags |= poolfChanged;
  }
  self->BlOps()->UnloadChunk(self);
}

// Finds the first child in tree order whose name matches exactly, case included. cls is tested
// against the class of the built engine object, not of the item; a null cls accepts any class, and
// a null name finds nothing.
blObject* blPackage::FindObjectName(blPackage* self, spClass* cls, const CHAR* name) {
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    if (!blObject::IsItem(c)) continue;
    auto* item = static_cast<blObject*>(c);
    CHAR own[blNameSize];
    item->Ops()->GetName(item, own);
    if (!name || std::strcmp(own, name) != 0) continue;
    spClass* objectClass = item->BlOps()->GetObjectClass(item);
    if (!cls || (objectClass && objectClass->vtbl->IsAEx(objectClass, cls))) return item;
  }
  return nullptr;
}

// The id should not be 0: itsId is 0 for an item without a built object, so 0 would find the first
// of those.
blObject* blPackage::FindObjectId(blPackage* self, UINT32 id) {
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c))
    if (blObject::IsItem(c) && static_cast<blObject*>(c)->itsId == id) return static_cast<blObject*>(c);
  return nullptr;
}

// A unit that is found lives in the package's pool, so the load is left open and the caller owes
// one UnloadChunk. When null is answered, the load has been given back already.
auObject* blPackage::FindMaterialFile(blPackage* self, const CHAR* path, auObject* ignore) {
  if (!self->BlOps()->LoadChunk(self)) return nullptr;
  // ignore is compared by its engine object, so a material can look for another one with the same
  // file without finding itself.
  spHandle* ignored = ignore ? ignore->itsMdObj.get() : nullptr;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    if (!BlIsKind(c, "blMaterial")) continue;
    auto* item = static_cast<blObject*>(c);
    CHAR file[blPathSize];
    item->Ops()->GetFilename(item, file);
    spHandle* object = item->BlOps()->GetObject(item);
    if (!blSamePath(file, path) || !object || object == ignored) continue;
    if (auObject* unit = item->BlOps()->GetAuObject(item)) return unit;  // the pool stays loaded
  }
  self->BlOps()->UnloadChunk(self);
  return nullptr;
}

// Renames inside the pool's table of object references, for references of class cls. The pool is
// marked changed whether or not a reference matched.
void blPackage::ChangeRefNames(blPackage* self, blPackage*, spClass* cls, const CHAR* oldName,
                               const CHAR* newName) {
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return;
  if (spObjRefTable* refs = ObjRefTableOfPool(pool)) refs->Ops()->ChangeRefNames(refs, cls, oldName, newName);
  pool->flags |= poolfChanged;
  self->BlOps()->UnloadChunk(self);
}

// The sum is cached in instanceSize, where 0 stands for not computed, so a package whose sum is 0
// is walked again on each call. Items built to 1200 and 300 bytes give 1500; one without an engine
// object adds nothing.
UINT32 blPackage::GetPackageSize(blPackage* self) {
  if (self->instanceSize) return self->instanceSize;
  if (!self->BlOps()->LoadChunk(self)) return 0;
  UINT32 size = 0;
  for (frObject* c = self->Ops()->GetDownObj(self); c; c = c->Ops()->GetRightObj(c)) {
    if (!blObject::IsItem(c)) continue;
    auto* item = static_cast<blObject*>(c);
    spHandle* object = item->BlOps()->GetObject(item);
    if (!object) continue;
    // Refreshes buildSize from the object first, so the sum does not rest on an older value.
    item->BlOps()->SetBuildSize(item, object);
    size += item->buildSize;
  }
  self->BlOps()->UnloadChunk(self);
  self->instanceSize = size;
  return size;
}

// The flipped flag word goes through UISetProp instead of being stored directly, so the change is
// handled as a property edit.
void blPackage::UIToggleStream(blPackage* self) {
  moPropId id = BlPackageField(self, blPkgFlagsOffset);
  const UINT32 flags = self->pkgFlags ^ blPkgfStream;
  self->Ops()->UISetProp(self, &id, &flags, frUpdPropChanged);
}

// The cache choice is held twice, in the item's flags and in the engine Package's; both edits
// share one group so that they belong to one step.
void blPackage::UIToggleCache(blPackage* self) {
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  if (recorder.BeginGroup) recorder.BeginGroup(history);
  moPropId id = BlPackageField(self, blPkgFlagsOffset);
  const UINT32 flags = self->pkgFlags ^ blPkgfCache;
  self->Ops()->UISetProp(self, &id, &flags, frUpdPropChanged);
  if (Package* engine = self->mdpkg) {
    moPropId engineId{engine, 0, kPackageFlagsOffset, 4, 0, moptSimple};
    // pkgFlags is read again after the first UISetProp and so holds the new choice. The engine's
    // bit is set or cleared to match, not flipped, which brings the two into line even if they
    // differed before.
    const UINT32 engineFlags =
        (self->pkgFlags & blPkgfCache) ? (engine->pkgFlags | pkgfCache) : (engine->pkgFlags & ~pkgfCache);
    self->Ops()->UISetProp(self, &engineId, &engineFlags, frUpdPropChanged);
  }
  if (recorder.EndGroup) recorder.EndGroup(history);
}

// The item goes last in the package whatever the fourth argument is. On FALSE it has been released
// and must not be used again.
BOOL blPackage::UIAddFile(blPackage* self, blObject* item, const CHAR* path, blObject*) {
  return BlAddOrReplace(self, item, path, nullptr);
}

BOOL blPackage::UIReplaceFile(blPackage* self, blObject* item, const CHAR* path, blObject* old) {
  return BlAddOrReplace(self, item, path, old);
}

void blPackage::UISetURL(blPackage*, const CHAR*) {}

// Shows the pool's geometry model: the application is told first, if there is one, and the viewer
// is made either way.
void blPackage::UINewGeometry(blPackage* self) {
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return;
  if (auModel* model = blGeometry::GetGeometryModel(pool)) {
    if (const blAppAccess* app = GetBuilderAppAccess(); app && app->Notify)
      app->Notify(blNoticeOpenModel, model);
    model->Ops()->MakeViewer(model);
  }
  self->BlOps()->UnloadChunk(self);
}

// The update that tells a model's windows its contents changed.
constexpr INT32 kUpdModelChanged = 4;

// The file is opened before the undo group begins, so a path that does not open leaves no empty
// group behind.
void blPackage::ImportDXF(blPackage* self, const CHAR* path) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  fiFile* stream = files && path ? files->Ops()->OpenFile(files, path, fiModeRead, 0) : nullptr;
  if (!stream) return;
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  recorder.BeginGroup(history);
  std::unique_ptr<frSelect> made(new frSelect);
  // Declared outside the error frame so that the cleanup after it can tell whether the load took
  // place.
  Pool* pool = nullptr;
  exTRY {
    auWaitCursor wait(self);
    pool = self->BlOps()->LoadChunk(self);
    auModel* model = pool && made ? blGeometry::GetGeometryModel(pool) : nullptr;
    if (model) {
      ReadDxf(model, stream, model, made.get());
      // A file that yields no objects leaves the selection alone and opens no viewer.
      if (made->Count() > 0) {
        if (blDoc* doc = self->BlOps()->GetBlDoc(self)) {
          doc->DocOps()->ClearSelect(doc);
          doc->DocOps()->AddSelectList(doc, made.get());
        }
        model->Ops()->SendUpdate(model, kUpdModelChanged, 0);
        if (const blAppAccess* app = GetBuilderAppAccess(); app && app->Notify)
          app->Notify(blNoticeOpenModel, model);
        model->Ops()->MakeViewer(model);
      }
    }
  }
  // The error is only marked here. The pool, undo group, stream and selection list are let go
  // below, before exPopTry passes it on; anything added to the cleanup belongs before that call
  // too.
  exCATCH {
    exMarkRethrow();
  }
  exEND
  if (pool) self->BlOps()->UnloadChunk(self);
  recorder.EndGroup(history);
  stream->vtbl->Release(stream);
  made.reset();
  exPopTry(FALSE);
}

// Without a pool there is nothing to recompile, which counts as success. The two unnamed arguments
// play no part.
BOOL blPackage::RecompileScripts(blPackage* self, uArray*, const CHAR*) {
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return TRUE;
  // The package's scripts declare their classes anew into a new table.
  if (scSymbol* table = PoolSymbolTable(pool)) {
    // root3 is cleared right after the release so that the scripts' builds do not meet the
    // released table.
    table->vtbl->Release(table);
    pool->root3 = nullptr;
  }
  BOOL built = TRUE;
  // Stops at the first script that fails. The old symbol table is gone by then, and
  // blPkgfScriptDirty stays set, so the package still counts as needing a recompile.
  for (frObject* c = self->Ops()->GetDownObj(self); c && built; c = c->Ops()->GetRightObj(c))
    if (BlWriteGroupOf(c) == kBlScriptGroup)
      built = static_cast<blObject*>(c)->BlOps()->Build(static_cast<blObject*>(c)) != nullptr;
  if (built) {
    pool->flags |= poolfChanged;
    self->pkgFlags &= ~static_cast<UINT32>(blPkgfScriptDirty);
  }
  self->BlOps()->UnloadChunk(self);
  return built;
}

// Looks for a script file by its bare name, makes a blScript for it and adds it to the package
// like any other file. Null means that no file was found or that the script did not build.
blObject* blPackage::AddScript(blPackage* self, const CHAR* folder, const CHAR* name, blObject* previous) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files || !name || !name[0]) return nullptr;
  CHAR scriptFolder[blPathSize] = "";
  if (BuilderPrefs* prefs = BuilderPrefs::Of(host)) prefs->GetScriptPath(scriptFolder);
  CHAR programFolder[blPathSize] = "";
  files->Ops()->GetProgramFolder(files, programFolder);
  // The folder's tree, the script folder's, then the program's folder; the
  // name as ".ksc" first, then as ".tav".
  CHAR path[blPathSize] = "";
  BOOL onScriptPath = FALSE;
  BOOL found = FALSE;
  // The extension is the outer loop, so for "door" a "door.ksc" in the program's folder wins over
  // a "door.tav" in the given folder.
  for (const CHAR* extension : {".ksc", ".tav"}) {
    CHAR file[blPathSize];
    // A name too long for the buffer is refused, not cut: 255 characters and the extension fit
    // with the terminator, 256 do not.
    if (std::snprintf(file, sizeof file, "%s%s", name, extension) >= static_cast<int>(sizeof file))
      return nullptr;
    if (folder && folder[0] && files->Ops()->FindFileInTree(files, path, folder, file)) {
      found = TRUE;
    } else if (scriptFolder[0] && files->Ops()->FindFileInTree(files, path, scriptFolder, file)) {
      // onScriptPath is set for a hit in the script folder or the program's folder, but not for
      // one in the folder passed in.
      found = onScriptPath = TRUE;
    } else if (programFolder[0]) {
      files->Ops()->JoinPath(files, path, programFolder, file);
      found = onScriptPath = files->Ops()->IsFile(files, path);
    }
    if (found) break;
  }
  if (!found) return nullptr;
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  spClassTable* classes = host->GetSpClassTable();
  spClass* cls = classes ? classes->Ops()->FindClassByName(classes, "blScript") : nullptr;
  if (!cls || !doc) return nullptr;
  // Made in the document's pool, where the project items live, not in the package's pool, which
  // holds built objects.
  auto* script = static_cast<blScript*>(cls->vtbl->New(cls, PoolOf(doc)));
  if (!script || !blScript::IsScript(script)) return nullptr;
  // Has to be set before UIAddFile, which builds the script at once.
  script->onScriptPath = onScriptPath;
  // UIAddFile ignores previous, so the script goes last. If it fails, the script has been released
  // already, hence null and not the pointer. If it succeeds, the load taken for the script stays
  // open.
  return self->PkgOps()->UIAddFile(self, script, path, previous) ? script : nullptr;
}

void blPackage::EditProperties(blObject* self) {
  if (const blAppBuildAccess* app = blDoc::AppBuildAccess(); app && app->EditProperties)
    app->EditProperties(self, kBlEditPackage);
}

// Null when no URL is set or the handle's string table cannot be found.
const CHAR* blPackage::GetURL(blPackage* self) {
  if (!self->myurl) return nullptr;
  StrTable* table = StrTableOfHandle(PoolOf(self), self->myurl);
  return table ? table->Ops()->GetPtr(table, self->myurl) : nullptr;
}

// Pending events are handled and the item is selected before its build, so the user can follow the
// progress. A failure is printed and answered as FALSE, and the item stays in the project, unlike
// one that fails while being added.
BOOL blPackage::BuildObject(blPackage* self, blObject* item) {
  BlHandlePendingEvents();
  if (blDoc* doc = self->BlOps()->GetBlDoc(self)) blDoc::SelectBuildObject(doc, item);
  if (item->BlOps()->Build(item)) return TRUE;
  CHAR name[blNameSize];
  CHAR file[blPathSize];
  CHAR packageName[blNameSize];
  item->Ops()->GetName(item, name);
  item->Ops()->GetFilename(item, file);
  self->Ops()->GetName(self, packageName);
  OutputPrintf(HostOfPool(PoolOf(self)), "Could not build %s from file %s in package %s\n", name, file,
               packageName);
  return FALSE;
}

BOOL blPackage::IsPackage(const frObject* object) { return object && object->IsAFast(blPackageClass()); }

// Made on first use and kept. The parent is given by name and then linked directly through
// blObjectClass(), which makes sure the base descriptor exists.
spClass* blPackageClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blPackage::Methods(), "blPackage", "blObject", sizeof(blPackage), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
