// auWing, the authoring unit of the engine's Wing, the winged-edge
// subdivision mesh. The unit edits level 0 (the control mesh, the only level
// stored) by vertices, edges and faces with undo, grows and converts
// selections along the mesh's rings, hit-tests edges and faces, turns a poly
// unit into a wing and can make the first subdivision level the new control
// mesh. Every edit first drops the derived levels (ForceRebuild); the engine
// builds them again when it draws. Its table is auPolyBase's with the
// wing's replacements, followed by its own operations (auWingMethods). The
// conversions between poly and wing units are in auWingConvert.cpp.
#pragma once

#include <cstddef>

#include "core/render/ctColor.h"
#include "frame/auPolyBase.h"

struct Wing;
struct auWing;
struct auPoly;
struct auPolyMethods;

// A poly unit of more triangles than this is not turned into a wing.
constexpr INT32 auWingMaxPolys = 10000;
// A face ring longer than a polygon record holds, or one that meets an edge
// twice, is corrupt: a file holding one is refused with error 12.
constexpr INT32 auWingMaxFaceCorners = auMaxPolyCorners;
// A face hit wins over an edge hit only this much nearer.
constexpr REAL auWingEdgePreference = 10.0f;

// The wing unit's own operations after auPolyBase's, in slot order.
struct auWingMethods : auPolyBaseMethods {
  void (*UIPolyToWing)(auWing* self, auPoly* poly);
  void (*UISetRenderStyle)(auWing* self, INT32 style);
  void (*UISetTexFilterType)(auWing* self, INT32 type);
  INT32 (*GetNumEdges)(auWing* self);
  BOOL (*RayInEdges)(auWing* self, const auRay* ray, GeomHit* hitRec, REAL tolerance);
  void (*GetFaceNormal)(auWing* self, INT32 face, fxVect3* normal);
  void (*RemoveFlatEdges)(auWing* self, REAL tolerance);
  void (*ForceRebuild)(auWing* self);
  void (*PromoteLOD)(auWing* self);
};
constexpr INT32 methNumauWingOwn = 9;
static_assert(sizeof(auWingMethods) == sizeof(auPolyBaseMethods) + methNumauWingOwn * 8);
SP_SLOT_LIST(auWingMethods, auPolyBaseMethods, UIPolyToWing, UISetRenderStyle, UISetTexFilterType,
             GetNumEdges, RayInEdges, GetFaceNormal, RemoveFlatEdges, ForceRebuild, PromoteLOD);

struct auWing : auPolyBase {
  ctColor vertColor;  // colour of the vertex marks (not written); hides auPolyBase's
  INT32 lastLOD;      // the engine's LodDepth kept while the splay layout is edited (not written)
  REAL lastDetail;    // the engine's detail kept while the splay layout is edited

  const auWingMethods* WingOps() const { return static_cast<const auWingMethods*>(vtbl.get()); }
  // auPolyBase's table with the wing's replacements, then its own.
  static const auWingMethods* Methods();

  // The edited engine Wing, or null.
  Wing* GetMdWing() const;

  // TRUE for a unit of class auWing or a subclass.
  static BOOL IsWing(const frObject* object);
};
static_assert(sizeof(auWing) == 332);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auWing, vertColor) == 320 && offsetof(auWing, lastLOD) == 324 &&
              offsetof(auWing, lastDetail) == 328);
#pragma GCC diagnostic pop

// The descriptor ("auWing" under "auPolyBase", editing "Wing", 332 bytes),
// built on first use; the class registry names it.
spClass* auWingClass();

// Puts the poly unit's conversion from a wing (UIWingToPoly,
// auWingConvert.cpp) into the poly unit's table.
void auPolyWingSlots(auPolyMethods& t);
// The wing's conversion from a poly unit (auWingConvert.cpp).
void auWingPolyToWing(auWing* self, auPoly* poly);
