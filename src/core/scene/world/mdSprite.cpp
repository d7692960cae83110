// mdSprite's class: the image drawn at the object's origin, its hits on the
// world's mouse rays and its screen rectangle (at least 60 x 60 pixels
// around the projected origin).
#include "core/scene/world/mdSprite.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/math/fxRect.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/world/World.h"
#include "core/texture/rnTexMap.h"

namespace {

// Sprites of pools older than this format version, and of pools whose
// version word was never set, are left out of picking.
constexpr UINT32 kSpriteHitTestVersion = 224;
constexpr UINT32 kSpriteUnsetVersion = 0x01020304u;

// The smallest side of a sprite's screen rectangle.
constexpr INT32 kSpriteMinSide = 60;

// The world's ray-hit records when the root is a world holding them.
uArray* SpriteRayHits(mdSprite* self) {
  Object* root = Object::Root(self);
  if (!WorldOpsOf(root)) return nullptr;
  uArray* hits = static_cast<World*>(root)->hitHandle;
  if (!hits || !hits->IsA(uArrayClassDesc()) || hits->elemSize != static_cast<INT16>(sizeof(RayHit)))
    return nullptr;
  return hits;
}

// Puts the sprite's hit into each active record whose mouse ray passes
// through its screen rectangle nearer than the record's fourth kept hit,
// before the first kept hit that lies deeper; the last hit drops out.
void SpritePick(mdSprite* self, rnRender* device, const fxMat4& V) {
  uArray* hits = SpriteRayHits(self);
  if (!hits) return;
  INT32 rect[4];
  bool haveRect = false;
  for (INT32 i = 0; i < hits->numElems; ++i) {
    auto* rec = static_cast<RayHit*>(hits->Ops()->GetElemPtr(hits, i));
    if (!rec->active) continue;
    const REAL e = fxPoint3Distance(rec->ray, V.Row(3));
    if (!(e < rec->hitRecs[3].depth)) continue;
    if (!haveRect) {
      GeometryOpsOf(self)->GetRenderBounds(self, device, nullptr, &V, rect);
      haveRect = true;
    }
    if (!PointInRectF(rec->screenPt, rect)) continue;
    INT32 at = 0;
    while (at < 3 && !(rec->hitRecs[at].depth > e)) ++at;
    for (INT32 k = 3; k > at; --k) rec->hitRecs[k] = rec->hitRecs[k - 1];
    GeomHit& hit = rec->hitRecs[at];
    hit.hitObj = self;
    hit.part = OBJECT_PART;
    hit.index = 0;
    std::memcpy(hit.hitPos, V.Row(3), sizeof(fxVect3));
    hit.depth = e;
  }
}

// Whether the object is a Material with the material's operations: the
// material class comes with its own module and is found by its name.
bool SpriteIsMaterial(Geometry* g, spHandle* object) {
  spInstance* host = spHandle::GetSpInstance(g);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  spClass* material = classes ? classes->Ops()->FindClassByName(classes, "Material") : nullptr;
  UINT32 slots = 0;
  return material && object->IsA(material) && MethodTableSlots(object->vtbl.get(), &slots) &&
         slots >= static_cast<UINT32>(methNumMaterial);
}

}  // namespace

Material* GeometryImageMaterial(Geometry* g) {
  Material* material = GeometryOpsOf(g)->GetMaterial(g);
  return material && SpriteIsMaterial(g, material) ? material : nullptr;
}

rnTexMap* GeometryImageMap(Geometry* g, INT32 index, rnRender* device) {
  Material* material = GeometryImageMaterial(g);
  return material ? material->Ops()->GetRenderMap(material, index, device) : nullptr;
}

void mdSprite::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  const UINT32 version = PoolOf(self)->version;
  if (version == kSpriteUnsetVersion || version < kSpriteHitTestVersion)
    static_cast<mdSprite*>(self)->SetGeomFlag(mdGEOM_N0_HIT_TEST);
}

void mdSprite::Render(Geometry* self, RenderArgs* args) {
  Geometry::Render(self, args);
  GeometryOpsOf(self)->GetMaterial(self);
}

spObjRef* mdSprite::GetMaterialRef(Geometry* self) { return &static_cast<mdSprite*>(self)->hMaterial; }

void mdSprite::Display(Geometry* self, RenderArgs* args) {
  auto* s = static_cast<mdSprite*>(self);
  rnRender* device = args ? args->renderH.get() : nullptr;
  if (!device) return;
  const rnRenderMethods* ops = device->Ops();
  ctColor old{};
  ops->SetLineColor(device, &s->wireColor, &old);
  rnTexMap* map = s->GetFlag(mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)
                      ? nullptr
                      : GeometryImageMap(s, s->textureIndex, device);
  if (map) {
    if (!args->lockObjectId) ops->SetObjectInfo(device, s->objectId);
    const SpriteStyle style = s->renderStyle == kSpriteStyleUnset ? sdSPRITE_RENDER_MASK : s->renderStyle;
    fxMat4 V;
    fxMat4Mul(s->absMat, args->viewMat, V);
    ops->RenderSprite(device, map, V.Row(3), static_cast<INT32>(style));
    if (!s->GetGeomFlag(mdGEOM_N0_HIT_TEST)) SpritePick(s, device, V);
    if (!args->lockObjectId) ops->SetObjectInfo(device, 0);
  }
  ops->SetLineColor(device, &old, nullptr);
}

void mdSprite::GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4*, const fxMat4* vmat,
                               INT32* bounds) {
  if (!bounds) return;
  bounds[0] = bounds[1] = 30000;
  bounds[2] = bounds[3] = -30000;
  if (!renderH || !vmat) return;
  rnTexMap* map = GeometryImageMap(self, 0, renderH);
  if (!map) return;
  const rnRenderMethods* ops = renderH->Ops();
  REAL p[3];
  ops->ProjectPointNoClip(renderH, 3, 0, vmat->Row(3), p);
  REAL view[6] = {};
  ops->GetViewBounds(renderH, view);
  if (view[2] >= p[2]) return;
  const int64_t w = std::max<INT32>(map->txWidth, kSpriteMinSide);
  const int64_t h = std::max<INT32>(map->txHeight, kSpriteMinSide);
  const int64_t left = int64_t{fxRectTruncate(p[0])} - w / 2;
  const int64_t top = int64_t{fxRectTruncate(p[1])} - h / 2;
  bounds[0] = ImageSaturate(left);
  bounds[1] = ImageSaturate(top);
  bounds[2] = ImageSaturate(left + w);
  bounds[3] = ImageSaturate(top + h);
}

const GeometryMethods* mdSprite::Methods() {
  static const GeometryMethods* table = [] {
    GeometryMethods t = *Geometry::Methods();
    t.Load = Load;
    t.Render = Render;
    t.GetMaterialRef = GetMaterialRef;
    t.Display = Display;
    t.GetRenderBounds = GetRenderBounds;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* mdSpriteClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(mdSprite::Methods()), "mdSprite", "Geometry",
                               sizeof(mdSprite), &CLSID_mdSprite);
    return self;
  }();
  return cls;
}

BOOL IsSprite(const spHandle* object) { return object && object->IsA(mdSpriteClass()); }
