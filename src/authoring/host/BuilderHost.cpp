// The authoring host: construction with its undo history, the method table,
// the preference objects, the message callback, the script source lookups,
// and the start and stop of a host for programs without an application.
#include "authoring/host/BuilderHost.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/uArray.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/prefs/DigiPrefs.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

// The registered engine class of that name, or null (also without a class table).
spClass* BuilderHostFindEngineClass(BuilderHost* host, const CHAR* name) {
  spClassTable* table = host->GetSpClassTable();
  if (!table || !table->classes || !name || !name[0]) return nullptr;
  return table->Ops()->FindClassByName(table, name);
}

INT32 BuilderHostScriptSourceCount(BuilderHost* host) {
  return host->scriptSources ? host->scriptSources->GetNumElements() : 0;
}

// Copies a name into a field of size bytes, cut and terminated.
void BuilderHostCopyField(CHAR* field, const CHAR* text, INT32 size) {
  INT32 i = 0;
  for (; i < size - 1 && text[i]; ++i) field[i] = text[i];
  field[i] = 0;
}

// TRUE when the file name part of the path ends in ".tav" or ".ksc", in
// any case. A dot in a folder name is no extension.
BOOL BuilderHostIsScriptFile(const CHAR* path) {
  const CHAR* dot = nullptr;
  for (const CHAR* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':')
      dot = nullptr;
    else if (*c == '.')
      dot = c;
  }
  return dot && (StrCmpNoCase(dot, ".tav") == 0 || StrCmpNoCase(dot, ".ksc") == 0);
}

// The walk's callback: every file goes to AddScriptSource; the walk goes on.
INT32 BuilderHostAddWalkedFile(const CHAR* path, void* user) {
  auto* host = static_cast<BuilderHost*>(user);
  host->Ops()->AddScriptSource(host, path);
  return 1;
}

// Releases the host's list of script sources, if any.
void BuilderHostReleaseScriptSources(BuilderHost* host) {
  if (!host->scriptSources) return;
  uArray* list = host->scriptSources;
  host->scriptSources = nullptr;
  list->vtbl->Release(list);
}

}  // namespace

BuilderHost* BuilderHost::Construct() {
  auto* host = static_cast<BuilderHost*>(platform::LowAlloc(sizeof(BuilderHost)));
  if (!host) return nullptr;
  // LowAlloc zeroes: the spInstance part and every own field start at 0.
  host->vtbl = Methods();
  host->undoHistory = new UndoHistory();
  if (!host->undoHistory) {
    platform::LowFree(host);
    return nullptr;
  }
  return host;
}

UINT32 BuilderHost::Release(spInstance* base) {
  auto* self = static_cast<BuilderHost*>(base);
  if (self->refCount == 1) {
    // A host closed without DestroyPrefs still writes and frees its
    // preferences, its type model and its script list before its pool goes.
    if (self->digiPrefs || self->builderPrefs || self->publisher || self->typeModel || self->scriptSources)
      self->Ops()->DestroyPrefs(self);
    delete self->undoHistory;
    self->undoHistory = nullptr;
  }
  return spInstance::Release(base);
}

INT32 BuilderHost::GetAppType(spInstance*) { return appIApp3; }

WebPagePublisher* BuilderHost::CreatePrefs(BuilderHost* self, void* owner) {
  // Preferences made before are written and deleted first, so none is lost.
  if (self->digiPrefs || self->builderPrefs || self->publisher || self->typeModel) DestroyPrefs(self);
  self->prefsOwner = owner;
  self->typeModel = nullptr;
  self->digiPrefs = new DigiPrefs(self);
  self->builderPrefs = new BuilderPrefs(self);
  self->publisher = new WebPagePublisher(self);
  return self->publisher;
}

void BuilderHost::DestroyPrefs(BuilderHost* self) {
  delete self->digiPrefs;  // writes its file
  self->digiPrefs = nullptr;
  if (self->typeModel) self->typeModel->Release();
  self->typeModel = nullptr;
  delete self->publisher;
  self->publisher = nullptr;
  delete self->builderPrefs;  // writes its file
  self->builderPrefs = nullptr;
  BuilderHostReleaseScriptSources(self);
  self->prefsOwner = nullptr;
}

BuilderHost* BuilderHost::SetMessageCallback(BuilderHost* self, BuilderMessageCallback callback,
                                             void* userData) {
  self->messageCallback = callback;
  self->messageUserData = userData;
  return self;
}

INT32 BuilderHost::SendMessage(BuilderHost* self, const CHAR* text) {
  if (!self->messageCallback) return 0;
  return self->messageCallback(self->messageUserData, text);
}

void BuilderHost::Start(BuilderHost*) {}

// Superclass names may name each other in a loop (A : B, B : A); a chain
// longer than the list must have come round, so the walk stops after as many
// steps as there are entries and answers FALSE.
BOOL BuilderHost::HasScriptClass(BuilderHost* self, const CHAR* className, const CHAR* baseName) {
  if (!className || !baseName) return FALSE;
  spClass* base = BuilderHostFindEngineClass(self, baseName);
  const INT32 steps = BuilderHostScriptSourceCount(self);
  ScriptSourceEntry* entry = FindScriptSource(self, className);
  for (INT32 i = 0; entry && i < steps; ++i) {
    if (base) {
      spClass* super = BuilderHostFindEngineClass(self, entry->superName);
      if (super && super->vtbl->IsAEx(super, base)) return TRUE;
    } else if (std::strcmp(entry->superName, baseName) == 0) {
      return TRUE;
    }
    entry = FindScriptSource(self, entry->superName);
  }
  return FALSE;
}

ScriptSourceEntry* BuilderHost::FindScriptSource(BuilderHost* self, const CHAR* className) {
  if (!className) return nullptr;
  const INT32 n = BuilderHostScriptSourceCount(self);
  uArray* list = self->scriptSources;
  for (INT32 i = 0; i < n; ++i) {
    auto* entry = static_cast<ScriptSourceEntry*>(list->Ops()->GetElemPtr(list, i));
    if (std::strncmp(entry->className, className, kScriptNameBytes) == 0) return entry;
  }
  return nullptr;
}

void InstallBuilderHostScriptLookup() {
  blDoc::SetScriptSourceLookup([](spInstance* host, const CHAR* className, CHAR* path) -> BOOL {
    BuilderHost* builder = AsBuilderHost(host);
    ScriptSourceEntry* entry = builder ? builder->Ops()->FindScriptSource(builder, className) : nullptr;
    if (!entry) return FALSE;
    std::snprintf(path, blPathSize, "%.*s", kScriptPathBytes, entry->path);
    return TRUE;
  });
}

// The walk does not loop: WalkFolderTree enters each real folder once
// (by its file identity), so a link back into the tree is passed over.
void BuilderHost::ScanScriptPath(BuilderHost* self) {
  BuilderHostReleaseScriptSources(self);
  if (!self->builderPrefs) return;
  CHAR folder[256];
  self->builderPrefs->GetScriptPath(folder);
  if (!folder[0]) return;
  self->scriptSources =
      NewArray(uArrayClassDesc(), self->pool, kScriptSourceGrowth, sizeof(ScriptSourceEntry), 0);
  fiSys* files = self->GetFiSys();
  if (!self->scriptSources || !files) return;
  files->Ops()->WalkFolderTree(files, folder, BuilderHostAddWalkedFile, self);
}

// The class header is read by the script compiler's source reader. A list
// is made when the host has none yet.
void BuilderHost::AddScriptSource(BuilderHost* self, const CHAR* path) {
  if (!path || !BuilderHostIsScriptFile(path)) return;
  SourceReader* reader = SourceReader::New(self->pool);
  if (!reader) return;
  CHAR className[kScanBufferSize];
  CHAR superName[kScanBufferSize];
  // A file that cannot be read is passed over.
  const BOOL found = reader->OpenSource(path) && reader->FindClassHeader(className, superName);
  SourceReader::Delete(reader);
  if (!found) return;
  ScriptSourceEntry entry{};
  BuilderHostCopyField(entry.className, className, kScriptNameBytes);
  BuilderHostCopyField(entry.superName, superName, kScriptNameBytes);
  BuilderHostCopyField(entry.path, path, kScriptPathBytes);
  if (FindScriptSource(self, entry.className)) return;
  if (!self->scriptSources)
    self->scriptSources =
        NewArray(uArrayClassDesc(), self->pool, kScriptSourceGrowth, sizeof(ScriptSourceEntry), 0);
  if (!self->scriptSources) return;
  self->scriptSources = self->scriptSources->AddElem(&entry, nullptr);
}

// LoadScriptTypes and ReloadClasses are in BuilderHostTypes.cpp, NewProject,
// OpenProject and BuildProject in BuilderHostProject.cpp.
const BuilderHostMethods* BuilderHost::Methods() {
  static const BuilderHostMethods* table = [] {
    BuilderHostMethods t{};
    static_cast<spInstanceMethods&>(t) = *spInstance::Methods();
    t.Release = Release;
    t.GetAppType = GetAppType;
    t.CreatePrefs = CreatePrefs;
    t.DestroyPrefs = DestroyPrefs;
    t.LoadScriptTypes = LoadScriptTypes;
    t.ReloadClasses = ReloadClasses;
    t.SetMessageCallback = SetMessageCallback;
    t.SendMessage = SendMessage;
    t.NewProject = NewProject;
    t.OpenProject = OpenProject;
    t.BuildProject = BuildProject;
    t.Start = Start;
    t.HasScriptClass = HasScriptClass;
    t.ScanScriptPath = ScanScriptPath;
    t.FindScriptSource = FindScriptSource;
    t.AddScriptSource = AddScriptSource;
    return MakeStaticTable(t);
  }();
  return table;
}

namespace {

// CreateTable on the host pool and the built-in classes; FALSE without a
// class table or when either raises.
BOOL BuilderHostSetUpClasses(BuilderHost* host) {
  spClassTable* table = host->GetSpClassTable();
  if (!table) return FALSE;
  BOOL ok = FALSE;
  exTRY {
    table->Ops()->CreateTable(table, host->pool);
    if (table->classes) {
      table->Ops()->InitAuthoringClasses(table);
      ok = TRUE;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

}  // namespace

BuilderHost* AsBuilderHost(spInstance* host) {
  if (!host || !host->vtbl || host->vtbl->GetAppType(host) != appIApp3) return nullptr;
  return static_cast<BuilderHost*>(host);
}

INT32 CreateBuilderHost(const BuilderHostParams* params, BuilderHost** out) {
  if (!out) return kBuilderHostBadRecord;
  *out = nullptr;
  if (!params || params->size < 4) return kBuilderHostBadRecord;
  // A handle is only whole in a record of 8 bytes or more.
  const bool hasModule = params->size >= 8;
  const HMODULE module = hasModule ? params->moduleInstance : 0;

  BuilderHost* host = BuilderHost::Construct();
  if (!host) return kBuilderHostFailed;
  host->vtbl->AddRef(host);
  if (!host->Init() || !BuilderHostSetUpClasses(host)) {
    host->vtbl->Release(host);
    return kBuilderHostFailed;
  }
  if (hasModule) {
    host->appInstance = ptr32<void>::FromWord(module);
    if (osWinSvc* win = host->GetOsWin()) win->moduleInstance = module;
  }
  BuilderHost::CreatePrefs(host, nullptr);
  *out = host;
  return kBuilderHostOk;
}

BuilderHost* OpenBuilderHost(HMODULE moduleInstance) {
  BuilderHostParams params{sizeof(BuilderHostParams), moduleInstance, 0};
  BuilderHost* host = nullptr;
  return CreateBuilderHost(&params, &host) == kBuilderHostOk ? host : nullptr;
}

void CloseBuilderHost(BuilderHost* host) {
  if (!host) return;
  host->Ops()->DestroyPrefs(host);
  host->vtbl->Release(host);
}
