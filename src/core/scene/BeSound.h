// The sound track: starts sounds at its keys' times, scheduled ahead or
// triggered frame by frame. Only its method table is declared here; the
// class comes with its module.
#pragma once

#include "core/scene/Behavior.h"

struct BeSound;

// BeSound's nine operations after BeKey's 57.
struct BeSoundMethods : BeKeyMethods {
  void (*Stop)(BeSound* self);
  void (*Play)(BeSound* self, BeState* state, REAL time, Geometry* trackObj);
  void (*SetRate)(BeSound* self, REAL newRate);
  REAL (*GetRate)(BeSound* self);
  BOOL (*Done)(BeSound* self);
  void (*Preroll)(BeSound* self, BeState* state, REAL startTime, Geometry* trackObj);
  void (*AbortPreroll)(BeSound* self);
  void (*SetRelTime)(BeSound* self, BeState* state);
  void (*AddTask)(BeSound* self, BeState* state, mdSoundKey* key, Geometry* trackObj, REAL time);
};
constexpr INT32 methNumBeSound = 66;
static_assert(sizeof(BeSoundMethods) == methNumBeSound * 8);
SP_SLOT_LIST(BeSoundMethods, BeKeyMethods, Stop, Play, SetRate, GetRate, Done, Preroll, AbortPreroll,
             SetRelTime, AddTask);
