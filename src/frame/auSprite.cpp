// The sprite unit: its name, its material and render style messages and the
// picture loaded as its material.
#include "frame/auSprite.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/objects/Object.h"
#include "core/render/rnRender.h"
#include "core/scene/world/mdSprite.h"
#include "frame/auClassOps.h"
#include "frame/auViewNames.h"
#include "frame/frEditRecorder.h"

namespace sprite_unit {

const auGeometryMethods* Base() { return auGeometry::Methods(); }

// The flag is ORed into the flags already set, so the others survive. Init and Read both come
// through here.
void ShowVerts(auSprite* self) { self->SetObjFlags(self->GetObjFlags() | mdOBJ_SHOWVERTS); }

// The file's name without folder and extension.
std::string FileTitle(const CHAR* path) {
  // The folder goes first, so a dot in a folder name cannot pass for the start of an extension:
  // "a.b/hero" gives "hero". Only the last extension is cut, so "hero.walk.png" gives "hero.walk",
  // and a leading dot is kept, so ".png" stays ".png".
  std::string name = path;
  const size_t slash = name.find_last_of("\\/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace sprite_unit

const auSpriteMethods* auSprite::Methods() {
  static const auSpriteMethods* table = [] {
    auSpriteMethods t{};
    // The geometry table is copied before the slots below are replaced; copied later, it would
    // overwrite them. Slots not named here keep the geometry unit's operation.
    static_cast<auGeometryMethods&>(t) = *auGeometry::Methods();
    t.Init = Init;
    t.Read = Read;
    t.HandleMessage = HandleMessage;
    t.UniqueName = UniqueName;
    t.GetRenderStyle = GetRenderStyle;
    t.SetRenderStyle = SetRenderStyle;
    t.LoadTexture = LoadTexture;
    return MakeStaticTable(t);
  }();
  return table;
}

mdSprite* auSprite::GetMdSprite() const {
  // Callers must test for null: it is the answer both without an engine object and with one that
  // is not a sprite.
  spHandle* engine = itsMdObj;
  return engine && IsSprite(engine) ? static_cast<mdSprite*>(engine) : nullptr;
}

void auSprite::Init(spHandle* self) { sprite_unit::ShowVerts(static_cast<auSprite*>(self)); }

INT32 auSprite::Read(frObject* self, ReadArgs* args) {
  const INT32 result = sprite_unit::Base()->Read(self, args);
  // Set after the base read, so the flag holds whatever flags the record brought; the base's
  // result is passed on unchanged.
  sprite_unit::ShowVerts(static_cast<auSprite*>(self));
  return result;
}

INT32 auSprite::HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                              void* messageData) {
  auto* sprite = static_cast<auSprite*>(self);
  if (messageType == auMsgSetMaterial) {
    auto* material = static_cast<auMaterial*>(messageData);
    if (material == sprite->GeoOps()->GetMaterial(sprite)) return 0;
    // Without a recorder callback the material stays as it was, and the message still answers 0.
    if (auto change = FrameEditRecorder().MaterialChange) change(sprite, material);
    return 0;
  }
  if (messageType == auMsgSetRenderStyle) {
    if (!messageData) return 0;
    // The message carries a material style, which is reduced here to one of the sprite's two
    // styles. The default case returns early, so no update is sent for it.
    switch (*static_cast<const INT32*>(messageData)) {
      case mdMAT_FLATSHADE:
      case mdMAT_MAP:
      case mdMAT_PROJ:
      case mdMAT_WIREFRAME:
      case mdMAT_ORIENTSHADE:
        sprite->GeoOps()->SetRenderStyle(sprite, sdSPRITE_RENDER_COPY);
        break;
      case mdMAT_MASK_MAP:
      case mdMAT_MASK_PROJ:
        sprite->GeoOps()->SetRenderStyle(sprite, sdSPRITE_RENDER_MASK);
        break;
      default:
        return 0;
    }
    sprite->Ops()->SendUpdate(sprite, 3, 0);
    return 0;
  }
  return sprite_unit::Base()->HandleMessage(self, messageType, subType, subPart, messageData);
}

void auSprite::UniqueName(auObject* self) {
  CHAR name[kIdentSize];
  std::snprintf(name, sizeof name, "%s%d", "Sprite", auNextViewNameCount());
  self->Ops()->SetName(self, name);
}

INT32 auSprite::GetRenderStyle(auGeometry* self) {
  mdSprite* sprite = static_cast<auSprite*>(self)->GetMdSprite();
  return sprite ? static_cast<INT32>(sprite->GetRenderStyle()) : 0;
}

void auSprite::SetRenderStyle(auGeometry* self, INT32 style) {
  // The number is cast without a range check: pass a SpriteStyle value, not the material style
  // that message 10 carries.
  if (mdSprite* sprite = static_cast<auSprite*>(self)->GetMdSprite())
    sprite->SetRenderStyle(static_cast<SpriteStyle>(style));
}

void auSprite::LoadTexture(auSprite* self, const CHAR* path) {
  if (!path || !*path) return;
  auObject* unit =
      auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, PoolOf(self), nullptr);
  if (!unit) return;
  auto* material = static_cast<auMaterial*>(unit);
  material->UnitOps()->AddBlObj(material);
  material->MatOps()->LoadTexture(material, path, FALSE);
  material->Ops()->SetName(material, sprite_unit::FileTitle(path).c_str());
  material->Ops()->SetFilename(material, path);
  // Assigned last, so the sprite receives a material already loaded and named. This calls the
  // geometry operation directly, not MaterialChange as message 9 does.
  self->GeoOps()->SetMaterial(self, material);
}

spClass* auSpriteClass() {
  static spClass* cls =
      auClass::Create(auSprite::Methods(), "auSprite", "auGeometry", "mdSprite", sizeof(auSprite));
  return cls;
}
