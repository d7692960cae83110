// The Direct3D device's frame, plain or refined, and the recorder of the
// refined frame's first pass.
#include "components/directrender/D3DRenderFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "components/ComponentEntry.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/cvRender.h"
#include "core/scene/geometry/Geometry.h"
#include "core/texture/rnLightList.h"

// The frame's helpers (a namespace of their own: the device's files share
// one unit in the unity build).
namespace dx_frame {

using Dx = D3DRenderDevice;

constexpr UINT32 kDxRecordTag = FourCC("rRec");
constexpr UINT32 kDxRecordListTag = FourCC("rRcL");

// The keys that stop the passes: left, up, right, down.
constexpr INT32 kDxFirstArrowKey = 0x25;
constexpr INT32 kDxLastArrowKey = 0x28;

INT32 g_dxFailedFrames = 0;

// One recorded batch or sprite, its vertices behind it in the same block.
struct DxBatchRecord {
  ptr32<DxBatchRecord> next;
  // The routine (null for a sprite), kept as bytes: pool blocks are only
  // 4-byte aligned.
  UINT8 routineBytes[sizeof(D3DTriangleRoutine)];
  UINT32 renderFlags, state;
  INT32 width, height;
  REAL bounds[6];  // left, top, hither, right, bottom, yon
  REAL centre[2];
  REAL viewDistance;
  rnPlane planes[4];
  INT32 cull, readiness;
  ptr32<rnLightList> lightList;
  BOOL canAlpha;
  ctColor lineColor, outlineColor;
  UINT32 lineColorWord;
  DDPIXELFORMAT textureFormats[2];
  BOOL maskMode;
  ptr32<rnTexMap> maps[3];
  // The texture table and the light buffer as they were: kept for the
  // record's sake, never put back (the table may grow and move during the
  // first pass; replays draw with the device's current one).
  ptr32<D3DTextureEntry> textures;
  INT32 textureCapacity;
  ptr32<UINT16> lightBuffer;
  REAL spritePoint[3];
  INT32 spriteStyle;
  INT32 triangles, valuesPerVertex, verticesPerPrimitive;
  BOOL secondArray;
  UINT32 vertexBytes;  // of one array

  UINT8* Vertices() { return reinterpret_cast<UINT8*>(this + 1); }
  D3DTriangleRoutine Routine() const {
    D3DTriangleRoutine routine;
    std::memcpy(&routine, routineBytes, sizeof routine);
    return routine;
  }
  void SetRoutine(D3DTriangleRoutine routine) { std::memcpy(routineBytes, &routine, sizeof routine); }
};
static_assert(alignof(DxBatchRecord) == 4 && sizeof(DxBatchRecord) % 4 == 0);

// The list of the frame's records, a block of the device's pool that the
// device's record word names while the refined frame runs.
struct DxRecordList {
  ptr32<DxBatchRecord> first, last;
  BOOL failed;  // a record could not be made
};

DxRecordList* DxRecordsOf(Dx* self) { return static_cast<DxRecordList*>(self->records.get()); }

spInstance* HostOf(Dx* self) { return HostOfPool(self->pool ? self->pool.get() : PoolOf(self)); }

// A new record of `vertexBytes` per array (twice that with the second),
// appended to the list; null when memory ran out (the failure noted).
DxBatchRecord* DxNewRecord(Dx* self, UINT32 vertexBytes, BOOL secondArray) {
  DxRecordList* list = DxRecordsOf(self);
  if (!list) return nullptr;
  const UINT32 bytes = static_cast<UINT32>(sizeof(DxBatchRecord)) + vertexBytes * (secondArray ? 2 : 1);
  DxBatchRecord* record = nullptr;
  exTRY {
    record = static_cast<DxBatchRecord*>(
        AllocOrRaise(self->pool ? self->pool.get() : PoolOf(self), bytes, kDxRecordTag));
    exPopTry(FALSE);
  }
  exCATCH {
    record = nullptr;
    exPopTry(FALSE);
  }
  exEND
  if (!record) {
    list->failed = TRUE;
    return nullptr;
  }
  std::memset(static_cast<void*>(record), 0, sizeof(DxBatchRecord));
  if (list->last)
    list->last->next = record;
  else
    list->first = record;
  list->last = record;
  record->vertexBytes = vertexBytes;
  record->secondArray = secondArray;
  return record;
}

// The device state a record keeps.
void DxCopyState(Dx* self, DxBatchRecord* r) {
  r->renderFlags = self->renderFlags;
  r->state = self->state;
  r->width = self->width;
  r->height = self->height;
  const REAL bounds[6] = {self->left, self->top, self->hither, self->right, self->bottom, self->yon};
  std::memcpy(r->bounds, bounds, sizeof bounds);
  r->centre[0] = self->halfWidth;
  r->centre[1] = self->halfHeight;
  r->viewDistance = self->viewDistance;
  std::memcpy(r->planes, self->planes, sizeof r->planes);
  r->cull = self->cull;
  r->readiness = self->readiness;
  r->lightList = self->lightList;
  r->canAlpha = self->canAlpha;
  r->lineColor = self->lineColor;
  r->outlineColor = self->outlineColor;
  r->lineColorWord = self->lineColorWord;
  std::memcpy(r->textureFormats, self->textureFormats, sizeof r->textureFormats);
  r->maskMode = self->maskMode;
  for (INT32 i = 0; i < 3; ++i) r->maps[i] = self->batchMaps[i];
  r->textures = self->textures;
  r->textureCapacity = self->textureCapacity;
  r->lightBuffer = self->lightBuffer;
}

// Puts the record's state back (the texture table and light buffer stay
// the device's), and Direct3D's cull state with it.
void DxRestoreState(Dx* self, const DxBatchRecord* r) {
  self->renderFlags = r->renderFlags;
  self->state = r->state;
  self->width = r->width;
  self->height = r->height;
  self->left = r->bounds[0];
  self->top = r->bounds[1];
  self->hither = r->bounds[2];
  self->right = r->bounds[3];
  self->bottom = r->bounds[4];
  self->yon = r->bounds[5];
  self->halfWidth = r->centre[0];
  self->halfHeight = r->centre[1];
  self->viewDistance = r->viewDistance;
  std::memcpy(self->planes, r->planes, sizeof self->planes);
  self->cull = r->cull;
  self->readiness = r->readiness;
  self->lightList = r->lightList;
  self->canAlpha = r->canAlpha;
  self->lineColor = r->lineColor;
  self->outlineColor = r->outlineColor;
  self->lineColorWord = r->lineColorWord;
  std::memcpy(self->textureFormats, r->textureFormats, sizeof self->textureFormats);
  self->maskMode = r->maskMode;
  for (INT32 i = 0; i < 3; ++i) self->batchMaps[i] = r->maps[i];
  DDrawScreen* screen = self->screen;
  if (screen && screen->device)
    screen->device->SetRenderState(D3DRENDERSTATE_CULLMODE, static_cast<UINT32>(r->cull));
}

// Moves every vertex of the array by (dx, dy): its first two values.
void DxShiftVertices(UINT8* vertices, INT32 count, INT32 valuesPerVertex, REAL dx, REAL dy) {
  for (INT32 i = 0; i < count; ++i) {
    REAL xy[2];
    UINT8* at = vertices + static_cast<size_t>(i) * static_cast<size_t>(valuesPerVertex) * 4;
    std::memcpy(xy, at, sizeof xy);
    xy[0] += dx;
    xy[1] += dy;
    std::memcpy(at, xy, sizeof xy);
  }
}

// The support service reports a mouse button or an arrow key down.
BOOL DxUserInterrupts(Dx* self) {
  spInstance* host = HostOf(self);
  osSupSvc* support = host ? host->GetOsSup() : nullptr;
  if (!support) return FALSE;
  const osSupSvcMethods* ops = support->Ops();
  if (ops->IsSecondaryButtonDown(support) || ops->IsPrimaryButtonDown(support)) return TRUE;
  for (INT32 key = kDxFirstArrowKey; key <= kDxLastArrowKey; ++key)
    if (ops->IsKeyDownNow(support, key)) return TRUE;
  return FALSE;
}

void DxEmptyFrameLights(Dx* self) {
  if ((self->renderFlags & rlFlags_NEED_SHADING) && self->lightList) ClearLightList(self->lightList);
}

// The view planes and bounds into the render arguments, and a cleared
// frame.
void DxStartPass(Dx* self, RenderArgs* args) {
  if (args) {
    self->Ops()->GetViewPlanes(self, args->viewPlanes);
    self->Ops()->GetViewBounds(self, args->viewBounds);
  }
  self->Ops()->ClearDisplay(self);
}

void DxDrawModel(Dx* self, void* model, RenderArgs* args) {
  spInstance* host = HostOf(self);
  cvRender* view = host ? host->GetView() : nullptr;
  if (view) view->Ops()->HRenderGeom(view, static_cast<Geometry*>(model), args);
}

// What the drawing hands the recorder: a flushed batch, or a sprite.
INT32 DxRecordDrawn(Dx* self, BOOL secondArray, INT32 verticesPerPrimitive, INT32 valuesPerVertex,
                    D3DTriangleRoutine routine, const D3DSpriteCall* sprite) {
  if (sprite) return D3DFrame::RecordSprite(self, sprite->map, sprite->point, sprite->style);
  return D3DFrame::RecordBatch(self, secondArray, verticesPerPrimitive, valuesPerVertex, routine);
}

// The refined frame's passes; the records go whatever ends them.
void DxRenderRefined(Dx* self, void* model, RenderArgs* args, BOOL high) {
  DDrawScreen* screen = self->screen;
  IDirect3DDevice3* device = screen->device;
  g_dxRecordBatch = DxRecordDrawn;
  self->DeviceOps()->SetJitterPattern(self, high);
  const INT32 count = self->passCount;
  exTRY {
    self->recordingActive = TRUE;
    self->records = static_cast<DxRecordList*>(
        AllocOrRaise(self->pool ? self->pool.get() : PoolOf(self), sizeof(DxRecordList), kDxRecordListTag));
    if (DxRecordList* list = DxRecordsOf(self)) *list = DxRecordList{};
    BOOL interrupted = FALSE;
    INT32 ran = 0;
    for (INT32 i = 0; i < count && !interrupted; ++i) {
      self->jitter[0] = self->jitterPattern[i][0];
      self->jitter[1] = self->jitterPattern[i][1];
      DxStartPass(self, args);
      if (device->BeginScene() == D3D_OK) {
        if (i == 0) {
          self->recordingEnabled = TRUE;
          DxDrawModel(self, model, args);
        } else {
          self->recordingEnabled = FALSE;
          self->batchFlush = TRUE;
          D3DFrame::ReplayRecords(self, self->jitter[0] - self->jitterPattern[0][0],
                                  self->jitter[1] - self->jitterPattern[0][1]);
          if (i >= 2) screen->Accumulate(self->passWeights[i - 1]);
        }
      }
      self->recordingEnabled = FALSE;
      if (i == 0)
        screen->StartAccumulation();
      else
        screen->CopyPass();
      device->EndScene();
      DxEmptyFrameLights(self);
      ran = i + 1;
      // A batch that could not be recorded would be missing from every
      // later pass: the frame ends with the first, as when interrupted.
      const DxRecordList* list = DxRecordsOf(self);
      if (DxUserInterrupts(self) || (list && list->failed)) {
        interrupted = TRUE;
        if (args) args->motion = 0;
      }
    }
    if (!interrupted && ran > 1) screen->Accumulate(self->passWeights[ran - 1]);
    exPopTry(FALSE);
  }
  exCATCH {
    ++g_dxFailedFrames;
    exPopTry(FALSE);
  }
  exEND
  D3DFrame::FreeRecords(self);
  self->recordingActive = FALSE;
  self->recordingEnabled = FALSE;
  self->jitter[0] = self->jitter[1] = 0.0f;
}

}  // namespace dx_frame

INT32 DxFailedFrames() { return dx_frame::g_dxFailedFrames; }

void D3DFrame::PerformUpdateRender(rnRender* render, void* model, void* parms) {
  D3DRenderDevice* self = D3DRenderDevice::Of(render);
  auto* args = static_cast<RenderArgs*>(parms);
  DxRunTimers(self);
  if (model) self->outlineColor = static_cast<const Geometry*>(model)->wireColor;
  DDrawScreen* screen = self->screen;
  if (!screen || !screen->device) return;
  const UINT32 aa = self->renderFlags & (rlFlags_GLOBAL_AA_MEDIUM | rlFlags_GLOBAL_AA_HIGH);
  const BOOL high = (self->renderFlags & rlFlags_GLOBAL_AA_HIGH) != 0;
  self->passCount = high ? 9 : 5;
  // In full screen the flip shows the back buffer, never the accumulation
  // surface: a full-screen frame is drawn plainly.
  if (args && args->motion && self->subPixel && aa && !screen->fullScreen &&
      screen->EnsureAccumulation() == S_OK) {
    dx_frame::DxRenderRefined(self, model, args, high);
    return;
  }

  self->recordingActive = FALSE;
  self->jitter[0] = self->jitter[1] = 0.0f;
  exTRY {
    dx_frame::DxStartPass(self, args);
    if (screen->device->BeginScene() == D3D_OK) dx_frame::DxDrawModel(self, model, args);
    screen->device->EndScene();
    dx_frame::DxEmptyFrameLights(self);
    exPopTry(FALSE);
  }
  exCATCH {
    ++dx_frame::g_dxFailedFrames;
    exPopTry(FALSE);
  }
  exEND
}

BOOL D3DFrame::RecordBatch(D3DRenderDevice* self, BOOL secondArray, INT32 verticesPerPrimitive,
                           INT32 valuesPerVertex, D3DTriangleRoutine routine) {
  if (!self->recordingActive || !self->recordingEnabled) return TRUE;
  const int64_t bytes = static_cast<int64_t>(std::max(self->batchCount, 0)) *
                        std::max(verticesPerPrimitive, 0) * std::max(valuesPerVertex, 0) * 4;
  // A shape larger than the batch array cannot come from it.
  if (bytes > static_cast<int64_t>(kDxBatchBytes)) {
    if (dx_frame::DxRecordList* list = dx_frame::DxRecordsOf(self)) list->failed = TRUE;
    return FALSE;
  }
  dx_frame::DxBatchRecord* r = dx_frame::DxNewRecord(self, static_cast<UINT32>(bytes), secondArray);
  if (!r) return FALSE;
  dx_frame::DxCopyState(self, r);
  r->SetRoutine(routine);
  r->triangles = self->batchCount;
  r->verticesPerPrimitive = verticesPerPrimitive;
  r->valuesPerVertex = valuesPerVertex;
  std::memcpy(r->Vertices(), self->batch, r->vertexBytes);
  if (secondArray) std::memcpy(r->Vertices() + r->vertexBytes, self->batchCopy, r->vertexBytes);
  return TRUE;
}

BOOL D3DFrame::RecordSprite(D3DRenderDevice* self, void* map, const REAL* point, INT32 style) {
  if (!self->recordingActive || !self->recordingEnabled) return TRUE;
  dx_frame::DxBatchRecord* r = dx_frame::DxNewRecord(self, 0, FALSE);
  if (!r) return FALSE;
  dx_frame::DxCopyState(self, r);
  r->maps[0] = static_cast<rnTexMap*>(map);
  if (point) std::memcpy(r->spritePoint, point, sizeof r->spritePoint);
  r->spriteStyle = style;
  return TRUE;
}

void D3DFrame::ReplayRecords(D3DRenderDevice* self, REAL dx, REAL dy) {
  dx_frame::DxRecordList* list = dx_frame::DxRecordsOf(self);
  for (dx_frame::DxBatchRecord* r = list ? list->first.get() : nullptr; r; r = r->next) {
    dx_frame::DxRestoreState(self, r);
    const D3DTriangleRoutine routine = r->Routine();
    if (!routine) {
      // Sprites are projected anew and take no offset.
      REAL point[3];
      std::memcpy(point, r->spritePoint, sizeof point);
      self->Ops()->RenderSprite(self, r->maps[0].get(), point, r->spriteStyle);
      continue;
    }
    self->batchCount = r->triangles;
    std::memcpy(self->batch, r->Vertices(), r->vertexBytes);
    const INT32 vertices = r->triangles * r->verticesPerPrimitive;
    dx_frame::DxShiftVertices(self->batch, vertices, r->valuesPerVertex, dx, dy);
    if (r->secondArray) {
      std::memcpy(self->batchCopy, r->Vertices() + r->vertexBytes, r->vertexBytes);
      dx_frame::DxShiftVertices(self->batchCopy, vertices, r->valuesPerVertex, dx, dy);
    }
    self->batchNext = self->batch + r->vertexBytes;
    self->batchFlush = TRUE;
    routine(self, nullptr, nullptr, nullptr, r->valuesPerVertex);
  }
}

void D3DFrame::FreeRecords(D3DRenderDevice* self) {
  dx_frame::DxRecordList* list = dx_frame::DxRecordsOf(self);
  if (!list) return;
  for (dx_frame::DxBatchRecord* r = list->first; r;) {
    dx_frame::DxBatchRecord* next = r->next;
    FreeComponentBlock(r);
    r = next;
  }
  self->records = nullptr;
  FreeComponentBlock(list);
}
