// The component manager (service 9): the list of components that the
// installed component manifest describes, the loading of the best installed
// library for a component name through its export KemraCreateComponent, the
// requests that name components by preference lists, and the machine-wide
// lock "KemraCompLock" that keeps two processes from installing components
// at once. Where a component, the manifest or a newer engine core is
// missing, the work goes to the configuration's hooks; the authoring
// configuration has no downloads.
//
// The manifest and the libraries each have their folder hook: the
// authoring configuration keeps both in the folder "components" beside the
// program; the player reads the manifest from the host's folder and loads
// the libraries from its core folder. A library's version is read from its
// resources (string 10) without running its code, and only libraries whose
// version the manifest accepts are loaded and asked for their component
// object, newest first.
#pragma once

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spService.h"
#include "core/net/IKemraComponent.h"

struct ComponentManager;
struct uArray;

// Record flags.
constexpr UINT32 compfUnusable = 1;  // failed or was refused during a request

constexpr INT32 compVersionSize = 24;  // a record's version field
constexpr INT32 compNameSize = 64;     // a request's current name
// The manifest's name without its compact version: "ver" + "0500" + "w.xml".
constexpr const CHAR* compManifestPrefix = "ver";
constexpr const CHAR* compManifestSuffix = "w.xml";
constexpr const CHAR* compLockName = "KemraCompLock";

// One accepted manifest entry (68 bytes, binding order). The texts point
// into the manifest text; a missing one is null.
struct ComponentRecord {
  UINT32 flags;
  ptr32<CHAR> name;
  ptr32<CHAR> file;     // the prefix of the library file names
  ptr32<CHAR> minvers;  // the component versions accepted
  ptr32<CHAR> maxvers;
  ptr32<CHAR> mincore;  // the engine versions the component works with
  ptr32<CHAR> maxcore;
  ptr32<CHAR> descr;
  ptr32<CHAR> copyright;
  CHAR version[compVersionSize];  // as the loaded component reports it; "unknown" until asked
  ptr32<piCom> component;         // the component object; null when not created
  UINT32 module;                  // the library's module handle; 0 when not loaded
};
static_assert(sizeof(ComponentRecord) == 68);

// A request's callback, the form of the engine's ComponentBindCallback:
// called once for every component the request loaded, with success 1 and
// the component's name, answering non-zero to accept it; and once at the
// end with the request's result and a null name. Requests hold it as a
// handle of spCallbackRegistry.
typedef BOOL (*ComponentCallback)(BOOL success, const CHAR* name, void* user);

// A request (block tag 'bcpm'; 96 bytes, binding order), followed in its
// block by its name list: a copy of the caller's text, at least 5 bytes.
struct ComponentRequest {
  ptr32<ComponentRequest> next;  // the pending list
  ptr32<ComponentManager> manager;
  spCallbackHandle callback;  // 0: none
  ptr32<void> user;
  BOOL isNew;     // set until the request has started
  BOOL optional;  // the current line began with "?"
  BOOL core;      // the request fetches an engine core
  CHAR current[compNameSize];
  ptr32<CHAR> cursor;  // into the name list

  CHAR* names() { return reinterpret_cast<CHAR*>(this + 1); }
};
static_assert(sizeof(ComponentRequest) == 96);

// The holder of a library image: one block (tag 'comp') of a 32-bit byte
// count followed by the bytes; null when it holds none.
struct ComponentImageHolder {
  ptr32<UINT32> image;
};

// The configuration's hooks. Those that take a request answer TRUE when they
// take it over: the download's completion (OnManifestDownloaded,
// OnComponentDownloaded) then finishes it and releases the lock it was
// handed with. A request that a hook declines is finished with 0 by the
// manager, which releases the lock it holds for it.
struct ComponentHooks {
  // The folder of the libraries (out: 256 bytes; empty: none).
  void (*GetComponentFolder)(ComponentManager* self, CHAR* out);
  // The folder of the component manifest, where a downloaded manifest is
  // written too (out: 256 bytes; empty: none).
  void (*GetManifestFolder)(ComponentManager* self, CHAR* out);
  BOOL (*DownloadManifest)(ComponentManager* self, ComponentRequest* request);
  BOOL (*DownloadComponent)(ComponentManager* self, ComponentRequest* request);
  BOOL (*DownloadCore)(ComponentManager* self, ComponentRequest* request);
  BOOL (*NewerCoreInstalled)(ComponentManager* self, ComponentRequest* request);
  BOOL (*CoreDownloaded)(ComponentManager* self, ComponentRequest* request);
};

// The authoring configuration's hooks: the program's "components" folder
// for the manifest and the libraries, and every request declined.
const ComponentHooks* AuthoringComponentHooks();

// Operations after the 18 of spService (whose Release it replaces), in slot order.
struct ComponentManagerMethods : spServiceMethods {
  void (*RequestComponent)(ComponentManager* self, const CHAR* names, spCallbackHandle callback, void* user);
  piCom* (*TakeComponent)(ComponentManager* self, const CHAR* name);
  piCom* (*GetComponent)(ComponentManager* self, const CHAR* name);
  ComponentRecord* (*MatchComponent)(ComponentManager* self, const CHAR* name);
  BOOL (*ReadComponentFile)(ComponentManager* self, const CHAR* path, ComponentImageHolder* holder);
  BOOL (*AcquireLock)(ComponentManager* self);
  void (*ReleaseLock)(ComponentManager* self);
  BOOL (*CreateComponent)(ComponentManager* self, ComponentRecord* record, const CHAR* path);
  void (*UnloadComponent)(ComponentManager* self, ComponentRecord* record);
  BOOL(*SaveComponentFile)
  (ComponentManager* self, ComponentRecord* record, ComponentImageHolder* holder, CHAR* name);
  BOOL (*CheckComponentVersion)(ComponentManager* self, ComponentRecord* record, const CHAR* path);
};
SP_SLOT_LIST(ComponentManagerMethods, spServiceMethods, RequestComponent, TakeComponent, GetComponent,
             MatchComponent, ReadComponentFile, AcquireLock, ReleaseLock, CreateComponent, UnloadComponent,
             SaveComponentFile, CheckComponentVersion);
constexpr INT32 ComponentManagerNumMethods = spServiceNumMethods + 11;
static_assert(sizeof(ComponentManagerMethods) == ComponentManagerNumMethods * 8);

struct ComponentManager : spService {
  ptr32<uArray> components;  // ComponentRecord elements
  ptr32<CHAR> manifest;      // block tag 'vers', zero-terminated; the records point into it
  CHAR engineVersion[compVersionSize];
  CHAR compactVersion[5];  // "0500": major and minor number, two digits each
  UINT32 updateTask;       // the task that polls the pending list; 0 when none
  ptr32<ComponentRequest> pending;
  UINT32 lock;  // the semaphore handle; 0 when not held
  // Not part of the service's binding fields: the configuration's hooks.
  ptr32<const ComponentHooks> hooks;

  const ComponentManagerMethods* Ops() const {
    return static_cast<const ComponentManagerMethods*>(vtbl.get());
  }

  static UINT32 Release(spService* self);

  // Starts the request at once when the lock can be taken, else queues it.
  static void RequestComponent(ComponentManager* self, const CHAR* names, spCallbackHandle callback,
                               void* user);
  // As GetComponent, but the component object leaves its record (the
  // library stays loaded): the caller owns that reference.
  static piCom* TakeComponent(ComponentManager* self, const CHAR* name);
  // The component object of the matching record, loaded when its library is
  // loaded but it holds no object; the manager keeps it. Null when none.
  static piCom* GetComponent(ComponentManager* self, const CHAR* name);
  // The first usable matching record that holds a component object, else
  // the last usable matching one whose library is loaded, else null.
  static ComponentRecord* MatchComponent(ComponentManager* self, const CHAR* name);
  // Reads a whole file into a new image block kept in the holder (an older
  // image there is freed). FALSE when the file cannot be read whole.
  static BOOL ReadComponentFile(ComponentManager* self, const CHAR* path, ComponentImageHolder* holder);
  // FALSE when this manager holds the lock already, or another process does.
  static BOOL AcquireLock(ComponentManager* self);
  static void ReleaseLock(ComponentManager* self);
  // Loads the library at path (unless the record holds a module) and calls
  // its export; TRUE when the record now holds a component object.
  static BOOL CreateComponent(ComponentManager* self, ComponentRecord* record, const CHAR* path);
  static void UnloadComponent(ComponentManager* self, ComponentRecord* record);
  // Writes the holder's image to the file `name` (256 bytes), trying up to
  // ten names (comp.dll, compa.dll, compb.dll, ...) while one cannot be
  // opened; name holds the one written. The record is not used.
  static BOOL SaveComponentFile(ComponentManager* self, ComponentRecord* record, ComponentImageHolder* holder,
                                CHAR* name);
  // Whether the version in the library's string 10 (read as data, up to the
  // first ";") lies within the record's minvers..maxvers.
  static BOOL CheckComponentVersion(ComponentManager* self, ComponentRecord* record, const CHAR* path);

  // Loads the manifest of the folder into an empty list (ComponentManifest.cpp).
  // With the age check, a manifest a day older than a file made now starts
  // a refresh through the manifest download hook. FALSE when there is no
  // manifest or it is malformed (the list stays empty); a read error is
  // raised again after cleaning up.
  static BOOL LoadComponentManifest(ComponentManager* self, const CHAR* folder, BOOL ageCheck);
  // Loads the best installed library for the record; TRUE when it holds a
  // component object of its name and of a version it accepts.
  static BOOL LoadComponent(ComponentManager* self, ComponentRecord* record);

  // The completions of the downloads that a hook took over (ComponentRequest.cpp);
  // result is null when the download failed.
  static void OnManifestDownloaded(ComponentManager* self, ComponentRequest* request,
                                   ComponentImageHolder* result);
  // A downloaded library comes with its detached signature (the library's
  // file name with ".sig": 64 bytes). The library is saved and loaded only
  // when the signature verifies against the components' public key;
  // otherwise its image is freed (result->image becomes null), nothing is
  // written and the name fails.
  static void OnComponentDownloaded(ComponentManager* self, ComponentRequest* request,
                                    ComponentImageHolder* result, ComponentImageHolder* signature);

  // The records.
  INT32 NumRecords() const;
  ComponentRecord* Record(INT32 index) const;

  static const ComponentManagerMethods* Methods();
};
static_assert(sizeof(ComponentManager) == 68);

// Whether a record's name is the requested name or continues it after a
// "." (ignoring case): "render" matches "render.sw.32", "render.sw" does.
BOOL ComponentNameMatches(const CHAR* recordName, const CHAR* requested);

// The factory of service 9: the manager with one reference, an empty
// component list and the authoring configuration's hooks.
INT32 CreateComponentManager(spInstance* host, void** out);
