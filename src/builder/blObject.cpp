// blObject: the project tree links, the item's names in its own pool, the
// engine object found by itsId in the package's pool, the source file's
// save, copy, collect and temporary places, the search for a moved file and
// the unique names.
#include "builder/blObject.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auObject.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "platform/win/FolderListings.h"

namespace {

blCallSink g_blCallSink = nullptr;
const blAppAccess* g_blAppAccess = nullptr;

blObject* BlItemOf(frObject* o) { return static_cast<blObject*>(o); }

// The handle of text in the string table of the object's pool; 0 for an
// empty text or when the table cannot take it.
strHandle BlItemAddString(frObject* self, const CHAR* text) {
  if (!text || !text[0]) return 0;
  StrTable* table = StrTableOfPool(PoolOf(self));
  strHandle h = 0;
  if (table) table->Ops()->Add(table, text, &h);
  return h;
}

// Copies the text of a handle of the object's pool, cut to size.
void BlItemGetString(frObject* self, strHandle h, CHAR* out, INT32 size) {
  out[0] = 0;
  if (h) PoolStringText(PoolOf(self), h, out, size);
}

fiSys* BlFilesOf(frObject* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  return host ? host->GetFiSys() : nullptr;
}

spClass* BlFindClass(frObject* self, const CHAR* name) {
  spInstance* host = HostOfPool(PoolOf(self));
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes && name[0] ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// Copies text into out (size bytes), cut.
void BlCopy(CHAR* out, const CHAR* text, INT32 size) {
  std::snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
}

// folder + '\' + name into out (blPathSize); a folder that ends in a
// separator takes none.
void BlJoin(CHAR* out, const CHAR* folder, const CHAR* name) {
  const size_t n = std::strlen(folder);
  const bool sep = n == 0 || folder[n - 1] == '\\' || folder[n - 1] == '/';
  std::snprintf(out, blPathSize, "%s%s%s", folder, sep ? "" : "\\", name);
}

// The file part of a path (after the last '\', '/' or ':').
const CHAR* BlFilePart(const CHAR* path) {
  const CHAR* leaf = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  return leaf;
}

// The folder part of a path, without its last separator, into out.
void BlFolderPart(const CHAR* path, CHAR* out) {
  BlCopy(out, path, blPathSize);
  CHAR* leaf = const_cast<CHAR*>(BlFilePart(out));
  if (leaf > out) --leaf;
  *leaf = 0;
}

// The folders a project read has listed, kept for that read alone: a
// project's items name thousands of files in a few folders, and asking for
// each file's status costs far more than reading each folder once. A file
// the listing does not show as a plain file is asked for itself, so a file
// put in place since the listing is found all the same.
struct BlReadListings {
  UINT32 read = 0;  // frReadSerial of the read they belong to
  platform::FolderListings folders;
};
thread_local BlReadListings t_blReadListings;

// Forgets the read's listings: files listed may have gone since.
void BlForgetListings() {
  t_blReadListings.read = 0;
  t_blReadListings.folders.Clear();
}

// Whether path names a file. While a project is read, the listing of its
// folder can tell, when the file service is the platform's own.
BOOL BlExists(fiSys* files, const CHAR* path) {
  if (!files || !path[0]) return FALSE;
  if (const UINT32 read = frReadSerial(); read && files->Ops()->IsFile == &fiSys::IsFile) {
    if (t_blReadListings.read != read) {
      BlForgetListings();
      t_blReadListings.read = read;
    }
    if (t_blReadListings.folders.HasFile(path)) return TRUE;
  }
  return files->Ops()->IsFile(files, path);
}

// The item whose Read is in progress on this thread: its file name is the
// one just read, and the time a setting of the same name would take is
// cleared when the Read ends.
thread_local blObject* t_blItemReading = nullptr;

// The item takes the file name path, as SetFilename. Setting the name an
// item has just read again would change only its time, which its Read
// clears after: that is left out, unless an item kind sets names its own way.
void BlTakeReadName(blObject* self, const CHAR* path) {
  if (self == t_blItemReading && self->Ops()->SetFilename == &blObject::SetFilename) {
    CHAR current[blPathSize];
    self->Ops()->GetFilename(self, current);
    if (std::strcmp(current, path) == 0) return;
  }
  self->Ops()->SetFilename(self, path);
}

// The items of the subtree under scope (scope excluded), depth first.
template <class F>
void BlForEachBelow(frObject* scope, F&& visit) {
  for (frObject* o = scope->Ops()->GetDownObj(scope); o; o = o->Ops()->GetRightObj(o)) {
    if (!blObject::IsItem(o)) continue;
    visit(BlItemOf(o));
    BlForEachBelow(o, visit);
  }
}

// The scope of unique names: the document for packages and groups, else the
// package.
frObject* BlNameScope(blObject* self) {
  const BOOL top = blPackage::IsPackage(self) || blGroup::IsGroup(self);
  if (top) return self->BlOps()->GetBlDoc(self);
  blPackage* package = self->BlOps()->GetBlPackage(self);
  return package == self ? nullptr : package;
}

// Where an entry of a reference table keeps its bound target.
constexpr size_t kBlRefTargetOffset = offsetof(ObjRefRec, itsHandle);

// The kinds of file each item class reads, by the class's name.
struct BlFileTypes {
  const CHAR* cls;
  const CHAR* types;  // extensions separated by blanks
};
// clang-format off
constexpr BlFileTypes kBlFileTypes[] = {
    {"blGeometry", ".mdl"},
    {"blBehavior", ".bvr"},
    {"blSound",    ".aif .wav .mid .avi .mp3"},
    {"blMaterial", ".ras .mdl"},
    {"blScript",   ".ksc"},
    {"blBeTask",   ".tsk"},
    {"blPhoneme",  ".phn"},
};
// clang-format on

}  // namespace

BOOL blSamePath(const CHAR* a, const CHAR* b) { return fiSys::ComparePaths(nullptr, a, b) == 0; }

void SetBuilderAppAccess(const blAppAccess* access) { g_blAppAccess = access; }
const blAppAccess* GetBuilderAppAccess() { return g_blAppAccess; }

const blObjectMethods* blObject::Methods() {
  static const blObjectMethods* table = [] {
    blObjectMethods t{};
    static_cast<frObjectMethods&>(t) = *frObject::Methods();
    t.Read = Read;
    t.Unbind = Unbind;
    t.SetDirtyFlag = SetDirtyFlag;
    t.GetName = GetName;
    t.SetName = SetName;
    t.SetFilename = SetFilename;
    t.SetUpObj = [](frObject* self, frObject* o) { BlItemOf(self)->up = o; };
    t.SetDownObj = [](frObject* self, frObject* o) { BlItemOf(self)->down = o; };
    t.SetRightObj = [](frObject* self, frObject* o) { BlItemOf(self)->right = o; };
    t.SetLeftObj = [](frObject* self, frObject* o) { BlItemOf(self)->left = o; };
    t.GetUpObj = [](frObject* self) -> frObject* { return BlItemOf(self)->up; };
    t.GetDownObj = [](frObject* self) -> frObject* { return BlItemOf(self)->down; };
    t.GetRightObj = [](frObject* self) -> frObject* { return BlItemOf(self)->right; };
    t.GetLeftObj = [](frObject* self) -> frObject* { return BlItemOf(self)->left; };
    t.ForceUniqueName = ForceUniqueName;
    t.UIMove = UIMove;
    t.Build = Build;
    t.LoadFile = LoadFile;
    t.BuildFile = BuildFile;
    t.GetDiskSize = GetDiskSize;
    t.SaveSourceFile = SaveSourceFile;
    t.CopySourceFile = CopySourceFile;
    t.GetSourceFilename = GetSourceFilename;
    t.GetCollectFolder = GetCollectFolder;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.GetSubFolder = GetSubFolder;
    t.ResolveFile = ResolveFile;
    t.SetReadFilename = SetReadFilename;
    t.SetObjectClassName = SetObjectClassName;
    t.GetObjectClassName = GetObjectClassName;
    t.GetObjectClass = GetObjectClass;
    t.SetAuClassName = SetAuClassName;
    t.GetAuClassName = GetAuClassName;
    t.GetAuClass = GetAuClass;
    t.GetObject = GetObject;
    t.SetObject = SetObject;
    t.LoadObject = LoadObject;
    t.LoadAuObject = LoadAuObject;
    t.GetAuObject = GetAuObject;
    t.LoadChunk = LoadChunk;
    t.UnloadChunk = UnloadChunk;
    t.GetBlDoc = GetBlDoc;
    t.GetBlPackage = GetBlPackage;
    t.UIMoveToNewPackage = UIMoveToNewPackage;
    t.BreakDepends = BreakDepends;
    t.IsWorld = IsWorld;
    t.SetBuildSize = SetBuildSize;
    t.CountDependencies = CountDependencies;
    t.EditProperties = EditProperties;
    t.GetFolderFilename = GetFolderFilename;
    t.DisposeObject = DisposeObject;
    t.SaveTempFile = SaveTempFile;
    t.LoadTempFile = LoadTempFile;
    t.GetTempFolder = GetTempFolder;
    return MakeStaticTable(t);
  }();
  return table;
}

// --- frObject overrides ----------------------------------------------------

INT32 blObject::Read(frObject* self, ReadArgs* args) {
  const INT32 result = frObject::Read(self, args);
  blObject* item = BlItemOf(self);
  // The id read names no object of this project's pools.
  item->itsId = 0;
  CHAR path[blPathSize];
  item->Ops()->GetFilename(item, path);
  if (path[0]) {
    struct Reading {
      blObject* before;
      explicit Reading(blObject* now) : before(t_blItemReading) { t_blItemReading = now; }
      ~Reading() { t_blItemReading = before; }
    } reading(item);
    item->BlOps()->SetReadFilename(item, path);
  }
  // Cleared after the file name, which takes the file's time: an item read
  // is built again before its package counts as up to date.
  item->modTime = 0;
  return result;
}

void blObject::Unbind(frObject* self) {
  blObject* item = BlItemOf(self);
  item->BlOps()->BreakDepends(item);
  frObject::Unbind(self);
}

void blObject::SetDirtyFlag(frObject* self, BOOL dirty) {
  const BOOL unchanged = (self->IsDirty() != FALSE) == (dirty != FALSE);
  blDoc* doc = BlItemOf(self)->BlOps()->GetBlDoc(BlItemOf(self));
  if (doc && doc->fileStateLocked) return;
  if (!unchanged) frObject::SetDirtyFlag(self, dirty);
  if (!dirty) return;
  // A dirty item makes its parent dirty, also when the item was dirty
  // already: a save or a load clears the document's flag while a package
  // can stay changed, and the next change inside that package must still
  // reach the document, or closing would not ask to save it.
  frObject* up = self->Ops()->GetUpObj(self);
  if (up && IsItem(up)) up->Ops()->SetDirtyFlag(up, TRUE);
}

void blObject::GetName(frObject* self, CHAR* name) {
  BlItemGetString(self, BlItemOf(self)->hName, name, blNameSize);
  if (!name[0]) BlCopy(name, "Untitled", blNameSize);
}

void blObject::SetName(frObject* self, const CHAR* name) {
  if (!name || !name[0]) {
    BlItemOf(self)->hName = 0;
    return;
  }
  if (std::strlen(name) >= static_cast<size_t>(blNameSize)) {
    exSetErrorMessage(name);
    exTHROW(exErrInvalidParam);
    return;
  }
  BlItemOf(self)->hName = BlItemAddString(self, name);
}

void blObject::SetFilename(frObject* self, const CHAR* name) {
  frObject::SetFilename(self, name);
  blObject* item = BlItemOf(self);
  auObject* unit = item->BlOps()->GetAuObject(item);
  if (!unit) return;
  const CHAR* path = name ? name : "";
  CHAR own[blPathSize];
  unit->Ops()->GetFilename(unit, own);
  if ((path[0] && !blSamePath(own, path)) || (!path[0] && own[0])) {
    unit->Ops()->SetFilename(unit, path);
    PoolOf(unit)->flags |= poolfChanged;
  }
}

void blObject::ForceUniqueName(frObject* self) {
  blObject* item = BlItemOf(self);
  frObject* scope = BlNameScope(item);
  if (!scope) return;
  spClass* cls = item->GetClass();
  CHAR name[blNameSize];
  item->Ops()->GetName(item, name);
  auto taken = [&](const CHAR* text) {
    BOOL found = FALSE;
    BlForEachBelow(scope, [&](blObject* other) {
      if (found || other == item || other->GetClass() != cls) return;
      CHAR otherName[blNameSize];
      other->Ops()->GetName(other, otherName);
      found = std::strcmp(otherName, text) == 0;
    });
    return found;
  };
  if (!taken(name)) return;
  // Once Box1..Box999 are taken, Box999 would restart at Box1 and the search
  // would cycle forever: numbers of four digits and more count on while they
  // follow a wrap, so the numbering goes on with 1000.
  BOOL wrapped = FALSE;
  while (taken(name)) {
    size_t end = std::strlen(name);
    size_t digits = 0;
    while (digits < end && name[end - 1 - digits] >= '0' && name[end - 1 - digits] <= '9') ++digits;
    UINT32 number = 1;
    if (digits >= 1 && (digits <= 3 || wrapped)) {
      number = 0;
      for (size_t i = end - digits; i < end; ++i) number = number * 10 + static_cast<UINT32>(name[i] - '0');
      ++number;
    }
    if (digits == 3 && number == 1000) wrapped = TRUE;
    CHAR text[16];
    std::snprintf(text, sizeof text, "%u", number);
    size_t stem = end - digits;
    const size_t room = static_cast<size_t>(blNameSize - 1) - std::strlen(text);
    if (stem > room) stem = room;
    std::snprintf(name + stem, static_cast<size_t>(blNameSize) - stem, "%s", text);
  }
  item->Ops()->SetName(item, name);
  if (auObject* unit = item->BlOps()->LoadAuObject(item)) {
    unit->Ops()->SetName(unit, name);
    item->BlOps()->UnloadChunk(item);
  }
}

void blObject::UIMove(frObject* self, attachInfo* info) {
  blObject* item = BlItemOf(self);
  if (blPackage::IsPackage(item) || blGroup::IsGroup(item)) {
    frObject::UIMove(self, info);
    return;
  }
  frObject* target = info ? info->up.get() : nullptr;
  blPackage* to = nullptr;
  for (frObject* o = target; o && !to; o = o->Ops()->GetUpObj(o))
    if (blPackage::IsPackage(o)) to = static_cast<blPackage*>(o);
  if (!to || to == item->BlOps()->GetBlPackage(item)) return;
  item->BlOps()->UIMoveToNewPackage(item, to);
}

// --- Operations in slot order -----------------------------------------------

// An object read from a file keeps the id the file gave it, which another
// model of the pool may hold already (two files written apart both say
// "id, 1"): items find their objects by id, so two items would share one
// object and one item's unit would write over the other's file. A taken id
// is replaced by a fresh one of the pool.
static void BlTakeUniqueId(Pool* pool, spHandle* object) {
  ModelArray* models = pool ? pool->root2.get() : nullptr;
  if (!models || !object->IsAFast(ObjectClass())) return;
  auto* engine = static_cast<Object*>(object);
  auto taken = [&] {
    for (INT32 i = 0; i < models->numElems; ++i) {
      auto* other = static_cast<Object*>(models->Model(i)->hModel.get());
      if (!other || other == engine || !other->IsAFast(ObjectClass())) continue;
      if (other->Ops()->HFindId(other, engine->id)) return true;
    }
    return false;
  };
  for (INT32 tries = 0; tries <= models->numElems && taken(); ++tries) engine->id = NextObjectId(pool);
}

spHandle* blObject::Build(blObject* self) {
  blPackage* package = self->BlOps()->GetBlPackage(self);
  if (!package || package == self) return nullptr;
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return nullptr;
  spHandle* object = self->BlOps()->BuildFile(self, path, pool);
  if (object) {
    self->BlOps()->SetObject(self, object);
    self->modTime = self->Ops()->GetCRC(self);
  }
  self->BlOps()->UnloadChunk(self);
  return object;
}

spHandle* blObject::LoadFile(blObject*, const CHAR*, Pool*) { return nullptr; }

spHandle* blObject::BuildFile(blObject* self, const CHAR* path, Pool* pool) {
  spHandle* object = self->BlOps()->LoadFile(self, path, pool);
  if (!object) return nullptr;
  // Before the unit asks for its item (by the object's id) below.
  BlTakeUniqueId(pool, object);
  auto* engine = static_cast<Object*>(object);
  if (auto* unit = static_cast<frObject*>(engine->GetAuObj())) {
    unit->Ops()->SetFilename(unit, path);
    CHAR name[blNameSize];
    unit->Ops()->GetName(unit, name);
    self->Ops()->SetName(self, name);
  }
  return object;
}

UINT32 blObject::GetDiskSize(blObject*) { return 0; }

void blObject::ShowSaveFailed(blObject* self, const CHAR* path) {
  CHAR name[blNameSize];
  self->Ops()->GetName(self, name);
  ShowMessageF("Couldn't save object %s to %s", name, path);
}

BOOL blObject::SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags) {
  auObject* unit = self->BlOps()->GetAuObject(self);
  if (!unit) return TRUE;
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  if (!(flags & (blSaveCollect | blSaveAll)) && !self->IsDirty() && source[0]) return TRUE;
  CHAR target[blPathSize];
  if ((flags & blSaveCollect) && source[0]) {
    CHAR folder[blPathSize];
    self->BlOps()->GetCollectFolder(self, basePath, folder);
    BlJoin(target, folder, BlFilePart(source));
  } else if (flags & blSaveCollect) {
    self->BlOps()->GetFolderFilename(self, basePath, target);
  } else {
    self->BlOps()->GetSourceFilename(self, basePath, target);
  }
  // A failed save is shown and goes no further: the caller saves on.
  exTRY {
    WriteArgs args{nullptr, (flags & blSaveCollect) ? static_cast<UINT32>(wfCollectFiles) : 0u, 0};
    unit->Ops()->WriteFile(unit, target, &args);
    self->Ops()->SetDirtyFlag(self, FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    ShowSaveFailed(self, target);
  }
  exEND
  return TRUE;
}

BOOL blObject::CopySourceFile(blObject* self, const CHAR* source, const CHAR* basePath, const CHAR* kind,
                              BOOL setFilename) {
  CHAR folder[blPathSize];
  self->BlOps()->GetCollectFolder(self, basePath, folder);
  CHAR target[blPathSize];
  BlJoin(target, folder, BlFilePart(source));
  if (setFilename) self->Ops()->SetFilename(self, target);
  if (blSamePath(target, source)) return TRUE;
  fiSys* files = BlFilesOf(self);
  if (!files) return FALSE;
  files->Ops()->DeleteFile(files, target);
  if (!files->Ops()->CopyFile(files, source, target)) {
    ShowMessageF("Couldn't copy %s to %s", kind ? kind : "", target);
    return FALSE;
  }
  if (setFilename) {
    self->modTime = self->Ops()->GetCRC(self);
    self->Ops()->SetDirtyFlag(self, FALSE);
  }
  return TRUE;
}

void blObject::GetSourceFilename(blObject* self, const CHAR* basePath, CHAR* out) {
  self->Ops()->GetFilename(self, out);
  if (!out[0]) self->BlOps()->GetFolderFilename(self, basePath, out);
}

void blObject::GetCollectFolder(blObject* self, const CHAR* basePath, CHAR* out) {
  self->BlOps()->GetTempFolder(self, basePath, out);
  const CHAR* sub = self->BlOps()->GetSubFolder(self);
  if (!sub || !sub[0]) return;
  CHAR folder[blPathSize];
  BlCopy(folder, out, blPathSize);
  BlJoin(out, folder, sub);
  if (fiSys* files = BlFilesOf(self)) files->Ops()->CreateFolders(files, out);
}

const CHAR* blObject::GetFolderName(blObject*) { return ""; }
const CHAR* blObject::GetFileExtension(blObject*) { return ""; }
const CHAR* blObject::GetSubFolder(blObject*) { return ""; }

BOOL blObject::ResolveFile(blObject* self, CHAR* path) {
  fiSys* files = BlFilesOf(self);
  if (!files || !path || !path[0]) return FALSE;
  CHAR tried[blPathSize];
  // The folders the project lies in now and was saved in.
  CHAR projectFolder[blPathSize] = "";
  CHAR storedFolder[blPathSize] = "";
  if (blDoc* doc = self->BlOps()->GetBlDoc(self)) {
    CHAR project[blPathSize];
    doc->Ops()->GetFilename(doc, project);
    if (project[0]) BlFolderPart(project, projectFolder);
    doc->DocOps()->GetStoredFilename(doc, project);
    if (project[0]) BlFolderPart(project, storedFolder);
  }
  // A project moved with its folder: the path relative to the folder it
  // was saved in, under the folder it lies in now. For a project that did
  // not move that is the path itself, which need not be asked for twice.
  BOOL triedPath = FALSE;
  if (BlFilePart(path) != path && projectFolder[0] && storedFolder[0]) {
    CHAR relative[blPathSize];
    if (files->Ops()->MakeRelativePath(files, path, storedFolder, relative)) {
      BlJoin(tried, projectFolder, relative);
      if (BlExists(files, tried)) {
        BlCopy(path, tried, blPathSize);
        return TRUE;
      }
      triedPath = std::strcmp(tried, path) == 0;
    }
  }
  if (!triedPath && BlExists(files, path)) return TRUE;
  blPackage* package = self->BlOps()->GetBlPackage(self);
  if (projectFolder[0] && package) {
    CHAR packageName[blNameSize];
    package->Ops()->GetName(package, packageName);
    CHAR base[blPathSize];
    BlJoin(base, projectFolder, packageName);
    CHAR folder[blPathSize];
    self->BlOps()->GetCollectFolder(self, base, folder);
    BlJoin(tried, folder, BlFilePart(path));
    if (BlExists(files, tried)) {
      BlCopy(path, tried, blPathSize);
      return TRUE;
    }
  }
  return FALSE;
}

// The item takes path, or the file that ResolveFile finds for it in its
// place; the name is set once, as the resolved one replaces it anyway.
void blObject::SetReadFilename(blObject* self, const CHAR* path) {
  CHAR resolved[blPathSize];
  BlCopy(resolved, path, blPathSize);
  const BOOL found = self->BlOps()->ResolveFile(self, resolved);
  BlTakeReadName(self, found ? resolved : path);
  if (found) return;
  const CHAR* types = nullptr;
  for (const BlFileTypes& k : kBlFileTypes)
    if (IsKindNamed(self->GetClass(), k.cls)) types = k.types;
  CHAR packageName[blNameSize] = "Unknown";
  blPackage* package = self->BlOps()->GetBlPackage(self);
  if (package && package != self) package->Ops()->GetName(package, packageName);
  CHAR text[blPathSize + blNameSize + 32];
  std::snprintf(text, sizeof text, "Missing file\r\n%s\r\nin package %s", path, packageName);
  const blAppAccess* access = g_blAppAccess;
  if (types && access && access->LocateFile) {
    // The person asked may move or delete files meanwhile.
    BlForgetListings();
    CHAR found[blPathSize];
    BlCopy(found, path, blPathSize);
    const INT32 answer = access->LocateFile(text, types, found);
    if (answer == blLocateCancel) {
      exSetErrorMessage("");
      exTHROW(exErrCancelled);
      return;
    }
    if (answer == blLocateFound) {
      self->Ops()->SetFilename(self, found);
      return;
    }
  }
  OutputPrintf(HostOfPool(PoolOf(self)), "%s\n", text);
}

void blObject::SetObjectClassName(blObject* self, const CHAR* name) {
  self->clsName = BlItemAddString(self, name);
}

void blObject::GetObjectClassName(blObject* self, CHAR* name) {
  BlItemGetString(self, self->clsName, name, blNameSize);
}

spClass* blObject::GetObjectClass(blObject* self) {
  CHAR name[blNameSize];
  self->BlOps()->GetObjectClassName(self, name);
  return BlFindClass(self, name);
}

void blObject::SetAuClassName(blObject* self, const CHAR* name) {
  self->auclsName = BlItemAddString(self, name);
}

void blObject::GetAuClassName(blObject* self, CHAR* name) {
  BlItemGetString(self, self->auclsName, name, blNameSize);
}

spClass* blObject::GetAuClass(blObject* self) {
  CHAR name[blNameSize];
  self->BlOps()->GetAuClassName(self, name);
  return BlFindClass(self, name);
}

spHandle* blObject::GetObject(blObject* self) {
  if (!self->itsId || blPackage::IsPackage(self)) return nullptr;
  blPackage* package = self->BlOps()->GetBlPackage(self);
  Package* engine = package ? package->mdpkg.get() : nullptr;
  Pool* pool = engine ? engine->GetPool() : nullptr;
  ModelArray* models = pool ? pool->root2.get() : nullptr;
  return models ? models->Ops()->FindObjectId(models, self->itsId) : nullptr;
}

void blObject::SetObject(blObject* self, spHandle* object) {
  auto* engine = static_cast<Object*>(object);
  if (!engine) return;
  CHAR name[blNameSize] = "";
  engine->Ops()->GetName(engine, name);
  self->Ops()->SetName(self, name);
  self->BlOps()->SetObjectClassName(self, engine->GetClass()->className);
  auto* unit = static_cast<frObject*>(engine->GetAuObj());
  self->BlOps()->SetAuClassName(self, unit ? unit->GetClass()->className.get() : "");
  self->itsId = engine->id;
  self->BlOps()->SetBuildSize(self, object);
}

spHandle* blObject::LoadObject(blObject* self) {
  if (!self->BlOps()->LoadChunk(self)) return nullptr;
  spHandle* object = self->BlOps()->GetObject(self);
  if (!object) self->BlOps()->UnloadChunk(self);
  return object;
}

auObject* blObject::LoadAuObject(blObject* self) {
  if (!self->BlOps()->LoadChunk(self)) return nullptr;
  auObject* unit = self->BlOps()->GetAuObject(self);
  if (!unit) self->BlOps()->UnloadChunk(self);
  return unit;
}

auObject* blObject::GetAuObject(blObject* self) {
  auto* engine = static_cast<Object*>(self->BlOps()->GetObject(self));
  if (!engine || !engine->IsAFast(ObjectClass())) return nullptr;
  auto* unit = static_cast<frObject*>(engine->GetAuObj());
  return unit && auObject::IsUnit(unit) ? static_cast<auObject*>(unit) : nullptr;
}

Pool* blObject::LoadChunk(blObject* self) {
  blPackage* package = self->BlOps()->GetBlPackage(self);
  return package ? package->BlOps()->LoadChunk(package) : nullptr;
}

void blObject::UnloadChunk(blObject* self) {
  blPackage* package = self->BlOps()->GetBlPackage(self);
  if (package) package->BlOps()->UnloadChunk(package);
}

blDoc* blObject::GetBlDoc(blObject* self) {
  for (frObject* o = self; o; o = o->Ops()->GetUpObj(o))
    if (blDoc::IsDoc(o)) return static_cast<blDoc*>(o);
  return nullptr;
}

blPackage* blObject::GetBlPackage(blObject* self) {
  for (frObject* o = self; o; o = o->Ops()->GetUpObj(o))
    if (blPackage::IsPackage(o)) return static_cast<blPackage*>(o);
  return nullptr;
}

void blObject::UIMoveToNewPackage(blObject* self, blPackage* package) {
  CHAR name[blNameSize];
  self->Ops()->GetName(self, name);
  blObject* existing = nullptr;
  spClass* cls = self->BlOps()->GetObjectClass(self);
  BlForEachBelow(package, [&](blObject* other) {
    if (existing || other == self) return;
    CHAR otherName[blNameSize];
    other->Ops()->GetName(other, otherName);
    if (std::strcmp(otherName, name) == 0 && other->BlOps()->GetObjectClass(other) == cls) existing = other;
  });
  // A clash is settled by the application: keeping the target's item
  // deletes this one, replacing deletes the target's and the move goes on;
  // another answer, or no application to ask, cancels the move.
  INT32 answer = 0;
  if (existing) {
    const blAppAccess* access = g_blAppAccess;
    answer = access && access->NameConflict ? access->NameConflict(self, existing, package) : 0;
    if (answer != blConflictKeep && answer != blConflictReplace) return;
  }
  const frEditRecorder& recorder = FrameEditRecorder();
  UndoHistory* history = frObject::EditHistoryOf(self);
  if (recorder.BeginGroup) recorder.BeginGroup(history);
  // One undo group, closed also when the move raises (an item without an
  // engine object raises 4).
  struct MoveGroup {
    const frEditRecorder& recorder;
    UndoHistory* history;
    ~MoveGroup() {
      if (recorder.EndGroup) recorder.EndGroup(history);
    }
  } group{recorder, history};
  if (answer == blConflictKeep) {
    self->Ops()->UIClearPart(self, 1, -1);
    return;
  }
  if (answer == blConflictReplace) existing->Ops()->UIClearPart(existing, 1, -1);
  // The move takes the object out of the source package, and with it this
  // item (its unit unbinds): nothing here touches the item afterwards.
  if (recorder.MoveToPackage) recorder.MoveToPackage(self, self->BlOps()->GetBlPackage(self), package);
}

namespace {

// Clears (user[1] = 1) or counts (user[2]) the targets of reference-table
// entries (entry 0 never counts) that hold user[0], marking a changed
// table's pool changed. The owner words of the entries stay as they are.
BOOL BlDependRef(spHandle* object, EnumArgs* args) {
  auto* field = static_cast<UINT8*>(args->field.get());
  if (!field || *reinterpret_cast<UINT32*>(field) != args->user[0]) return TRUE;
  auto* table = static_cast<spObjRefTable*>(object);
  auto* first = static_cast<UINT8*>(table->Ops()->GetElemPtr(table, 0));
  if (!first || field < first + sizeof(ObjRefRec)) return TRUE;
  if (static_cast<size_t>(field - first) % sizeof(ObjRefRec) != kBlRefTargetOffset) return TRUE;
  if (args->user[1]) {
    *reinterpret_cast<UINT32*>(field) = 0;
    PoolOf(table)->flags |= poolfChanged;
  } else {
    ++args->user[2];
  }
  return TRUE;
}

// Walks the reference tables of every live pool for references to object.
UINT32 BlWalkDepends(spHandle* object, BOOL clear) {
  mmSys* manager = object ? PoolOf(object)->manager.get() : nullptr;
  if (!manager) return 0;
  static const bool allowed = (spAllowEnumCallback(BlDependRef, nullptr), true);
  (void)allowed;
  EnumArgs args{};
  args.mode = 1;
  args.callback = BlDependRef;
  args.classFilter = spObjRefTableClassDesc();
  args.user[0] = LowWord(object);
  args.user[1] = clear ? 1u : 0u;
  manager->vtbl->EnumObjects(manager, &args);
  return args.user[2];
}

}  // namespace

void blObject::BreakDepends(blObject* self) { BlWalkDepends(self->BlOps()->GetObject(self), TRUE); }

BOOL blObject::IsWorld(blObject* self) {
  spClass* cls = self->BlOps()->GetObjectClass(self);
  spClass* world = BlFindClass(self, "World");
  return cls && world && cls->vtbl->IsAEx(cls, world) ? TRUE : FALSE;
}

void blObject::SetBuildSize(blObject* self, spHandle* object) {
  auto* engine = static_cast<Object*>(object);
  auto* unit = engine ? static_cast<frObject*>(engine->GetAuObj()) : nullptr;
  self->buildSize = unit && auObject::IsUnit(unit)
                        ? static_cast<auObject*>(unit)->UnitOps()->GetSize(static_cast<auObject*>(unit))
                        : 0;
}

INT32 blObject::CountDependencies(blObject* self) {
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  spHandle* object = self->BlOps()->LoadObject(self);
  if (!object) return 0;
  // Every package's pool takes part in the count while it is loaded.
  std::vector<blPackage*> loaded;
  if (doc)
    BlForEachBelow(doc, [&](blObject* o) {
      if (blPackage::IsPackage(o) && o->BlOps()->LoadChunk(o)) loaded.push_back(static_cast<blPackage*>(o));
    });
  const INT32 count = static_cast<INT32>(BlWalkDepends(object, FALSE));
  for (blPackage* p : loaded) p->BlOps()->UnloadChunk(p);
  self->BlOps()->UnloadChunk(self);
  return count;
}

void blObject::EditProperties(blObject*) {}

void blObject::GetFolderFilename(blObject* self, const CHAR* basePath, CHAR* out) {
  CHAR folder[blPathSize];
  self->BlOps()->GetCollectFolder(self, basePath, folder);
  CHAR name[blNameSize + 16];
  self->Ops()->GetName(self, name);
  std::strncat(name, self->BlOps()->GetFileExtension(self), 15);
  BlJoin(out, folder, name);
}

void blObject::DisposeObject(blObject* self) {
  // The unit's disposal must not take the item out of the project.
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  const BOOL locked = doc ? doc->removeLocked : FALSE;
  if (doc) doc->removeLocked = TRUE;
  if (auObject* unit = self->BlOps()->GetAuObject(self)) {
    unit->Ops()->Unbind(unit);
    unit->Ops()->Detach(unit, nullptr);
    unit->Ops()->HDispose(unit);
  }
  if (doc) doc->removeLocked = locked;
  self->BlOps()->UnloadChunk(self);
}

BOOL blObject::SaveTempFile(blObject* self, const CHAR* folder) {
  auObject* unit = self->BlOps()->GetAuObject(self);
  if (!unit) return FALSE;
  CHAR temp[blPathSize];
  self->BlOps()->GetTempFolder(self, folder, temp);
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  CHAR target[blPathSize];
  BlJoin(target, temp, BlFilePart(source));
  WriteArgs args{nullptr, wfNoSetFilenames | wfNoExternalViews, 0};
  unit->Ops()->WriteFile(unit, target, &args);
  self->Ops()->SetDirtyFlag(self, FALSE);
  return TRUE;
}

BOOL blObject::LoadTempFile(blObject* self, const CHAR* folder) {
  CHAR temp[blPathSize];
  self->BlOps()->GetTempFolder(self, folder, temp);
  CHAR source[blPathSize];
  self->Ops()->GetFilename(self, source);
  CHAR path[blPathSize];
  BlJoin(path, temp, BlFilePart(source));
  Pool* pool = self->BlOps()->LoadChunk(self);
  if (!pool) return FALSE;
  spHandle* object = self->BlOps()->LoadFile(self, path, pool);
  if (object) {
    BlTakeUniqueId(pool, object);
    pool->flags |= poolfChanged;
    self->BlOps()->SetObject(self, object);
    self->modTime = self->Ops()->GetCRC(self);
  }
  self->BlOps()->UnloadChunk(self);
  return object ? TRUE : FALSE;
}

void blObject::GetTempFolder(blObject* self, const CHAR* basePath, CHAR* out) {
  const CHAR* folder = self->BlOps()->GetFolderName(self);
  if (folder && folder[0])
    BlJoin(out, basePath ? basePath : "", folder);
  else
    BlCopy(out, basePath, blPathSize);
  if (fiSys* files = BlFilesOf(self); files && out[0]) files->Ops()->CreateFolders(files, out);
}

BOOL blObject::IsItem(const frObject* object) { return object && object->IsAFast(blObjectClass()); }

void blObject::SetCallSink(blCallSink sink) { g_blCallSink = sink; }

void blObject::ReportCall(const CHAR* call, blObject* object) {
  if (g_blCallSink) g_blCallSink(call, object);
}

spClass* blObjectClass() {
  static spClass* cls =
      spClass::Create(blObject::Methods(), "blObject", "frObject", sizeof(blObject), nullptr);
  return cls;
}
