// mdSprite: a single screen-aligned image at the object's origin, drawn by
// the render device's sprite primitive from its material's map, taking part
// in mouse picking through the world's ray-hit records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/scene/geometry/Geometry.h"

struct rnTexMap;

// How the sprite's pixels are put on the screen (SpriteStyle).
enum SpriteStyleEnum : UINT32 {
  sdSPRITE_RENDER_COPY = 0,
  sdSPRITE_RENDER_MASK = 1,
  sdSPRITE_TRANS_MASK = 2,
};
typedef UINT32 SpriteStyle;

// The sprite (256 bytes). It keeps Geometry's 106 operations.
struct mdSprite : Geometry {
  spObjRef hMaterial;           // reference to the material whose map is drawn
  SpriteStyle renderStyle;      // SpriteStyleEnum
  ptr32<spHandle> patchSprite;  // reserved

  SpriteStyle GetRenderStyle() const { return renderStyle; }
  void SetRenderStyle(SpriteStyle style) { renderStyle = style; }

  // Replaced operations.
  // Load: spHandle's; a sprite of a pool older than format version 224, or
  // of one whose version was never set, takes no part in picking.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  // Render: Geometry's, then the material is bound.
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  static void Display(Geometry* self, RenderArgs* args);
  static void GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                              INT32* bounds);

  // Geometry's table with Load, Render, GetMaterialRef, Display and
  // GetRenderBounds replaced.
  static const GeometryMethods* Methods();
};
static_assert(sizeof(mdSprite) == 256);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(mdSprite, hMaterial) == 244 && offsetof(mdSprite, renderStyle) == 248 &&
              offsetof(mdSprite, patchSprite) == 252);
#pragma GCC diagnostic pop

// A stored renderStyle the sprite draws as sdSPRITE_RENDER_MASK.
constexpr SpriteStyle kSpriteStyleUnset = 0x7F7F7F7Fu;

// The descriptor of mdSprite ({2EF227B1-11AA-11D2-BA3A-0060081AEDA8}, 256
// bytes, super Geometry), built on first use.
spClass* mdSpriteClass();
BOOL IsSprite(const spHandle* object);

// g's material; none when g has no material or its reference names
// something that is not one (or a material without the material's slots).
Material* GeometryImageMaterial(Geometry* g);
// The map of index that g's material gives on the device; none when g has
// no material or its reference names something that is not one.
rnTexMap* GeometryImageMap(Geometry* g, INT32 index, rnRender* device);

// A screen coordinate worked out in 64 bits, saturated at the INT32 range.
inline INT32 ImageSaturate(int64_t v) {
  return static_cast<INT32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
