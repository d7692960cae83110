// The rows of the property list: where a row's value lies, what it reads as
// text and back, whether a symbol shows, and how a row draws and classifies
// a click.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frPropList.h"
#include "framework/frTip.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"

namespace propRows {

// FormatValue's shared text.
CHAR g_propValueText[kPropTextBytes];

// Turns a property list row into text, pixels and edits, taking its bytes from dataBlock plus
// offset and their meaning from the type model. The type and attributes are gathered once into
// facts_, on first use or through SetFacts, and formatting, parsing, drawing and the click test
// work from them. For an edit, SetValueFromText parses into a copy of the stored bytes and hands
// it with a property id to the edit target, so the row does not write the block itself.
// FormatValue answers in one shared buffer, so its text must be used or copied before the next
// call.
constexpr ctColor kPropRowWhite{255, 255, 255, 255};
constexpr ctColor kPropRowSelected{192, 192, 192, 255};
constexpr ctColor kPropRowGreyText{128, 128, 128, 255};
constexpr ctColor kPropRowBlack{0, 0, 0, 255};

// Printable ASCII by number, with no locale involved: 0x7F and above fail, and so do negative INT8
// values.
BOOL PropIsPrintable(INT32 c) { return c >= 0x20 && c <= 0x7E; }

// The 32-bit word a value of the given size reads as, zero-extended.
UINT32 PropReadUnsigned(const UINT8* p, UINT32 size) { return p ? LoadUintBySize(p, size) : 0; }
INT32 PropReadSigned(const UINT8* p, UINT32 size) { return p ? LoadIntBySize(p, size) : 0; }

// The enumeration record of an enum type (or the record itself).
SymTok PropEnumRecordOf(TypeModel* types, SymTok enumType) {
  if (!enumType) return 0;
  return types->GetTag(enumType) == scTagEnum ? enumType : types->GetCompoundSymbol(enumType);
}

// A symbol's declared name.
void PropSymbolName(TypeModel* types, SymTok sym, CHAR* buffer, UINT32 size) {
  // Emptied first, so an unknown symbol gives an empty name instead of whatever the buffer held.
  buffer[0] = 0;
  SymRecord* r = types->GetSymbol(sym);
  if (r) types->GetNameText(r->name, buffer, size);
}

// uiName when present, else the declared name.
void PropDisplayNameOf(TypeModel* types, SymTok sym, CHAR* buffer, UINT32 size) {
  // A uiName that is present but empty counts as missing, so a row does not end up nameless
  // because of it.
  if (!types->GetAttributeText(sym, "uiName", buffer, size) || !buffer[0])
    PropSymbolName(types, sym, buffer, size);
}

void PropFormat(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));
void PropFormat(const CHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // Cut to the buffer when too long. No argument may point into g_propValueText, since that is the
  // memory being written.
  std::vsnprintf(g_propValueText, sizeof g_propValueText, format, args);
  va_end(args);
}

// Writes the decimal digits of v at out (no terminating zero); answers
// how many.
INT32 PropWriteDigits(CHAR* out, uint64_t v) {
  // Twenty digits hold the largest 64-bit value. They come out lowest first and are copied in
  // reverse, and the do-while makes 0 give one digit.
  CHAR digits[20];
  INT32 n = 0;
  do {
    digits[n++] = static_cast<CHAR>('0' + v % 10);
    v /= 10;
  } while (v);
  for (INT32 i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// "%d" of an INT32 or "%u" of a UINT32 into the shared text, without the
// format machinery: most rows are numbers.
void PropFormatDecimal(int64_t v) {
  // Callers pass 32-bit values widened to 64 bits. A large UINT32 therefore stays positive, and
  // negating the lowest INT32, -2147483648, does not overflow.
  INT32 at = 0;
  if (v < 0) g_propValueText[at++] = '-';
  at += PropWriteDigits(g_propValueText + at, v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v));
  g_propValueText[at] = 0;
}

// "%f" of a REAL into the shared text, worked out exactly from its bits:
// six decimals rounded to nearest, ties to even, as the C library rounds.
// False for what does not fit 64 bits of millionths and for infinities
// and NaNs, which the library formats.
BOOL PropFormatReal(REAL value) {
  UINT32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  const UINT32 exponent = (bits >> 23) & 0xFF;
  if (exponent == 0xFF) return FALSE;
  uint64_t mantissa = bits & 0x7FFFFF;
  // value = mantissa x 2^shift
  INT32 shift = -149;
  // A nonzero exponent field means a normal number, whose leading 1 is not stored and is added
  // here. For 1.5 the field is 127, the mantissa becomes 0xC00000 and the shift -23. A field of 0
  // keeps the shift of -149 and gets no added bit.
  if (exponent) {
    mantissa |= 0x800000;
    shift = static_cast<INT32>(exponent) - 150;
  }
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;  // below 2^44
  uint64_t millionths = 0;
  if (shift >= 0) {
    // With scaled below 2^44, a shift of 20 still fits 64 bits, so magnitudes below 2^44 are
    // worked out here. Larger ones return before anything is written to the shared text, and the
    // caller formats them instead.
    if (shift > 20 || (scaled << shift) >> 64) return FALSE;
    millionths = static_cast<uint64_t>(scaled << shift);
  } else if (shift > -64) {
    const unsigned __int128 one = 1;
    millionths = static_cast<uint64_t>(scaled >> -shift);
    // The bits shifted out decide the rounding. 0.0078125 is 7812.5 millionths, a tie on an even
    // number, and stays 7812; 0.0234375 is 23437.5, a tie on an odd one, and becomes 23438.
    const unsigned __int128 rest = scaled & ((one << -shift) - 1), half = one << (-shift - 1);
    if (rest > half || (rest == half && (millionths & 1))) ++millionths;
  }  // else below half a millionth: 0
  INT32 at = 0;
  // The sign comes from the bit, not from a comparison, so negative zero reads "-0.000000" as it
  // does with "%f".
  if (bits >> 31) g_propValueText[at++] = '-';
  at += PropWriteDigits(g_propValueText + at, millionths / 1000000);
  g_propValueText[at++] = '.';
  uint64_t fraction = millionths % 1000000;
  // Filled from the right over six fixed places, which keeps the leading zeros: a fraction of 7812
  // is written as 007812.
  for (INT32 i = 6; i-- > 0; fraction /= 10) g_propValueText[at + i] = static_cast<CHAR>('0' + fraction % 10);
  g_propValueText[at + 6] = 0;
  return TRUE;
}

// Skips leading blanks.
const CHAR* PropSkipSpaces(const CHAR* text) {
  while (text && *text == ' ') ++text;
  // A null text becomes an empty one, so callers may look at the first character without a test.
  return text ? text : "";
}

// A truth attribute's text as the type model reads one (GetAttributeBool):
// 'F' or 'f' false, a number its value, any other text true.
BOOL PropAttributeTruth(const CHAR* value) {
  // Just the first character separates the cases, so "false" and "F" are both false. An empty text
  // is true: an attribute given without a value counts as set.
  if (value[0] == 'F' || value[0] == 'f') return FALSE;
  if (value[0] >= '0' && value[0] <= '9') return std::strtol(value, nullptr, 10) != 0 ? TRUE : FALSE;
  return TRUE;
}

// Steps of an attribute list that are walked at most.
constexpr INT32 kPropAttrListSteps = 1024;

// The attributes of the given names, looked up on the symbol and along its
// chain of types in one walk (a field or typedef passes to its type, a type
// to its declaring enumeration, structure or class): the first found of
// each name wins. values[i] receives the text (kPropRefNameBytes) when
// found[i] is set. At most chainSteps records of the chain are read.
void PropReadAttributes(TypeModel* types, SymTok symbol, const CHAR* const* names, INT32 count,
                        CHAR (*values)[kPropRefNameBytes], BOOL* found, INT32 chainSteps) {
  for (INT32 i = 0; i < count; ++i) {
    found[i] = FALSE;
    values[i][0] = 0;
  }
  INT32 missing = count;
  SymTok at = symbol;
  // Ends as soon as the last missing name is found. The step limit also stops a chain of types
  // that leads back to itself, and a limit of 1 reads just the symbol's own record.
  for (INT32 steps = 0; at && missing && steps < chainSteps; ++steps) {
    SymRecord* r = types->GetSymbol(at);
    if (!r) break;
    SymTok a = r->attrs;
    for (INT32 n = 0; a && missing && n < kPropAttrListSteps; ++n) {
      SymRecord* attr = types->GetSymbol(a);
      if (!attr) break;
      if (attr->tag == scTagAttr) {
        CHAR key[kPropRefNameBytes];
        types->GetNameText(attr->name, key, sizeof key);
        for (INT32 i = 0; i < count; ++i) {
          if (found[i] || std::strcmp(key, names[i]) != 0) continue;
          types->GetAttributeValue(a, values[i], kPropRefNameBytes);
          found[i] = TRUE;
          --missing;
        }
      }
      a = attr->next;
    }
    if (r->tag == scTagField || r->tag == scTagTypedef) {
      at = static_cast<SymField*>(r)->type;
    } else if (r->tag == scTagType) {
      const UINT32 base = static_cast<SymType*>(r)->baseType;
      // Other base types give 0, which ends the walk: a pointer or array does not take on the
      // attributes of what it points to or holds.
      at = base == symENUM || base == symSTRUCT || base == symCLASS ? static_cast<SymType*>(r)->target : 0;
    } else {
      break;
    }
  }
}

// The attributes a value's facts read.
const CHAR* const kPropValueAttributes[] = {"uiOffset", "uiChar", "aFilename"};
// The order of the names is part of the contract: PropTakeValueAttributes reads slots 0, 1 and 2
// by position, and ReadPropMemberFacts repeats the three names in the same order at the end of its
// own list.
constexpr INT32 kPropValueAttributeCount = 3;

void PropTakeValueAttributes(frPropValueFacts* f, const CHAR (*values)[kPropRefNameBytes],
                             const BOOL* found) {
  // A missing uiOffset gives 0, and so does one whose text does not begin with a number.
  f->shift = found[0] ? static_cast<INT32>(std::strtol(PropSkipSpaces(values[0]), nullptr, 10)) : 0;
  f->uiChar = found[1] && PropAttributeTruth(values[1]);
  f->fileName = found[2];
}

}  // namespace propRows

using namespace propRows;

// An index of 0 or more makes the row an array element, and then sym is the element's type instead
// of a field. The offset counts from the start of block.
frPropEntry::frPropEntry(TypeModel* model, frObject* target, strHandle nameHandle, SymTok sym, void* block,
                         UINT32 off, INT32 index)
    : typeModel(model),
      editTarget(target),
      symbol(sym),
      name(nameHandle),
      dataBlock(block),
      offset(off),
      elementIndex(index) {}

UINT32 frPropEntry::GetTag() { return kTagFrpe; }
BOOL frPropEntry::IsKindOf(UINT32 tag) { return tag == kTagFrpe || frTreeEntry::IsKindOf(tag); }

// The cached facts describe the type, not the bytes, so they stay valid when the row is pointed at
// another block of the same layout.
void frPropEntry::SetTarget(frObject* target, void* block) {
  editTarget = target;
  dataBlock = block;
}

SymTok frPropEntry::GetValueType() { return Facts().valueType; }

UINT8* frPropEntry::GetValuePtr() { return dataBlock ? static_cast<UINT8*>(dataBlock) + offset : nullptr; }

frPropEntry* frPropEntry::ParentRow() const {
  frTreeEntry* p = ParentEntry();
  // A parent that is not a property row counts as no parent.
  return p && p->IsKindOf(kTagFrpe) ? static_cast<frPropEntry*>(p) : nullptr;
}

// Names the value by block and offset, then climbs the rows to see whether it lies in a dynamic
// array. The nearest one ends the climb and supplies handle and arrayOffset, while offset stays
// this row's own. For a field inside an element of an array whose pointer lies at offset 16 of
// block B, the id gets handle B, arrayOffset 16 and the field row's offset.
void frPropEntry::BuildPropId(moPropId* id) {
  *id = moPropId{};
  id->handle = dataBlock;
  id->offset = offset;
  frTreeEntry* e = this;
  while (e && e->IsKindOf(kTagFrpe)) {
    auto* row = static_cast<frPropEntry*>(e);
    frPropEntry* parent = row->ParentRow();
    if (row->elementIndex >= 0) {
      if (parent && parent->IsDynArrayRow()) {
        id->handle = parent->dataBlock;
        id->arrayOffset = parent->offset;
        return;
      }
      // The parent is an array row that is not dynamic, so it does not change the handle, and the
      // climb goes on from the row that holds it.
      e = parent ? parent->ParentEntry() : nullptr;
    } else {
      e = row->ParentEntry();
    }
  }
}

// Gathers what depends on the type alone, so one result can serve many fields of that type.
// ReadPropFieldFacts and PropFieldFactsOf add what belongs to the single field.
frPropTypeFacts ReadPropTypeFacts(TypeModel* types, SymTok valueType, INT32 chainSteps) {
  frPropTypeFacts t;
  if (!types || !valueType) return t;
  t.size = types->GetSize(valueType);
  t.base = types->GetBaseType(valueType);
  t.kind = t.base;
  // A pointer counts as a dynamic array when an element type is found for it. Otherwise its kind
  // is symVOID, which FormatValue shows as an empty text and ParseValue leaves alone.
  if (t.base == symPOINTER)
    t.kind = FindArrayElementType(types, nullptr, valueType) ? kPropKindDynArray : symVOID;
  if ((t.base >= symINT8 && t.base <= symUINT32) || t.base == symENUM)
    t.enumType = FindEnumType(types, valueType);
  t.objRef = t.base == symINT32 && IsObjRefType(types, valueType);
  PropReadAttributes(types, valueType, kPropValueAttributes, kPropValueAttributeCount, t.values, t.found,
                     chainSteps);
  return t;
}

frPropValueFacts ReadPropValueFacts(TypeModel* types, SymTok symbol, BOOL isElement) {
  frPropValueFacts f;
  if (!types || !symbol) return f;
  // An element row's symbol is already the type, while a field's type has to be looked up.
  f.valueType = isElement ? symbol : types->GetDeclaredType(symbol);
  if (!f.valueType) return f;
  f.size = types->GetSize(f.valueType);
  const UINT32 base = types->GetBaseType(f.valueType);
  f.kind = base;
  if (base == symPOINTER)
    f.kind = FindArrayElementType(types, nullptr, f.valueType) ? kPropKindDynArray : symVOID;
  // An integer type can carry an enumeration too. The kind stays the integer's here, and GetKind
  // puts symENUM in its place when asked.
  if (base >= symINT8 && base <= symUINT32) f.enumType = FindEnumType(types, f.valueType);
  if (base == symENUM) f.enumType = FindEnumType(types, f.valueType);
  CHAR values[kPropValueAttributeCount][kPropRefNameBytes];
  BOOL found[kPropValueAttributeCount];
  PropReadAttributes(types, symbol, kPropValueAttributes, kPropValueAttributeCount, values, found,
                     kPropAttrChainSteps);
  PropTakeValueAttributes(&f, values, found);
  f.objRef = base == symINT32 && IsObjRefType(types, symbol);
  return f;
}

// A field's attributes are its own record's, then its type chain's from the
// chain's second step on: what ReadPropValueFacts reads in one walk. A
// field is an object reference by its own aRef or its type's.
frPropValueFacts ReadPropFieldFacts(TypeModel* types, SymTok field, const frPropTypeFacts& t) {
  frPropValueFacts f;
  f.valueType = types->GetDeclaredType(field);
  if (!f.valueType) return f;
  // Size, kind and enumeration are copied unchecked, so t must have been read from this field's
  // declared type.
  f.size = t.size;
  f.kind = t.kind;
  f.enumType = t.enumType;
  CHAR values[kPropValueAttributeCount][kPropRefNameBytes];
  BOOL found[kPropValueAttributeCount];
  // The limit of 1 keeps the walk to the field's own record, and the loop below fills the gaps
  // from t. A uiOffset on the field therefore beats one on its type.
  PropReadAttributes(types, field, kPropValueAttributes, kPropValueAttributeCount, values, found, 1);
  for (INT32 i = 0; i < kPropValueAttributeCount; ++i)
    if (!found[i] && t.found[i]) {
      std::memcpy(values[i], t.values[i], sizeof values[i]);
      found[i] = TRUE;
    }
  PropTakeValueAttributes(&f, values, found);
  f.objRef = t.base == symINT32 && (t.objRef || types->FindAttribute(field, "aRef"));
  return f;
}

// The first call reads the type model and later calls answer the stored result, even when no type
// was found. The facts depend on symbol and elementIndex, so changing either afterwards needs new
// facts through SetFacts.
const frPropValueFacts& frPropEntry::Facts() {
  if (!factsRead_) {
    facts_ = ReadPropValueFacts(typeModel, symbol, elementIndex >= 0);
    factsRead_ = TRUE;
  }
  return facts_;
}

// Marks the facts as read, so Facts does not check them against the type model: they must belong
// to this row's symbol.
void frPropEntry::SetFacts(const frPropValueFacts& facts) {
  facts_ = facts;
  factsRead_ = TRUE;
}

// The substitution serves reading, its absence parsing and storing. A UINT8 with an enumeration
// answers symENUM to FormatValue, which shows the enumerator's name, but symUINT8 to ParseValue,
// which stores a number. A type whose base is an enumeration answers symENUM either way.
UINT32 frPropEntry::GetKind(BOOL enumSubstitution) {
  const frPropValueFacts& f = Facts();
  if (!f.valueType) return symVOID;
  if (enumSubstitution && f.kind >= symINT8 && f.kind <= symUINT32 && f.enumType) return symENUM;
  return f.kind;
}

SymTok frPropEntry::AttributeHolder() { return symbol; }

BOOL frPropEntry::IsDynArrayRow() { return symbol && Facts().kind == kPropKindDynArray; }

BOOL frPropEntry::IsObjRef() { return Facts().objRef; }

Pool* frPropEntry::BlockPool() const { return dataBlock ? PoolOf(dataBlock) : nullptr; }

// Combines member and type facts that were read earlier, so a row can get its facts without
// another attribute walk. Just the aRef lookup is left, made for an INT32 whose type is not
// already a reference.
frPropValueFacts PropFieldFactsOf(TypeModel* types, SymTok field, SymTok declared, const frPropMemberFacts& m,
                                  const frPropTypeFacts& t) {
  frPropValueFacts f;
  if (!types || !field || !declared) return f;
  f.valueType = declared;
  f.size = t.size;
  f.kind = t.kind;
  f.enumType = t.enumType;
  f.shift = m.shift;
  f.uiChar = m.uiChar;
  f.fileName = m.fileName;
  f.objRef = t.base == symINT32 && (t.objRef || types->FindAttribute(field, "aRef"));
  return f;
}

frPropMemberFacts ReadPropMemberFacts(TypeModel* types, SymTok symbol) {
  frPropMemberFacts f;
  // The value attributes last, in kPropValueAttributes' order: the first
  // found of each name wins, so one walk reads both sets.
  static const CHAR* const kNames[] = {"uiName",         "aHide",    "aShow",  "aLock",
                                       "uiDisplayClass", "uiOffset", "uiChar", "aFilename"};
  static_assert(sizeof kNames / sizeof kNames[0] == 5 + kPropValueAttributeCount);
  CHAR values[8][kPropRefNameBytes];
  BOOL found[8];
  PropReadAttributes(types, symbol, kNames, 8, values, found, kPropAttrChainSteps);
  frPropValueFacts value;
  // Slots 5 to 7 hold uiOffset, uiChar and aFilename in the order the helper expects. A new name
  // has to go in before them, with the 5 and the 8s raised to match.
  PropTakeValueAttributes(&value, values + 5, found + 5);
  f.shift = value.shift;
  f.uiChar = value.uiChar;
  f.fileName = value.fileName;
  if (found[0] && values[0][0])
    std::memcpy(f.name, values[0], sizeof f.name);
  else
    PropSymbolName(types, symbol, f.name, sizeof f.name);
  // A missing flag is false, but a flag present without text is true.
  f.hide = found[1] && PropAttributeTruth(values[1]);
  f.show = found[2] && PropAttributeTruth(values[2]);
  f.lock = found[3] && PropAttributeTruth(values[3]);
  f.hasDisplayClass = found[4];
  // Copies as many bytes as displayClass has, which must therefore be no more than a value slot's
  // kPropRefNameBytes.
  if (found[4]) std::memcpy(f.displayClass, values[4], sizeof f.displayClass);
  return f;
}

BOOL PropMemberShows(const frPropMemberFacts& facts, void* block, INT32 mode) {
  // The flags come from the header in front of the block, so block has to come from the heap. The
  // class test applies to blocks marked mmfObject; for others the display class is ignored and the
  // mode decides.
  if (facts.hasDisplayClass && block && (BlockHeader(block)->flags & mmfObject)) {
    spInstance* host = HostOfPool(PoolOf(block));
    spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
    spClass* shownFor = classes ? classes->Ops()->FindClassByName(classes, facts.displayClass) : nullptr;
    // A missing host, a missing class table and an unknown class name all end here, and each hides
    // the member.
    if (!shownFor) return FALSE;
    auto* object = static_cast<spHandle*>(block);
    BOOL shown = object->IsAFast(shownFor);
    if (!shown && object->IsAFast(ObjectClass())) {
      // An Object that is not of the class itself can still qualify through its unit. One without
      // a unit shows the member.
      spHandle* unit = static_cast<Object*>(object)->itsAuObj;
      shown = !unit || unit->IsAFast(shownFor);
    }
    if (!shown) return FALSE;
  }
  // Normal mode shows a member unless aHide is set; other modes show it just when aShow is set.
  return mode == kPropShowNormal ? !facts.hide : facts.show;
}

BOOL frPropEntry::ShouldShow(SymTok sym, INT32 mode) {
  if (!typeModel || !sym) return FALSE;
  // Reads the attributes anew on each call. A caller that already holds the member facts can go to
  // PropMemberShows directly.
  return PropMemberShows(ReadPropMemberFacts(typeModel, sym), dataBlock, mode);
}

// The buffer must hold kPropTextBytes. An element's index comes first, so element 12 reads "[12]",
// then the row's own nameText, and last the type model's name.
void frPropEntry::GetDisplayName(CHAR* buffer) {
  buffer[0] = 0;
  if (!symbol) return;
  // Plain copies: every row drawn asks for its name.
  if (elementIndex >= 0) {
    buffer[0] = '[';
    const INT32 at = 1 + PropWriteDigits(buffer + 1, static_cast<UINT32>(elementIndex));
    buffer[at] = ']';
    buffer[at + 1] = 0;
    return;
  }
  if (nameText[0]) {
    // Looks at one byte less than nameText holds, so a completely filled array still leaves room
    // for the terminator.
    const size_t length = strnlen(nameText, sizeof nameText - 1);
    std::memcpy(buffer, nameText, length);
    buffer[length] = 0;
    return;
  }
  PropDisplayNameOf(typeModel, symbol, buffer, kPropTextBytes);
}

// Answers null when asked for an editing text and there is none to give: a read-only row, no type
// or block, an enumeration, an array or a kind without a case. In the other cases the answer is
// g_propValueText, possibly empty, which the next call overwrites.
const CHAR* frPropEntry::FormatValue(BOOL forEditing) {
  g_propValueText[0] = 0;
  if (forEditing && readOnly) return nullptr;
  const frPropValueFacts& facts = Facts();
  const SymTok type = facts.valueType;
  if (!type || !dataBlock) return forEditing ? nullptr : g_propValueText;
  const UINT32 kind = GetKind(TRUE);
  const UINT32 size = facts.size;
  const UINT8* p = GetValuePtr();
  // The shift separates the stored number from the shown one. With a uiOffset of 1 a stored 3
  // reads "4", and ParseValue takes the 1 off again.
  const INT32 shift = facts.shift;
  switch (kind) {
    case symBOOLEAN:
      PropFormat("%s", PropReadUnsigned(p, size) != 0 ? "Yes" : "No");
      return g_propValueText;
    case symINT8:
    case symUINT8: {
      const INT32 v =
          (kind == symINT8 ? PropReadSigned(p, size) : static_cast<INT32>(PropReadUnsigned(p, size))) + shift;
      if (kind == symINT8)
        PropFormatDecimal(v);
      else
        PropFormatDecimal(static_cast<UINT32>(v));
      // The character is left out of the editing text, which has to parse back as a number. It
      // follows the shifted value: 65 is shown as " 65  'A'".
      if (!forEditing && PropIsPrintable(v) && facts.uiChar) {
        if (kind == symINT8)
          PropFormat("%3d  '%c'", v, static_cast<CHAR>(v));
        else
          PropFormat("%3u  '%c'", static_cast<UINT32>(v), static_cast<CHAR>(v));
      }
      return g_propValueText;
    }
    case symINT16:
      PropFormatDecimal(PropReadSigned(p, size) + shift);
      return g_propValueText;
    case symUINT16:
    case symUINT32:
      // The sum wraps modulo 2^32, which lets a negative shift work on unsigned values: 10 with a
      // shift of -3 gives 7.
      PropFormatDecimal(PropReadUnsigned(p, size) + static_cast<UINT32>(shift));
      return g_propValueText;
    case symINT32:
      // A reference reads as its name in the pool's reference table. A reference of 0, or a block
      // without a pool or table, leaves the text empty.
      if (IsObjRef()) {
        const spObjRef ref = PropReadSigned(p, size);
        Pool* pool = BlockPool();
        spObjRefTable* table = ref && pool ? ObjRefTableOfPool(pool) : nullptr;
        if (table) table->Ops()->GetRefName(table, ref, g_propValueText, kPropRefNameBytes);
        return g_propValueText;
      }
      PropFormatDecimal(PropReadSigned(p, size) + shift);
      return g_propValueText;
    case symFLOAT: {
      REAL f = 0;
      if (p && size >= sizeof f) std::memcpy(&f, p, sizeof f);
      if (!PropFormatReal(f)) PropFormat("%f", static_cast<double>(f));
      return g_propValueText;
    }
    case symENUM: {
      if (forEditing) return nullptr;
      const SymTok enumType = facts.enumType;
      const SymTok record = PropEnumRecordOf(typeModel, enumType);
      const UINT32 v = PropReadUnsigned(p, std::min<UINT32>(size, 4));
      // An exact match goes first, so a flag combination with a name of its own shows that name.
      // When the match has aHide, the text stays empty.
      if (SymTok e = typeModel->FindEnumFieldByValue(record, static_cast<INT32>(v))) {
        if (!typeModel->GetAttributeBool(e, "aHide"))
          PropDisplayNameOf(typeModel, e, g_propValueText, sizeof g_propValueText);
        return g_propValueText;
      }
      // Flags with no exact match are listed by name: with A = 1, B = 2 and C = 4, a value of 5
      // reads "A+C". Bits without an enumerator are passed over, so a value made of such bits
      // alone, or 0, reads as empty.
      if (typeModel->GetAttributeBool(enumType, "aFlags")) {
        size_t length = 0;
        for (SymTok e = typeModel->GetFirstChild(record); e; e = typeModel->GetNextSibling(e)) {
          if (typeModel->GetTag(e) != scTagEnumField || typeModel->GetAttributeBool(e, "aHide")) continue;
          // One shared bit is enough. For a value of 5, an enumerator of 6 is listed too, while
          // one of 0 cannot be.
          if ((static_cast<UINT32>(typeModel->GetEnumFieldValue(e)) & v) == 0) continue;
          CHAR item[kPropTextBytes];
          PropDisplayNameOf(typeModel, e, item, sizeof item);
          // The 2 stands for the plus sign and the terminator. A name that does not fit ends the
          // list with as many of three dots as there is room for.
          if (length + std::strlen(item) + 2 >= sizeof g_propValueText) {
            for (int dots = 0; dots < 3 && length < sizeof g_propValueText - 1; ++dots)
              g_propValueText[length++] = '.';
            g_propValueText[length] = 0;
            break;
          }
          if (length) g_propValueText[length++] = '+';
          std::memcpy(g_propValueText + length, item, std::strlen(item) + 1);
          length += std::strlen(item);
        }
        return g_propValueText;
      }
      PropFormatDecimal(static_cast<INT32>(v));
      return g_propValueText;
    }
    case symARRAY: {
      if (forEditing) return nullptr;
      const SymTok element = typeModel->GetElementType(type);
      const UINT32 elementSize = element ? typeModel->GetSize(element) : 0;
      const UINT32 elementBase = element ? typeModel->GetBaseType(element) : 0;
      // Arrays of one-byte integers read as text; those of other elements leave it empty.
      if (elementSize == 1 && (elementBase == symINT8 || elementBase == symUINT8)) {
        const UINT32 limit = std::min<UINT32>(size, kPropTextBytes - 1);
        UINT32 n = 0;
        // Stops at the first zero byte or at the limit, so the stored array does not need a
        // terminator. Unprintable bytes are shown as dots.
        for (; n < limit && p[n]; ++n)
          g_propValueText[n] = PropIsPrintable(p[n]) ? static_cast<CHAR>(p[n]) : '.';
        g_propValueText[n] = 0;
      }
      return g_propValueText;
    }
    case kPropKindDynArray: {
      if (forEditing) return nullptr;
      spHandle* pointed = nullptr;
      // The stored pointer is 32 bits wide, so it is read through ptr32 instead of as a native
      // pointer.
      if (p && size >= 4) pointed = reinterpret_cast<const ptr32<spHandle>*>(p)->get();
      if (pointed && pointed->IsAFast(ObjectClass())) {
        auto* object = static_cast<Object*>(pointed);
        object->Ops()->GetName(object, g_propValueText);
      } else if (pointed && auObject::IsUnit(static_cast<frObject*>(pointed))) {
        auto* unit = static_cast<frObject*>(pointed);
        unit->Ops()->GetName(unit, g_propValueText);
      }
      return g_propValueText;
    }
    case symSTRING: {
      // The field stores a handle and the characters live in the block's pool. Handle 0 is the
      // empty text, which is also what ParseValue stores for one.
      const strHandle h = PropReadUnsigned(p, std::min<UINT32>(size, 4));
      if (h) PoolStringText(BlockPool(), h, g_propValueText, sizeof g_propValueText);
      return g_propValueText;
    }
    default:
      return forEditing ? nullptr : g_propValueText;
  }
}

// Writes up to the type's size into buffer, which must be that large. Kinds without a case leave
// it untouched, and SetValueFromText relies on that. The work can reach beyond the buffer: a
// string is added to the pool's table, and a reference is copied or created there.
void frPropEntry::ParseValue(const CHAR* text, void* buffer) {
  const frPropValueFacts& facts = Facts();
  const SymTok type = facts.valueType;
  if (!type || !buffer) return;
  text = PropSkipSpaces(text);
  const UINT32 kind = GetKind(FALSE);
  const UINT32 size = facts.size;
  const INT32 shift = facts.shift;
  auto* out = static_cast<UINT8*>(buffer);
  switch (kind) {
    case symBOOLEAN: {
      // The first letter decides: "Yes" and "true" store 1, while "No", an empty text and even "1"
      // store 0.
      const CHAR c = text[0];
      StoreUintBySize(out, size, c == 't' || c == 'T' || c == 'y' || c == 'Y' ? 1u : 0u);
      return;
    }
    case symINT8:
    case symINT16:
    case symINT32:
      if (kind == symINT32 && IsObjRef()) {
        Pool* pool = BlockPool();
        spObjRefTable* table = pool ? ObjRefTableOfPool(pool) : nullptr;
        spObjRef result = 0;
        // An empty text, or a block without a reference table, leaves the result at 0, so the row
        // then refers to nothing.
        if (text[0] && table) {
          const spObjRef current = PropReadSigned(GetValuePtr(), size);
          auto* owner = static_cast<spHandle*>(dataBlock);
          // The stored reference is not renamed. It is copied within the same table and the copy
          // gets the new name. Without a stored one, a new reference is made of the class named by
          // refClass, or of "Object".
          if (current) {
            result = table->Ops()->CopyRef(table, current, table, owner);
            if (result) table->Ops()->SetRefName(table, result, text);
          } else {
            CHAR refClass[kPropTextBytes];
            if (!typeModel->GetAttributeText(AttributeHolder(), "refClass", refClass, sizeof refClass) ||
                !refClass[0])
              std::snprintf(refClass, sizeof refClass, "%s", "Object");
            result = table->Ops()->NewRefEx(table, owner, text, refClass, 0, nullptr);
          }
        }
        StoreIntBySize(out, size, result);
        return;
      }
      // Text without a number counts as 0 before the shift is taken off, so with a uiOffset of 1
      // it stores -1.
      StoreIntBySize(out, size, static_cast<INT32>(std::strtol(text, nullptr, 10)) - shift);
      return;
    case symUINT8:
    case symUINT16:
    case symUINT32:
      StoreUintBySize(out, size,
                      static_cast<UINT32>(std::strtoul(text, nullptr, 10)) - static_cast<UINT32>(shift));
      return;
    case symFLOAT: {
      const REAL f = static_cast<REAL>(std::strtod(text, nullptr));
      if (size >= sizeof f) std::memcpy(out, &f, sizeof f);
      return;
    }
    case symARRAY: {
      const SymTok element = typeModel->GetElementType(type);
      const UINT32 elementBase = element ? typeModel->GetBaseType(element) : 0;
      if (!element || typeModel->GetSize(element) != 1 || (elementBase != symINT8 && elementBase != symUINT8))
        return;
      if (size == 0) return;
      // Clearing first keeps old bytes from staying behind a shorter text. The last byte is set to
      // zero after the copy, so an array of 8 takes at most 7 characters.
      std::memset(out, 0, size);
      std::memcpy(out, text, std::min<size_t>(std::strlen(text), size));
      out[size - 1] = 0;
      return;
    }
    case symSTRING: {
      strHandle h = 0;
      if (text[0]) {
        StrTable* table = BlockPool() ? StrTableOfPool(BlockPool()) : nullptr;
        if (table) table->Ops()->Add(table, text, &h);
      }
      StoreUintBySize(out, size, h);
      return;
    }
    default:
      return;
  }
}

// Does nothing for a row without a type, a size or a block. Otherwise it runs in order: the id
// from the row's place in the tree, the parse into a copy, then the call that hands both to the
// edit target.
void frPropEntry::SetValueFromText(const CHAR* text) {
  const UINT32 size = Facts().valueType ? Facts().size : 0;
  if (size == 0 || !dataBlock) return;
  moPropId id;
  BuildPropId(&id);
  // The buffer starts as the stored bytes, so a kind the parse leaves alone
  // stores what is there.
  std::vector<UINT8> buffer(size);
  std::memcpy(buffer.data(), GetValuePtr(), size);
  ParseValue(text, buffer.data());
  id.size = size;
  // References and strings hold handles instead of plain values, so the id marks them apart for
  // the target.
  id.type = IsObjRef() ? moptObjRef : (GetKind(FALSE) == symSTRING ? moptString : moptSimple);
  if (editTarget) editTarget->Ops()->UISetProp(editTarget, &id, buffer.data(), frUpdPropChanged);
}

// Inserting works from the dynamic array's own row, which lets an empty array get its first
// element, and from each of its element rows.
BOOL frPropEntry::CanInsert() {
  if (!symbol) return FALSE;
  if (IsDynArrayRow()) return TRUE;
  frPropEntry* parent = ParentRow();
  return parent && parent->symbol && parent->IsDynArrayRow();
}

// Unlike inserting, this needs an element row: the array's own row offers nothing to take out.
BOOL frPropEntry::CanRemove() {
  if (!symbol) return FALSE;
  frPropEntry* parent = ParentRow();
  return parent && parent->symbol && parent->IsDynArrayRow();
}

// True for a field directly under the root row or under a row of class type. A row that is itself
// of class type is a group and not a field, so it answers false, as does a row without a parent
// row.
BOOL frPropEntry::IsTopLevelField() {
  if (!symbol) return FALSE;
  const SymTok type = GetValueType();
  if (type && typeModel->GetBaseType(type) == symCLASS) return FALSE;
  frPropEntry* parent = ParentRow();
  if (!parent) return FALSE;
  if (!parent->ParentEntry()) return TRUE;  // the root
  const SymTok parentType = parent->GetValueType();
  return parentType && typeModel->GetBaseType(parentType) == symCLASS;
}

namespace propRows {

// A text at a point of the context, set up by PropBeginTexts: what the
// device's TextOut draws after a MoveTo there, without setting the
// background mode and alignment and moving the pen for each text.
void PropTextAt(HDC dc, INT32 x, INT32 y, const CHAR* text, INT32 length) {
  // The coordinates are held to the signed 16-bit range. The length test also covers a null text,
  // which Draw passes with length 0.
  if (length > 0) TextOutA(dc, std::clamp(x, -32768, 32767), std::clamp(y, -32768, 32767), text, length);
}

// Transparent text on its baseline, as the device's TextOut draws it.
void PropBeginTexts(HDC dc) {
  // Both settings stay with the device context, so one call serves the many PropTextAt calls that
  // follow on it.
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
}

}  // namespace propRows

// The list erases its area white before it draws its rows, and draws text
// and lines in black unless told otherwise: a row fills only when it is
// selected, sets a colour only for grey text, and fills its value column
// again only where its name reached into it.
void frPropEntry::Draw(osDevice* context, const frRect& r, INT32 descent, BOOL showButtons) {
  if (!context) return;
  const auto* ops = context->vtbl.get();
  // The middle of the right edge divides name from value. ClassifyClick computes the same line
  // from the row, so the two must change together.
  const INT32 m = r.right / 2;
  const BOOL selected = (flags & kEntrySelected) != 0;
  const ctColor& background = selected ? kPropRowSelected : kPropRowWhite;
  // The device's fill takes in the right and bottom edges.
  const INT32 whole[4] = {r.left, r.top, r.right - 1, r.bottom - 1};
  if (selected) ops->PaintRect(context, whole, &background);
  // A row without a symbol is a separator: a line through its middle and no text.
  if (!symbol) {
    const INT32 y = (r.top + r.bottom) / 2;
    ops->MoveTo(context, r.left, y);
    ops->LineTo(context, r.right, y);
    return;
  }
  ctColor previous{};
  // The colour replaced here is put back in the read-only branch after the value is drawn. A
  // return added in between would have to restore it too.
  if (readOnly) ops->ForeColor(context, &kPropRowGreyText, &previous);
  const INT32 baseline = r.bottom - descent;
  CHAR text[kPropTextBytes];
  GetDisplayName(text);
  INT32 length = static_cast<INT32>(std::strlen(text));
  // No glyph of the list's font advances further than a row is high: a
  // text that fits at that width is not measured.
  const INT32 glyphBound = r.bottom - r.top;
  INT32 nameWidth = length * glyphBound;
  // In a row 20 high, a name of 8 characters is taken as 160 wide. Starting at 10 with the middle
  // at 200 it ends by 170, so it is not measured. A name that might reach the value column is
  // measured, then shortened one character at a time until it is no wider than m.
  if (r.left + nameWidth > m - 2) {
    nameWidth = length > 0 ? ops->TextWidth(context, text, length) : 0;
    while (length > 0 && nameWidth > m) nameWidth = --length > 0 ? ops->TextWidth(context, text, length) : 0;
  }
  // In the list's paint the first row sets the text mode for all.
  frTree* tree = frTree::TreeOf(this);
  frPropList* list = tree && tree->IsKindOf(kTagPlst) ? static_cast<frPropList*>(tree) : nullptr;
  // The list remembers the context whose text mode was set, so later rows of the same paint skip
  // the calls. A row drawn outside the list's paint, or on another context, sets the mode itself.
  if (!list || !list->painting || list->textModeSet != context) {
    PropBeginTexts(context->dc);
    if (list && list->painting) list->textModeSet = context;
  }
  PropTextAt(context->dc, r.left, baseline, text, length);
  if (r.left + nameWidth > m - 2) {
    const INT32 valueArea[4] = {m - 2, r.top, r.right - 1, r.bottom - 1};
    ops->PaintRect(context, valueArea, &background);
  }
  const SymTok type = Facts().valueType;
  if (HasChildren() && type && Facts().kind == symSTRUCT) {
    CHAR typeName[kPropTextBytes];
    typeModel->GetTypeName(typeModel->GetCompoundSymbol(type), typeName, sizeof typeName);
    if (std::strcmp(typeName, "ctColor") == 0 && GetValuePtr()) {
      ctColor stored{};
      std::memcpy(&stored, GetValuePtr(), sizeof stored);
      // Changed in the local copy alone: the patch is drawn with full alpha whatever is stored,
      // and the property keeps its value.
      stored.alpha = 255;
      const INT32 patch[4] = {m, r.top + 1, m + 40, r.bottom - 1};
      // One less than the frame at the right and bottom, because the fill includes those edges.
      const INT32 fill[4] = {m, r.top + 1, m + 39, r.bottom - 2};
      ops->PaintRect(context, fill, &stored);
      // The frame is black even on a grey read-only row, so the current colour is saved around it
      // and put back for the value text.
      ctColor textColour{};
      ops->ForeColor(context, &kPropRowBlack, &textColour);
      ops->FrameRect(context, patch);
      ops->ForeColor(context, &textColour, nullptr);
    }
  }
  const CHAR* value = FormatValue(FALSE);
  const INT32 valueLength = value ? static_cast<INT32>(std::strlen(value)) : 0;
  PropTextAt(context->dc, m, baseline, value, valueLength);
  // The cheap bound is tried first: 5 characters in a row 16 high take at most 80 pixels, and a
  // column that wide needs no measuring.
  valueClipped =
      valueLength * glyphBound > r.right - m && ops->TextWidth(context, value, valueLength) > r.right - m;
  // Read-only rows end here, before the buttons, since their value cannot be edited.
  if (readOnly) {
    ops->ForeColor(context, &previous, nullptr);
    return;
  }
  // The buttons come from the list's loaded bitmaps.
  const auto button = [this, context](UINT32 id, const INT32* b) {
    if (frTree* list = frTree::TreeOf(this))
      list->DrawCachedPicture(context, id, b);
    else
      context->vtbl->DrawPicture(context, id, b, 0);
  };
  // Strings and file names get a browse button left of the middle, whatever showButtons says, and
  // no insert or remove button.
  if (GetKind(FALSE) == symSTRING || Facts().fileName) {
    const INT32 b[4] = {m - kPropButtonStep, r.top + 2, m - kPropButtonStep + kPropButtonSize,
                        r.top + 2 + kPropButtonSize};
    button(kBitmapPropBrowse, b);
    return;
  }
  if (!showButtons) return;
  if (CanInsert()) {
    const INT32 b[4] = {m, r.top + 2, m + kPropButtonSize, r.top + 2 + kPropButtonSize};
    button(kBitmapPropInsert, b);
  }
  // One step to the right of the insert button, so an element row can show both. ClassifyClick
  // uses the same step to tell them apart.
  if (CanRemove()) {
    const INT32 b[4] = {m + kPropButtonStep, r.top + 2, m + kPropButtonStep + kPropButtonSize,
                        r.top + 2 + kPropButtonSize};
    button(kBitmapPropRemove, b);
  }
}

BOOL frPropEntry::ClassifyClick(frTreeHit* hit, BOOL singleSelection) {
  if (!symbol) return FALSE;
  const INT32 x = hit->point.x;
  const INT32 m = hit->row.right / 2;
  // The name half is tested first and includes the middle line itself. Beyond it, the remove area
  // lies past one button step and the insert area before it; a click exactly on the step is the
  // value. With several rows selected, or a row that cannot insert or remove, those areas count as
  // the value too.
  if (x <= m)
    hit->subPart = kPropPartName;
  else if (x > m + kPropButtonStep && singleSelection && CanRemove())
    hit->subPart = kPropPartRemove;
  else if (x < m + kPropButtonStep && singleSelection && CanInsert())
    hit->subPart = kPropPartInsert;
  else
    hit->subPart = kPropPartValue;
  return TRUE;
}
