// GenericWorld: a world that swallows the mouse events reaching it, so that
// the event walk up the scene tree stops there.
#pragma once

#include "core/scene/characters/RuntimeBases.h"

// The world (252 bytes): WorldEx's layout and 113 operations.
struct GenericWorld : WorldEx {
  // Click, un-click, double click and drag: TRUE, nothing done.
  static BOOL OnClick(Geometry* self, INT32 x, INT32 y, BOOL* capture);
  static BOOL OnPointer(Geometry* self, INT32 x, INT32 y);  // OnUnClick, OnDblClick, OnDrag

  static const WorldMethods* Methods();
};
static_assert(sizeof(GenericWorld) == 252);

// The descriptor of GenericWorld ({2EF227C8-11AA-11D2-BA3A-0060081AEDA8},
// 252 bytes, super WorldEx), built on first use.
spClass* GenericWorldClass();
