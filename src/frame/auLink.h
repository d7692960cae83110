// auLink, the authoring unit of the engine's Link: a bone that moves the
// vertices of the mesh it hangs under. The link directly under a mesh unit
// is that mesh's proxy link; further links hang under links. Each link keeps
// its weighted vertices (the engine link's fractional vertices, selection
// kind 6) and two radii around the bone from which automatic weights are
// computed. Its table is auGeometry's with the link's replacements, followed
// by its own operations (auLinkMethods). The mesh side of bone weights is in
// auPolyBones.cpp.
#pragma once

#include <cstddef>

#include "core/math/fxCubeBounds.h"
#include "core/math/fxVect3.h"
#include "frame/auGeometry.h"
#include "frame/contribInfo.h"

struct Link;
struct auLink;
struct auPolyBase;
struct frSelect;

// The radius a new link gets; while the inside radius still holds it, the
// radius counts as never set by the user (AutoSetRadius).
constexpr REAL auLinkInitialInsideRadius = 25.1234f;
constexpr REAL auLinkInitialOutsideRadius = 50.0f;
constexpr REAL auLinkInitialFalloff = 2.0f;
// Update reasons of the link unit: its vertex list changed (27), one of its
// weights changed (26).
constexpr INT32 auUpdLinkVerts = 27;
constexpr INT32 auUpdLinkWeight = 26;
// A contribution at or below this counts as none.
constexpr REAL auLinkMinContrib = 0.00001f;
// The messages the link unit shows through the application.
constexpr const CHAR* auLinkNeedsObjectEditMessage = "Needs to be in Object Edit: %s";
constexpr const CHAR* auLinkChoosePolyMessage = "Please choose the Poly Object the MorphLink belongs to";

// The argument record of the link-vertex operations (16 bytes). Only type 6
// (a fractional vertex, selection kind 6) is acted on.
struct mdLinkVert {
  INT32 type;
  INT32 index;   // position in the fractional list; -1 appends
  INT32 offset;  // vertex index x 3
  REAL fraction;
};
static_assert(sizeof(mdLinkVert) == 16);
static_assert(offsetof(mdLinkVert, index) == 4 && offsetof(mdLinkVert, offset) == 8 &&
              offsetof(mdLinkVert, fraction) == 12);

// An element of the list HookUpBonesToVert fills (8 bytes).
struct boneContrib {
  ptr32<auLink> link;
  REAL contrib;
};
static_assert(sizeof(boneContrib) == 8 && offsetof(boneContrib, contrib) == 4);

// An element of the list HGetVertContributions fills (8 bytes).
struct vertContrib {
  REAL contrib;
  ptr32<auLink> link;
};
static_assert(sizeof(vertContrib) == 8 && offsetof(vertContrib, link) == 4);

// The link unit's own operations after auGeometry's, in slot order.
struct auLinkMethods : auGeometryMethods {
  void (*HComputeVertBounds)(auLink* self, INT32 numVerts, const REAL* verts);
  void (*ComputeVertBounds)(auLink* self, INT32 numSrcVerts, const REAL* srcVerts);
  void (*FindVertOffset)(auLink* self, INT32 value, frSelect* sList);
  void (*HFindVertOffset)(auLink* self, INT32 value, frSelect* sList);
  auPolyBase* (*GetOwnerPoly)(auLink* self);
  void (*InsertLinkVert)(auLink* self, mdLinkVert* lv);
  void (*RemoveLinkVert)(auLink* self, mdLinkVert* lv);
  void (*AdjustOffset)(auLink* self, INT32 vertOffset, INT32 inc);
  void (*SetLinkVert)(auLink* self, mdLinkVert* lv);
  void (*GetLinkVert)(auLink* self, mdLinkVert* lv);
  void (*UpdatePolyBounds)(auLink* self);
  void (*HUINormalizeLinkVerts)(auLink* self, auPolyBase* itsPoly);
  void (*HBindXform)(auLink* self);
  void (*HGetVertContributions)(auLink* self, uArray** list, const fxVect3* worldPoint, REAL range);
  void (*UISetLinkVert)(auLink* self, mdLinkVert* lv);
  void (*UIAddLinkVert)(auLink* self, mdLinkVert* lv);
  frSelect* (*GetVertContributionsList)(auLink* self);
  REAL (*GetPolyIndexContribution)(auLink* self, INT32 index);
  BOOL (*FindClosestContribution)(auLink* self, contribInfo* test, REAL* error);
  void (*BindXform)(auLink* self);
  void (*SetLinkToPolyXform)(auLink* self, const fxMat4* mat);
  void (*GetBoundXform)(auLink* self, fxMat4* mat);
  REAL (*DistanceFromBone)(auLink* self, const fxVect3* testPoint);
  void (*HookUpBonesToVert)(auLink* self, INT32 vertOffset, const fxVect3* testPt, INT32 level,
                            uArray** links);
  void (*HClearContrib)(auLink* self);
  void (*AutoSetRadius)(auLink* self);
  void (*AdjustSwap)(auLink* self, INT32 vert0, INT32 vert1);
};
constexpr INT32 methNumauLinkOwn = 27;
static_assert(sizeof(auLinkMethods) == sizeof(auGeometryMethods) + methNumauLinkOwn * 8);
SP_SLOT_LIST(auLinkMethods, auGeometryMethods, HComputeVertBounds, ComputeVertBounds, FindVertOffset,
             HFindVertOffset, GetOwnerPoly, InsertLinkVert, RemoveLinkVert, AdjustOffset, SetLinkVert,
             GetLinkVert, UpdatePolyBounds, HUINormalizeLinkVerts, HBindXform, HGetVertContributions,
             UISetLinkVert, UIAddLinkVert, GetVertContributionsList, GetPolyIndexContribution,
             FindClosestContribution, BindXform, SetLinkToPolyXform, GetBoundXform, DistanceFromBone,
             HookUpBonesToVert, HClearContrib, AutoSetRadius, AdjustSwap);

struct auLink : auGeometry {
  fxCubeBounds contribBounds;  // bounds of contribArray's points, link space
  ptr32<uArray> contribArray;  // owned: contribInfo, or null
  REAL falloff;                // exponent of the weight curve
  REAL insideRadius;           // full weight within it around the bone
  REAL outsideRadius;          // no weight beyond it
  BOOL notBone;                // not a segment of its parent's bone (not written)
  fxVect3 hitPoints[2];        // the inside and outside radius handles, link space
  BOOL compress;               // the engine stores its weights as 16-bit values

  const auLinkMethods* LinkOps() const { return static_cast<const auLinkMethods*>(vtbl.get()); }
  // auGeometry's table with the link's replacements, then its own.
  static const auLinkMethods* Methods();

  // The edited engine Link, or null.
  Link* GetMdLink() const;

  // TRUE for a unit of class auLink or a subclass.
  static BOOL IsLink(const frObject* object);
};
static_assert(sizeof(auLink) == 356);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auLink, contribBounds) == 284 && offsetof(auLink, contribArray) == 308 &&
              offsetof(auLink, falloff) == 312 && offsetof(auLink, insideRadius) == 316 &&
              offsetof(auLink, outsideRadius) == 320 && offsetof(auLink, notBone) == 324 &&
              offsetof(auLink, hitPoints) == 328 && offsetof(auLink, compress) == 352);
#pragma GCC diagnostic pop

// The descriptor ("auLink" under "auGeometry", editing "Link", 356 bytes),
// built on first use; the class registry names it.
spClass* auLinkClass();

// The engine link's settings from its unit (the scene model's link source,
// installed by the composition root): FALSE when the link has no unit.
struct LinkUnitSettings;
BOOL auLinkUnitSource(Link* link, LinkUnitSettings* settings);
