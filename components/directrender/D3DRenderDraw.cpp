// The Direct3D device's drawing: the routine table, the triangle pipeline
// (routine choice, projection, clipping, culling, the batch), the drawing
// routines with their render-state passes, poly lists, loose triangles and
// sprites.
#include "components/directrender/D3DRenderDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/PolyListKeys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/taskSvc.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnRaster.h"
#include "core/texture/rnLightList.h"
#include "core/texture/rnTexMap.h"

namespace dx_draw {

using Dx = D3DRenderDevice;

// The batch holds 1024 triangles of 30 values; it is drawn at 1023.
constexpr INT32 kBatchValues = static_cast<INT32>(kDxBatchBytes / sizeof(REAL));
// Thirty values is the widest entry: a wire triangle queues six line ends of x, y, z, weight and
// colour, 6 x 5 = 30. A two-coordinate triangle with colour takes 3 x 9 = 27. The routines write
// without a bounds check, so a wider entry needs a larger batch.
static_assert(kBatchValues == 1024 * 30);

// The routine of each fill style 0 to 20.
constexpr D3DTriangleRoutine kRoutineOfStyle[mdMAT_MAX] = {
    D3DDraw::EmitFlat,          // mdMAT_FLATSHADE
    D3DDraw::EmitTextured,      // mdMAT_MAP
    D3DDraw::EmitTextured,      // mdMAT_PROJ
    D3DDraw::EmitTextured,      // mdMAT_MASK_MAP
    D3DDraw::EmitTextured,      // mdMAT_MASK_PROJ
    D3DDraw::EmitWire,          // mdMAT_WIREFRAME
    D3DDraw::EmitOutline,       // mdMAT_UNUSED1
    D3DDraw::EmitFlat,          // mdMAT_UNUSED2
    D3DDraw::EmitFlat,          // mdMAT_UNUSED3
    D3DDraw::EmitFlat,          // mdMAT_UNUSED4
    D3DDraw::EmitFlat,          // mdMAT_UNUSED5
    D3DDraw::EmitFlat,          // mdMAT_UNUSED6
    D3DDraw::EmitFlat,          // mdMAT_ORIENTSHADE
    D3DDraw::EmitFlat,          // mdMAT_TRANSSHADE
    D3DDraw::EmitFlat,          // mdMAT_LIGHT_SHADE
    D3DDraw::EmitFlat,          // mdMAT_VIZ_SHADE
    D3DDraw::EmitSphereFlat,    // mdMAT_SPHERE_FLATSHADE
    D3DDraw::EmitSphereMapped,  // mdMAT_SPHERE_MAP
    D3DDraw::EmitSphereMapped,  // mdMAT_SPHERE_PROJ
    D3DDraw::EmitSphereMapped,  // mdMAT_SPHERE_MASK_MAP
    D3DDraw::EmitSphereMapped,  // mdMAT_SPHERE_MASK_PROJ
};

// Null when the device has no screen. SelectTriangleRoutine, the routines and RenderSprite test
// for that first; the helpers below use the device without a test, so they may only run after one.
IDirect3DDevice3* DeviceOf(const Dx* self) {
  DDrawScreen* screen = self->screen;
  return screen ? screen->device : nullptr;
}

// One matching flag is enough, and a null map has none. The routines can therefore ask about a
// missing second map without a test of their own.
bool HasFlag(const rnTexMap* map, UINT32 flags) { return map && (map->Flags() & flags); }
bool HasAlpha(const rnTexMap* map) { return HasFlag(map, txHasAlpha); }
// Light mode: the first map is drawn with a light texture over it.
bool LightMode(const Dx* self) { return HasFlag(self->batchMaps[0].get(), txHasBump | txHasShadeMap); }

// The batch is raw bytes read as a run of REAL values. Colours share that run as 32-bit words,
// which is why they go in through PutWord.
REAL* BatchStart(Dx* self) { return reinterpret_cast<REAL*>(self->batch); }
REAL* CopyStart(Dx* self) { return reinterpret_cast<REAL*>(self->batchCopy); }

// Where the next batched vertex goes.
REAL* BatchWrite(Dx* self) { return reinterpret_cast<REAL*>(self->batchNext.get()); }

// Rewinds the write position and the count but leaves the flush flag alone; SelectTriangleRoutine
// is what clears that. Whatever is still queued is dropped, so drawing has to come first.
void ResetBatch(Dx* self) {
  self->batchNext = self->batch;
  self->batchCount = 0;
}

// Whether the routine draws the batch before queuing: it is full, or the
// flush flag is set and it holds a triangle.
bool DrawsNow(const Dx* self) {
  // The count test keeps a flush of an empty batch from drawing zero vertices. The routines ask
  // this before they queue, so the triangle that finds the batch full becomes the first of the
  // next one.
  return self->batchCount >= kDxBatchTriangles || (self->batchFlush && self->batchCount > 0);
}

// A colour word 0x00RRGGBB from three channels.
UINT32 ColorWord(INT32 red, INT32 green, INT32 blue) {
  // The channels must lie in 0 to 255, as nothing is masked and a larger value would spill into
  // its neighbour. Red 255, green 128, blue 0 gives 0x00FF8000; the top byte stays 0.
  return (static_cast<UINT32>(red) << 16) | (static_cast<UINT32>(green) << 8) | static_cast<UINT32>(blue);
}

// Copies the bits instead of converting the number, because Direct3D reads this slot as a packed
// colour. Assigning 0xFFFFFF to the REAL would store 16777215.0, whose bits are 0x4B7FFFFF,
// another colour.
void PutWord(REAL* at, UINT32 word) { std::memcpy(at, &word, sizeof word); }

void RenderState(IDirect3DDevice3* device, UINT32 state, UINT32 value) {
  device->SetRenderState(state, value);
}
void StageState(IDirect3DDevice3* device, UINT32 stage, UINT32 state, UINT32 value) {
  device->SetTextureStageState(stage, state, value);
}
// The frame receives source x first factor + destination x second factor, and only while alpha
// blending is enabled, which is up to the caller. DESTCOLOR with SRCCOLOR gives s x d + d x s =
// 2sd, so a texel of 0.5 leaves the frame as it was, a darker one darkens and a brighter one
// brightens.
void Blend(IDirect3DDevice3* device, UINT32 source, UINT32 destination) {
  RenderState(device, D3DRENDERSTATE_SRCBLEND, source);
  RenderState(device, D3DRENDERSTATE_DESTBLEND, destination);
}

// The batch's triangle list: count x 3 vertices of the format.
HRESULT DrawList(Dx* self, UINT32 format, REAL* vertices) {
  // The vertex total comes from the batch count, so this must run before ResetBatch; 1023
  // triangles make 3069 vertices. Any pass may draw the same vertices again, as nothing is
  // consumed. EmitWire does not use this, as it has six vertices per entry.
  return DeviceOf(self)->DrawPrimitive(D3DPT_TRIANGLELIST, format, vertices,
                                       static_cast<UINT32>(self->batchCount) * 3u, D3DDP_WAIT);
}

// Hands the batch to the recorder of the anti-aliased passes (no recorder:
// nothing to do).
void Record(Dx* self, BOOL secondArray, INT32 verticesPerPrimitive, INT32 valuesPerVertex,
            D3DTriangleRoutine routine) {
  // Runs while the batch is still filled, and in the routines that move or swap vertices in place,
  // before they do so. The routine is passed along as the one belonging to this vertex layout. The
  // closing null marks a batch; RenderSprite calls the hook itself with a sprite there.
  if (g_dxRecordBatch && self->recordingActive && self->recordingEnabled)
    g_dxRecordBatch(self, secondArray, verticesPerPrimitive, valuesPerVertex, routine, nullptr);
}

// The values of a batched vertex of the format after x, y, z and the weight.
void BatchPosition(const Dx* self, const REAL* v, INT32 size, REAL*& out) {
  // The reference moves the caller's write position past the four values, so the caller goes
  // straight on with colours and coordinates in the order of its format.
  D3DDraw::BatchVertex(self, v, out, size);
  out += 4;
}

// Texture bindings, through the device's texture table.
bool Bind(Dx* self, rnTexMap* map, BOOL dynamic, BOOL alpha, BOOL tint, UINT32 stage) {
  // A missing map and a failed binding both give false, and the callers then skip the passes that
  // need the texture.
  return map && Dx::BindTexture(self, map, dynamic, alpha, tint, stage) >= 0;
}
bool BindLight(Dx* self, BOOL alpha, UINT32 stage) { return Dx::BindLightTexture(self, alpha, stage) >= 0; }
// A map's texture, made when it has none (the light pass reads both maps'
// textures).
bool EnsureTexture(Dx* self, rnTexMap* map, BOOL dynamic) {
  // The converted flag is read again after the creation, since that flag alone tells here whether
  // a texture came about.
  if (!map) return false;
  if (!(map->Flags() & txConverted)) Dx::CreateTexture(self, map, dynamic);
  return (map->Flags() & txConverted) != 0;
}

// The mask mode's depth-only pass of what the first map shows: colour
// keying drops its keyed texels, blending zero / one keeps the colours, and
// the passes after it draw where its depths are (z function equal).
HRESULT DepthOnlyPass(Dx* self, UINT32 format, REAL* vertices) {
  // Colour keying, blending and the equal test all stay set on return. The caller must choose its
  // own blend factors before the next visible pass and put the z function back afterwards. The
  // equal test works because later passes use vertices with the same positions and so reach the
  // same depths.
  IDirect3DDevice3* device = DeviceOf(self);
  RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
  RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  Blend(device, D3DBLEND_ZERO, D3DBLEND_ONE);
  const HRESULT drawn = DrawList(self, format, vertices);
  RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
  return drawn;
}

// The tint pass: what lies behind is darkened by the texture's colour.
HRESULT TintPass(Dx* self, UINT32 format, REAL* vertices) {
  // Blending must already be enabled. The frame becomes texture x frame: a texel of 0.5 over 0.8
  // leaves 0.4. The callers follow it with their normal alpha pass, so this only prepares the
  // background.
  Blend(DeviceOf(self), D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
  return DrawList(self, format, vertices);
}

// The two-coordinate formats: with the diffuse colour unless the device
// takes none.
UINT32 TwoCoordFormat() {
  return DxLibraryFlags().noDiffuse ? D3DFVF_TLVERTEX_TEX2 : D3DFVF_TLVERTEX_DIFFUSE_TEX2;
}
// Nine values with the colour, eight without: four for position and weight, four for the two
// pairs. This, TwoCoordFormat and the colour argument of QueueTwoCoord read the same library flag,
// which must not change between queuing and drawing or the vertices would be read at the wrong
// stride.
INT32 TwoCoordValues() { return DxLibraryFlags().noDiffuse ? kDxTwoCoordValues : kDxTwoCoordColorValues; }

// Queues a triangle of two-coordinate vertices: pairs from the vertex's
// values 3-4 and 5-6, white diffuse when the format has it.
void QueueTwoCoord(Dx* self, const REAL* const* v, INT32 size, bool withColor) {
  // Values 3 to 6 are read whatever the size is; SubmitTriangle zeroes the storage behind the
  // given values, so a missing pair reads 0. With one map pair and one sphere pair the size is 8:
  // map at 3-4, sphere at 5-6, weight at 7.
  REAL* out = BatchWrite(self);
  for (INT32 k = 0; k < 3; ++k) {
    BatchPosition(self, v[k], size, out);
    if (withColor) PutWord(out++, 0xFFFFFF);
    for (INT32 i = 3; i < 7; ++i) *out++ = v[k][i];
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
}

// Swaps the two coordinate pairs of every batched vertex.
void SwapPairs(Dx* self, REAL* vertices) {
  // The pairs are the last four values, so they start at 9 - 4 = 5 with a colour and 8 - 4 = 4
  // without. Swapping lets stage 0, which reads the first pair, draw the sphere map with its own
  // coordinates. A second call undoes the first.
  const INT32 values = TwoCoordValues(), at = values - 4;
  for (INT32 i = 0; i < 3 * self->batchCount; ++i) {
    REAL* v = vertices + int64_t{i} * values + at;
    std::swap(v[0], v[2]);
    std::swap(v[1], v[3]);
  }
}

// Stage 0 back to modulate with the texture's alpha, stage 1 off.
void RestoreStages(IDirect3DDevice3* device) {
  // Ends a two-stage drawing. Stage 1 has to be disabled, or the next single-texture batch would
  // still be combined with the texture bound there. It suits the failing paths too, since it sets
  // fixed values and relies on no earlier state.
  RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  StageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  StageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  StageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  StageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  StageState(device, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Stage 0 modulates its texture with the colour, keeping the texture's
// alpha; stage 1 modulates twice over with its texture and keeps stage 0's
// alpha.
void TwoStageCombine(IDirect3DDevice3* device) {
  // Gives in one pass what DESTCOLOR / SRCCOLOR blending gives in a second one: a stage 1 texel of
  // 0.5 keeps stage 0's colour. Stage 0's alpha is passed through stage 1 so that the frame blend
  // works with the first texture's alpha and not the second's.
  StageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  StageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  StageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  StageState(device, 1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  StageState(device, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  StageState(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  StageState(device, 1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  StageState(device, 1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
}

// The filter flags the device can grant: trilinear falls back to bilinear
// without linear mip filtering, anisotropic to trilinear or bilinear
// without anisotropy.
void GrantFilters(Dx* self) {
  // Trilinear is settled first. The anisotropic step then picks trilinear only when linear mip
  // filtering exists, so its result needs no second check. With neither ability, a request for
  // anisotropic ends as bilinear.
  UINT32& flags = self->renderFlags;
  if ((flags & rlFlags_TEXFILTER_TRILINEAR) && !self->linearMip) {
    flags &= ~static_cast<UINT32>(rlFlags_TEXFILTER_TRILINEAR);
    flags |= rlFlags_TEXFILTER_BILINEAR;
  }
  if ((flags & rlFlags_TEXFILTER_ANISOTROPIC) && !self->anisotropy) {
    flags &= ~static_cast<UINT32>(rlFlags_TEXFILTER_ANISOTROPIC);
    flags |= self->linearMip ? rlFlags_TEXFILTER_TRILINEAR : rlFlags_TEXFILTER_BILINEAR;
  }
}

// The list's filter bits: point, bilinear, trilinear, anisotropic; a clear
// bit clears its flag, a set one asks for it as the device can grant it.
void TakeFilterBits(Dx* self, UINT32 bits) {
  // The order of the bits matters. A fallback lands on a lower flag whose bit has already been
  // handled, so no later turn clears it. Bits 0100 without linear mip filtering: point and
  // bilinear are cleared, trilinear is set and becomes bilinear, anisotropic is cleared, and
  // bilinear remains.
  static constexpr UINT32 kFlags[4] = {rlFlags_TEXFILTER_POINT, rlFlags_TEXFILTER_BILINEAR,
                                       rlFlags_TEXFILTER_TRILINEAR, rlFlags_TEXFILTER_ANISOTROPIC};
  for (INT32 bit = 0; bit < 4; ++bit) {
    if (bits & (1u << bit))
      self->renderFlags |= kFlags[bit];
    else
      self->renderFlags &= ~kFlags[bit];
    GrantFilters(self);
  }
}

// One drawing of the list with one culling: keys, routine, vertices.
void DrawList(Dx* self, INT32 style, rnPolyList* list) {
  rnTexMap* map0 = list->map0.get();
  rnTexMap* map1 = list->map1.get();
  // This bit and the divide bit below are written both ways because the state word outlives the
  // list; a bit left from the previous list would be taken as this one's.
  if (map1)
    self->state |= dxsSecondMap;
  else
    self->state &= ~static_cast<UINT32>(dxsSecondMap);
  self->maskMode = poly_list::MaskStyle(style);
  const INT32 numPolys = static_cast<INT32>(list->numPolys);
  auto* tris = static_cast<INT32*>(uArray::GetElemPtr(list->triangles.get(), 0));
  REAL* positions = list->Positions();
  REAL* shades = list->Shades();
  // FillKeys is given nothing but the list, so the array pointers are stored there before it runs.
  list->attrsInUse = list->attrs;
  list->trianglePtr = tris;
  list->positionPtr = positions;
  list->shadePtr = shades;
  poly_list::FillKeys(list);
  const poly_list::SortKey* keys = poly_list::KeysOf(list);

  // A list cull of 1 drops clockwise faces and any other value counter-clockwise ones.
  // DrawListSides passes only 1 or -1.
  const INT32 cull = list->cull == 1 ? D3DCULL_CW : D3DCULL_CCW;
  rnTexMap* const maps[3] = {map0, map1, nullptr};
  // Empties the batch and fixes the maps and culling for all triangles below, so it has to come
  // before the first one is submitted.
  const D3DTriangleRoutine routine = D3DDraw::SelectTriangleRoutine(self, style, maps, cull);
  const INT32 attrs = list->attrs ? list->numAttrs : 0;
  const REAL* attrValues =
      attrs ? static_cast<const REAL*>(uArray::GetElemPtr(list->attrs.get(), 0)) : nullptr;
  const bool sphere = list->numShadeInfo > 0;
  // Texture coordinates are carried divided by the weight through
  // clipping; a single attribute is no coordinate pair.
  if (attrs >= 2)
    self->state |= dxsDivideCoords;
  else
    self->state &= ~static_cast<UINT32>(dxsDivideCoords);
  // The layout is x, y, z, the attributes, the sphere pair, the weight. Two attributes with sphere
  // mapping give 4 + 2 + 2 = 8: attributes at 3-4, sphere pair at 5-6, weight at 7. The routines
  // find the weight and the sphere pair by counting back from this size.
  const INT32 size = 4 + attrs + (sphere ? 2 : 0);
  for (INT32 k = 0; k < numPolys; ++k) {
    // The triangles go out in the order of the keys, not of the triangle array; a key holds the
    // index of its triangle's first corner.
    const INT32 corner = keys[k].corner;
    REAL vertex[3][kDxMaxVertexValues] = {};
    for (INT32 j = 0; j < 3; ++j) {
      const INT32 c = corner + j;
      // The array holds offsets into the position values, not vertex numbers: offset 12 means
      // vertex 12 / 3 = 4.
      const INT32 offset = tris[c];
      REAL* out = vertex[j];
      std::copy_n(positions + offset, 3, out);
      for (INT32 a = 0; a < attrs; ++a) out[3 + a] = attrValues[int64_t{c} * attrs + a];
      if (sphere) {
        // Shade entries hold four values and belong either to a corner or to a vertex. Per vertex,
        // the position offset is turned back into a vertex number, so offset 12 reads the entry at
        // 4 x 4 = 16.
        const INT32 entry = list->shadeByCorner > 0 ? c : offset / 3;
        SphereMapCoords(shades + int64_t{entry} * 4, out + 3 + attrs, FALSE);
      }
      // Only a place for the weight; ProjectVertex fills it in.
      out[size - 1] = 0.0f;
    }
    D3DDraw::SubmitTriangle(self, routine, vertex[0], vertex[1], vertex[2], size);
  }
  // The last, partly filled batch is drawn here. Without this the reset in the next
  // SelectTriangleRoutine would drop those triangles.
  D3DDraw::FlushBatch(self, routine);
}

// A two-sided list is drawn once per sense; the list keeps the second.
void DrawListSides(Dx* self, INT32 style, rnPolyList* list) {
  if (list->cull == 1 || list->cull == -1) {
    DrawList(self, style, list);
    return;
  }
  // DrawList takes the sense from the list, so it is stored there before each of the two drawings.
  list->cull = 1;
  DrawList(self, style, list);
  list->cull = -1;
  DrawList(self, style, list);
}

// The view-space facet shade of a triangle: |n.z| x 0.49 + 0.49 for its
// unit normal (a degenerate one faces the viewer).
REAL FacetShade(const REAL* a, const REAL* b, const REAL* c) {
  // The cross product of two edges is the normal, and its length is twice the triangle's area.
  // Facing the viewer gives 0.98, edge-on 0.49, n.z = 0.6 gives 0.784. The result stays below 1,
  // so a colour channel times the shade cannot exceed 255. Taking |n.z| shades both sides alike,
  // and the length test avoids a division by zero.
  const REAL u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const REAL v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const REAL nx = u[1] * v[2] - u[2] * v[1], ny = u[2] * v[0] - u[0] * v[2], nz = u[0] * v[1] - u[1] * v[0];
  const REAL len = std::sqrt(nx * nx + ny * ny + nz * nz);
  const REAL z = len >= 0.00001f ? nz / len : 1.0f;
  return std::fabs(z) * 0.49f + 0.49f;
}

}  // namespace dx_draw

// Null means that nothing records. The places that call it test it together with the device's two
// recording flags.
D3DRecordBatchHook g_dxRecordBatch = nullptr;

void DxRunTimers(D3DRenderDevice* self) {
  // The device's own pool is preferred, and PoolOf is asked only when it has none. Without a host
  // or a task service the timers are left out. RenderPolyList calls this before it draws.
  spInstance* host = HostOfPool(self->pool ? self->pool.get() : PoolOf(self));
  if (taskSvc* tasks = host ? host->GetTask() : nullptr) tasks->Ops()->RunTimers(tasks);
}

D3DTriangleRoutine DxRoutineOfStyle(INT32 style) {
  // Higher style bits, such as the culling ones, are masked off first. A fill above 20 gives null,
  // which SubmitTriangle accepts: it counts the triangle and draws nothing.
  const INT32 fill = style & mdMAT_RENDER_MASK;
  return fill < mdMAT_MAX ? dx_draw::kRoutineOfStyle[fill] : nullptr;
}

// ---- The pipeline --------------------------------------------------------------

D3DTriangleRoutine D3DDraw::SelectTriangleRoutine(D3DRenderDevice* self, INT32 style, rnTexMap* const* maps,
                                                  INT32 cull) {
  // Prepares the device for a run of SubmitTriangle calls that must end with FlushBatch. Without a
  // device it returns null before touching the batch, and submitting and flushing with a null
  // routine are harmless.
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return nullptr;
  dx_draw::ResetBatch(self);
  // FlushBatch leaves this flag set. If it stayed set, every triangle would draw the one queued
  // before it, and nothing would be batched.
  self->batchFlush = FALSE;
  // The routines read the maps when they draw, not when they queue, so one selection serves a
  // whole batch and other maps need a new one. LightMode below looks at the first map, so the maps
  // must be stored before the cull mode is chosen.
  for (INT32 i = 0; i < 3; ++i) self->batchMaps[i] = maps ? maps[i] : nullptr;
  device->SetRenderState(D3DRENDERSTATE_CULLMODE,
                         dx_draw::LightMode(self) ? D3DCULL_NONE : static_cast<UINT32>(cull));
  // Keeps the requested sense even when Direct3D is told not to cull, for the test that
  // SubmitTriangle then makes itself.
  self->cull = cull;
  // Styles above 20 have no routine, with or without a second map.
  INT32 fill = style & mdMAT_RENDER_MASK;
  // Without a second map a sphere style falls back to its plain counterpart 16 lower: 16 becomes 0
  // and 17 becomes 1. The facet shading test below sees the reduced fill, so a flat sphere style
  // without its map is shaded by facet as well.
  if (fill >= mdMAT_SPHERE_FLATSHADE && fill < mdMAT_MAX && !self->batchMaps[1]) fill -= 16;
  self->state |= dxsClearLightTexture;
  if (fill == mdMAT_FLATSHADE || fill == mdMAT_ORIENTSHADE)
    self->state |= dxsFacetShading;
  else
    self->state &= ~static_cast<UINT32>(dxsFacetShading);
  return DxRoutineOfStyle(fill);
}

void D3DDraw::ProjectVertex(const D3DRenderDevice* self, const REAL* source, REAL* destination, INT32 size) {
  // Source and destination may be the same, as in SubmitTriangle. The three coordinates are read
  // into locals next, because the lines after them overwrite the same slots.
  if (destination != source) std::memmove(destination, source, static_cast<size_t>(size) * sizeof(REAL));
  const REAL x = source[0], y = source[1], z = source[2];
  const REAL h = self->hither, f = self->yon, d = self->viewDistance;
  // Depth runs evenly from 0 at the near distance to 1 at the far one. The weight of 1 turns the
  // later division of the coordinates into no change, which is why they are not multiplied here.
  if (D3DRenderDevice::Orthographic(self)) {
    destination[0] = x + self->halfWidth;
    destination[1] = self->halfHeight - y;
    destination[2] = (z - h) / (f - h);
    destination[size - 1] = 1.0f;
    return;
  }
  // The eye sits at distance d in front of the plane z = 0, so points there keep their size and z
  // must stay above -d. With d = 100, a point at z = 100 has s = 0.5, and x = 40 lands 20 right of
  // the centre. Screen y runs downward, hence the subtraction.
  const REAL s = d / (d + z);
  destination[0] = s * x + self->halfWidth;
  destination[1] = self->halfHeight - s * y;
  // Gives 0 at z = h. At z = f the scale is d / (d + f), which cancels the other factors and
  // leaves 1. The depth is a linear function of s, so it can be interpolated evenly across the
  // screen.
  destination[2] = s * (z - h) * (d + f) / ((f - h) * d);
  // Six values is the least that holds a pair and the weight; with five, slot 4 would be the
  // weight itself. Only the first pair is scaled. SubmitTriangle undoes it under the same
  // condition, so the two tests must stay alike.
  if ((self->state & dxsDivideCoords) && size > 5) {
    destination[3] *= s;
    destination[4] *= s;
  }
  destination[size - 1] = s;
}

// Moves the weight from the end of the vertex to the fourth place, where the transformed vertex
// formats expect it; for size 8 that is slot 7 to slot 3. The jitter shifts only the screen
// position and comes after clipping and culling, so neither depends on it.
void D3DDraw::BatchVertex(const D3DRenderDevice* self, const REAL* source, REAL* destination, INT32 size) {
  destination[0] = source[0] + self->jitter[0];
  destination[1] = source[1] + self->jitter[1];
  destination[2] = source[2];
  destination[3] = source[size - 1];
}

// Takes view-space vertices and leaves them unchanged, since it works on a copy. It returns 0 for
// a refused, clipped-away or culled triangle and 1 otherwise, even without a routine. The
// routine's own result is dropped, so 1 does not tell whether a draw succeeded. The polygon count
// goes up in all cases.
INT32 D3DDraw::SubmitTriangle(D3DRenderDevice* self, D3DTriangleRoutine routine, const REAL* a, const REAL* b,
                              const REAL* c, INT32 given) {
  ++self->polyCount;
  if (!routine) return 1;
  if (given < 3 || given > kDxMaxVertexValues) return 0;
  // A vertex of a bare position gets a fourth value for its weight.
  const INT32 size = std::max(given, 4);
  // Must use the vertices as given, before projection distorts the normal. The value is kept on
  // the device because the routine's parameters have no room for it; EmitFlat reads it while
  // queuing this triangle.
  if (self->state & dxsFacetShading) self->facetShade = dx_draw::FacetShade(a, b, c);
  const bool light = dx_draw::LightMode(self);
  // The vertices in the clipper's storage, zero behind their values so that
  // a routine reading a pair the caller did not give reads 0.
  ClipPoly poly;
  poly.vertSize = static_cast<UINT8>(size);
  poly.count = 3;
  poly.created = 3;
  const REAL* corners[3] = {a, b, c};
  for (INT32 k = 0; k < 3; ++k) {
    std::fill_n(poly.storage[k], kMaxVertSize, 0.0f);
    std::copy_n(corners[k], given, poly.storage[k]);
    poly.verts[k] = poly.storage[k];
  }
  if (light) {
    // Clipping makes new vertices in the storage; they get zeros behind
    // their values too.
    for (INT32 k = 3; k < kClipPolyMaxVerts; ++k) std::fill_n(poly.storage[k], kMaxVertSize, 0.0f);
    // Cuts at the near distance while the coordinates are still in view space; the projection
    // divides by d + z and would not give usable points from behind the eye. The result may have
    // more than three corners, which the loops below allow for.
    ClipPolygonAxis(&poly, 2, self->hither, TRUE);
    if (poly.count < 3) return 0;
  }
  for (INT32 k = 0; k < poly.count; ++k) {
    // The vertices lie in this function's own polygon storage, so writing through the cast does
    // not touch the caller's data.
    REAL* v = const_cast<REAL*>(poly.verts[k]);
    ProjectVertex(self, v, v, size);
  }
  // Back faces: in light mode (Direct3D does not cull there) and for lines.
  if ((light || routine == EmitWire) && self->cull != D3DCULL_NONE) {
    // The sum is twice the signed area on a screen whose y runs down. For (0,0), (10,0), (0,10),
    // clockwise as seen, the edges add 0, 10 x 10 = 100 and 0, so a positive sum is clockwise and
    // is dropped under D3DCULL_CW. A zero area passes.
    REAL sum = 0.0f;
    for (INT32 k = 0; k < poly.count; ++k) {
      const REAL* p = poly.verts[k];
      const REAL* q = poly.verts[(k + 1) % poly.count];
      sum += (p[1] + q[1]) * (p[0] - q[0]);
    }
    if ((sum < 0.0f && self->cull == D3DCULL_CCW) || (sum > 0.0f && self->cull == D3DCULL_CW)) return 0;
  }
  if (light) {
    // These cuts are in screen space, so they follow the projection. The 0.1 keeps points short of
    // the right and bottom edges: a right edge of 640 cuts at 639.9. A cut can leave nothing,
    // hence the count test before the next one.
    ClipPolygonAxis(&poly, 1, self->top, TRUE);
    if (poly.count >= 3) ClipPolygonAxis(&poly, 1, self->bottom - 0.1f, FALSE);
    if (poly.count >= 3) ClipPolygonAxis(&poly, 0, self->left, TRUE);
    if (poly.count >= 3) ClipPolygonAxis(&poly, 0, self->right - 0.1f, FALSE);
    if (poly.count < 3) return 0;
  }
  if ((self->state & dxsDivideCoords) && size > 5) {
    for (INT32 k = 0; k < poly.count; ++k) {
      REAL* v = const_cast<REAL*>(poly.verts[k]);
      const REAL w = v[size - 1];
      // Clipping interpolated u x s and s, both even across the screen, so their quotient is the
      // perspective-correct u. Halfway between u = 0, s = 1 and u = 1, s = 0.5 the products give
      // 0.25 and the weights 0.75, so u is 0.333 and not 0.5.
      if (w != 0.0f) {
        v[3] /= w;
        v[4] /= w;
      }
    }
  }
  // Splits the polygon into a fan around vertex 0. Four corners give (2, 3, 0) and (1, 2, 0); a
  // plain triangle gives (1, 2, 0), a rotation of its corners, so the winding is kept.
  for (INT32 k = poly.count; k >= 3; --k)
    routine(self, poly.verts[k - 2], poly.verts[k - 1], poly.verts[0], size);
  return 1;
}

HRESULT D3DDraw::FlushBatch(D3DRenderDevice* self, D3DTriangleRoutine routine) {
  // Null vertices tell the routine to draw what is queued and add nothing. The flag stays set
  // until the next SelectTriangleRoutine, so a new run of triangles should begin with that call.
  self->batchFlush = TRUE;
  return routine ? routine(self, nullptr, nullptr, nullptr, 0) : 0;
}

// ---- The routines ----------------------------------------------------------------
//
// Each routine first draws the batch when it is full or the flush flag
// asks, handing it to the recorder before, and resets it; then it queues the
// triangle it was given in its own vertex format.

HRESULT D3DDraw::EmitFlat(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 3, kDxPlainValues, EmitFlat);
    // The face colour is used alone, whatever texture is still bound. Afterwards the argument goes
    // back to the texture, because EmitTextured does not set it; the operation is left as it is.
    dx_draw::StageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_PLAIN, dx_draw::BatchStart(self));
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dx_draw::ResetBatch(self);
  }
  // No vertices means a flush call. With vertices, the result still speaks of the batch drawn
  // above, not of the triangle being queued.
  if (!a) return result;
  // Styles 0 and 12 shade by the face; the others take the line colour as
  // it is.
  const REAL shade = (self->state & dxsFacetShading) ? self->facetShade : 1.0f;
  const ctColor line = self->lineColor;
  // The conversion cuts off the fraction: a channel of 200 at a shade of 0.784 is 156.8 and
  // becomes 156.
  const UINT32 diffuse =
      dx_draw::ColorWord(static_cast<INT32>(line.red * shade), static_cast<INT32>(line.green * shade),
                         static_cast<INT32>(line.blue * shade));
  const REAL* v[3] = {a, b, c};
  REAL* out = dx_draw::BatchWrite(self);
  for (const REAL* p : v) {
    dx_draw::BatchPosition(self, p, size, out);
    dx_draw::PutWord(out++, diffuse);
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
  return result;
}

HRESULT D3DDraw::EmitTextured(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                              INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 3, kDxTexturedValues, EmitTextured);
    rnTexMap* map = self->batchMaps[0].get();
    const BOOL alpha = dx_draw::HasAlpha(map), tint = dx_draw::HasFlag(map, txHasAlphaTint);
    // When the texture cannot be bound the passes are skipped, but the batch is still emptied
    // below, so those triangles are dropped and not tried again.
    if (dx_draw::Bind(self, map, FALSE, alpha, tint, 0)) {
      REAL* vertices = dx_draw::BatchStart(self);
      dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
      if (alpha) {
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
        // The tint pass has to come before the blended one: it multiplies the background by the
        // texture, and the alpha pass then lays the texture over the result.
        if (tint) {
          dx_draw::TintPass(self, D3DFVF_TLVERTEX_TEX1, vertices);
          dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
        }
        dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_TEX1, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      } else {
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
        result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_TEX1, vertices);
      }
      dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
    }
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const REAL* v[3] = {a, b, c};
  REAL* out = dx_draw::BatchWrite(self);
  for (const REAL* p : v) {
    dx_draw::BatchPosition(self, p, size, out);
    // The format has a colour slot that must be filled; white leaves the texture as it is where a
    // stage modulates with it.
    dx_draw::PutWord(out++, 0xFFFFFF);
    *out++ = p[3];
    *out++ = p[4];
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
  return result;
}

HRESULT D3DDraw::EmitWire(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 6, kDxPlainValues, EmitWire);
    dx_draw::StageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Lines carry no texture coordinates, so the texture is taken off the stage. The textured
    // routines bind theirs again when they draw.
    device->SetTexture(0, nullptr);
    result = device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX_PLAIN, dx_draw::BatchStart(self),
                                   static_cast<UINT32>(self->batchCount) * 6u, D3DDP_WAIT);
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  // The three edges are queued as separate pairs, since a line list joins nothing by itself; an
  // edge shared by two triangles is drawn twice. Direct3D does not cull lines, so SubmitTriangle
  // has already dropped the back faces.
  const REAL* edges[6] = {a, b, b, c, c, a};
  REAL* out = dx_draw::BatchWrite(self);
  for (const REAL* p : edges) {
    dx_draw::BatchPosition(self, p, size, out);
    dx_draw::PutWord(out++, self->lineColorWord);
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
  return result;
}

HRESULT D3DDraw::EmitOutline(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c, INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 3, kDxPlainValues, EmitOutline);
    REAL* vertices = dx_draw::BatchStart(self);
    const INT32 n = 3 * self->batchCount;
    dx_draw::StageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Every vertex at the batch's farthest depth, drawn where nothing
    // nearer is: the mesh's rim shows around it.
    REAL far = 0.0f;
    // One depth serves the whole batch, not each triangle. The first vertex starts the maximum.
    for (INT32 i = 0; i < n; ++i) far = i ? std::max(far, vertices[i * kDxPlainValues + 2]) : vertices[2];
    for (INT32 i = 0; i < n; ++i) vertices[i * kDxPlainValues + 2] = far;
    // The strict test keeps the outline from covering mesh pixels at that same farthest depth,
    // which less-or-equal would let through.
    dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    // The batch was queued one pixel to the left: left, right, up, down.
    static constexpr REAL kMoves[4][2] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {-1.0f, -1.0f}, {0.0f, 2.0f}};
    // The moves add up on the vertices themselves. From x - 1 as queued, +2 gives x + 1, then (-1,
    // -1) gives the place one pixel up, and (0, +2) one pixel down. Changing one move shifts the
    // drawings after it.
    for (const auto& move : kMoves) {
      for (INT32 i = 0; i < n; ++i) {
        vertices[i * kDxPlainValues] += move[0];
        vertices[i * kDxPlainValues + 1] += move[1];
      }
      result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_PLAIN, vertices);
    }
    dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    dx_draw::StageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const ctColor o = self->outlineColor;
  const UINT32 diffuse = dx_draw::ColorWord(o.red, o.green, o.blue);
  const REAL* v[3] = {a, b, c};
  REAL* out = dx_draw::BatchWrite(self);
  for (const REAL* p : v) {
    REAL* at = out;
    dx_draw::BatchPosition(self, p, size, out);
    // This makes the first of the four positions, so the table above can start with no move. It is
    // taken from the saved start of the vertex, because the write position has already gone on.
    at[0] -= 1.0f;
    dx_draw::PutWord(out++, diffuse);
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
  return result;
}

HRESULT D3DDraw::EmitSphereFlat(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 3, kDxSphereFlatValues, EmitSphereFlat);
    rnTexMap* sphere = self->batchMaps[1].get();
    REAL* vertices = dx_draw::BatchStart(self);
    // Here the texture is multiplied by the line colour, unlike in the flat routines. The
    // operation goes back to SELECTARG1 at the end so that later batches are not tinted by their
    // colours.
    dx_draw::StageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    if (dx_draw::HasAlpha(sphere)) {
      if (dx_draw::Bind(self, sphere, TRUE, TRUE, TRUE, 0)) {
        // Specular is switched on only around this drawing; it adds the second colour of the
        // vertex after texturing.
        dx_draw::RenderState(device, D3DRENDERSTATE_SPECULARENABLE, 1);
        dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        if (dx_draw::HasFlag(sphere, txHasAlphaTint))
          dx_draw::TintPass(self, D3DFVF_TLVERTEX_SPECULAR, vertices);
        dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_SPECULAR, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_SPECULARENABLE, 0);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      }
    } else if (dx_draw::Bind(self, sphere, TRUE, FALSE, FALSE, 0)) {
      dx_draw::RenderState(device, D3DRENDERSTATE_SPECULARENABLE, 1);
      dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
      dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_SPECULAR, vertices);
      dx_draw::RenderState(device, D3DRENDERSTATE_SPECULARENABLE, 0);
    }
    dx_draw::StageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const ctColor line = self->lineColor;
  // The sphere map darkens what it multiplies, so the diffuse colour is raised by half and capped:
  // 100 becomes 150, 200 would be 300 and becomes 255. The specular part adds a quarter back, 25
  // for a channel of 100.
  const auto lit = [](INT32 v) { return std::min(v + v / 2, 255); };
  const UINT32 diffuse = dx_draw::ColorWord(lit(line.red), lit(line.green), lit(line.blue));
  const UINT32 specular = dx_draw::ColorWord(line.red / 4, line.green / 4, line.blue / 4);
  const REAL* v[3] = {a, b, c};
  REAL* out = dx_draw::BatchWrite(self);
  for (const REAL* p : v) {
    dx_draw::BatchPosition(self, p, size, out);
    dx_draw::PutWord(out++, diffuse);
    dx_draw::PutWord(out++, specular);
    // The sphere coordinates close the vertex, before its weight.
    *out++ = p[size - 3];
    *out++ = p[size - 2];
  }
  self->batchNext = reinterpret_cast<UINT8*>(out);
  ++self->batchCount;
  return result;
}

HRESULT D3DDraw::EmitSphereMapped(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                  INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  // This choice is made on every call, the flush included. It depends on the maps and the library
  // flags alone, so a batch is queued and drawn by the same routine; that matters because the
  // routines differ in vertex size.
  rnTexMap* base = self->batchMaps[0].get();
  rnTexMap* sphere = self->batchMaps[1].get();
  const bool twoStage = DxLibraryFlags().twoStage;
  if (dx_draw::HasFlag(base, txHasAlphaComp) && twoStage) return EmitAlphaEnvironment(self, a, b, c, size);
  if (dx_draw::HasFlag(base, txHasBump | txHasShadeMap)) {
    if (dx_draw::HasFlag(base, txHasShadeMap) && dx_draw::HasFlag(sphere, txHasAlphaComp) && twoStage)
      return EmitShadeTwoStage(self, a, b, c, size);
    return EmitLightMapped(self, a, b, c, size);
  }
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    const UINT32 format = dx_draw::TwoCoordFormat();
    dx_draw::Record(self, FALSE, 3, dx_draw::TwoCoordValues(), EmitSphereMapped);
    REAL* vertices = dx_draw::BatchStart(self);
    const BOOL baseAlpha = dx_draw::HasAlpha(base);
    // A missing sphere map counts as one without alpha, so the base is drawn here and the second
    // pass drops out when its binding fails.
    if (!dx_draw::HasAlpha(sphere) || baseAlpha) {
      // The base, then the sphere map multiplied over it twice over.
      if (dx_draw::Bind(self, base, FALSE, baseAlpha, baseAlpha, 0)) {
        dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
        if (baseAlpha) {
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
          if (dx_draw::HasFlag(base, txHasAlphaTint)) {
            // Keyed texels are left out of the tint pass, and the equal test then limits the alpha
            // pass to the pixels it wrote. Without a tint the depth-only pass does the same job.
            if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
            dx_draw::TintPass(self, format, vertices);
            dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
          } else if (self->maskMode) {
            dx_draw::DepthOnlyPass(self, format, vertices);
          }
          dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
          result = dx_draw::DrawList(self, format, vertices);
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
          dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        } else {
          if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
          result = dx_draw::DrawList(self, format, vertices);
        }
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
      }
      if (dx_draw::Bind(self, sphere, TRUE, FALSE, baseAlpha, 0)) {
        // Stage 0 reads the first pair, so the sphere pair is moved there for this pass. The equal
        // test confines it to the surface the base has just written, and the blend doubles the
        // product, so a sphere texel of 0.5 leaves the base unchanged.
        dx_draw::SwapPairs(self, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
        dx_draw::Blend(device, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
        result = dx_draw::DrawList(self, format, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        dx_draw::SwapPairs(self, vertices);
      }
    } else {
      // An opaque base under a sphere map with alpha: the sphere map
      // blended by its alpha, then the base multiplied in.
      if (self->maskMode && dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0))
        dx_draw::DepthOnlyPass(self, format, vertices);
      dx_draw::SwapPairs(self, vertices);
      if (dx_draw::Bind(self, sphere, TRUE, TRUE, dx_draw::HasFlag(sphere, txHasAlphaTint), 0)) {
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        if (dx_draw::HasFlag(sphere, txHasAlphaTint)) dx_draw::TintPass(self, format, vertices);
        dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        result = dx_draw::DrawList(self, format, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      }
      dx_draw::SwapPairs(self, vertices);
      // The base goes over the same positions, so its depths pass under less-or-equal and also
      // under the equal test that the depth-only pass leaves. The pairs have been swapped back by
      // now, so the base reads its own coordinates.
      if (dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0)) {
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dx_draw::Blend(device, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
        result = dx_draw::DrawList(self, format, vertices);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
      }
      dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    }
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const REAL* v[3] = {a, b, c};
  dx_draw::QueueTwoCoord(self, v, size, !DxLibraryFlags().noDiffuse);
  return result;
}

HRESULT D3DDraw::EmitAlphaEnvironment(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                      INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    dx_draw::Record(self, FALSE, 3, kDxTwoCoordValues, EmitAlphaEnvironment);
    rnTexMap* base = self->batchMaps[0].get();
    rnTexMap* sphere = self->batchMaps[1].get();
    REAL* vertices = dx_draw::BatchStart(self);
    // A base without the alpha flag draws nothing here, and its batch is dropped.
    if (dx_draw::HasAlpha(base) &&
        dx_draw::Bind(self, base, FALSE, TRUE, dx_draw::HasFlag(base, txHasAlphaTint), 0)) {
      dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
      dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      if (self->maskMode) dx_draw::DepthOnlyPass(self, D3DFVF_TLVERTEX_TEX2, vertices);
      // Stage 1 reads the second pair directly, so no swap is needed. If this binding fails the
      // drawing is skipped, yet RestoreStages still undoes the states set so far.
      if (dx_draw::Bind(self, sphere, TRUE, FALSE, FALSE, 1)) {
        dx_draw::StageState(device, 1, D3DTSS_TEXCOORDINDEX, 1);
        dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        dx_draw::TwoStageCombine(device);
        result = dx_draw::DrawList(self, D3DFVF_TLVERTEX_TEX2, vertices);
      }
      dx_draw::RestoreStages(device);
    }
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const REAL* v[3] = {a, b, c};
  // This routine uses the format without a colour whatever the library flag says, matching the
  // size it records and draws with. Stage 0 then modulates with Direct3D's default white.
  dx_draw::QueueTwoCoord(self, v, size, false);
  return result;
}

HRESULT D3DDraw::EmitShadeTwoStage(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                   INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    const UINT32 format = dx_draw::TwoCoordFormat();
    dx_draw::Record(self, FALSE, 3, dx_draw::TwoCoordValues(), EmitShadeTwoStage);
    rnTexMap* base = self->batchMaps[0].get();
    rnTexMap* sphere = self->batchMaps[1].get();
    REAL* vertices = dx_draw::BatchStart(self);
    // Both textures must exist before the light pass, which reads them; if either cannot be made,
    // nothing is drawn.
    if (dx_draw::HasAlpha(sphere) && dx_draw::EnsureTexture(self, sphere, TRUE) &&
        dx_draw::EnsureTexture(self, base, FALSE)) {
      if (self->maskMode && dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0))
        dx_draw::DepthOnlyPass(self, format, vertices);
      // The light pass comes before the bindings, because the light texture bound to stage 0 below
      // is its product. The base goes to stage 1, and since the combine keeps stage 0's alpha, the
      // light texture decides the blend with the frame.
      D3DRenderDevice::RenderLightPass(self, base, sphere, format, vertices, 3 * self->batchCount, 1);
      const bool light = dx_draw::BindLight(self, TRUE, 0);
      if (light && dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 1)) {
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        dx_draw::StageState(device, 1, D3DTSS_TEXCOORDINDEX, 1);
        dx_draw::TwoStageCombine(device);
        result = dx_draw::DrawList(self, format, vertices);
      }
      dx_draw::RestoreStages(device);
    }
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const REAL* v[3] = {a, b, c};
  dx_draw::QueueTwoCoord(self, v, size, !DxLibraryFlags().noDiffuse);
  return result;
}

HRESULT D3DDraw::EmitLightMapped(D3DRenderDevice* self, const REAL* a, const REAL* b, const REAL* c,
                                 INT32 size) {
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  if (!device) return kDxFailure;
  HRESULT result = 0;
  if (dx_draw::DrawsNow(self)) {
    const UINT32 format = dx_draw::TwoCoordFormat();
    const INT32 values = dx_draw::TwoCoordValues();
    rnTexMap* base = self->batchMaps[0].get();
    rnTexMap* sphere = self->batchMaps[1].get();
    REAL* vertices = dx_draw::BatchStart(self);
    const INT32 count = 3 * self->batchCount;
    // A bump map on the base, or a sphere map without alpha, takes the base-first way. Only an
    // alpha sphere map over a base without a bump map needs the vertex copy of the other branch.
    if (!dx_draw::HasAlpha(sphere) || dx_draw::HasFlag(base, txHasBump)) {
      dx_draw::Record(self, FALSE, 3, values, EmitLightMapped);
      // The base, then the light texture multiplied over it twice over.
      if (dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0)) {
        dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
        dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
        result = dx_draw::DrawList(self, format, vertices);
        // With colour keying the light texture must land only where base texels were written.
        // Otherwise it would also multiply the background seen through the holes.
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
        if (result >= 0 && dx_draw::EnsureTexture(self, sphere, TRUE)) {
          D3DRenderDevice::RenderLightPass(self, base, sphere, format, vertices, count, 0);
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
          dx_draw::Blend(device, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
          if (dx_draw::BindLight(self, dx_draw::HasAlpha(sphere), 0))
            result = dx_draw::DrawList(self, format, vertices);
        }
        if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
      }
    } else {
      // A sphere map with alpha over a plain base: the light texture
      // blended by its alpha, then the base multiplied in from the
      // untouched copy.
      std::memcpy(dx_draw::CopyStart(self), vertices, static_cast<size_t>(count) * values * sizeof(REAL));
      dx_draw::Record(self, TRUE, 3, values, EmitLightMapped);
      if (dx_draw::EnsureTexture(self, sphere, TRUE) && dx_draw::EnsureTexture(self, base, FALSE)) {
        D3DRenderDevice::RenderLightPass(self, base, sphere, format, vertices, count, 0);
        if (self->maskMode && dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0))
          dx_draw::DepthOnlyPass(self, format, dx_draw::CopyStart(self));
        if (dx_draw::BindLight(self, TRUE, 0)) {
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
          dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
          result = dx_draw::DrawList(self, format, vertices);
          if (dx_draw::HasFlag(sphere, txHasAlphaTint)) {
            dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_SRCCOLOR);
            result = dx_draw::DrawList(self, format, vertices);
          }
        }
        if (dx_draw::Bind(self, base, FALSE, FALSE, FALSE, 0)) {
          if (self->maskMode) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
          dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
          // DESTCOLOR with ZERO is the plain product, not the doubled one of the other branch: a
          // base texel of 0.5 halves the light already in the frame.
          dx_draw::Blend(device, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
          result = dx_draw::DrawList(self, format, dx_draw::CopyStart(self));
          dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
        }
      }
    }
    // Both branches and their early failures end here, so blending and the z function are put back
    // whichever passes ran.
    dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    dx_draw::ResetBatch(self);
  }
  if (!a) return result;
  const REAL* v[3] = {a, b, c};
  dx_draw::QueueTwoCoord(self, v, size, !DxLibraryFlags().noDiffuse);
  return result;
}

// ---- Poly lists, loose triangles, sprites ---------------------------------------

void D3DDraw::RenderPolys(rnRender* render, rnStyle style, REAL* polys, INT32 vertSize, INT32 nPolys,
                          ptr32<rnTexMap>* maps) {
  // Draws triangles laid out one after another, three vertices of vertSize values each. With four
  // or more values the last is the place of the weight and is replaced in the working copy, so a
  // vertex with one coordinate pair needs six: x, y, z, u, v and that place.
  D3DRenderDevice* self = D3DRenderDevice::Of(render);
  dx_draw::GrantFilters(self);
  if (!polys || nPolys <= 0 || vertSize < 3 || vertSize > kDxMaxVertexValues) return;
  // When both culling bits are set, back-face culling wins.
  const INT32 cull = (style & mdMAT_BACK_CULL)    ? D3DCULL_CCW
                     : (style & mdMAT_FRONT_CULL) ? D3DCULL_CW
                                                  : D3DCULL_NONE;
  rnTexMap* const chosen[3] = {maps ? maps[0].get() : nullptr, maps ? maps[1].get() : nullptr,
                               maps ? maps[2].get() : nullptr};
  self->maskMode = poly_list::MaskStyle(style);
  // The coordinates are passed through as given. The bit may be left over from a poly list, and
  // SelectTriangleRoutine does not touch it.
  self->state &= ~static_cast<UINT32>(dxsDivideCoords);
  const D3DTriangleRoutine routine = SelectTriangleRoutine(self, style & mdMAT_RENDER_MASK, chosen, cull);
  for (INT32 i = 0; i < nPolys; ++i) {
    // With six values per vertex a triangle takes 18, so triangle 2 starts at value 36. The
    // product is formed in 64 bits.
    const REAL* t = polys + int64_t{i} * 3 * vertSize;
    SubmitTriangle(self, routine, t, t + vertSize, t + 2 * vertSize, vertSize);
  }
  FlushBatch(self, routine);
}

void D3DDraw::RenderPolyList(rnRender* render, rnStyle style, rnPolyList* list) {
  D3DRenderDevice* self = D3DRenderDevice::Of(render);
  const bool outline = (self->renderFlags & rlFlags_OUTLINE) != 0;
  // The outline flag is off while the list itself is drawn and is put back below, even when the
  // list turns out not to be drawable.
  self->renderFlags &= ~static_cast<UINT32>(rlFlags_OUTLINE);
  DxRunTimers(self);
  // A corner's values and the closing weight make a vertex of at most 16.
  const bool drawable = poly_list::Drawable(list, kDxMaxVertexValues - 1) && list->numPolys > 0;
  if (drawable) {
    dx_draw::TakeFilterBits(self, list->filter & 0xFFFF);
    dx_draw::DrawListSides(self, style, list);
  }
  if (!outline) return;
  self->renderFlags |= rlFlags_OUTLINE;
  if (!drawable) return;
  ctColor saved{};
  const ctColor black{0, 0, 0, 255};
  self->Ops()->SetLineColor(self, &black, &saved);
  // Style 6 picks EmitOutline. It comes after the normal drawing because the outline is tested
  // against the depths that drawing left behind.
  if (poly_list::OutlinedStyle(style)) dx_draw::DrawListSides(self, mdMAT_UNUSED1, list);
  self->Ops()->SetLineColor(self, &saved, nullptr);
}

void D3DDraw::RenderSprite(rnRender* render, void* hMap, const REAL* point, INT32 style) {
  D3DRenderDevice* self = D3DRenderDevice::Of(render);
  IDirect3DDevice3* device = dx_draw::DeviceOf(self);
  auto* map = static_cast<rnTexMap*>(hMap);
  if (!device || !map || map->txWidth <= 0 || map->txHeight <= 0) return;
  const REAL width = map->txWidth, height = map->txHeight;
  const bool overlay = style == kDxCornerSprite;
  REAL x, y, z;
  // The given point plays no part here. On a 640 x 480 view a 64 x 32 map is centred at x = 640 -
  // 36 = 604 and y = 480 - 36 = 444, which leaves 4 pixels free on the right and 20 below. The
  // small depth puts it in front of nearly everything.
  if (overlay) {
    z = 0.001f;
    x = 2.0f * self->halfWidth - (width / 2.0f + 4.0f);
    y = 2.0f * self->halfHeight - (height / 2.0f + 20.0f);
    self->maskMode = TRUE;
  } else {
    if (!point) return;
    // The quad is as many pixels wide and high as the map has texels, so point sampling shows the
    // texels without smoothing.
    dx_draw::StageState(device, 0, D3DTSS_MINFILTER, D3DTFN_POINT);
    dx_draw::StageState(device, 0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    REAL p[4] = {point[0], point[1], point[2], 0.0f};
    const UINT32 state = self->state;
    self->state &= ~static_cast<UINT32>(dxsDivideCoords);
    ProjectVertex(self, p, p, 4);
    self->state = state;
    x = p[0];
    y = p[1];
    // A point beyond the far distance would have a depth above 1; the limit keeps its sprite
    // visible at the back.
    z = std::min(p[2], 0.999f);
    self->maskMode = FALSE;
    // A point in the plane of the eye divides by zero in the projection, so a position that is not
    // finite draws nothing.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  }
  // The quad: top-left, top-right, bottom-left, bottom-right, the map's
  // texels in the top-left part of its power-of-two texture.
  const REAL u = width / static_cast<REAL>(D3DRenderDevice::TextureSide(map->txWidth));
  const REAL v = height / static_cast<REAL>(D3DRenderDevice::TextureSide(map->txHeight));
  const REAL x0 = x - width / 2.0f, x1 = x0 + width, y0 = y - height / 2.0f, y1 = y0 + height;
  REAL quad[4][kDxTexturedValues] = {{x0, y0, z, 1.0f, 0.0f, 0.0f, 0.0f},
                                     {x1, y0, z, 1.0f, 0.0f, u, 0.0f},
                                     {x0, y1, z, 1.0f, 0.0f, 0.0f, v},
                                     {x1, y1, z, 1.0f, 0.0f, u, v}};
  for (auto& vertex : quad) dx_draw::PutWord(&vertex[4], 0xFFFFFF);
  // Sprites bypass the batch, so the hook gets no routine but a description of the call. That
  // description is a local variable and holds only while the hook runs. A corner sprite without a
  // point records zeros.
  if (g_dxRecordBatch && self->recordingActive && self->recordingEnabled) {
    D3DSpriteCall sprite{map, {0.0f, 0.0f, 0.0f}, style};
    if (point) std::copy_n(point, 3, sprite.point);
    g_dxRecordBatch(self, FALSE, 4, kDxTexturedValues, nullptr, &sprite);
  }
  dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  const BOOL alpha = dx_draw::HasAlpha(map);
  if (dx_draw::Bind(self, map, FALSE, alpha, dx_draw::HasFlag(map, txHasAlphaTint), 0)) {
    const auto draw = [&] {
      device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX_TEX1, quad, 4, D3DDP_WAIT);
    };
    // The strip is visible from either side. The mode is left this way, and the next
    // SelectTriangleRoutine sets it for its own triangles.
    dx_draw::RenderState(device, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dx_draw::StageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    if (alpha) {
      dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      // The same depth-only step as for masked triangles: the keyed texels write no depth, and the
      // equal test then confines the blended quad to the rest.
      if (overlay) {
        dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
        dx_draw::Blend(device, D3DBLEND_ZERO, D3DBLEND_ONE);
        draw();
        dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
      }
      dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
      dx_draw::Blend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      draw();
      dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      dx_draw::RenderState(device, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    } else {
      if (overlay) dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 1);
      dx_draw::RenderState(device, D3DRENDERSTATE_ALPHABLENDENABLE, 0);
      draw();
      dx_draw::RenderState(device, D3DRENDERSTATE_COLORKEYENABLE, 0);
    }
    // The strip of four vertices counts as two triangles, and only when the texture could be
    // bound.
    self->polyCount += 2;
  }
  dx_draw::StageState(device, 0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  dx_draw::StageState(device, 0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
}
