// Helpers shared by the winged-edge mesh's own files (not part of its
// interface).
#pragma once

#include "core/scene/meshes/Wing.h"

// Drops the derived levels: releases levels 1..4, leaves level 0 alone with
// allocLodDepth 1 (when it exists), truncates the texture records to
// stNormBase and resets level 0's links into the next level (sub-faces, mid
// vertices, mid texture records, half edges) to the values of a new record,
// so no stale link leads into a level built later.
void WingDropUpperLevels(Wing* self);

// Empties the mesh: no levels above 0, level 0's vertices, positions,
// edges, faces and every texture record gone.
void WingEmpty(Wing* self);
