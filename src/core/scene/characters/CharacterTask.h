// CharacterTask: the task that lends a character's logic to any geometry it
// is attached to (behaviours on command with the fallback to an idle
// behaviour, clicks and the trackball drag, drawing commands), through the
// routines Character shares.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/BeTask.h"

// The task (60 bytes): BeTask's layout and 62 operations, and the named
// reference to the behaviour to fall back to.
struct CharacterTask : BeTask {
  spObjRef idleBehavior;  // reference class "Behavior"; "Idle" by default

  // Replaced operations.
  // Init (after BeTask's): idleBehavior names "Idle" with the geometry as
  // context (orfUseContext).
  static void Init(spHandle* self);
  static BOOL OnUpdate(Object* self);
  // Every command, "play" included, goes to Character::RunCommand.
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);
  // Attached, the geometry takes the view's focus and heading mode;
  // detached, it gives the focus up when it still holds it.
  static void OnTaskAttach(BeTask* self, BeTask* parentTask, Geometry* theGeom);
  static void OnTaskDetach(BeTask* self);
  static BOOL OnClick(BeTask* self, INT32 x, INT32 y, BOOL* capture);
  static BOOL OnUnClick(BeTask* self, INT32 x, INT32 y);
  static BOOL OnDblClick(BeTask* self, INT32 x, INT32 y);
  static BOOL OnDrag(BeTask* self, INT32 x, INT32 y);

  // BeTask's table with the operations above replaced.
  static const BeTaskMethods* Methods();
};
static_assert(sizeof(CharacterTask) == 60);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CharacterTask, idleBehavior) == 56);
#pragma GCC diagnostic pop

// The descriptor of CharacterTask ({E498D460-18D8-11D3-84E8-B09788B2FD34},
// 60 bytes, super BeTask), built on first use.
spClass* CharacterTaskClass();
