// The script module of classes, events to the host page and the host's
// services (service 21, Sys of the script machine's built-in modules). A
// bare 12-byte service whose block tag holds its slot count, 36; slots 18
// to 35 look up classes, hand events, locations and status texts to the URL
// service, hand out the host's services and components and drive the sound
// service's open count. Texts and records a script passes are checked to lie
// in engine memory before they are read or written (error 17 otherwise).
#pragma once

#include "core/kernel/spHandle.h"
#include "core/kernel/spService.h"

struct scSystem;
struct spClass;
struct Object;
struct Package;
enum StdServices : INT32;

// {4F99AFC2-F3E8-11D2-84E8-9B2186A32D34}
constexpr GUID IID_scSystem = {0x4F99AFC2, 0xF3E8, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

// The slot count kept in the block tag.
constexpr UINT32 scSystemNumMethods = 36;

// PreloadURL's flags.
enum scPreloadFlagsEnum : UINT32 { prufShowProgress = 1, prufRootRelative = 2, prufGet = 4 };
// SetCursor's cursors.
enum scCursorEnum : UINT32 { cursArrow = 1, cursHand = 2 };
// SoundControl's values: the sound service's control commands 1 to 3.
enum scSoundControlEnum : UINT32 { sceOpen = 1, sceClose = 2, sceQuery = 3 };
// SetUpdatePriority's priorities.
enum scTaskPriorityEnum : INT32 { scTaskMin = 65535, scTaskNormal = 32768, scTaskMax = 0 };

// What a script may post (16 bytes); CanPost clears the flags.
struct scsPostPermissions {
  UINT32 size;  // bytes of the record the caller holds
  BOOL canPost;
  BOOL sameDomain;
  BOOL diffDomain;
};
static_assert(sizeof(scsPostPermissions) == 16);

// Clears a CanPost record after its size word, within the size the script
// wrote and never past the 16-byte record; raises the script's argument
// fault where those bytes are not the script's to write. Answers the size
// the script wrote, or 0 after a fault.
UINT32 scClearPostPermissions(scsPostPermissions* parms);

struct scSystemMethods : spServiceMethods {
  BOOL (*ObjIsA)(scSystem* self, Object* obj, strHandle className);  // 18
  spClass* (*FindClass)(scSystem* self, strHandle className);
  void (*FireEvent)(scSystem* self, Object* obj, strHandle theEvent);  // 20
  void (*FireEventStr)(scSystem* self, const CHAR* theEvent);
  void (*Navigate)(scSystem* self, const CHAR* url, const CHAR* target);
  void (*SetStatusText)(scSystem* self, const CHAR* s);
  void* (*GetService)(scSystem* self, StdServices theService);
  Package* (*PreloadURL)(scSystem* self, const CHAR* url, Object* notifyObj, void* data, UINT32 flags);  // 25
  void (*SetCursor)(scSystem* self, UINT32 theCursor);
  BOOL (*ObjIsAPtr)(scSystem* self, Object* obj, spClass* theClass);
  spClass* (*FindClassStr)(scSystem* self, const CHAR* className);
  BOOL (*SoundControl)(scSystem* self, UINT32 sndCtlId);
  void (*Trace)(scSystem* self, const CHAR* message);  // 30
  void (*DumpTree)(scSystem* self, Object* obj);
  void (*SetUpdatePriority)(scSystem* self, Object* obj, INT32 priority);
  Package* (*PostURL)(scSystem* self, const CHAR* url, const CHAR* postData, Object* notifyObj,
                      void* notifyData, UINT32 flags);
  void (*CanPost)(scSystem* self, scsPostPermissions* parms);
  void* (*GetComponent)(scSystem* self, const CHAR* cname);  // 35
};
static_assert(sizeof(scSystemMethods) == scSystemNumMethods * 8);
SP_SLOT_LIST(scSystemMethods, spServiceMethods, ObjIsA, FindClass, FireEvent, FireEventStr, Navigate,
             SetStatusText, GetService, PreloadURL, SetCursor, ObjIsAPtr, FindClassStr, SoundControl, Trace,
             DumpTree, SetUpdatePriority, PostURL, CanPost, GetComponent);

struct scSystem : spService {
  const scSystemMethods* Ops() const { return static_cast<const scSystemMethods*>(vtbl.get()); }
  static const scSystemMethods* Methods();
};
static_assert(sizeof(scSystem) == 12);

// The factory of service 21.
INT32 CreateScSystem(spInstance* host, void** out);
