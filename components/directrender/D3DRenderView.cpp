// The Direct3D device's view, projection, state, object buffer, level of
// detail and lights. The engine hands the device view-space points; the
// device turns them into screen coordinates with a reciprocal depth before
// Direct3D sees them (components/RenderViewModel.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "components/RenderViewModel.h"
#include "components/directrender/D3DRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/rnPolyList.h"
#include "core/texture/rnLightList.h"

namespace {

using Dx = D3DRenderDevice;

// The hither of a perspective view set by SetViewProject: 15/16 of the way
// from the eye to the screen plane.
constexpr REAL kDxProjectHither = -0.9375f;
// A poly list's header, and the bytes reserved beside its parts.
constexpr UINT32 kDxPolyListReserve = 164;

}  // namespace

// ---- View model -----------------------------------------------------------

void D3DRenderDevice::SetViewProject(rnRender* render, BOOL orthographic, REAL viewDistance) {
  Dx* self = Of(render);
  // An orthographic view ignores the viewDistance argument and stores a fixed distance instead.
  const REAL d = orthographic ? view_model::kOrthoDistance : viewDistance;
  // With the same mode and nearly the same distance nothing is touched, so a hither set through
  // SetViewHither survives a repeated call. Any real change falls through and resets the hither
  // below.
  if ((orthographic != 0) == Orthographic(self) &&
      std::fabs(d - self->viewDistance) < view_model::kProjectEpsilon)
    return;
  if (orthographic)
    self->state |= dxsOrthographic;
  else
    self->state &= ~static_cast<UINT32>(dxsOrthographic);
  // The distance has to be stored before SetViewHither runs, because that method reads it back to
  // work out its lower limit.
  self->viewDistance = d;
  // For a perspective distance of 2 the hither becomes -1.875, with the eye at -2 and the screen
  // plane at 0. SetViewHither also recomputes the planes, so no separate call is needed here.
  SetViewHither(render, orthographic ? view_model::kOrthoHither : kDxProjectHither * viewDistance);
}

void D3DRenderDevice::GetViewProject(rnRender* render, BOOL* orthographic, REAL* viewDistance) {
  Dx* self = Of(render);
  if (orthographic) *orthographic = Orthographic(self) ? TRUE : FALSE;
  if (viewDistance) *viewDistance = self->viewDistance;
}

// At least d/32 in front of the eye.
void D3DRenderDevice::SetViewHither(rnRender* render, REAL hither) {
  Dx* self = Of(render);
  const REAL d = self->viewDistance;
  // The eye sits at -d. With d = 2 the lowest hither is -1.9375, so a request for -5 is raised to
  // that value.
  self->hither = std::max(hither, d * view_model::kHitherFloor - d);
  ComputeViewPlanes(self);
}

REAL D3DRenderDevice::GetViewHither(rnRender* render) { return Of(render)->hither; }

void D3DRenderDevice::SetViewYon(rnRender* render, REAL yon) {
  Dx* self = Of(render);
  // A yon in front of the hither is replaced, not refused: with the hither at 0, a yon of -3
  // becomes 1. A yon equal to the hither is kept.
  self->yon = yon >= self->hither ? yon : self->hither + 1.0f;
  ComputeViewPlanes(self);
}

REAL D3DRenderDevice::GetViewYon(rnRender* render) { return Of(render)->yon; }

// The bit is kept but not read: ClearDisplay always clears.
void D3DRenderDevice::SetViewClearBackground(rnRender* render, BOOL on) {
  Dx* self = Of(render);
  if (on)
    self->state |= dxsClearBackground;
  else
    self->state &= ~static_cast<UINT32>(dxsClearBackground);
}

void D3DRenderDevice::ComputeViewPlanes(D3DRenderDevice* self) { view_model::ComputePlanes(self); }

void D3DRenderDevice::GetViewPlanes(rnRender* render, rnPlane* planes) {
  // The whole planes member is copied, so the caller's array must have room for all of it.
  if (planes) std::memcpy(planes, Of(render)->planes, sizeof Of(render)->planes);
}

void D3DRenderDevice::GetViewBounds(rnRender* render, REAL* bounds) {
  // Six REALs are copied as one block starting at left, so the bounds fields must stay adjacent
  // and in their present order in the device.
  if (bounds) std::memcpy(bounds, &Of(render)->left, 6 * sizeof(REAL));
}

REAL D3DRenderDevice::GetViewDistance(rnRender* render) { return Of(render)->viewDistance; }

void D3DRenderDevice::GetViewOffset(rnRender* render, REAL* offset) {
  if (!offset) return;
  offset[0] = Of(render)->halfWidth;
  offset[1] = Of(render)->halfHeight;
}

// ---- Projection -----------------------------------------------------------

void D3DRenderDevice::ProjectPointNoClip(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt,
                                         REAL* dstPt) {
  if (srcPt && dstPt) view_model::ProjectOne(Of(render), dim, depth, srcPt, dstPt);
}

BOOL D3DRenderDevice::ProjectPoint(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt, REAL* dstPt) {
  if (!srcPt || !dstPt || dim < 2) return FALSE;
  Dx* self = Of(render);
  // The projection and the clamp are separate statements so that both run. Joined directly by &&,
  // a point that ProjectOne rejects would leave dstPt unclamped.
  const bool kept = view_model::ProjectOne(self, dim, depth, srcPt, dstPt);
  const bool inside = view_model::ClampToView(self, dstPt);
  return kept && inside ? TRUE : FALSE;
}

void D3DRenderDevice::ProjectVerts(rnRender* render, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                   REAL* dst) {
  if (!src || !dst || dim < 2) return;
  // Points are packed dim REALs apart, so with dim 4 the point at index 2 starts at REAL 8. The
  // index is widened before the multiplication to keep large arrays from overflowing 32 bits.
  for (INT32 i = 0; i < n; ++i)
    view_model::ProjectOne(Of(render), dim, static_cast<REAL>(depth), src + static_cast<int64_t>(i) * dim,
                           dst + static_cast<int64_t>(i) * dim);
}

// TRUE when at least one point needed no clamping.
BOOL D3DRenderDevice::ProjectandClipVerts(rnRender* render, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                          REAL* dst) {
  if (!src || !dst || dim < 2) return FALSE;
  BOOL any = FALSE;
  // There is no early exit once a point is inside, since every point still has to be projected
  // into dst.
  for (INT32 i = 0; i < n; ++i)
    if (ProjectPoint(render, dim, static_cast<REAL>(depth), src + static_cast<int64_t>(i) * dim,
                     dst + static_cast<int64_t>(i) * dim))
      any = TRUE;
  return any;
}

void D3DRenderDevice::UnProjectPoint(rnRender* render, const REAL* srcPt, REAL* dstPt) {
  if (srcPt && dstPt) view_model::UnProject(Of(render), srcPt, dstPt);
}

// ---- State ----------------------------------------------------------------

void D3DRenderDevice::SetRenderFlag(rnRender* render, INT32 flag, BOOL setIt) {
  Dx* self = Of(render);
  if (setIt)
    self->renderFlags |= static_cast<UINT32>(flag);
  else
    self->renderFlags &= ~static_cast<UINT32>(flag);
}

BOOL D3DRenderDevice::GetRenderFlag(rnRender* render, INT32 flag) {
  // With a mask of several bits, one set bit is enough for TRUE.
  return (Of(render)->renderFlags & static_cast<UINT32>(flag)) != 0 ? TRUE : FALSE;
}

void D3DRenderDevice::SetLineColor(rnRender* render, const ctColor* theColor, ctColor* oldColor) {
  Dx* self = Of(render);
  // The old colour is handed out before the null test, so a call with a null theColor is a plain
  // query.
  if (oldColor) *oldColor = self->lineColor;
  if (!theColor) return;
  self->lineColor = *theColor;
  // Alpha 0 is taken as opaque, and so is any alpha while canAlpha is off. The test runs only
  // here, so a later SetCanAlpha does not alter the stored colour.
  if (self->lineColor.alpha == 0 || !self->canAlpha) self->lineColor.alpha = 255;
  // The packed word is 0x00RRGGBB without alpha: red 255, green 128, blue 0 gives 0xFF8000.
  self->lineColorWord =
      static_cast<UINT32>(theColor->red) << 16 | static_cast<UINT32>(theColor->green) << 8 | theColor->blue;
}

void D3DRenderDevice::SetCanAlpha(rnRender* render, BOOL canAlpha) { Of(render)->canAlpha = canAlpha; }

void D3DRenderDevice::ResetPolyCount(rnRender* render) { Of(render)->polyCount = 0; }

INT32 D3DRenderDevice::GetPolyCount(rnRender* render) { return Of(render)->polyCount; }

INT32 D3DRenderDevice::GetPixelCount(rnRender*) { return 0; }

// ---- Object buffer ----------------------------------------------------------

UINT32 D3DRenderDevice::AllocObj(rnRender* render, UINT32 size) {
  Dx* self = Of(render);
  UINT8* block = self->objectBlock;
  if (!block) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  // Sizes come from mesh counts in files: the sum is taken in 64 bits and
  // one beyond the largest block is refused before anything changes.
  const uint64_t used = uint64_t{self->objectUsed} + ((uint64_t{size} + 3u) & ~uint64_t{3});
  if (used > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  // The block grows to exactly the bytes needed and may move. That is why callers get offsets: a
  // pointer from GetObjPtr must be fetched again after any AllocObj.
  if (used > BlockHeader(block)->size) {
    // While the base is null GetObjPtr returns null, so nothing can reach the old address if the
    // resize fails. A later successful AllocObj sets it again.
    self->objectBase = nullptr;
    Pool* pool = PoolOf(block);
    auto* moved = static_cast<UINT8*>(pool->vtbl->ResizeBlock(pool, block, static_cast<UINT32>(used)));
    if (!moved) return 0;  // a raise that returned
    self->objectBlock = moved;
  }
  self->objectBase = self->objectBlock;
  // The new object starts at the old end. With 16 bytes used, a request for 5 is rounded up to 8,
  // returns offset 16 and leaves 24 used.
  const UINT32 offset = self->objectUsed;
  self->objectUsed = static_cast<UINT32>(used);
  return offset;
}

rnObj* D3DRenderDevice::GetObjPtr(rnRender* render, UINT32 offset) {
  Dx* self = Of(render);
  UINT8* base = self->objectBase;
  // An offset past what AllocObj handed out points at nothing of the buffer.
  if (!base || offset >= self->objectUsed) return nullptr;
  return reinterpret_cast<rnObj*>(base + offset);
}

// The header, V positions of three REALs (V the vertex count rounded up to
// 8), the shade entries of 16 bytes and one 8-byte sort key a triangle.
UINT32 D3DRenderDevice::AllocPolylist(rnRender* render, UINT32 numPolys, UINT32 numVerts,
                                      UINT32 numShadeInfo) {
  // Ten vertices, two shade entries and five triangles take 16 * 12 + 2 * 16 + 5 * 8 + 164 = 428
  // bytes. Each term is a multiple of 4, so AllocObj adds no padding and the size recorded in the
  // list is the space it takes.
  const uint64_t size = ((uint64_t{numVerts} + 7u) & ~uint64_t{7}) * 12u + uint64_t{numShadeInfo} * 16u +
                        uint64_t{numPolys} * 8u + kDxPolyListReserve;
  if (size > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  const UINT32 offset = AllocObj(render, static_cast<UINT32>(size));
  // The pointer is looked up only after AllocObj, which may have moved the buffer.
  auto* list = reinterpret_cast<rnPolyList*>(GetObjPtr(render, offset));
  if (!list) return offset;  // a raise that returned
  // Only the header is cleared. The vertex, shade and sort key areas hold whatever the buffer held
  // before, so they must be filled before they are read.
  std::memset(static_cast<void*>(list), 0, sizeof(rnPolyList));
  list->size = static_cast<UINT32>(size);
  list->numPolys = numPolys;
  list->numVerts = numVerts;
  list->numShadeInfo = numShadeInfo;
  return offset;
}

void D3DRenderDevice::BeginSortGroup(rnRender* render) {
  Dx* self = Of(render);
  // Resetting the count drops all objects at once while the block keeps its grown size. GetObjPtr
  // then refuses every old offset, and the next AllocObj starts at 0 again.
  self->objectUsed = 0;
  self->objectSecond = 0;
}

// Ending a group empties the buffer too, so its objects must be used before this call.
void D3DRenderDevice::EndSortGroup(rnRender* render) { BeginSortGroup(render); }

// ---- Level of detail ----------------------------------------------------------

void D3DRenderDevice::SetLevelOfDetail(rnRender* render, REAL minPixel, REAL minAngle, REAL minDeflect,
                                       REAL maxLevels) {
  Dx* self = Of(render);
  self->lodMinPixel = minPixel;
  // The angle comes in degrees and is kept as its cosine, so 60 is stored as about 0.5.
  self->lodCosMinAngle = std::cos(minAngle * view_model::kRadiansPerDegree);
  self->lodMinDeflect = minDeflect;
  self->lodMaxLevels = maxLevels;
}

void D3DRenderDevice::GetLevelOfDetail(rnRender* render, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                                       REAL* maxLevels) {
  Dx* self = Of(render);
  if (minPixel) *minPixel = self->lodMinPixel;
  // The clamp keeps rounding from pushing acos outside its domain. The result lies between 0 and
  // 180 degrees, so an angle set as 270 reads back as about 90.
  if (minAngle)
    *minAngle = std::acos(std::clamp(self->lodCosMinAngle, -1.0f, 1.0f)) * view_model::kDegreesPerRadian;
  if (minDeflect) *minDeflect = self->lodMinDeflect;
  if (maxLevels) *maxLevels = self->lodMaxLevels;
}

// ---- Lights -------------------------------------------------------------------

// Always the plain shading mode's light, whatever rlFlags_PIXEL_SHADING says.
void D3DRenderDevice::LightObjBind(rnRender* render, const mdLightAttributes* attrs, const fxMat4* mat) {
  rnLightList* list = Of(render)->lightList;
  if (!list || !list->lights || !attrs || !mat) return;
  const rnLightRecord r = LightRecordOf(attrs, mat, FALSE);
  // AddElem returns the array to use from now on, so the result must replace the stored pointer.
  list->lights = list->lights->AddElem(&r, nullptr);
}

// Fog values are not taken.
void D3DRenderDevice::LightViewBind(rnRender* render, const mdLightModelAttributes* attrs) {
  Dx* self = Of(render);
  rnLightList* list = self->lightList;
  if (!list || !attrs) return;
  // The list's bit and the render flag change together here. Without a light list the method has
  // already returned, and neither changes.
  if (attrs->lightsActive) {
    // Despite its name, unused0 is in use: it carries the kLightListLights bit.
    list->unused0 |= kLightListLights;
    self->renderFlags |= rlFlags_NEED_SHADING;
  } else {
    list->unused0 &= ~kLightListLights;
    self->renderFlags &= ~static_cast<UINT32>(rlFlags_NEED_SHADING);
  }
}
