// blObject, the base of every project item (the document, packages, groups
// and the items that stand for one source file each): its record, its method
// table after frObject's (111 slots), and the application's queries the
// items ask through the builder access table. An item holds no pointer to
// its engine object: it finds it by itsId in its package's pool.
#pragma once

#include "frame/frObject.h"

struct blObject;
struct blPackage;
struct blDoc;
struct blGroup;
struct spClass;

// Name buffers of builder items: up to 63 characters and the terminator.
constexpr INT32 blNameSize = 64;
// Path buffers of builder items.
constexpr INT32 blPathSize = 260;

// Answers of the locate-file query (dialog 209 "Locate File").
enum blLocateAnswer : INT32 {
  blLocateCancel = 0,   // the read is cancelled (error 24)
  blLocateSkip = 1,     // the file stays missing
  blLocateSkipAll = 2,  // the same, for the rest of the read
  blLocateFound = 3,    // a new path was chosen
};

// Answers of the name-conflict query of a move to another package.
enum blConflictAnswer : INT32 {
  blConflictKeep = 1,     // the target's item stays, the moved one is deleted
  blConflictReplace = 3,  // the target's item is deleted and the move goes on
};

// Notices to the application (blAppAccess::Notify), with what data is.
enum blAppNotice : INT32 {
  blNoticeOpenModel = 17,       // a model to show; data: its unit
  blNoticeProjectClosing = 31,  // the project closes or reloads its scripts; data: its blDoc
  blNoticeReloadEnded = 32,     // the scripts' reload ended (sub-kind 5); data: the blDoc
};

// The application's side of the builder items. LocateFile asks for a
// missing file: text is the question, types the extensions a new file may
// have (separated by blanks), path (blPathSize) receives the new path with
// blLocateFound. NameConflict asks what a move into package should
// do with existing, an item of the same class and name. Notify tells the
// application what happens to the project (blAppNotice). A null table, or a
// null entry, answers as if there were no application.
struct blAppAccess {
  INT32 (*LocateFile)(const CHAR* text, const CHAR* types, CHAR* path);
  INT32 (*NameConflict)(blObject* moving, blObject* existing, blPackage* package);
  void (*Notify)(INT32 notice, void* data);
};
void SetBuilderAppAccess(const blAppAccess* access);
const blAppAccess* GetBuilderAppAccess();

// Whether two paths name the same file: equal without regard to case, '/'
// and '\' alike.
BOOL blSamePath(const CHAR* a, const CHAR* b);

// What the builder tells a test about its calls ("ClearSelect",
// "SelectBuildObject", "UpdateCameraSizes", "BuildPackage"), with the object
// concerned; null: calls are not reported.
using blCallSink = void (*)(const CHAR* call, blObject* object);

// blObject's operations after frObject's, in slot order.
struct blObjectMethods : frObjectMethods {
  spHandle* (*Build)(blObject* self);
  spHandle* (*LoadFile)(blObject* self, const CHAR* path, Pool* pool);
  spHandle* (*BuildFile)(blObject* self, const CHAR* path, Pool* pool);
  UINT32 (*GetDiskSize)(blObject* self);
  BOOL (*SaveSourceFile)(blObject* self, const CHAR* basePath, UINT32 flags);
  BOOL(*CopySourceFile)
  (blObject* self, const CHAR* source, const CHAR* basePath, const CHAR* kind, BOOL setFilename);
  void (*GetSourceFilename)(blObject* self, const CHAR* basePath, CHAR* out);
  void (*GetCollectFolder)(blObject* self, const CHAR* basePath, CHAR* out);
  const CHAR* (*GetFolderName)(blObject* self);
  const CHAR* (*GetFileExtension)(blObject* self);
  const CHAR* (*GetSubFolder)(blObject* self);
  BOOL (*ResolveFile)(blObject* self, CHAR* path);
  void (*SetReadFilename)(blObject* self, const CHAR* path);
  void (*SetObjectClassName)(blObject* self, const CHAR* name);
  void (*GetObjectClassName)(blObject* self, CHAR* name);
  spClass* (*GetObjectClass)(blObject* self);
  void (*SetAuClassName)(blObject* self, const CHAR* name);
  void (*GetAuClassName)(blObject* self, CHAR* name);
  spClass* (*GetAuClass)(blObject* self);
  spHandle* (*GetObject)(blObject* self);
  void (*SetObject)(blObject* self, spHandle* object);
  spHandle* (*LoadObject)(blObject* self);
  auObject* (*LoadAuObject)(blObject* self);
  auObject* (*GetAuObject)(blObject* self);
  Pool* (*LoadChunk)(blObject* self);
  void (*UnloadChunk)(blObject* self);
  blDoc* (*GetBlDoc)(blObject* self);
  blPackage* (*GetBlPackage)(blObject* self);
  void (*UIMoveToNewPackage)(blObject* self, blPackage* package);
  void (*BreakDepends)(blObject* self);
  BOOL (*IsWorld)(blObject* self);
  void (*SetBuildSize)(blObject* self, spHandle* object);
  INT32 (*CountDependencies)(blObject* self);
  void (*EditProperties)(blObject* self);
  void (*GetFolderFilename)(blObject* self, const CHAR* basePath, CHAR* out);
  void (*DisposeObject)(blObject* self);
  BOOL (*SaveTempFile)(blObject* self, const CHAR* folder);
  BOOL (*LoadTempFile)(blObject* self, const CHAR* folder);
  void (*GetTempFolder)(blObject* self, const CHAR* basePath, CHAR* out);
};
constexpr INT32 methNumblObject = methNumfrObject + 39;
static_assert(methNumblObject == 111);
static_assert(sizeof(blObjectMethods) == methNumblObject * 8);
// Paths and names go through native buffers and texts: native only.
SP_NATIVE_SLOT(blObjectMethods, GetSourceFilename);
SP_NATIVE_SLOT(blObjectMethods, GetCollectFolder);
SP_NATIVE_SLOT(blObjectMethods, GetFolderName);
SP_NATIVE_SLOT(blObjectMethods, GetFileExtension);
SP_NATIVE_SLOT(blObjectMethods, GetSubFolder);
SP_NATIVE_SLOT(blObjectMethods, ResolveFile);
SP_NATIVE_SLOT(blObjectMethods, GetObjectClassName);
SP_NATIVE_SLOT(blObjectMethods, GetAuClassName);
SP_NATIVE_SLOT(blObjectMethods, GetFolderFilename);
SP_NATIVE_SLOT(blObjectMethods, GetTempFolder);
SP_SLOT_LIST(blObjectMethods, frObjectMethods, Build, LoadFile, BuildFile, GetDiskSize, SaveSourceFile,
             CopySourceFile, GetSourceFilename, GetCollectFolder, GetFolderName, GetFileExtension,
             GetSubFolder, ResolveFile, SetReadFilename, SetObjectClassName, GetObjectClassName,
             GetObjectClass, SetAuClassName, GetAuClassName, GetAuClass, GetObject, SetObject, LoadObject,
             LoadAuObject, GetAuObject, LoadChunk, UnloadChunk, GetBlDoc, GetBlPackage, UIMoveToNewPackage,
             BreakDepends, IsWorld, SetBuildSize, CountDependencies, EditProperties, GetFolderFilename,
             DisposeObject, SaveTempFile, LoadTempFile, GetTempFolder);

struct blObject : frObject {
  UINT32 buildSize;     // size of the built object, from its authoring unit
  strHandle hName;      // the item's name; 0 reads as "Untitled"
  strHandle clsName;    // engine class name of the built object
  strHandle auclsName;  // authoring-unit class name of the built object
  UINT32 itsId;         // id of the built engine object in the package's pool; 0 = none
  ptr32<frObject> up;   // the project tree links
  ptr32<frObject> down;
  ptr32<frObject> left;
  ptr32<frObject> right;
  BOOL excludeWeb;  // left out of the web files

  const blObjectMethods* BlOps() const { return static_cast<const blObjectMethods*>(vtbl.get()); }

  static const blObjectMethods* Methods();

  // Overrides of frObject. Read: the base reading, itsId cleared, a file
  // name through SetReadFilename, then modTime cleared. Unbind: BreakDepends,
  // then the base. SetDirtyFlag: only on a change and while the document's
  // file state is not locked; a dirty item makes its parent dirty too.
  static INT32 Read(frObject* self, ReadArgs* args);
  static void Unbind(frObject* self);
  static void SetDirtyFlag(frObject* self, BOOL dirty);
  // The hName text ("Untitled" without one). SetName: an empty name clears
  // it; one of 64 characters or more becomes the error message and raises 4.
  static void GetName(frObject* self, CHAR* name);
  static void SetName(frObject* self, const CHAR* name);
  // The base operation; with the pool loaded the unit takes the same file
  // name when it differs (without case), or loses its own for an empty path,
  // and the pool is marked changed.
  static void SetFilename(frObject* self, const CHAR* name);
  // While another item of the same class in the scope (the document for
  // packages and groups, else the package) has the same name: 1 to 3
  // trailing digits count on by one, none or 4 and more restart at 1; once
  // the three-digit numbers are used up the count goes on with 1000.
  static void ForceUniqueName(frObject* self);
  // Inside the item's own package nothing changes; into another package
  // through UIMoveToNewPackage; packages and groups move as the base does.
  static void UIMove(frObject* self, attachInfo* info);

  // "Couldn't save object %s to %s" with the item's name and the path: a
  // source file's save that raised.
  static void ShowSaveFailed(blObject* self, const CHAR* path);

  // Operations in slot order.
  static spHandle* Build(blObject* self);
  static spHandle* LoadFile(blObject* self, const CHAR* path, Pool* pool);
  static spHandle* BuildFile(blObject* self, const CHAR* path, Pool* pool);
  static UINT32 GetDiskSize(blObject* self);
  // Always TRUE; flags are blSaveFileFlags (blDoc.h). Writes nothing for
  // an item without unit, or without blSaveCollect and blSaveAll when the item is clean and has a file name.
  static BOOL SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags);
  // Copies source into the collect folder under basePath (kind names the
  // file in the failure message); nothing when the target is the source
  // without regard to case. TRUE unless the copy failed.
  static BOOL CopySourceFile(blObject* self, const CHAR* source, const CHAR* basePath, const CHAR* kind,
                             BOOL setFilename);
  static void GetSourceFilename(blObject* self, const CHAR* basePath, CHAR* out);
  static void GetCollectFolder(blObject* self, const CHAR* basePath, CHAR* out);
  static const CHAR* GetFolderName(blObject* self);
  static const CHAR* GetFileExtension(blObject* self);
  static const CHAR* GetSubFolder(blObject* self);
  // Finds a file that moved: under the current project folder by its path
  // relative to the stored one, the path itself, then the item's collect
  // folder of its package; the first that exists replaces path (blPathSize).
  // While a project is read, each folder is listed once for the plain files
  // it holds, and only a file not listed so is asked for itself.
  static BOOL ResolveFile(blObject* self, CHAR* path);
  // Used while a project is read: the item takes the path or the file
  // ResolveFile finds for it; a path that cannot be resolved goes to the
  // locate-file query; its cancel raises 24.
  static void SetReadFilename(blObject* self, const CHAR* path);
  static void SetObjectClassName(blObject* self, const CHAR* name);
  static void GetObjectClassName(blObject* self, CHAR* name);
  static spClass* GetObjectClass(blObject* self);
  static void SetAuClassName(blObject* self, const CHAR* name);
  static void GetAuClassName(blObject* self, CHAR* name);
  static spClass* GetAuClass(blObject* self);
  // The engine object of itsId in the model array of the package's pool;
  // null for a package, without an id, or when the pool is not loaded.
  static spHandle* GetObject(blObject* self);
  static void SetObject(blObject* self, spHandle* object);
  // The object with its chunk kept loaded; without one the chunk is
  // unloaded again and null answered.
  static spHandle* LoadObject(blObject* self);
  static auObject* LoadAuObject(blObject* self);
  // The unit of the object while its pool is loaded, or null.
  static auObject* GetAuObject(blObject* self);
  // The pool of the item's package, loaded (nested); null without a
  // package. UnloadChunk gives back one load.
  static Pool* LoadChunk(blObject* self);
  static void UnloadChunk(blObject* self);
  static blDoc* GetBlDoc(blObject* self);
  static blPackage* GetBlPackage(blObject* self);
  static void UIMoveToNewPackage(blObject* self, blPackage* package);
  static void BreakDepends(blObject* self);
  static BOOL IsWorld(blObject* self);
  static void SetBuildSize(blObject* self, spHandle* object);
  static INT32 CountDependencies(blObject* self);
  static void EditProperties(blObject* self);
  static void GetFolderFilename(blObject* self, const CHAR* basePath, CHAR* out);
  static void DisposeObject(blObject* self);
  static BOOL SaveTempFile(blObject* self, const CHAR* folder);
  static BOOL LoadTempFile(blObject* self, const CHAR* folder);
  static void GetTempFolder(blObject* self, const CHAR* basePath, CHAR* out);

  // Kind tests by class, as the class table knows them.
  static BOOL IsItem(const frObject* object);

  // Where the document and the packages report their build calls.
  static void SetCallSink(blCallSink sink);
  static void ReportCall(const CHAR* call, blObject* object);
};
static_assert(sizeof(blObject) == 56);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blObject, itsId) == 32 && offsetof(blObject, excludeWeb) == 52);
#pragma GCC diagnostic pop

// The descriptor ("blObject" under "frObject"), built on first use; the
// class registry names it.
spClass* blObjectClass();
