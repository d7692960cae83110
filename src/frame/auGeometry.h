// Stand-in for the geometry unit auGeometry: its record laid out in full
// (the geometry edit undo commands write its edit level, constraint record
// and drag matrix), and the calls that the tree-edit and geometry edit undo
// commands make, through the authoring units' operation table
// (auUnitOps.h). Also the action-box unit auActBox with its corner calls
// and the material unit auMaterial. Without a table the world matrix reads
// as the identity and the other calls do nothing.
#pragma once

#include <cstddef>

#include "core/math/fxMat4.h"
#include "core/objects/spObjRefTable.h"
#include "frame/frObject.h"

struct uArray;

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
  INT32 dofType;
  INT32 lockFlags;  // bit i: component i limited to minRange[i]..maxRange[i]
  INT32 gridFlags;  // bit i: component i snapped to multiples of grids[i]
  REAL minRange[geoComponents];
  REAL maxRange[geoComponents];
  REAL grids[geoComponents];
};
static_assert(sizeof(geoConstraint) == 96);
static_assert(offsetof(geoConstraint, minRange) == 12 && offsetof(geoConstraint, maxRange) == 40 &&
              offsetof(geoConstraint, grids) == 68);

// The material unit (its own calls come with the units).
struct auMaterial : auObject {};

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

  static void GetWorldMatrix(auGeometry* self, REAL* matrix);
  // Under a new parent the geometry keeps its place in the world.
  static void SetWorldMatrix(auGeometry* self, const REAL* matrix);
  // The relative matrix of the unit's engine object; set as it stands or
  // as the unit's constraint record allows.
  static void GetRelMatrix(auGeometry* self, fxMat4* matrix);
  static void SetRelMatrix(auGeometry* self, const fxMat4* matrix);
  static void SetConstraintRelMatrix(auGeometry* self, const fxMat4* matrix);
  // Recomputes the bounds of the groups above the unit.
  static void UpdateParentGroupBounds(auGeometry* self);
  // The material unit of the unit's engine object, or null.
  static auMaterial* GetMaterial(auGeometry* self);
  static void SetMaterial(auGeometry* self, auMaterial* material);
  // Sets editLevel and what the unit shows.
  static void SetEditLevel(auGeometry* self, INT32 level);
  // Records the present transform of the subtree as the start of an edit.
  static void HSetInitXformState(auGeometry* self);
  // Mirrors the unit's subtree by the matrix.
  static void HMirror(auGeometry* self, const fxMat4* matrix);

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

// One corner of an action box (the argument record of the corner calls).
struct bVertInfo {
  INT32 index;  // corner 0..7
  fxVect3 point;
};
static_assert(sizeof(bVertInfo) == 16 && offsetof(bVertInfo, point) == 4);

struct auActBox : auGeometry {
  // Reads or stores corner `index` of the box.
  static void GetBoxVert(auActBox* self, bVertInfo* vertex);
  static void SetBoxVert(auActBox* self, const bVertInfo* vertex);
  // Keeps the box's corners consistent after a change.
  static void ConstrainActBox(auActBox* self);
};

// The units' answers to the scene model, installed by the composition root.
struct GeometryUnitAccess;
const GeometryUnitAccess* auGeometryUnitAccess();
