// The project document: its record's life, the project file written
// through the safe write, the project save, the searches over the tree, the
// selection with items and units paired, packages, models and merges.
#include "builder/blDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/blBehavior.h"
#include "builder/blFileType.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "builder/blWebSave.h"
#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSafeWrite.h"
#include "core/files/fiSys.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auObject.h"
#include "frame/auUnitOps.h"
#include "frame/frEditRecorder.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "script/Script.h"

namespace {

// These three are set through the blDoc::Set... functions and shared by all documents. They are
// null until then, so each use tests them first.
blSaveOverOldQuery g_blSaveOverOldQuery = nullptr;
blScriptSourceLookup g_blScriptSourceLookup = nullptr;
const blAppBuildAccess* g_blAppBuildAccess = nullptr;

constexpr INT32 kDocCursorNormal = 1;
constexpr INT32 kDocCursorWait = 4;
constexpr INT32 kDocDefaultWindow = 256;  // the window size without preferences

// Null when the pool has no host; callers test the answer before any file work.
fiSys* DocFiles(blDoc* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  return host ? host->GetFiSys() : nullptr;
}

void DocCursor(blDoc* self, INT32 shape) {
  spInstance* host = HostOfPool(PoolOf(self));
  if (osSupSvc* support = host ? host->GetOsSup() : nullptr) support->Ops()->SetCursorShape(support, shape);
}

// The handle of text in the string table of the document's pool; 0 for an
// empty text.
strHandle DocAddString(blDoc* self, const CHAR* text) {
  // Handle 0 stands for the empty text, and DocGetString turns it back into "". It is also the
  // answer when the pool has no string table.
  if (!text || !text[0]) return 0;
  StrTable* table = StrTableOfPool(PoolOf(self));
  strHandle h = 0;
  if (table) table->Ops()->Add(table, text, &h);
  return h;
}

void DocGetString(blDoc* self, strHandle h, CHAR* out, INT32 size) {
  // Emptied first, so out is a valid text even for handle 0.
  out[0] = 0;
  if (h) PoolStringText(PoolOf(self), h, out, size);
}

// The folder of a path with its last separator ("" for a bare name).
void DocFolderOf(const CHAR* path, CHAR* out) {
  std::snprintf(out, blPathSize, "%s", path ? path : "");
  // The separator stays, so a name can be appended directly: "C:\proj\a.bld" gives "C:\proj\", and
  // "C:a.bld" gives "C:".
  CHAR* cut = out;
  for (CHAR* p = out; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') cut = p + 1;
  *cut = 0;
}

// The window size from the builder preferences, 256 each without them.
void DocPrefsWindow(blDoc* self) {
  // Used for a new document and for a read one whose stored width or height is zero.
  BuilderPrefs* prefs = BuilderPrefs::Of(HostOfPool(PoolOf(self)));
  self->windowWidth = prefs ? prefs->pluginWindowWidth : kDocDefaultWindow;
  self->windowHeight = prefs ? prefs->pluginWindowHeight : kDocDefaultWindow;
}

BOOL DocIsKind(frObject* o, const CHAR* className) {
  // Climbs the superclasses and compares names, so an object of a derived class counts as its base
  // kind too. A null object is of no kind.
  for (spClass* c = o ? o->GetClass() : nullptr; c; c = c->superClass)
    if (c->className && std::strcmp(c->className, className) == 0) return TRUE;
  return FALSE;
}

// Every builder item under the document, depth first in tree order.
template <class F>
void DocForEachItem(frObject* scope, F&& visit) {
  // The right neighbour is read after visit returns, so visit must not detach or delete the item
  // it is given. Callers that change the tree collect the items in a vector first.
  for (frObject* o = scope->Ops()->GetDownObj(scope); o; o = o->Ops()->GetRightObj(o)) {
    if (!blObject::IsItem(o)) continue;
    visit(static_cast<blObject*>(o));
    DocForEachItem(o, visit);
  }
}

// The first item under the document for which test answers true.
template <class F>
blObject* DocFindItem(blDoc* self, F&& test) {
  // The walk runs to its end, but test is no longer called once an item has been found.
  blObject* found = nullptr;
  DocForEachItem(self, [&](blObject* item) {
    if (!found && test(item)) found = item;
  });
  return found;
}

// The package or group directly under the document that holds item; null
// for none.
frObject* DocTopHolder(blDoc* self, frObject* item) {
  // An item in a package inside a group leads to the group, not the package. The document itself
  // and objects outside it give null.
  for (frObject* o = item; o; o = o->Ops()->GetUpObj(o)) {
    frObject* up = o->Ops()->GetUpObj(o);
    if (up == self) return o;
  }
  return nullptr;
}

// Attaches a package or group under the document after the package or
// group that holds previous, or first.
void DocAttachAfter(blDoc* self, frObject* object, blObject* previous) {
  // attachInfo names the right neighbour of the new place. With packages A and C and previous
  // inside A, right is C and the object lands between them; without a holder it lands before the
  // document's first child.
  frObject* holder = previous ? DocTopHolder(self, previous) : nullptr;
  frObject* right = holder ? holder->Ops()->GetRightObj(holder) : self->Ops()->GetDownObj(self);
  attachInfo at{self, right};
  object->Ops()->Attach(object, &at);
}

// The unit of an item and the item of a unit (the document's item of the
// unit's engine object), for the paired selection; the World item and its
// unit are not paired.
frObject* DocPartnerOf(blDoc* doc, frObject* object) {
  if (blObject::IsItem(object)) {
    auto* item = static_cast<blObject*>(object);
    // The document, packages and groups are items without a unit to pair.
    if (blDoc::IsDoc(object) || DocIsKind(object, "blPackage") || DocIsKind(object, "blGroup"))
      return nullptr;
    if (item->BlOps()->IsWorld(item)) return nullptr;
    return item->BlOps()->GetAuObject(item);
  }
  if (DocIsKind(object, "auObject")) {
    auto* unit = static_cast<auObject*>(object);
    // From a unit the way back leads over its engine object, whose id finds the item.
    spHandle* engine = unit->itsMdObj;
    blObject* item = engine ? doc->DocOps()->FindObject(doc, engine) : nullptr;
    if (item && item->BlOps()->IsWorld(item)) return nullptr;
    return item;
  }
  return nullptr;
}

}  // namespace

// Empties the selection, each object told (update 10); not while locked.
static void DocClearSelection(blDoc* self);

// --- the record's life --------------------------------------------------

blDoc* blDoc::Create(spInstance* host, const CHAR* path) {
  mmSys* manager = host ? host->GetMmSys() : nullptr;
  Pool* pool = manager ? manager->vtbl->NewPool(manager) : nullptr;
  if (!pool) return nullptr;
  spClass* strings = StrTableClassDesc();
  // The string table has to exist before the file names are set: without it DocAddString answers 0
  // and the stored name would be lost.
  if (!StrTableOfPool(pool)) strings->vtbl->New(strings, pool);
  spClass* cls = blDocClass();
  auto* self = static_cast<blDoc*>(cls->vtbl->New(cls, pool));
  if (!self) {
    // Until the document exists nothing else owns the pool, so it is released here.
    pool->vtbl->Release(pool);
    return nullptr;
  }
  CHAR name[256] = "";
  // The document's name is the part of the path SplitPath gives as the name; without a file system
  // it stays empty.
  if (fiSys* fi = host->GetFiSys()) fi->Ops()->SplitPath(fi, path, nullptr, name);
  self->Ops()->SetFilename(self, path);
  SetStoredFilename(self, path);
  self->Ops()->SetName(self, name);
  return self;
}

void blDoc::Release(blDoc* self) {
  // With a package file open, closing that file unloads the document's pool as well, so nothing is
  // left for the lines below.
  if (self->outFile) {
    self->DocOps()->CloseKep(self);
    return;
  }
  // Read before the release, since self can no longer be asked for its pool afterwards. The
  // children go first, then the document, then the pool that held them.
  Pool* pool = PoolOf(self);
  if (frObject* down = self->Ops()->GetDownObj(self)) down->Ops()->HDispose(down);
  self->Ops()->Release(self);
  pool->vtbl->Release(pool);
}

void blDoc::Init(spHandle* handle) {
  frObject::Init(handle);
  auto* self = static_cast<blDoc*>(handle);
  // This object is only the head of the list; selected entries start at its Next().
  self->selected = new frSelect();
  Pool* pool = PoolOf(self);
  self->outFile = pool->file;
  // The package file's engine Document knows the project document that
  // edits it, as an engine object knows its unit: the first one made in the
  // file's pool (a document record merged in later is none).
  if (KepFile* kep = self->outFile; kep && kep->document && !kep->document->GetAuObj())
    kep->document->SetAuObj(self);
  // A new document starts clean, though its web save is still due and it counts as untitled until
  // it is read from or saved to a file.
  self->frameFlags &= ~ffDirty;
  self->needsWebSave = TRUE;
  self->untitled = TRUE;
  DocPrefsWindow(self);
  self->globalAntiAlias = GlobalAANone;
  self->webVersion = WebSaveVers50;
  self->fileVersion = blProjectVersion;
}

void blDoc::Dispose(spHandle* handle) {
  auto* self = static_cast<blDoc*>(handle);
  // Deletes the head together with its entries; CloseKep does the same earlier and leaves null
  // behind.
  frSelect::DeleteChain(self->selected);
  self->selected = nullptr;
  // A document whose package file is closing has lost outFile first: the
  // engine Document goes with the same pool.
  if (KepFile* kep = self->outFile; kep && kep->document && kep->document->GetAuObj() == self)
    kep->document->SetAuObj(nullptr);
  frObject::Dispose(handle);
}

void blDoc::Load(spHandle* handle, INT32 fixup, uArray* bindList) {
  spHandle::Load(handle, fixup, bindList);
  auto* self = static_cast<blDoc*>(handle);
  // The pointer in a loaded record means nothing in this run, so a new empty selection takes its
  // place and the lock starts open.
  self->selected = new frSelect();
  self->selectLocked = FALSE;
}

// The document's own file name is the path being read, not the one stored
// in the file: the items read after it find their moved files against the
// stored one.
INT32 blDoc::Read(frObject* object, ReadArgs* args) {
  // The base reads the record first; the lines below then correct what must not come from the
  // file.
  const INT32 result = frObject::Read(object, args);
  auto* self = static_cast<blDoc*>(object);
  self->itsId = 0;
  self->modTime = 0;
  if (trStruct* in = args->theFile) self->Ops()->SetFilename(self, in->fileName);
  CHAR path[blPathSize];
  // Both paths go through ResolveFile, and the handle is replaced only when that succeeds;
  // otherwise the stored text is kept.
  for (strHandle* field : {&self->htmlFile, &self->phonemeFile}) {
    DocGetString(self, *field, path, blPathSize);
    if (path[0] && self->BlOps()->ResolveFile(self, path)) *field = DocAddString(self, path);
  }
  self->selectLocked = FALSE;
  self->untitled = FALSE;
  // One missing size is enough to take both from the preferences, so the pair stays matched.
  if (self->windowWidth == 0 || self->windowHeight == 0) DocPrefsWindow(self);
  return result;
}

void blDoc::SetDirtyFlag(frObject* object, BOOL dirty) {
  auto* self = static_cast<blDoc*>(object);
  // While the file state is locked, no change of the flag gets through, neither setting nor
  // clearing.
  if (self->fileStateLocked) return;
  // Both sides are reduced to yes or no, because any nonzero BOOL counts as true. Only a real
  // change goes on, so setting the flag twice sends one update.
  if ((self->IsDirty() != FALSE) == (dirty != FALSE)) return;
  frObject::SetDirtyFlag(self, dirty);
  self->Ops()->SendUpdate(self, frUpdDirtyChanged, 0);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void blDoc::UISetProp(frObject* object, moPropId* id, const void* data, INT32 update) {
  frObject::UISetProp(object, id, data, update);
  auto* self = static_cast<blDoc*>(object);
  // The property must belong to this very document and be one of the two window sizes, told apart
  // by their offsets in the record.
  if (id && id->handle.get() == self &&
      (id->offset == offsetof(blDoc, windowWidth) || id->offset == offsetof(blDoc, windowHeight)))
    self->DocOps()->UpdateCameraSizes(self);
}
#pragma GCC diagnostic pop

UINT32 blDoc::GetDiskSize(blObject* self) { return static_cast<blDoc*>(self)->diskSize; }

// --- the project file ---------------------------------------------------

void blDoc::WriteBegin(blDoc*, trStruct* out) {
  trStruct::WriteFileHeader(out, blProjectKind, blProjectVersion);
}

INT32 blDoc::WriteFile(frObject* object, const CHAR* path, WriteArgs* args) {
  auto* self = static_cast<blDoc*>(object);
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !path || !path[0]) return FALSE;
  CHAR target[256] = "";
  StrCatFit(target, sizeof target, path);
  // Both names are set before the writing starts, so the record written below already carries the
  // new path.
  self->Ops()->SetFilename(self, target);
  SetStoredFilename(self, target);
  // Only an existing file can be locked; a new name skips the question.
  if (fs->Ops()->IsFile(fs, target) && fs->Ops()->IsReadOnly(fs, target)) {
    ShowMessageF("File %s is locked, cannot save.", target);
    return FALSE;
  }
  // A temporary file of a name of its own in the project's folder is
  // renamed over the project file in one step: the old project stays whole
  // until then, and two saves in one folder never share a file.
  fiSafeWrite(fs, target, [&](fiFile* file) {
    trText out(host);
    out.OpenStream(file, FALSE);
    out.fileName[0] = 0;
    StrCatFit(out.fileName, sizeof out.fileName, target);
    // A caller may pass no args; flags and parity are then 0. The text writer is put in here,
    // whatever the caller's args hold in that place.
    WriteArgs written{&out, args ? args->flags : 0u, args ? args->writeParity : 0u};
    self->DocOps()->WriteBegin(self, &out);
    self->Ops()->HWrite(self, &written);
  });
  return TRUE;
}

BOOL blDoc::SaveProject(blDoc* self, const CHAR* path, UINT32 flags) {
  // A project save needs the open package file, because the chunks are written into it before the
  // project file is written.
  if (!self->outFile) return FALSE;
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs) return FALSE;
  CHAR current[blPathSize];
  self->Ops()->GetFilename(self, current);
  CHAR target[blPathSize];
  // Without a path the project is saved over its current file name; if that is empty too, there is
  // nowhere to save.
  std::snprintf(target, sizeof target, "%s", path && path[0] ? path : current);
  if (!target[0]) return FALSE;
  BuilderPrefs* prefs = BuilderPrefs::Of(host);
  // The question is asked only when the file is of an older version, the preference is on and the
  // application has set a query. A refusal returns before anything has been changed.
  if (self->fileVersion < blProjectVersion && prefs && prefs->warnSaveNewVersion && g_blSaveOverOldQuery &&
      !g_blSaveOverOldQuery(target))
    return FALSE;

  DocCursor(self, kDocCursorWait);
  CHAR oldFolder[blPathSize];
  CHAR newFolder[blPathSize];
  // Both folders are taken before WriteFile changes the document's file name; the old one is still
  // needed for the web page and the web folders.
  DocFolderOf(current, oldFolder);
  DocFolderOf(target, newFolder);
  BOOL sourcesSaved = TRUE;
  BOOL written = FALSE;
  exTRY {
    // The web page moves along when it lies inside the old project folder.
    CHAR html[blPathSize];
    DocGetString(self, self->htmlFile, html, blPathSize);
    CHAR relative[blPathSize];
    if (path && path[0] && html[0] && fs->Ops()->MakeRelativePath(fs, html, oldFolder, relative) &&
        std::strncmp(relative, "..\\", 3) != 0 && std::strncmp(relative, "../", 3) != 0) {
      // With the page "C:\a\web\p.htm", old folder "C:\a\" and new folder "D:\b\", relative is
      // "web\p.htm" and copy becomes "D:\b\web\p.htm". A relative path starting with ".." lies
      // outside the project and the page stays where it is.
      CHAR copy[blPathSize];
      // A path too long for the buffer is not cut short into another file.
      if (std::snprintf(copy, sizeof copy, "%s%s", newFolder, relative) < static_cast<int>(sizeof copy)) {
        CHAR copyFolder[blPathSize];
        DocFolderOf(copy, copyFolder);
        fs->Ops()->CreateFolders(fs, copyFolder);
        // A file already at the new place is used as it is and not overwritten. When there is none
        // and the copy fails, the document keeps the old path.
        if (fs->Ops()->IsFile(fs, copy) || fs->Ops()->CopyFile(fs, html, copy)) SetHTMLFile(self, copy);
      }
    }

    if (auto mark = self->DocOps()->MarkUsedScripts) mark(self);
    frTreeWalker sources(self, frWalkChildren, blPackageClass());
    while (frObject* o = sources.Next()) {
      // Source files are saved before the chunks and the project file; the dirty flags left
      // afterwards tell which of them failed.
      auto* package = static_cast<blPackage*>(o);
      package->PkgOps()->SaveSourceFiles(package, newFolder, flags);
    }
    // An item whose source did not save stays dirty: it is found again
    // after the project file is written, which cleans every record. Sounds
    // and scripts write no text file of their own here (a sound's file is
    // its source, a script is saved by its editor), so their dirty flag
    // tells of no failed save and the project file's write cleans it.
    std::vector<blObject*> failed;
    frTreeWalker check(self, frWalkChildren, blPackageClass());
    while (frObject* o = check.Next()) {
      auto* package = static_cast<blPackage*>(o);
      // The items find their units only with the chunk loaded, and the test below needs the unit.
      if (!package->BlOps()->LoadChunk(package)) continue;
      for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c)) {
        auto* item = static_cast<blObject*>(c);
        if (blObject::IsItem(c) && !blSound::IsSoundItem(c) && !blScript::IsScript(c) && c->IsDirty() &&
            item->BlOps()->GetAuObject(item))
          failed.push_back(item);
      }
      package->BlOps()->UnloadChunk(package);
    }
    frTreeWalker chunks(self, frWalkChildren, blPackageClass());
    while (frObject* o = chunks.Next()) {
      // Chunks go into the package file first, then SaveAll writes that file, and the project file
      // follows last.
      auto* package = static_cast<blPackage*>(o);
      package->PkgOps()->SaveChunk(package);
    }
    KepFile* kep = self->outFile;
    kep->vtbl->SaveAll(kep);

    self->Ops()->SetDirtyFlag(self, FALSE);
    WriteArgs args{nullptr, (flags & blSaveCollect) ? static_cast<UINT32>(wfCollectFiles) : 0u, 0};
    written = self->Ops()->WriteFile(self, target, &args);
    if (written) {
      // The file on disk now has the current version, so the next save does not ask about an older
      // one again.
      self->fileVersion = blProjectVersion;
      // An untitled project has no earlier folder of its own to copy from, so untitled must still
      // hold its old value here; it is cleared further down.
      if (!self->untitled && (flags & blSaveCollect)) {
        self->DocOps()->CopyWebFolder(self, oldFolder, newFolder, "Web");
        self->DocOps()->CopyWebFolder(self, oldFolder, newFolder, "WebSeekable");
      }
      // Either the web files are made now or the document remembers that they are out of date.
      if (prefs && prefs->saveWeb) {
        blSaveWebParms web{};
        self->DocOps()->SaveAsWeb(self, &web);
      } else {
        self->needsWebSave = TRUE;
      }
      self->untitled = FALSE;
    }
    for (blObject* item : failed) item->Ops()->SetDirtyFlag(item, TRUE);
    if (!failed.empty()) {
      // The project file may well have been written, but one failed source makes the whole save
      // answer FALSE and leaves the document dirty.
      sourcesSaved = FALSE;
      self->Ops()->SetDirtyFlag(self, TRUE);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    DocCursor(self, kDocCursorNormal);
    exRethrow();
    return FALSE;
  }
  exEND
  DocCursor(self, kDocCursorNormal);
  return written && sourcesSaved;
}

void blDoc::CloseKep(blDoc* self) {
  // Sent first, while the document, its units and its pools are all still there for the
  // application to let go of.
  if (const blAppAccess* app = GetBuilderAppAccess(); app && app->Notify)
    app->Notify(blNoticeProjectClosing, self);
  // Clearing tells the selected objects, so it has to happen before the list and the pools go.
  ClearSelect(self);
  frSelect::DeleteChain(self->selected);
  self->selected = nullptr;
  KepFile* kep = self->outFile;
  if (!kep) return;
  fiSys* fs = DocFiles(self);
  CHAR root[256];
  // The root has to be taken now: it needs outFile, cleared below, and the document's file name,
  // which goes with the pool.
  GetBuildFileRoot(self, root);
  CHAR path[260];
  std::snprintf(path, sizeof path, "%s.kep", root);
  // Cleared before closing, so Dispose, which may run while the pools go, does not reach into the
  // package file. After Close only local variables may be used.
  self->outFile = nullptr;
  // Closing unloads every pool of the file, the document's own with it.
  kep->vtbl->Close(kep);
  // For the project "C:\p\game.bld" this deletes "C:\p\game.kep". An empty root would name a bare
  // ".kep", hence the test.
  if (fs && root[0]) fs->Ops()->DeleteFile(fs, path);
}

void blDoc::GetBuildFileRoot(blDoc* self, CHAR* out) {
  out[0] = 0;
  KepFile* kep = self->outFile;
  // Without an open package file the answer is the empty text, which CloseKep takes as nothing to
  // delete.
  if (!kep) return;
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  StrCatFit(out, 256, path);
  CHAR* cut = nullptr;
  // Each separator forgets the dots before it, so only a dot in the leaf name counts:
  // "C:\my.dir\game" stays whole, and "C:\p\a.b.bld" becomes "C:\p\a.b".
  for (CHAR* p = out; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') cut = nullptr;
    if (*p == '.') cut = p;
  }
  if (cut) *cut = 0;
}

void blDoc::CopyWebFolder(blDoc* self, const CHAR* source, const CHAR* target, const CHAR* name) {
  fiSys* fs = DocFiles(self);
  if (!fs) return;
  // The tree walk takes a plain function and one pointer, so the file system and both folders
  // travel in this record.
  struct Copy {
    fiSys* fs;
    CHAR from[blPathSize];
    CHAR to[blPathSize];
  } copy{fs, {}, {}};
  std::snprintf(copy.from, sizeof copy.from, "%s%s", source, name);
  std::snprintf(copy.to, sizeof copy.to, "%s%s", target, name);
  // A project that has no such web folder is simply left alone.
  if (!fs->Ops()->IsFolder(fs, copy.from)) return;
  fs->Ops()->WalkFolderTree(
      fs, copy.from,
      [](const CHAR* file, void* user) -> INT32 {
        auto* c = static_cast<Copy*>(user);
        const size_t n = std::strlen(file);
        // Web package files are left out, in upper or lower case; the other files, such as pages
        // and pictures, are carried over.
        for (const CHAR* web : {".kwc", ".kws", ".kw3"})
          if (n >= 4 && CompareNoCase(file + n - 4, web) == 0) return 1;
        const size_t base = std::strlen(c->from);
        // The rest of the path is cut off by length below, which only holds when the file really
        // starts with the source folder.
        if (std::strncmp(file, c->from, base) != 0) return 1;
        CHAR to[blPathSize];
        // From "C:\a\Web" to "D:\b\Web", the file "C:\a\Web\img\x.gif" leaves the rest
        // "\img\x.gif" and becomes "D:\b\Web\img\x.gif".
        std::snprintf(to, sizeof to, "%s%s", c->to, file + base);
        CHAR folder[blPathSize];
        DocFolderOf(to, folder);
        c->fs->Ops()->CreateFolders(c->fs, folder);
        // A file already in the target folder is kept, so a second collecting save does not
        // replace it.
        if (!c->fs->Ops()->IsFile(c->fs, to)) c->fs->Ops()->CopyFile(c->fs, file, to);
        return 1;
      },
      &copy);
}

void blDoc::GetShortName(blDoc* self, CHAR* out) {
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  const CHAR* leaf = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  // A document without a file name is shown as "Untitled" with the ".bld" extension. out must hold
  // blPathSize characters.
  std::snprintf(out, blPathSize, "%s", leaf[0] ? leaf : "Untitled");
  if (fiSys* fs = DocFiles(self)) fs->Ops()->ForceExtension(fs, out, ".bld");
}

// --- finding ------------------------------------------------------------

blPackage* blDoc::FindPackage(blDoc* self, const CHAR* name) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    CHAR own[blNameSize];
    o->Ops()->GetName(o, own);
    // The comparison is exact, including case, and a null name matches no package.
    if (name && std::strcmp(own, name) == 0) return static_cast<blPackage*>(o);
  }
  return nullptr;
}

blPackage* blDoc::FindMainPackage(blDoc* self) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    // Goes by the flag and not by the name "Main"; MergeFile clears the flag on packages it brings
    // in, so a merge adds no second one.
    if (package->pkgFlags & blPkgfMain) return package;
  }
  return nullptr;
}

blPackage* blDoc::FindChunkPackage(blDoc* self, UINT32 chunkId) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    // A package whose engine package is missing has no chunk id and is passed over.
    if (Package* engine = package->mdpkg; engine && engine->GetChunk() == chunkId) return package;
  }
  return nullptr;
}

blObject* blDoc::FindObjectName(blDoc* self, spClass* cls, const CHAR* name) {
  return DocFindItem(self, [&](blObject* item) {
    // A null name lets any name pass and a null class any class; with both null the first item is
    // the answer.
    if (name) {
      CHAR own[blNameSize];
      item->Ops()->GetName(item, own);
      // An item without a name handle is not found by name, whatever text GetName gives for it.
      if (!item->hName || std::strcmp(own, name) != 0) return false;
    }
    if (!cls) return true;
    // cls is an engine class, compared with the class of the item's object and its superclasses,
    // so a base class finds derived objects too.
    spClass* objectClass = item->BlOps()->GetObjectClass(item);
    for (spClass* c = objectClass; c; c = c->superClass)
      if (c == cls) return true;
    return false;
  });
}

blObject* blDoc::FindObjectId(blDoc* self, UINT32 id) {
  // Id 0 means no id; Read gives it to the document itself.
  if (id == 0) return nullptr;
  return DocFindItem(self, [&](blObject* item) {
    // Documents, packages and groups are left out, so looking up an engine object's id cannot end
    // at one of them.
    return item->itsId == id && !IsDoc(item) && !DocIsKind(item, "blPackage") && !DocIsKind(item, "blGroup");
  });
}

blObject* blDoc::FindObject(blDoc* self, spHandle* object) {
  // The match goes by id and not by address, so an item of another object with the same id would
  // answer too; AddModel deals with that case before it relies on this. The object must be an
  // Object.
  return object ? FindObjectId(self, static_cast<Object*>(object)->GetId()) : nullptr;
}

spHandle* blDoc::LoadModel(blDoc* self, spClass* cls, const CHAR* name) {
  blObject* item = self->DocOps()->FindObjectName(self, cls, name);
  return item ? item->BlOps()->LoadObject(item) : nullptr;
}

blObject* blDoc::FindPrevious(blDoc*, blObject* item) {
  if (!item) return nullptr;
  frObject* up = item->Ops()->GetUpObj(item);
  // Inside a package the package decides the order; the general rule below serves packages, groups
  // and items elsewhere.
  if (up && DocIsKind(up, "blPackage") && !DocIsKind(item, "blPackage") && !DocIsKind(item, "blGroup")) {
    auto* package = static_cast<blPackage*>(up);
    return package->PkgOps()->FindPrevious(package, item);
  }
  if (!up) return nullptr;
  frObject* before = nullptr;
  // Stops at item with its left neighbour in before. A first child has none, and then the parent
  // is the answer.
  for (frObject* o = up->Ops()->GetDownObj(up); o && o != item; o = o->Ops()->GetRightObj(o)) before = o;
  frObject* answer = before ? before : up;
  return blObject::IsItem(answer) ? static_cast<blObject*>(answer) : nullptr;
}

blPackage* blDoc::GetFirstPackage(blDoc* self) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  return static_cast<blPackage*>(walk.Next());
}

void blDoc::GetStoredFilename(blDoc* self, CHAR* out) { DocGetString(self, self->storedFilename, out, 256); }
void blDoc::SetStoredFilename(blDoc* self, const CHAR* path) {
  self->storedFilename = DocAddString(self, path);
}
void blDoc::GetHTMLFile(blDoc* self, CHAR* out) { DocGetString(self, self->htmlFile, out, 256); }
void blDoc::SetHTMLFile(blDoc* self, const CHAR* path) { self->htmlFile = DocAddString(self, path); }
void blDoc::GetPhonemeFile(blDoc* self, CHAR* out) { DocGetString(self, self->phonemeFile, out, 256); }
void blDoc::SetPhonemeFile(blDoc* self, const CHAR* path) { self->phonemeFile = DocAddString(self, path); }

// --- the selection ------------------------------------------------------

void blDoc::ClearSelect(blDoc* self) {
  // Code in this file that should not be reported as a ClearSelect call uses DocClearSelection
  // directly.
  blObject::ReportCall("ClearSelect", self);
  DocClearSelection(self);
}

static void DocClearSelection(blDoc* self) {
  if (self->selectLocked) return;
  frSelect* list = self->selected;
  if (!list) return;
  // The objects are noted before the list is cleared and told afterwards, so one that asks about
  // the selection during its update finds it already empty.
  std::vector<frObject*> objects;
  for (frSelect* n = list->Next(); n; n = n->Next()) objects.push_back(n->entry.object.get());
  list->Clear();
  for (frObject* o : objects)
    if (o) o->Ops()->SendUpdate(o, blUpdSelectChanged, 0);
}

void blDoc::AddSelect(blDoc* self, frObject* object, INT32 type, INT32 part, INT32 option) {
  self->DocOps()->AddSelectEx(self, object, type, part, option, TRUE);
}

void blDoc::AddSelectEx(blDoc* self, frObject* object, INT32 type, INT32 part, INT32, BOOL update) {
  if (self->selectLocked || !object) return;
  if (!self->selected) self->selected = new frSelect();
  frSelect* list = self->selected;
  if (!list) return;
  list->Select(object, type, part, kSelectAdd);
  // Only a whole object, part -1, brings its partner along; a selected part such as a key has no
  // counterpart on the other side.
  frObject* partner = type == blSelectObject && part == -1 ? DocPartnerOf(self, object) : nullptr;
  if (partner) list->Select(partner, type, part, kSelectAdd);
  // Without update the selection changes silently, and telling the objects is up to the caller.
  if (!update) return;
  object->Ops()->SendUpdate(object, blUpdSelectChanged, 0);
  // Sent after both entries are in the list, so neither object sees the pair half selected.
  if (partner) partner->Ops()->SendUpdate(partner, blUpdSelectChanged, 0);
}

void blDoc::Deselect(blDoc* self, frObject* object, INT32 type, INT32 part) {
  const frSelectInfo info{object, type, part};
  self->DocOps()->DeselectEx(self, &info, nullptr, TRUE);
}

void blDoc::DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL update) {
  if (self->selectLocked) return;
  if (frSelect* list = info ? self->selected.get() : nullptr) {
    // FindMatch is asked again after each deletion until it finds nothing, so several entries that
    // fit the pattern all go.
    auto remove = [&](frObject* object) {
      const SelectKey pattern{object, info->type, info->part, 0, 0};
      while (frSelect* n = list->FindMatch(pattern, itsClass)) delete n;
    };
    remove(info->object);
    // The same rule as in AddSelectEx: a whole object takes its partner out with it.
    frObject* partner = info->object && info->type == blSelectObject && info->part == -1
                            ? DocPartnerOf(self, info->object)
                            : nullptr;
    if (partner) remove(partner);
  }
  // The units' own deselection runs last and also when info is null, since the block above only
  // covers the document's list.
  if (auto op = GetAuUnitOps().DeselectEx) op(self, info, itsClass, update);
}

BOOL blDoc::IsObjectSelected(blDoc* self, frObject* object) {
  frSelect* list = self->selected;
  return list && list->Find(SelectKey{object, blSelectObject, -1, 0, 0}) ? TRUE : FALSE;
}

frObject* blDoc::GetFirstSelectedObj(blDoc* self, spClass* cls) {
  for (frSelect* n = self->selected ? self->selected->Next() : nullptr; n; n = n->Next()) {
    frObject* o = n->entry.object;
    // Entries for keys or other parts are passed over; only whole objects count as selected here.
    if (!o || n->entry.kind != blSelectObject || n->entry.index != -1) continue;
    if (!cls || o->IsAFast(cls)) return o;
  }
  return nullptr;
}

void blDoc::SelectBuildObject(blDoc* self, blObject* item) {
  blObject::ReportCall("SelectBuildObject", item);
  if (self->selectLocked || !item) return;
  // Unlike AddSelect, this selects the item alone, without its unit, and sends blUpdSelectBuild
  // instead of the usual selection update.
  DocClearSelection(self);
  if (!self->selected) self->selected = new frSelect();
  if (frSelect* list = self->selected) list->Select(item, blSelectObject, -1, kSelectAdd);
  item->Ops()->SendUpdate(item, blUpdSelectBuild, 0);
}

void blDoc::AddSelectList(blDoc* self, frSelect* list) {
  if (self->selectLocked || !list) return;
  for (frSelect* n = list->Next(); n; n = n->Next())
    self->DocOps()->AddSelect(self, n->entry.object, n->entry.kind, n->entry.index, 0);
}

void blDoc::DeselectBehaviorKeys(blDoc* self) {
  if (self->selectLocked || !self->selected) return;
  std::vector<frObject*> told;
  for (frSelect* n = self->selected->Next(); n;) {
    // The next entry is read before this one may be deleted.
    frSelect* next = n->Next();
    if (n->entry.kind == blSelectKey || n->entry.kind == blSelectKeyRange) {
      frObject* o = n->entry.object;
      delete n;
      // An object with many selected keys is noted once, so it gets one update. The updates wait
      // until the walk is over, as a receiver could change the list.
      if (o && std::find(told.begin(), told.end(), o) == told.end()) told.push_back(o);
    }
    n = next;
  }
  for (frObject* o : told) o->Ops()->SendUpdate(o, blUpdSelectChanged, 0);
}

void blDoc::UpdateCameraSizes(blDoc* self) {
  blObject::ReportCall("UpdateCameraSizes", self);
  const auUnitOps& units = GetAuUnitOps();
  // Both operations come from the frame; without them there are no camera views to set.
  if (!units.IsUnitKind || !units.SetRenderSize) return;
  // A size read from a project file may be any number: the cameras keep
  // to the sizes a view can have.
  const INT32 width = std::clamp(self->windowWidth, blViewSizeMin, blViewSizeMax);
  // Only the copy is clamped; windowWidth and windowHeight keep the numbers the file gave.
  const INT32 height = std::clamp(self->windowHeight, blViewSizeMin, blViewSizeMax);
  // The camera views of the loaded units.
  DocForEachItem(self, [&](blObject* item) {
    // These hold other items and have no unit of their own to search; their contents are reached
    // by the walk itself.
    if (IsDoc(item) || DocIsKind(item, "blPackage") || DocIsKind(item, "blGroup")) return;
    auObject* unit = item->BlOps()->GetAuObject(item);
    if (!unit) return;
    frTreeWalker walk(unit, frWalkChildren, nullptr);
    // The loop starts with the unit itself and then takes what the walker finds below it, so a
    // camera that is the top unit is covered too.
    for (frObject* o = unit; o; o = walk.Next())
      if (units.IsUnitKind(o, auKindCamera)) units.SetRenderSize(o, width, height);
  });
}

void blDocMakeWorld(blDoc* self, blPackage* main) {
  // Needs the package bound to its pool. Without one the project cannot have a world, and that is
  // raised as a corrupt file.
  Pool* pool = main->BlOps()->LoadChunk(main);
  if (!pool) {
    exSetErrorMessage("There is no main package");
    exTHROW(exErrFileCorrupt);
    return;
  }
  spClassTable* classes = HostOfPool(PoolOf(self))->GetSpClassTable();
  // The classes are found by name; if either is missing no world is made and no error is raised.
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "DigiModel"));
  spClass* worldClass = classes->Ops()->FindClassByName(classes, "World");
  auObject* world = nullptr;
  exTRY {
    if (unitClass && worldClass) world = auClassOps::NewUnitPlain(unitClass, nullptr, pool, worldClass);
    if (world) {
      // Named before AddModel, which makes the item for the engine object.
      world->Ops()->SetName(world, "World");
      if (spHandle* engine = world->itsMdObj) self->DocOps()->AddModel(self, engine);
    }
    main->PkgOps()->SaveChunk(main);
    exPopTry(FALSE);
  }
  // Gives back the chunk before passing the error on, as the normal path does at its end.
  exCATCH {
    main->BlOps()->UnloadChunk(main);
    exRethrow();
    return;
  }
  exEND
  main->BlOps()->UnloadChunk(main);
}

// --- packages and models ------------------------------------------------

blPackage* blDoc::NewPackage(blDoc* self, blObject* previous, const CHAR* name) {
  spClass* cls = blPackageClass();
  auto* package = static_cast<blPackage*>(cls->vtbl->New(cls, PoolOf(self)));
  if (!package) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  if (name && name[0]) {
    package->Ops()->SetName(package, name);
    // The item and the engine package each keep a name, and both have to be set to agree.
    if (Package* engine = package->mdpkg) engine->Ops()->SetName(engine, name);
  }
  CHAR own[blNameSize];
  package->Ops()->GetName(package, own);
  // The name is read back from the package, so one it was given on creation counts as well. "main"
  // or "MAIN" also makes it the main package.
  const BOOL main = CompareNoCase(own, "Main") == 0;
  if (main) {
    package->pkgFlags |= blPkgfMain;
    // The engine package is marked along with the item, so both sides know which package is the
    // main one.
    if (Package* engine = package->mdpkg) engine->SetMain();
  }
  self->DocOps()->ClearSelect(self);
  DocAttachAfter(self, package, previous);
  package->Ops()->Bind(package);
  // Comes last because AddModel finds the package by walking the document for its pool: it must be
  // attached and bound by now.
  if (main) blDocMakeWorld(self, package);
  return package;
}

blPackage* blDoc::GetMergePackage(blDoc* self, blObject* previous) {
  // A group passes on its first package. An empty group gets a new one, so the merged items stay
  // inside that group.
  if (previous && DocIsKind(previous, "blGroup")) {
    for (frObject* o = previous->Ops()->GetDownObj(previous); o; o = o->Ops()->GetRightObj(o))
      if (DocIsKind(o, "blPackage")) return static_cast<blPackage*>(o);
    spClass* cls = blPackageClass();
    auto* package = static_cast<blPackage*>(cls->vtbl->New(cls, PoolOf(self)));
    if (!package) return nullptr;
    attachInfo at{previous, previous->Ops()->GetDownObj(previous)};
    package->Ops()->Attach(package, &at);
    return package;
  }
  if (previous && DocIsKind(previous, "blPackage")) return static_cast<blPackage*>(previous);
  // For an item the answer is the package that holds it, which is null when none does.
  if (previous) return previous->BlOps()->GetBlPackage(previous);
  // With nothing to go by, the project's first package takes the items, and an empty project gets
  // a new one.
  if (blPackage* first = self->DocOps()->GetFirstPackage(self)) return first;
  spClass* cls = blPackageClass();
  auto* package = static_cast<blPackage*>(cls->vtbl->New(cls, PoolOf(self)));
  if (package) DocAttachAfter(self, package, nullptr);
  return package;
}

blObject* blDoc::MergeFile(blDoc* self, trStruct* reader, blObject* previous) {
  self->DocOps()->ClearSelect(self);
  blObject* last = previous;
  blPackage* mergePackage = nullptr;
  frObjectClass* desc = frObjectClassDesc();
  // The merged file's records are read one by one at the top level: each
  // goes where this project wants it.
  mmSys* manager = HostOfPool(PoolOf(self))->GetMmSys();
  Pool* scratch = manager->vtbl->NewPool(manager);
  spClass* strings = StrTableClassDesc();
  strings->vtbl->New(strings, scratch);
  // One undo group takes every object merged.
  UndoHistory* history = frObject::EditHistoryOf(self);
  // Ended on both ways out, after an error too; a group left open would swallow later edits.
  FrameEditRecorder().BeginGroup(history);
  exTRY {
    ReadArgs args{reader, PoolOf(self), nullptr, rfMakeMemos};
    CHAR token[8];
    while (reader->vtbl->PeekToken(reader, token, sizeof token) && std::strcmp(token, "}") != 0) {
      frObject* read = desc->Ops()->ReadObjectMemo(desc, &args);
      // Records that are no items are passed over and do not become the place for the next one.
      if (!read || !blObject::IsItem(read)) continue;
      auto* item = static_cast<blObject*>(read);
      if (DocIsKind(read, "blPackage") || DocIsKind(read, "blGroup")) {
        {
          // Reading may already have put the object somewhere, so it is taken out before it is
          // attached where this project wants it.
          attachInfo from{};
          read->Ops()->Detach(read, &from);
        }
        if (DocIsKind(read, "blPackage")) {
          // The project keeps its own main package; a merged one comes in as an ordinary package
          // even when it was the main one in its file.
          static_cast<blPackage*>(read)->pkgFlags &= ~blPkgfMain;
          // Loose items that follow in the file now go into this package, until another one is
          // read.
          mergePackage = static_cast<blPackage*>(read);
        }
        DocAttachAfter(self, read, last);
        read->Ops()->ForceUniqueName(read);
      } else {
        // Loose items read before any package go where GetMergePackage sends them, judged by the
        // last object placed.
        blPackage* into = mergePackage ? mergePackage : self->DocOps()->GetMergePackage(self, last);
        CHAR file[blPathSize];
        // Taken while the item is still where it was read, before Detach.
        item->Ops()->GetFilename(item, file);
        {
          attachInfo from{};
          read->Ops()->Detach(read, &from);
        }
        auto add = into ? into->PkgOps()->UIAddFile : nullptr;
        if (add && add(into, item, file, last)) {
          if (auObject* unit = item->BlOps()->GetAuObject(item)) {
            // The item's name came from the merged file, and its unit now takes the same one.
            CHAR name[blNameSize];
            item->Ops()->GetName(item, name);
            unit->Ops()->SetName(unit, name);
          }
        }
      }
      // The next record is placed after this one, which keeps the order of the file.
      last = item;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    FrameEditRecorder().EndGroup(history);
    scratch->vtbl->Release(scratch);
    exRethrow();
    return nullptr;
  }
  exEND
  FrameEditRecorder().EndGroup(history);
  scratch->vtbl->Release(scratch);
  return last;
}

blPackage* blDocPackageOfPool(blDoc* self, Pool* pool) {
  if (!pool) return nullptr;
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* candidate = static_cast<blPackage*>(o);
    // Compares pools by address; a package without an engine package has no pool to compare.
    if (candidate->mdpkg && candidate->mdpkg->GetPool() == pool) return candidate;
  }
  return nullptr;
}

blObject* blDoc::AddModel(blDoc* self, spHandle* object) {
  if (!object) return nullptr;
  Pool* pool = PoolOf(object);
  // The package follows from the pool the object lives in, so an object in a pool that belongs to
  // no package gets no item.
  blPackage* package = blDocPackageOfPool(self, pool);
  if (!package) return nullptr;
  if (ModelArray* models = pool->root2; models && !models->Ops()->FindModel(models, object))
    models->Ops()->AddModel(models, object);
  // An object read from a file keeps the id the file gave it, which an
  // item of the project may hold already for another object (two files
  // written apart both say "id, 1"): it takes a fresh id, or that item and
  // its unit would be taken for this object's.
  for (INT32 tries = 0; tries < 64; ++tries) {
    // Say the object has id 7 and the project holds another object under 7: it takes the next id
    // and is tested again. The loop ends when no item has the id or the item found is the object's
    // own, and after 64 tries at the latest.
    blObject* holder = self->DocOps()->FindObject(self, object);
    if (!holder || holder->BlOps()->GetObject(holder) == object || !object->IsAFast(ObjectClass())) break;
    static_cast<Object*>(object)->id = NextObjectId(pool);
  }
  // Adding the same object twice gives back the first item and makes no second one.
  if (blObject* existing = self->DocOps()->FindObject(self, object)) return existing;
  // The item kind that matches the object's class.
  static const CHAR* const kItemKinds[][2] = {
      {"Geometry", "blGeometry"}, {"Behavior", "blBehavior"}, {"Material", "blMaterial"},
      {"Sound", "blSound"},       {"BeTask", "blBeTask"},     {"Phoneme", "blPhoneme"},
  };
  spClassTable* classes = HostOfPool(PoolOf(self))->GetSpClassTable();
  spClass* itemClass = nullptr;
  for (const auto& kind : kItemKinds) {
    spClass* engine = classes->Ops()->FindClassByName(classes, kind[0]);
    // An engine class that is not registered is passed over. The first pair that fits decides,
    // even if its item class is then not found.
    if (!engine || !object->IsAFast(engine)) continue;
    itemClass = classes->Ops()->FindClassByName(classes, kind[1]);
    break;
  }
  // Only an item kind that is built (a class over blObject's table) makes
  // an item.
  BOOL isItemKind = FALSE;
  for (spClass* c = itemClass; c; c = c->superClass) isItemKind |= c == blObjectClass();
  UINT32 slots = 0;
  // The class must have a method table of its own with at least blObject's slots, because the
  // calls below go through those slots.
  if (!isItemKind || !itemClass->MethodTable() || itemClass->MethodTable() == blObject::Methods() ||
      !MethodTableSlots(itemClass->MethodTable(), &slots) || slots < static_cast<UINT32>(methNumblObject))
    itemClass = nullptr;
  if (!itemClass) return nullptr;
  auto* item = static_cast<blObject*>(itemClass->vtbl->New(itemClass, PoolOf(self)));
  if (!item) return nullptr;
  CHAR file[blPathSize] = "";
  // The item takes over the unit's file name; an object without a unit leaves it empty.
  if (auto* unit = static_cast<frObject*>(static_cast<Object*>(object)->GetAuObj()))
    unit->Ops()->GetFilename(unit, file);
  item->Ops()->SetFilename(item, file);
  // The object is set before attaching and binding, so the item already knows what it stands for
  // when the updates go out.
  item->BlOps()->SetObject(item, object);
  // The present first child becomes the right neighbour, so the new item stands first in its
  // package.
  attachInfo at{package, package->Ops()->GetDownObj(package)};
  item->Ops()->Attach(item, &at);
  item->Ops()->Bind(item);
  item->Ops()->SendUpdate(item, frUpdAttached, 0);
  package->Ops()->SetDirtyFlag(package, TRUE);
  return item;
}

blObject* blDoc::RemoveModel(blDoc* self, spHandle* object) {
  // While removeLocked is set the call does nothing and answers null, just as for an object
  // without an item.
  if (self->removeLocked || !object) return nullptr;
  blObject* item = self->DocOps()->FindObject(self, object);
  if (!item) return nullptr;
  // Asked for before Detach, since an item out of the tree no longer leads to its package.
  blPackage* package = item->BlOps()->GetBlPackage(item);
  // Done while the item is still attached, so that its unit can be found and deselected with it.
  self->DocOps()->Deselect(self, item, blSelectObject, -1);
  item->Ops()->Unbind(item);
  item->Ops()->SendUpdate(item, frUpdDetaching, 0);
  attachInfo from{};
  item->Ops()->Detach(item, &from);
  if (ModelArray* models = PoolOf(object)->root2) models->Ops()->RemoveModel(models, object);
  if (package) package->Ops()->SetDirtyFlag(package, TRUE);
  // The item is not disposed of: it goes back detached, and the caller decides what becomes of it.
  return item;
}

// --- items from files, scripts and phoneme sets ---------------------------

namespace {

// The item kinds AddFile makes, by the file type DetectFileType answers.
// clang-format off
const struct {
  trFileType type;
  const CHAR* kind;
} kDocFileKinds[] = {
    {FourCC(".mp3"), "blSound"},
    {FourCC(".mid"), "blSound"},
    {FourCC(".aif"), "blSound"},
    {FourCC(".avi"), "blSound"},
    {FourCC(".wav"), "blSound"},
    {FourCC(".ksc"), "blScript"},
    {FourCC(".tav"), "blScript"},
    {FourCC(".tsk"), "blBeTask"},
    {FourCC(".mdl"), "blGeometry"},
    {FourCC(".phn"), "blPhoneme"},
    {FourCC(".bvr"), "blBehavior"},
    {FourCC(".ras"), "blMaterial"},
};
// clang-format on

// A new item of the kind named, in the document's pool; null when the
// kind is not built as an item (a class over blObject's full table).
blObject* DocNewItem(blDoc* self, const CHAR* kind) {
  spClassTable* classes = HostOfPool(PoolOf(self))->GetSpClassTable();
  spClass* cls = classes ? classes->Ops()->FindClassByName(classes, kind) : nullptr;
  BOOL isItemKind = FALSE;
  for (spClass* c = cls; c; c = c->superClass) isItemKind |= c == blObjectClass();
  UINT32 slots = 0;
  // A class that was not found leaves isItemKind FALSE, so the tests after it may use cls. The
  // slot count makes sure that calls through blObject's table find an entry.
  if (!isItemKind || !cls->MethodTable() || !MethodTableSlots(cls->MethodTable(), &slots) ||
      slots < static_cast<UINT32>(methNumblObject))
    return nullptr;
  return static_cast<blObject*>(cls->vtbl->New(cls, PoolOf(self)));
}

// The script item whose Script object holds the compiled class, looked up
// in the loaded pools; null when none does.
blScript* DocScriptOfClass(blDoc* self, spClass* cls) {
  // A class that was not compiled from a script has no bytecode and so no script item.
  const auto* code = cls ? static_cast<const Bytecode*>(cls->byteCode.get()) : nullptr;
  if (!code) return nullptr;
  blScript* found = nullptr;
  DocForEachItem(self, [&](blObject* item) {
    if (found || !blScript::IsScript(item)) return;
    auto* script = static_cast<Script*>(item->BlOps()->GetObject(item));
    if (!script || !script->IsAFast(ScriptClass())) return;
    // A script may hold several compiled classes, chained by nextCode. The match goes by the
    // address of the code, not by the class name.
    for (const Bytecode* b = script->hFirst; b; b = b->nextCode)
      if (b == code) found = static_cast<blScript*>(item);
  });
  return found;
}

// The class of that name, or null.
spClass* DocItemClass(blDoc* self, const CHAR* name) {
  spClassTable* classes = HostOfPool(PoolOf(self))->GetSpClassTable();
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// Runs a step of the reload under an error frame of its own: an engine
// error counts as its failure, reported by the caller's message.
template <class F>
BOOL DocStepCaught(F&& step) {
  // Stays FALSE unless the step ran to its end and said so. The error is not passed on, which lets
  // the reload report it and still clean up.
  BOOL done = FALSE;
  exTRY {
    done = step();
    exPopTry(FALSE);
  }
  exCATCH {
    done = FALSE;
    exPopTry(FALSE);
  }
  exEND
  return done;
}
BOOL DocSaveTempCaught(blObject* item, const CHAR* folder) {
  return DocStepCaught([&] { return item->BlOps()->SaveTempFile(item, folder); });
}
BOOL DocLoadTempCaught(blObject* item, const CHAR* folder) {
  return DocStepCaught([&] { return item->BlOps()->LoadTempFile(item, folder); });
}
BOOL DocRecompileCaught(blPackage* package, const CHAR* folder) {
  return DocStepCaught([&] { return package->PkgOps()->RecompileScripts(package, nullptr, folder); });
}

// Every package of the document in tree order.
template <class F>
void DocForEachPackage(blDoc* self, F&& visit) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) visit(static_cast<blPackage*>(o));
}

}  // namespace

blObject* blDoc::AddFile(blDoc* self, const CHAR* path, blPackage* package, blObject* previous) {
  if (!path || !path[0] || !package) return nullptr;
  // Lives until the function returns, so all that is added belongs to one undo group, also on the
  // early ways out.
  frEditGroup group(frObject::EditHistoryOf(self));
  self->DocOps()->ClearSelect(self);
  const trFileType type = DetectFileType(HostOfPool(PoolOf(self)), path);
  if (type == FourCC(".bld")) {
    ShowMessageF("Cannot add .bld files");
    return nullptr;
  }
  if (type == FourCC(".dxf")) {
    if (auto import = package->PkgOps()->ImportDXF) import(package, path);
    // The import makes its own items, and the answer is read from the selection. That works
    // because the selection was cleared above, so whatever geometry is selected now came from the
    // import.
    return static_cast<blObject*>(
        self->DocOps()->GetFirstSelectedObj(self, DocItemClass(self, "blGeometry")));
  }
  const CHAR* kind = nullptr;
  // A file of unknown type gives 0, which must not match; the test on type itself sees to that.
  for (const auto& k : kDocFileKinds)
    if (k.type == type && type) kind = k.kind;
  if (!kind) {
    ShowMessageF("Unknown file type for %s", path);
    return nullptr;
  }
  if (std::strcmp(kind, "blScript") == 0) {
    // A script class is known by the file's base name: the project's item
    // of that name is the answer.
    CHAR name[blNameSize];
    self->Ops()->FilenameToName(self, path, name);
    blObject* existing = DocFindItem(self, [&](blObject* item) {
      CHAR own[blNameSize];
      item->Ops()->GetName(item, own);
      return blScript::IsScript(item) && std::strcmp(own, name) == 0;
    });
    // Adding the same script again gives the existing item, so no second item of that name is
    // made.
    if (existing) return existing;
  }
  blObject* item = DocNewItem(self, kind);
  if (!item) {
    ShowMessageF("Unknown file type for %s", path);
    return nullptr;
  }
  return package->PkgOps()->UIAddFile(package, item, path, previous) ? item : nullptr;
}

auObject* blDoc::FindBehaviorFilename(blDoc* self, const CHAR* path) {
  blObject* item = DocFindItem(self, [&](blObject* candidate) {
    if (!DocIsKind(candidate, "blBehavior")) return false;
    CHAR file[blPathSize];
    candidate->Ops()->GetFilename(candidate, file);
    // The paths are compared by blSamePath rather than letter by letter, and a null path matches
    // nothing.
    return path && blSamePath(file, path);
  });
  // The unit is answered with its pool loaded, and giving that load back is up to the caller.
  return item ? item->BlOps()->LoadAuObject(item) : nullptr;
}

void blDoc::CleanupBehaviors(blDoc* self, BOOL all) {
  // The items are gathered first, so the selection and the tree are read to the end before any
  // track is removed.
  std::vector<blBehavior*> behaviors;
  DocForEachItem(self, [&](blObject* item) {
    if (blBehavior::IsBehaviorItem(item) && (all || self->DocOps()->IsObjectSelected(self, item)))
      behaviors.push_back(static_cast<blBehavior*>(item));
  });
  for (blBehavior* behavior : behaviors) behavior->BvrOps()->RemoveUnlinkedTracks(behavior);
}

blObject* blDoc::LoadScript(blDoc* self, const CHAR* className) {
  blPackage* main = self->DocOps()->FindMainPackage(self);
  if (!main || !className || !className[0]) return nullptr;
  frObject* last = nullptr;
  // Finds the last child of the main package, so the new script goes to its end; in an empty
  // package it goes directly after the package itself.
  for (frObject* c = main->Ops()->GetDownObj(main); c; c = c->Ops()->GetRightObj(c)) last = c;
  auto* previous = last ? static_cast<blObject*>(last) : static_cast<blObject*>(main);
  return main->PkgOps()->AddScript(main, nullptr, className, previous);
}

spClass* blDoc::LoadScriptClass(blDoc* self, const CHAR* name) {
  spInstance* host = HostOfPool(PoolOf(self));
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  if (!classes || !name || !name[0]) return nullptr;
  // A class already registered is the answer at once; only otherwise is a source file looked for
  // and loaded.
  if (spClass* cls = classes->Ops()->FindClassByName(classes, name)) return cls;
  CHAR path[blPathSize] = "";
  if (!g_blScriptSourceLookup || !g_blScriptSourceLookup(host, name, path) || !path[0]) return nullptr;
  CHAR scriptName[blNameSize];
  self->Ops()->FilenameToName(self, path, scriptName);
  blObject* item = self->DocOps()->LoadScript(self, scriptName);
  // The answer is the first class of the loaded script, so the source is expected to define the
  // wanted class first.
  return item && blScript::IsScript(item)
             ? static_cast<blScript*>(item)->ScriptOps()->GetFirstClass(static_cast<blScript*>(item))
             : nullptr;
}

void blDoc::MarkUsedScripts(blDoc* self) {
  std::vector<blScript*> scripts;
  DocForEachItem(self, [&](blObject* item) {
    if (!blScript::IsScript(item)) return;
    auto* script = static_cast<blScript*>(item);
    // The marks of an earlier run are cleared on all scripts before any is set, or a script no
    // longer used would stay marked.
    script->used = FALSE;
    scripts.push_back(script);
  });
  if (scripts.empty()) return;
  // Every package's chunk is loaded for the walk over its objects, and the
  // script items find their Script objects meanwhile.
  std::vector<blPackage*> loaded;
  DocForEachPackage(self, [&](blPackage* package) {
    // Only packages that did load are noted, so the unloads at the end match the loads one for
    // one.
    if (package->BlOps()->LoadChunk(package)) loaded.push_back(package);
  });
  for (blPackage* package : loaded) {
    PoolIterator objects(package->mdpkg->GetPool(), nullptr, piDeep);
    while (spHandle* object = objects.Next()) {
      spClass* cls = object->GetClass();
      // Only a class compiled from a script carries bytecode; objects of built-in classes use no
      // script.
      if (!cls || !cls->byteCode) continue;
      blScript* script = DocScriptOfClass(self, cls);
      // Many objects can share one script, and the test marks it just once.
      if (script && !script->used) script->ScriptOps()->MarkScriptUsed(script);
    }
  }
  for (blScript* script : scripts)
    if (script->keep && !script->used) script->ScriptOps()->MarkScriptUsed(script);
  // Only now may the pools go: finding and marking the scripts needed their Script objects.
  for (blPackage* package : loaded) package->BlOps()->UnloadChunk(package);
}

blObject* blDoc::LoadPhonemeFile(blDoc* self) {
  blPackage* main = self->DocOps()->FindMainPackage(self);
  // Without a main package or a phoneme file there is nothing to load; handle 0 means no file.
  if (!main || !self->phonemeFile) return nullptr;
  CHAR path[blPathSize];
  GetPhonemeFile(self, path);
  blObject* item = DocNewItem(self, "blPhoneme");
  if (!item) return nullptr;
  // The addition is no undo step: its group is discarded, whatever the
  // build raises.
  UndoHistory* history = frObject::EditHistoryOf(self);
  struct Discard {
    UndoHistory* history;
    // As a destructor this runs on a plain return and when an error unwinds the call alike.
    ~Discard() {
      if (FrameEditRecorder().AbortGroup) FrameEditRecorder().AbortGroup(history);
    }
  } discard{history};
  FrameEditRecorder().BeginGroup(history);
  const BOOL added = main->PkgOps()->UIAddFile(main, item, path, nullptr);
  // Cleared whether or not the file could be added, so a file that was refused is not tried again
  // at the next call.
  self->phonemeFile = 0;
  return added ? item : nullptr;
}

blObject* blDoc::UIFindPhoneme(blDoc* self, const CHAR* geometryName) {
  std::vector<blObject*> sets;
  DocForEachItem(self, [&](blObject* item) {
    if (DocIsKind(item, "blPhoneme")) sets.push_back(item);
  });
  // With several sets the application lets the user choose; when it offers no such choice the
  // first one in tree order is taken.
  if (sets.size() > 1) {
    const blAppBuildAccess* app = g_blAppBuildAccess;
    return app && app->ChoosePhoneme ? app->ChoosePhoneme(self) : sets.front();
  }
  if (!sets.empty()) return sets.front();
  // No set exists yet, so an empty one is made in the main package.
  blPackage* main = self->DocOps()->FindMainPackage(self);
  Pool* pool = main ? main->BlOps()->LoadChunk(main) : nullptr;
  if (!pool) return nullptr;
  spClassTable* classes = HostOfPool(PoolOf(self))->GetSpClassTable();
  auto* unitClass = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auPhoneme"));
  spClass* phonemeClass = classes->Ops()->FindClassByName(classes, "Phoneme");
  blObject* item = nullptr;
  exTRY {
    auObject* unit = unitClass && phonemeClass
                         ? auClassOps::NewUnitPlain(unitClass, nullptr, pool, phonemeClass)
                         : nullptr;
    if (unit) {
      // Cut to the 63 characters of a name.
      CHAR name[blNameSize];
      // "Head" gives "HeadPhonemes", and without a geometry name the set is called "Phonemes".
      std::snprintf(name, sizeof name, "%sPhonemes", geometryName ? geometryName : "");
      unit->Ops()->SetName(unit, name);
      if (spHandle* engine = unit->itsMdObj) item = self->DocOps()->AddModel(self, engine);
      // The name only follows the geometry, so another item may hold it already.
      if (item) item->Ops()->ForceUniqueName(item);
      // Marks the pool as changed, so the new set is written with it.
      pool->flags |= poolfChanged;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    main->BlOps()->UnloadChunk(main);
    exRethrow();
    return nullptr;
  }
  exEND
  main->BlOps()->UnloadChunk(main);
  return item;
}

// --- status and outside edits --------------------------------------------

BOOL blDoc::UpdateOneStatus(blDoc* self) {
  // Handles one package per call and answers whether another is waiting, so a caller can spread
  // the work and repeat while the answer is TRUE.
  blPackage* package = nullptr;
  DocForEachPackage(self, [&](blPackage* p) {
    if (!package && p->status == blPkgUnchecked) package = p;
  });
  if (!package) return FALSE;
  Pool* pool = nullptr;
  for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c)) {
    if (!blObject::IsItem(c)) continue;
    // Only these kinds are checked against their files here; the others are passed over.
    if (!DocIsKind(c, "blSound") && !DocIsKind(c, "blPhoneme") && !DocIsKind(c, "blScript") &&
        !DocIsKind(c, "blMaterial"))
      continue;
    // modTime holds the file state the item was last built from. When it equals the state GetCRC
    // gives now, the source has not changed.
    if (c->modTime == c->Ops()->GetCRC(c)) continue;
    // Loaded at the first changed item and then kept, so a package without changes is not loaded
    // at all.
    if (!pool) pool = package->BlOps()->LoadChunk(package);
    if (!pool) break;
    auto* item = static_cast<blObject*>(c);
    if (auObject* unit = item->BlOps()->GetAuObject(item)) unit->UnitOps()->Reload(unit);
  }
  package->status = blPkgUpToDate;
  if (pool) {
    pool->flags |= poolfChanged;
    package->BlOps()->UnloadChunk(package);
  }
  BOOL more = FALSE;
  DocForEachPackage(self, [&](blPackage* p) { more |= p->status == blPkgUnchecked; });
  return more;
}

void blDoc::UncheckPackages(blDoc* self) {
  // Starts a new round of UpdateOneStatus and drops the script marks of the last one, which
  // FinishReload would otherwise act on again.
  DocForEachPackage(self, [&](blPackage* package) {
    package->status = blPkgUnchecked;
    package->pkgFlags &= ~static_cast<UINT32>(blPkgfScriptDirty);
  });
}

void blDoc::FinishReload(blDoc* self) {
  blPackage* main = self->DocOps()->FindMainPackage(self);
  std::vector<blPackage*> packages;
  DocForEachPackage(self, [&](blPackage* package) { packages.push_back(package); });
  auto holdsScript = [](blPackage* package) {
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c))
      if (blScript::IsScript(c)) return true;
    return false;
  };
  // A main package whose scripts change changes what every package's
  // scripts compile against.
  if (main && (main->pkgFlags & blPkgfScriptDirty)) {
    for (blPackage* package : packages)
      if (holdsScript(package)) package->pkgFlags |= blPkgfScriptDirty;
  }
  BOOL dirty = FALSE;
  for (blPackage* package : packages) dirty |= (package->pkgFlags & blPkgfScriptDirty) != 0;
  // With no changed script nothing has to be compiled, and the selection, cursor and files stay
  // untouched.
  if (!dirty) return;

  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  const blAppAccess* app = GetBuilderAppAccess();
  self->DocOps()->ClearSelect(self);
  DocCursor(self, kDocCursorWait);
  // The package file is brought up to date before any object or script is taken out of its pool.
  if (KepFile* kep = self->outFile) kep->vtbl->SaveAll(kep);
  // The same notice as for closing a project; blNoticeReloadEnded at the end is its counterpart.
  if (app && app->Notify) app->Notify(blNoticeProjectClosing, self);

  // The items of the loaded objects whose classes come from scripts: their
  // units go out through temporary files and come back once the scripts
  // have compiled again.
  std::vector<blObject*> scripted;
  DocForEachItem(self, [&](blObject* item) {
    if (IsDoc(item) || DocIsKind(item, "blPackage") || DocIsKind(item, "blGroup") || blScript::IsScript(item))
      return;
    spHandle* object = item->BlOps()->GetObject(item);
    spClass* cls = object ? object->GetClass() : nullptr;
    // Only loaded objects count. Scripts themselves were left out above, as they are recompiled
    // and not carried through temporary files.
    if (cls && cls->byteCode) scripted.push_back(item);
  });
  // Only a folder made here is removed at the end, after a failure too.
  CHAR temp[blPathSize] = "";
  BOOL madeTemp = FALSE;
  BOOL ok = TRUE;
  auto nameOf = [](frObject* o, CHAR* out) { o->Ops()->GetName(o, out); };
  auto folderOf = [&](blObject* item, CHAR* out) {
    CHAR packageName[blNameSize] = "";
    if (blPackage* package = item->BlOps()->GetBlPackage(item)) nameOf(package, packageName);
    // One folder per package keeps files apart when items in two packages have the same name; an
    // item in "Main" goes to "Main" below temp.
    std::snprintf(out, blPathSize, "%s\\%s", temp, packageName);
  };
  if (!scripted.empty()) {
    // MakeTempFileName provides a file; it is deleted again and a folder of the same name takes
    // its place. If any step fails madeTemp stays FALSE, and the first item reports the failure.
    madeTemp = fs && fs->Ops()->MakeTempFileName(fs, temp) && fs->Ops()->DeleteFile(fs, temp) &&
               fs->Ops()->CreateFolders(fs, temp);
    for (blObject* item : scripted) {
      CHAR folder[blPathSize];
      folderOf(item, folder);
      // The first failure ends the saving. Objects are disposed of only after all of them were
      // saved, so at this point they are all still in their pools.
      if (!madeTemp || !DocSaveTempCaught(item, folder)) {
        CHAR name[blNameSize];
        nameOf(item, name);
        ShowMessageF("Error saving temporary file for object %s.  Please close and reopen the project.",
                     name);
        ok = FALSE;
        break;
      }
    }
    // DisposeObject gives back a load of the chunk: one of its own.
    if (ok)
      for (blObject* item : scripted) {
        item->BlOps()->LoadChunk(item);
        item->BlOps()->DisposeObject(item);
      }
  }
  if (ok) {
    // The scripts of the packages to compile leave their pools with their
    // classes, and the pools, changed, are written as they now are.
    for (blPackage* package : packages) {
      if (!(package->pkgFlags & blPkgfScriptDirty)) continue;
      if (Pool* pool = package->BlOps()->LoadChunk(package)) {
        ModelArray* models = pool->root2;
        for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c)) {
          if (!blScript::IsScript(c)) continue;
          auto* script = static_cast<blObject*>(c);
          spHandle* object = script->BlOps()->GetObject(script);
          if (!object) continue;
          // The model list gives the object up before it is released, so the list is not left
          // pointing at it.
          if (models) models->Ops()->RemoveModel(models, object);
          // As above, DisposeObject takes back one load, so one is added for it beforehand.
          script->BlOps()->LoadChunk(script);
          if (script->BlOps()->GetAuObject(script)) {
            script->BlOps()->DisposeObject(script);
          } else {
            // Without a unit there is nothing for DisposeObject to work through; the object is
            // released directly and the extra load given back by hand.
            object->vtbl->Release(object);
            script->BlOps()->UnloadChunk(script);
          }
        }
        // Marked after the scripts are out, so the pool is written without them when its chunk is
        // unloaded below.
        pool->flags |= poolfChanged;
        package->BlOps()->UnloadChunk(package);
      }
      package->PkgOps()->ForceUnloadChunk(package);
    }
    // The main package compiles first, because the scripts of the other packages compile against
    // its classes.
    std::vector<blPackage*> order;
    if (main && (main->pkgFlags & blPkgfScriptDirty)) order.push_back(main);
    for (blPackage* package : packages)
      if (package != main && (package->pkgFlags & blPkgfScriptDirty)) order.push_back(package);
    for (blPackage* package : order) {
      // One failed package ends the compiling, and ok then keeps the saved objects from being
      // loaded back against missing classes.
      if (!DocRecompileCaught(package, temp)) {
        CHAR name[blNameSize];
        nameOf(package, name);
        ShowMessageF("Error Recompiling script in package %s.  Please close and reopen the project.", name);
        ok = FALSE;
        break;
      }
    }
  }
  if (ok) {
    // Runs only after all packages have compiled, because an object's class may come from the
    // script of another package.
    for (blObject* item : scripted) {
      CHAR folder[blPathSize];
      folderOf(item, folder);
      if (!DocLoadTempCaught(item, folder)) {
        CHAR name[blNameSize];
        nameOf(item, name);
        ShowMessageF("Error loading temporary file for object %s.  Please close and reopen the project.",
                     name);
        ok = FALSE;
        break;
      }
    }
  }
  if (ok) {
    // Writes the package file with the new scripts and the objects that came back.
    if (KepFile* kep = self->outFile) kep->vtbl->SaveAll(kep);
  } else {
    // What could not come back stays as the scripts' files now are: every
    // chunk goes, and the scripts outside the main package take their
    // sources' current state as built.
    for (blPackage* package : packages) package->PkgOps()->ForceUnloadChunk(package);
    DocForEachItem(self, [&](blObject* item) {
      if (!blScript::IsScript(item)) return;
      blPackage* package = item->BlOps()->GetBlPackage(item);
      // Only scripts in a package other than the main one are touched.
      if (!package || package == main) return;
      Pool* pool = item->BlOps()->LoadChunk(item);
      if (!pool) return;
      if (auObject* unit = item->BlOps()->GetAuObject(item)) unit->modTime = item->Ops()->GetCRC(item);
      pool->flags |= poolfChanged;
      item->BlOps()->UnloadChunk(item);
    });
  }
  // Sent after success and failure alike, so the application that was told of the closing also
  // hears of the end.
  if (app && app->Notify) app->Notify(blNoticeReloadEnded, self);
  DocCursor(self, kDocCursorNormal);
  // madeTemp can be TRUE only when fs is there, so fs needs no test of its own here.
  if (madeTemp) fs->Ops()->RemoveFolder(fs, temp);
}

BOOL blDoc::IsDoc(const frObject* object) { return object && object->IsAFast(blDocClass()); }

blSaveOverOldQuery blDoc::SetSaveOverOldQuery(blSaveOverOldQuery query) {
  // The setters answer the value they replace, so a caller can put it back later; null takes the
  // hook away again.
  blSaveOverOldQuery previous = g_blSaveOverOldQuery;
  g_blSaveOverOldQuery = query;
  return previous;
}

const blAppBuildAccess* blDoc::SetAppBuildAccess(const blAppBuildAccess* access) {
  const blAppBuildAccess* previous = g_blAppBuildAccess;
  g_blAppBuildAccess = access;
  return previous;
}

const blAppBuildAccess* blDoc::AppBuildAccess() { return g_blAppBuildAccess; }

blScriptSourceLookup blDoc::SetScriptSourceLookup(blScriptSourceLookup lookup) {
  blScriptSourceLookup previous = g_blScriptSourceLookup;
  g_blScriptSourceLookup = lookup;
  return previous;
}

const blDocMethods* blDoc::Methods() {
  static const blDocMethods* table = [] {
    blDocMethods t{};
    // blObject's whole table is copied first, then the document's entries replace or extend it;
    // lines placed above this copy would be lost.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Load = Load;
    t.Read = Read;
    t.SetDirtyFlag = SetDirtyFlag;
    t.UISetProp = UISetProp;
    t.GetDiskSize = GetDiskSize;
    t.WriteFile = WriteFile;
    // Calls through DocOps() end up at the entries set from here on, so an operation that is
    // missing in this list would be a null pointer for its callers.
    t.SaveProject = SaveProject;
    t.SaveAsWeb = SaveAsWeb;
    t.CloseKep = CloseKep;
    t.MergeFile = MergeFile;
    t.GetMergePackage = GetMergePackage;
    t.GetBuildFileRoot = GetBuildFileRoot;
    t.WriteBegin = WriteBegin;
    t.FindPackage = FindPackage;
    t.FindMainPackage = FindMainPackage;
    t.FindChunkPackage = FindChunkPackage;
    t.FindObjectName = FindObjectName;
    t.FindObjectId = FindObjectId;
    t.FindPrevious = FindPrevious;
    t.GetFirstPackage = GetFirstPackage;
    t.ClearSelect = ClearSelect;
    t.AddSelect = AddSelect;
    t.AddSelectEx = AddSelectEx;
    t.Deselect = Deselect;
    t.DeselectEx = DeselectEx;
    t.IsObjectSelected = IsObjectSelected;
    t.GetFirstSelectedObj = GetFirstSelectedObj;
    t.SelectBuildObject = SelectBuildObject;
    t.AddSelectList = AddSelectList;
    t.GetStoredFilename = GetStoredFilename;
    t.SetStoredFilename = SetStoredFilename;
    t.NewPackage = NewPackage;
    t.AddModel = AddModel;
    t.RemoveModel = RemoveModel;
    t.FindObject = FindObject;
    t.LoadModel = LoadModel;
    t.GetShortName = GetShortName;
    t.GetHTMLFile = GetHTMLFile;
    t.SetHTMLFile = SetHTMLFile;
    t.GetPhonemeFile = GetPhonemeFile;
    t.SetPhonemeFile = SetPhonemeFile;
    t.DeselectBehaviorKeys = DeselectBehaviorKeys;
    t.UpdateCameraSizes = UpdateCameraSizes;
    t.CopyWebFolder = CopyWebFolder;
    t.GetWebFolder = GetWebFolder;
    t.MakeLoadPackageList = MakeLoadPackageList;
    t.CompressComponent = CompressComponent;
    t.UpdateOneStatus = UpdateOneStatus;
    t.UncheckPackages = UncheckPackages;
    t.AddFile = AddFile;
    t.FindBehaviorFilename = FindBehaviorFilename;
    t.LoadScript = LoadScript;
    t.CleanupBehaviors = CleanupBehaviors;
    t.LoadScriptClass = LoadScriptClass;
    t.MarkUsedScripts = MarkUsedScripts;
    t.LoadPhonemeFile = LoadPhonemeFile;
    t.UIFindPhoneme = UIFindPhoneme;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* blDocClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blDoc::Methods(), "blDoc", "blObject", sizeof(blDoc), nullptr);
    // The superclass link is what DocIsKind and the item tests climb, so it has to be set before
    // the descriptor is handed out.
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
