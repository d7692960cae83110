// Component requests. A name list is one or more lines (ending at a line
// feed or carriage return); a line may begin with "?" (after blanks and
// tabs), which makes it optional, and holds names separated by commas with
// blanks and tabs around them. Every line must be satisfied by one of its
// names, in order, except the optional ones. A name is satisfied by the
// first usable record it matches by dotted prefix whose best library loads
// and whose component the request's callback accepts; a refused component's
// record becomes unusable and the same name is tried again.
//
// A request that must wait for the lock joins the pending list, which an
// update task (interval 1, priority 0x8000) polls once per frame.
//
// Mended faults:
// - A request that a hook declines (the authoring configuration declines
//   every download and the newer-core notice) was never answered and could
//   keep the machine-wide lock: it is finished with 0 and the lock it held
//   is released.
// - A request that became a core download emptied the pending list and lost
//   the requests in it unanswered: each is finished with 0.
// - A queued core request is handed to the core download when the lock
//   frees, instead of trying to load "core" as a component.
// - A request is finished (taken out of the list and freed) before its final
//   callback runs, so that a callback that releases the manager cannot free
//   it twice; the manager holds a reference of its own while a request runs.
// - A downloaded library was saved and loaded as code after only the version
//   it states about itself was read: it is now saved only when its detached
//   signature verifies against the components' public key (see
//   ComponentSignatureVerifies); otherwise its bytes are dropped unwritten
//   and the name fails.
#include <cstdint>
#include <string>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/net/ComponentManagerLocal.h"
#include "core/text/spString.h"
#include "platform/Signature.h"

namespace {

constexpr UINT32 kRequestTag = FourCC("bcpm");
constexpr UINT32 kTaskPriority = 0x8000;
constexpr const CHAR* kCoreName = "core";
// The core libraries' prefix; an installed core is looked for by its first three letters.
constexpr const CHAR* kCorePrefix = "rudo";
constexpr INT32 kCorePrefixLetters = 3;

typedef BOOL ComponentCallbackFn(BOOL success, const CHAR* name, void* user);

// Downloaded libraries are signed with the publisher's Ed25519 key. The
// signature is a separate download: the download hook fetches the library
// and, beside it on the same server, the file of the same name with ".sig"
// (the 64 signature bytes), and hands both to OnComponentDownloaded. A
// separate file keeps the manifest's format and the library's bytes as they
// are, and a manifest that is itself a download cannot vouch for anything.
// The key is the one every downloaded library is checked against
// (platform::DownloadPublicKey: the components' setting, else built in).

// Whether the image's bytes carry a valid signature: the signature holder's
// image must be exactly the signature's bytes.
BOOL ComponentSignatureVerifies(ComponentImageHolder* image, ComponentImageHolder* signature) {
  const UINT8 *bytes = nullptr, *signatureBytes = nullptr;
  UINT32 count = 0, signatureCount = 0;
  if (!compLocal::ImageBytes(image, &bytes, &count) ||
      !compLocal::ImageBytes(signature, &signatureBytes, &signatureCount) ||
      signatureCount != platform::kSignatureBytes)
    return FALSE;
  return platform::VerifyDownloadSignature(bytes, count, signatureBytes, signatureCount);
}

// Frees the image of bytes that failed the check, so that nothing can use them.
void DropComponentImage(ComponentImageHolder* holder) {
  if (!holder || !holder->image) return;
  compLocal::FreeBlock(holder->image);
  holder->image = nullptr;
}

// Keeps the manager alive while a request runs its callbacks.
// What the manager writes meanwhile (its folder probe, the manifest and the
// component libraries, named by the manager in its folder) are the engine's
// own writes, also when a script's call (cvRender.LoadRenderer) started the
// request.
class ManagerHold {
 public:
  explicit ManagerHold(ComponentManager* self) : self_(self) { spService::AddRef(self_); }
  ~ManagerHold() { self_->vtbl->Release(self_); }
  ManagerHold(const ManagerHold&) = delete;
  ManagerHold& operator=(const ManagerHold&) = delete;

 private:
  ComponentManager* self_;
  fiEngineWrites own_;
};

enum NameResult { kSatisfied, kFailed, kWaiting };

bool IsSpaceOrTab(CHAR c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(CHAR c) { return c == '\n' || c == '\r' || c == 0; }

ComponentRequest* NewRequest(ComponentManager* self, const CHAR* names, spCallbackHandle callback,
                             void* user) {
  INT32 length = names ? StrLength(names) : 0;
  UINT32 listSize = static_cast<UINT32>(length) + 1 < 5 ? 5 : static_cast<UINT32>(length) + 1;
  Pool* pool = PoolOf(self);
  auto* r = static_cast<ComponentRequest*>(
      pool->vtbl->Alloc(pool, sizeof(ComponentRequest) + listSize, kRequestTag));
  if (!r) return nullptr;
  r->next = nullptr;
  r->manager = self;
  r->callback = callback;
  r->user = user;
  r->isNew = TRUE;
  r->optional = FALSE;
  r->core = FALSE;
  MemFill(r->current, compNameSize, 0);
  MemFill(r->names(), static_cast<INT32>(listSize), 0);
  if (names) StrCopy(r->names(), names);
  r->cursor = r->names();
  return r;
}

void Unlink(ComponentManager* self, ComponentRequest* request) {
  for (ptr32<ComponentRequest>* at = &self->pending; *at; at = &(*at)->next) {
    if (at->get() == request) {
      *at = request->next;
      request->next = nullptr;
      return;
    }
  }
}

// Takes the request out of the pending list, frees it, then calls its
// callback with the result and no name.
void Finish(ComponentManager* self, ComponentRequest* request, BOOL result) {
  Unlink(self, request);
  spCallbackHandle callback = request->callback;
  void* user = request->user;
  compLocal::FreeBlock(request);
  spCallbackRegistry::Call<ComponentCallbackFn>(callback, result, static_cast<const CHAR*>(nullptr), user);
}

// Appends the request to the pending list once and starts the update task.
void Queue(ComponentManager* self, ComponentRequest* request);

// Hands the request to a hook; a declined request is finished with 0 and
// the lock it held, when it held one, is released.
BOOL HandOver(ComponentManager* self, ComponentRequest* request,
              BOOL (*hook)(ComponentManager*, ComponentRequest*), BOOL lockHeld) {
  Unlink(self, request);
  if (hook(self, request)) return TRUE;
  if (lockHeld) ComponentManager::ReleaseLock(self);
  Finish(self, request, FALSE);
  return FALSE;
}

// Whether the callback accepts the record's component (no callback accepts).
BOOL Accepts(ComponentRequest* request, ComponentRecord* record) {
  if (!request->callback) return TRUE;
  return spCallbackRegistry::Call<ComponentCallbackFn>(
             request->callback, TRUE, static_cast<const CHAR*>(record->name), request->user.get()) != 0;
}

// A name whose library could not be loaded: it waits for the lock, goes to
// the component download hook, or fails.
NameResult LoadFailed(ComponentManager* self, ComponentRequest* request) {
  if (!ComponentManager::AcquireLock(self)) {
    Queue(self, request);
    return kWaiting;
  }
  Unlink(self, request);
  if (self->hooks->DownloadComponent(self, request)) return kWaiting;
  ComponentManager::ReleaseLock(self);
  return kFailed;
}

// Offers a loaded record to the callback; a refusal makes the record
// unusable and tries the same name again.
NameResult Continue(ComponentManager* self, ComponentRequest* request, ComponentRecord* record) {
  for (;;) {
    if (Accepts(request, record)) return kSatisfied;
    ComponentManager::UnloadComponent(self, record);
    record->flags |= compfUnusable;
    record = compLocal::FirstUsableMatch(self, request->current);
    if (!record) return kFailed;
    if (!ComponentManager::LoadComponent(self, record)) return LoadFailed(self, request);
  }
}

// Copies the name at the cursor into `current` (empty when there is none or
// it does not fit) without moving the cursor.
void TakeName(ComponentRequest* request) {
  const CHAR* p = request->cursor;
  while (IsSpaceOrTab(*p)) ++p;
  INT32 n = 0;
  while (!IsLineEnd(p[n]) && !IsSpaceOrTab(p[n]) && p[n] != ',') ++n;
  if (n >= compNameSize) n = 0;
  MemCopy(request->current, p, n);
  request->current[n] = 0;
}

NameResult TryName(ComponentManager* self, ComponentRequest* request) {
  TakeName(request);
  ComponentRecord* record = compLocal::FirstUsableMatch(self, request->current);
  if (!record) return kFailed;
  if (ComponentManager::LoadComponent(self, record)) return Continue(self, request, record);
  return LoadFailed(self, request);
}

// Moves the cursor past the next comma of its line; FALSE (the cursor at
// the line's end) when there is none.
BOOL PastNextComma(ComponentRequest* request) {
  CHAR* p = request->cursor;
  while (!IsLineEnd(*p) && *p != ',') ++p;
  request->cursor = *p == ',' ? p + 1 : p;
  return *p == ',';
}

// Moves the cursor to the start of the next line; FALSE when no text remains.
BOOL NextLine(ComponentRequest* request) {
  CHAR* p = request->cursor;
  while (*p && *p != '\n' && *p != '\r') ++p;
  while (*p == '\n' || *p == '\r') ++p;
  request->cursor = p;
  return *p != 0;
}

enum Resume { kLineStart, kNextName, kWithResult };

// Works through the lines from where the request stands until it finishes
// or waits. kWithResult continues with the outcome of the current name.
void Run(ComponentManager* self, ComponentRequest* request, Resume how, NameResult result = kFailed) {
  for (;;) {
    if (how == kLineStart) {
      CHAR* p = request->cursor;
      while (IsSpaceOrTab(*p)) ++p;
      request->optional = *p == '?';
      request->cursor = request->optional ? p + 1 : p;
    }
    if (how != kWithResult) result = TryName(self, request);
    how = kNextName;
    if (result == kWaiting) return;
    if (result == kFailed) {
      if (PastNextComma(request)) continue;
      if (!request->optional) {
        Finish(self, request, FALSE);
        return;
      }
    }
    if (!NextLine(request)) {
      Finish(self, request, TRUE);
      return;
    }
    how = kLineStart;
  }
}

// The first record named "core".
ComponentRecord* CoreRecord(ComponentManager* self) {
  for (INT32 i = 0; i < self->NumRecords(); ++i) {
    ComponentRecord* r = self->Record(i);
    if (r->name && CompareNoCase(r->name, kCoreName) == 0) return r;
  }
  return nullptr;
}

// Whether the component folder holds a core library that the core record accepts.
BOOL CoreInstalled(ComponentManager* self, ComponentRecord* core) {
  FILENAME folder;
  if (!compLocal::Folder(self, folder)) return FALSE;
  fiSys* fs = compLocal::Files(self);
  CHAR prefix[kCorePrefixLetters + 1];
  MemCopy(prefix, kCorePrefix, kCorePrefixLetters);
  prefix[kCorePrefixLetters] = 0;
  for (const std::string& name : compLocal::LibrariesOf(self, folder, prefix)) {
    FILENAME path;
    fs->Ops()->JoinPath(fs, path, folder, name.c_str());
    if (path[0] && ComponentManager::CheckComponentVersion(self, core, path)) return TRUE;
  }
  return FALSE;
}

void HandCoreDownload(ComponentManager* self, ComponentRequest* request) {
  HandOver(self, request, self->hooks->DownloadCore, TRUE);
}

// Turns the request into the download of a newer engine core.
void BecomeCoreRequest(ComponentManager* self, ComponentRequest* request) {
  StrCopy(request->names(), kCoreName);
  StrCopy(request->current, kCoreName);
  request->cursor = request->names();
  request->core = TRUE;
  request->optional = FALSE;
  request->isNew = FALSE;
  // The other pending requests are moot once the core is replaced.
  ComponentRequest* others = self->pending;
  self->pending = nullptr;
  while (others) {
    ComponentRequest* r = others;
    others = r->next;
    r->next = nullptr;
    if (r != request) Finish(self, r, FALSE);
  }
}

// A manifest that names a core record whose range excludes the engine
// version calls for a newer core; otherwise the first line is processed.
void CheckCore(ComponentManager* self, ComponentRequest* request) {
  ComponentRecord* core = CoreRecord(self);
  if (!core || compLocal::InRange(self->engineVersion, core->minvers, core->maxvers)) {
    Run(self, request, kLineStart);
    return;
  }
  if (CoreInstalled(self, core)) {
    HandOver(self, request, self->hooks->NewerCoreInstalled, FALSE);
    return;
  }
  BecomeCoreRequest(self, request);
  if (ComponentManager::AcquireLock(self))
    HandCoreDownload(self, request);
  else
    Queue(self, request);
}

// A manifest that cannot be read counts as none.
BOOL LoadManifest(ComponentManager* self, BOOL ageCheck) {
  FILENAME folder;
  if (!compLocal::ManifestFolder(self, folder)) return FALSE;
  BOOL loaded = FALSE;
  exTRY {
    loaded = ComponentManager::LoadComponentManifest(self, folder, ageCheck);
    exPopTry(FALSE);
  }
  exCATCH {
    loaded = FALSE;
    exPopTry(FALSE);
  }
  exEND
  return loaded;
}

// Starts a request while holding the lock.
void Start(ComponentManager* self, ComponentRequest* request) {
  BOOL hadList = self->NumRecords() > 0;
  if (!hadList && !LoadManifest(self, TRUE)) {
    HandOver(self, request, self->hooks->DownloadManifest, TRUE);
    return;
  }
  ComponentManager::ReleaseLock(self);
  request->isNew = FALSE;
  if (hadList)
    Run(self, request, kLineStart);
  else
    CheckCore(self, request);
}

// The update task: looks at the first pending request once per frame.
BOOL PollPending(void* argument) {
  auto* record = static_cast<taskRecord*>(argument);
  auto* self = FromLowWord<ComponentManager>(record->parameter);
  ManagerHold hold(self);
  if (ComponentRequest* request = self->pending) {
    if (request->core) {
      if (ComponentManager::AcquireLock(self)) HandCoreDownload(self, request);
    } else if (!request->isNew) {
      Run(self, request, kNextName);
    } else if (ComponentManager::AcquireLock(self)) {
      Start(self, request);
    }
  }
  BOOL more = self->pending != nullptr;
  if (!more) self->updateTask = 0;
  return more;
}

void Queue(ComponentManager* self, ComponentRequest* request) {
  ptr32<ComponentRequest>* at = &self->pending;
  while (*at && at->get() != request) at = &(*at)->next;
  if (!*at) {
    request->next = nullptr;
    *at = request;
  }
  if (self->updateTask) return;
  taskSvc* tasks = spService::GetInst(self)->GetTask();
  if (tasks)
    self->updateTask = tasks->Ops()->AddUpdateTask(tasks, spCallbackRegistry::Register(&PollPending), 1,
                                                   kTaskPriority, LowWord(self));
}

}  // namespace

namespace compLocal {

// The refresh of a stale manifest: an empty list without a callback.
void StartRefresh(ComponentManager* self) {
  ComponentRequest* request = NewRequest(self, "", 0, nullptr);
  if (request) HandOver(self, request, self->hooks->DownloadManifest, FALSE);
}

}  // namespace compLocal

void ComponentManager::RequestComponent(ComponentManager* self, const CHAR* names, spCallbackHandle callback,
                                        void* user) {
  ManagerHold hold(self);
  ComponentRequest* request = NewRequest(self, names, callback, user);
  if (!request) return;
  if (AcquireLock(self))
    Start(self, request);
  else
    Queue(self, request);
}

void ComponentManager::OnManifestDownloaded(ComponentManager* self, ComponentRequest* request,
                                            ComponentImageHolder* result) {
  ManagerHold hold(self);
  BOOL hadList = self->NumRecords() > 0;
  BOOL written = FALSE;
  FILENAME folder, path;
  fiSys* fs = compLocal::Files(self);
  if (result && compLocal::ManifestFolder(self, folder)) {
    CHAR name[32];
    StrAppend(StrAppend(StrCopy(name, compManifestPrefix), self->compactVersion), compManifestSuffix);
    fs->Ops()->JoinPath(fs, path, folder, name);
    if (fiFile* file = path[0] ? fs->Ops()->OpenFile(fs, path, fiModeWrite, 0) : nullptr) {
      written = compLocal::WriteImage(file, result);
      file->vtbl->Release(file);
    }
  }
  if (!hadList) ReleaseLock(self);
  // A manifest refreshed while components are listed takes effect when the
  // list is next loaded: the records in use point into the current text.
  if (written && !hadList && LoadManifest(self, FALSE)) {
    request->isNew = FALSE;
    CheckCore(self, request);
    return;
  }
  Finish(self, request, written && hadList);
}

void ComponentManager::OnComponentDownloaded(ComponentManager* self, ComponentRequest* request,
                                             ComponentImageHolder* result, ComponentImageHolder* signature) {
  ManagerHold hold(self);
  ComponentRecord* record = compLocal::FirstUsableMatch(self, request->current);
  BOOL saved = FALSE;
  if (result && !ComponentSignatureVerifies(result, signature)) {
    DropComponentImage(result);
    result = nullptr;
  }
  FILENAME folder, name;
  fiSys* fs = compLocal::Files(self);
  if (result && record && record->file && compLocal::Folder(self, folder)) {
    if (compLocal::ComponentFilePath(fs, folder, record->file, ".dll", name))
      saved = SaveComponentFile(self, record, result, name);
  }
  ReleaseLock(self);
  if (request->core) {
    if (!saved || !self->hooks->CoreDownloaded(self, request)) Finish(self, request, FALSE);
    return;
  }
  NameResult outcome = saved && LoadComponent(self, record) ? Continue(self, request, record) : kFailed;
  Run(self, request, kWithResult, outcome);
}
