// The DXF reader: meshes from the ENTITIES section of a DXF text file, and
// the group test by which the open-by-extension routing and the file type
// detection recognise a DXF file by its contents.
#pragma once

#include "core/kernel/piCom.h"

struct fiFile;

// True when one DXF group (a code line and a value line) can be read from
// the stream's current position.
BOOL IsDxfFile(fiFile* stream);
