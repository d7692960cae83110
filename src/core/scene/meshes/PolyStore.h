// The stored forms of a mesh's arrays: before a web or stream save the
// writer (Poly::Mark) replaces the triangle, vertex, texture-coordinate and
// normal arrays by compact forms, and the reader (Poly::Load) turns them
// back. The element size of a stored array is its form's tag:
//
//   array        in memory  stored forms (element size)
//   hPolys       12         3 byte offsets, 6 UINT16 offsets, 4 bit-packed indices
//   hRelVerts    12         6 half floats, 4 packed mantissas after a 3-element header
//   hInterps     8          4 unit values after a 1-element header,
//                           3 packed mantissas after a 9-byte header
//   hShadeArray  16         8 unit values, 3 packed unit normal
//
// The writer's options belong to the mesh's authoring unit; they are read
// here through one seam, whose plain answer is that of a mesh without one.
#pragma once

#include "generic/Types.h"

struct Poly;

// Which arrays the writer compresses.
struct PolyCompressOptions {
  BOOL compressVerts;
  BOOL compressInterps;
  BOOL compressShades;
};

// What a mesh's authoring unit holds for the mesh.
struct PolyAuthoringSettings {
  BOOL extraCompress;                   // the extended forms, in pools of version 224 and later
  PolyCompressOptions compressOptions;  // the arrays to compress
};

// The source of a mesh's authoring settings: fills settings and answers
// TRUE when the mesh has an authoring unit. Until the authoring units are
// there no source is installed and every mesh answers as one without a
// unit; tests and the authoring side install one (null restores the plain
// answer).
typedef BOOL (*PolyAuthoringSource)(Poly* self, PolyAuthoringSettings* settings);
void SetPolyAuthoringSource(PolyAuthoringSource source);

// The unit's settings, one accessor each. Without a unit: no extended
// forms and no option set (only the byte and UINT16 triangle forms are
// written). The unit's vertex colour is read by the mesh's display through
// its own source (PolyVertColor, Poly.h).
BOOL PolyExtraCompress(Poly* self);
PolyCompressOptions PolyGetCompressOptions(Poly* self);

// The writer: replaces the mesh's in-memory arrays by their stored forms
// for a web or stream mark and answers TRUE when it replaced any.
BOOL PolyStoreWrite(Poly* self);

// The reader: checks the loaded arrays and turns every stored form back
// into its memory form; raises 12 for an array that cannot be read. A
// shade array that does not fit the mesh is dropped. Answers TRUE when the
// mesh is left without a shade array (the normals are to be built).
BOOL PolyStoreRead(Poly* self);
