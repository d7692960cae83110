// The bone weights of mesh units: the link vertices of a vertex found
// through the mesh's link tree, the skinned positions of the vertices, weight
// moved between bones with undo, normalisation, automatic weights from bone
// ranges and from sampled contribution points, and the contribution-space
// tool that edits one vertex's weights among two or three bones on screen.
// The operations fill auPolyBase's and auPoly's tables; how a link stores
// and transforms its vertices is the link unit's (auLink.h).
#pragma once

#include <cstddef>

#include "core/math/fxVect3.h"
#include "frame/auPolyBase.h"

struct auLink;
struct auPolyMethods;

// The most links the contribution-space tool spreads a vertex over.
constexpr INT32 MAX_CONTRIB_SPACES = 4;
// The half-size of the contribution-space tool, in screen units.
constexpr REAL auContribSpaceSize = 25.0f;

// One link of the contribution-space tool (36 bytes).
struct contribVect {
  ptr32<auLink> obj;  // the link unit
  INT32 part;         // its link-vertex index
  fxVect3 origin;     // the link on the screen
  fxVect3 pos;        // the tool's corner that stands for the link
  REAL contrib;
};
static_assert(sizeof(contribVect) == 36);
static_assert(offsetof(contribVect, part) == 4 && offsetof(contribVect, origin) == 8 &&
              offsetof(contribVect, pos) == 20 && offsetof(contribVect, contrib) == 32);

// The contribution-space tool of one vertex (176 bytes).
struct contribSpace {
  INT32 index;   // the vertex
  INT32 spaces;  // links in use
  contribVect links[MAX_CONTRIB_SPACES];
  fxVect3 origin;  // the vertex on the screen
  fxVect3 pos;     // the tool's point, relative to origin
};
static_assert(sizeof(contribSpace) == 176);
static_assert(offsetof(contribSpace, links) == 8 && offsetof(contribSpace, origin) == 152 &&
              offsetof(contribSpace, pos) == 164);

// One link vertex of a mesh vertex: the link, the entry's index in its
// fractional list and the selection entry's flags word (the fraction in
// 24-bit fixed point).
struct auVertLink {
  auLink* link;
  INT32 index;
  INT32 flags;
};
// The link vertices of vertex v (HFindLinkVertOffset), largest index first.
void auPolyVertLinks(auPolyBase* self, INT32 v, auVertLink* out, INT32* count, INT32 capacity);

// Puts the bone-weight operations and the link paths of the vertex access,
// BuildAbsVertArray and ComputeBounds into the mesh unit's table.
void auPolyBaseBoneSlots(auPolyBaseMethods& t);
// Puts the contribution-space tool into the poly unit's table.
void auPolyContribSlots(auPolyMethods& t);
