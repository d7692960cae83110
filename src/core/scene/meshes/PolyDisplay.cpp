// The mesh's Display: fills a poly list in the device's object memory with
// the mesh's triangles, texture coordinates and view-space vertices (moved
// by a deformer child or by the link chain when there is one) and normals,
// sets the light map, then draws it through the material or the device.
#include <cstring>

#include "core/kernel/piCom.h"
#include "core/math/fxVect3.h"
#include "core/render/rnPolyList.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/PolyLocal.h"
#include "core/scene/meshes/VertArray.h"
#include "core/scene/meshes/deformArgs.h"

namespace {

// The first own operation of the deformer and of the link classes (slot
// 106, right after Geometry's): Calc and GetNextLink.
struct PolyDisplayDeformerSlots : GeometryMethods {
  void (*Calc)(Geometry* self, deformArgs* args);
};
struct PolyDisplayLinkSlots : GeometryMethods {
  Geometry* (*GetNextLink)(Geometry* self);
};

template <class Slots>
const Slots* PolyDisplaySlotsOf(Geometry* g) {
  UINT32 slots = 0;
  if (MethodTableSlots(g->vtbl.get(), &slots) && slots > static_cast<UINT32>(methNumGeometry))
    return static_cast<const Slots*>(g->vtbl.get());
  return nullptr;
}

// The deformer's Calc; a deformer class without its module copies, as the
// base deformer does.
void PolyDisplayCalc(Geometry* deformer, deformArgs* da) {
  if (const auto* ops = PolyDisplaySlotsOf<PolyDisplayDeformerSlots>(deformer)) {
    ops->Calc(deformer, da);
    return;
  }
  if (da->pVertsSrc && da->pVertsDst)
    std::memmove(da->pVertsDst.get(), da->pVertsSrc.get(),
                 sizeof(REAL) * 3 * static_cast<size_t>(da->numVerts));
  if (da->pShadeSrc && da->pShadeDst)
    std::memmove(da->pShadeDst.get(), da->pShadeSrc.get(),
                 sizeof(REAL) * 4 * static_cast<size_t>(da->numShade));
}

Geometry* PolyDisplayNextLink(Geometry* link) {
  if (const auto* ops = PolyDisplaySlotsOf<PolyDisplayLinkSlots>(link)) return ops->GetNextLink(link);
  return PolyNextSiblingOf(link, "Link");
}

}  // namespace

void Poly::Display(Geometry* g, RenderArgs* args) {
  auto* self = static_cast<Poly*>(g);
  if (!args || !args->renderH) return;
  rnRender* device = args->renderH;
  const rnRenderMethods* dev = device->Ops();
  const INT32 style = self->renderStyle;  // sign-extended
  const INT32 n = self->NumPolys();
  const INT32 v = self->NumVerts();

  // The normal mode handed to the device; a crease below -10 counts as -1.
  INT32 mode = self->normsOnPoly;
  if (self->curveThresh < 0 && self->normsOnPoly == 0) {
    if (self->curveThresh < -10) self->curveThresh = -1;
    mode = self->curveThresh + 1;
  }
  // The shade array is used for the sphere styles and for negative creases;
  // only one whose entries match the mode (per corner above 0, else per
  // vertex) reaches the device, which indexes it by corner or vertex.
  uArray* shadeArr = self->hShadeArray;
  const INT32 fill = style & 0x1F;
  bool s = shadeArr && ((fill >= 16 && fill <= 20) || (self->curveThresh < 0 && self->normsOnPoly == 0));
  if (s && (shadeArr->elemSize != kPolyShadeSize || shadeArr->numElems != (mode > 0 ? 3 * n : v))) s = false;
  const INT32 numShade = s ? shadeArr->numElems : 0;
  REAL* shadeSrc = s && numShade ? static_cast<REAL*>(uArray::GetElemPtr(shadeArr, 0)) : nullptr;

  Material* material = self->Ops()->GetMaterial(self);
  if (material)
    if (rnTexMap* map = material->Ops()->GetRenderMap(material, self->textureIndex, device))
      dev->BindMap(device, map);

  const UINT32 offset = dev->AllocPolylist(device, static_cast<UINT32>(n), static_cast<UINT32>(v),
                                           static_cast<UINT32>(numShade));
  auto* list = reinterpret_cast<rnPolyList*>(dev->GetObjPtr(device, offset));
  if (!list || list->numPolys != static_cast<UINT32>(n) || list->numVerts != static_cast<UINT32>(v) ||
      list->numShadeInfo != static_cast<UINT32>(numShade))
    return;

  // Texture coordinates reach the device only when there are three per
  // triangle of interpSize REALs each.
  uArray* interps = self->hInterps;
  const bool withAttrs = interps && self->interpSize > 0 && interps->numElems >= 3 * n &&
                         interps->elemSize == 4 * self->interpSize;
  list->mapNumber = self->textureIndex;
  list->color = ctColor{255, 255, 255, 0};
  list->numAttrs = withAttrs ? self->interpSize : 0;
  list->triangles = self->hPolys;
  list->attrs = withAttrs ? interps : nullptr;
  list->shadeLevel = 0.4f;
  list->clipMask = ALL_CLIP;
  list->filter = (self->polyFlags & kPolyTexFilterMask) ? (self->polyFlags >> 4) & 0xFu : 2u;
  list->cull = self->cull * args->winding;
  list->shadeByCorner = mode;
  list->map1 = nullptr;

  REAL* positions = list->Positions();
  REAL* shades = list->Shades();
  REAL* verts = PolyVerts(self);
  fxMat4 renderMat;
  fxMat4Mul(self->absMat, args->viewMat, renderMat);
  fxMat4 rotation = renderMat;  // its rotation rows made unit
  for (INT32 r = 0; r < 3; ++r) fxVect3Normalize(rotation.Row(r), rotation.Row(r));
  Geometry* link = self->Ops()->GetFirstLink(self);
  Geometry* deformer = self->Ops()->GetDeformer(self);

  if (deformer) {
    deformArgs da{};
    da.hPolys = self->hPolys;
    da.normsOnPoly = self->normsOnPoly;
    da.viewMat = args->viewMat;
    da.absMat = self->absMat;
    da.numVerts = v;
    da.pVertsSrc = verts;
    da.pVertsDst = positions;
    da.numShade = numShade;
    da.pShadeSrc = shadeSrc;
    da.pShadeDst = s ? shades : nullptr;
    PolyDisplayCalc(deformer, &da);
    fxPointsTransform(renderMat, positions, positions, v);
    if (s) VertRotateNormals(numShade, rotation, shades, shades);
  } else if (link) {
    std::memset(positions, 0, sizeof(REAL) * 3 * rnPolyList::RoundVerts(static_cast<UINT32>(v)));
    const INT32 savedOffset = args->objOffset, savedVerts = args->numVerts, savedShades = args->numShades;
    REAL* const savedSrcVerts = args->srcVerts;
    REAL* const savedSrcShades = args->srcShades;
    args->objOffset = static_cast<INT32>(offset);
    args->srcVerts = verts;
    args->numVerts = v;
    args->srcShades = nullptr;
    args->numShades = 0;
    const bool skinNormals = s && mode < 1;
    if (s && !skinNormals) VertRotateNormals(numShade, rotation, shadeSrc, shades);
    if (skinNormals) {
      std::memset(shades, 0, sizeof(REAL) * 4 * static_cast<size_t>(numShade));
      args->srcShades = shadeSrc;
      args->numShades = numShade;
    }
    const REAL scale = fxVect3Magnitude(renderMat.Row(0));
    if (PolyLinkDisplayFn skin = PolyLinkDisplay())
      for (Geometry* l = link; l; l = PolyDisplayNextLink(l)) skin(l, args, renderMat.Row(3), scale);
    if (skinNormals) VertNormalizeNormals(numShade, shades);
    args->objOffset = savedOffset;
    args->numVerts = savedVerts;
    args->numShades = savedShades;
    args->srcVerts = savedSrcVerts;
    args->srcShades = savedSrcShades;
  } else {
    fxPointsTransform(renderMat, verts, positions, v);
    if (s) VertRotateNormals(numShade, rotation, shadeSrc, shades);
  }

  if (!args->lockObjectId) dev->SetObjectInfo(device, self->objectId);

  if (Material* light = args->lightMap) {
    rnTexMap* map = light->Ops()->GetRenderMap(light, self->lightMapIndex, device);
    list->map1 = map;
    if (map && self->GetFlag(mdOBJ_LIGHTING)) {
      mdMaterialAttrs attrs;
      light->Ops()->GetNthAttr(light, self->lightMapIndex, &attrs);
      if (attrs.flags != 0) dev->LightUpdateMap(device, map, &attrs, renderMat.Row(3));
    }
  }

  ctColor old{};
  if (self->GetFlag(mdOBJ_SHOWVERTS)) {
    ctColor vertColor{};
    const BOOL hasColor = PolyVertColor(self, &vertColor);
    if (hasColor) dev->SetLineColor(device, &vertColor, &old);
    if (dev->GetRenderFlag(device, rlFlags_SHOW_VERTS)) dev->RenderVerts(device, list);
    if (dev->GetRenderFlag(device, rlFlags_SHOW_AXIS)) dev->RenderCenter(device, renderMat.Row(3));
    if (hasColor) dev->SetLineColor(device, &old, nullptr);
  }

  dev->SetLineColor(device, &self->wireColor, &old);
  if (material) {
    material->Ops()->RenderPolyList(material, style, list, device);
  } else {
    const bool kept = fill == mdMAT_WIREFRAME || fill == mdMAT_ORIENTSHADE || fill == mdMAT_SPHERE_FLATSHADE;
    dev->RenderPolyList(device, kept ? style : style & mdMAT_EDGE_MASK, list);
  }
  dev->SetLineColor(device, &old, nullptr);

  if (style & mdMAT_OUTLINE) dev->SetRenderFlag(device, rlFlags_OUTLINE, FALSE);
  if (!args->lockObjectId) dev->SetObjectInfo(device, 0);
}
