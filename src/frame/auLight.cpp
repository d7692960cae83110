// The light unit: defaults, handles, colour and the model's light list.
#include "frame/auLight.h"

#include <cmath>
#include <cstddef>

#include "core/kernel/auClass.h"
#include "core/math/fxRect.h"
#include "core/render/rnRender.h"
#include "core/scene/world/Light.h"
#include "frame/auFindRecord.h"
#include "frame/auModel.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace light_unit {

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// A handle's index here is also its part number in selections and in UITransformPart, so the order
// of the point arrays must stay the same in both places.
constexpr INT32 kHandles = 6;

// The handle points of the light's handle record that are present.
struct Handles {
  fxVect3 point[kHandles];
  BOOL present[kHandles];
};

// Takes the positions from the engine light's computed geometry and the presence from its
// attributes. A spotlight with falloff off and noFalloffDist 0 has handles 0, 2, 3, 4 and 5; a
// plain light with falloff on has only handle 0.
void ReadHandles(Light* light, Handles* h) {
  mdLightGeom geom;
  light->Ops()->GetLightGeom(light, &geom);
  const mdLightAttributes& a = light->lightAttrs;
  const BOOL spot = a.shadeSpotlight != 0;
  const REAL* points[kHandles] = {geom.falloffPoint, geom.noFalloffPoint, geom.spotEdge,
                                  geom.falloffEdge,  geom.spotEdgeMirror, geom.falloffEdgeMirror};
  const BOOL present[kHandles] = {a.shadeFalloff || spot, a.noFalloffDist > 0.00001f, spot, spot, spot, spot};
  for (INT32 i = 0; i < kHandles; ++i) {
    for (INT32 k = 0; k < 3; ++k) h->point[i][k] = points[i][k];
    h->present[i] = present[i];
  }
}

// The descriptor of the whole attribute record of the engine light.
moPropId AttributesProp(Light* light) {
  // Names the attributes by their offset and size inside the engine light, so one property change
  // carries the whole record. The data passed with it must therefore be a complete
  // mdLightAttributes.
  moPropId id{};
  id.handle = light;
  id.offset = static_cast<UINT32>(offsetof(Light, lightAttrs));
  id.size = sizeof(mdLightAttributes);
  id.type = moptSimple;
  return id;
}

// Closes the colour message's undo group, also when an edit raises.
struct ColorEditGroup {
  UndoHistory* history;
  ~ColorEditGroup() { FrameEditRecorder().EndGroup(history); }
};

}  // namespace light_unit

const auGeometryMethods* auLight::Methods() {
  static const auGeometryMethods* table = [] {
    auGeometryMethods t = *auGeometry::Methods();
    t.Init = Init;
    t.Copy = Copy;
    t.Read = Read;
    t.HandleMessage = HandleMessage;
    t.SendUpdate = SendUpdate;
    t.Find = Find;
    t.UITransformPart = UITransformPart;
    t.UITransformMemoPart = UITransformMemoPart;
    t.SetEditLevel = SetEditLevel;
    t.UnRegisterGeom = UnRegisterGeom;
    t.RegisterGeom = RegisterGeom;
    return MakeStaticTable(t);
  }();
  return table;
}

// Gives null when there is no engine object or it is not a Light, so callers test the result
// before they touch any attributes.
Light* auLight::GetMdLight() const {
  spHandle* engine = itsMdObj;
  return engine && engine->IsAFast(LightClass()) ? static_cast<Light*>(engine) : nullptr;
}

void auLight::Init(spHandle* handle) {
  auto* self = static_cast<auLight*>(handle);
  if (Light* light = self->GetMdLight()) {
    mdLightAttributes& a = light->lightAttrs;
    a.shadeNormals = TRUE;
    a.shadeFalloff = FALSE;
    a.shadeSpotlight = FALSE;
    a.color[0] = a.color[1] = a.color[2] = 1.0f;
    a.brightness = 1.0f;
    a.falloffDist = 1000.0f;
    a.SpotAngle = 45.0f;
    a.SpotFalloffAngle = 10.0f;
  }
  // The edit level is set before the flag because this unit's SetEditLevel clears mdOBJ_SHOWVERTS
  // for any level but geoSubEdit; in the other order the flag would be lost.
  self->GeoOps()->SetEditLevel(self, geoObjectEdit);
  self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS);
}

spHandle* auLight::Copy(spHandle* self, CopyArgs* args) {
  spHandle* made = light_unit::Base()->Copy(self, args);
  if (made) {
    auto* copy = static_cast<auGeometry*>(made);
    copy->GeoOps()->SetEditLevel(copy, geoObjectEdit);
  }
  return made;
}

INT32 auLight::Read(frObject* object, ReadArgs* args) {
  const INT32 result = light_unit::Base()->Read(object, args);
  auto* self = static_cast<auLight*>(object);
  self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS);
  // The bounds are computed only after the geometry unit has read the record, so they follow what
  // was loaded.
  self->GeoOps()->ComputeBounds(self);
  return result;
}

INT32 auLight::HandleMessage(frObject* object, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData) {
  auto* self = static_cast<auLight*>(object);
  Light* light = self->GetMdLight();
  if (messageType != auMsgSetColor || !light || !messageData)
    return light_unit::Base()->HandleMessage(object, messageType, subType, subPart, messageData);
  UndoHistory* history = frObject::EditHistoryOf(self);
  FrameEditRecorder().BeginGroup(history);
  // The closer is destroyed after the return expression has run, so the property change and the
  // geometry unit's own handling of the message fall in the same undo group.
  light_unit::ColorEditGroup closer{history};
  const auto* rgb = static_cast<const UINT8*>(messageData);
  // Works on a copy, so the light still holds its old values when UISetProp makes the change.
  mdLightAttributes attrs = light->lightAttrs;
  // The factor is 1/255: a byte of 255 becomes 1.0 and 128 about 0.502. The message data must hold
  // at least three bytes.
  for (INT32 k = 0; k < 3; ++k) attrs.color[k] = rgb[k] * 0.00392156862745098f;
  moPropId id = light_unit::AttributesProp(light);
  self->Ops()->UISetProp(self, &id, &attrs, frUpdPropChanged);
  return light_unit::Base()->HandleMessage(object, messageType, subType, subPart, messageData);
}

// A property change is announced first as frUpdChanged through the object's table, which comes
// back here with that reason and goes straight on. The original reason then goes to frObject's
// function directly, not through the geometry unit's table.
void auLight::SendUpdate(frObject* self, INT32 reason, INT32 parm) {
  if (reason == frUpdPropChanged) self->Ops()->SendUpdate(self, frUpdChanged, parm);
  frObject::SendUpdate(self, reason, parm);
}

// In sub edit, picks handles by projecting each present one to the screen and testing it against
// the record's rectangle. A point find keeps only the nearest hit, while a bound find collects
// them all. Other finds, and lights at other edit levels, go to the geometry unit.
void auLight::Find(auObject* object, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect) {
  auto* self = static_cast<auLight*>(object);
  const BOOL pickFind = findHow == FIND_SUBPART_BY_BOUND || findHow == FIND_SUBPART_BY_2D_POINT;
  Light* light = self->GetMdLight();
  auto* rec = static_cast<auFindRecord*>(findData);
  if (self->editLevel != geoSubEdit || !pickFind || !rec || !findInfo || !theSelect || !light) {
    light_unit::Base()->Find(object, findHow, findData, findInfo, theSelect);
    return;
  }
  rnRender* render = rec->render;
  // A selection of another part kind finds nothing here and is not passed on to the geometry unit.
  if (theSelect->entry.kind != kPartVertex || !render) return;
  light_unit::Handles handles;
  light_unit::ReadHandles(light, &handles);
  fxMat4 world, toView;
  self->GeoOps()->GetWorldMatrix(self, &world);
  fxMat4Mul(world, rec->viewMat, toView);
  INT32 count = 0;
  frSelect* last = theSelect;
  for (INT32 index = 0; index < light_unit::kHandles; ++index) {
    if (!handles.present[index]) continue;
    fxVect3 p;
    REAL screen[3];
    fxVect3Transform(toView, handles.point[index], p);
    if (!render->Ops()->ProjectPoint(render, 3, 0, p, screen) || !PointInRectF(screen, rec->rect)) continue;
    const SelectKey entry{self, kPartVertex, index, 0, 0};
    if (findHow == FIND_SUBPART_BY_2D_POINT) {
      // A spotlight has handle 0 even with falloff off; a bound find can still take it then, but a
      // point find passes over it.
      if (index == 0 && !light->lightAttrs.shadeFalloff) continue;
      // The comparison is strict, so of two handles at equal depth the one with the lower index
      // stays. The best depth lives in the caller's record, so a nearer hit already noted there
      // also wins.
      if (!(screen[2] < rec->bestDepth)) continue;
      rec->bestDepth = screen[2];
      theSelect->SetEntry(entry);
    } else if (count == 0 && theSelect->entry.index == -1) {
      theSelect->SetEntry(entry);
    } else {
      last = new frSelect(last);
      last->SetEntry(entry);
    }
    ++count;
  }
  // With no hit, findInfo is left as the caller set it.
  if (count > 0) *findInfo = 1;
}

// Drags one handle by changing the engine light directly, without recording undo here;
// UITransformMemoPart is what records the values from before the drag.
void auLight::UITransformPart(auObject* object, INT32 subType, INT32 subPart, XformRec* xform) {
  auto* self = static_cast<auLight*>(object);
  Light* light = self->GetMdLight();
  if (!xform || xform->xformHow == howXForm_DOFInc || subType != kPartVertex || !light) {
    light_unit::Base()->UITransformPart(object, subType, subPart, xform);
    return;
  }
  if (xform->xformHow != howXForm_Matrix4 || !xform->xformWhere) return;
  if (subPart < 0 || subPart >= light_unit::kHandles) return;
  mdLightGeom geom;
  light->Ops()->GetLightGeom(light, &geom);
  // Handles 4 and 5 move as 2 and 3, from the point on the positive x side.
  const REAL* points[light_unit::kHandles] = {geom.falloffPoint, geom.noFalloffPoint, geom.spotEdge,
                                              geom.falloffEdge,  geom.spotEdge,       geom.falloffEdge};
  fxVect3 point, world, moved, local;
  for (INT32 k = 0; k < 3; ++k) point[k] = points[subPart][k];
  // The matrix applies in world space, so the point goes to world, is moved, and comes back to the
  // light's own space, where the setters take their distances.
  self->GeoOps()->XFormToWorld(self, &point, &world);
  fxVect3Transform(*static_cast<const fxMat4*>(xform->xformWhere.get()), world, moved);
  self->GeoOps()->XFormFromWorld(self, &moved, &local);
  const REAL range = geom.range;
  // Handles 0 and 1 are measured along local z, the edge handles along local x. For a light at the
  // origin without rotation or scale, whose spotEdge has x 3, a move of +1 in x passes 4 for
  // handle 2 and for handle 4 alike.
  switch (subPart) {
    case 0:
      light->Ops()->SetFalloffDist(light, local[2]);
      break;
    case 1:
      light->Ops()->SetNoFalloffDist(light, local[2]);
      break;
    case 2:
    case 4:
      light->Ops()->SetSpotAngleDist(light, range, local[0]);
      break;
    // The range check above leaves only handles 3 and 5 for this case.
    default:
      light->Ops()->SetSpotFalloffDist(light, range, local[0]);
      break;
  }
  self->Ops()->SendUpdate(self, frUpdChanged, 0);
}

// The record before the drag is kept by a property change to the values
// the record already has: it changes nothing now, and undoing it puts
// those values back over whatever the drag made of them.
INT32 auLight::UITransformMemoPart(auObject* object, INT32 subType, INT32 subPart) {
  auto* self = static_cast<auLight*>(object);
  Light* light = self->GetMdLight();
  if (subType != kPartVertex || !light)
    return light_unit::Base()->UITransformMemoPart(object, subType, subPart);
  const mdLightAttributes before = light->lightAttrs;
  moPropId id = light_unit::AttributesProp(light);
  self->Ops()->UISetProp(self, &id, &before, frUpdPropChanged);
  self->Ops()->SetDirtyFlag(self, TRUE);
  return 0;
}

void auLight::SetEditLevel(auGeometry* self, INT32 level) {
  light_unit::Base()->SetEditLevel(self, level);
  // The flags are read after the geometry unit has set the level, so changes it makes to them are
  // kept and only mdOBJ_SHOWVERTS is decided here.
  const UINT32 flags = self->GetObjFlags();
  self->SetObjFlags(level == geoSubEdit ? flags | mdOBJ_SHOWVERTS
                                        : flags & ~static_cast<UINT32>(mdOBJ_SHOWVERTS));
}

void auLight::UnRegisterGeom(auGeometry* self) {
  light_unit::Base()->UnRegisterGeom(self);
  if (auModel* model = auModel::AsModel(self->GeoOps()->GetModel(self)))
    model->ModelOps()->RemoveLight(model, self);
}

// The geometry unit registers first, then the light joins the list of the model it is found in; a
// light without a model joins none. UnRegisterGeom mirrors this with RemoveLight, so the two must
// stay paired.
void auLight::RegisterGeom(auGeometry* self) {
  light_unit::Base()->RegisterGeom(self);
  if (auModel* model = auModel::AsModel(self->GeoOps()->GetModel(self)))
    model->ModelOps()->AddLight(model, self);
}

spClass* auLightClass() {
  static spClass* cls =
      auClass::Create(auLight::Methods(), "auLight", "auGeometry", "Light", sizeof(auLight));
  return cls;
}
