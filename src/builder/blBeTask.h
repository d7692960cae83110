// blBeTask, the builder item of a task file (".tsk"): the task read into the
// package's pool, applied to a geometry (its task reference) or linked under
// another task, and new tasks of a class made as undo steps.
#pragma once

#include "builder/blObject.h"

struct blBeTask;

// blBeTask's operation after blObject's.
struct blBeTaskMethods : blObjectMethods {
  void (*UIApply)(blBeTask* self, auObject* target, auObject* next, moPropId* property);
};
constexpr INT32 methNumblBeTask = methNumblObject + 1;
static_assert(sizeof(blBeTaskMethods) == methNumblBeTask * 8);
SP_NATIVE_SLOT(blBeTaskMethods, UIApply);
SP_SLOT_LIST(blBeTaskMethods, blObjectMethods, UIApply);

struct blBeTask : blObject {
  const blBeTaskMethods* TaskOps() const { return static_cast<const blBeTaskMethods*>(vtbl.get()); }

  static const blBeTaskMethods* Methods();

  // Overrides. UIClearPart: type 1 deletes the unit (pool loaded); other types are the
  // base's with type - 1.
  static void UIClearPart(frObject* self, INT32 type, INT32 part);
  // A "BeTask" file of version 200: its task's engine object. Null else.
  static spHandle* LoadFile(blObject* self, const CHAR* path, Pool* pool);
  static const CHAR* GetFolderName(blObject* self);     // "Tasks"
  static const CHAR* GetFileExtension(blObject* self);  // ".tsk"

  // Applies the task: without a property the target must be a geometry or
  // a task ("Tasks can only be applied to geometry or tasks"); on a task of
  // the same pool it is moved under that task (one undo group, selected;
  // nothing when either holds the other), on one of another package "Only
  // tasks in the same package can be linked"; on a geometry its task
  // reference (or the property given) becomes a new reference to the task
  // (UISetProp, update 15) and the task's unit is selected.
  static void UIApply(blBeTask* self, auObject* target, auObject* next, moPropId* property);

  // A new task unit of the engine class (a BeTask class) in the package's
  // pool, put there as an undo step and made unique; its item, or null.
  static blBeTask* UINewTask(spClass* cls, blPackage* package);

  static BOOL IsTaskItem(const frObject* object);
};
static_assert(sizeof(blBeTask) == 56);

// The descriptor ("blBeTask" under "blObject"), built on first use; the
// class registry names it.
spClass* blBeTaskClass();
