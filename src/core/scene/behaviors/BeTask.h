// Geometry tasks: the interactive logic of a geometry. A task receives its
// geometry's per-frame update, input events, clicks, drags, key presses,
// focus changes, collisions and commands; its child objects of class BeTask
// are sub-tasks attached to the same geometry. BeTask itself handles no
// event (FALSE) and keeps every update (TRUE); task classes override the
// handlers they need.
#pragma once

#include <cstddef>

#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"

struct BeTask;
struct Geometry;
struct EventArgs;
struct fxCollideParms;

// BeTask's 18 operations after Object's 44.
struct BeTaskMethods : ObjectMethods {
  void (*MakeTaskArray)(BeTask* self, UINT32 size);
  BeTask* (*GetTask)(BeTask* self, INT32 index);
  void (*SetTask)(BeTask* self, INT32 index, BeTask* obj);
  void (*SaveTasks)(BeTask* self, Pool* tmpPool, uArray* binds, uArray* newbinds);
  void (*LoadTasks)(BeTask* self, INT32 fixup, uArray* binds);
  void (*OnTaskAttach)(BeTask* self, BeTask* parentTask, Geometry* theGeom);
  void (*OnTaskDetach)(BeTask* self);
  BOOL (*OnEvent)(BeTask* self, INT32 event, EventArgs* args);
  BOOL (*OnFocus)(BeTask* self, Geometry* gotFocus, Geometry* lostFocus);
  BOOL (*OnClick)(BeTask* self, INT32 x, INT32 y, BOOL* capture);
  BOOL (*OnUnClick)(BeTask* self, INT32 x, INT32 y);
  BOOL (*OnDblClick)(BeTask* self, INT32 x, INT32 y);
  BOOL (*OnDrag)(BeTask* self, INT32 x, INT32 y);
  BOOL (*OnRollStart)(BeTask* self, INT32 x, INT32 y);
  BOOL (*OnRollStop)(BeTask* self, INT32 x, INT32 y);
  BOOL (*OnKeyDown)(BeTask* self, INT32 theKey);
  BOOL (*OnKeyUp)(BeTask* self, INT32 theKey);
  BOOL (*Collide)(BeTask* self, void* physObj, Geometry* otherObj, fxCollideParms* parms);
};
constexpr INT32 methNumBeTask = 62;
static_assert(sizeof(BeTaskMethods) == methNumBeTask * 8);
SP_SLOT_LIST(BeTaskMethods, ObjectMethods, MakeTaskArray, GetTask, SetTask, SaveTasks, LoadTasks,
             OnTaskAttach, OnTaskDetach, OnEvent, OnFocus, OnClick, OnUnClick, OnDblClick, OnDrag,
             OnRollStart, OnRollStop, OnKeyDown, OnKeyUp, Collide);

// The task (56 bytes).
struct BeTask : Object {
  ptr32<uArray> tasks;   // hidden: references (spObjRef) to the sub-tasks, made when marked for web
                         // or stream
  ptr32<BeTask> parent;  // hidden, not written: the task this one hangs under
  ptr32<Geometry> geom;  // hidden, not written: the geometry it is attached to
  INT32 current;         // hidden: the current sub-task, for derived classes

  const BeTaskMethods* Ops() const { return static_cast<const BeTaskMethods*>(vtbl.get()); }

  // Replaced operations.
  // Init: an empty reference array in the task's pool.
  static void Init(spHandle* self);
  // Copy: Object's copy, attached nowhere, with an empty reference array
  // of its own.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Enum: spHandle's walk, then in mode 2 every element of the reference
  // array (args->object the array, args->field the element).
  static BOOL Enum(spHandle* self, EnumArgs* args);
  // Mark: web and stream marking make the reference array afresh from the
  // child tasks, then Object's marking.
  static void Mark(spHandle* self, MarkArgs* args);
  // Save: the image copy loses parent and geom.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  // Load: raises 12 for a reference array that is not a uArray of 4-byte
  // elements.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static BOOL OnUpdate(Object* self);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);

  // Operations in slot order.
  static void MakeTaskArray(BeTask* self, UINT32 size);
  static BeTask* GetTask(BeTask* self, INT32 index);
  static void SetTask(BeTask* self, INT32 index, BeTask* obj);
  static void SaveTasks(BeTask* self, Pool* tmpPool, uArray* binds, uArray* newbinds);
  static void LoadTasks(BeTask* self, INT32 fixup, uArray* binds);
  // Sets parent and geom; a task with references and no children yet (web
  // content) first hangs the sub-tasks they name under it, passing over
  // references to itself, its ancestors and tasks attached elsewhere.
  static void OnTaskAttach(BeTask* self, BeTask* parentTask, Geometry* theGeom);
  static void OnTaskDetach(BeTask* self);
  static BOOL OnEvent(BeTask* self, INT32 event, EventArgs* args);
  static BOOL OnFocus(BeTask* self, Geometry* gotFocus, Geometry* lostFocus);
  static BOOL OnClick(BeTask* self, INT32 x, INT32 y, BOOL* capture);
  static BOOL OnPointer(BeTask* self, INT32 x, INT32 y);  // OnUnClick to OnRollStop
  static BOOL OnKey(BeTask* self, INT32 theKey);          // OnKeyDown and OnKeyUp
  static BOOL Collide(BeTask* self, void* physObj, Geometry* otherObj, fxCollideParms* parms);

  static const BeTaskMethods* Methods();
};
static_assert(sizeof(BeTask) == 56);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeTask, tasks) == 40 && offsetof(BeTask, parent) == 44 &&
              offsetof(BeTask, geom) == 48 && offsetof(BeTask, current) == 52);
#pragma GCC diagnostic pop

// The descriptor of BeTask ({BCE907A0-1838-11D3-BDF1-0090272A6D8E}, 56 bytes,
// super Object), built on first use.
spClass* BeTaskClass();

// The operations to call on a task: the object's table when it is a BeTask
// (or of a subclass) whose table carries BeTask's slots, else null (any
// other object, and a task whose class is registered without its module:
// such a table carries only spHandle's slots).
const BeTaskMethods* BeTaskOpsOf(const spHandle* object);
