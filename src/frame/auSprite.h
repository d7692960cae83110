// auSprite, the authoring unit of the engine's mdSprite, a picture that
// always faces the viewer: its default name from the counter the view units
// share, its material and render style set by messages 9 and 10, and a
// picture file loaded as its material. Its table is auGeometry's with six
// operations replaced, then LoadTexture.
#pragma once

#include "frame/auGeometry.h"

struct mdSprite;
struct auSprite;

struct auSpriteMethods : auGeometryMethods {
  void (*LoadTexture)(auSprite* self, const CHAR* path);
};
constexpr INT32 methNumauSpriteOwn = 1;
static_assert(sizeof(auSpriteMethods) == sizeof(auGeometryMethods) + methNumauSpriteOwn * 8);
SP_SLOT_LIST(auSpriteMethods, auGeometryMethods, LoadTexture);

// The messages of a sprite unit.
constexpr INT32 auMsgSetMaterial = 9;      // messageData: the material unit
constexpr INT32 auMsgSetRenderStyle = 10;  // messageData: an rnStyle in its first word

struct auSprite : auGeometry {
  const auSpriteMethods* SpriteOps() const { return static_cast<const auSpriteMethods*>(vtbl.get()); }
  static const auSpriteMethods* Methods();

  mdSprite* GetMdSprite() const;

  // Both show the engine sprite's vertices (mdOBJ_SHOWVERTS); Read after
  // the geometry record.
  static void Init(spHandle* self);
  static INT32 Read(frObject* self, ReadArgs* args);
  // 9: unless it is already the material, a MaterialChangeCommand applied
  // and recorded. 10: rnStyle 0, 1, 2, 5 and 12 give sdSPRITE_RENDER_COPY,
  // 3 and 4 sdSPRITE_RENDER_MASK, each followed by update 3; other styles
  // change nothing. Others: the geometry unit.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // "Sprite" and the counter the view, camera and layer units share.
  static void UniqueName(auObject* self);
  static INT32 GetRenderStyle(auGeometry* self);
  static void SetRenderStyle(auGeometry* self, INT32 style);
  // Nothing without a path. A new material unit in the sprite's pool,
  // without parent, with its builder item, loads the picture, is named
  // after the file (no folder, no extension), keeps the path as its file
  // name and becomes the sprite's material.
  static void LoadTexture(auSprite* self, const CHAR* path);
};
static_assert(sizeof(auSprite) == 284);

// The descriptor ("auSprite" under "auGeometry", editing "mdSprite").
spClass* auSpriteClass();
