// auGroup, the geometry unit that only gathers other geometry units under
// one placement: its engine object is a plain Geometry without a shape of
// its own, and its bounds are its members' (the geometry unit merges them).
// Its table is auGeometry's with five operations replaced; ungrouping puts
// the members in the group's place, undoably.
#pragma once

#include "frame/auGeometry.h"

// The message that ungroups a group.
constexpr INT32 auMsgUngroup = 28;

struct auGroup : auGeometry {
  // auGeometry's table with Init, Copy, Read, HandleMessage and OnAttach.
  static const auGeometryMethods* Methods();

  // Edit level geoObjectEdit; the engine object shows its vertices
  // (mdOBJ_SHOWVERTS).
  static void Init(spHandle* self);
  // The geometry unit's copy at edit level geoObjectEdit.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The geometry record, then the statements of a model record: those of
  // the editing scale, the nudge steps and the layer list are passed over,
  // "CurLayer" is read and ignored; any other word ends the record's
  // statements. A model record read as a group so loses only these.
  static INT32 Read(frObject* self, ReadArgs* args);
  // Message 28 ungroups (Ungroup); the others go to auGeometry.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // The children's OnAttach and the partner's back link; unlike a plain
  // geometry unit the group keeps its engine object's non-uniform-scale
  // flag.
  static void OnAttach(auObject* self);

  // Only a group that is not locked, has a parent and has members (a top
  // level group keeps them, as a geometry unit does): in one undo group (the
  // caller's when one is open), each member in turn is moved to the group's
  // parent before the group's right neighbour (ObjectMoveCommand, which
  // keeps its place in the world), then the group is taken out
  // (ObjectInsertCommand). Undo puts the group back with its members in
  // their order.
  static void Ungroup(auGroup* self);
};
static_assert(sizeof(auGroup) == 284);

// The descriptor ("auGroup" under "auGeometry", editing "Geometry", 284
// bytes), built on first use; the class registry names it.
spClass* auGroupClass();
