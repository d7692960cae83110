// The sub-map unit: its table and descriptor, its box sized from its
// material's first map, and the map cut out of its parent's texture.
#include "frame/auSubMap.h"

#include <string>

#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/objects/Object.h"
#include "core/picture/TexCodec.h"
#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/SubMap.h"
#include "core/texture/rnTexMap.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/frEditRecorder.h"

namespace sub_map {

// The message that sets the unit's material; its data is the material unit.
constexpr INT32 kMsgMaterial = 9;
// A unit name with "Mat" appended fits in this many characters.
constexpr size_t kMaterialNameChars = 63;

const auActBoxMethods* Base() { return auActBox::Methods(); }

// The class runs the action box's Init before this one.
void Init(spHandle* handle) {
  auto* self = static_cast<auSubMap*>(handle);
  self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS);
}

// The geometry unit's copy: the corners are taken as they are, not
// recomputed from the cube.
spHandle* Copy(spHandle* handle, CopyArgs* args) {
  spHandle* made = auGeometry::Methods()->Copy(handle, args);
  if (made && made != handle) static_cast<auSubMap*>(made)->editLevel = geoObjectEdit;
  return made;
}

// Only the geometry record: a sub-map has no hider list.
INT32 Read(frObject* object, ReadArgs* args) { return auGeometry::Methods()->Read(object, args); }

INT32 GetRenderStyle(auGeometry* geometry) {
  SubMap* sub = static_cast<auSubMap*>(geometry)->GetMdSubMap();
  return sub ? static_cast<INT32>(sub->renderStyle) : 0;
}

void SetRenderStyle(auGeometry* geometry, INT32 style) {
  if (SubMap* sub = static_cast<auSubMap*>(geometry)->GetMdSubMap())
    sub->renderStyle = static_cast<SubMapStyle>(style);
}

// The box takes the size of the material's first map (32 x 32 without
// one): x from 0 to the width, y from minus the height to 0; z stays.
void SizeFromMaterial(auSubMap* self) {
  SubMap* sub = self->GetMdSubMap();
  Material* material = sub ? sub->Ops()->GetMaterial(sub) : nullptr;
  if (!material) return;
  INT32 w = auSubMapDefaultSide, h = auSubMapDefaultSide;
  if (rnTexMap* map = material->Ops()->GetNthMap(material, 0)) {
    w = map->txWidth;
    h = map->txHeight;
  }
  fxCubeBounds cube{};
  sub->Ops()->GetRelCube(sub, &cube);
  cube.minx = 0;
  cube.maxx = static_cast<REAL>(w);
  cube.miny = static_cast<REAL>(-h);
  cube.maxy = 0;
  sub->Ops()->SetRelCube(sub, &cube);
}

INT32 HandleMessage(frObject* object, INT32 message, INT32 type, INT32 part, void* data) {
  if (message != kMsgMaterial) return Base()->HandleMessage(object, message, type, part, data);
  auto* self = static_cast<auSubMap*>(object);
  auto* material = static_cast<auMaterial*>(data);
  if (material != self->GeoOps()->GetMaterial(self)) {
    frEditGroup group(frObject::EditHistoryOf(self));
    if (auto change = FrameEditRecorder().MaterialChange) change(self, material);
  }
  SizeFromMaterial(self);
  return 0;
}

// A new material named after the unit with "Mat" appended, put into the
// pool with undo, with one blank 32-bit map of width x height texels.
auMaterial* NewMaterial(auSubMap* self, INT32 width, INT32 height) {
  auObject* unit =
      auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, PoolOf(self), nullptr);
  if (!unit) return nullptr;
  auto* material = static_cast<auMaterial*>(unit);
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  std::string full = name;
  if (full.size() > kMaterialNameChars - 3) full.resize(kMaterialNameChars - 3);
  full += "Mat";
  material->Ops()->SetName(material, full.c_str());
  attachInfo nowhere{nullptr, nullptr};
  material->Ops()->UIAttach(material, &nowhere);
  rnTexMap* map = NewTexMap(PoolOf(self), width, height, 32);
  if (!map) return material;
  if (auto attach = FrameEditRecorder().AttachMap)
    attach(material, map, nullptr, 0, TRUE);
  else
    map->vtbl->Release(map);
  return material;
}

// The scale goes into the geometry first, so that the box's size is its
// size in texels. A side of the truncated box that is 0 or less, or longer
// than the largest map allowed, raises 4: no material or map is made then.
rnTexMap* GetParentMap(auSubMap* self) {
  self->GeoOps()->UIHSetScaleIdent(self);
  SubMap* sub = self->GetMdSubMap();
  if (!sub) return nullptr;
  if (!self->GeoOps()->GetMaterial(self)) {
    fxCubeBounds cube{};
    sub->Ops()->GetRelCube(sub, &cube);
    const double w = static_cast<double>(cube.maxx) - cube.minx,
                 h = static_cast<double>(cube.maxy) - cube.miny;
    const INT32 largest = 1 << TexSizeLog2(spHandle::GetSpInstance(self), 0x7FFFFFFF);
    if (!(w >= 1 && h >= 1 && w < largest + 1.0 && h < largest + 1.0)) {
      exTHROW(exErrInvalidParam);
      return nullptr;
    }
    auMaterial* material = NewMaterial(self, static_cast<INT32>(w), static_cast<INT32>(h));
    if (!material) return nullptr;
    frEditGroup group(frObject::EditHistoryOf(self));
    if (auto change = FrameEditRecorder().MaterialChange) change(self, material);
  }
  sub->Ops()->GetParentTexture(sub);
  Material* own = sub->Ops()->GetMaterial(sub);
  return own ? own->Ops()->GetNthMap(own, sub->textureIndex) : nullptr;
}

}  // namespace sub_map

const auSubMapMethods* auSubMap::Methods() {
  namespace sm = sub_map;
  static const auSubMapMethods* table = [] {
    auSubMapMethods t{};
    static_cast<auActBoxMethods&>(t) = *auActBox::Methods();
    t.Init = sm::Init;
    t.Copy = sm::Copy;
    t.Read = sm::Read;
    t.HandleMessage = sm::HandleMessage;
    t.GetRenderStyle = sm::GetRenderStyle;
    t.SetRenderStyle = sm::SetRenderStyle;
    t.GetParentMap = sm::GetParentMap;
    return MakeStaticTable(t);
  }();
  return table;
}

SubMap* auSubMap::GetMdSubMap() const {
  spHandle* engine = itsMdObj;
  return engine && IsSubMap(engine) ? static_cast<SubMap*>(engine) : nullptr;
}

spClass* auSubMapClass() {
  static spClass* cls =
      auClass::Create(auSubMap::Methods(), "auSubMap", "auActBox", "SubMap", sizeof(auSubMap));
  return cls;
}
