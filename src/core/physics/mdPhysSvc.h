// The physics service (service 12): rigid bodies stepped by their owners,
// the frame's collision pass of the moved bodies against the scene tree with
// its callbacks and momentum transfer, and rays cast through the tree.
// A geometry is a body when its GetPhysics answers an mdPhysics record.
#pragma once

#include <cstddef>

#include "core/kernel/spService.h"
#include "core/math/fxLine.h"
#include "core/math/fxMat4.h"
#include "core/math/fxQuat.h"
#include "core/scene/geometry/fxCollide.h"

struct Geometry;
struct mdPhysSvc;
struct uArray;

// The response bits of a body (mdPhysics flags).
enum PhysicsColFlags : UINT32 {
  mdFCollisionPosX = 0x1,  // may move along x
  mdFCollisionPosY = 0x2,
  mdFCollisionPosZ = 0x4,
  mdFCollisionAttX = 0x8,  // may turn about x
  mdFCollisionAttY = 0x10,
  mdFCollisionAttZ = 0x20,
  mdFInited = 0x40,     // set up from its geometry
  mdFInContact = 0x80,  // met something in this frame
  mdFCollisionPos = 0x7,
  mdFCollisionAtt = 0x38,
};

// The dominant axis of a gravity vector.
enum GravDir : INT32 {
  GD_NULL = -1,
  GD_PLUSX = 0,
  GD_MINUSX = 1,
  GD_PLUSY = 2,
  GD_MINUSY = 3,
  GD_PLUSZ = 4,
  GD_MINUSZ = 5,
};

// RayHitTree's flags.
enum mdPhysicsRayHitFlags : UINT32 {
  rhfNoSiblings = 1,  // the root alone, not its later siblings
  rhfNoChildren = 2,  // no descent
  rhfTestAll = 4,     // objects with mdOBJ_NO_COLLISION are tested too
};

// A body's record, kept by the body (268 bytes; scripts build and read it).
struct mdPhysics {
  UINT32 flags;  // PhysicsColFlags
  REAL bounce;   // restitution
  REAL mass;
  REAL gravity;          // strength of the service's gravity for this body
  REAL rotDrag;          // angular damping per step
  REAL transDrag;        // linear damping per step
  REAL imass;            // 1 / mass, 0 for an immovable body
  fxMat4 IInvRel;        // inverse inertia, body space
  fxVect3 x;             // position, world
  fxQuat q;              // orientation
  fxVect3 P;             // linear momentum
  fxVect3 L;             // angular momentum
  fxMat4 IInvAbs;        // inverse inertia, world space
  fxMat4 R;              // rotation, unit scale, no translation
  fxVect3 v;             // velocity
  fxVect3 w;             // angular velocity
  fxVect3 lastx;         // position when the body was listed for the frame
  REAL absScale;         // uniform scale of the body's world matrix
  REAL collSpeedThresh;  // kept for scripts; the service does not read it
};
static_assert(sizeof(mdPhysics) == 268 && alignof(mdPhysics) == 4);
static_assert(offsetof(mdPhysics, imass) == 24 && offsetof(mdPhysics, IInvRel) == 28 &&
              offsetof(mdPhysics, x) == 76 && offsetof(mdPhysics, q) == 88 && offsetof(mdPhysics, P) == 104 &&
              offsetof(mdPhysics, L) == 116 && offsetof(mdPhysics, IInvAbs) == 128 &&
              offsetof(mdPhysics, R) == 176 && offsetof(mdPhysics, v) == 224 &&
              offsetof(mdPhysics, w) == 236 && offsetof(mdPhysics, lastx) == 248 &&
              offsetof(mdPhysics, absScale) == 260 && offsetof(mdPhysics, collSpeedThresh) == 264);

// The time scale of a step: forces count deltaT / baseT (baseT 0: unscaled).
struct mdPhysicsTime {
  REAL baseT;
  REAL deltaT;
};
static_assert(sizeof(mdPhysicsTime) == 8);

// The forces of one step (20 bytes): "abs" in world space, "rel" in body
// space (turned by R); each may be none.
struct mdPhysicsParms {
  ptr32<const REAL> absForce;
  ptr32<const REAL> absTorque;
  ptr32<const REAL> relForce;
  ptr32<const REAL> relTorque;
  ptr32<const mdPhysicsTime> absTime;
};
static_assert(sizeof(mdPhysicsParms) == 20);
static_assert(offsetof(mdPhysicsParms, relForce) == 8 && offsetof(mdPhysicsParms, absTime) == 16);

// One hit of a ray (20 bytes): the elements of the caller's hit array.
struct fxRayHit {
  ptr32<Geometry> HObj;  // the object hit
  fxVect3 absPos;        // world hit point
  REAL dist;             // distance from the ray's start
};
static_assert(sizeof(fxRayHit) == 20 && offsetof(fxRayHit, absPos) == 4 && offsetof(fxRayHit, dist) == 16);

// A ray on its way through the tree (68 bytes). hitArray is the address of
// the caller's array handle: the array grows as hits come and the handle is
// kept up to date with it.
struct RayHitRec {
  fxLine ray;
  ptr32<ptr32<uArray>> hitArray;
  INT32 level;  // plane-level mask, 0 for none
};
static_assert(sizeof(RayHitRec) == 68 && offsetof(RayHitRec, hitArray) == 60 &&
              offsetof(RayHitRec, level) == 64);

// Operations after the 18 of spService (whose Release it replaces), in slot order.
struct mdPhysSvcMethods : spServiceMethods {
  void (*InitObj)(mdPhysSvc* self, Geometry* hObj);
  void (*ComputeObj)(mdPhysSvc* self, Geometry* hObj, mdPhysicsParms* parms);
  void (*ResetObj)(mdPhysSvc* self, Geometry* hObj);
  void (*InitStatic)(mdPhysSvc* self, mdPhysics* physics);
  void (*SetGravityVect)(mdPhysSvc* self, const REAL* v);
  void (*GetGravityVect)(mdPhysSvc* self, REAL* v);
  void (*ApplyMatrix)(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms);
  void (*ApplyDeltaMatrix)(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms);
  void (*SetMatrix)(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat);
  void (*SetDeltaMatrix)(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat);
  INT32 (*ConvertGravVectToEnum)(mdPhysSvc* self, const REAL* GravVect);
  BOOL(*RayHitTree)
  (mdPhysSvc* self, Geometry* root, const REAL* startPoint, const REAL* endPoint, ptr32<uArray>* hitArray,
   INT32 levels, UINT32 flags);
  void (*DoCollision)(mdPhysSvc* self, Geometry* obj1, mdPhysics* physics1, Geometry* obj2,
                      mdPhysics* physics2, fxCollideParms* parms);
  void (*Rebound)(mdPhysSvc* self, Geometry* obj1, mdPhysics* physics1, Geometry* obj2, mdPhysics* physics2,
                  fxCollideParms* parms);
  void (*PushApart)(mdPhysSvc* self, mdPhysics* physics, mdPhysics* physics2, const REAL* normal,
                    REAL overlap);
  void (*AddCollideObject)(mdPhysSvc* self, Geometry* hObj);
  void (*CollisionCheckAll)(mdPhysSvc* self, Geometry* hObj);
  void (*CollisionCheckTree)(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj,
                             mdPhysics* physics1, Geometry* hTree);
  BOOL(*CollisionCheckOne)
  (mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj, mdPhysics* physics1, Geometry* hObj2);
  BOOL (*TestCollision)(mdPhysSvc* self, Geometry* obj1, Geometry* obj2, fxCollideParms* parms);
  REAL (*RayHitPart)(mdPhysSvc* self, Geometry* hObj, INT32 part, RayHitRec* ray);
  void (*Reinit)(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  void (*Begin)(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  void (*End)(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  void (*ApplyForces)(mdPhysSvc* self, mdPhysics* physics, mdPhysicsParms* parms, fxMat4* absMat);
  void (*UpdateBounds)(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  void (*ApplyForce)(mdPhysSvc* self, mdPhysics* physics, const REAL* force, const REAL* arm, INT32 sign);
  void (*ComputeInertia)(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  void (*ComputeInverseInertia)(mdPhysSvc* self, mdPhysics* physics);
  BOOL (*RayHitTreeInt)(mdPhysSvc* self, Geometry* root, RayHitRec* rh, UINT32 flags);
};
SP_SLOT_LIST(mdPhysSvcMethods, spServiceMethods, InitObj, ComputeObj, ResetObj, InitStatic, SetGravityVect,
             GetGravityVect, ApplyMatrix, ApplyDeltaMatrix, SetMatrix, SetDeltaMatrix, ConvertGravVectToEnum,
             RayHitTree, DoCollision, Rebound, PushApart, AddCollideObject, CollisionCheckAll,
             CollisionCheckTree, CollisionCheckOne, TestCollision, RayHitPart, Reinit, Begin, End,
             ApplyForces, UpdateBounds, ApplyForce, ComputeInertia, ComputeInverseInertia, RayHitTreeInt);
constexpr INT32 mdPhysSvcNumMethods = spServiceNumMethods + 30;
static_assert(mdPhysSvcNumMethods == 48 && sizeof(mdPhysSvcMethods) == mdPhysSvcNumMethods * 8);

// {83255F41-F3F4-11D2-84E8-9B2186A32D34}
constexpr GUID IID_mdPhysSvc = {0x83255F41, 0xF3F4, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

struct mdPhysSvc : spService {
  ptr32<uArray> hTestCollideObjs;   // Geometry* elements: the objects of the next collision pass
  fxCollideParms LastCollideParms;  // the last contact answered
  fxVect3 gravityVect;              // the world's gravity direction

  const mdPhysSvcMethods* Ops() const { return static_cast<const mdPhysSvcMethods*>(vtbl.get()); }
  fxCollideParms* GetLastCollideParms() { return &LastCollideParms; }

  // Release: the last reference gives back the collision list.
  static UINT32 Release(spService* self);

  // Body set-up and gravity (mdPhysSvc.cpp).
  static void InitObj(mdPhysSvc* self, Geometry* hObj);
  static void ResetObj(mdPhysSvc* self, Geometry* hObj);
  static void InitStatic(mdPhysSvc* self, mdPhysics* physics);
  static void Reinit(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  static void Begin(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  static void End(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  static void UpdateBounds(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  static void ComputeInertia(mdPhysSvc* self, Geometry* obj, mdPhysics* physics);
  static void ComputeInverseInertia(mdPhysSvc* self, mdPhysics* physics);
  static void SetGravityVect(mdPhysSvc* self, const REAL* v);
  static void GetGravityVect(mdPhysSvc* self, REAL* v);

  // Steps and matrices (PhysForces.cpp).
  static void ComputeObj(mdPhysSvc* self, Geometry* hObj, mdPhysicsParms* parms);
  static void ApplyMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms);
  static void ApplyDeltaMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat, mdPhysicsParms* parms);
  static void SetMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat);
  static void SetDeltaMatrix(mdPhysSvc* self, Geometry* hObj, const fxMat4* mat);
  static INT32 ConvertGravVectToEnum(mdPhysSvc* self, const REAL* GravVect);
  static void ApplyForces(mdPhysSvc* self, mdPhysics* physics, mdPhysicsParms* parms, fxMat4* absMat);
  static void ApplyForce(mdPhysSvc* self, mdPhysics* physics, const REAL* force, const REAL* arm, INT32 sign);

  // The collision pass and the contact response (PhysCollide.cpp).
  static void DoCollision(mdPhysSvc* self, Geometry* obj1, mdPhysics* physics1, Geometry* obj2,
                          mdPhysics* physics2, fxCollideParms* parms);
  static void Rebound(mdPhysSvc* self, Geometry* obj1, mdPhysics* physics1, Geometry* obj2,
                      mdPhysics* physics2, fxCollideParms* parms);
  static void PushApart(mdPhysSvc* self, mdPhysics* physics, mdPhysics* physics2, const REAL* normal,
                        REAL overlap);
  static void AddCollideObject(mdPhysSvc* self, Geometry* hObj);
  static void CollisionCheckAll(mdPhysSvc* self, Geometry* hObj);
  static void CollisionCheckTree(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj,
                                 mdPhysics* physics1, Geometry* hTree);
  static BOOL CollisionCheckOne(mdPhysSvc* self, Geometry* obj1, const REAL* v1, Geometry* hPhysObj,
                                mdPhysics* physics1, Geometry* hObj2);
  static BOOL TestCollision(mdPhysSvc* self, Geometry* obj1, Geometry* obj2, fxCollideParms* parms);

  // Rays (PhysRay.cpp).
  static BOOL RayHitTree(mdPhysSvc* self, Geometry* root, const REAL* startPoint, const REAL* endPoint,
                         ptr32<uArray>* hitArray, INT32 levels, UINT32 flags);
  static BOOL RayHitTreeInt(mdPhysSvc* self, Geometry* root, RayHitRec* rh, UINT32 flags);
  static REAL RayHitPart(mdPhysSvc* self, Geometry* hObj, INT32 part, RayHitRec* ray);

  static const mdPhysSvcMethods* Methods();
};
static_assert(sizeof(mdPhysSvc) == 84);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(mdPhysSvc, hTestCollideObjs) == 12 && offsetof(mdPhysSvc, LastCollideParms) == 16 &&
              offsetof(mdPhysSvc, gravityVect) == 72);
#pragma GCC diagnostic pop

// The factory of service 12: the service with one reference, an empty
// collision list (room for 16) and gravity (0, -1, 0); its block is tagged
// with its operation count, which the script machine reads as its slot count.
INT32 CreatePhysSvc(spInstance* host, void** out);
