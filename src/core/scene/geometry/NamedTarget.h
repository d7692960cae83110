// A geometry that an object finds by name and keeps between frames (the
// geometry a follow camera aims at, an IK effector's target, a biped's
// bones). The field that keeps it holds a counted reference: a geometry
// removed from the scene stays a valid block while it is held, and is let go
// as soon as it no longer lies in the holder's root tree, so the name is
// looked up again instead of an object that has left the scene being read.
// Such fields are not saved; their holders drop them on attach, detach,
// replacement and Dispose.
#pragma once

#include "core/kernel/spHandle.h"
#include "core/scene/geometry/Geometry.h"

// Longest name text looked up (the string table's names are shorter).
constexpr INT32 kNamedTargetText = 64;

// Lets go of the held geometry (its reference released) and clears the field.
void NamedTargetDrop(ptr32<Geometry>& held);

// Holds `target` (may be none) in the field in place of what it held: the
// new one gets a reference before the old one is released, so holding the
// same geometry again keeps it.
void NamedTargetHold(ptr32<Geometry>& held, Geometry* target);

// The held geometry while it lies in the holder's root tree; otherwise the
// field is dropped and none is answered.
Geometry* NamedTargetKept(Object* holder, ptr32<Geometry>& held);

// The text of `name` (a string handle of the holder's pool), at most
// kNamedTargetText characters, into text; FALSE when it is empty or names
// no text.
BOOL NamedTargetText(Object* holder, strHandle name, CHAR (&text)[kNamedTargetText + 1]);

// The geometry of that text in the holder's root tree (root HFind with
// class Geometry), or none.
Geometry* NamedTargetFind(Object* holder, const CHAR* text);
