// Characters: polygon meshes that play named behaviours on command, fall
// back to their "Idle" behaviour whenever the one they play has ended, play
// "Click" or turn like a trackball under the mouse, and draw on their
// texture's device map on command. The routines that do the work take the
// geometry they act on first, so that the geometry class Character (passing
// itself) and the task class CharacterTask (passing its geometry) share
// them.
#pragma once

#include <cstddef>

#include "core/scene/characters/RuntimeBases.h"

struct Character;
struct Behavior;
struct KeywordVal;

// Character's one operation after PolyEx's 109, in slot order.
struct CharacterMethods : PolyMethods {
  Behavior* (*FindBehavior)(Character* self, Pool* pool, const CHAR* bename);
};
constexpr INT32 methNumCharacter = 110;
static_assert(sizeof(CharacterMethods) == methNumCharacter * 8);
SP_SLOT_LIST(CharacterMethods, PolyMethods, FindBehavior);

// The character (276 bytes): PolyEx's layout, no fields of its own.
struct Character : PolyEx {
  const CharacterMethods* Ops() const { return static_cast<const CharacterMethods*>(vtbl.get()); }

  // Replaced operations.
  // OnAttach: takes the view's focus and heading mode, then attaches as a
  // geometry. OnDetach: gives the focus up when it still holds it.
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  // OnUpdate: the geometry's update, then UpdateBehavior without an idle
  // reference; TRUE.
  static BOOL OnUpdate(Object* self);
  // "play" takes the geometry's own command path (its task, else DoPlay);
  // every other command goes to RunCommand.
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);
  static BOOL DoPlay(Geometry* self, Package* pkg, KeywordVal* params, fiFile* stream);
  // The geometry's handler first (its task); when that declines, the
  // character's own.
  static BOOL OnClick(Geometry* self, INT32 x, INT32 y, BOOL* capture);
  static BOOL OnUnClick(Geometry* self, INT32 x, INT32 y);
  static BOOL OnDblClick(Geometry* self, INT32 x, INT32 y);
  static BOOL OnDrag(Geometry* self, INT32 x, INT32 y);

  // The model service's FindStrBehavior for this character; bename must lie
  // in engine memory, as a script's text does (the service raises 17 for
  // any other word).
  static Behavior* FindBehavior(Character* self, Pool* pool, const CHAR* bename);

  // The shared routines, all answering BOOL.
  // Advances the behaviour playing on geom; when it has ended, runs the
  // pending continuation or else attaches the idle behaviour (idleRef, an
  // spObjRef of geom's pool resolved with geom as context, or "Idle" by name
  // when 0) and unloads the finished behaviour's package when nothing plays
  // from it any more.
  static BOOL UpdateBehavior(Geometry* geom, spObjRef idleRef);
  // ";" continuations, "play" and the drawing commands.
  static BOOL RunCommand(Geometry* geom, const CHAR* cmd, Package* pkg, KeywordVal* params, fiFile* stream);
  // The drawing commands on the device map of geom's texture.
  static BOOL RunDrawCommand(Geometry* geom, const CHAR* cmd, Package* pkg, KeywordVal* params,
                             fiFile* stream);
  // Plays "Click", or starts a trackball drag (capturing the mouse).
  static BOOL HandleClick(Geometry* geom, INT32 x, INT32 y, BOOL* capture);
  // Turns geom by the trackball rotation from the last point to this one.
  static BOOL HandleDrag(Geometry* geom, INT32 x, INT32 y);
  // Page events "Unclick <name>" and "Dblclick <name>".
  static BOOL HandleUnClick(Geometry* geom, INT32 x, INT32 y);
  static BOOL HandleDblClick(Geometry* geom, INT32 x, INT32 y);

  // PolyEx's table with the operations above replaced, then FindBehavior.
  static const CharacterMethods* Methods();
};
static_assert(sizeof(Character) == 276);

// The trackball drag in progress: one per engine copy, shared by every
// character (the view has one mouse capture). start is view-relative.
struct CharacterDragState {
  INT32 start[2];
  REAL radius;
};
CharacterDragState& CharacterDrag();

// The descriptor of Character ({2EF227C6-11AA-11D2-BA3A-0060081AEDA8}, 276
// bytes, super PolyEx), built on first use.
spClass* CharacterClass();
