// auBeCue, the authoring unit of the engine's BeCue: a key track whose keys
// are cues, pieces of script source compiled into methods of the track.
// Its compiling goes through the authoring units' operation table
// (auUnitOps.h), so the undo commands reach it without knowing the unit.
#pragma once

#include "frame/auBeKey.h"

struct auBeCue : auBeKey {
  // Builds and compiles the cue functions of the track's keys.
  static BOOL CompileKeys(auBeCue* self);
  static BOOL IsCueUnit(const frObject* object);
};
