// Link: a bone of a skinned mesh. Links are children of a polygon or
// winged-edge mesh and nest into chains; each owns a list of vertices it
// moves rigidly (abs list) and a list of weighted vertices (fractional
// list). Class operations, the stored forms and the list walks live in
// Link.cpp; the skinning passes and the bone drawing in LinkDisplay.cpp.
#pragma once

#include <cstddef>

#include "core/scene/geometry/Geometry.h"
#include "core/scene/meshes/VertArray.h"

struct Link;
struct uArray;

// Link's three operations after Geometry's 106, in slot order.
struct LinkMethods : GeometryMethods {
  Link* (*GetNextLink)(Link* self);
  REAL (*GetBoundingRadius)(Link* self);
  void (*TransformVerts)(Link* self, const fxMat4* vMat, const REAL* pSrc, REAL* pDst);
};
constexpr INT32 methNumLink = 109;
static_assert(sizeof(LinkMethods) == methNumLink * 8);
SP_SLOT_LIST(LinkMethods, GeometryMethods, GetNextLink, GetBoundingRadius, TransformVerts);

// The allocation tag of the stored fractional list ('fcmp', little-endian).
constexpr UINT32 kLinkFracTag = 0x706D6366u;
// The header of the stored fractional list: the count n, the index width w
// (1, 2 or 4 bytes) and the fraction width f (2: 16-bit unit values, 4:
// REALs), then n indices and n fractions. The block is 8 + n (w + f) bytes.
struct LinkFracHeader {
  INT32 count;
  INT16 indexWidth;
  INT16 fractionWidth;
};
static_assert(sizeof(LinkFracHeader) == 8);

// The bone (352 bytes).
struct Link : Geometry {
  ptr32<uArray> hAbsVertsArray;   // owned: INT32 vertex offsets (index x 3); UINT8/UINT16 stored
  ptr32<uArray> hFracVertsArray;  // owned: mdFracVert entries; an 'fcmp' block when stored
  fxMat4 linkToPolyXform;         // link space to mesh space
  fxMat4 polyToLinkXform;         // mesh space to link space (the bind pose)
  ptr32<void> patchLink;          // a block of ours freed at the next Mark; cleared on load

  const LinkMethods* Ops() const { return static_cast<const LinkMethods*>(vtbl.get()); }

  // The lists in their memory forms, or null (none, or a stored form
  // between a web or stream mark and the next load).
  uArray* AbsList() const;
  uArray* FracList() const;

  // The list accessors: count, get, set, remove, insert and append of one
  // element. They work on the memory forms.
  INT32 FractNum() const;
  void FractGetElem(INT32 index, mdFracVert* out) const;
  void FractSetElem(INT32 index, const mdFracVert& elem);
  void FractRemoveElem(INT32 index);
  void FractInsertElem(INT32 index, const mdFracVert& elem);
  void FractAddElem(const mdFracVert& elem);
  INT32 AbsNum() const;
  INT32 mdLinkAbsGetElem(INT32 index) const;
  void AbsSetElem(INT32 index, INT32 offset);
  void AbsRemoveElem(INT32 index);
  void AbsInsertElem(INT32 index, INT32 offset);
  void AbsAddElem(INT32 offset);

  // Replaced operations.
  // Init: identity matrices and two empty lists (element sizes 4 and 8).
  static void Init(spHandle* self);
  // Mark: sorts the lists and, for web and stream marks, stores them compact.
  static void Mark(spHandle* self, MarkArgs* args);
  // Load: checks the lists (else 12) and turns stored forms back.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  // Load's check of the loaded lists: each a block of the link's pool; the
  // abs list an array of 1-, 2- or 4-byte entries, the fractional list an
  // array of 8-byte entries or an 'fcmp' block of exactly 8 + n (w + f)
  // bytes with w in {1, 2, 4} and f in {2, 4}. Stored forms are turned
  // back. Raises 12 and answers FALSE otherwise.
  static BOOL ReadLists(Link* self);
  static INT32 Clip(Geometry* self, RenderArgs* args);
  static BOOL ComputeAbsMat(Geometry* self, RenderArgs* args);
  // Display: the bone drawing, only with rlFlags_SHOW_MDLINKS on.
  static void Display(Geometry* self, RenderArgs* args);

  // Own operations.
  static Link* GetNextLink(Link* self);
  static REAL GetBoundingRadius(Link* self);
  static void TransformVerts(Link* self, const fxMat4* vMat, const REAL* pSrc, REAL* pDst);

  // The skinning passes: into the poly list of args->objOffset, and into
  // two plain vertex arrays of a winged-edge mesh.
  static void DisplayPoly(Link* self, RenderArgs* args, const REAL* parentCenter, REAL polyScale);
  static void DisplayWing(Link* self, const fxMat4* vMat, const REAL* parentCenter, REAL polyScale,
                          const REAL* srcVerts, REAL* dstVerts);
  // The same for vertCount vertices (the winged-edge mesh's level 0): the
  // lists' offsets beyond them are skipped.
  static void DisplayWing(Link* self, const fxMat4* vMat, const REAL* parentCenter, REAL polyScale,
                          const REAL* srcVerts, REAL* dstVerts, INT32 vertCount);
  // Swaps two vertex references in the fractional lists of the link tree.
  static void SwapVertRef(Link* self, INT32 vertRef0, INT32 vertRef1);

  // The first child that is a Link, or null.
  static Link* FirstChildLink(Geometry* self);
  // The vertex count of the owning mesh (the nearest Poly, or Wing with its
  // level-0 count, above), or 0.
  static INT32 MeshVertexCount(Link* self);

  // Geometry's table with the replaced operations, then the three.
  static const LinkMethods* Methods();
};
static_assert(sizeof(Link) == 352);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Link, hAbsVertsArray) == 244 && offsetof(Link, hFracVertsArray) == 248 &&
              offsetof(Link, linkToPolyXform) == 252 && offsetof(Link, polyToLinkXform) == 300 &&
              offsetof(Link, patchLink) == 348);
#pragma GCC diagnostic pop

// TRUE when a vertex offset (index x 3) names one of count vertices. List
// entries are content: the skinning passes use only those that do.
inline bool LinkVertexInMesh(INT32 offset, INT32 count) {
  return offset >= 0 && static_cast<int64_t>(offset) <= 3 * static_cast<int64_t>(count) - 3;
}

// The descriptor of Link ({2EF227AE-11AA-11D2-BA3A-0060081AEDA8}, 352 bytes,
// super Geometry), built on first use. Building it installs the link
// skinning pass of the polygon mesh.
spClass* LinkClass();

// The polygon mesh's skinning pass for one link of its chain (DisplayPoly
// on a Link, nothing on anything else); LinkClass installs it.
void LinkPolyDisplay(Geometry* link, RenderArgs* args, const REAL* parentCenter, REAL polyScale);

// TRUE when the object is a Link or of a subclass.
BOOL IsLink(const spHandle* object);

// The settings of a link's authoring unit (auLink). Until the authoring
// units exist a link has none and the accessors answer the plain values
// (radii 70.0 unscaled, bones drawn, fractions stored as REALs); a source
// installed here (tests, the authoring side) answers instead: it fills the
// settings and answers TRUE when the link has a unit. Null restores the
// plain answers.
struct LinkUnitSettings {
  REAL insideRadius;
  REAL outsideRadius;
  BOOL notBone;
  BOOL compress;
};
typedef BOOL (*LinkUnitSource)(Link* self, LinkUnitSettings* settings);
void SetLinkUnitSource(LinkUnitSource source);
// The inside and outside bone radii at view scale s.
REAL LinkInsideRadius(Link* self, REAL s);
REAL LinkOutsideRadius(Link* self, REAL s);
// FALSE when the unit asks for joints only.
BOOL LinkDrawsBones(Link* self);
// TRUE when fractions are stored as 16-bit unit values.
BOOL LinkCompress(Link* self);
