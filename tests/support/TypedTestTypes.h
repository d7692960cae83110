// The declarations that the typed text tests and the fuzz target write and
// read, built into a System table with SymbolBuilder, and C++ mirrors of the
// classes' instances (checked against the built layout by the tests).
//
//   class uArray { int32 numElems; int16 elemAlloc; int16 elemSize; }
//   typedef int32 spObjRef;  typedef uArray* IntArray [aOwn];  typedef int32 IntArrayBase;
//   enum ModeVals { modeOff = 0, modeOn = 1, modeAuto = 5 };
//   struct ctColor [aNoFieldNames] { uint8 r, g, b, a; }
//   struct Point { int32 x; int32 y; }
//   struct BigHex { uint8 bytes[128] [aHex]; }
//   typedef uArray* HugeArray [aOwn];  typedef uint8 HugeArrayBase[40000];
//   struct HugeHolder { HugeArray items; }   (elements too large for any uArray)
//   class TypedSample {
//     int8 small; uint8 tiny; int16 medium; uint32 count; float ratio; boolean flag;
//     ModeVals mode; uint8 name[8]; uint8 hex[4] [aHex]; uint8 file[64] [aFilename];
//     string label; string path [aFilename]; ctColor color; Point where; int32 grid[2][3];
//     IntArray values; spObjRef target; void* plain; int32 hidden [aNoWrite];
//   }
//   class frObject { uint32 frameFlags; uint32 modTime; string filename; }
//   class auObject : frObject { void* itsMdObj; }
//   class auLayer : auObject { boolean visible; boolean locked; }
//   class Sealed [aNoWrite] { int32 secret; }
#pragma once

#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "script/scSymbol.h"

class SymbolBuilder;

struct TypedTestTypes {
  SymTok sampleType, auLayerType, sealedType, colorType, pointType, bigHexType, hugeHolderType, modeType,
      intArrayType;
};
TypedTestTypes BuildTypedTestTypes(SymbolBuilder& b);

#pragma pack(push, 4)
struct TypedSample {
  ptr32<const void> vtbl;
  INT8 small;
  UINT8 tiny;
  INT16 medium;
  UINT32 count;
  REAL ratio;
  BOOL flag;
  INT32 mode;
  CHAR name[8];
  UINT8 hex[4];
  CHAR file[64];
  strHandle label;
  strHandle path;
  UINT8 color[4];
  INT32 where[2];
  INT32 grid[6];
  ptr32<uArray> values;
  INT32 target;
  ptr32<void> plain;
  INT32 hidden;
};
struct auLayerData {
  ptr32<const void> vtbl;
  UINT32 frameFlags;
  UINT32 modTime;
  strHandle filename;
  ptr32<void> itsMdObj;
  BOOL visible;
  BOOL locked;
};
#pragma pack(pop)
static_assert(sizeof(TypedSample) == 160);
static_assert(sizeof(auLayerData) == 28);
