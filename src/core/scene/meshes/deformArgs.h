// deformArgs (128 bytes): what a mesh's display hands its deformer child's
// Calc each frame: the mesh's triangles and matrices, the stored vertices
// and normals and where the displayed ones go.
#pragma once

#include "core/math/fxMat4.h"
#include "generic/ptr32.h"

struct uArray;

struct deformArgs {
  ptr32<uArray> hPolys;  // the mesh's triangles
  INT32 normsOnPoly;     // the normals are per triangle corner
  fxMat4 viewMat;        // view matrix of the frame
  fxMat4 absMat;         // the mesh's world matrix
  INT32 numVerts;
  ptr32<REAL> pVertsSrc;  // stored positions, three REALs each
  ptr32<REAL> pVertsDst;  // displayed positions
  INT32 numShade;         // 0 when the display uses no normals
  ptr32<REAL> pShadeSrc;  // stored normals, four REALs each, or none
  ptr32<REAL> pShadeDst;  // displayed normals, or none
};
static_assert(sizeof(deformArgs) == 128);
