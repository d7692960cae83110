// The script module of classes, page events and the host's services
// (service 21). Scripts pass 32-bit words they may have made up: an object
// is used only when the word is the data start of a live engine object of
// the host's heap, a text only when it ends within engine memory the
// machine itself may read, and a record only where the machine may write;
// otherwise error 17 is raised, as the machine does for its own loads and
// stores (lookups answer FALSE for a word that is no object, as they do for
// null). String handles are read through a string table into a 64-byte
// buffer, cut to fit.
#include "script/scSystem.h"

#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/sound/wave.h"
#include "script/scModules.h"

namespace {

using scSystemSelf = scSystem;

constexpr INT32 kScSystemTextBuffer = 64;  // bytes a string handle's text is read into

spInstance* scSystemHost(scSystemSelf* self) { return spService::GetInst(self); }

// Whether a text a script passes may be read: null (no text), or one that
// ends in engine memory; raises 17 otherwise.
bool scSystemText(scSystemSelf* self, const CHAR* text) {
  return !text || scTextReadable(scSystemHost(self), text) || scArgFault();
}

// The object at obj when it is a live engine object of the host's heap;
// null for null and for any other word (its header is read only once the
// word is known to start a block).
spHandle* scSystemObject(scSystemSelf* self, Object* obj) {
  return scIsEngineObject(scSystemHost(self), obj) ? obj : nullptr;
}

// The text of a handle through the string tables seen from pool, cut to
// the buffer (empty when the handle names none).
void scSystemHandleText(Pool* pool, strHandle handle, CHAR (&buffer)[kScSystemTextBuffer]) {
  PoolStringText(pool, handle, buffer, kScSystemTextBuffer);
}

spClass* scSystemFindClassByName(scSystemSelf* self, const CHAR* name) {
  spClassTable* classes = scSystemHost(self)->GetSpClassTable();
  return classes ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// Case-sensitive: a class name other than in its own letter case is no match.
BOOL scSystemObjIsA(scSystemSelf* self, Object* obj, strHandle className) {
  spHandle* object = scSystemObject(self, obj);
  if (!object) return FALSE;
  CHAR name[kScSystemTextBuffer];
  scSystemHandleText(scSystemHost(self)->pool, className, name);
  for (const spClass* c = object->GetClass(); c; c = c->superClass)
    if (c->className && std::strcmp(c->className, name) == 0) return TRUE;
  return FALSE;
}

spClass* scSystemFindClass(scSystemSelf* self, strHandle className) {
  CHAR name[kScSystemTextBuffer];
  scSystemHandleText(scSystemHost(self)->pool, className, name);
  return scSystemFindClassByName(self, name);
}

// The event's text is read through the string tables seen from the
// object's pool (the host's pool for a null object).
void scSystemFireEvent(scSystemSelf* self, Object* obj, strHandle theEvent) {
  spInstance* host = scSystemHost(self);
  Pool* pool = host->pool;
  if (obj) {
    spHandle* object = scSystemObject(self, obj);
    if (!object) {
      scArgFault();
      return;
    }
    pool = PoolOf(object);
  }
  CHAR text[kScSystemTextBuffer];
  scSystemHandleText(pool, theEvent, text);
  if (inet* url = host->GetInet()) url->Ops()->FireEvent(url, text);
}

void scSystemFireEventStr(scSystemSelf* self, const CHAR* theEvent) {
  if (!scSystemText(self, theEvent)) return;
  if (inet* url = scSystemHost(self)->GetInet()) url->Ops()->FireEvent(url, theEvent);
}

// The resolved location is a block of the URL service's pool that this
// call owns. A location that does not resolve is not handed on.
void scSystemNavigate(scSystemSelf* self, const CHAR* url, const CHAR* target) {
  if (!scSystemText(self, url) || !scSystemText(self, target)) return;
  inet* service = scSystemHost(self)->GetInet();
  if (!service) return;
  CHAR* resolved = service->Ops()->ResolveAgainstBase(service, url);
  if (!resolved) return;
  service->Ops()->Navigate(service, resolved, target);
  Pool* pool = PoolOf(resolved);
  pool->vtbl->ReleaseBlock(pool, resolved);
}

void scSystemSetStatusText(scSystemSelf* self, const CHAR* s) {
  if (!scSystemText(self, s)) return;
  if (inet* url = scSystemHost(self)->GetInet()) url->Ops()->SetStatusText(url, s);
}

// The host's service array has spSvcMAX entries; any other id answers null.
void* scSystemGetService(scSystemSelf* self, StdServices theService) {
  if (theService < 0 || theService >= spSvcMAX) return nullptr;
  return scSystemHost(self)->GetService(theService);
}

// No preloading, posting, cursors, tracing or update priorities from
// scripts in this configuration.
Package* scSystemPreloadURL(scSystemSelf*, const CHAR*, Object*, void*, UINT32) { return nullptr; }
void scSystemSetCursor(scSystemSelf*, UINT32) {}
void scSystemTrace(scSystemSelf*, const CHAR*) {}
void scSystemDumpTree(scSystemSelf*, Object*) {}
void scSystemSetUpdatePriority(scSystemSelf*, Object*, INT32) {}
Package* scSystemPostURL(scSystemSelf*, const CHAR*, const CHAR*, Object*, void*, UINT32) { return nullptr; }

BOOL scSystemObjIsAPtr(scSystemSelf* self, Object* obj, spClass* theClass) {
  spHandle* object = scSystemObject(self, obj);
  spClass* c = object ? object->GetClass() : nullptr;
  return c ? c->vtbl->IsAEx(c, theClass) : FALSE;
}

spClass* scSystemFindClassStr(scSystemSelf* self, const CHAR* className) {
  if (!scSystemText(self, className)) return nullptr;
  return scSystemFindClassByName(self, className);
}

// Open, close and query are the sound service's control commands 1 to 3.
BOOL scSystemSoundControl(scSystemSelf* self, UINT32 sndCtlId) {
  if (sndCtlId < sceOpen || sndCtlId > sceQuery) return FALSE;
  wave* sound = scSystemHost(self)->GetWave();
  if (!sound) return FALSE;
  sound->Ops()->Control(sound, static_cast<INT32>(sndCtlId), 0);
  return TRUE;
}

// Posting is not permitted: every field after size within size bytes is
// cleared, but never past the 16-byte record, whatever size the script
// wrote there.
void scSystemCanPost(scSystemSelf*, scsPostPermissions* parms) { scClearPostPermissions(parms); }

void* scSystemGetComponent(scSystemSelf* self, const CHAR* cname) {
  if (!scSystemText(self, cname)) return nullptr;
  ComponentManager* components = scSystemHost(self)->GetComponentManager();
  return components ? components->Ops()->GetComponent(components, cname) : nullptr;
}

}  // namespace

const scSystemMethods* scSystem::Methods() {
  static const scSystemMethods* table = [] {
    scSystemMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
#define scSystemSET(name) m.name = scSystem##name
    scSystemSET(ObjIsA), scSystemSET(FindClass), scSystemSET(FireEvent), scSystemSET(FireEventStr);
    scSystemSET(Navigate), scSystemSET(SetStatusText), scSystemSET(GetService), scSystemSET(PreloadURL);
    scSystemSET(SetCursor), scSystemSET(ObjIsAPtr), scSystemSET(FindClassStr), scSystemSET(SoundControl);
    scSystemSET(Trace), scSystemSET(DumpTree), scSystemSET(SetUpdatePriority), scSystemSET(PostURL);
    scSystemSET(CanPost), scSystemSET(GetComponent);
#undef scSystemSET
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateScSystem(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scSystem), scSystem::Methods(), scSystemNumMethods, out);
}
