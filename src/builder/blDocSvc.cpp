// The project document service: the scratch package file, reading a project
// file through the frame's object reader, and new projects.
#include "builder/blDocSvc.h"

#include <cstdio>
#include <cstring>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "script/LoadTypeSymbols.h"

namespace {

constexpr const CHAR* kMainPackageName = "Main";
constexpr const CHAR* kNewMainPackageName = "main";
constexpr const CHAR* kWorldName = "World";

// The path with ".kep" in place of its extension, into out (256 bytes).
void KepPathOf(fiSys* fs, const CHAR* path, CHAR* out) {
  std::snprintf(out, 256, "%s", path);
  fs->Ops()->ForceExtension(fs, out, ".kep");
}

// Closes the scratch package file with every pool and deletes it.
void DropKep(fiSys* fs, KepFile* kep, const CHAR* kepPath) {
  kep->vtbl->Close(kep);
  fs->Ops()->DeleteFile(fs, kepPath);
}

// What a failed read or new project leaves: the document's selection list
// (the document itself goes with its pool, the file closed first as
// CloseKep has it) and the scratch file.
void DropDocument(blDoc* doc, fiSys* fs, KepFile* kep, const CHAR* kepPath) {
  if (doc) {
    frSelect* list = doc->selected;
    doc->selected = nullptr;
    frSelect::DeleteChain(list);
    doc->outFile = nullptr;
  }
  DropKep(fs, kep, kepPath);
}

// A name read longer than 63 characters raises 4 with the name as message,
// as naming an item does.
void CheckReadNames(frObject* scope) {
  for (frObject* o = scope->Ops()->GetDownObj(scope); o; o = o->Ops()->GetRightObj(o)) {
    if (!blObject::IsItem(o)) continue;
    CHAR name[256];
    if (PoolStringText(PoolOf(o), static_cast<blObject*>(o)->hName, name, sizeof name) &&
        std::strlen(name) >= static_cast<size_t>(blNameSize)) {
      exSetErrorMessage(name);
      exTHROW(exErrInvalidParam);
      return;
    }
    CheckReadNames(o);
  }
}

// No package flagged main: the one named exactly "Main" becomes it; else
// "There is no main package" and 12.
void SettleMainPackage(blDoc* doc) {
  if (blDoc::FindMainPackage(doc)) return;
  if (blPackage* named = blDoc::FindPackage(doc, kMainPackageName)) {
    named->pkgFlags |= blPkgfMain;
    if (Package* engine = named->mdpkg) engine->SetMain();
    return;
  }
  ShowMessageF("There is no main package");
  exSetErrorMessage("There is no main package");
  exTHROW(exErrFileCorrupt);
}

HRESULT SvcQueryInterface(blDocSvc* self, const GUID* iid, void** out) {
  if (iid && *iid == IID_IUnknown) {
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
UINT32 SvcAddRef(blDocSvc*) { return 1; }
UINT32 SvcRelease(blDocSvc*) { return 1; }

}  // namespace

blDocSvc* blDocSvc::Get() {
  static blDocSvc* service = [] {
    blDocSvcMethods t{};
    t.QueryInterface = SvcQueryInterface;
    t.AddRef = SvcAddRef;
    t.Release = SvcRelease;
    t.CreateKep = [](blDocSvc*, spInstance* host, const CHAR* path) { return CreateKep(host, path); };
    t.ReadFile = [](blDocSvc*, spInstance* host, const CHAR* path) { return ReadFile(host, path); };
    t.NewDocument = [](blDocSvc*, spInstance* host, const CHAR* path) { return NewDocument(host, path); };
    static blDocSvc made{MakeStaticTable(t)};
    return &made;
  }();
  return service;
}

KepFile* blDocSvc::CreateKep(spInstance* host, const CHAR* path) {
  fiSys* fs = host->GetFiSys();
  mmSys* manager = host->GetMmSys();
  FileTable* files = host->GetFiletbl();
  if (!fs || !manager || !files) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  fs->Ops()->DeleteFile(fs, path);
  Pool* pool = manager->vtbl->NewPool(manager);
  if (!pool) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  KepFile* kep = nullptr;
  exTRY {
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, pool);
    // The engine's own declarations, by which the document's records are
    // typed (none in a program without them).
    LoadTypeSymbols(pool);
    kep = files->Ops()->CreatePackage(files, path, pool);
    if (!kep) {
      exSetErrorMessage(path);
      exTHROW(exErrOpenFailed);
    }
    spClass* docClass = DocumentClass();
    kep->document = static_cast<Document*>(docClass->vtbl->New(docClass, pool));
    exPopTry(FALSE);
  }
  exCATCH {
    if (kep)
      kep->vtbl->Close(kep);
    else
      pool->vtbl->Release(pool);
    fs->Ops()->DeleteFile(fs, path);
    exRethrow();
    return nullptr;
  }
  exEND
  return kep;
}

blDoc* blDocSvc::ReadFile(spInstance* host, const CHAR* path) {
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !path || !fs->Ops()->IsFile(fs, path)) {
    exSetErrorMessage(path ? path : "");
    exTHROW(exErrFileNotFound);
    return nullptr;
  }
  trText in(host);
  in.OpenRead(path);
  frObjectClass* reader = frObjectClassDesc();
  if (!reader->Ops()->ReadFileStart(reader, &in, blProjectKind, blProjectLowestVersion, blProjectVersion)) {
    exSetErrorMessage(path);
    exTHROW(exErrIncompatibleVersion);
    return nullptr;
  }
  // The header names the file it was saved as; the document takes the
  // path being read, against which its items find their moved files.
  in.fileName[0] = 0;
  StrCatFit(in.fileName, sizeof in.fileName, path);
  CHAR kepPath[256];
  KepPathOf(fs, path, kepPath);
  KepFile* kep = CreateKep(host, kepPath);
  blDoc* doc = nullptr;
  exTRY {
    ReadArgs args{&in, kep->directoryPool, nullptr, 0};
    frObject* first = reader->Ops()->ReadObjectTree(reader, &args);
    if (!first || !blDoc::IsDoc(first)) {
      exSetErrorMessage(path);
      exTHROW(exErrFileCorrupt);
    }
    doc = static_cast<blDoc*>(first);
    doc->fileVersion = in.fileVersion;
    CheckReadNames(doc);
    SettleMainPackage(doc);
    doc->outFile = kep;
    doc->Ops()->SetFilename(doc, path);
    blDoc::SetStoredFilename(doc, path);
    if (!blDoc::FindObjectName(doc, nullptr, kWorldName)) blDocMakeWorld(doc, blDoc::FindMainPackage(doc));
    if (auto load = doc->DocOps()->LoadPhonemeFile) load(doc);
    doc->needsWebSave = TRUE;
    doc->Ops()->SetDirtyFlag(doc, FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    DropDocument(doc, fs, kep, kepPath);
    exRethrow();
    return nullptr;
  }
  exEND
  return doc;
}

blDoc* blDocSvc::NewDocument(spInstance* host, const CHAR* path) {
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs || !path || !path[0]) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  CHAR kepPath[256];
  KepPathOf(fs, path, kepPath);
  KepFile* kep = CreateKep(host, kepPath);
  blDoc* doc = nullptr;
  exTRY {
    spClass* cls = blDocClass();
    doc = static_cast<blDoc*>(cls->vtbl->New(cls, kep->directoryPool));
    if (!doc) exTHROW(exErrOutOfMemory);
    doc->outFile = kep;
    CHAR name[256] = "";
    fs->Ops()->SplitPath(fs, path, nullptr, name);
    if (CHAR* dot = std::strrchr(name, '.')) *dot = 0;
    name[blNameSize - 1] = 0;
    doc->Ops()->SetName(doc, name);
    doc->Ops()->SetFilename(doc, path);
    blDoc::SetStoredFilename(doc, path);
    blDoc::NewPackage(doc, nullptr, kNewMainPackageName);
    exPopTry(FALSE);
  }
  exCATCH {
    DropDocument(doc, fs, kep, kepPath);
    exRethrow();
    return nullptr;
  }
  exEND
  return doc;
}
