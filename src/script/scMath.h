// The script module of scalar functions, n-float vectors, 3-vectors,
// matrices, quaternions and noise (service 23, Math of the script machine's
// built-in modules). A bare 12-byte service whose block tag holds its slot
// count, 91; slots 18 to 90 hand their arguments to the math library and the
// noise generator, checking every array a script passes like the machine's
// own loads and stores (error 17 otherwise).
#pragma once

#include "core/kernel/spService.h"
#include "core/math/fxMat4.h"

// Declares the table through which callers reach the math operations and the object that carries
// it. A call reads the table from the object, picks a function by its position and passes the
// object as self. Position is thus the contract: the table, the slot count, the slot list and the
// bindings in Methods must change together. Arrays arrive as bare pointers, with a count beside
// them or a length fixed by their kind: 3 floats for a point or vector, 4 for a quaternion, 12 for
// a matrix.
struct scMath;

// {4F99AFC0-F3E8-11D2-84E8-9B2186A32D34}
constexpr GUID IID_scMath = {0x4F99AFC0, 0xF3E8, 0x11D2, {0x84, 0xE8, 0x9B, 0x21, 0x86, 0xA3, 0x2D, 0x34}};

// The slot count kept in the block tag.
constexpr UINT32 scMathNumMethods = 91;

// The base fills slots 0 to 17. With 8 bytes a slot, a member lies at its number times 8: Sqrt,
// slot 20, at byte 160. Inserting, removing or reordering a member shifts those after it and sends
// callers that go by number to the wrong function.
struct scMathMethods : spServiceMethods {
  BOOL (*CloseToZero)(scMath* self, REAL val, REAL tolerance);  // 18
  REAL (*Abs)(scMath* self, REAL val);
  REAL (*Sqrt)(scMath* self, REAL val);  // 20
  REAL (*Sin)(scMath* self, REAL val);
  REAL (*Cos)(scMath* self, REAL val);
  REAL (*Acos)(scMath* self, REAL val);
  REAL (*Atan2)(scMath* self, REAL num, REAL denom);
  REAL (*Rand)(scMath* self);  // 25
  // n counts floats here and in the other Vect slots, not bytes.
  void (*VectCopy)(scMath* self, UINT32 n, REAL* source, REAL* dest);
  void (*VectClear)(scMath* self, UINT32 n, REAL* vect);
  void (*VectScale)(scMath* self, UINT32 n, REAL* vect, REAL scale);
  void (*VectAdd)(scMath* self, UINT32 n, REAL* vect1, REAL* vect2, REAL* result);
  void (*VectSub)(scMath* self, UINT32 n, REAL* vect1, REAL* vect2, REAL* result);  // 30
  BOOL (*VectEqual)(scMath* self, UINT32 n, REAL* vect1, REAL* vect2, REAL tolerance);
  REAL (*VectMagnitude)(scMath* self, UINT32 n, REAL* vect);
  void (*VectNormalize)(scMath* self, UINT32 n, REAL* vect, REAL* result);
  void (*VectInterp)(scMath* self, UINT32 n, REAL* vect1, REAL* vect2, REAL t, REAL* result);
  void (*Vect3Transform)(scMath* self, fxMat4* mat, REAL* source, REAL* dest);  // 35
  void (*Vect3Orient)(scMath* self, fxMat4* mat, REAL* source, REAL* dest);
  void (*Vect3InvOrient)(scMath* self, fxMat4* mat, REAL* source, REAL* dest);
  void (*Vect3Cross)(scMath* self, REAL* vect1, REAL* vect2, REAL* result);
  REAL (*Vect3Magnitude)(scMath* self, REAL* vect);
  REAL (*Vect3Dot)(scMath* self, REAL* vect1, REAL* vect2);  // 40
  void (*Vect3Normalize)(scMath* self, REAL* vect, REAL* result);
  // n counts points, so source and dest each hold 3 * n floats.
  void (*PointsTransform)(scMath* self, UINT32 n, fxMat4* mat, REAL* source, REAL* dest);
  void (*Point3OnLine)(scMath* self, REAL* endpt1, REAL* endpt2, REAL param, REAL* result);
  REAL (*Point3Distance)(scMath* self, REAL* pt1, REAL* pt2);
  void (*Point3OnPlane)(scMath* self, REAL* pt, REAL* normal, REAL offset, REAL* result);  // 45
  void (*Mat4Ident)(scMath* self, fxMat4* mat);
  void (*Mat4Copy)(scMath* self, fxMat4* src, fxMat4* dst);
  void (*Mat4Mul)(scMath* self, fxMat4* mat1, fxMat4* mat2, fxMat4* mat3);
  void (*Mat4RotateX)(scMath* self, fxMat4* mat, REAL fangle);
  void (*Mat4RotateY)(scMath* self, fxMat4* mat, REAL fangle);  // 50
  void (*Mat4RotateZ)(scMath* self, fxMat4* mat, REAL fangle);
  // upVect may be null; the other pointers may not.
  REAL (*Mat4PointAtVect3)(scMath* self, fxMat4* sourceMat, REAL* upVect, REAL* targetPos, fxMat4* dstMat);
  void (*Mat4Invert)(scMath* self, fxMat4* src, fxMat4* dst);
  void (*Mat4Square)(scMath* self, fxMat4* mat);
  void (*Mat4Transpose)(scMath* self, fxMat4* src, fxMat4* result);  // 55
  void (*Mat4NormalSquare)(scMath* self, fxMat4* mat);
  void (*Mat4Translate)(scMath* self, fxMat4* mat, REAL* pos);
  void (*Mat4PostTranslate)(scMath* self, fxMat4* mat, REAL* pos);
  void (*Mat4Scale)(scMath* self, fxMat4* mat, REAL scale);
  void (*Mat4Difference)(scMath* self, fxMat4* mat1, fxMat4* mat2, fxMat4* result);  // 60
  void (*BoundsReset)(scMath* self, void* hBounds);
  void (*QuatToMat4)(scMath* self, REAL* q, fxMat4* mat);
  void (*Mat4ToQuat)(scMath* self, fxMat4* mat, REAL* q);
  void (*QuatMul)(scMath* self, REAL* q1, REAL* q2, REAL* result);
  void (*QuatSlerp)(scMath* self, REAL u, REAL* a, REAL* b, REAL* result);  // 65
  void (*SRand)(scMath* self, REAL n);
  REAL (*Floor)(scMath* self, REAL a);
  REAL (*Ceiling)(scMath* self, REAL a);
  REAL (*Round)(scMath* self, REAL a);
  REAL (*Min)(scMath* self, REAL a, REAL b);  // 70
  REAL (*Max)(scMath* self, REAL a, REAL b);
  REAL (*Mod)(scMath* self, REAL a, REAL b);
  REAL (*Exp)(scMath* self, REAL a);
  REAL (*Log)(scMath* self, REAL a);
  REAL (*Pow)(scMath* self, REAL a, REAL b);  // 75
  // The one slot here that works on integers; it raises an error for a zero divisor or a result
  // too large, where the REAL slots let NaN or infinity through.
  INT32 (*LongMulDiv)(scMath* self, INT32 n1, INT32 n2, INT32 d);
  REAL (*SinDeg)(scMath* self, REAL deg);
  REAL (*AsinDeg)(scMath* self, REAL n);
  REAL (*CosDeg)(scMath* self, REAL deg);
  REAL (*AcosDeg)(scMath* self, REAL n);  // 80
  REAL (*TanDeg)(scMath* self, REAL deg);
  REAL (*Atan2Deg)(scMath* self, REAL num, REAL denom);
  void (*Mat4Mirror)(scMath* self, fxMat4* mirror, fxMat4* inMat, fxMat4* outMat);
  // amount is passed by address although it is one float, matching Mat4ToAxisAmount, which writes
  // it.
  void (*AxisAmountToMat4)(scMath* self, fxMat4* matrix, REAL* axis, REAL* amount, REAL* pos, REAL* scale);
  void (*Mat4ToAxisAmount)(scMath* self, fxMat4* matrix, REAL* axis, REAL* amount, REAL* pos,
                           REAL* scale);  // 85
  // Overwrites mat as well as angles, and answers the angle in degrees.
  REAL (*Mat4ToAxisAngle)(scMath* self, fxMat4* mat, REAL* angles);
  void (*AxisAngleToMat4)(scMath* self, REAL* angles, fxMat4* mat);
  void (*Mat4Interp)(scMath* self, REAL t, fxMat4* mat1, fxMat4* mat2, fxMat4* outMat);
  // Unlike Mat4Mirror, takes its arguments in the library's own order.
  void (*Mat4Limit)(scMath* self, REAL anglelimit, fxMat4* beginMat, fxMat4* endMat, fxMat4* outMat);
  REAL (*Noise)(scMath* self, REAL* pos);  // 90
};
// 91 slots of 8 bytes make 728. A member added without raising the count, or the reverse, stops
// the build here; two members swapped would pass.
static_assert(sizeof(scMathMethods) == scMathNumMethods * 8);
// Names the slots after the base's in the order of their declaration; keep the two in step when a
// slot is added.
SP_SLOT_LIST(scMathMethods, spServiceMethods, CloseToZero, Abs, Sqrt, Sin, Cos, Acos, Atan2, Rand, VectCopy,
             VectClear, VectScale, VectAdd, VectSub, VectEqual, VectMagnitude, VectNormalize, VectInterp,
             Vect3Transform, Vect3Orient, Vect3InvOrient, Vect3Cross, Vect3Magnitude, Vect3Dot,
             Vect3Normalize, PointsTransform, Point3OnLine, Point3Distance, Point3OnPlane, Mat4Ident,
             Mat4Copy, Mat4Mul, Mat4RotateX, Mat4RotateY, Mat4RotateZ, Mat4PointAtVect3, Mat4Invert,
             Mat4Square, Mat4Transpose, Mat4NormalSquare, Mat4Translate, Mat4PostTranslate, Mat4Scale,
             Mat4Difference, BoundsReset, QuatToMat4, Mat4ToQuat, QuatMul, QuatSlerp, SRand, Floor, Ceiling,
             Round, Min, Max, Mod, Exp, Log, Pow, LongMulDiv, SinDeg, AsinDeg, CosDeg, AcosDeg, TanDeg,
             Atan2Deg, Mat4Mirror, AxisAmountToMat4, Mat4ToAxisAmount, Mat4ToAxisAngle, AxisAngleToMat4,
             Mat4Interp, Mat4Limit, Noise);

// Adds no data to the base, so modules differ only in what spService holds for them.
struct scMath : spService {
  // The downcast holds because CreateScMath supplies the table from Methods; an object given a
  // plain service table would be read past its end.
  const scMathMethods* Ops() const { return static_cast<const scMathMethods*>(vtbl.get()); }
  // Gives the same table on each call, so the pointer may be shared by all modules.
  static const scMathMethods* Methods();
};
// A field added to scMath would change this size, which CreateScMath passes on as the size of the
// object.
static_assert(sizeof(scMath) == 12);

// The factory of service 23.
INT32 CreateScMath(spInstance* host, void** out);
