// The component manager: the service and its factory, the component records
// and their look-up, loading libraries as components, the lock and the
// library image files. The manifest is read in ComponentManifest.cpp, the
// requests run in ComponentRequest.cpp.
//
// Mended faults:
// - The authoring configuration searched the process's current folder and
//   ran every library there whose name fitted, before any check. It searches
//   the folder "components" beside the program instead, reads each library's
//   version from its resources without running it, and loads only libraries
//   whose version the record accepts, newest first, until one reports the
//   record's name and an accepted version. The search leaves the current
//   folder alone.
// - A component object that lies where a 32-bit field cannot hold it is
//   released and counts as not created, instead of ending the process.
// - SaveComponentFile accepted an image count up to the block's size,
//   reading up to three bytes past it; the count must fit the bytes after
//   the count word. A file left half written is deleted.
// - The last release also closes the lock when it is held, so that a
//   manager released while starting a request does not keep other
//   processes out.
#include "core/net/ComponentManager.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManagerLocal.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"
#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "platform/win/Sync.h"

namespace {

constexpr UINT32 kImageTag = FourCC("comp");
constexpr INT32 kListGrowth = 8;
constexpr UINT32 kVersionStringId = 10;
constexpr INT32 kVersionStringSize = 260;
constexpr INT32 kSaveTries = 10;
constexpr UINT32 kLibraryExtension = FourCC(".dll");
constexpr const CHAR* kUnknownVersion = "unknown";

// The version a library states in its string 10, read as data: the text up
// to the first ";" (core libraries add their content range after it).
BOOL LibraryVersion(const CHAR* path, CHAR* out) {
  HMODULE module = LoadLibraryExA(path, 0, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return FALSE;
  INT32 n = LoadStringA(module, kVersionStringId, out, kVersionStringSize);
  FreeLibrary(module);
  if (n <= 0) return FALSE;
  if (CHAR* semicolon = FindChar(out, ';')) *semicolon = 0;
  return TRUE;
}

// Whether the record's component object is the record's component: it
// answers the component interface, its name is the record's and its version
// (written into the record) lies within the record's range.
BOOL Qualifies(ComponentRecord* record) {
  piCom* object = record->component;
  void* out = nullptr;
  StrCopy(record->version, kUnknownVersion);
  if (object->vtbl->QueryInterface(object, &IID_IKemraComponent, &out) != S_OK || !out) return FALSE;
  auto* component = static_cast<IKemraComponent*>(out);
  CHAR name[compNameSize] = {};
  BOOL ok = component->vtbl->GetName(component, name, compNameSize) == 0;
  name[compNameSize - 1] = 0;
  ok = ok && CompareNoCase(name, record->name) == 0;
  if (ok && component->vtbl->GetVersion(component, record->version, compVersionSize) == 0) {
    record->version[compVersionSize - 1] = 0;
    ok = compLocal::InRange(record->version, record->minvers, record->maxvers);
  } else {
    StrCopy(record->version, kUnknownVersion);
    ok = FALSE;
  }
  component->vtbl->Release(component);
  return ok;
}

// Creates the record's object from its loaded library or the library at
// path and keeps it when it qualifies; otherwise unloads the record.
BOOL TryLibrary(ComponentManager* self, ComponentRecord* record, const CHAR* path) {
  if (ComponentManager::CreateComponent(self, record, path) && Qualifies(record)) return TRUE;
  ComponentManager::UnloadComponent(self, record);
  return FALSE;
}

void AuthoringFolder(ComponentManager* self, CHAR* out) {
  fiSys* fs = compLocal::Files(self);
  FILENAME program;
  out[0] = 0;
  if (fs && fs->Ops()->GetProgramFolder(fs, program) > 0) fs->Ops()->JoinPath(fs, out, program, "components");
}

BOOL Decline(ComponentManager*, ComponentRequest*) { return FALSE; }

// "5.0.1.3749" gives "0500".
void CompactVersion(const CHAR* version, CHAR* out) {
  INT32 major = ParseDecimal(version);
  const CHAR* dot = FindChar(version, '.');
  INT32 minor = dot ? ParseDecimal(dot + 1) : 0;
  INT32 fields[2] = {major, minor};
  for (INT32 i = 0; i < 2; ++i) {
    UINT32 v = static_cast<UINT32>(fields[i]) % 100;
    out[2 * i] = static_cast<CHAR>('0' + v / 10);
    out[2 * i + 1] = static_cast<CHAR>('0' + v % 10);
  }
  out[4] = 0;
}

// The start of the name's extension after its last separator, or its end.
CHAR* ExtensionOrEnd(CHAR* name) {
  CHAR* last = nullptr;
  for (CHAR* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/') last = nullptr;
    if (*p == '.') last = p;
  }
  return last ? last : name + StrLength(name);
}

}  // namespace

// Shared helpers.

namespace compLocal {

fiSys* Files(ComponentManager* self) { return spService::GetInst(self)->GetFiSys(); }

void FreeBlock(void* data) {
  Pool* pool = BlockHeader(data)->pool;
  pool->vtbl->ReleaseBlock(pool, data);
}

std::vector<std::string> LibrariesOf(ComponentManager* self, const CHAR* folder, const CHAR* prefix) {
  std::vector<std::string> names;
  fiSys* fs = Files(self);
  uArray* list = NewArray(uArrayClassDesc(), PoolOf(self), 16, sizeof(FILENAME), 0);
  if (!list) return names;
  uArray** at = &list;
  fs->Ops()->EnumFiles(fs, at, folder, kLibraryExtension);
  INT32 length = StrLength(prefix);
  for (INT32 i = 0; i < list->GetNumElements(); ++i) {
    const CHAR* name = static_cast<const CHAR*>(list->Ops()->GetElemPtr(list, i));
    if (CompareNoCaseN(name, prefix, length) == 0) names.push_back(name);
  }
  list->vtbl->Release(list);
  return names;
}

BOOL Folder(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  if (!Files(self)) return FALSE;
  self->hooks->GetComponentFolder(self, out);
  return out[0] != 0;
}

BOOL ManifestFolder(ComponentManager* self, CHAR* out) {
  out[0] = 0;
  if (!Files(self)) return FALSE;
  self->hooks->GetManifestFolder(self, out);
  return out[0] != 0;
}

BOOL InRange(const CHAR* version, const CHAR* minimum, const CHAR* maximum) {
  return minimum && maximum && CompareVersions(minimum, version) <= 0 &&
         CompareVersions(version, maximum) <= 0;
}

ComponentRecord* FirstUsableMatch(ComponentManager* self, const CHAR* name) {
  for (INT32 i = 0; i < self->NumRecords(); ++i) {
    ComponentRecord* r = self->Record(i);
    if (!(r->flags & compfUnusable) && ComponentNameMatches(r->name, name)) return r;
  }
  return nullptr;
}

void EmptyList(ComponentManager* self) {
  for (INT32 i = 0; i < self->NumRecords(); ++i) ComponentManager::UnloadComponent(self, self->Record(i));
  if (self->components) self->components->Ops()->Truncate(self->components, 0);
}

BOOL ImageBytes(ComponentImageHolder* holder, const UINT8** bytes, UINT32* count) {
  UINT32* image = holder ? holder->image.get() : nullptr;
  if (!image) return FALSE;
  UINT32 blockSize = BlockHeader(image)->size;
  if (blockSize < 4 || image[0] > blockSize - 4 || image[0] > 0x7FFFFFFFu) return FALSE;
  *bytes = reinterpret_cast<const UINT8*>(image + 1);
  *count = image[0];
  return TRUE;
}

BOOL WriteImage(fiFile* file, ComponentImageHolder* holder) {
  const UINT8* bytes = nullptr;
  UINT32 count = 0;
  if (!ImageBytes(holder, &bytes, &count)) return FALSE;
  INT32 done = 0;
  BOOL ok = FALSE;
  exTRY {
    ok = file->vtbl->Write(file, bytes, static_cast<INT32>(count), &done) &&
         done == static_cast<INT32>(count) && file->vtbl->Flush(file);
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

}  // namespace compLocal

BOOL ComponentNameMatches(const CHAR* recordName, const CHAR* requested) {
  INT32 n = requested ? StrLength(requested) : 0;
  if (n == 0 || !recordName) return FALSE;
  return CompareNoCaseN(recordName, requested, n) == 0 && (recordName[n] == 0 || recordName[n] == '.');
}

const ComponentHooks* AuthoringComponentHooks() {
  static const ComponentHooks* hooks = MakeStaticTable(
      ComponentHooks{AuthoringFolder, AuthoringFolder, Decline, Decline, Decline, Decline, Decline});
  return hooks;
}

// The records.

INT32 ComponentManager::NumRecords() const { return components ? components->GetNumElements() : 0; }

ComponentRecord* ComponentManager::Record(INT32 index) const {
  return static_cast<ComponentRecord*>(components->Ops()->GetElemPtr(components, index));
}

UINT32 ComponentManager::Release(spService* s) {
  auto* self = static_cast<ComponentManager*>(s);
  if (self->refCount == 1) {
    if (self->updateTask) {
      taskSvc* tasks = GetInst(self)->GetTask();
      if (tasks) tasks->Ops()->RemoveTask(tasks, self->updateTask);
      self->updateTask = 0;
    }
    compLocal::EmptyList(self);
    if (uArray* list = self->components) {
      self->components = nullptr;
      list->vtbl->Release(list);
    }
    while (ComponentRequest* r = self->pending) {
      self->pending = r->next;
      compLocal::FreeBlock(r);
    }
    if (CHAR* text = self->manifest) {
      self->manifest = nullptr;
      compLocal::FreeBlock(text);
    }
    ReleaseLock(self);
  }
  return spService::Release(s);
}

ComponentRecord* ComponentManager::MatchComponent(ComponentManager* self, const CHAR* name) {
  ComponentRecord* loaded = nullptr;
  for (INT32 i = 0; i < self->NumRecords(); ++i) {
    ComponentRecord* r = self->Record(i);
    if ((r->flags & compfUnusable) || !ComponentNameMatches(r->name, name)) continue;
    if (r->component) return r;
    if (r->module) loaded = r;
  }
  return loaded;
}

piCom* ComponentManager::GetComponent(ComponentManager* self, const CHAR* name) {
  ComponentRecord* r = MatchComponent(self, name);
  if (!r) return nullptr;
  if (!r->component) LoadComponent(self, r);
  return r->component;
}

piCom* ComponentManager::TakeComponent(ComponentManager* self, const CHAR* name) {
  ComponentRecord* r = MatchComponent(self, name);
  if (!r) return nullptr;
  if (!r->component) LoadComponent(self, r);
  piCom* object = r->component;
  r->component = nullptr;
  return object;
}

// The best library: first the one the record still holds (after a
// TakeComponent), then the folder's libraries with the record's prefix
// whose stated version the record accepts, newest first.
BOOL ComponentManager::LoadComponent(ComponentManager* self, ComponentRecord* record) {
  if (record->component) return TRUE;
  if (record->module && TryLibrary(self, record, nullptr)) return TRUE;
  FILENAME folder;
  if (!record->file || !compLocal::Folder(self, folder)) return FALSE;
  fiSys* fs = compLocal::Files(self);
  std::vector<std::pair<std::string, std::string>> candidates;  // (version, path)
  for (const std::string& name : compLocal::LibrariesOf(self, folder, record->file)) {
    FILENAME path;
    CHAR version[kVersionStringSize];
    fs->Ops()->JoinPath(fs, path, folder, name.c_str());
    if (path[0] && LibraryVersion(path, version) &&
        compLocal::InRange(version, record->minvers, record->maxvers))
      candidates.emplace_back(version, path);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return CompareVersions(a.first.c_str(), b.first.c_str()) > 0;
  });
  for (const auto& candidate : candidates)
    if (TryLibrary(self, record, candidate.second.c_str())) return TRUE;
  StrCopy(record->version, kUnknownVersion);
  return FALSE;
}

BOOL ComponentManager::CreateComponent(ComponentManager* self, ComponentRecord* record, const CHAR* path) {
  if (record->component) return TRUE;
  if (!record->module) {
    if (!path) return FALSE;
    record->module = LoadLibraryA(path);
    if (!record->module) return FALSE;
  }
  auto create =
      reinterpret_cast<KemraCreateComponentFunc>(GetProcAddress(record->module, "KemraCreateComponent"));
  if (!create) return FALSE;
  void* slot = nullptr;
  create(GetInst(self), &slot);
  if (!slot) return FALSE;
  auto* object = static_cast<piCom*>(slot);
  if (reinterpret_cast<uintptr_t>(slot) > 0x7FFFFFFFu) {  // no 32-bit field can hold it
    object->vtbl->Release(object);
    return FALSE;
  }
  record->component = object;
  return TRUE;
}

void ComponentManager::UnloadComponent(ComponentManager*, ComponentRecord* record) {
  if (piCom* object = record->component) {
    record->component = nullptr;
    object->vtbl->Release(object);
  }
  if (record->module) {
    FreeLibrary(record->module);
    record->module = 0;
  }
}

BOOL ComponentManager::CheckComponentVersion(ComponentManager*, ComponentRecord* record, const CHAR* path) {
  CHAR version[kVersionStringSize];
  return LibraryVersion(path, version) && compLocal::InRange(version, record->minvers, record->maxvers);
}

// The lock.

BOOL ComponentManager::AcquireLock(ComponentManager* self) {
  if (self->lock) return FALSE;
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, compLockName);
  if (!h) return FALSE;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return FALSE;
  }
  self->lock = h;
  return TRUE;
}

void ComponentManager::ReleaseLock(ComponentManager* self) {
  if (!self->lock) return;
  CloseHandle(self->lock);
  self->lock = 0;
}

// Library image files.

BOOL ComponentManager::ReadComponentFile(ComponentManager* self, const CHAR* path,
                                         ComponentImageHolder* holder) {
  fiSys* fs = compLocal::Files(self);
  fiFile* file = fs && holder ? fs->Ops()->OpenFile(fs, path, fiModeRead, 0) : nullptr;
  if (!file) return FALSE;
  UINT32* image = nullptr;
  BOOL ok = FALSE;
  exTRY {
    INT32 length = file->vtbl->GetLength(file);
    if (length >= 0 && static_cast<UINT32>(length) <= 0x7FFFFFFBu) {
      Pool* pool = PoolOf(self);
      image = static_cast<UINT32*>(pool->vtbl->Alloc(pool, 4 + static_cast<UINT32>(length), kImageTag));
      INT32 done = 0;
      ok = image && file->vtbl->Read(file, image + 1, length, &done) && done == length;
      if (ok) image[0] = static_cast<UINT32>(length);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  file->vtbl->Release(file);
  if (!ok) {
    if (image) compLocal::FreeBlock(image);
    return FALSE;
  }
  if (UINT32* old = holder->image) compLocal::FreeBlock(old);
  holder->image = image;
  return TRUE;
}

BOOL ComponentManager::SaveComponentFile(ComponentManager* self, ComponentRecord*,
                                         ComponentImageHolder* holder, CHAR* name) {
  fiSys* fs = compLocal::Files(self);
  if (!fs || !holder || !holder->image) return FALSE;
  CHAR* at = ExtensionOrEnd(name);
  fiFile* file = nullptr;
  for (INT32 tries = 0; tries < kSaveTries; ++tries) {
    file = fs->Ops()->OpenFile(fs, name, fiModeWrite, 0);
    if (file) break;
    if (*at == '.' || *at == 0) {
      if (StrLength(name) + 1 > fiMaxPath - 4) return FALSE;  // no room for "a" and ".dll"
      at[0] = 'a';
      StrCopy(at + 1, ".dll");
    } else {
      ++*at;
    }
  }
  if (!file) return FALSE;
  BOOL ok = compLocal::WriteImage(file, holder);
  file->vtbl->Release(file);
  if (!ok) fs->Ops()->DeleteFile(fs, name);
  return ok;
}

// The table and the factory.

const ComponentManagerMethods* ComponentManager::Methods() {
  static const ComponentManagerMethods* table = [] {
    ComponentManagerMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.Release = Release;
    t.RequestComponent = RequestComponent;
    t.TakeComponent = TakeComponent;
    t.GetComponent = GetComponent;
    t.MatchComponent = MatchComponent;
    t.ReadComponentFile = ReadComponentFile;
    t.AcquireLock = AcquireLock;
    t.ReleaseLock = ReleaseLock;
    t.CreateComponent = CreateComponent;
    t.UnloadComponent = UnloadComponent;
    t.SaveComponentFile = SaveComponentFile;
    t.CheckComponentVersion = CheckComponentVersion;
    return MakeStaticTable(t);
  }();
  return table;
}

INT32 CreateComponentManager(spInstance* host, void** out) {
  *out = nullptr;
  ComponentManager* self = nullptr;
  BOOL ok = FALSE;
  exTRY {
    self = static_cast<ComponentManager*>(
        NewService(host, sizeof(ComponentManager), ComponentManager::Methods()));
    if (self) {
      self->components = nullptr;
      self->manifest = nullptr;
      host->vtbl->GetAppVersion(host, self->engineVersion, compVersionSize);
      CompactVersion(self->engineVersion, self->compactVersion);
      self->updateTask = 0;
      self->pending = nullptr;
      self->lock = 0;
      self->hooks = AuthoringComponentHooks();
      self->components = NewArray(uArrayClassDesc(), host->pool, kListGrowth, sizeof(ComponentRecord), 0);
      // Its records name texts and component objects native code calls:
      // never a script's to write.
      mmSealBlock(self->components.get());
      ok = self->components != nullptr;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    ok = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (!ok) {
    if (self) self->vtbl->Release(self);
    return 1;
  }
  *out = self;
  return 0;
}
