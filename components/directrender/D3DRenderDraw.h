// The Direct3D device's drawing: poly lists and loose triangles through one
// pipeline (routine choice by style, optional depth sort, projection and
// clipping per triangle, a batch of up to 1023 triangles in the device
// block, then one or more DrawPrimitive passes with the material's render
// states), and sprites as screen-aligned quads.
//
// A vertex handed to the pipeline holds x, y, z in view space, the values
// the caller gives (texture coordinates, sphere coordinates) and a closing
// value that projection turns into the reciprocal-depth weight. After
// SubmitTriangle the same vertex holds x, y in pixels, z in 0..1 and the
// weight in its last value.
#pragma once

#include "components/directrender/D3DRenderDevice.h"

struct rnPolyList;

// A triangle routine: queues one triangle of three projected vertices of
// `size` values each (a null first vertex queues nothing), drawing the batch
// first when it is full or the flush flag is set. 0 after queuing, else the
// result of the last draw call; 0x80004005 without a screen.
using D3DTriangleRoutine = HRESULT (*)(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                       INT32 size);

constexpr HRESULT kDxFailure = static_cast<HRESULT>(0x80004005u);
// The most values a vertex carries through the pipeline: a poly list whose
// corners would carry more is not drawn.
constexpr INT32 kDxMaxVertexValues = 16;
// The screen-corner sprite's style.
constexpr INT32 kDxCornerSprite = 0x7F7F7F7F;

// The batch's vertex formats: values per vertex and flexible vertex format.
enum D3DVertexValues : INT32 {
  kDxPlainValues = 5,          // x, y, z, weight, diffuse
  kDxTexturedValues = 7,       // + u, v
  kDxSphereFlatValues = 8,     // x, y, z, weight, diffuse, specular, u, v
  kDxTwoCoordValues = 8,       // x, y, z, weight, u, v, s, t
  kDxTwoCoordColorValues = 9,  // x, y, z, weight, diffuse, u, v, s, t
};

struct D3DDraw {
  // rnRender operations.
  static void RenderPolyList(rnRender* self, rnStyle style, rnPolyList* list);
  static void RenderPolys(rnRender* self, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                          ptr32<rnTexMap>* maps);
  static void RenderSprite(rnRender* self, void* map, const REAL* point, INT32 style);

  // The pipeline.
  static D3DTriangleRoutine SelectTriangleRoutine(D3DRenderDevice* self, INT32 style, rnTexMap* const* maps,
                                                  INT32 cull);
  static INT32 SubmitTriangle(D3DRenderDevice* self, D3DTriangleRoutine routine, const REAL* a, const REAL* b,
                              const REAL* c, INT32 size);
  static HRESULT FlushBatch(D3DRenderDevice* self, D3DTriangleRoutine routine);
  static void ProjectVertex(const D3DRenderDevice* self, const REAL* source, REAL* destination, INT32 size);
  // Writes x + jitter x, y + jitter y, z and the weight at `destination`.
  static void BatchVertex(const D3DRenderDevice* self, const REAL* source, REAL* destination, INT32 size);

  // The routines of the style table, and the ones EmitSphereMapped hands
  // its batches to.
  static HRESULT EmitFlat(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size);
  static HRESULT EmitTextured(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size);
  static HRESULT EmitWire(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size);
  static HRESULT EmitOutline(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size);
  static HRESULT EmitSphereFlat(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                INT32 size);
  static HRESULT EmitSphereMapped(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                  INT32 size);
  static HRESULT EmitAlphaEnvironment(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                      INT32 size);
  static HRESULT EmitShadeTwoStage(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                   INT32 size);
  static HRESULT EmitLightMapped(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                 INT32 size);
};

// The routine of a style's low five bits (null above 20).
D3DTriangleRoutine DxRoutineOfStyle(INT32 style);

// The host's clock runs its due timers.
void DxRunTimers(D3DRenderDevice* self);

// A sprite as the recorder keeps it, to draw it again unshifted.
struct D3DSpriteCall {
  rnTexMap* map;
  REAL point[3];
  INT32 style;
};
// The recorder of the anti-aliased passes: every flush hands it the batch
// before drawing it (the second array too when the flag says so), every
// sprite its call (routine null). Set by the frame rendering while it
// records; 1 recorded, 0 when the record could not be made.
using D3DRecordBatchHook = INT32 (*)(D3DRenderDevice* self, BOOL secondArray, INT32 verticesPerPrimitive,
                                     INT32 valuesPerVertex, D3DTriangleRoutine routine,
                                     const D3DSpriteCall* sprite);
extern D3DRecordBatchHook g_dxRecordBatch;
