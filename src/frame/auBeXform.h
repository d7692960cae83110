// auBeXform, the authoring unit of the engine's BeXform: the transform track
// that animates a geometry's placement. Its keys are matrix keys (a time and
// the geometry's relative matrix) or, on a curve track, seven value rows of
// one rotation mode (three rotation values, the position, a scale), each a
// run of cubic curve points with their own times. The unit reads and writes
// both forms, converts between them and between rotation modes, fits curves
// to sampled rows, and edits keys and curve points row by row.
#pragma once

#include <cstddef>

#include "frame/auBeKey.h"

struct BeXform;
struct fxMat4;
struct mdAxisAmount;
struct mdXformKey;
struct uArray;
struct auBeXform;

// Track types (rotation modes): the layout of a row. Euler codes are
// 0x40 + 16 a + 4 b + c for the axis order (a, b, c), X 0, Y 1, Z 2.
enum auTrackType : INT32 {
  auTrackMatrix = 0,       // the 12 values of the matrix
  auTrackAxisAmount = 1,   // unit axis, amount (radians), position, scale
  auTrackEulerXYZ = 0x46,  // three angles (degrees), position, scale
  auTrackEulerXZY = 0x49,
  auTrackEulerYXZ = 0x52,
  auTrackEulerYZX = 0x58,
  auTrackEulerZXY = 0x61,
  auTrackEulerZYX = 0x64,
  auTrackAxisXYZ = 0x86,  // an axis-angle vector (length: degrees), position, scale
};

// A row: the time, then at most 12 values.
constexpr INT32 auTrackMaxRow = 13;
// The value rows of a curve track.
constexpr INT32 auCurveRows = 7;

// auBeXform's operations after auBeKey's, in slot order. A row is a REAL
// vector of GetTrackCount(type) entries (the time first); a row array is a
// uArray whose elements are rows.
struct auBeXformMethods : auBeKeyMethods {
  INT32 (*AddXformKey)(auBeXform* self, REAL time, const fxMat4* matrix);
  void (*Mirror)(auBeXform* self, const fxMat4* mirror);
  INT32 (*GetTracks)(auBeXform* self, ptr32<uArray>* rows, INT32 type);
  void (*SetTracks)(auBeXform* self, uArray* rows, INT32 type);
  void (*ConvertToCurve)(auBeXform* self, INT32 curveType, BOOL convertAllKeys, REAL error);
  INT32 (*GetCurveType)(auBeXform* self);
  INT32 (*GetCurveStart)(auBeXform* self, INT32 row);
  INT32 (*GetNearestCurveIndex)(auBeXform* self, INT32 row, REAL time, REAL* error);
  INT32 (*GetNumCurvePts)(auBeXform* self, INT32 row);
  INT32 (*GetKeyTrack)(auBeXform* self, INT32 index);
  void (*SetScaleIdent)(auBeXform* self, auGeometry* geom, auGeometry* root, REAL scale);
  void (*CompressKeys)(auBeXform* self);
  void (*KeyToTrack)(auBeXform* self, INT32 type, const mdXformKey* key, REAL* row);
  void (*AnimKeyToTrack)(auBeXform* self, INT32 type, const REAL* previous, const mdXformKey* key, REAL* row);
  void (*TrackToKey)(auBeXform* self, INT32 type, const REAL* row, mdXformKey* key);
  void (*TrackToMatrix)(auBeXform* self, INT32 type, const REAL* row, fxMat4* matrix);
  void (*MatrixToTrack)(auBeXform* self, INT32 type, const fxMat4* matrix, REAL* row);
  void (*AnimMatrixToTrack)(auBeXform* self, INT32 type, const REAL* previous, const fxMat4* matrix,
                            REAL* row);
  void (*GetTrackName)(auBeXform* self, INT32 type, INT32 row, CHAR* name);
  void (*GetTrackTypeName)(auBeXform* self, INT32 type, CHAR* name);
  INT32 (*GetTrackCount)(auBeXform* self, INT32 type);
  BOOL (*GetTrackRange)(auBeXform* self, INT32 type, INT32 row, REAL* minimum, REAL* maximum);
  void (*Mat4ToAxisAmount)(auBeXform* self, const fxMat4* matrix, mdAxisAmount* k);
  void (*AxisAmountToMat4)(auBeXform* self, const mdAxisAmount* k, fxMat4* matrix);
  void (*GetGroup)(auBeXform* self, CHAR* name);
  void (*SetGroup)(auBeXform* self, const CHAR* name);
  void (*UISetGroup)(auBeXform* self, const CHAR* name);
};
constexpr INT32 methNumauBeXformOwn = 27;
static_assert(sizeof(auBeXformMethods) == sizeof(auBeKeyMethods) + methNumauBeXformOwn * 8);
// Rows, matrices and names are buffers a script's word cannot vouch for.
SP_NATIVE_SLOT(auBeXformMethods, GetTracks);
SP_NATIVE_SLOT(auBeXformMethods, KeyToTrack);
SP_NATIVE_SLOT(auBeXformMethods, AnimKeyToTrack);
SP_NATIVE_SLOT(auBeXformMethods, TrackToKey);
SP_NATIVE_SLOT(auBeXformMethods, TrackToMatrix);
SP_NATIVE_SLOT(auBeXformMethods, MatrixToTrack);
SP_NATIVE_SLOT(auBeXformMethods, AnimMatrixToTrack);
SP_NATIVE_SLOT(auBeXformMethods, GetTrackName);
SP_NATIVE_SLOT(auBeXformMethods, GetTrackTypeName);
SP_SLOT_LIST(auBeXformMethods, auBeKeyMethods, AddXformKey, Mirror, GetTracks, SetTracks, ConvertToCurve,
             GetCurveType, GetCurveStart, GetNearestCurveIndex, GetNumCurvePts, GetKeyTrack, SetScaleIdent,
             CompressKeys, KeyToTrack, AnimKeyToTrack, TrackToKey, TrackToMatrix, MatrixToTrack,
             AnimMatrixToTrack, GetTrackName, GetTrackTypeName, GetTrackCount, GetTrackRange,
             Mat4ToAxisAmount, AxisAmountToMat4, GetGroup, SetGroup, UISetGroup);

// Names of transform track groups, and the group names the application is
// told: up to 64 characters.
constexpr INT32 auGroupNameChars = 64;

struct auBeXform : auBeKey {
  INT32 uiCurveType;       // the rotation mode the timeline shows; Axis XYZ on creation
  strHandle groupName;     // the track's group name in the pool's strings; 0: none
  INT32 trackHeights[10];  // display heights of the timeline's rows

  // The unit's table as auBeXform's: its own when it holds auBeXform's
  // slots, else auBeXform's.
  const auBeXformMethods* XformOps() const;
  // auBeXform's table: auBeKey's with the replacements below, then the
  // transform track's own operations.
  static const auBeXformMethods* Methods();

  // The edited engine track, or null when the engine object is no BeXform.
  BeXform* GetMdBeXform() const;
  // Whether the engine track is a curve track (BF_CURVE).
  BOOL IsCurveTrack() const;
  INT32 GetUICurveType() const { return uiCurveType; }
  void SetUICurveType(INT32 type) { uiCurveType = type; }
  // The global index of point `point` of row `row`; -1 outside the row.
  INT32 GetCurveKeyIndex(INT32 row, INT32 point);
  // Curve point `index` of the key array (zeros outside it).
  mdCurvePt GetCurvePt(INT32 index);

  // Replaced operations (see the implementation file for each rule).
  static void Init(spHandle* self);
  static INT32 HWrite(frObject* self, WriteArgs* args);
  static void Attach(frObject* self, attachInfo* info);
  static void GetGeomKey(auBeKey* self, auGeometry* geom, void* key);
  static INT32 GetKeySize(auBeKey* self);
  static void RemoveKey(auBeKey* self, INT32 index, void* key);
  static void InsertKey(auBeKey* self, INT32 track, INT32 index, const void* key);
  static void ReadKeys(auBeKey* self, ReadArgs* args);
  static void WriteKeys(auBeKey* self, WriteArgs* args);
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  static void SelectAbsKey(auBeKey* self, REAL time, REAL range, frSelect* selection);
  static REAL GetLastAbsTime(auBeKey* self, REAL time, REAL range);
  static REAL GetNextAbsTime(auBeKey* self, REAL time, REAL range);
  static REAL GetMaxAbsTime(auBeKey* self, BOOL withSound);
  static INT32 GetPriorKeyIndex(auBeKey* self, INT32 track, REAL time);
  static void PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase);
  static void GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v);
  static REAL GetCurveValue(auBeKey* self, INT32 track, REAL time);
  static INT32 ComputeNewCurvePt(auBeKey* self, INT32 track, REAL time, REAL value, mdCurvePt* out);
  static void UISetFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  static void UIDelFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  static void UIClearKey(auBeKey* self, INT32 index);
  static void UICopyKey(auBeKey* self, INT32 index, CopyKeyRec* rec);
  static void BeginCopyKey(auBeKey* self, CopyKeyRec* rec);

  // Operations in slot order.
  static INT32 AddXformKey(auBeXform* self, REAL time, const fxMat4* matrix);
  static void Mirror(auBeXform* self, const fxMat4* mirror);
  // Rows are appended to *rows, which is stored again as the array grows.
  static INT32 GetTracks(auBeXform* self, ptr32<uArray>* rows, INT32 type);
  static void SetTracks(auBeXform* self, uArray* rows, INT32 type);
  static void ConvertToCurve(auBeXform* self, INT32 curveType, BOOL convertAllKeys, REAL error);
  static INT32 GetCurveType(auBeXform* self);
  static INT32 GetCurveStart(auBeXform* self, INT32 row);
  static INT32 GetNearestCurveIndex(auBeXform* self, INT32 row, REAL time, REAL* error);
  static INT32 GetNumCurvePts(auBeXform* self, INT32 row);
  static INT32 GetKeyTrack(auBeXform* self, INT32 index);
  static void SetScaleIdent(auBeXform* self, auGeometry* geom, auGeometry* root, REAL scale);
  static void CompressKeys(auBeXform* self);
  static void KeyToTrack(auBeXform* self, INT32 type, const mdXformKey* key, REAL* row);
  static void AnimKeyToTrack(auBeXform* self, INT32 type, const REAL* previous, const mdXformKey* key,
                             REAL* row);
  static void TrackToKey(auBeXform* self, INT32 type, const REAL* row, mdXformKey* key);
  static void TrackToMatrix(auBeXform* self, INT32 type, const REAL* row, fxMat4* matrix);
  static void MatrixToTrack(auBeXform* self, INT32 type, const fxMat4* matrix, REAL* row);
  static void AnimMatrixToTrack(auBeXform* self, INT32 type, const REAL* previous, const fxMat4* matrix,
                                REAL* row);
  // The name of row `row` of the type (64 bytes); 4 for a type or row
  // outside the table.
  static void GetTrackName(auBeXform* self, INT32 type, INT32 row, CHAR* name);
  // The type's name, "Error!" outside the table (64 bytes).
  static void GetTrackTypeName(auBeXform* self, INT32 type, CHAR* name);
  // The time and the values: 13, 9 or 8; 0 outside the table.
  static INT32 GetTrackCount(auBeXform* self, INT32 type);
  static BOOL GetTrackRange(auBeXform* self, INT32 type, INT32 row, REAL* minimum, REAL* maximum);
  static void Mat4ToAxisAmount(auBeXform* self, const fxMat4* matrix, mdAxisAmount* k);
  static void AxisAmountToMat4(auBeXform* self, const mdAxisAmount* k, fxMat4* matrix);
  // The group name (auGroupNameChars characters at most and a terminator).
  static void GetGroup(auBeXform* self, CHAR* name);
  static void SetGroup(auBeXform* self, const CHAR* name);
  static void UISetGroup(auBeXform* self, const CHAR* name);

  // The slope a curve point takes from its neighbours (null: none).
  static REAL CurveSlope(const mdCurvePt* previous, const mdCurvePt* point, const mdCurvePt* next);

  // TRUE for a unit whose class is auBeXform or derives from it.
  static BOOL IsXformUnit(const frObject* object);
};
static_assert(sizeof(auBeXform) == 88);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auBeXform, uiCurveType) == 40 && offsetof(auBeXform, groupName) == 44 &&
              offsetof(auBeXform, trackHeights) == 48);
#pragma GCC diagnostic pop

// The descriptor ("auBeXform" under "auBeKey", editing "BeXform", 88
// bytes), built on first use; the class registry names it.
spClass* auBeXformClass();
