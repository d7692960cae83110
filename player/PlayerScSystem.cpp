// The player forms of the script system module's host operations
// (PlayerScSystem.h). Words a script passes are checked as the module's
// own bodies check them: texts must end in readable engine memory, objects
// must be live engine objects, and a record is written only within what
// the script's record and the machine's writable memory allow (error 17
// otherwise).
#include "player/PlayerScSystem.h"

#include <cstring>

#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/net/inet.h"
#include "core/objects/Object.h"
#include "player/PlayerInstance.h"
#include "player/PlayerTrace.h"
#include "script/scModules.h"
#include "script/scSystem.h"

namespace {

constexpr INT32 kArrowCursor = 1;  // the support service's cursor shapes
constexpr INT32 kHandCursor = 10;
constexpr UINT32 kLowestUpdate = 0x10000;
constexpr UINT32 kHighestUpdate = 0x1FFFF;

PlayerInstance* SysPlayerOf(scSystem* self) { return static_cast<PlayerInstance*>(spService::GetInst(self)); }

bool SysReadable(scSystem* self, const CHAR* text) {
  return !text || scTextReadable(spService::GetInst(self), text) || scArgFault();
}

// Null stays null; any other word must be a live engine object.
bool SysObjectWord(scSystem* self, Object* obj) {
  return !obj || scIsEngineObject(spService::GetInst(self), obj) || scArgFault();
}

Package* SysPostURL(scSystem* self, const CHAR* url, const CHAR* postData, Object* notifyObj,
                    void* notifyData, UINT32 flags) {
  if (!SysReadable(self, url) || !SysReadable(self, postData) || !SysObjectWord(self, notifyObj))
    return nullptr;
  if (!url || !postData) return nullptr;
  PlayerInstance* p = SysPlayerOf(self);
  return PlayerInstance::PostUrl(p, url, postData, notifyObj, LowWord(notifyData), flags);
}

// The bytes from 4 to size - 1 are cleared, never past the 16-byte record
// whatever size the script wrote; the answers need size above 12.
void SysCanPost(scSystem* self, scsPostPermissions* parms) {
  if (scClearPostPermissions(parms) <= 12) return;
  if (!scRangeAccessible(parms, sizeof(scsPostPermissions), true)) {
    scArgFault();
    return;
  }
  PlayerInstance* p = SysPlayerOf(self);
  inet* net = p->GetInet();
  parms->canPost = net ? net->Ops()->CanHostPost(net) : FALSE;
  parms->sameDomain = p->settings->Security == 2 ? FALSE : TRUE;
  parms->diffDomain = FALSE;
}

void SysSetCursor(scSystem* self, UINT32 cursor) {
  osSupSvc* sup = SysPlayerOf(self)->GetOsSup();
  if (!sup) return;
  if (cursor == cursArrow) sup->Ops()->SetCursorShape(sup, kArrowCursor);
  if (cursor == cursHand) sup->Ops()->SetCursorShape(sup, kHandCursor);
}

void SysTrace(scSystem* self, const CHAR* text) {
  if (!SysReadable(self, text) || !text) return;
  PlayerLogF("%s", text);
}

void SysDumpTree(scSystem* self, Object* obj) {
  if (!SysObjectWord(self, obj) || !obj) return;
  if (!HasObjectOperations(obj)) return;
  PlayerDumpTree(obj);
}

// Only an object whose class is a script's (its method table lies in the
// heap, where compiled classes keep theirs) with its own OnUpdate.
void SysSetUpdatePriority(scSystem* self, Object* obj, INT32 priority) {
  spInstance* host = spService::GetInst(self);
  if (!obj || !scIsEngineObject(host, obj) || !HasObjectOperations(obj)) return;
  if (!InHeapSegments(obj->vtbl.get()) || obj->Ops()->OnUpdate == Object::OnUpdate) return;
  taskSvc* tasks = host->GetTask();
  if (!tasks) return;
  tasks->Ops()->RemoveTasksFor(tasks, LowWord(obj), ObjectUpdateCallback());
  tasks->Ops()->FindOrAddUpdateTask(tasks, LowWord(obj), ObjectUpdateCallback(), 1,
                                    PlayerUpdatePriority(priority));
}

const scSystemMethods* SysPlayerScSystemMethods() {
  static const scSystemMethods* table = [] {
    scSystemMethods m = *scSystem::Methods();
    m.PostURL = SysPostURL;
    m.CanPost = SysCanPost;
    m.SetCursor = SysSetCursor;
    m.Trace = SysTrace;
    m.DumpTree = SysDumpTree;
    m.SetUpdatePriority = SysSetUpdatePriority;
    return MakeStaticTable(m);
  }();
  return table;
}

}  // namespace

UINT32 PlayerUpdatePriority(INT32 p) {
  const UINT32 u = static_cast<UINT32>(p);
  if (u >= 0x7FFF0000u) return kLowestUpdate;
  const UINT32 q = u + kLowestUpdate;
  return q > kHighestUpdate ? kHighestUpdate : q;
}

INT32 CreatePlayerScSystem(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scSystem), SysPlayerScSystemMethods(), scSystemNumMethods, out);
}
