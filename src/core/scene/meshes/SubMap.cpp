// SubMap's class: the patch rectangle, the copy of a map into the parent
// mesh's texture (block or masked) when the patch moves or switches maps,
// and the copy back. The box, the translation and the maps come from files:
// rectangle sums are worked out in 64 bits and saturated, and every copy
// checks that its rows lie inside both maps' data before a byte moves.
#include "core/scene/meshes/SubMap.h"

#include <cstdint>
#include <cstring>

#include "core/kernel/spClass.h"
#include "core/math/fxRect.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"

namespace {

// The mask values of the pixel formats: opaque black in 32-bit maps, the
// colour key 0 in 16-bit maps.
constexpr UINT32 kSubMapMask32 = 0xFF000000u;
constexpr UINT16 kSubMapMask16 = 0;

// Inval hands up to the parent, which may be another patch: the chain is
// cut at the depth of the tree walks.
thread_local INT32 subMapInvalDepth = 0;

// Whether the map's rows of txDepth bits lie inside what GetDataPtr
// answers: row bytes hold width x depth / 8 (the bytes a row copy touches
// never pass that), and the map's block or port holds every row.
bool SubMapRowsFit(rnTexMap* map) {
  const int64_t depth = map->txDepth;
  if (depth <= 0 || int64_t{map->txRowBytes} < int64_t{map->txWidth} * depth / 8) return false;
  return map->PixelRowsFit(static_cast<INT32>(depth / 8));
}

// The map's alpha plane when it holds exactly width x height bytes, else
// none (a plane of another size is not copied).
UINT8* SubMapAlphaPlane(rnTexMap* map) {
  UINT8* plane = map->txAlphaRef;
  if (!plane) return nullptr;
  const int64_t bytes = int64_t{map->txWidth} * map->txHeight;
  return static_cast<int64_t>(BlockHeader(plane)->size) == bytes ? plane : nullptr;
}

// The parent when it is a Poly, else none.
Geometry* SubMapParentPoly(SubMap* self) {
  Object* parent = self->hParent;
  return IsPoly(parent) ? static_cast<Geometry*>(parent) : nullptr;
}

// The patch step of the render: the maps of both materials on the device,
// the device binding the patch's, then the copy by renderStyle and txUpdate
// on the parent's map when the area was copied.
void SubMapPatch(SubMap* self, rnRender* device) {
  Geometry* poly = SubMapParentPoly(self);
  if (!poly) return;
  Material* own = GeometryImageMaterial(self);
  Material* theirs = GeometryImageMaterial(poly);
  if (!own || !theirs) return;
  rnTexMap* src = own->Ops()->GetRenderMap(own, self->textureIndex, device);
  rnTexMap* dst = theirs->Ops()->GetRenderMap(theirs, poly->textureIndex, device);
  if (!src || !dst) return;
  if (device) device->Ops()->BindMap(device, src);

  INT32 width, height, x, y;
  self->PatchSize(&width, &height);
  self->PatchCorner(&x, &y);
  const INT32 r[4] = {0, 0, width, height};
  BOOL copied = FALSE;
  switch (static_cast<SubMapStyleVals>(self->renderStyle)) {
    case SubMapStyleVals::copy:
      copied = SubMapCopyRect(src, r, dst, x, y, SubMapCopyMode::block, TRUE);
      break;
    case SubMapStyleVals::mask:
      copied = SubMapCopyRect(src, r, dst, x, y, SubMapCopyMode::masked, TRUE);
      break;
  }
  if (copied) dst->SetFlags(dst->Flags() | txUpdate);
}

}  // namespace

void SubMap::PatchSize(INT32* width, INT32* height) const {
  *width = ImageSaturate(int64_t{fxRectTruncate(relCube.maxx)} - fxRectTruncate(relCube.minx));
  *height = ImageSaturate(int64_t{fxRectTruncate(relCube.maxy)} - fxRectTruncate(relCube.miny));
}

void SubMap::PatchCorner(INT32* x, INT32* y) const {
  *x = ImageSaturate(int64_t{fxRectTruncate(relCube.minx)} + fxRectTruncate(relMat.mX));
  *y = ImageSaturate(-int64_t{fxRectTruncate(relCube.maxy)} - fxRectTruncate(relMat.mY));
}

BOOL SubMapCopyRect(rnTexMap* src, const INT32 r[4], rnTexMap* dst, INT32 px, INT32 py, SubMapCopyMode mode,
                    BOOL withAlpha) {
  if (!src || !dst || !r) return FALSE;
  const INT32 srcArea[4] = {0, 0, src->txWidth, src->txHeight};
  INT32 r1[4];
  if (!RectIntersect(r, srcArea, r1)) return FALSE;
  // r1 lies inside src, so its sides fit 16 bits; the place may not.
  const INT32 place[4] = {px, py, ImageSaturate(int64_t{px} + (r1[2] - r1[0])),
                          ImageSaturate(int64_t{py} + (r1[3] - r1[1]))};
  const INT32 dstArea[4] = {0, 0, dst->txWidth, dst->txHeight};
  INT32 r2[4];
  if (!RectIntersect(place, dstArea, r2)) return FALSE;
  const INT32 w = r2[2] - r2[0], h = r2[3] - r2[1];
  if (w <= 0 || h <= 0 || src->txDepth != dst->txDepth) return FALSE;
  const INT32 depth = dst->txDepth;
  if (mode == SubMapCopyMode::masked && depth != 16 && depth != 32) return FALSE;
  auto* sData = static_cast<UINT8*>(rnTexMap::GetDataPtr(src));
  auto* dData = static_cast<UINT8*>(rnTexMap::GetDataPtr(dst));
  if (!sData || !dData || !SubMapRowsFit(src) || !SubMapRowsFit(dst)) return FALSE;
  UINT8* sPlane = withAlpha ? SubMapAlphaPlane(src) : nullptr;
  UINT8* dPlane = withAlpha ? SubMapAlphaPlane(dst) : nullptr;
  if (!sPlane || !dPlane) sPlane = dPlane = nullptr;

  const size_t sRowBytes = static_cast<size_t>(src->txRowBytes),
               dRowBytes = static_cast<size_t>(dst->txRowBytes);
  const size_t sWidth = static_cast<size_t>(src->txWidth), dWidth = static_cast<size_t>(dst->txWidth);
  const size_t rowBytes = static_cast<size_t>(int64_t{w} * depth / 8);
  for (INT32 i = 0; i < h; ++i) {
    const size_t sy = static_cast<size_t>(r1[1] + i), dy = static_cast<size_t>(r2[1] + i);
    const UINT8* s = sData + sy * sRowBytes + static_cast<size_t>(int64_t{r1[0]} * depth / 8);
    UINT8* d = dData + dy * dRowBytes + static_cast<size_t>(int64_t{r2[0]} * depth / 8);
    const UINT8* sa = sPlane ? sPlane + sy * sWidth + static_cast<size_t>(r1[0]) : nullptr;
    UINT8* da = dPlane ? dPlane + dy * dWidth + static_cast<size_t>(r2[0]) : nullptr;
    if (mode == SubMapCopyMode::block) {
      // The two maps may be one (a patch showing part of its parent's own
      // texture): the areas may overlap.
      std::memmove(d, s, rowBytes);
      if (sa) std::memmove(da, sa, static_cast<size_t>(w));
      continue;
    }
    for (INT32 k = 0; k < w; ++k) {
      bool masked;
      if (depth == 32) {
        UINT32 pixel;
        std::memcpy(&pixel, s + 4 * k, 4);
        masked = pixel == kSubMapMask32;
        if (!masked) std::memcpy(d + 4 * k, &pixel, 4);
      } else {
        UINT16 pixel;
        std::memcpy(&pixel, s + 2 * k, 2);
        masked = pixel == kSubMapMask16;
        if (!masked) std::memcpy(d + 2 * k, &pixel, 2);
      }
      if (!masked && sa) da[k] = sa[k];
    }
  }
  return TRUE;
}

void SubMap::Init(spHandle*) {}

void SubMap::Render(Geometry* self, RenderArgs* args) {
  auto* s = static_cast<SubMap*>(self);
  // Taken before the geometry's render clears the flag.
  const bool changed = s->GetGeomFlag(mdGEOM_RELMAT_CHANGED) || s->lastTexture != s->textureIndex;
  Box::Methods()->Render(self, args);
  if (changed) SubMapPatch(s, args ? args->renderH.get() : nullptr);
  s->lastTexture = s->textureIndex;
}

spObjRef* SubMap::GetMaterialRef(Geometry* self) { return &static_cast<SubMap*>(self)->hMaterial; }

void SubMap::Inval(Geometry* self, const fxMat4* vMat, rnRender* renderH) {
  Object* parent = self->hParent;
  if (!IsGeometry(parent) || subMapInvalDepth >= kGeometryMaxDepth) return;
  GeometryWalkLevel level(subMapInvalDepth);
  auto* g = static_cast<Geometry*>(parent);
  GeometryOpsOf(g)->Inval(g, vMat, renderH);
}

// The region is read from the parent's map (the rectangle clipped to it)
// and written at (0, 0) of the patch's map (clipped to that one).
void SubMap::GetParentTexture(SubMap* self) {
  Geometry* poly = SubMapParentPoly(self);
  if (!poly) return;
  Material* own = GeometryImageMaterial(self);
  Material* theirs = GeometryImageMaterial(poly);
  if (!own || !theirs) return;
  rnTexMap* dst = own->Ops()->GetNthMap(own, self->textureIndex);
  rnTexMap* src = theirs->Ops()->GetNthMap(theirs, poly->textureIndex);
  if (!src || !dst) return;
  INT32 width, height, x, y;
  self->PatchSize(&width, &height);
  self->PatchCorner(&x, &y);
  const INT32 r[4] = {x, y, ImageSaturate(int64_t{x} + width), ImageSaturate(int64_t{y} + height)};
  SubMapCopyRect(src, r, dst, 0, 0, SubMapCopyMode::block, FALSE);
}

const SubMapMethods* SubMap::Methods() {
  static const SubMapMethods* table = [] {
    SubMapMethods t{};
    static_cast<BoxMethods&>(t) = *Box::Methods();
    t.Init = Init;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.Inval = Inval;
    t.GetParentTexture = GetParentTexture;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* SubMapClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0xCC4BBE61, 0xA56D, 0x11D2, {0xAB, 0xA1, 0x00, 0xAA, 0x00, 0x68, 0xCF, 0x53}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(SubMap::Methods()), "SubMap", "Box", sizeof(SubMap),
                               &kGuid);
    return self;
  }();
  return cls;
}

BOOL IsSubMap(const spHandle* object) { return object && object->IsA(SubMapClass()); }
