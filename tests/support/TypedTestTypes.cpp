// The declarations of the typed text tests (TypedTestTypes.h).
#include "support/TypedTestTypes.h"

#include "script/TypeModel.h"
#include "support/SymbolBuilder.h"

namespace {

// The field of a struct or class record named `name` (0 when none).
SymTok FieldOf(SymbolBuilder& b, SymTok holder, const std::string& name) {
  // The children of a record form a list through next, and the first one whose text matches is the
  // answer. Callers hand the result straight to Attr, so a name asked for here must be spelled as
  // in the field list that built the record.
  for (SymTok f = b.Record(holder)->child; f; f = b.Record(f)->next)
    if (b.NameOf(f) == name) return f;
  return 0;
}

}  // namespace

TypedTestTypes BuildTypedTestTypes(SymbolBuilder& b) {
  TypedTestTypes t{};
  std::vector<SymTok> base = b.BaseTypes();
  const SymTok boolean = base[scBtBoolean], int8 = base[scBtInt8], uint8 = base[scBtUInt8],
               int16 = base[scBtInt16], int32 = base[scBtInt32], uint32 = base[scBtUInt32],
               flt = base[scBtFloat], str = base[scBtString], voidPtr = base[scBtPointerToVoid];

  // The class comes first because both array typedefs below are pointers to its class type.
  SymTok arrayClass = b.Class("uArray", 0, {{"numElems", int32}, {"elemAlloc", int16}, {"elemSize", int16}});
  SymTok objRef = b.Typedef("spObjRef", int32);
  // A declaration and its type have separate tokens: FieldOf and most Attr calls take the
  // declaration, while field lists and Pointer take the type read from its record.
  t.intArrayType = b.Typedef("IntArray", b.Pointer(b.Get<SymClass>(arrayClass)->classType));
  b.Attr(t.intArrayType, "aOwn");
  b.Typedef("IntArrayBase", int32);

  // The values jump from 1 to 5, so 2 to 4 are numbers with no name in the enumeration.
  SymTok modes = b.Enum("ModeVals", {{"modeOff", 0, false}, {"modeOn", 1, false}, {"modeAuto", 5, false}});
  t.modeType = b.Get<SymEnum>(modes)->enumType;
  SymTok color = b.Struct("ctColor", {{"r", uint8}, {"g", uint8}, {"b", uint8}, {"a", uint8}});
  b.Attr(color, "aNoFieldNames");
  t.colorType = b.Get<SymStruct>(color)->structType;
  t.pointType = b.Get<SymStruct>(b.Struct("Point", {{"x", int32}, {"y", int32}}))->structType;
  SymTok bigHex = b.Struct("BigHex", {{"bytes", b.Array(uint8, 128)}});
  b.Attr(FieldOf(b, bigHex, "bytes"), "aHex");
  t.bigHexType = b.Get<SymStruct>(bigHex)->structType;
  SymTok huge = b.Typedef("HugeArray", b.Pointer(b.Get<SymClass>(arrayClass)->classType));
  b.Attr(huge, "aOwn");
  // One element has 40000 bytes, more than the 32767 that the int16 elemSize of uArray can hold.
  b.Typedef("HugeArrayBase", b.Array(uint8, 40000));
  t.hugeHolderType = b.Get<SymStruct>(b.Struct("HugeHolder", {{"items", huge}}))->structType;

  // Order and sizes must agree with the C++ mirror TypedSample, whose size is asserted as 160:
  // with the 4-byte vtbl in front, small lies at 4, count at 8, name at 24, file at 36, grid at
  // 120 and hidden at 156.
  SymTok sample = b.Class("TypedSample", 0,
                          {{"small", int8},
                           {"tiny", uint8},
                           {"medium", int16},
                           {"count", uint32},
                           {"ratio", flt},
                           {"flag", boolean},
                           {"mode", t.modeType},
                           {"name", b.Array(uint8, 8)},
                           {"hex", b.Array(uint8, 4)},
                           {"file", b.Array(uint8, 64)},
                           {"label", str},
                           {"path", str},
                           {"color", t.colorType},
                           {"where", t.pointType},
                           {"grid", b.Array(b.Array(int32, 3), 2)},
                           {"values", t.intArrayType},
                           {"target", objRef},
                           {"plain", voidPtr},
                           {"hidden", int32}});
  // Attributes are attached only now because FieldOf searches the finished class record.
  b.Attr(FieldOf(b, sample, "hex"), "aHex");
  b.Attr(FieldOf(b, sample, "file"), "aFilename");
  b.Attr(FieldOf(b, sample, "path"), "aFilename");
  b.Attr(FieldOf(b, sample, "hidden"), "aNoWrite");
  t.sampleType = b.Get<SymClass>(sample)->classType;

  // Each base is built before the class that names it. The mirror auLayerData lays the chain out
  // flat: 4 bytes of vtbl, 12 of frObject, 4 of auObject and 8 of auLayer make 28.
  SymTok frObject = b.Class("frObject", 0, {{"frameFlags", uint32}, {"modTime", uint32}, {"filename", str}});
  SymTok auObject = b.Class("auObject", frObject, {{"itsMdObj", voidPtr}});
  SymTok auLayer = b.Class("auLayer", auObject, {{"visible", boolean}, {"locked", boolean}});
  t.auLayerType = b.Get<SymClass>(auLayer)->classType;
  SymTok sealed = b.Class("Sealed", 0, {{"secret", int32}});
  // Here the attribute sits on the whole class, whereas in TypedSample it marks the single field
  // hidden.
  b.Attr(sealed, "aNoWrite");
  t.sealedType = b.Get<SymClass>(sealed)->classType;
  return t;
}
