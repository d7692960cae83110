// The connectivity checker of the winged-edge mesh: whether a level's
// records index only what exists and its rings are sound, so that every walk
// over them ends and stays inside the arrays. Load refuses a stored mesh that
// fails it; tests run it after every edit.
#pragma once

#include "generic/Types.h"

struct Wing;
struct mdWVert;
struct mdWEdge;
struct mdWFace;

// What a failed check found first (kWingCheckOk when sound).
enum WingCheckFault : INT32 {
  kWingCheckOk = 0,
  kWingCheckArrays,    // an array of the level is missing, has another element size, or is too long to index
  kWingCheckIndex,     // an index lies outside its array and is not 0xFFFF
  kWingCheckVertRing,  // a vertex ring is too long, names an edge end of another vertex, or repeats one
  kWingCheckVertMissed,  // an edge end is on no vertex ring
  kWingCheckFaceRing,    // a face ring is too long, names another face's side, or repeats one
  kWingCheckFaceMissed,  // an edge side with a face is not on that face's ring
  kWingCheckCorners,     // a face's corners do not chain into a closed loop of existing vertices
  kWingCheckSubLevel,    // a sub-face, a mid vertex or a mid texture record lies outside the next level
};

// The records of one level as plain arrays (null with a count of 0 for
// none).
struct WingLevelView {
  const mdWVert* verts;
  INT32 nv;
  const mdWEdge* edges;
  INT32 ne;
  const mdWFace* faces;
  INT32 nf;
};

// Checks one level given as arrays, nst texture records existing; next is
// the level above when it exists (its vertex and face counts are used), else
// null. Lod only names the level in `where`.
WingCheckFault WingCheckLevelView(const WingLevelView& level, INT32 nst, const WingLevelView* next, INT32 Lod,
                                  CHAR* where = nullptr, INT32 whereSize = 0);

// Checks level Lod (0..4) of the mesh, including its references into level
// Lod + 1 when that level exists. The text of the fault, when wanted, goes
// into `where` (the record kind and index).
WingCheckFault WingCheckLevel(const Wing* self, INT32 Lod, CHAR* where = nullptr, INT32 whereSize = 0);

// Checks every existing level (0 .. allocLodDepth - 1) and the texture
// records' base; kWingCheckOk when all are sound.
WingCheckFault WingCheckMesh(const Wing* self, CHAR* where = nullptr, INT32 whereSize = 0);

// A short name of the fault ("ok", "index", ...).
const CHAR* WingCheckFaultName(WingCheckFault fault);
