// Skindef: the skin deformer. Every vertex of its mesh follows one or
// several influencing geometries (a character's bones) by stored weights,
// relative to the pose in which the skin was bound to them. Skindef keeps
// Deformer's 109 operations; it replaces Init, Load and Calc.
#pragma once

#include <cstddef>

#include "core/scene/meshes/Deformer.h"

struct uArray;

// skinStyleFlags (skinFlags).
enum skinStyleFlags : UINT32 {
  skinstyle_rigid = 0,  // each vertex follows its strongest influence
  skinstyle_blend = 1,  // each vertex blends all its influences
};

// One influence of a vertex (8 bytes): a position in influencerList and
// its weight.
struct inflWeightStruct {
  INT32 index;
  REAL weight;
};
typedef inflWeightStruct inflWeight;
static_assert(sizeof(inflWeight) == 8);

// The element sizes of the seven arrays, in field order.
constexpr INT32 kSkinInfluencerSize = 4;  // spObjRef
constexpr INT32 kSkinBindPoseSize = 48;   // fxMat4
constexpr INT32 kSkinCountSize = 1;       // UINT8
constexpr INT32 kSkinContributeSize = 8;  // inflWeight
constexpr INT32 kSkinDeltaPoseSize = 48;  // fxMat4
constexpr INT32 kSkinDeltaQuatSize = 16;  // fxQuat
constexpr INT32 kSkinOrientSize = 48;     // fxMat4

// The skin (328 bytes).
struct Skindef : Deformer {
  UINT32 skinFlags;               // skinStyleFlags
  ptr32<uArray> influencerList;   // owned: spObjRef per influencing geometry
  ptr32<uArray> bindPoses;        // owned: fxMat4 per influencer, its world matrix when bound
  ptr32<uArray> influenceCounts;  // owned: UINT8 per vertex, its number of influences
  ptr32<uArray> contributeList;   // owned: inflWeight, the influences of all vertices in order
  fxMat4 meshBindPose;            // the mesh's world matrix when bound
  ptr32<uArray> deltaPoses;       // owned: fxMat4 per influencer, bind pose to current pose
  ptr32<uArray> deltaQuat;        // owned: fxQuat, kept empty
  ptr32<uArray> orients;          // owned: fxMat4, kept empty

  // Init: the seven arrays empty with growth 1. A raise releases those
  // made, frees the object and passes on.
  static void Init(spHandle* self);
  // Load: spHandle's load, then the checks of the arrays (else 12): each
  // a plain array of its element size, one bind pose per influencer, the
  // counts summing to the contributions, every index below the influencer
  // count.
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  // Calc: each influencer's delta from its bind pose to its current world
  // matrix (bound without loading), then the rigid or the blended form.
  static void Calc(Deformer* self, deformArgs* args);
  static void CalcRigidDef(Skindef* self, deformArgs* args);
  static void CalcBlendedDef(Skindef* self, deformArgs* args);

  // Deformer's table with Init, Load and Calc replaced.
  static const DeformerMethods* Methods();
};
static_assert(sizeof(Skindef) == 328);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Skindef, skinFlags) == 248 && offsetof(Skindef, influencerList) == 252 &&
              offsetof(Skindef, bindPoses) == 256 && offsetof(Skindef, influenceCounts) == 260 &&
              offsetof(Skindef, contributeList) == 264 && offsetof(Skindef, meshBindPose) == 268 &&
              offsetof(Skindef, deltaPoses) == 316 && offsetof(Skindef, deltaQuat) == 320 &&
              offsetof(Skindef, orients) == 324);
#pragma GCC diagnostic pop

// The descriptor of Skindef ({4F07C820-7699-4FD7-8458-3568D701CD5A}, 328
// bytes, super Deformer), built on first use.
spClass* SkindefClass();

// TRUE when the object is a Skindef or of a subclass.
BOOL IsSkindef(const spHandle* object);
