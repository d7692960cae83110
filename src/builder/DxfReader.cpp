// The DXF reader. Its group reading is not here yet: until it is, no stream
// is taken for a DXF file.
#include "builder/DxfReader.h"

BOOL IsDxfFile(fiFile* /*stream*/) { return FALSE; }
