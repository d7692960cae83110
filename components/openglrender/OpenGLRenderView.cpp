// The OpenGL device's view, projection, state, object buffer, level of
// detail and lights. The device projects and clips in its own code: a view
// distance d puts the eye at z = -d, hither and yon bound the visible depths,
// and four planes through the eye and the view's edges bound the sides.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "components/RenderViewModel.h"
#include "components/openglrender/OpenGLRenderDevice.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/uArray.h"
#include "core/render/mdLightAttributes.h"
#include "core/render/rnPolyList.h"
#include "core/texture/rnLightList.h"

namespace {

using D = OpenGLRenderDevice;

using view_model::kDegreesPerRadian;
using view_model::kHitherFloor;
using view_model::kOrthoDistance;
using view_model::kOrthoHither;
using view_model::kProjectEpsilon;
using view_model::kRadiansPerDegree;

}  // namespace

// ---- View model -----------------------------------------------------------

void OpenGLRenderDevice::SetViewProject(rnRender* render, BOOL orthographic, REAL viewDistance) {
  D* self = Of(render);
  const REAL d = orthographic ? kOrthoDistance : viewDistance;
  const REAL h = orthographic ? kOrthoHither : -(15.0f / 16.0f) * d;
  if ((orthographic != 0) == D::Orthographic(self) && std::fabs(d - self->viewDistance) < kProjectEpsilon)
    return;
  if (orthographic)
    self->state |= glsOrthographic;
  else
    self->state &= ~static_cast<UINT32>(glsOrthographic);
  self->viewDistance = d;
  SetViewHither(render, h);
}

void OpenGLRenderDevice::GetViewProject(rnRender* render, BOOL* orthographic, REAL* viewDistance) {
  D* self = Of(render);
  if (orthographic) *orthographic = D::Orthographic(self) ? TRUE : FALSE;
  if (viewDistance) *viewDistance = self->viewDistance;
}

void OpenGLRenderDevice::SetViewHither(rnRender* render, REAL hither) {
  D* self = Of(render);
  const REAL d = self->viewDistance;
  self->hither = std::max(hither, d * kHitherFloor - d);
  ComputeViewPlanes(self);
}

REAL OpenGLRenderDevice::GetViewHither(rnRender* render) { return Of(render)->hither; }

void OpenGLRenderDevice::SetViewYon(rnRender* render, REAL yon) {
  D* self = Of(render);
  self->yon = yon >= self->hither ? yon : self->hither + 1.0f;
  ComputeViewPlanes(self);
}

REAL OpenGLRenderDevice::GetViewYon(rnRender* render) { return Of(render)->yon; }

void OpenGLRenderDevice::SetViewClearBackground(rnRender* render, BOOL on) {
  D* self = Of(render);
  if (on)
    self->state |= glsClearBackground;
  else
    self->state &= ~static_cast<UINT32>(glsClearBackground);
}

void OpenGLRenderDevice::ComputeViewPlanes(OpenGLRenderDevice* self) { view_model::ComputePlanes(self); }

void OpenGLRenderDevice::GetViewPlanes(rnRender* render, rnPlane* planes) {
  if (planes) std::memcpy(planes, Of(render)->planes, sizeof Of(render)->planes);
}

void OpenGLRenderDevice::GetViewBounds(rnRender* render, REAL* bounds) {
  D* self = Of(render);
  if (!bounds) return;
  bounds[0] = self->left;
  bounds[1] = self->top;
  bounds[2] = self->hither;
  bounds[3] = self->right;
  bounds[4] = self->bottom;
  bounds[5] = self->yon;
}

REAL OpenGLRenderDevice::GetViewDistance(rnRender* render) { return Of(render)->viewDistance; }

void OpenGLRenderDevice::GetViewOffset(rnRender* render, REAL* offset) {
  if (!offset) return;
  offset[0] = Of(render)->halfWidth;
  offset[1] = Of(render)->halfHeight;
}

// ---- Projection -----------------------------------------------------------

void OpenGLRenderDevice::ProjectPointNoClip(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt,
                                            REAL* dstPt) {
  if (srcPt && dstPt) view_model::ProjectOne(Of(render), dim, depth, srcPt, dstPt);
}

BOOL OpenGLRenderDevice::ProjectPoint(rnRender* render, INT32 dim, REAL depth, const REAL* srcPt,
                                      REAL* dstPt) {
  if (!srcPt || !dstPt || dim < 2) return FALSE;
  D* self = Of(render);
  const bool kept = view_model::ProjectOne(self, dim, depth, srcPt, dstPt);
  const bool inside = view_model::ClampToView(self, dstPt);
  return kept && inside ? TRUE : FALSE;
}

void OpenGLRenderDevice::ProjectVerts(rnRender* render, INT32 n, INT32 dim, INT32 depth, const REAL* src,
                                      REAL* dst) {
  if (!src || !dst || dim < 2) return;
  for (INT32 i = 0; i < n; ++i)
    view_model::ProjectOne(Of(render), dim, static_cast<REAL>(depth), src + static_cast<int64_t>(i) * dim,
                           dst + static_cast<int64_t>(i) * dim);
}

// TRUE when at least one point needed no clamping (and was not raised to the
// hither): some of the points lie in view.
BOOL OpenGLRenderDevice::ProjectandClipVerts(rnRender* render, INT32 n, INT32 dim, INT32 depth,
                                             const REAL* src, REAL* dst) {
  if (!src || !dst || dim < 2) return FALSE;
  BOOL any = FALSE;
  for (INT32 i = 0; i < n; ++i)
    if (ProjectPoint(render, dim, static_cast<REAL>(depth), src + static_cast<int64_t>(i) * dim,
                     dst + static_cast<int64_t>(i) * dim))
      any = TRUE;
  return any;
}

void OpenGLRenderDevice::UnProjectPoint(rnRender* render, const REAL* srcPt, REAL* dstPt) {
  D* self = Of(render);
  if (!srcPt || !dstPt) return;
  view_model::UnProject(self, srcPt, dstPt);
}

// ---- State ----------------------------------------------------------------

void OpenGLRenderDevice::SetRenderFlag(rnRender* render, INT32 flag, BOOL setIt) {
  D* self = Of(render);
  if (setIt)
    self->renderFlags |= static_cast<UINT32>(flag);
  else
    self->renderFlags &= ~static_cast<UINT32>(flag);
}

BOOL OpenGLRenderDevice::GetRenderFlag(rnRender* render, INT32 flag) {
  return (Of(render)->renderFlags & static_cast<UINT32>(flag)) != 0 ? TRUE : FALSE;
}

void OpenGLRenderDevice::SetLineColor(rnRender* render, const ctColor* theColor, ctColor* oldColor) {
  D* self = Of(render);
  if (oldColor) *oldColor = self->lineColor;
  if (!theColor) return;
  self->lineColor = *theColor;
  if (self->lineColor.alpha == 0 || !self->canAlpha) self->lineColor.alpha = 255;
}

void OpenGLRenderDevice::SetCanAlpha(rnRender* render, BOOL canAlpha) { Of(render)->canAlpha = canAlpha; }

void OpenGLRenderDevice::SetBackColor(rnRender* render, const ctColor* c) {
  if (c)
    Of(render)->DeviceOps()->SetClearColor(render, c->red / 255.0f, c->green / 255.0f, c->blue / 255.0f,
                                           1.0f);
}

void OpenGLRenderDevice::ResetPolyCount(rnRender* render) { Of(render)->polyCount = 0; }

INT32 OpenGLRenderDevice::GetPolyCount(rnRender* render) { return Of(render)->polyCount; }

// ---- Object buffer ----------------------------------------------------------

UINT32 OpenGLRenderDevice::AllocObj(rnRender* render, UINT32 size) {
  D* self = Of(render);
  UINT8* buffer = self->objectBuffer;
  if (!buffer) {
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
  const uint64_t have = BlockHeader(buffer)->size;
  if (used > have) {
    // Grown by at least half again, so that many small records move the
    // buffer only now and then.
    const uint64_t grown = std::min<uint64_t>(std::max(used, have + have / 2), mmMaxBlockSize);
    Pool* pool = PoolOf(buffer);
    auto* moved = static_cast<UINT8*>(pool->vtbl->ResizeBlock(pool, buffer, static_cast<UINT32>(grown)));
    if (!moved) return 0;  // a raise that returned
    self->objectBuffer = moved;
  }
  const UINT32 offset = self->objectUsed;
  self->objectUsed = static_cast<UINT32>(used);
  return offset;
}

rnObj* OpenGLRenderDevice::GetObjPtr(rnRender* render, UINT32 offset) {
  D* self = Of(render);
  UINT8* base = self->objectBuffer;
  // An offset past what AllocObj handed out points at nothing of the buffer.
  if (!base || offset >= self->objectUsed) return nullptr;
  return reinterpret_cast<rnObj*>(base + offset);
}

UINT32 OpenGLRenderDevice::AllocPolylist(rnRender* render, UINT32 numPolys, UINT32 numVerts,
                                         UINT32 numShadeInfo) {
  // Positions for the vertex count rounded to 8, the shade entries, two
  // words a triangle for its sort key, the header and 32 bytes to spare;
  // counts come from files, so in 64 bits.
  const uint64_t size = ((uint64_t{numVerts} + 7u) & ~uint64_t{7}) * 12u + uint64_t{numShadeInfo} * 16u +
                        uint64_t{numPolys} * 8u + 164u;
  if (size > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return 0;
  }
  const UINT32 offset = AllocObj(render, static_cast<UINT32>(size));
  auto* list = reinterpret_cast<rnPolyList*>(GetObjPtr(render, offset));
  if (!list) return offset;  // a raise that returned
  std::memset(static_cast<void*>(list), 0, sizeof(rnPolyList));
  list->size = static_cast<UINT32>(size);
  list->numPolys = numPolys;
  list->numVerts = numVerts;
  list->numShadeInfo = numShadeInfo;
  return offset;
}

// The device draws each group as it comes and sorts only within a poly
// list. A group also starts the object buffer over, as the software device
// does: nothing else empties it, and frame after frame it would grow to the
// largest block and then refuse every list.
void OpenGLRenderDevice::BeginSortGroup(rnRender* render) {
  D* self = Of(render);
  self->sortGroup[0] = 0;
  self->sortGroup[1] = 0;
  self->objectUsed = 0;
}

void OpenGLRenderDevice::EndSortGroup(rnRender* render) { BeginSortGroup(render); }

// ---- Level of detail ----------------------------------------------------------

void OpenGLRenderDevice::SetLevelOfDetail(rnRender* render, REAL minPixel, REAL minAngle, REAL minDeflect,
                                          REAL maxLevels) {
  D* self = Of(render);
  self->lodMinPixel = minPixel;
  self->lodCosMinAngle = std::cos(minAngle * kRadiansPerDegree);
  self->lodMinDeflect = minDeflect;
  self->lodMaxLevels = maxLevels;
}

void OpenGLRenderDevice::GetLevelOfDetail(rnRender* render, REAL* minPixel, REAL* minAngle, REAL* minDeflect,
                                          REAL* maxLevels) {
  D* self = Of(render);
  if (minPixel) *minPixel = self->lodMinPixel;
  if (minAngle) *minAngle = std::acos(std::clamp(self->lodCosMinAngle, -1.0f, 1.0f)) * kDegreesPerRadian;
  if (minDeflect) *minDeflect = self->lodMinDeflect;
  if (maxLevels) *maxLevels = self->lodMaxLevels;
}

// ---- Lights -------------------------------------------------------------------

void OpenGLRenderDevice::LightObjBind(rnRender* render, const mdLightAttributes* attrs, const fxMat4* mat) {
  rnLightList* list = Of(render)->lightList;
  if (!list || !list->lights || !attrs || !mat) return;
  // The device lights in the first mode only.
  const rnLightRecord r = LightRecordOf(attrs, mat, FALSE);
  list->lights = list->lights->AddElem(&r, nullptr);
}

void OpenGLRenderDevice::LightViewBind(rnRender* render, const mdLightModelAttributes* attrs) {
  D* self = Of(render);
  rnLightList* list = self->lightList;
  if (!list || !attrs || !attrs->lightsActive) {
    self->renderFlags &= ~static_cast<UINT32>(rlFlags_NEED_SHADING);
    if (list) list->unused0 &= ~kLightListLights;
    return;
  }
  list->unused0 |= kLightListLights;
  self->renderFlags |= rlFlags_NEED_SHADING;
}

void OpenGLRenderDevice::CreateLightList(OpenGLRenderDevice* self) {
  if (!self->lightList) self->lightList = NewLightList(PoolOf(self));
}

void OpenGLRenderDevice::ClearLights(OpenGLRenderDevice* self) {
  if (rnLightList* list = self->lightList) ClearLightList(list);
}
