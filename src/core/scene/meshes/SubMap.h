// SubMap: a rectangular patch that a polygon mesh wears on its texture. The
// patch is a box under a Poly with a material of its own; whenever it moves
// or switches to another map of its material, its render copies that map
// into the parent's texture (whole or skipping mask pixels), so switching
// textureIndex animates a region of the texture. GetParentTexture copies
// the region back into the patch's own map.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Box.h"

struct SubMap;
struct rnTexMap;

// renderStyle: copy takes every pixel, mask skips the source pixels of the
// mask colour (0xFF000000 in 32-bit maps, 0 in 16-bit maps).
enum class SubMapStyleVals : UINT32 {
  copy = 0,
  mask = 1,
};
typedef UINT32 SubMapStyle;

// SubMap's one operation after Box's 107, in slot order.
struct SubMapMethods : BoxMethods {
  void (*GetParentTexture)(SubMap* self);
};
constexpr INT32 methNumSubMap = 108;
static_assert(sizeof(SubMapMethods) == methNumSubMap * 8);
SP_SLOT_LIST(SubMapMethods, BoxMethods, GetParentTexture);

// The sub map (260 bytes).
struct SubMap : Box {
  spObjRef hMaterial;       // the material holding the patch images, 0 for none
  SubMapStyle renderStyle;  // SubMapStyleVals
  INT32 lastTexture;        // the textureIndex of the last copy; not written to packages

  const SubMapMethods* Ops() const { return static_cast<const SubMapMethods*>(vtbl.get()); }

  // The patch in texture pixels: its size (width, height) from relCube and
  // the top-left corner (x, y) of its place in the parent's texture from
  // relCube and relMat's translation; y grows downwards in the texture.
  // Every value is truncated towards zero and saturated at the INT32 range.
  void PatchSize(INT32* width, INT32* height) const;
  void PatchCorner(INT32* x, INT32* y) const;

  // Does nothing: the fields start at 0.
  static void Init(spHandle* self);
  // Geometry's render; then, when relMat changed or textureIndex differs
  // from lastTexture, the patch copies its map into the parent's texture;
  // lastTexture follows textureIndex in every case.
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  // The parent's Inval, so that the mesh wearing the texture is redrawn;
  // nothing without a parent geometry.
  static void Inval(Geometry* self, const fxMat4* vMat, rnRender* renderH);
  // Copies the patch's region of the parent's texture into the patch's own
  // map at (0, 0).
  static void GetParentTexture(SubMap* self);

  // Box's table with Init, Render, GetMaterialRef and Inval replaced, then
  // GetParentTexture.
  static const SubMapMethods* Methods();
};
static_assert(sizeof(SubMap) == 260);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(SubMap, hMaterial) == 248 && offsetof(SubMap, renderStyle) == 252 &&
              offsetof(SubMap, lastTexture) == 256);
#pragma GCC diagnostic pop

// How SubMapCopyRect writes each row: all its bytes, or pixel by pixel
// leaving the destination where the source holds the mask value.
enum class SubMapCopyMode { block, masked };

// Copies the rectangle r (left, top, right, bottom) of src to the point
// (px, py) of dst. The rectangle is clipped to src, the place to dst; a
// place clipped at dst's left or top edge shortens the area from its far
// side (the source corner stays). Alpha bytes go along, for the pixels
// written, when withAlpha is set and both maps have an alpha plane of
// width x height bytes. Nothing is copied for an empty area, maps of
// different depths, maps without pixel data, or maps whose rows (row bytes
// below width x depth / 8, or rows past the map's data) do not fit; a
// masked copy needs 16 or 32 bits. TRUE when the area was copied (a masked
// copy may have skipped every pixel).
BOOL SubMapCopyRect(rnTexMap* src, const INT32 r[4], rnTexMap* dst, INT32 px, INT32 py, SubMapCopyMode mode,
                    BOOL withAlpha);

// The descriptor of SubMap ({CC4BBE61-A56D-11D2-ABA1-00AA0068CF53}, 260
// bytes, super Box), built on first use.
spClass* SubMapClass();
BOOL IsSubMap(const spHandle* object);
