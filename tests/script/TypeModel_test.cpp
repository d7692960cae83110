// The type model: one table of queries answered the same by the sample
// System table and by its 'SymT' + 'strT' copy loaded into a fresh host;
// making and finding tables and base types; Local and Global scopes over
// the System one (classification, lookup across tables, packages and their
// dependents, the iterator); interning; the scope walk of Lookup;
// IsAssignable; attribute readings; unlinking names; members along a class
// chain; the listing; and damaged tables whose chains loop.
#include "script/TypeModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "support/ByteStream.h"
#include "support/FloatBits.h"
#include "support/SymbolBuilder.h"
#include "support/TestHost.h"

namespace {

using Bytes = std::vector<UINT8>;

// These overloads bring tokens, counts, flags and text to one form, so a single table can hold
// them. Signedness shows in the text: a signed -1 prints "-1", while the same bits unsigned print
// "4294967295", so a row's answer and its expected value must agree on it.
std::string Str(UINT32 v) { return std::to_string(v); }
std::string Str(INT32 v) { return std::to_string(v); }
std::string Str(const std::string& v) { return v; }

// Joins kind and value, so one string checks the return and the output parameter together. "Green"
// gives "259:5", kind 259 with the enumerator's value 5; for a float constant the value is the
// float's bit pattern, and for a type name it is the type's token.
std::string Classify(TypeModel* m, const char* text) {
  UINT32 value = 0;
  INT32 kind = m->ClassifyIdentifier(text, &value);
  return Str(kind) + ":" + Str(value);
}
// Lists the children's offsets in sibling order, so order and padding are both checked. Point
// gives "0,4,8": a one-byte field at 0, then the next one moved up to 4. Derived gives
// "32,36,40,44", starting where the 32 bytes of Base end. The walk has no bound, so the sibling
// chain has to end.
std::string Offsets(TypeModel* m, SymTok holder) {
  std::string out;
  for (SymTok f = m->GetFirstChild(holder); f; f = m->GetNextSibling(f)) {
    out += out.empty() ? "" : ",";
    out += Str(m->GetFieldOffset(f));
  }
  return out;
}
std::string NameOf(TypeModel* m, SymTok sym) {
  // A token without a record is read as name 0 rather than dereferenced, so a failed search passed
  // straight in gives a text that fails the comparison instead of a crash.
  SymRecord* r = m->GetSymbol(sym);
  CHAR buffer[64];
  m->GetNameText(r ? r->name : 0, buffer, sizeof(buffer));
  return buffer;
}
std::string Members(TypeModel* m, SymTok cls) {
  std::string out;
  // Stops the walk after 100 members, so a chain that never ends makes a wrong list and a failed
  // comparison instead of a hanging test.
  INT32 guard = 0;
  for (SymTok f = m->GetFirstMember(cls); f && guard++ < 100; f = m->GetNextMember(cls, f)) {
    out += out.empty() ? "" : ",";
    out += NameOf(m, f);
  }
  return out;
}
// IsType, IsInteger, IsSigned, IsFloat, IsBoolean, IsString, IsArithmetic,
// IsScalar, IsLogical, IsPointer, IsArray, IsEnum, IsStruct, IsClass.
std::string Predicates(TypeModel* m, SymTok t) {
  // One digit per predicate, in the order listed above. For int32, "11100011100000" reads as type,
  // integer, signed, then arithmetic, scalar and logical. A typedef of it gives the same digits
  // except a leading 0: the other predicates look through the typedef, but the typedef record
  // itself is no type.
  std::string out;
  // The elements of a braced list are evaluated and stored left to right, so the digit position
  // names the predicate. A predicate put in the middle shifts the digits of every expected string
  // after it.
  for (BOOL b : {m->IsType(t), m->IsInteger(t), m->IsSigned(t), m->IsFloat(t), m->IsBoolean(t),
                 m->IsString(t), m->IsArithmetic(t), m->IsScalar(t), m->IsLogical(t), m->IsPointer(t),
                 m->IsArray(t), m->IsEnum(t), m->IsStruct(t), m->IsClass(t)})
    out += b ? '1' : '0';
  return out;
}
// IsArgument, IsLocal, IsClassField, IsBuiltinModule.
std::string FieldKinds(TypeModel* m, SymTok f) {
  // The four kinds exclude one another in the sample: a row expects at most one 1, and "0000" for
  // a field record that is a typedef.
  std::string out;
  for (BOOL b : {m->IsArgument(f), m->IsLocal(f), m->IsClassField(f), m->IsBuiltinModule(f)})
    out += b ? '1' : '0';
  return out;
}
// Turns the text into a name first, because Lookup compares names rather than text, and then walks
// outward from the given scope. A result of 0 means that no scope on the way has the name.
SymTok LookupText(TypeModel* m, const char* name, SymTok scope) {
  return m->Lookup(m->FindName(name), scope);
}
std::string Assignable(TypeModel* m, SymTok to, SymTok from) {
  // Starts at a value no row expects, so the 0 after the colon in "0:0" proves that IsAssignable
  // writes the conversion even when it refuses the assignment.
  UINT32 conversion = 99;
  BOOL ok = m->IsAssignable(to, from, &conversion);
  return Str(ok) + ":" + Str(conversion);
}
std::string AttrText(TypeModel* m, SymTok sym, const char* name) {
  // Left unset on purpose of the check: the expected "0:" for an absent attribute holds only if
  // GetAttributeText empties the buffer when it finds nothing.
  CHAR buffer[32];
  BOOL found = m->GetAttributeText(sym, name, buffer, sizeof(buffer));
  return Str(found) + ":" + buffer;
}
std::string TypeName(TypeModel* m, SymTok sym) {
  // Token 0 is expected to give an empty text, so GetTypeName has to end the buffer even when
  // there is no type to name.
  CHAR buffer[32];
  m->GetTypeName(sym, buffer, sizeof(buffer));
  return buffer;
}
std::string Uuid(TypeModel* m, SymTok cls) {
  GUID g{};
  // Keeps a class without the attribute apart from one whose GUID is all zeros, which would print
  // as digits.
  if (!m->GetUuid(cls, &g)) return "none";
  char text[64];
  // The three integer parts are printed whole and the eight trailing bytes by their first and
  // last, which is enough to show a swapped part or a shifted byte run.
  snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[7]);
  return text;
}
std::string PackageName(TypeModel* m, UINT32 index) {
  // Asks the table of the model's own location, so the answer depends on rarir having been set to
  // the location of the table that was found.
  scSymbol* t = m->GetTable(m->rarir);
  CHAR name[16];
  // Index 1 is past the one package of the sample and is expected to give "0:", so the call has to
  // return token 0 and also leave an empty name.
  SymTok tok = t->Ops()->GetPackageSymbol(t, index, name, sizeof(name));
  return Str(tok != 0) + ":" + name;
}
std::string Listing(TypeModel* m) {
  ByteStream out;
  m->ListSymbols(&out);
  // Built from the byte range, not from a C string: the stream's bytes carry their own length and
  // need no terminating zero.
  return std::string(out.bytes.begin(), out.bytes.end());
}

// One query of the table: what it asks, and what the sample answers (null:
// only that both models answer the same).
struct Query {
  // Goes into the failure message, since the position in the table alone would say little about
  // which question failed.
  const char* what;
  // Takes the model and the sample as arguments, so the same question can be put to models in two
  // different hosts. The sample holds tokens, which are numbers within a table and not pointers,
  // and so stay meaningful for the loaded copy.
  std::function<std::string(TypeModel*, const SampleSystem&)> ask;
  // A function rather than a string, because the expected tokens exist only after
  // BuildSampleSystem has run, while the table of queries is built without a sample.
  std::function<std::string(const SampleSystem&)> expected;
};
// The arguments are pasted into the bodies of two lambdas, so m and s in a row mean the lambda
// parameters. The lambdas capture nothing, and both sides go through Str, which lets a row compare
// a number with a number or a text with a text.
#define Q(what, ask, expected)                                                           \
  Query {                                                                                \
    what, [](TypeModel* m, [[maybe_unused]] const SampleSystem& s) { return Str(ask); }, \
        []([[maybe_unused]] const SampleSystem& s) { return Str(expected); }             \
  }
// A std::function made from nullptr tests as false, which is how the comparing loop knows to skip
// the check against a fixed value.
#define SAME(what, ask)                                                                          \
  Query {                                                                                        \
    what, [](TypeModel* m, [[maybe_unused]] const SampleSystem& s) { return Str(ask); }, nullptr \
  }

// clang-format off
const std::vector<Query>& Queries() {
  // Built on first use and kept, so the asking and the comparing loops run over the same list in
  // the same order. Many rows come in pairs that mark a limit: a class record against its type, a
  // direct hit against an inherited one, a present name against an absent one. "COUNT" shows the
  // steps of resolution: one step leads to the typedef INT32, the full chain to int32.
  static const std::vector<Query> queries = {
    // names and types by name
    Q("FindTypeByName class",        m->FindTypeByName("Derived"),              s.derivedType),
    Q("FindTypeByName typedef",      m->FindTypeByName("COUNT"),                s.typedefCount),
    Q("FindTypeByName enum",         m->FindTypeByName("ColorVals"),            s.colorType),
    Q("FindTypeByName struct",       m->FindTypeByName("Point"),                s.pointType),
    Q("FindTypeByName field name",   m->FindTypeByName("items"),                0u),
    Q("FindTypeByName absent",       m->FindTypeByName("Nope"),                 0u),
    Q("builtins",                    m->builtins,                               s.builtinsType),
    Q("base int32",                  m->baseTypes[scBtInt32],                   s.base[scBtInt32]),
    Q("base void",                   m->baseTypes[scBtVoid],                    s.base[scBtVoid]),
    Q("base pointer to void",        m->baseTypes[scBtPointerToVoid],           s.base[scBtPointerToVoid]),
    Q("Classify constant",           Classify(m, "MAXITEMS"),                   "259:64"),
    Q("Classify float constant",     Classify(m, "PI"),                         "260:" + Str(FloatBits(3.5f))),
    Q("Classify enumerator",         Classify(m, "Green"),                      "259:5"),
    Q("Classify typedef",            Classify(m, "COUNT"),                      "258:" + Str(s.typedefCount)),
    Q("Classify struct",             Classify(m, "Rect"),                       "258:" + Str(s.rectType)),
    Q("Classify class",              Classify(m, "Base"),                       "258:" + Str(s.baseType)),
    Q("GetTypeName field",           TypeName(m, s.items),                      "items"),
    Q("GetTypeName base type",       TypeName(m, s.base[scBtInt32]),            "int32"),
    Q("GetTypeName string",          TypeName(m, s.base[scBtString]),           "string"),
    Q("GetTypeName none",            TypeName(m, 0),                            ""),
    Q("SameName",                    m->SameName(m->FindName("Draw"), m->GetSymbol(s.derivedDraw)->name), 1),
    Q("SameName differs",            m->SameName(m->FindName("Draw"), m->FindName("Area")), 0),
    // resolution
    Q("ResolveType typedef chain",   m->ResolveType(s.typedefCount),            s.base[scBtInt32]),
    Q("ResolveType field",           m->ResolveType(s.items),                   s.base[scBtInt32]),
    Q("GetUnderlyingType one step",  m->GetUnderlyingType(s.typedefCount),      s.typedefInt),
    Q("GetUnderlyingType method",    m->GetUnderlyingType(s.area),              s.base[scBtFloat]),
    Q("GetUnderlyingType class",     m->GetUnderlyingType(s.derived),           0u),
    Q("GetDeclaredType field",       m->GetDeclaredType(s.items),               s.typedefCount),
    Q("GetDeclaredType typedef",     m->GetDeclaredType(s.typedefCount),        s.typedefCount),
    Q("GetDeclaredType method",      m->GetDeclaredType(s.count),               s.typedefInt),
    Q("GetDeclaredType class",       m->GetDeclaredType(s.derived),             0u),
    Q("GetBaseType field",           m->GetBaseType(s.items),                   static_cast<UINT32>(symINT32)),
    Q("GetBaseType none",            m->GetBaseType(s.derived),                 static_cast<UINT32>(symVOID)),
    Q("GetCompoundSymbol enum",      m->GetCompoundSymbol(s.color),             s.colorEnum),
    Q("GetCompoundSymbol struct",    m->GetCompoundSymbol(s.rectType),          s.rect),
    Q("GetCompoundSymbol pointer",   m->GetCompoundSymbol(s.peer),              0u),
    Q("GetPointedType",              m->GetPointedType(s.peer),                 s.baseType),
    Q("FindType pointer to Base",    m->FindType(symPOINTER, s.baseType, 4, 4) == m->GetDeclaredType(s.peer), 1),
    Q("FindType other size",         m->FindType(symPOINTER, s.baseType, 4, 8), 0u),
    Q("GetThisType from a block",    m->GetPointedType(m->GetThisType(s.innerBlock)), s.baseType),
    Q("GetSuperType of Base*",       m->GetSuperType(m->GetDeclaredType(s.peer)), 0u),
    // layout
    Q("Point offsets",               Offsets(m, s.point),                       "0,4,8"),
    Q("Point size",                  m->GetSize(s.point),                       12u),
    Q("Point type size",             m->GetSize(s.pointType),                   12u),
    Q("Rect offsets (nested)",       Offsets(m, s.rect),                        "0,12"),
    Q("Rect size",                   m->GetSize(s.rect),                        24u),
    Q("Base offsets",                Offsets(m, s.base_),                       "4,8"),
    Q("Base size",                   m->GetSize(s.base_),                       32u),
    Q("Derived offsets",             Offsets(m, s.derived),                     "32,36,40,44"),
    Q("Derived type size",           m->GetSize(s.derivedType),                 48u),
    Q("GetSize enum",                m->GetSize(s.colorEnum),                   4u),
    Q("GetSize args",                m->GetSize(s.drawArgs),                    12u),
    Q("GetSize nested block",        m->GetSize(s.innerBlock),                  20u),
    Q("GetSize typedef",             m->GetSize(s.typedefCount),                4u),
    Q("GetSize method",              m->GetSize(s.draw),                        0u),
    Q("GetAlignment uint8 field",    m->GetAlignment(s.flag),                   1u),
    Q("GetAlignment typedef",        m->GetAlignment(s.typedefCount),           4u),
    Q("GetAlignment enum",           m->GetAlignment(s.colorEnum),              4u),
    Q("GetAlignment struct record",  m->GetAlignment(s.point),                  0u),
    Q("GetFieldOffset",              m->GetFieldOffset(s.peer),                 44u),
    Q("GetFieldOffset typedef",      m->GetFieldOffset(s.typedefInt),           0u),
    // predicates                                                                 TISFBSALSPAESC
    Q("predicates int32",            Predicates(m, s.base[scBtInt32]),          "11100011100000"),
    Q("predicates typedef",          Predicates(m, s.typedefCount),             "01100011100000"),
    Q("predicates uint8 field",      Predicates(m, s.flag),                     "01000011100000"),
    Q("predicates enum field",       Predicates(m, s.color),                    "00000010100100"),
    Q("predicates pointer field",    Predicates(m, s.peer),                     "00000001110000"),
    Q("predicates string",           Predicates(m, s.base[scBtString]),         "10000100100000"),
    Q("predicates float",            Predicates(m, s.base[scBtFloat]),          "10010010100000"),
    Q("predicates boolean",          Predicates(m, s.base[scBtBoolean]),        "10001000100000"),
    Q("predicates struct",           Predicates(m, s.rectType),                 "10000000000010"),
    Q("predicates class",            Predicates(m, s.derivedType),              "10000000000001"),
    Q("predicates class record",     Predicates(m, s.derived),                  "00000000000000"),
    Q("predicates none",             Predicates(m, 0),                          "00000000000000"),
    Q("field kinds argument",        FieldKinds(m, s.drawMode),                 "1000"),
    Q("field kinds local",           FieldKinds(m, s.drawCount),                "0100"),
    Q("field kinds nested local",    FieldKinds(m, s.innerLocal),               "0100"),
    Q("field kinds class field",     FieldKinds(m, s.items),                    "0010"),
    Q("field kinds module",          FieldKinds(m, s.mathField),                "0001"),
    Q("field kinds typedef",         FieldKinds(m, s.typedefInt),               "0000"),
    // lookup and members
    Q("Lookup inner local",          LookupText(m, "inner", s.innerBlock),      s.innerLocal),
    Q("Lookup outer local",          LookupText(m, "count", s.innerBlock),      s.drawCount),
    Q("Lookup argument",             LookupText(m, "scale", s.innerBlock),      s.drawScale),
    Q("Lookup class field",          LookupText(m, "id", s.innerBlock),         s.baseId),
    Q("Lookup method",               LookupText(m, "Count", s.innerBlock),      s.count),
    Q("Lookup module",               LookupText(m, "Math", s.innerBlock),       s.mathField),
    Q("Lookup absent",               LookupText(m, "nothing", s.innerBlock),    0u),
    Q("Lookup own method first",     LookupText(m, "Draw", s.area),             s.derivedDraw),
    Q("Lookup superclass field",     LookupText(m, "bounds", s.area),           s.baseBounds),
    Q("Lookup superclass method",    LookupText(m, "Helper", s.derived),        s.helper),
    Q("Lookup module from Derived",  LookupText(m, "Math", s.area),             s.mathField),
    Q("Lookup not below",            LookupText(m, "items", s.helper),          0u),
    Q("Lookup struct stops",         LookupText(m, "Math", s.point),            0u),
    Q("FindMethod own",              m->FindMethod(s.derivedType, m->FindName("Draw")), s.derivedDraw),
    Q("FindMethod not inherited",    m->FindMethod(s.derived, m->FindName("Count")), 0u),
    Q("FindField inherited",         m->FindField(s.derivedType, "bounds"),     s.baseBounds),
    Q("FindField struct",            NameOf(m, m->FindField(s.rect, "max")),    "max"),
    Q("FindField method name",       m->FindField(s.derived, "Draw"),           0u),
    Q("members of Derived",          Members(m, s.derived),                     "id,bounds,items,color,flag,peer"),
    Q("members of Rect type",        Members(m, s.rectType),                    "min,max"),
    Q("CountChildren class",         m->CountChildren(s.derived),               4u),
    Q("CountChildren args",          m->CountChildren(s.drawArgs),              2u),
    Q("CountChildren enum",          m->CountChildren(s.colorEnum),             3u),
    Q("GetParent",                   m->GetParent(s.items),                     s.derived),
    Q("GetNextSibling",              m->GetNextSibling(s.red),                  s.green),
    Q("GetTag",                      m->GetTag(s.uuid),                         static_cast<UINT32>(scTagUuid)),
    // methods and classes
    Q("GetArgCount",                 m->GetArgCount(s.draw),                    2u),
    Q("GetArgCount none",            m->GetArgCount(s.area),                    0u),
    Q("GetArgCount non-method",      m->GetArgCount(s.items),                   0u),
    Q("GetArgType 0",                m->GetArgType(s.draw, 0),                  s.base[scBtInt32]),
    Q("GetArgType 1",                m->GetArgType(s.draw, 1),                  s.base[scBtFloat]),
    Q("GetArgType beyond",           m->GetArgType(s.draw, 2),                  0u),
    Q("GetFloatArgMask",             m->GetFloatArgMask(s.draw),                0x200u),
    Q("GetFloatArgMask none",        m->GetFloatArgMask(s.area),                0u),
    Q("IsVirtualMethod",             Str(m->IsVirtualMethod(s.area)) + Str(m->IsVirtualMethod(s.helper)), "10"),
    Q("IsFinalMethod",               Str(m->IsFinalMethod(s.count)) + Str(m->IsFinalMethod(s.draw)), "10"),
    Q("GetMethodIndex",              Str(m->GetMethodIndex(s.area)) + Str(m->GetMethodIndex(s.helper)), "20"),
    Q("GetMethodIndex non-method",   m->GetMethodIndex(s.items),                -1),
    Q("GetSlotCount",                m->GetSlotCount(s.derived),                3u),
    Q("GetSlotCount by type",        m->GetSlotCount(s.baseType),               2u),
    Q("GetMethodCount",              m->GetMethodCount(s.derived),              0u),
    Q("GetUuid",                     Uuid(m, s.derivedType),                    "12345678-9ABC-DEF0-0108"),
    Q("GetUuid without one",         Uuid(m, s.base_),                          "none"),
    Q("IsKindOf superclass",         m->IsKindOf(s.derivedType, "Base"),        1),
    Q("IsKindOf itself",             m->IsKindOf(s.derived, "Derived"),         1),
    Q("IsKindOf subclass",           m->IsKindOf(s.base_, "Derived"),           0),
    Q("IsKindOf non-class",          m->IsKindOf(s.peer, "Base"),               0),
    // enumerations
    Q("FindEnumFieldByValue",        m->FindEnumFieldByValue(s.colorType, 6),   s.blue),
    Q("FindEnumFieldByValue absent", m->FindEnumFieldByValue(s.colorEnum, 1),   0u),
    Q("GetEnumValue",                m->GetEnumValue(s.colorEnum, "Green"),     5),
    Q("GetEnumValue absent",         m->GetEnumValue(s.colorType, "Nope"),      0),
    Q("GetEnumFieldValue",           m->GetEnumFieldValue(s.blue),              6),
    Q("GetEnumFieldValue other",     m->GetEnumFieldValue(s.items),             0),
    // attributes
    Q("FindAttribute",               m->FindAttribute(s.derived, "editable") != 0, 1),
    Q("FindAttribute absent",        m->FindAttribute(s.derived, "editabl"),    0u),
    Q("attribute through typedef",   AttrText(m, s.items, "units"),             "1:items"),
    Q("attribute without value",     AttrText(m, s.derived, "editable"),        "1:"),
    Q("attribute absent",            AttrText(m, s.color, "units"),             "0:"),
    Q("GetAttributeBool no value",   m->GetAttributeBool(s.derived, "editable"), 1),
    Q("GetAttributeBool \"0\"",      m->GetAttributeBool(s.items, "min"),       0),
    Q("GetAttributeBool False",      m->GetAttributeBool(s.color, "hidden"),    0),
    Q("GetAttributeBool absent",     m->GetAttributeBool(s.items, "absent"),    0),
    Q("GetAttributeBool other text", m->GetAttributeBool(s.items, "units"),     1),
    Q("GetAttributeInt",             m->GetAttributeInt(s.items, "range", 7),   10),
    Q("GetAttributeInt absent",      m->GetAttributeInt(s.items, "absent", 7),  7),
    // assignability
    Q("assign float to int32",       Assignable(m, s.base[scBtInt32], s.base[scBtFloat]),   "0:0"),
    Q("assign int32 to float",       Assignable(m, s.base[scBtFloat], s.base[scBtInt32]),   "1:2"),
    Q("assign int8 to boolean",      Assignable(m, s.base[scBtBoolean], s.base[scBtInt8]),  "1:0"),
    Q("assign float to boolean",     Assignable(m, s.base[scBtBoolean], s.base[scBtFloat]), "0:0"),
    Q("assign enum to int32",        Assignable(m, s.base[scBtInt32], s.color),             "1:0"),
    Q("assign int16 to enum",        Assignable(m, s.colorType, s.base[scBtInt16]),         "1:0"),
    Q("assign enum to float",        Assignable(m, s.base[scBtFloat], s.color),             "0:0"),
    Q("assign through typedefs",     Assignable(m, s.typedefCount, s.base[scBtInt32]),      "1:0"),
    Q("assign uint8 field",          Assignable(m, s.items, s.flag),                        "1:0"),
    Q("assign other struct",         Assignable(m, s.pointType, s.rectType),                "0:0"),
    Q("assign same struct",          Assignable(m, s.pointType, s.pointType),               "1:0"),
    Q("assign string",               Assignable(m, s.base[scBtString], s.base[scBtString]), "1:0"),
    Q("assign Base* to void*",       Assignable(m, s.base[scBtPointerToVoid], s.peer),      "1:0"),
    Q("assign void* to Base*",       Assignable(m, s.peer, s.base[scBtPointerToVoid]),      "1:0"),
    Q("assign string to Base*",      Assignable(m, s.peer, s.base[scBtString]),             "0:0"),
    Q("assign class record",         Assignable(m, s.derived, s.derived),                   "0:0"),
    // packages and the table
    Q("packages of the table",       PackageName(m, 0),                         "1:system"),
    Q("no second package",           PackageName(m, 1),                         "0:"),
    Q("FindPackage skips System",    m->FindPackage(m->FindName("system")),     0u),
    Q("PackageOf skips System",      m->PackageOf(s.derived),                   0u),
    SAME("listing",                  Listing(m)),
  };
  return queries;
}
// clang-format on

std::vector<std::string> Answers(TypeModel* m, const SampleSystem& s) {
  std::vector<std::string> out;
  // Answer i belongs to query i; the comparison relies on that. One model answers the whole list,
  // so a query also runs on whatever the queries before it have added.
  for (const Query& q : Queries()) out.push_back(q.ask(m, s));
  return out;
}

// Builds, writes and asks in one host, then loads and asks in a second. The two answer lists are
// compared at the end, when both hosts are gone; that works because the answers are strings.
TEST(TypeModelStoredTable, AFreshHostAnswersTheSameFromTheLoadedChunk) {
  Bytes chunk;
  // Outlives both hosts because the second one is asked with the tokens handed out in the first.
  // This requires that loading keeps every token unchanged.
  SampleSystem s;
  std::vector<std::string> before, after;
  {
    // Lives in a block of its own, so its pool is gone before the second host is made and the
    // loaded table cannot lean on memory of the first.
    TestHost first;
    Pool* pool = first.host()->pool;
    SymbolBuilder b(pool, scLocSystem);
    s = BuildSampleSystem(b);
    ByteStream out;
    // The table is written before a model is made over it, so nothing that creating or asking the
    // model adds can reach the chunk. A failed write ends the test here, as an empty chunk would
    // make the later mismatches meaningless.
    ASSERT_TRUE(b.table()->Ops()->SerializeToFile(b.table(), &out));
    chunk = out.bytes;
    // Asks for a Local model on a pool that already has a System table; the location of the table
    // found wins over the one requested.
    TypeModel* m = TypeModel::Create(pool, scLocLocal, nullptr);
    EXPECT_EQ(m->rarir, static_cast<UINT32>(scLocSystem)) << "the table's own location counts";
    before = Answers(m, s);
    // Released inside the block, while the host that owns the pool still exists.
    m->Release();
  }
  {
    TestHost fresh;
    Pool* pool = fresh.host()->pool;
    spClass* cls = scSymbolClassDesc();
    // The object is made through its class descriptor, as an empty table, and gets its records
    // from the stream.
    auto* t = static_cast<scSymbol*>(cls->vtbl->New(cls, pool));
    ByteStream in(chunk);
    // The variable is passed both as the object to fill and by address, so the call can replace
    // it; a pointer saved before the call must not be used after it.
    ASSERT_TRUE(t->Ops()->SerializeFromFile(t, &in, &t));
    // The loaded table is not handed over: the model has to find it through the pool. If loading
    // did not tie it to the pool, Create would make a new table and the sample's tokens would lead
    // nowhere.
    TypeModel* m = TypeModel::Create(pool, scLocLocal, nullptr);
    after = Answers(m, s);
    m->Release();
  }
  const std::vector<Query>& queries = Queries();
  // The loop below indexes both lists by query number, so a difference in length has to stop the
  // test first.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < queries.size(); ++i) {
    // The loaded table is held against the first one, and the fixed value below against the first
    // one alone; together they cover both. A row that fails here but not below points at saving or
    // loading.
    EXPECT_EQ(after[i], before[i]) << queries[i].what;
    if (queries[i].expected) {
      EXPECT_EQ(before[i], queries[i].expected(s)) << queries[i].what;
    }
  }
}

class TypeModelTest : public ::testing::Test {
 protected:
  // The sample is built into the host's own pool, which makes it the System table that models on
  // other pools find. The host must be declared before the builder, and the builder before the
  // sample, since members are constructed in the order of declaration.
  TypeModelTest() : system_(host_.host()->pool, scLocSystem), s_(BuildSampleSystem(system_)) {}
  ~TypeModelTest() override {
    // Runs before the members are destroyed, so the pools are given back while the host and its
    // memory manager still exist.
    for (Pool* p : pools_) p->vtbl->Release(p);
  }
  Pool* NewPool() {
    Pool* p = host_.mm()->vtbl->NewPool(host_.mm());
    // The fixture's own reference, given back in the destructor. It lets a test go on reading a
    // pool and its table after releasing the model that used them.
    p->vtbl->AddRef(p);
    pools_.push_back(p);
    return p;
  }
  // A model over the System table alone.
  TypeModel* SystemModel() { return TypeModel::Create(host_.host()->pool, scLocSystem, nullptr); }

  TestHost host_;
  SymbolBuilder system_;
  SampleSystem s_;
  // Pools beyond the host's own; each entry stands for one reference the destructor must release.
  std::vector<Pool*> pools_;
};

// Runs through the ways Create gets its tables: made on an empty pool, found on a used one, taken
// from the host, left out when the main pool has none, and replaced when marked void. The order
// matters in the first two, since the second model works on the pool the first one filled.
TEST_F(TypeModelTest, CreateMakesOrFindsTables) {
  // A System model on an empty pool: a table with its Root and the eleven
  // base types, each named by its signature.
  Pool* pool = NewPool();
  // This pool is a new one, not the host's, so the sample is not in it and the base types have to
  // be made here.
  TypeModel* m = TypeModel::Create(pool, scLocSystem, nullptr);
  EXPECT_EQ(m->refCount, 1);
  EXPECT_EQ(m->rarir, static_cast<UINT32>(scLocSystem));
  scSymbol* t = m->GetTable(scLocSystem);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, pool->root3.get());
  EXPECT_EQ(t->GetType(), static_cast<UINT32>(scLocSystem));
  // A token carries its table's location in the top two bits and a word index below. The first
  // record stands at word 5, so the roots are 5 for Local, 0x40000005 for Global and 0x80000005
  // for System.
  EXPECT_EQ(t->GetRootId(), 0x80000005u);
  EXPECT_EQ(NameOf(m, t->GetRootId()), "System");
  EXPECT_EQ(m->GetTag(t->GetRootId()), static_cast<UINT32>(scTagRoot));
  struct Base {
    UINT32 base, align, size;
  };
  // Rows follow the order of the base type indexes, because the loop pairs row i with
  // baseTypes[i]. The base codes do not simply rise with the index: the last three are 15, 14 and
  // 13.
  const Base expected[scBtCount] = {{1, 4, 4}, {2, 1, 1}, {3, 1, 1},  {4, 2, 2},  {5, 2, 2}, {6, 4, 4},
                                    {7, 4, 4}, {8, 4, 4}, {15, 4, 4}, {14, 0, 0}, {13, 4, 4}};
  for (INT32 i = 0; i < scBtCount; ++i) {
    auto* type = m->As<SymType>(m->baseTypes[i], scTagType);
    // As checks the record's tag as well as the token, so a token of another kind gives null and
    // stops the test before the fields are read.
    ASSERT_NE(type, nullptr) << i;
    EXPECT_EQ(type->baseType, expected[i].base) << i;
    EXPECT_EQ(type->align, expected[i].align) << i;
    EXPECT_EQ(type->size, expected[i].size) << i;
    // Among the base types, the pointer to void is the one that refers to another type, so void
    // must already have a token when it is made.
    EXPECT_EQ(type->target, i == scBtPointerToVoid ? m->baseTypes[scBtVoid] : 0u) << i;
    const CHAR* name = m->NameText(type->name);
    ASSERT_NE(name, nullptr);
    // The signature name starts with the base code as a character. For the pointer type the low
    // byte of the target's token follows, which means that different targets can share a name.
    EXPECT_EQ(static_cast<UINT8>(name[0]), expected[i].base);
    EXPECT_EQ(std::strlen(name), i == scBtPointerToVoid ? 2u : 1u)
        << "the target's low byte follows when not 0";
  }
  // The empty pool has no scBuiltin class, and a model does without one instead of failing.
  EXPECT_EQ(m->builtins, 0u);
  // The index where the next record would go. Taken here and compared with the second model's
  // table, it shows that opening an existing table adds no record.
  const UINT32 index = t->GetIndex();
  // The counts run 1, 2, 1, and the next Release gives up the last reference. The table stays
  // usable afterwards because it belongs to the pool, which the fixture holds.
  EXPECT_EQ(m->AddRef(), 2u);
  EXPECT_EQ(m->Release(), 1u);
  m->Release();

  // A second model finds the table and its base types without making any.
  m = TypeModel::Create(pool, scLocLocal, nullptr);
  // Local was requested, yet the pool's own table is a System one, so the model takes that
  // location.
  EXPECT_EQ(m->rarir, static_cast<UINT32>(scLocSystem));
  EXPECT_EQ(m->GetTable(scLocSystem)->GetIndex(), index);
  EXPECT_NE(m->baseTypes[scBtPointerToVoid], 0u);
  m->Release();

  // A Local model on an empty pool: its own table and Root, the host's
  // System table with its base types and scBuiltin, and the main pool as
  // Global only when that has a table.
  Pool* global = NewPool();
  // Constructing the builder is what gives the main pool a table; without it the Global scope
  // would stay empty, as the case with the bare pool shows.
  SymbolBuilder main(global, scLocGlobal);
  Pool* local = NewPool();
  m = TypeModel::Create(local, scLocLocal, global);
  EXPECT_EQ(m->rarir, static_cast<UINT32>(scLocLocal));
  EXPECT_EQ(m->scopes[scLocLocal].get(), local);
  EXPECT_EQ(m->scopes[scLocGlobal].get(), global);
  EXPECT_EQ(m->scopes[scLocSystem].get(), host_.host()->pool.get());
  EXPECT_EQ(NameOf(m, m->GetTable(scLocLocal)->GetRootId()), "Local");
  EXPECT_EQ(m->GetTable(scLocLocal)->GetRootId(), 5u);
  // The same token as in the sample: a Local model takes its base types from the System table and
  // does not make its own, so types compare equal across scopes.
  EXPECT_EQ(m->baseTypes[scBtFloat], s_.base[scBtFloat]);
  EXPECT_EQ(m->builtins, s_.builtinsType);
  m->Release();
  Pool* bare = NewPool();
  // A separate pool for this model, so that it starts without a table like the Local one above and
  // differs from it just in the main pool.
  Pool* other = NewPool();
  m = TypeModel::Create(other, scLocLocal, bare);
  // A main pool without a table is left out of the scopes altogether, and asking for its table
  // gives null rather than making one.
  EXPECT_EQ(m->scopes[scLocGlobal].get(), nullptr);
  EXPECT_EQ(m->GetTable(scLocGlobal), nullptr);
  m->Release();

  // A pool whose symbol-table root is void gets a new table.
  Pool* voided = NewPool();
  SymbolBuilder old(voided, scLocGlobal);
  scSymbol* oldTable = old.table();
  // The flag alone marks the table as void while the pool still refers to it, so Create has to
  // look at the flag and not just at whether a table is there.
  voided->flags |= poolfNoSymbols;
  m = TypeModel::Create(voided, scLocGlobal, nullptr);
  EXPECT_NE(m->GetTable(scLocGlobal), oldTable);
  // The flag must be cleared along with the replacement, or the next model on this pool would
  // throw the new table away as well.
  EXPECT_FALSE(voided->flags & poolfNoSymbols);
  m->Release();

  // scLocMax is not a location a model can have; Create reports that by raising an error and not
  // by returning null.
  EXPECT_EQ(RaisedCode([&] { TypeModel::Create(NewPool(), scLocMax, nullptr); }), exErrInvalidParam);
}

TEST_F(TypeModelTest, LocalAndGlobalScopesOverTheSystemOne) {
  Pool* globalPool = NewPool();
  SymbolBuilder global(globalPool, scLocGlobal);
  // A builder is shown another table before it makes records that refer to its tokens: Lib derives
  // from a System class, and App below from a Global one. The full chain is App, Lib, Derived,
  // Base, across three tables.
  global.See(system_);
  // Records made between Package and ClosePackage belong to the package. The package checks below
  // rest on this, including the one for a type made later.
  SymTok lib = global.Package("lib");
  SymTok libClass = global.Class("Lib", s_.derived, {{"level", s_.base[scBtInt32]}});
  global.ClosePackage(lib);

  Pool* localPool = NewPool();
  SymbolBuilder local(localPool, scLocLocal);
  local.See(system_);
  local.See(global);
  SymTok app = local.Package("app");
  SymTok shadow = local.Typedef("Derived", s_.base[scBtInt16]);  // named like a System class
  SymTok appClass = local.Class("App", libClass, {{"score", s_.base[scBtFloat]}});
  SymTok run =
      local.Method(appClass, "Run", s_.base[scBtVoid], symmVirtual, 3, {{"speed", s_.base[scBtFloat]}});
  local.ClosePackage(app);

  // Made after the builders have filled all three tables; the Global pool is passed in, while the
  // System one comes from the host.
  TypeModel* m = TypeModel::Create(localPool, scLocLocal, globalPool);
  ASSERT_EQ(m->rarir, static_cast<UINT32>(scLocLocal));
  // The Local typedef classifies before the System class; a name in no
  // scope becomes an identifier added to the Local table.
  UINT32 value = 0;
  EXPECT_EQ(m->ClassifyIdentifier("Derived", &value), scTokTypeName);
  EXPECT_EQ(value, shadow);
  EXPECT_EQ(m->FindTypeByName("Derived"), shadow);
  EXPECT_EQ(m->ClassifyIdentifier("Lib", &value), scTokTypeName);
  // A class name classifies to the class's type, not to the class record whose token the builder
  // returned, so the value is compared with classType.
  EXPECT_EQ(value, m->As<SymClass>(libClass, scTagClass)->classType);
  EXPECT_EQ(m->ClassifyIdentifier("freshName", &value), scTokIdentifier);
  // For an identifier the value is a name token. Its location bits show that the name was added to
  // the current scope and not to Global or System.
  EXPECT_EQ(SymLocOf(value), static_cast<UINT32>(scLocLocal));
  EXPECT_EQ(value, m->FindName("freshName"));
  // Names of different tables compare by text.
  SymStr localName = m->FindName("Derived");
  SymStr systemName = m->GetSymbol(s_.derived)->name;
  // FindName gives the Local spelling because the typedef put "Derived" into the Local table,
  // while the System class keeps the name of its own table. The two tokens differ, so comparing
  // them directly would miss the match.
  EXPECT_EQ(SymLocOf(localName), static_cast<UINT32>(scLocLocal));
  EXPECT_TRUE(m->SameName(localName, systemName));
  EXPECT_FALSE(m->SameName(localName, m->GetSymbol(s_.base_)->name));

  // Lookup runs from a Local method through a Global class into the System ones.
  EXPECT_EQ(m->Lookup(m->FindName("speed"), run), m->GetFirstChild(m->As<SymMethod>(run, scTagMethod)->args));
  EXPECT_EQ(m->Lookup(m->FindName("level"), run), m->GetFirstChild(libClass));
  // Two superclass steps from App: items belongs to Derived, Area is a method there, and Math is a
  // field of the scBuiltin class, reached after the class chain.
  EXPECT_EQ(m->Lookup(m->FindName("items"), run), s_.items);
  EXPECT_EQ(m->Lookup(m->FindName("Area"), run), s_.area);
  EXPECT_EQ(m->Lookup(m->FindName("Math"), run), s_.mathField);
  EXPECT_TRUE(m->IsKindOf(appClass, "Base"));
  // The topmost superclass comes first: Base gives id and bounds, Derived the next four, then Lib
  // its level and App its score.
  EXPECT_EQ(Members(m, appClass), "id,bounds,items,color,flag,peer,level,score");
  // A pointer to App takes a pointer to App and gives itself to Base*.
  SymTok appPtr = m->PointerTo(m->As<SymClass>(appClass, scTagClass)->classType);
  EXPECT_EQ(SymLocOf(appPtr), static_cast<UINT32>(scLocLocal)) << "new types go into the current scope";
  // Allowed because Base is reached from App by following superclasses through the tables. The
  // other direction, from a superclass pointer to a subclass pointer, is refused.
  EXPECT_EQ(Assignable(m, s_.peer, appPtr), "1:0");
  EXPECT_EQ(Assignable(m, appPtr, s_.peer), "0:0");

  // Packages of the Local and Global tables.
  EXPECT_EQ(m->FindPackage(m->FindName("lib")), lib);
  EXPECT_EQ(m->FindPackage(m->FindName("app")), app);
  // The System table does have a package of this name, but the search covers the Local and Global
  // tables.
  EXPECT_EQ(m->FindPackage(m->FindName("system")), 0u);
  EXPECT_EQ(m->PackageOf(run), app);
  EXPECT_EQ(m->PackageOf(libClass), lib);
  EXPECT_EQ(m->PackageOf(s_.derived), 0u);
  EXPECT_EQ(m->PackageOf(appPtr), 0u) << "made after the package was closed";
  // App (in app) derives from Lib: app depends on lib; nothing depends on app.
  EXPECT_EQ(m->FindDependentPackage(m->FindName("lib")), app);
  EXPECT_EQ(m->FindDependentPackage(m->FindName("app")), 0u);
  // Set by hand to imitate a package being built, and put back right after the check so that the
  // rest of the test runs without one.
  m->openPackage = app;
  EXPECT_EQ(m->FindDependentPackage(m->FindName("lib")), 0u) << "not while a package is open";
  m->openPackage = 0;

  // The iterator: every Local record, then every Global one, in storage order.
  SymbolIterator it;
  it.Init(m);
  std::vector<SymTok> seen;
  // Token 0 ends the iteration, which works because the first record of a table stands at word 5
  // and no record has token 0.
  for (SymTok tok; (tok = it.Next());) seen.push_back(tok);
  // The checks below read the first element, and that is undefined on an empty vector, so the test
  // must stop here if nothing was seen.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 5u);
  // Becomes the index of the first token from another table, the seam between the Local run and
  // the Global one. It is also the number of Local records.
  size_t firstGlobal = 0;
  while (firstGlobal < seen.size() && SymLocOf(seen[firstGlobal]) == scLocLocal) ++firstGlobal;
  // Stops the test when no Global record was seen, since the next line would otherwise read past
  // the end.
  ASSERT_LT(firstGlobal, seen.size());
  EXPECT_EQ(seen[firstGlobal], 0x40000005u);
  for (size_t i = 1; i < seen.size(); ++i) {
    // Across the seam the tokens belong to different tables and are not neighbours, so the
    // distance rule does not hold there.
    if (i == firstGlobal) continue;
    // Records lie without gaps, and tokens count four-byte words while RecordSize gives bytes. A
    // record of 44 bytes therefore moves the next token by 11. A skipped or repeated record breaks
    // the equality.
    EXPECT_EQ(seen[i], seen[i - 1] + scSymbol::RecordSize(m->GetTag(seen[i - 1])) / 4);
  }
  // The last Local record must end exactly at the table's fill index, which shows that the
  // iterator did not stop early. Types the model itself added above are part of the run.
  EXPECT_EQ(SymWordOf(seen[firstGlobal - 1]) + scSymbol::RecordSize(m->GetTag(seen[firstGlobal - 1])) / 4,
            m->GetTable(scLocLocal)->GetIndex());
  // Once at the end the iterator stays there and does not start over.
  EXPECT_EQ(it.Next(), 0u);
  m->Release();
}

TEST_F(TypeModelTest, InterningFindsOrMakesOneRecordPerType) {
  TypeModel* m = SystemModel();
  // The base type's token is kept because its low byte decides the signature name that the second
  // half of the test has to collide with.
  const SymTok int32 = s_.base[scBtInt32];
  SymTok p1 = m->PointerTo(int32);
  // Asking again must return the token made before: type comparisons by token work only if equal
  // types share one record.
  EXPECT_EQ(m->PointerTo(int32), p1);
  EXPECT_EQ(m->GetPointedType(p1), int32);
  // Another type whose token has the same low byte: its own record under
  // the same signature name.
  scSymbol* t = m->GetTable(scLocSystem);
  // New records start at the fill index, so filling up to a matching low byte makes the next
  // type's token match too. As 11 is odd, its multiples run through all 256 low bytes, and at most
  // 255 fillers are needed.
  while ((t->GetIndex() & 0xFFu) != (int32 & 0xFFu)) {  // records of 11 words reach every low byte
    SymTok pad = 0;
    // The call returns the table to go on with, and it has to be stored back: allocating can move
    // the table, and the old pointer must not be used then.
    t = t->Ops()->AllocSymbol(t, scTagConstInt, &pad);
  }
  // The size 99 differs from the real 24 of Rect, so no existing type matches and a new record is
  // made at the prepared index. With the real size the existing type could come back, with another
  // low byte.
  SymTok twin = m->InternType(symSTRUCT, s_.rect, 4, 99);
  ASSERT_EQ(twin & 0xFFu, int32 & 0xFFu);
  SymTok p2 = m->PointerTo(twin);
  EXPECT_NE(p2, p1);
  // Both pointers have the same base code and the same low target byte, hence one name. The newer
  // record is the head of the name's chain and links to the older one.
  EXPECT_EQ(m->GetSymbol(p2)->name, m->GetSymbol(p1)->name);
  EXPECT_EQ(m->GetSymbol(p2)->nextSame, p1);
  // Finding either type means walking the chain and comparing the whole target; stopping at the
  // head would return p2 for both.
  EXPECT_EQ(m->PointerTo(twin), p2);
  EXPECT_EQ(m->PointerTo(int32), p1);
  // Arrays: alignment of the element, count times its size.
  SymTok a = m->ArrayOf(s_.base[scBtInt16], 5);
  auto* at = m->As<SymType>(a, scTagType);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->baseType, static_cast<UINT32>(symARRAY));
  EXPECT_EQ(at->align, 2u);
  // Five elements of two bytes each.
  EXPECT_EQ(at->size, 10u);
  EXPECT_EQ(m->ArrayOf(s_.base[scBtInt16], 5), a);
  // Six elements give size 12 instead of 10. The size is what keeps arrays of one element type
  // apart, so it has to take part in the search.
  EXPECT_NE(m->ArrayOf(s_.base[scBtInt16], 6), a);
  m->Release();
}

TEST_F(TypeModelTest, PointerAndArrayAssignability) {
  TypeModel* m = SystemModel();
  const SymTok basePtr = m->PointerTo(s_.baseType);
  const SymTok derivedPtr = m->PointerTo(s_.derivedType);
  const SymTok int8Ptr = m->PointerTo(s_.base[scBtInt8]);
  const SymTok uint8Ptr = m->PointerTo(s_.base[scBtUInt8]);
  const SymTok int32Ptr = m->PointerTo(s_.base[scBtInt32]);
  // A pointer to a typedef of int32 is a record of its own, with a token other than int32Ptr. The
  // rows that use it show that targets are compared after resolving typedefs.
  const SymTok countPtr = m->PointerTo(s_.typedefCount);
  const SymTok ints4 = m->ArrayOf(s_.base[scBtInt32], 4);
  const SymTok ints5 = m->ArrayOf(s_.base[scBtInt32], 5);
  // Same count and size as ints4 but with the typedef as element type, so it tests the element
  // comparison alone, while ints5 tests the count alone.
  const SymTok counts4 = m->ArrayOf(s_.typedefCount, 4);
  const SymTok str = s_.base[scBtString];
  struct Case {
    SymTok to, from;
    const char* expected;  // assignable:conversion
  };
  // A string is not directly assignable to an int8 or uint8 pointer, but conversion 1 is reported,
  // and for an int32 pointer none is. An array gives itself to a pointer to its element type.
  // Pointers to void are taken by a class pointer. Token 0 on either side is refused, even against
  // itself.
  const Case cases[] = {
      {basePtr, derivedPtr, "1:0"},
      {derivedPtr, basePtr, "0:0"},
      {basePtr, basePtr, "1:0"},
      {int8Ptr, str, "0:1"},
      {uint8Ptr, str, "0:1"},
      {int32Ptr, str, "0:0"},
      {int32Ptr, ints4, "1:0"},
      {int32Ptr, countPtr, "1:0"},
      {int8Ptr, int32Ptr, "0:0"},
      {ints4, counts4, "1:0"},
      {ints4, ints5, "0:0"},
      {int32Ptr, s_.base[scBtInt32], "0:0"},
      {derivedPtr, s_.base[scBtPointerToVoid], "1:0"},
      {str, int8Ptr, "0:0"},
      {s_.base[scBtInt32], 0, "0:0"},
      {0, 0, "0:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Assignable(m, c.to, c.from), c.expected) << c.to << " " << c.from;
  // The conversion output is optional: a caller that needs just the yes or no passes null.
  EXPECT_TRUE(m->IsAssignable(s_.base[scBtFloat], s_.base[scBtInt32], nullptr));
  // GetSuperType: pointer to Derived gives pointer to Base.
  EXPECT_EQ(m->GetSuperType(derivedPtr), basePtr);
  EXPECT_EQ(m->GetThisType(s_.area), derivedPtr);
  m->Release();
}

// Lookup order: a local before an argument, an argument before a class
// field, a class field before a method, a superclass member before a
// scBuiltin module.
TEST_F(TypeModelTest, LookupOrder) {
  const SymTok int32 = s_.base[scBtInt32];
  // Both names are chosen to collide: x with an argument and a local of the method below, and Sys
  // with a module, so that each lookup has a wrong candidate further out.
  SymTok outer = system_.Class("Outer", s_.derived, {{"x", int32}, {"Sys", int32}});
  // The field twice gets a method of the same name in the next statement; y is repeated as an
  // argument.
  SymTok inner = system_.Class("Inner", outer, {{"y", int32}, {"twice", int32}});
  system_.Method(inner, "twice", int32, symmVirtual, 3, {});
  // The argument list comes first and the locals second, so x exists as a local, an argument and a
  // field of Outer at once.
  SymTok method =
      system_.Method(inner, "M", int32, symmVirtual, 4, {{"x", int32}, {"y", int32}}, {{"x", int32}});
  SymTok block = system_.Get<SymMethod>(method)->locals;
  SymTok args = system_.Get<SymMethod>(method)->args;
  // The builder returns the token of the method alone, so the tokens of its parts are read from
  // the links: child is the first entry, next the one after it, in the order of the lists above.
  SymTok argX = system_.Record(args)->child;
  SymTok argY = system_.Record(argX)->next;
  SymTok localX = system_.Record(block)->child;
  SymTok innerTwice = system_.Record(system_.Record(inner)->child)->next;
  SymTok outerSys = system_.Record(system_.Record(outer)->child)->next;
  TypeModel* m = SystemModel();
  // Without this, a missing Util would make both sides of its row 0 and the row would pass without
  // testing anything.
  ASSERT_NE(m->FindField(s_.builtins, "Util"), 0u);
  struct Case {
    const char* name;
    SymTok scope, expected;
  };
  // The scope column matters as much as the name: x is the local from the block, but the argument
  // from the argument record or the method, because a walk never goes inward. With scope 0 there
  // is no walk, and not even the modules are found.
  const Case cases[] = {
      {"x", block, localX},          // local before argument and field
      {"y", block, argY},            // argument before field
      {"x", args, argX},             // from the argument record
      {"x", method, argX},           // from the method
      {"twice", block, innerTwice},  // field before method
      {"Sys", block, outerSys},      // superclass member before the module
      {"Util", block, m->FindField(s_.builtins, "Util")},
      {"Math", inner, s_.mathField},
      {"Math", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupText(m, c.name, c.scope), c.expected) << c.name;
  m->Release();
}

TEST_F(TypeModelTest, AttributeReadings) {
  struct Case {
    const char* value;  // null: an attribute without a value
    BOOL asBool;
    INT32 asInt;
  };
  // As a flag, a number counts by being zero or not, a text starting with f or F is false, and
  // other text, or no value, is true. As an integer, leading blanks are skipped and text without a
  // number gives 0. 4294967297 is 2 to the 32nd plus 1 and keeps its low 32 bits, 1.
  const Case cases[] = {
      {nullptr, TRUE, 0}, {"0", FALSE, 0},   {"7", TRUE, 7},    {"00", FALSE, 0},        {"False", FALSE, 0},
      {"f", FALSE, 0},    {"True", TRUE, 0}, {"yes", TRUE, 0},  {"Y", TRUE, 0},          {"", TRUE, 0},
      {"x", TRUE, 0},     {"-5", TRUE, -5},  {" 12", TRUE, 12}, {"4294967297", TRUE, 1},
  };
  SymTok holder = system_.ConstInt("Holder", 0);
  std::vector<std::string> names;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Names run a0, a1 and so on by row number, so each row has its own attribute on one holder.
    // The checks after the loop depend on this: a4 is the row with "False" and a0 the one without
    // a value, so rows must not be reordered.
    names.push_back(std::string(1, 'a') += std::to_string(i));
    if (cases[i].value)
      system_.Attr(holder, names.back(), cases[i].value);
    else
      system_.Attr(holder, names.back());
  }
  TypeModel* m = SystemModel();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const char* name = names[i].c_str();
    EXPECT_EQ(m->GetAttributeBool(holder, name), cases[i].asBool) << name;
    // The default 99 is returned for none of these rows: an attribute that is present but has no
    // number reads as 0. The default is for an absent attribute, as checked below the loop.
    EXPECT_EQ(m->GetAttributeInt(holder, name, 99), cases[i].asInt) << name;
  }
  EXPECT_FALSE(m->GetAttributeBool(holder, "absent"));
  EXPECT_EQ(m->GetAttributeInt(holder, "absent", 99), 99);
  // Room for three characters and the ending zero, so "False" has to be cut to "Fal" and still be
  // terminated.
  CHAR small[4];
  m->GetAttributeValue(m->FindAttribute(holder, "a4"), small, sizeof(small));
  EXPECT_STREQ(small, "Fal");
  // The buffer still holds "Fal" from the call before, so the empty result shows that a missing
  // value overwrites it.
  m->GetAttributeValue(m->FindAttribute(holder, "a0"), small, sizeof(small));
  EXPECT_STREQ(small, "");
  m->Release();
}

TEST_F(TypeModelTest, SetNameAndClearName) {
  TypeModel* m = SystemModel();
  SymTok a = system_.New(scTagConstInt, "");
  SymTok b = system_.New(scTagConstInt, "");
  SymTok c = system_.New(scTagConstInt, "");
  SymStr name = m->AddName("shared");
  // Each SetName puts the record in front of those that already have the name, so the chain ends
  // up as c, b, a.
  for (SymTok t : {a, b, c}) m->SetName(t, name);
  scSymbol* t = m->GetTable(scLocSystem);
  // The name's value is the head of its chain, the record named last.
  EXPECT_EQ(t->Ops()->GetToken(t, name), c);
  EXPECT_EQ(m->GetSymbol(c)->nextSame, b);
  m->ClearName(b);  // from the middle: spliced out
  EXPECT_EQ(m->GetSymbol(c)->nextSame, a);
  EXPECT_EQ(m->GetSymbol(b)->name, 0u);
  // The cleared record must lose its own link as well; otherwise it would still lead into a chain
  // it has left.
  EXPECT_EQ(m->GetSymbol(b)->nextSame, 0u);
  m->ClearName(c);  // the head: the name's value moves on
  EXPECT_EQ(t->Ops()->GetToken(t, name), a);
  // Also asked by text, which shows that the name string itself is still found after its first
  // holder has gone.
  EXPECT_EQ(t->Ops()->FindToken(t, "shared", 0), a);
  m->ClearName(a);
  // With the last holder cleared the name has no record left, and the search gives 0 instead of a
  // stale token.
  EXPECT_EQ(t->Ops()->FindToken(t, "shared", 0), 0u);
  m->Release();
}

TEST_F(TypeModelTest, MembersSkipClassesWithoutFields) {
  const SymTok int32 = s_.base[scBtInt32];
  SymTok a = system_.Class("A", 0, {{"a1", int32}, {"a2", int32}});
  // A class without fields between two that have some; the walk has to step over it in both
  // directions of the chain.
  SymTok b = system_.Class("B", a, {});
  SymTok c = system_.Class("C", b, {{"c1", int32}});
  // Fieldless at the bottom of the chain: its listing "a1,a2,c1" consists of inherited members, so
  // an empty class must not end the walk.
  SymTok d = system_.Class("D", c, {});
  SymTok empty = system_.Class("E", 0, {});
  TypeModel* m = SystemModel();
  EXPECT_EQ(Members(m, d), "a1,a2,c1");
  EXPECT_EQ(Members(m, b), "a1,a2");
  // Neither own fields nor a superclass, so the first member is already 0.
  EXPECT_EQ(Members(m, empty), "");
  // A struct has no superclass, and the walk covers just its own fields.
  EXPECT_EQ(Members(m, s_.point), "tag,x,y");
  // A member of a class outside the chain has no next member.
  EXPECT_EQ(m->GetNextMember(s_.derived, system_.Record(c)->child), 0u);
  m->Release();
}

TEST_F(TypeModelTest, ListingOfTheTable) {
  TypeModel* m = SystemModel();
  const std::string text = Listing(m);
  // Each line is searched for on its own, so their order is not checked. Nesting adds four spaces
  // per level. The COUNT line shows both the declared type and the resolved one, and super and
  // pointer targets appear by name.
  for (const char* line : {
           "System : <Root>\n",
           "    system : <Package>\n",
           "        INT32 : <Typedef> int32\n",
           "        COUNT : <Typedef> typedef INT32 is int32\n",
           "            units : <Attr>\n",
           "        MAXITEMS : <ConstInt> val(64)\n",
           "        PI : <ConstFloat> val(3.5)\n",
           "            Green : <EnumField> val(5)\n",
           "            tag : <Field> size(1) offset(0) type(int8)\n",
           "            min : <Field> size(12) offset(0) type(struct Point)\n",
           "        Derived : <Class> super(Base)\n",
           "            peer : <Field> size(4) offset(44) type(pointer to class Base)\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line;
  m->Release();
}

// Chains a damaged table links in a loop end; queries stay bounded.
TEST_F(TypeModelTest, LoopsOfADamagedTableEnd) {
  // Created before the damage, so that finding the base types and scBuiltin runs on an intact
  // table and the queries alone meet the loops.
  TypeModel* m = SystemModel();
  // Derived already has Base as superclass, so the two now point at each other and a walk up the
  // classes never reaches 0.
  system_.Get<SymClass>(s_.base_)->super = s_.derived;           // a superclass loop
  // The enumerators run red, green, blue and then red again, so a search for an absent value finds
  // no end of the chain.
  system_.Record(s_.blue)->next = s_.red;                        // a sibling loop
  // COUNT already refers to INT32, so the pair now resolves in a circle without reaching a base
  // type.
  system_.Get<SymField>(s_.typedefInt)->type = s_.typedefCount;  // a typedef loop
  system_.Record(s_.drawLocals)->parent = s_.innerBlock;         // a parent loop
  EXPECT_EQ(LookupText(m, "nothing", s_.area), 0u);
  EXPECT_EQ(LookupText(m, "nothing", s_.innerBlock), 0u);
  EXPECT_FALSE(m->IsKindOf(s_.derived, "Nothing"));
  // The field's type is COUNT, which leads into the typedef loop. Giving up is reported as 0, like
  // any type that cannot be resolved.
  EXPECT_EQ(m->ResolveType(s_.items), 0u);
  EXPECT_EQ(m->FindEnumFieldByValue(s_.colorEnum, 99), 0u);
  EXPECT_EQ(m->FindField(s_.derived, "nothing"), 0u);
  // The way from the block to its method is cut by the parent loop, so no class is found and there
  // is no this type.
  EXPECT_EQ(m->GetThisType(s_.innerBlock), 0u);
  // The enumeration has three children, but the loop is counted on until the walk's bound stops
  // it. The test asks that the count ends, not for a certain number.
  EXPECT_GT(m->CountChildren(s_.colorEnum), 3u);
  // An attribute not found on the field is looked for on its typedefs, so this walk meets the
  // typedef loop as well.
  EXPECT_FALSE(m->GetAttributeBool(s_.items, "nothing"));
  // Comparing class pointers follows the superclasses of the source, which loop here; with no
  // match the answer has to be a refusal and not an endless walk.
  EXPECT_FALSE(m->IsAssignable(m->PointerTo(s_.rectType), m->PointerTo(s_.derivedType), nullptr));
  EXPECT_FALSE(Listing(m).empty());
  // A sibling loop below the deepest level the listing follows.
  SymTok deepest = s_.maxItems;
  // The number of levels must stay above the depth the listing follows. If that limit is raised,
  // this has to grow with it, or the loop is no longer below it.
  for (INT32 level = 0; level < 70; ++level) {
    SymTok next = system_.New(scTagConstInt, "deep");
    system_.Record(deepest)->child = next;
    deepest = next;
  }
  // The last record is its own sibling, the shortest loop there is, so skipping what lies too deep
  // must also be bounded.
  system_.Record(deepest)->next = deepest;
  EXPECT_NE(Listing(m).find("deep : <ConstInt>"), std::string::npos);
  // A class without fields that is its own superclass (found by symt_fuzz:
  // FindField walked it for ever).
  system_.Record(s_.base_)->child = 0;
  // The earlier superclass loop passes through classes with fields. Here there is no field at all,
  // so a bound that counts fields never advances; the class steps themselves have to be counted.
  system_.Get<SymClass>(s_.base_)->super = s_.base_;
  EXPECT_EQ(m->FindField(s_.base_, "nothing"), 0u);
  m->Release();
}

}  // namespace
