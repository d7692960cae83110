// Geometry: the base of every object that has a place in a world. It adds to
// Object a transform relative to the parent and the derived world transform,
// bounds for clipping and picking, a plane, a wire colour, a draw-order
// level, a behaviour state and a task reference, and 62 operations after
// Object's 44: events, the render traversal, transforms, bounds, behaviours
// and picking.
#pragma once

#include <cstddef>

#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"
#include "core/render/ctColor.h"
#include "core/render/rnRender.h"

struct Geometry;
struct Material;
struct BeTask;
struct BeState;
struct EventArgs;
struct fxCollideParms;
struct uArray;

// The geometry flags (geomFlags); the values are stored with the object.
enum GeomFlags : UINT32 {
  mdGEOM_RELMAT_CHANGED = 0x1,
  mdGEOM_RUNTIME_BOUND = 0x2,
  mdGEOM_HEADING = 0x4,
  mdGEOM_LOCK_BEHAVIOR = 0x8,
  mdGEOM_WATCH_CHECKED = 0x10,
  mdGEOM_WATCH_LOCKED = 0x20,
  mdGEOM_AUTHORING_UPDATE = 0x40,
  mdGEOM_PLANE = 0x80,
  mdGEOM_ABSPLANE = 0x100,
  mdGEOM_ADJUST_LINK = 0x200,
  mdGEOM_BEHAVE_CHANGE = 0x400,
  mdGEOM_TASK_ATTACHED = 0x800,
  mdGEOM_ENABLE_NON_U_SCALE = 0x1000,
  mdGEOM_MORPH_AS_DELTA = 0x2000,
  mdGEOM_N0_HIT_TEST = 0x4000,
  mdGEOM_HIT_TEST_SUB = 0x8000,
  mdGEOM_CAMERA_NEGX = 0x10000,
  mdGEOM_CAMERA_NEGY = 0x20000,
  mdGEOM_CAMERA_NEGZ = 0x40000,
  mdGEOM_SORT0 = 0x80000,
  mdGEOM_SORT1 = 0x100000,
  mdGEOM_SORT2 = 0x200000,
  mdGEOM_NO_RESIZE = 0x400000,
};

// The answer of a clip test: per view plane an *_IN bit (the sphere reaches
// the inside) and an *_OUT bit (it touches or passes the plane). 0x555 is
// wholly inside; one *_OUT bit alone is wholly outside.
enum ClipFlags : INT32 {
  TOP_IN = 0x1,
  TOP_OUT = 0x2,
  LEFT_IN = 0x4,
  LEFT_OUT = 0x8,
  BOTTOM_IN = 0x10,
  BOTTOM_OUT = 0x20,
  RIGHT_IN = 0x40,
  RIGHT_OUT = 0x80,
  HITHER_IN = 0x100,
  HITHER_OUT = 0x200,
  YON_IN = 0x400,
  YON_OUT = 0x800,
};

// The render arguments of one view and frame (224 bytes), filled by the
// render view and handed down the tree. Four view planes: the other fields
// take 160 of the record's 224 bytes, and devices copy four planes (top,
// left, bottom, right).
struct RenderArgs {
  ptr32<rnRender> renderH;  // the render device
  INT32 size;               // the record's size
  REAL viewBounds[6];       // the view volume; [2] hither z, [5] yon z
  rnPlane viewPlanes[4];    // top, left, bottom, right side planes
  fxMat4 viewMat;           // world to view
  REAL viewScale;
  fxVect3 eyePt;                  // the eye in world space
  ptr32<const fxMat4> parentMat;  // the parent's world matrix, or null
  BOOL parentChanged;
  INT32 numVerts;
  ptr32<REAL> srcVerts;
  INT32 objOffset;
  INT32 objectId;
  ptr32<Material> lightMap;  // the light material
  INT32 numShades;
  ptr32<REAL> srcShades;
  BOOL lockObjectId;              // while set, geometries do not write their objectId
  ptr32<uArray> objectSortArray;  // the frame's sort list, or null
  INT32 mousePt[2];
  BOOL isActiveView;
  INT32 winding;
  BOOL motion;
};
static_assert(sizeof(RenderArgs) == 224);
static_assert(offsetof(RenderArgs, viewBounds) == 8 && offsetof(RenderArgs, viewPlanes) == 32 &&
              offsetof(RenderArgs, viewMat) == 96 && offsetof(RenderArgs, viewScale) == 144 &&
              offsetof(RenderArgs, eyePt) == 148 && offsetof(RenderArgs, parentMat) == 160 &&
              offsetof(RenderArgs, lockObjectId) == 196 && offsetof(RenderArgs, objectSortArray) == 200 &&
              offsetof(RenderArgs, mousePt) == 204 && offsetof(RenderArgs, motion) == 220);

// Geometry's 62 operations after the 44 of Object, in slot order. Every
// argument and result is one 32-bit word (a REAL, an integer or a low
// pointer), so scripts call and override every slot.
struct GeometryMethods : ObjectMethods {
  BOOL (*OnEvent)(Geometry* self, INT32 event, EventArgs* args);
  BOOL (*OnFocus)(Geometry* self, Geometry* gotFocus, Geometry* lostFocus);
  BOOL (*OnClick)(Geometry* self, INT32 x, INT32 y, BOOL* capture);
  BOOL (*OnUnClick)(Geometry* self, INT32 x, INT32 y);
  BOOL (*OnDblClick)(Geometry* self, INT32 x, INT32 y);
  BOOL (*OnDrag)(Geometry* self, INT32 x, INT32 y);
  BOOL (*OnRollStart)(Geometry* self, INT32 x, INT32 y);
  BOOL (*OnRollStop)(Geometry* self, INT32 x, INT32 y);
  BOOL (*OnKeyDown)(Geometry* self, INT32 theKey);
  BOOL (*OnKeyUp)(Geometry* self, INT32 theKey);
  BOOL (*DoPlay)(Geometry* self, Package* pkg, KeywordVal* params, fiFile* stream);
  BOOL (*Collide)(Geometry* self, void* physObj, Geometry* otherObj, fxCollideParms* parms);
  void* (*GetPhysics)(Geometry* self);
  INT32 (*Clip)(Geometry* self, RenderArgs* args);
  void (*Render)(Geometry* self, RenderArgs* args);
  spObjRef* (*GetMaterialRef)(Geometry* self);
  Material* (*GetMaterial)(Geometry* self);
  void (*SetMaterial)(Geometry* self, Material* mater);
  void (*Scale)(Geometry* self, REAL s);
  void (*GetRelMat)(Geometry* self, fxMat4* mat);
  void (*SetRelMat)(Geometry* self, fxMat4* mat);
  void (*GetAbsMat)(Geometry* self, fxMat4* mat);
  void (*SetAbsMat)(Geometry* self, const fxMat4* mat);
  void (*PostTransform)(Geometry* self, const fxMat4* mat);
  void (*PreTransform)(Geometry* self, const fxMat4* mat);
  void (*GetRelCube)(Geometry* self, fxCubeBounds* cube);
  void (*SetRelCube)(Geometry* self, const fxCubeBounds* cube);
  void (*GetRenderBounds)(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                          INT32* bounds);
  void (*HGetRenderBounds)(Geometry* self, rnRender* renderH, const fxMat4* vmat, INT32* bounds);
  BOOL (*HSetBehaveParm)(Geometry* self, REAL parm);
  BOOL (*HSetSimpleBehaveParm)(Geometry* self, REAL parm);
  BOOL(*HAttachBehavior)
  (Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime, BOOL startIt, InetStream* stream);
  Behavior* (*GetBehavior)(Geometry* self, spClass* type);
  void (*HStartBehavior)(Geometry* self);
  void (*HStopBehavior)(Geometry* self);
  void (*HStartSimpleBehavior)(Geometry* self);
  void (*HStopSimpleBehavior)(Geometry* self);
  void (*HPrerollBehavior)(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime);
  void (*SetHeading)(Geometry* self, BOOL heading);
  BOOL (*ComputeAbsMat)(Geometry* self, RenderArgs* args);
  BOOL (*UpdateAbsMat)(Geometry* self);
  void (*WorldToObjRelative)(Geometry* self, const fxMat4* inMat, fxMat4* outMat);
  void (*Inval)(Geometry* self, const fxMat4* vMat, rnRender* renderH);
  INT32 (*GetCue)(Geometry* self, const CHAR* cueName);
  REAL (*GetStartTime)(Geometry* self);
  void (*GetBehaviorDelta)(Geometry* self, Behavior* hBehave, REAL startTime, REAL* delta);
  void (*SetCubeCollision)(Geometry* self, BOOL on);
  REAL (*GetRelTime)(Geometry* self);
  void (*SetStartTime)(Geometry* self, REAL time);
  void (*Display)(Geometry* self, RenderArgs* args);
  INT32 (*HClip)(Geometry* self, RenderArgs* args);
  REAL (*GetHitRadius)(Geometry* self, const REAL* center);
  REAL (*GetNormalHitRadius)(Geometry* self, const REAL* normal);
  void (*AccumulateBounds)(Geometry* self, const fxMat4* xform, fxCubeBounds* bounds);
  Geometry* (*HFindByString)(Geometry* self, strHandle testName);
  Geometry* (*FindBBoxAtScreenPoint)(Geometry* self, rnRender* renderH, const fxMat4* vMat,
                                     const INT32* point);
  BOOL (*RayInBounds)(Geometry* self, const REAL* ray, REAL* dist);
  Geometry* (*HRayInBounds)(Geometry* self, const REAL* ray, REAL* dist);
  BOOL(*ScreenPointToSpherePoint)
  (Geometry* self, rnRender* renderH, const fxMat4* vMat, const INT32* point, REAL radius, REAL* spherePoint);
  void (*VirtualTrackball)(Geometry* self, rnRender* renderH, const fxMat4* vMat, const INT32* lastpoint,
                           const INT32* thispoint, REAL radius, fxMat4* deltaMat);
  BeTask* (*GetTask)(Geometry* self);
  void (*SetTask)(Geometry* self, BeTask* task);
};
constexpr INT32 methNumGeometry = 106;
static_assert(sizeof(GeometryMethods) == methNumGeometry * 8);
SP_SLOT_LIST(GeometryMethods, ObjectMethods, OnEvent, OnFocus, OnClick, OnUnClick, OnDblClick, OnDrag,
             OnRollStart, OnRollStop, OnKeyDown, OnKeyUp, DoPlay, Collide, GetPhysics, Clip, Render,
             GetMaterialRef, GetMaterial, SetMaterial, Scale, GetRelMat, SetRelMat, GetAbsMat, SetAbsMat,
             PostTransform, PreTransform, GetRelCube, SetRelCube, GetRenderBounds, HGetRenderBounds,
             HSetBehaveParm, HSetSimpleBehaveParm, HAttachBehavior, GetBehavior, HStartBehavior,
             HStopBehavior, HStartSimpleBehavior, HStopSimpleBehavior, HPrerollBehavior, SetHeading,
             ComputeAbsMat, UpdateAbsMat, WorldToObjRelative, Inval, GetCue, GetStartTime, GetBehaviorDelta,
             SetCubeCollision, GetRelTime, SetStartTime, Display, HClip, GetHitRadius, GetNormalHitRadius,
             AccumulateBounds, HFindByString, FindBBoxAtScreenPoint, RayInBounds, HRayInBounds,
             ScreenPointToSpherePoint, VirtualTrackball, GetTask, SetTask);

// The geometry (244 bytes). Points are row vectors: p in object space lies
// at p x relMat in the parent's space and at p x absMat in the world, and
// absMat = relMat x the parent's absMat.
struct Geometry : Object {
  ptr32<BeState> hBehaveState;    // owned, temporary: never written, never copied
  fxVect3 relCenter;              // bounding-sphere centre, object space
  fxCubeBounds relCube;           // bounding box, object space
  REAL relRadius;                 // bounding-sphere radius, object space
  REAL absRadius;                 // relRadius x the length of absMat's first row
  fxVect3 planeCenter;            // a point of the plane (mdGEOM_PLANE)
  fxVect3 relNormal;              // plane normal, object space
  fxVect3 absNormal;              // plane normal, world space, while mdGEOM_ABSPLANE
  REAL absOffset;                 // plane offset, world space, while mdGEOM_ABSPLANE
  fxMat4 relMat;                  // transform relative to the parent
  fxMat4 absMat;                  // world transform
  UINT32 geomFlags;               // GeomFlags
  INT16 objectId;                 // written to the device's object information when drawn
  UINT8 level;                    // draw-order level
  UINT8 textureIndex;             // the material map that renders the geometry
  ctColor wireColor;              // wire, corner and centre markers
  spObjRef task;                  // reference to the BeTask, 0 for none
  ptr32<spHandle> patchGeometry;  // reserved, always 0

  const GeometryMethods* Ops() const { return static_cast<const GeometryMethods*>(vtbl.get()); }

  // Non-virtual accessors.
  UINT32 GetGeomFlag(UINT32 flag) const { return geomFlags & flag; }
  void SetGeomFlag(UINT32 flag) { geomFlags |= flag; }
  void ResetGeomFlag(UINT32 flag) { geomFlags &= ~flag; }
  UINT8 GetTextureIndex() const { return textureIndex; }
  void SetTextureIndex(UINT8 index) { textureIndex = index; }
  // The view-space box of the geometry alone: its relCube grown to hold the
  // origin and the box of +-relRadius, its corners through M, added to cube.
  static void GetRenderBoundsInt(Geometry* self, const fxMat4* M, fxCubeBounds* cube);
  // The subtree's view-space box (into cube) and the screen rectangles of
  // its sprites and particle systems (joined into bounds); pmat carries
  // the parent's world matrix times vmat.
  // The list step of the render traversal: renders every geometry of the
  // sibling list from first and puts the visible ones into the frame's sort
  // list (created when args has none); the root list of the frame (first
  // has no parent) sorts it, displays every entry and releases it.
  static void RenderGeometryList(Object* first, RenderArgs* args);
  // Turns relMat about the vertical axis to face args' eye, keeping its
  // scale and translation.
  static void FaceCameraMatrix(Geometry* self, RenderArgs* args);
  static void HGetRenderBoundsInt(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                                  INT32* bounds, fxCubeBounds* cube);
  // Attaches hBehave to this geometry alone: files its tracks into the
  // behaviour state (made on the first attach, reset on every further one);
  // FALSE when hBehave is null (the state stays reset).
  static BOOL AttachBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime, BOOL startIt,
                             InetStream* stream);
  // Attaches to every child geometry without mdGEOM_LOCK_BEHAVIOR, in list
  // order, its track of hBehave (found by the child's name): the child's
  // HAttachBehavior with it; a child without a track loses its behaviours
  // and its own children are searched. The OR of the children's answers.
  static BOOL HAttachChildBehaviors(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime,
                                    BOOL startIt, InetStream* stream);

  // Replaced operations of spHandle and Object.
  // Init: Object's id, then wire colour (128, 128, 128, 0), object flags
  // exactly mdOBJ_NO_COLLISION, both matrices the identity.
  static void Init(spHandle* self);
  // Dispose: releases the behaviour state; the class chain then runs
  // spHandle's dispose, which releases the references and owned fields.
  static void Dispose(spHandle* self);
  // Copy: Object's copy without the behaviour state; with spCOPYINSTANCE or
  // spCOPYTASK the copy gets a copy of the task. On an error the source is
  // restored, what was made is disposed, and the error is raised again.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // Save (on the image): a geometry of a digitizer model unit's tree loses
  // the links that unit rebuilds, then spHandle's save runs.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void OnAttach(Object* self);
  static void OnDetach(Object* self);
  static BOOL OnUpdate(Object* self);
  static BOOL OnCommand(Object* self, const CHAR* command, Package* package, KeywordVal* keyVals,
                        fiFile* stream);

  // Operations in slot order.
  static BOOL OnEvent(Geometry* self, INT32 event, EventArgs* args);
  static BOOL OnFocus(Geometry* self, Geometry* gotFocus, Geometry* lostFocus);
  static BOOL OnClick(Geometry* self, INT32 x, INT32 y, BOOL* capture);
  static BOOL OnUnClick(Geometry* self, INT32 x, INT32 y);
  static BOOL OnDblClick(Geometry* self, INT32 x, INT32 y);
  static BOOL OnDrag(Geometry* self, INT32 x, INT32 y);
  static BOOL OnRollStart(Geometry* self, INT32 x, INT32 y);
  static BOOL OnRollStop(Geometry* self, INT32 x, INT32 y);
  static BOOL OnKeyDown(Geometry* self, INT32 theKey);
  static BOOL OnKeyUp(Geometry* self, INT32 theKey);
  static BOOL DoPlay(Geometry* self, Package* pkg, KeywordVal* params, fiFile* stream);
  static BOOL Collide(Geometry* self, void* physObj, Geometry* otherObj, fxCollideParms* parms);
  static void* GetPhysics(Geometry* self);
  static INT32 Clip(Geometry* self, RenderArgs* args);
  static void Render(Geometry* self, RenderArgs* args);
  static spObjRef* GetMaterialRef(Geometry* self);
  static Material* GetMaterial(Geometry* self);
  static void SetMaterial(Geometry* self, Material* mater);
  static void Scale(Geometry* self, REAL s);
  static void GetRelMat(Geometry* self, fxMat4* mat);
  // Keeps the scale uniform unless mdGEOM_ENABLE_NON_U_SCALE: the caller's
  // matrix gets orthonormal rows scaled by its first row's length.
  static void SetRelMat(Geometry* self, fxMat4* mat);
  static void GetAbsMat(Geometry* self, fxMat4* mat);
  static void SetAbsMat(Geometry* self, const fxMat4* mat);
  static void PostTransform(Geometry* self, const fxMat4* mat);
  static void PreTransform(Geometry* self, const fxMat4* mat);
  static void GetRelCube(Geometry* self, fxCubeBounds* cube);
  static void SetRelCube(Geometry* self, const fxCubeBounds* cube);
  static void GetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* pmat, const fxMat4* vmat,
                              INT32* bounds);
  static void HGetRenderBounds(Geometry* self, rnRender* renderH, const fxMat4* vmat, INT32* bounds);
  static BOOL HSetBehaveParm(Geometry* self, REAL parm);
  static BOOL HSetSimpleBehaveParm(Geometry* self, REAL parm);
  static BOOL HAttachBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime, BOOL startIt,
                              InetStream* stream);
  static Behavior* GetBehavior(Geometry* self, spClass* type);
  static void HStartBehavior(Geometry* self);
  static void HStopBehavior(Geometry* self);
  static void HStartSimpleBehavior(Geometry* self);
  static void HStopSimpleBehavior(Geometry* self);
  static void HPrerollBehavior(Geometry* self, Behavior* hBehave, REAL startTime, REAL transTime);
  static void SetHeading(Geometry* self, BOOL heading);
  // The world matrix in the render pass; TRUE when it changed this frame.
  static BOOL ComputeAbsMat(Geometry* self, RenderArgs* args);
  // The world matrix outside the render pass (parents first); TRUE when it
  // was brought up to date by this call.
  static BOOL UpdateAbsMat(Geometry* self);
  static void WorldToObjRelative(Geometry* self, const fxMat4* inMat, fxMat4* outMat);
  static void Inval(Geometry* self, const fxMat4* vMat, rnRender* renderH);
  static INT32 GetCue(Geometry* self, const CHAR* cueName);
  static REAL GetStartTime(Geometry* self);
  static void GetBehaviorDelta(Geometry* self, Behavior* hBehave, REAL startTime, REAL* delta);
  static void SetCubeCollision(Geometry* self, BOOL on);
  static REAL GetRelTime(Geometry* self);
  static void SetStartTime(Geometry* self, REAL time);
  static void Display(Geometry* self, RenderArgs* args);
  static INT32 HClip(Geometry* self, RenderArgs* args);
  static REAL GetHitRadius(Geometry* self, const REAL* center);
  static REAL GetNormalHitRadius(Geometry* self, const REAL* normal);
  static void AccumulateBounds(Geometry* self, const fxMat4* xform, fxCubeBounds* bounds);
  static Geometry* HFindByString(Geometry* self, strHandle testName);
  static Geometry* FindBBoxAtScreenPoint(Geometry* self, rnRender* renderH, const fxMat4* vMat,
                                         const INT32* point);
  static BOOL RayInBounds(Geometry* self, const REAL* ray, REAL* dist);
  static Geometry* HRayInBounds(Geometry* self, const REAL* ray, REAL* dist);
  static BOOL ScreenPointToSpherePoint(Geometry* self, rnRender* renderH, const fxMat4* vMat,
                                       const INT32* point, REAL radius, REAL* spherePoint);
  static void VirtualTrackball(Geometry* self, rnRender* renderH, const fxMat4* vMat, const INT32* lastpoint,
                               const INT32* thispoint, REAL radius, fxMat4* deltaMat);
  static BeTask* GetTask(Geometry* self);
  static void SetTask(Geometry* self, BeTask* task);

  // Object's table with Init, Dispose, Copy, Save, OnAttach, OnDetach, OnUpdate and
  // OnCommand replaced, then Geometry's 62.
  static const GeometryMethods* Methods();
};
static_assert(sizeof(Geometry) == 244);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Geometry, hBehaveState) == 40 && offsetof(Geometry, relCenter) == 44 &&
              offsetof(Geometry, relCube) == 56 && offsetof(Geometry, relRadius) == 80 &&
              offsetof(Geometry, absRadius) == 84 && offsetof(Geometry, planeCenter) == 88 &&
              offsetof(Geometry, relNormal) == 100 && offsetof(Geometry, absNormal) == 112 &&
              offsetof(Geometry, absOffset) == 124 && offsetof(Geometry, relMat) == 128 &&
              offsetof(Geometry, absMat) == 176 && offsetof(Geometry, geomFlags) == 224 &&
              offsetof(Geometry, objectId) == 228 && offsetof(Geometry, level) == 230 &&
              offsetof(Geometry, textureIndex) == 231 && offsetof(Geometry, wireColor) == 232 &&
              offsetof(Geometry, task) == 236 && offsetof(Geometry, patchGeometry) == 240);
#pragma GCC diagnostic pop

// The deepest nesting of geometries (counted from the geometry a walk
// starts at) that the recursive walks over the tree (render, clip, screen
// bounds) descend to. Each level takes a few hundred bytes of the engine
// stack (8 MiB), so a crafted tree of any depth cannot exhaust it; deeper
// descendants are left out of the walk.
constexpr INT32 kGeometryMaxDepth = 1024;

// One level of a walk over the tree whose depth is kept in a per-thread
// counter (walks that reach children through their replaceable slots cannot
// pass the depth along): counts the level while it lasts.
class GeometryWalkLevel {
 public:
  explicit GeometryWalkLevel(INT32& depth) : depth_(depth) { ++depth_; }
  ~GeometryWalkLevel() { --depth_; }
  GeometryWalkLevel(const GeometryWalkLevel&) = delete;
  GeometryWalkLevel& operator=(const GeometryWalkLevel&) = delete;

 private:
  INT32& depth_;
};

// The descriptor of Geometry ({2EF227AB-11AA-11D2-BA3A-0060081AEDA8}, 244
// bytes, super Object), built on first use.
spClass* GeometryClass();

// Clears the object identifier of every Geometry below root, at every level
// (root itself keeps its own). A player's render walk does this, instead of
// visiting the children, for a geometry whose tree is hidden
// (mdOBJ_TREE_INVISIBLE), so a picking device finds none of them.
void GeometryClearObjectIds(Object* root);

// TRUE when the object is a Geometry or of a subclass.
BOOL IsGeometry(const spHandle* object);

// The operations to call on a geometry: its own table, or Geometry's when
// its class is registered without its module (such a table carries only
// spHandle's slots, and the geometry behaves as a plain Geometry).
const GeometryMethods* GeometryOpsOf(Geometry* g);

// The view-space ray through the screen point (px, py) from the device's
// hither to its yon plane: the point's offset from the view axis, widened
// in a perspective view to each plane's depth (the inverse of the device's
// D / (z + D)). Six REALs: the near point, then the far point.
void GeometryViewRay(rnRender* renderH, REAL px, REAL py, REAL ray[6]);
