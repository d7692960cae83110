// BuilderHost: the host object of the authoring tools (the authoring tool,
// the script editor, the exporter). It is an spInstance with the
// authoring-side state after it: the undo history, the preference and
// page-publishing objects, the script type model, the current project, a
// message callback for compile and build messages and the list of script
// sources found in the script folder. CreateBuilderHost, OpenBuilderHost and
// CloseBuilderHost start and stop one for the programs that have no
// application object of their own.
#pragma once

#include <cstddef>

#include "builder/WebPagePublisher.h"
#include "core/kernel/spInstance.h"
#include "platform/win/Library.h"

struct BuilderHost;
struct UndoHistory;
struct TypeModel;
struct uArray;
struct blDoc;
class DigiPrefs;
class BuilderPrefs;

// Receives (user data, message text); its answer is SendMessage's.
typedef INT32 (*BuilderMessageCallback)(void* userData, const CHAR* text);

// A script source entry: 384 bytes in the host's list.
constexpr INT32 kScriptNameBytes = 64;
constexpr INT32 kScriptPathBytes = 256;
struct ScriptSourceEntry {
  CHAR className[kScriptNameBytes];
  CHAR superName[kScriptNameBytes];
  CHAR path[kScriptPathBytes];
};
static_assert(sizeof(ScriptSourceEntry) == 384);
// Spare entries the list grows by.
constexpr INT32 kScriptSourceGrowth = 8;

// The nine operations of spInstance, then the host's own fourteen.
struct BuilderHostMethods : spInstanceMethods {
  WebPagePublisher* (*CreatePrefs)(BuilderHost* self, void* owner);
  void (*DestroyPrefs)(BuilderHost* self);
  void (*LoadScriptTypes)(BuilderHost* self, Pool* pool);
  void (*ReloadClasses)(BuilderHost* self);
  BuilderHost* (*SetMessageCallback)(BuilderHost* self, BuilderMessageCallback callback, void* userData);
  INT32 (*SendMessage)(BuilderHost* self, const CHAR* text);
  blDoc* (*NewProject)(BuilderHost* self);
  blDoc* (*OpenProject)(BuilderHost* self, const CHAR* path, BOOL load);
  void (*BuildProject)(BuilderHost* self, BOOL force);
  void (*Start)(BuilderHost* self);
  BOOL (*HasScriptClass)(BuilderHost* self, const CHAR* className, const CHAR* baseName);
  void (*ScanScriptPath)(BuilderHost* self);
  ScriptSourceEntry* (*FindScriptSource)(BuilderHost* self, const CHAR* className);
  void (*AddScriptSource)(BuilderHost* self, const CHAR* path);
};
constexpr INT32 kBuilderHostNumMethods = spInstNumMethods + 14;
static_assert(sizeof(BuilderHostMethods) == kBuilderHostNumMethods * 8);
// Slots that hand over native objects (the publisher, the callback, the
// project document) are for native callers only.
SP_NATIVE_SLOT(BuilderHostMethods, CreatePrefs);
SP_NATIVE_SLOT(BuilderHostMethods, SetMessageCallback);
SP_NATIVE_SLOT(BuilderHostMethods, NewProject);
SP_NATIVE_SLOT(BuilderHostMethods, OpenProject);
SP_SLOT_LIST(BuilderHostMethods, spInstanceMethods, CreatePrefs, DestroyPrefs, LoadScriptTypes, ReloadClasses,
             SetMessageCallback, SendMessage, NewProject, OpenProject, BuildProject, Start, HasScriptClass,
             ScanScriptPath, FindScriptSource, AddScriptSource);

// The 44-byte spInstance part unchanged, then the host's own fields. These
// are never saved with a pool nor seen by scripts, so the native pointers and
// the callback keep their natural (64-bit) size. The host itself lives low,
// as every spInstance does.
struct BuilderHost : spInstance {
  UndoHistory* undoHistory;  // all authoring edits; made with the host
  void* prefsOwner;          // the application of CreatePrefs; null: prefs are never written
  TypeModel* typeModel;      // the script type model; made on first use
  DigiPrefs* digiPrefs;
  BuilderPrefs* builderPrefs;
  WebPagePublisher* publisher;
  blDoc* project;  // the current project document
  BuilderMessageCallback messageCallback;
  void* messageUserData;
  UINT32 errorCount;      // compile errors reported
  UINT32 warningCount;    // compile warnings reported
  uArray* scriptSources;  // ScriptSourceEntry elements in the host's pool; null when none
  BOOL building;          // TRUE while BuildProject runs

  const BuilderHostMethods* Ops() const { return static_cast<const BuilderHostMethods*>(vtbl.get()); }

  // A host in low memory: the host's table, no reference, every field zero
  // but the new undo history. Null when memory runs out. Installs the
  // authoring recorders and the builder's answers to the units first.
  static BuilderHost* Construct();

  // spInstance's, replaced: the last release destroys preferences that are
  // still there (as DestroyPrefs), deletes the undo history with its
  // commands, then shuts the host down as spInstance does.
  static UINT32 Release(spInstance* self);
  // Answers appIApp3.
  static INT32 GetAppType(spInstance* self);

  // The host's operations in slot order.
  static WebPagePublisher* CreatePrefs(BuilderHost* self, void* owner);
  static void DestroyPrefs(BuilderHost* self);
  // Makes the type model over the pool when the host has none yet (loading
  // the engine's type symbols into a pool without a symbol table first),
  // then lets the class table build the field layouts it does not have.
  static void LoadScriptTypes(BuilderHost* self, Pool* pool);
  // A new class table with the built-in classes, then LoadScriptTypes on
  // the host pool: classes of an earlier project's scripts are gone.
  static void ReloadClasses(BuilderHost* self);
  static BuilderHost* SetMessageCallback(BuilderHost* self, BuilderMessageCallback callback, void* userData);
  static INT32 SendMessage(BuilderHost* self, const CHAR* text);
  // OpenProject of "untitled.bld" in the program folder, not loaded.
  static blDoc* NewProject(BuilderHost* self);
  // Reloads the classes, then reads the project at path (load TRUE and a
  // path given) or makes a new document for it. An error clears `project`
  // and is raised again.
  static blDoc* OpenProject(BuilderHost* self, const CHAR* path, BOOL load);
  // Builds the main package, then every other package in tree order; raises
  // 26 with the project's file name when scripts failed, or when a build
  // failed and force is FALSE. An error clears `building` and `project`.
  static void BuildProject(BuilderHost* self, BOOL force);
  static void Start(BuilderHost* self);
  static BOOL HasScriptClass(BuilderHost* self, const CHAR* className, const CHAR* baseName);
  // Makes the list anew from every file below the script folder; no list
  // when the folder preference is empty.
  static void ScanScriptPath(BuilderHost* self);
  static ScriptSourceEntry* FindScriptSource(BuilderHost* self, const CHAR* className);
  // Appends the class of a ".tav" or ".ksc" file (any case) whose class
  // header names a class not listed yet; other files are passed over. Names
  // and the path are cut to their fields.
  static void AddScriptSource(BuilderHost* self, const CHAR* path);

  static const BuilderHostMethods* Methods();
};
// clang-format off
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(spInstance) == 44);
static_assert(offsetof(BuilderHost, vtbl) == 0);
static_assert(offsetof(BuilderHost, sysInfo) == 40);
static_assert(offsetof(BuilderHost, undoHistory) == 48);
static_assert(offsetof(BuilderHost, building) == 136);
static_assert(sizeof(BuilderHost) == 144);
#pragma GCC diagnostic pop
// clang-format on

// The host as an authoring host: one whose GetAppType answers appIApp3.
// Null for any other host and for null.
BuilderHost* AsBuilderHost(spInstance* host);

// The authoring host's answers to the layers below (installed by the
// composition root).
struct AuthoringAccess;
const AuthoringAccess* AuthoringAccessOfTools();

// Installs the authoring host's recorder of the frame's edits
// (frame/frEditRecorder.h): an object's edits go into the undo history of
// the host that holds its pool. The authoring configuration installs it
// (authoring/AuthoringConfiguration.h).
void InstallAuthoringRecorders();

// Installs the host's script-source lookup for the project document
// (blDoc::SetScriptSourceLookup): the file of a class found on the
// builder's script path. The authoring configuration installs it.
void InstallBuilderHostScriptLookup();

// The parameter record of CreateBuilderHost: its size in bytes, then the
// module instance of the program. OpenBuilderHost fills all 12 bytes.
struct BuilderHostParams {
  UINT32 size;
  HMODULE moduleInstance;
  UINT32 reserved;
};
static_assert(sizeof(BuilderHostParams) == 12);

// Results of CreateBuilderHost.
constexpr INT32 kBuilderHostOk = 0;
constexpr INT32 kBuilderHostFailed = 1;     // start-up failed
constexpr INT32 kBuilderHostBadRecord = 3;  // the record is below 4 bytes

// Makes, starts and stores a host with its preferences and answers 0. A
// record below 4 bytes (or a null record or out) answers 3, a failed
// start-up 1; *out stays null then.
// The module instance is read only from a record of 8 bytes or more: one of
// 4 to 7 bytes has no whole handle, so the host gets none.
INT32 CreateBuilderHost(const BuilderHostParams* params, BuilderHost** out);
// CreateBuilderHost with a 12-byte record; the host or null.
BuilderHost* OpenBuilderHost(HMODULE moduleInstance);
// DestroyPrefs (the preference files are written), then Release.
void CloseBuilderHost(BuilderHost* host);
