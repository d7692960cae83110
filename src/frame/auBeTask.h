// auBeTask, the authoring unit of the engine's BeTask: a task attached to a
// geometry, the root of character tasks. It derives from auObject, not from
// the behaviour units, adds no field and no operation, and has a file kind
// of its own ("BeTask", version 200). Its record holds the unit's
// statements and a group that later versions may fill (written as { 0 },
// skipped whole when read).
#pragma once

#include "frame/auObject.h"

struct BeTask;

// The task file's header: its kind and the version written.
constexpr const CHAR* kBeTaskFileKind = "BeTask";
constexpr UINT32 kBeTaskFileVersion = 200;

struct auBeTask : auObject {
  // auObject's table with Read, Write, WriteFileHandle, MakeViewer and
  // UIClearPart replaced.
  static const auObjectMethods* Methods();

  // The edited engine task, or null when the engine object is no BeTask.
  BeTask* GetMdBeTask() const;

  // The unit record, then the braced group after it skipped.
  static INT32 Read(frObject* self, ReadArgs* args);
  // The unit record, then the group { 0 }.
  static INT32 Write(frObject* self, WriteArgs* args);
  // The "BeTask" header (version 200), then the tree.
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);
  // The unit's builder item opens its viewer.
  static void MakeViewer(frObject* self);
  // Part kind 1 only: in one undo group the references other units hold to
  // the task are cleared, then the task is removed; other kinds do nothing.
  static void UIClearPart(frObject* self, INT32 type, INT32 part);

  // TRUE for a unit whose class is auBeTask or derives from it.
  static BOOL IsTaskUnit(const frObject* object);
};
static_assert(sizeof(auBeTask) == 20);

// The descriptor ("auBeTask" under "auObject", editing "BeTask", 20 bytes),
// built on first use; the class registry names it.
spClass* auBeTaskClass();
