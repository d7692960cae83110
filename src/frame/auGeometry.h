// auGeometry, the authoring unit of the engine's Geometry and the base class
// of every scene unit (groups, models, meshes, boxes, links, cameras, lights
// and the others). Beside the engine object's placement it keeps what the
// editor needs: the edit level, start placements, placement presets, the
// degree-of-freedom constraint record, the matrix the user drags before the
// constraints apply, and a partner for inverse kinematics. Its method table
// is auObject's with the unit's replacements, followed by the geometry
// unit's own operations (auGeometryMethods).
//
// The record, the table, lifecycle, placement, bounds, layers, materials and
// the geometry record of .mdl files are in auGeometry.cpp; the editing
// (messages, picking, the drag, constraints, inverse kinematics, presets,
// mirroring) in auGeometryEdit.cpp. auGroup, the unit that gathers others
// under one placement, is in auGroup.h.
#pragma once

#include <cstddef>

#include "core/math/fxCubeBounds.h"
#include "core/math/fxMat4.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auMaterial.h"
#include "frame/auObject.h"

struct uArray;
struct Geometry;
struct Behavior;
struct rnRender;
struct fiTextStream;
struct auGeometry;
struct auModel;
struct auLayer;
struct auBehavior;
struct auBeXform;

// The unit's world transformation: 12 REALs.
constexpr INT32 auWorldMatrixSize = 12;

// What is edited of a geometry.
enum geoEditLevel : INT32 {
  geoLocked = 0,
  geoObjectEdit = 1,
  geoSubEdit = 2,
  geoShowProxy = 3,
  geoSubEditMorph = 4,
  geoSubEditSplay = 5,
};

// Degree-of-freedom limits and grids of the seven placement components
// (three rotation, three position, the uniform scale): 96 bytes.
constexpr INT32 geoComponents = 7;
struct geoConstraint {
  INT32 dofType;    // how the rotation components are given: 70 ... 100 Euler orders, 134 axis-angle
  INT32 lockFlags;  // bit i: component i limited to minRange[i]..maxRange[i]; bit 7, bit 8: IK
  INT32 gridFlags;  // bit i: component i snapped to multiples of grids[i]
  REAL minRange[geoComponents];
  REAL maxRange[geoComponents];
  REAL grids[geoComponents];
};
static_assert(sizeof(geoConstraint) == 96);
static_assert(offsetof(geoConstraint, minRange) == 12 && offsetof(geoConstraint, maxRange) == 40 &&
              offsetof(geoConstraint, grids) == 68);

// The degree-of-freedom codes (dofType): Euler angles in degrees, 64 +
// 16 a + 4 b + c for the axes a, b, c (X 0, Y 1, Z 2) in the order they
// apply, or an axis-angle vector whose length is the angle in degrees.
enum geoDofType : INT32 {
  geoDofXYZ = 70,
  geoDofXZY = 73,
  geoDofYXZ = 82,
  geoDofYZX = 88,
  geoDofZXY = 97,
  geoDofZYX = 100,
  geoDofAxisAngle = 134,
};

// The edit-transform palette's record: seven component values, which of
// them are given, the axis order (a first entry of -1: axis-angle) and
// whether the values are the world placement's instead of the relative one.
struct PartialXForm {
  REAL values[geoComponents];
  UINT8 given[geoComponents];
  INT8 pad;
  INT32 axisOrder[3];
  BOOL world;
};

// The geometry unit's own operations after auObject's, in slot order.
struct auGeometryMethods : auObjectMethods {
  void (*SetEditLevel)(auGeometry* self, INT32 level);
  void (*GetGeoInfo)(auGeometry* self, void* info);
  void (*GetRenderBounds)(auGeometry* self, rnRender* render, const fxMat4* objMat, INT32* bounds);
  void (*HGetRenderBounds)(auGeometry* self, rnRender* render, const fxMat4* objMat, INT32* bounds);
  void (*UIHSetGeomPreset)(auGeometry* self, INT32 preset);
  void (*Mirror)(auGeometry* self, const fxMat4* mat);
  auModel* (*GetModel)(auGeometry* self);
  void (*HSelectObjectType)(auGeometry* self, spClass* tag, INT32 actionType);
  frObject* (*GetModelRoot)(auGeometry* self);
  void (*ReadTransform)(auGeometry* self, fiTextStream* theFile, fxMat4* mat);
  auMaterial* (*GetMaterial)(auGeometry* self);
  void (*SetMaterial)(auGeometry* self, auMaterial* material);
  void (*ReadMaterial)(auGeometry* self, ReadArgs* args);
  void (*GetCubicBounds)(auGeometry* self, fxCubeBounds* cube);
  void (*SetRelMatrix)(auGeometry* self, const fxMat4* mat);
  void (*GetRelMatrix)(auGeometry* self, fxMat4* mat);
  void (*GetWorldMatrix)(auGeometry* self, fxMat4* mat);
  void (*SetWorldMatrix)(auGeometry* self, const fxMat4* mat);
  void (*GetInvWorldMatrix)(auGeometry* self, fxMat4* mat);
  void (*XFormToWorld)(auGeometry* self, const fxVect3* in, fxVect3* out);
  void (*XFormFromWorld)(auGeometry* self, const fxVect3* in, fxVect3* out);
  INT32 (*GetLevel)(auGeometry* self);
  void (*SetLevel)(auGeometry* self, INT32 level);
  void (*HAccumulateWorldBounds)(auGeometry* self, fxCubeBounds* cube);
  void (*AccumulateWorldBounds)(auGeometry* self, fxCubeBounds* cube);
  void (*HGetGeoInfo)(auGeometry* self, void* info);
  void (*HSelectFlagSet)(auGeometry* self, mdObjSettings* setting);
  void (*UIHSetFlag)(auGeometry* self, mdObjSettings* setting);
  auBeXform* (*FindOrCreateBehavior)(auGeometry* self, auBeXform* root, const CHAR* name);
  auObject* (*FindBehavior)(auGeometry* self, const CHAR* name, spClass* tag);
  BOOL (*HSetBehaveAbsTime)(auGeometry* self, REAL time);
  BOOL (*HAttachBehavior)(auGeometry* self, auBehavior* behave, REAL startTime, REAL transTime, BOOL startIt);
  auBehavior* (*GetBehavior)(auGeometry* self, spClass* tag);
  auBehavior* (*GetRootBehavior)(auGeometry* self);
  INT32(*ForwardBehaveMessage)
  (auGeometry* self, INT32 messageType, INT32 subType, INT32 subPart, void* messageData);
  auBehavior* (*HCreateBehavior)(auGeometry* self, auBeXform* root, const CHAR* name);
  void (*HGetGeomPreset)(auGeometry* self, INT32 preset);
  REAL (*GetRelTime)(auGeometry* self);
  void (*OffsetHeading)(auGeometry* self, REAL time);
  void (*UnRegisterGeom)(auGeometry* self);
  void (*RegisterGeom)(auGeometry* self);
  UINT32 (*GetColor)(auGeometry* self);
  void (*SetColor)(auGeometry* self, UINT32 color);
  void (*MoveSelectKey)(auGeometry* self, frObject* theObj, INT32 oldKeyIndex, INT32 newKeyIndex);
  void (*HMirror)(auGeometry* self, const fxMat4* mat);
  void (*HSetInitXformState)(auGeometry* self);
  void (*SetWorldMatrixThruStart)(auGeometry* self, const fxMat4* wDelta, BOOL lockPos, BOOL lockRot);
  void (*HSetStartMatrix)(auGeometry* self, BOOL justPos);
  void (*HUIGetStartMatrix)(auGeometry* self);
  void (*UIHSetScaleIdent)(auGeometry* self);
  void (*IncTexture)(auGeometry* self, BOOL forward);
  INT32 (*GetTextureIndex)(auGeometry* self);
  void (*SetTextureIndex)(auGeometry* self, INT32 index);
  void (*HUpdateGroupBounds)(auGeometry* self);
  void (*UpdateParentGroupBounds)(auGeometry* self);
  void (*MergeBoundingSpheres)(auGeometry* self);
  void (*SetConstraintRelMatrix)(auGeometry* self, const fxMat4* mat);
  void (*ReadConstraints)(auGeometry* self, fiTextStream* theFile);
  void (*ComputeBounds)(auGeometry* self);
  void (*HSetInitOrientPosState)(auGeometry* self);
  auLayer* (*GetGeomLayer)(auGeometry* self);
  void (*SetGeomLayer)(auGeometry* self, auLayer* layer);
  void (*AddGeomLayerName)(auGeometry* self, const CHAR* name);
  void (*UpdateGeomLayer)(auGeometry* self);
  void (*SetDefaultLayer)(auGeometry* self);
  void (*UISetHierLayer)(auGeometry* self, auLayer* layer);
  void (*MatrixToDOF)(auGeometry* self, INT32 type, const fxMat4* mat, REAL* dof);
  void (*DOFToMatrix)(auGeometry* self, INT32 type, const REAL* dof, fxMat4* mat);
  REAL (*GridValue)(auGeometry* self, REAL value, REAL grid);
  auGeometry* (*UIGeomToBBox)(auGeometry* self, frObject* parent);
  auGeometry* (*UIHGeomToBBox)(auGeometry* self, frObject* parent);
  auGeometry* (*UIGeomToMdLink)(auGeometry* self, frObject* parent);
  auGeometry* (*UIHGeomToMdLink)(auGeometry* self, frObject* parent);
  auGeometry* (*UIGeomToMaq)(auGeometry* self, frObject* parent);
  auGeometry* (*UIHGeomToMaq)(auGeometry* self, frObject* parent);
  auGeometry* (*HFindPolyAtScreenPoint)(auGeometry* self, INT32* index, rnRender* render, const fxMat4* vMat,
                                        const fxVect3* point, REAL* dist, fxVect3* hitPos);
  void (*ComputeSphere)(auGeometry* self, INT32 numVerts, INT32 vertSize, const void* verts);
  void (*ReadLayer)(auGeometry* self, fiTextStream* theFile);
  void (*WriteLayer)(auGeometry* self, WriteArgs* args);
  void (*ReadBounds)(auGeometry* self, fiTextStream* theFile);
  void (*WriteBounds)(auGeometry* self, WriteArgs* args);
  void (*ikFollowAngle)(auGeometry* self, const fxVect3* targetPt, fxVect3* followPt, const fxVect3* parentPt,
                        REAL solveScale);
  void (*ikFollowPos)(auGeometry* self, const fxVect3* targetPt, fxVect3* followPt);
  REAL(*ikHFollow)
  (auGeometry* self, const fxVect3* targetPt, fxVect3* followPt, REAL tolerance, REAL solveScale);
  REAL (*ikMatch)(auGeometry* self, const fxMat4* targetMat);
  void (*PosConstrain)(auGeometry* self, fxVect3* pos);
  void (*MatConstrain)(auGeometry* self, fxMat4* mat);
  void (*HSetMorphLock)(auGeometry* self, BOOL state);
  void (*SubGeomToWorld)(auGeometry* self);
  void (*SubGeomFromWorld)(auGeometry* self);
  REAL (*ApplyConstrainedDeltaTranslation)(auGeometry* self, const fxVect3* dPos);
  void (*HWritePartial)(auGeometry* self, auBeXform* root, WriteArgs* wr, INT32* depth);
  INT32 (*GetRenderStyle)(auGeometry* self);
  void (*SetRenderStyle)(auGeometry* self, INT32 style);
  INT32 (*GetTexFilterType)(auGeometry* self);
  void (*SetTexFilterType)(auGeometry* self, INT32 type);
};
constexpr INT32 methNumauGeometryOwn = 96;
static_assert(sizeof(auGeometryMethods) == sizeof(auObjectMethods) + methNumauGeometryOwn * 8);
SP_SLOT_LIST(auGeometryMethods, auObjectMethods, SetEditLevel, GetGeoInfo, GetRenderBounds, HGetRenderBounds,
             UIHSetGeomPreset, Mirror, GetModel, HSelectObjectType, GetModelRoot, ReadTransform, GetMaterial,
             SetMaterial, ReadMaterial, GetCubicBounds, SetRelMatrix, GetRelMatrix, GetWorldMatrix,
             SetWorldMatrix, GetInvWorldMatrix, XFormToWorld, XFormFromWorld, GetLevel, SetLevel,
             HAccumulateWorldBounds, AccumulateWorldBounds, HGetGeoInfo, HSelectFlagSet, UIHSetFlag,
             FindOrCreateBehavior, FindBehavior, HSetBehaveAbsTime, HAttachBehavior, GetBehavior,
             GetRootBehavior, ForwardBehaveMessage, HCreateBehavior, HGetGeomPreset, GetRelTime,
             OffsetHeading, UnRegisterGeom, RegisterGeom, GetColor, SetColor, MoveSelectKey, HMirror,
             HSetInitXformState, SetWorldMatrixThruStart, HSetStartMatrix, HUIGetStartMatrix,
             UIHSetScaleIdent, IncTexture, GetTextureIndex, SetTextureIndex, HUpdateGroupBounds,
             UpdateParentGroupBounds, MergeBoundingSpheres, SetConstraintRelMatrix, ReadConstraints,
             ComputeBounds, HSetInitOrientPosState, GetGeomLayer, SetGeomLayer, AddGeomLayerName,
             UpdateGeomLayer, SetDefaultLayer, UISetHierLayer, MatrixToDOF, DOFToMatrix, GridValue,
             UIGeomToBBox, UIHGeomToBBox, UIGeomToMdLink, UIHGeomToMdLink, UIGeomToMaq, UIHGeomToMaq,
             HFindPolyAtScreenPoint, ComputeSphere, ReadLayer, WriteLayer, ReadBounds, WriteBounds,
             ikFollowAngle, ikFollowPos, ikHFollow, ikMatch, PosConstrain, MatConstrain, HSetMorphLock,
             SubGeomToWorld, SubGeomFromWorld, ApplyConstrainedDeltaTranslation, HWritePartial,
             GetRenderStyle, SetRenderStyle, GetTexFilterType, SetTexFilterType);

struct auGeometry : auObject {
  INT32 editLevel;               // geoEditLevel
  spObjRef layer;                // the unit's layer (an auLayer)
  fxMat4 startMat;               // start placement, relative to the parent
  fxMat4 absStartMat;            // start placement in world space
  ptr32<uArray> hMatrixPresets;  // placement presets (fxMat4 entries)
  INT32 polhmSensor;
  INT16 polhmFlags;
  INT16 polhmGroups;
  geoConstraint constraint;
  fxMat4 applyMat;          // the placement as the user dragged it, before constraints
  ptr32<auGeometry> ikRef;  // inverse-kinematics partner

  // The unit's table as auGeometry's.
  const auGeometryMethods* GeoOps() const { return static_cast<const auGeometryMethods*>(vtbl.get()); }
  // auGeometry's table: auObject's with the replacements below, then the
  // geometry unit's own operations.
  static const auGeometryMethods* Methods();

  // Non-virtual accessors.
  Geometry* GetMdGeom() const;
  void GetApplyMat(fxMat4* mat) const { *mat = applyMat; }
  void SetApplyMat(const fxMat4* mat) { applyMat = *mat; }
  INT32 GetEditLevel() const { return editLevel; }
  INT32 GetObjId() const;
  void SetObjId(INT32 id);
  uArray* GetPresetArray() const { return hMatrixPresets; }
  void SetStartMatrix(const fxMat4* mat) { startMat = *mat; }
  void GetStartMatrix(fxMat4* mat) const { *mat = startMat; }
  void GetConstraints(geoConstraint* c) const { *c = constraint; }
  void SetConstraints(const geoConstraint* c) { constraint = *c; }
  void SetIKRef(auGeometry* ref) { ikRef = ref; }
  auGeometry* GetIKRef() const { return ikRef; }

  // The constraint record of a new unit.
  static void DefaultConstraints(geoConstraint* c);

  // TRUE for a unit whose class is auGeometry or derives from it.
  static BOOL IsGeometry(const frObject* object);
};
static_assert(sizeof(auGeometry) == 284);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auGeometry, editLevel) == 20 && offsetof(auGeometry, startMat) == 28 &&
              offsetof(auGeometry, hMatrixPresets) == 124 && offsetof(auGeometry, constraint) == 136 &&
              offsetof(auGeometry, applyMat) == 232 && offsetof(auGeometry, ikRef) == 280);
#pragma GCC diagnostic pop

// The descriptor ("auGeometry" under "auObject", editing "Geometry", 284
// bytes), built on first use; the class registry names it.
spClass* auGeometryClass();

// Puts the editing operations (auGeometryEdit.cpp) into the geometry
// unit's table; Methods() calls it last.
void auGeometryEditSlots(auGeometryMethods& t);
// Puts the conversions into a bounding box and a Maq box
// (auGeometryConvert.cpp) into the table; the editing slots call it last.
void auGeometryConvertSlots(auGeometryMethods& t);
// Puts the behaviour operations (auGeometryBehavior.cpp) into the geometry
// unit's table; Methods() calls it before the editing operations.
void auGeometryBehaviorSlots(auGeometryMethods& t);

// The inverse of a placement into out; FALSE, out untouched, when m is
// singular (a 3x3 part without inverse, as under a parent scaled to 0) or
// the inverse is not finite. Placements computed through an inverse keep
// their old value then rather than take NaN values.
BOOL auInvertPlacement(const fxMat4& m, fxMat4* out);

// The pick ray under the device pixel (x, y) in view space: nearPoint a
// sixteenth of the view distance in front of the eye (in perspective its x
// and y scaled by 1/16, so the ray runs from the eye's side through the
// pixel), screenPoint the pixel on the screen plane. Answers the view
// distance.
REAL auPickRayInView(rnRender* render, REAL x, REAL y, fxVect3 nearPoint, fxVect3 screenPoint);

// One corner of an action box (the argument record of the corner calls).
struct bVertInfo {
  INT32 index;  // corner 0..7
  fxVect3 point;
};
static_assert(sizeof(bVertInfo) == 16 && offsetof(bVertInfo, point) == 4);

// The units' answers to the scene model, installed by the composition root.
struct GeometryUnitAccess;
const GeometryUnitAccess* auGeometryUnitAccess();
