// The weld index of a poly unit being filled by a model reader. A reader
// welds equal points by asking FindClosestVertex before each AddVertFast;
// over a whole mesh that search is quadratic. Between BeginImport and the
// import's end the unit keeps a grid of its vertices beside it, through
// which FindClosestVertex answers exactly what its search over every
// vertex answers (the first vertex of the smallest distance below 32000),
// and AddVertFast appending a vertex enters it there.
//
// The import ends with FinishImport (message 15), EndImport or the unit's
// disposal. Anything but an appending AddVertFast that changes the vertex
// count or moves the vertex array, or an AddVertFast that inserts, drops
// the index and the search goes over every vertex again; between
// BeginImport and the end only the reader edits the unit.
#pragma once

#include "frame/auPoly.h"

namespace auPolyImport {

void BeginImport(auPoly* self);
void EndImport(auPoly* self);
// Whether the unit keeps a weld index now.
BOOL IsImporting(const auPoly* self);

}  // namespace auPolyImport
