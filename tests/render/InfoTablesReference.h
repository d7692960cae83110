// The lookup tables' reference values (info_tables_reference.py), shared
// by the info buffer's and the rasteriser's tests.
#pragma once

#include "generic/Types.h"

struct TableEntry {
  INT32 index;
  INT32 value;
};
struct TableReference {
  UINT32 crc;
  TableEntry samples[12];
};
struct MapLevelCase {
  INT32 width, height;
  REAL g1s, g2s, g1t, g2t;
  INT32 s[4], t[4];
};
#include "render/InfoTablesReference.inc"
