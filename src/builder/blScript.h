// blScript, the builder item of one script source (".ksc", also ".tav") of a
// package. Building it follows the source's import statements first (the
// imported scripts are added or built, self-imports and cycles refused),
// then compiles the source into a Script object in the package's pool in
// the scope the package gives it: 2 for the script named "system", 1 in the
// main package (seen by every package), 0 elsewhere (against the main
// package's pool). Only scripts the project uses are written to the project
// file; a script applies its class to an object, or makes a task of it.
#pragma once

#include "builder/blObject.h"

struct Script;
struct blScript;

// blScript's operations after blObject's, in slot order.
struct blScriptMethods : blObjectMethods {
  // The first object of pool (a loaded pool of the project) whose class is
  // one the script defines or derives from one, answered as its authoring
  // unit (its builder item when it has no unit); null when none. The
  // script's own pool must be loaded.
  frObject* (*GetDependentObject)(blScript* self, Pool* pool);
  // Applies the script to target: its class given to the object, or a new
  // task of it (next and property go to the task's own UIApply).
  void (*UIApply)(blScript* self, auObject* target, auObject* next, moPropId* property);
  spClass* (*GetFirstClass)(blScript* self);
  BOOL (*ResolveImports)(blScript* self, const CHAR* path);
  blScript* (*FindImport)(blScript* self, const CHAR* name);
  blScript* (*ImportFile)(blScript* self, const CHAR* name);
  void (*MarkScriptUsed)(blScript* self);
};
constexpr INT32 methNumblScript = methNumblObject + 7;
static_assert(sizeof(blScriptMethods) == methNumblScript * 8);
// Pools, names and paths through native pointers: native only.
SP_NATIVE_SLOT(blScriptMethods, GetDependentObject);
SP_NATIVE_SLOT(blScriptMethods, UIApply);
SP_NATIVE_SLOT(blScriptMethods, ResolveImports);
SP_NATIVE_SLOT(blScriptMethods, FindImport);
SP_NATIVE_SLOT(blScriptMethods, ImportFile);
SP_SLOT_LIST(blScriptMethods, blObjectMethods, GetDependentObject, UIApply, GetFirstClass, ResolveImports,
             FindImport, ImportFile, MarkScriptUsed);

struct blScript : blObject {
  BOOL used;          // the project needs it; only used scripts are written
  BOOL keep;          // kept even when nothing uses it
  BOOL resolving;     // its imports are being resolved (cycle detection)
  BOOL onScriptPath;  // the file lies in the script folder or the program's folder

  const blScriptMethods* ScriptOps() const { return static_cast<const blScriptMethods*>(vtbl.get()); }

  static const blScriptMethods* Methods();

  // Overrides. Init: used. Dispose: the chunk the built object holds
  // loaded is given back. HWrite: nothing unless used.
  // UIMoveToNewPackage: nothing (scripts stay in their package). The
  // temporary files of an outside edit: nothing to keep (TRUE).
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static INT32 HWrite(frObject* self, WriteArgs* args);
  // Other types than 1 are the base's with type - 1. Type 1 deletes the
  // item as an undo step unless a script class or an object of a package
  // it can be seen from uses its classes: then "Cannot delete script, it
  // is used by %s %s" is shown and it stays. An item without an object is
  // not deleted.
  static void UIClearPart(frObject* self, INT32 type, INT32 part);
  // The script's file handed to the script editor through the application
  // (window type blWindowScript); nothing without a file name.
  static void MakeViewer(frObject* self);
  // The Script object of the source at path, built into pool after the
  // imports (null when they fail or the source does not compile); the one
  // the item has already when it has one.
  static spHandle* BuildFile(blObject* self, const CHAR* path, Pool* pool);
  // Copies the source into the collect folder "Scripts" (TRUE) only when
  // collecting a used script; a script on the script path or outside the
  // project folder stays where it is (FALSE) unless scripts are collected
  // too (blScriptCollect).
  static BOOL SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags);
  static const CHAR* GetFolderName(blObject* self);     // "Scripts"
  static const CHAR* GetFileExtension(blObject* self);  // ".ksc"
  // The base search (unless the file is on the script path), then the
  // script folder's tree by the file's name (which puts the file on the
  // script path); a ".tav" name not found is searched again as ".ksc".
  static BOOL ResolveFile(blObject* self, CHAR* path);
  static void UIMoveToNewPackage(blObject* self, blPackage* package);
  static BOOL SaveTempFile(blObject* self, const CHAR* folder);
  static BOOL LoadTempFile(blObject* self, const CHAR* folder);

  // Operations in slot order.
  static frObject* GetDependentObject(blScript* self, Pool* pool);
  // A script outside the main package applies to objects of its own
  // package only ("Scripts that are not in the main package can only be
  // applied to objects in the same package"); a task class makes a new task
  // item (blBeTask::UINewTask) applied to the target; a property given to
  // another class is refused ("Only task scripts can be applied here");
  // otherwise, when the classes are related, the object takes the script's
  // class as one undo step and the selection is cleared.
  static void UIApply(blScript* self, auObject* target, auObject* next, moPropId* property);
  // The first class the script object defines (its chunk loaded for the
  // question), or null.
  static spClass* GetFirstClass(blScript* self);
  // Follows the source's imports (the file's "import" statements): a script
  // importing itself, an import cycle within the package and an import that
  // cannot be found or added fail the build with their message line; an
  // import of the same package is built first, one of the main package is
  // used as it is. An import name that is a path (a separator, a drive or
  // "..") cannot be found.
  static BOOL ResolveImports(blScript* self, const CHAR* path);
  // The script item of that name in the item's package, else in the main
  // package; null when none.
  static blScript* FindImport(blScript* self, const CHAR* name);
  // The script of that name added (blPackage's AddScript) from the folder of
  // this item's file, after this item's previous sibling; null when none.
  static blScript* ImportFile(blScript* self, const CHAR* name);
  // Marks the item used, and every script it imports that is not yet.
  static void MarkScriptUsed(blScript* self);

  // Whether the object is a script item with the record above.
  static BOOL IsScript(const frObject* object);
};
static_assert(sizeof(blScript) == 72);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blScript, used) == 56 && offsetof(blScript, onScriptPath) == 68);
#pragma GCC diagnostic pop

// The descriptor ("blScript" under "blObject"), built on first use; the
// class registry names it.
spClass* blScriptClass();
