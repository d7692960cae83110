// TypeModel queries over single symbols: the type and field predicates,
// children and members along a class chain, methods and classes,
// enumerations, attributes, and the iterator over every record.
#include <initializer_list>

#include "core/kernel/spSlots.h"
#include "script/TypeModel.h"
#include "script/TypeModelLocal.h"

// Predicates

// The base type of the resolved type; 0 for a missing symbol or a non-Type.
UINT32 TypeModel::ResolvedBase(SymTok sym) {
  // Resolving comes first, so the predicates built on this answer for a field or typedef through
  // the type behind it. The 0 of a failed lookup matches none of the base codes they test.
  SymType* t = As<SymType>(ResolveType(sym), scTagType);
  return t ? t->baseType : 0;
}

namespace {

BOOL Among(UINT32 base, std::initializer_list<UINT32> bases) {
  for (UINT32 b : bases)
    if (base == b) return TRUE;
  return FALSE;
}

// Both ends are included. The ranges passed in depend on the numeric order of the base type codes,
// so renumbering or inserting a code changes what the predicates accept.
BOOL Within(UINT32 base, UINT32 first, UINT32 last) { return base >= first && base <= last ? TRUE : FALSE; }

}  // namespace

// Looks at the record's own tag without resolving, so a field or typedef is not a type here
// although the predicates below see through it.
BOOL TypeModel::IsType(SymTok sym) { return GetTag(sym) == scTagType ? TRUE : FALSE; }
BOOL TypeModel::IsInteger(SymTok sym) { return Within(ResolvedBase(sym), symINT8, symUINT32); }
BOOL TypeModel::IsSigned(SymTok sym) { return Among(ResolvedBase(sym), {symINT8, symINT16, symINT32}); }
BOOL TypeModel::IsFloat(SymTok sym) { return ResolvedBase(sym) == symFLOAT ? TRUE : FALSE; }
BOOL TypeModel::IsBoolean(SymTok sym) { return ResolvedBase(sym) == symBOOLEAN ? TRUE : FALSE; }
BOOL TypeModel::IsString(SymTok sym) { return ResolvedBase(sym) == symSTRING ? TRUE : FALSE; }
// The range runs past the integers to take in float and enumeration; boolean lies before symINT8
// and stays out.
BOOL TypeModel::IsArithmetic(SymTok sym) { return Within(ResolvedBase(sym), symINT8, symENUM); }
// Narrower than IsArithmetic: integers and pointers pass, while float, boolean and enumeration do
// not.
BOOL TypeModel::IsScalar(SymTok sym) {
  UINT32 base = ResolvedBase(sym);
  return Within(base, symINT8, symUINT32) || base == symPOINTER ? TRUE : FALSE;
}
// Starting at symBOOLEAN, the range covers all that IsArithmetic accepts plus boolean; pointers
// and strings are added by hand because their codes lie outside it.
BOOL TypeModel::IsLogical(SymTok sym) {
  UINT32 base = ResolvedBase(sym);
  return Within(base, symBOOLEAN, symENUM) || base == symPOINTER || base == symSTRING ? TRUE : FALSE;
}
BOOL TypeModel::IsPointer(SymTok sym) { return ResolvedBase(sym) == symPOINTER ? TRUE : FALSE; }
BOOL TypeModel::IsArray(SymTok sym) { return ResolvedBase(sym) == symARRAY ? TRUE : FALSE; }
BOOL TypeModel::IsEnum(SymTok sym) { return ResolvedBase(sym) == symENUM ? TRUE : FALSE; }
BOOL TypeModel::IsStruct(SymTok sym) { return ResolvedBase(sym) == symSTRUCT ? TRUE : FALSE; }
BOOL TypeModel::IsClass(SymTok sym) { return ResolvedBase(sym) == symCLASS ? TRUE : FALSE; }

namespace {

// Arguments, locals and class fields share the Field tag, and the tag of the parent record tells
// them apart. A symbol that is not a field gives scTagFree, which matches none of the three
// callers.
UINT32 FieldParentTag(TypeModel* m, SymTok sym) {
  SymField* f = m->As<SymField>(sym, scTagField);
  return f ? m->GetTag(f->parent) : static_cast<UINT32>(scTagFree);
}

}  // namespace

BOOL TypeModel::IsArgument(SymTok sym) { return FieldParentTag(this, sym) == scTagArgs ? TRUE : FALSE; }
BOOL TypeModel::IsLocal(SymTok sym) { return FieldParentTag(this, sym) == scTagBlock ? TRUE : FALSE; }
BOOL TypeModel::IsClassField(SymTok sym) { return FieldParentTag(this, sym) == scTagClass ? TRUE : FALSE; }

BOOL TypeModel::IsBuiltinModule(SymTok sym) {
  SymField* f = As<SymField>(sym, scTagField);
  // Zero when the builtins type has no declaring record; the test of it below keeps a field with
  // parent 0 from matching in that case.
  SymTok modules = GetCompoundSymbol(builtins);
  return f && modules && f->parent == modules ? TRUE : FALSE;
}

// Symbols and members

UINT32 TypeModel::GetTag(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  // A missing symbol reads as scTagFree, so callers compare tags without a null check of their
  // own.
  return r ? r->tag : static_cast<UINT32>(scTagFree);
}

SymTok TypeModel::GetFirstChild(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  return r ? r->child : 0;
}

SymTok TypeModel::GetNextSibling(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  return r ? r->next : 0;
}

SymTok TypeModel::GetParent(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  return r ? r->parent : 0;
}

UINT32 TypeModel::CountChildren(SymTok sym) {
  UINT32 count = 0;
  // The step limit ends the walk even if the sibling links form a loop; the other chain walks here
  // are bounded the same way.
  UINT32 steps = StepLimit();
  for (SymRecord* r = GetSymbol(GetFirstChild(sym)); r && steps; r = GetSymbol(r->next), --steps) ++count;
  return count;
}

// Accepts the class record itself or a symbol whose resolved type is a class, and gives 0 for the
// rest. The class methods below go through it, so they take either form.
SymTok TypeModel::ClassRecord(SymTok sym) {
  if (GetTag(sym) == scTagClass) return sym;
  SymTok declaring = IsClass(sym) ? GetCompoundSymbol(sym) : 0;
  return GetTag(declaring) == scTagClass ? declaring : 0;
}

SymTok TypeModel::EnumRecord(SymTok sym) {
  if (GetTag(sym) == scTagEnum) return sym;
  SymTok declaring = IsEnum(sym) ? GetCompoundSymbol(sym) : 0;
  return GetTag(declaring) == scTagEnum ? declaring : 0;
}

// A struct's first field; for a class, the first field of the most basic
// class of its chain that has fields.
SymTok TypeModel::GetFirstMember(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  // One step from a Type to its target, without resolving: a field or typedef passed in keeps its
  // own tag and ends in 0.
  if (r && r->tag == scTagType) r = GetSymbol(static_cast<SymType*>(r)->target);
  if (!r) return 0;
  if (r->tag == scTagStruct) return r->child;
  if (r->tag != scTagClass) return 0;
  SymTok first = 0;
  UINT32 steps = StepLimit();
  // The walk goes from the derived class to the basic one and overwrites the result on the way, so
  // the last class with fields wins. With C : B : A and no fields in A, the result is B's first
  // field.
  for (auto* c = static_cast<SymClass*>(r); c && steps; c = As<SymClass>(c->super, scTagClass), --steps)
    if (c->child) first = c->child;
  return first;
}

// The member's next sibling, else the first field of the next class that
// has fields, going from the member's declaring class down the chain
// towards `cls`.
SymTok TypeModel::GetNextMember(SymTok cls, SymTok member) {
  SymRecord* m = GetSymbol(member);
  if (!m) return 0;
  if (m->next) return m->next;
  // Zero when `cls` is a struct; the search below then finds no class, and the iteration ends
  // after the struct's last field.
  SymTok top = ClassRecord(cls);
  SymTok current = m->parent;
  for (UINT32 steps = StepLimit(); current != top && steps; --steps) {
    // The class of the chain whose superclass is the current one.
    SymTok below = 0;
    UINT32 walk = StepLimit();
    // Classes link upwards to their superclass, so the next class down is found by walking again
    // from the top. With C : B : A, after A's last field the walk from C stops at B; if B has no
    // fields, the next round finds C.
    for (SymTok c = top; c && walk; --walk) {
      SymClass* k = As<SymClass>(c, scTagClass);
      if (!k) break;
      if (k->super == current) {
        below = c;
        break;
      }
      c = k->super;
    }
    SymClass* k = As<SymClass>(below, scTagClass);
    // Reached when the member's class is not on the chain of `cls`.
    if (!k) return 0;
    if (k->child) return k->child;
    current = below;
  }
  return 0;
}

// Methods and classes

UINT32 TypeModel::GetArgCount(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  return m && GetTag(m->args) == scTagArgs ? CountChildren(m->args) : 0;
}

SymTok TypeModel::GetArgType(SymTok method, UINT32 n) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  if (!m || GetTag(m->args) != scTagArgs) return 0;
  SymTok tok = GetFirstChild(m->args);
  // `n` counts from 0; an `n` past the last argument runs the token down to 0 and the result is 0.
  for (UINT32 i = 0; i < n && tok; ++i) tok = GetNextSibling(tok);
  SymField* f = As<SymField>(tok, scTagField);
  return f ? f->type : 0;
}

UINT32 TypeModel::GetArgWords(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  SymBlock* args = m ? As<SymBlock>(m->args, scTagArgs) : nullptr;
  // The first 4 bytes of the block are not counted: a size of 12 gives 2 words. Testing for more
  // than 4 also keeps the unsigned subtraction from wrapping.
  return args && args->size > 4 ? (args->size - 4) / 4 : 0;
}

UINT32 TypeModel::GetResultKind(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  if (!m) return rkNone;
  if (IsFloat(m->returnType)) return rkReal;
  // Whatever is neither float nor void counts as an integer result, pointers and strings included.
  return GetBaseType(m->returnType) != symVOID ? rkInteger : rkNone;
}

// In place (bits 8 to 15), as the method entry of a class image takes them.
UINT32 TypeModel::GetFloatArgMask(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  return m ? m->flags & symmFloatArgMask : 0;
}

BOOL TypeModel::IsVirtualMethod(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  return m && (m->flags & symmVirtual) ? TRUE : FALSE;
}

BOOL TypeModel::IsFinalMethod(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  return m && (m->flags & symmFinal) ? TRUE : FALSE;
}

INT32 TypeModel::GetMethodIndex(SymTok method) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  return m ? static_cast<INT32>(m->index) : -1;
}

UINT32 TypeModel::GetSlotCount(SymTok cls) {
  SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass);
  return c ? c->numSlots : 0;
}

void TypeModel::SetSlotCount(SymTok cls, UINT32 count) {
  // A symbol without a class record is passed over silently.
  if (SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass)) c->numSlots = count;
}

UINT32 TypeModel::GetMethodCount(SymTok cls) {
  SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass);
  return c ? c->numMethods : 0;
}

void TypeModel::SetMethodCount(SymTok cls, UINT32 count) {
  if (SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass)) c->numMethods = count;
}

BOOL TypeModel::GetUuid(SymTok cls, GUID* out) {
  SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass);
  SymUuid* u = c ? As<SymUuid>(c->uuid, scTagUuid) : nullptr;
  if (!u) return FALSE;
  // `out` may be null when the caller just asks whether the class has a UUID; it is left untouched
  // on FALSE.
  if (out) std::memcpy(out, &u->guid, sizeof(GUID));
  return TRUE;
}

BOOL TypeModel::IsKindOf(SymTok cls, const CHAR* text) {
  UINT32 steps = StepLimit();
  // Starts at the class itself, so a class is a kind of its own name. Names are compared with
  // case.
  for (SymClass* c = As<SymClass>(ClassRecord(cls), scTagClass); c && steps;
       c = As<SymClass>(c->super, scTagClass), --steps)
    if (TextEquals(NameText(c->name), text)) return TRUE;
  return FALSE;
}

// Enumerations

SymTok TypeModel::FindEnumFieldByValue(SymTok enumSym, INT32 value) {
  SymTok tok = GetFirstChild(EnumRecord(enumSym));
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    // With duplicate values, the first field in storage order is returned.
    if (r->tag == scTagEnumField && static_cast<SymEnumField*>(r)->value == value) return tok;
    tok = r->next;
  }
  return 0;
}

INT32 TypeModel::GetEnumValue(SymTok enumSym, const CHAR* text) {
  SymTok tok = GetFirstChild(EnumRecord(enumSym));
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    if (r->tag == scTagEnumField && TextEquals(NameText(r->name), text))
      return static_cast<SymEnumField*>(r)->value;
    tok = r->next;
  }
  // The same 0 as for a field whose value is 0, so the result alone does not show whether the name
  // exists.
  return 0;
}

INT32 TypeModel::GetEnumFieldValue(SymTok sym) {
  SymEnumField* f = As<SymEnumField>(sym, scTagEnumField);
  return f ? f->value : 0;
}

// Attributes

namespace {

// A decimal number as the attributes write it: optional blanks and sign,
// then digits; 32-bit wrap-around.
INT32 DecimalValue(const CHAR* text) {
  const CHAR* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  UINT32 value = 0;
  // Stops at the first character that is not a digit: " -12px" reads as -12, and text without
  // digits as 0.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<UINT32>(*p - '0');
  // Negating while unsigned lets "-2147483648" come out right without signed overflow.
  return static_cast<INT32>(negative ? 0u - value : value);
}

// Room for the leading part of a value that the boolean and integer readings take.
constexpr UINT32 kAttrValueRoom = 64;

}  // namespace

SymTok TypeModel::FindAttribute(SymTok sym, const CHAR* text) {
  SymRecord* r = GetSymbol(sym);
  SymTok tok = r ? r->attrs : 0;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* a = GetSymbol(tok);
    if (!a) break;
    if (a->tag == scTagAttr && TextEquals(NameText(a->name), text)) return tok;
    tok = a->next;
  }
  return 0;
}

void TypeModel::GetAttributeValue(SymTok attr, CHAR* buf, UINT32 len) {
  SymAttr* a = As<SymAttr>(attr, scTagAttr);
  CopyText(buf, len, a ? NameText(a->value) : nullptr);
}

// On the symbol, else along its type chain: a Field or Typedef passes to
// its type, a Type to its declaring enum, struct or class record.
BOOL TypeModel::GetAttributeText(SymTok sym, const CHAR* text, CHAR* buf, UINT32 len) {
  SymTok at = sym;
  for (UINT32 steps = StepLimit(); at && steps; --steps) {
    // The nearest symbol wins: an attribute on a field hides one of the same name on its type.
    if (SymTok attr = FindAttribute(at, text)) {
      GetAttributeValue(attr, buf, len);
      return TRUE;
    }
    SymRecord* r = GetSymbol(at);
    if (!r) break;
    if (r->tag == scTagField || r->tag == scTagTypedef) {
      // The cast serves both tags, so Typedef records must keep `type` where SymField has it.
      at = static_cast<SymField*>(r)->type;
    } else if (r->tag == scTagType) {
      UINT32 base = static_cast<SymType*>(r)->baseType;
      // Pointers and arrays end the search, so a pointer to a class does not take on the class's
      // attributes.
      at = base == symENUM || base == symSTRUCT || base == symCLASS ? static_cast<SymType*>(r)->target : 0;
    } else {
      break;
    }
  }
  // The buffer holds an empty text on failure, not what the caller had in it.
  CopyText(buf, len, "");
  return FALSE;
}

BOOL TypeModel::GetAttributeBool(SymTok sym, const CHAR* text) {
  CHAR value[kAttrValueRoom];
  if (!GetAttributeText(sym, text, value, sizeof(value))) return FALSE;
  // The first character decides. An attribute with an empty value falls to the default and counts
  // as TRUE, while a leading digit makes the number decide: "0" is FALSE, "2" is TRUE.
  switch (value[0]) {
    case 'F':
    case 'f':
      return FALSE;
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return TRUE;
    default:
      if (value[0] >= '0' && value[0] <= '9') return DecimalValue(value) != 0 ? TRUE : FALSE;
      return TRUE;
  }
}

INT32 TypeModel::GetAttributeInt(SymTok sym, const CHAR* text, INT32 defaultValue) {
  CHAR value[kAttrValueRoom];
  if (!GetAttributeText(sym, text, value, sizeof(value))) return defaultValue;
  // The default stands in for a missing attribute alone; one that is present but holds no number
  // gives 0.
  return DecimalValue(value);
}

// SymbolIterator

void SymbolIterator::Init(TypeModel* model) {
  model_ = model;
  loc_ = scLocLocal;
  // Records begin after the table's header words, so the walk starts there in each table.
  word_ = kSymHeaderWords;
}

SymTok SymbolIterator::Next() {
  while (model_ && loc_ <= scLocGlobal) {
    scSymbol* table = model_->GetTable(loc_);
    SymTok tok = MakeSymTok(loc_, word_);
    auto* r = table ? static_cast<SymRecord*>(table->Ops()->GetSymbolPtr(table, tok)) : nullptr;
    if (r) {
      // Records lie one after another, so the size for this record's tag, in 4-byte words, leads
      // to the next. The position moves before returning, leaving the iterator ready for the
      // following call.
      word_ += scSymbol::RecordSize(r->tag) / 4;
      return tok;
    }
    // No record at this position, or no table, ends the location and moves on to the next. Past
    // scLocGlobal, further calls keep returning 0 until Init runs again.
    ++loc_;
    word_ = kSymHeaderWords;
  }
  return 0;
}
