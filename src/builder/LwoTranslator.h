// The LightWave object translator: a model exporter that writes the visible
// meshes below a root as one LightWave object file (IFF "FORM" of type
// "LWOB", big-endian): their names as surfaces, their points, their
// triangles and one surface description per mesh.
#pragma once

#include "builder/ModelExporter.h"

struct fiFile;
struct auPolyBase;

// Point indexes are 16 bits: a file holds at most this many points.
constexpr INT32 kLwoMaxPoints = 65536;

struct LwoTranslator : ModelExporter {
  ptr32<fiFile> output;       // the file being written; null between writes
  ptr32<auPolyBase> current;  // the mesh being written
  INT32 surfaceCount;         // meshes written so far in the POLS walk
  INT32 pointCount;           // points of the meshes before the current one

  // The model exporter's Write: 1 when the file was written whole. Fails
  // (0) without a file name or a root, for a class other than auPoly or
  // one derived from it, when the file cannot be created, when the meshes
  // hold more than kLwoMaxPoints points in all, or when a write fails; a
  // failed file is deleted. Errors raised while writing pass to the caller
  // after the file is closed and deleted.
  static INT32 Write(ModelExporter* self);
};
static_assert(sizeof(LwoTranslator) == 300);

// A new LightWave translator from the host's pool, zero-filled, one
// reference. Raises 1 when memory runs out.
ModelExporter* CreateLwoTranslator(spInstance* host);
