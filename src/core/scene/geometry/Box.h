// Box: the plain box geometry, drawn as its wire outline and corners, and
// the base of the sub-map, proxy and character body classes. It adds to
// Geometry one owned data handle and one operation (BuildNavLinks), and
// replaces Display.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"

struct Box;

// Box's one operation after Geometry's 106, in slot order.
struct BoxMethods : GeometryMethods {
  void (*BuildNavLinks)(Box* self);
};
constexpr INT32 methNumBox = 107;
static_assert(sizeof(BoxMethods) == methNumBox * 8);
SP_SLOT_LIST(BoxMethods, GeometryMethods, BuildNavLinks);

// The box (248 bytes).
struct Box : Geometry {
  ptr32<void> boxData;  // owned: the box's data, or null

  const BoxMethods* Ops() const { return static_cast<const BoxMethods*>(vtbl.get()); }

  // Non-virtual accessors of the data handle. SetData stores the handle as
  // given; the box owns it from then on (released and copied with the box).
  void* GetData() const { return boxData.get(); }
  void SetData(void* hData) { boxData = hData; }

  // Draws the wire markers of the box: its corners with mdOBJ_SHOWVERTS,
  // and its centre and outline when the device shows axes. Nothing for an
  // invisible box.
  static void Display(Geometry* self, RenderArgs* args);
  // Does nothing: the classes that walk between boxes replace it.
  static void BuildNavLinks(Box* self);

  // Geometry's table with Display replaced, then BuildNavLinks.
  static const BoxMethods* Methods();
};
static_assert(sizeof(Box) == 248);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Box, boxData) == 244);
#pragma GCC diagnostic pop

// The descriptor of Box ({2EF227AC-11AA-11D2-BA3A-0060081AEDA8}, 248 bytes,
// super Geometry), built on first use.
spClass* BoxClass();
