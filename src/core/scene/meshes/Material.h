// Material: the asset a geometry draws with. An ordered list of texture maps
// (chained through each map's next) and, parallel to it, one lighting
// attribute record per map (core/render/mdMaterialAttrs.h). Here: the
// class struct, its ten operations after Object's 44 in slot order, and the
// descriptors of Material and _Logo.
#pragma once

#include <cstddef>

#include "core/objects/Object.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/render/rnPolyList.h"
#include "core/render/rnRender.h"
#include "core/texture/rnTexMap.h"

struct Material;

// Material's ten operations after Object's 44, in slot order.
struct MaterialMethods : ObjectMethods {
  void (*RenderPolyList)(Material* self, rnStyle renderStyle, rnPolyList* polyList, rnRender* renderH);
  void (*SetNthMap)(Material* self, rnTexMap* mapH, INT32 n);
  rnTexMap* (*GetNthMap)(Material* self, INT32 n);
  INT32 (*GetNumMaps)(Material* self);
  void (*DetachMap)(Material* self, rnTexMap* mapH, INT32* pos);
  void (*AttachMap)(Material* self, rnTexMap* mapH, INT32 pos);
  rnTexMap* (*GetRenderMap)(Material* self, INT32 pos, rnRender* renderH);
  void (*SetBackground)(Material* self, INT32 pos, rnRender* renderH);
  void (*GetNthAttr)(Material* self, INT32 n, mdMaterialAttrs* attrs);
  void (*SetNthAttr)(Material* self, INT32 n, const mdMaterialAttrs* attrs);
};
constexpr INT32 methNumMaterial = 54;
static_assert(sizeof(MaterialMethods) == methNumMaterial * 8);
SP_SLOT_LIST(MaterialMethods, ObjectMethods, RenderPolyList, SetNthMap, GetNthMap, GetNumMaps, DetachMap,
             AttachMap, GetRenderMap, SetBackground, GetNthAttr, SetNthAttr);

// The material (48 bytes). The map list is not an owned field of the
// layout: the material disposes, copies and converts it as a list.
struct Material : Object {
  ptr32<rnTexMap> texMapH;   // the first map of the list, or null
  ptr32<uArray> attributes;  // owned: mdMaterialAttrs per map, in map order, or null

  const MaterialMethods* Ops() const { return static_cast<const MaterialMethods*>(vtbl.get()); }

  // spHandle's operations replaced.
  static void Dispose(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static void Mark(spHandle* self, MarkArgs* args);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);

  // Operations in slot order. Positions below 0 name nothing: SetNthMap,
  // AttachMap and DetachMap change nothing for them, GetNthMap answers
  // null, GetRenderMap the first map, GetNthAttr the default record.
  static void RenderPolyList(Material* self, rnStyle renderStyle, rnPolyList* polyList, rnRender* renderH);
  // Raises 4 for n other than 0 on a material without maps.
  static void SetNthMap(Material* self, rnTexMap* mapH, INT32 n);
  static rnTexMap* GetNthMap(Material* self, INT32 n);
  static INT32 GetNumMaps(Material* self);
  // pos (when given) receives the map's position; a map not in the list
  // removes nothing.
  static void DetachMap(Material* self, rnTexMap* mapH, INT32* pos);
  // Raises 4 for pos other than 0 on a material without maps.
  static void AttachMap(Material* self, rnTexMap* mapH, INT32 pos);
  // Map min(pos, count - 1); null without maps.
  static rnTexMap* GetRenderMap(Material* self, INT32 pos, rnRender* renderH);
  // Shows a 16- or 32-bit txRGB map as the device's back image at (128, 61).
  static void SetBackground(Material* self, INT32 pos, rnRender* renderH);
  static void GetNthAttr(Material* self, INT32 n, mdMaterialAttrs* attrs);
  static void SetNthAttr(Material* self, INT32 n, const mdMaterialAttrs* attrs);

  // Brings the attribute records in line with the map count: a count that
  // differs replaces them by default records; clearNotLight clears
  // maIsNotLight in every record.
  static void SyncAttrs(Material* self, BOOL clearNotLight);
  // Called by the authoring units after maps or attributes change.
  static void NotifyChanged(Material* self);

  static const MaterialMethods* Methods();
};
static_assert(sizeof(Material) == 48);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Material, texMapH) == 40 && offsetof(Material, attributes) == 44);
#pragma GCC diagnostic pop

// _LogoFlags.
enum LogoFlags : UINT32 { lofDouble = 1 };

// The logo material (56 bytes): Material's operations unchanged.
struct _Logo : Material {
  INT32 count;
  UINT32 logoFlags;  // LogoFlags
};
static_assert(sizeof(_Logo) == 56);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(_Logo, count) == 48 && offsetof(_Logo, logoFlags) == 52);
#pragma GCC diagnostic pop

// Settings that belong to authoring objects, each read through one
// accessor. Until a material's authoring unit and the authoring host's
// preferences are there, they answer what a material without them gets:
// all-zero compression options, and no preferences owner. A source
// installed here (tests, the authoring side) answers instead; null restores
// the plain answer.
typedef void (*MaterialCompressOptionsSource)(Material* self, rnCompressOptions* options);
typedef BOOL (*MaterialPrefsOwnerSource)(Material* self);
void SetMaterialCompressOptionsSource(MaterialCompressOptionsSource source);
void SetMaterialPrefsOwnerSource(MaterialPrefsOwnerSource source);
// The compression options of the material's authoring unit.
void MaterialCompressOptions(Material* self, rnCompressOptions* options);
// Whether the host is an authoring host whose preferences owner is set.
BOOL MaterialHostHasPrefsOwner(Material* self);

// The descriptor of Material ({2EF227B2-11AA-11D2-BA3A-0060081AEDA8}, 48
// bytes, super Object), built on first use.
spClass* MaterialClass();
// The descriptor of _Logo (56 bytes, super Material). It carries no class
// identifier, as the class list registers it; the logo's own identifier
// would be {FFFA8A00-226F-11D3-BDF1-0090272A6D8E}.
spClass* LogoClass();
