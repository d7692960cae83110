// TypeModel's declaration records: the operations the parser's actions call
// to make, name, chain and package the symbols of what it reads, in the
// current scope's table. Every allocation may move the table, so records
// are re-read after each one.
#include <cstring>

#include "core/text/Scanner.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

// Access bits are the same in Field and Method flags.
constexpr UINT32 kAccessMask = symfAccessMask;

bool IsMember(const SymRecord* r) { return r && (r->tag == scTagField || r->tag == scTagMethod); }

// The pointer leads into the symbol table, so it must be used before the next allocation. Records
// other than fields and methods have no flags here and answer null, which is why LinkAfter asks
// IsMember before it dereferences.
UINT32* FlagsOf(SymRecord* r) {
  if (!r) return nullptr;
  if (r->tag == scTagField) return &static_cast<SymField*>(r)->flags;
  if (r->tag == scTagMethod) return &static_cast<SymMethod*>(r)->flags;
  return nullptr;
}

}  // namespace

// Answers 0 when there is no table or when the allocation leaves a token that does not resolve.
// The name is set only on a record that was found, so a failed allocation leaves no name entry
// behind.
SymTok TypeModel::NewRecord(UINT32 tag, SymStr name) {
  scSymbol* table = GetTable(rarir);
  if (!table) return 0;
  SymTok tok = 0;
  table->Ops()->AllocSymbol(table, tag, &tok);
  if (!GetSymbol(tok)) return 0;
  if (name) SetName(tok, name);
  return tok;
}

SymTok TypeModel::NewConstInt(SymStr name, INT32 value) {
  SymTok tok = NewRecord(scTagConstInt, name);
  if (auto* r = As<SymConstInt>(tok, scTagConstInt)) r->value = value;
  AppendToPackage(tok);
  return tok;
}

SymTok TypeModel::NewConstFloat(SymStr name, UINT32 bits) {
  SymTok tok = NewRecord(scTagConstFloat, name);
  // The bits are copied, not converted: 0x3F800000 is stored as 1.0, where an assignment would
  // store 1065353216.0.
  if (auto* r = As<SymConstFloat>(tok, scTagConstFloat)) std::memcpy(&r->value, &bits, sizeof(bits));
  AppendToPackage(tok);
  return tok;
}

SymTok TypeModel::NewEnum(SymStr name) {
  SymTok tok = NewRecord(scTagEnum, name);
  if (!tok) return 0;
  // The type's target is the enum record and the record keeps the type, so each leads to the
  // other. Interning comes before the record is fetched, because it may move the table.
  SymTok type = InternType(symENUM, tok, 4, 4);
  if (auto* r = As<SymEnum>(tok, scTagEnum)) r->enumType = type;
  AppendToPackage(tok);
  return tok;
}

SymTok TypeModel::NewEnumField(SymStr name, BOOL counted, INT32 value) {
  SymTok tok = NewRecord(scTagEnumField, name);
  if (auto* r = As<SymEnumField>(tok, scTagEnumField)) {
    r->value = value;
    // With autoValue set, the value stored above is only a placeholder that CompleteEnum replaces
    // with its running counter.
    r->autoValue = counted ? 1 : 0;
  }
  return tok;
}

SymTok TypeModel::NewField(SymStr name) {
  SymTok tok = NewRecord(scTagField, name);
  if (auto* r = As<SymField>(tok, scTagField)) r->size = 4;
  return tok;
}

SymTok TypeModel::NewPointerField(SymStr name) {
  SymTok tok = NewRecord(scTagField, name);
  if (auto* r = As<SymField>(tok, scTagField)) {
    r->size = 4;
    // The pointed-to type is not known yet. CompleteFields wraps the declared type in a pointer
    // type and clears this flag.
    r->flags = symfPointerPending;
  }
  return tok;
}

SymTok TypeModel::NewArrayField(SymStr name, UINT32 count) {
  SymTok tok = NewRecord(scTagField, name);
  if (auto* r = As<SymField>(tok, scTagField)) {
    r->flags = symfArrayPending;
    // The element count waits here until CompleteFields has the element type. It then moves into
    // the array type and the field's count goes back to 0.
    r->count = count;
  }
  return tok;
}

SymTok TypeModel::NewStruct(SymStr name) {
  SymTok tok = NewRecord(scTagStruct, name);
  if (!tok) return 0;
  // The type starts without its final size, which CompleteStruct writes into it once the fields
  // are laid out.
  SymTok type = InternType(symSTRUCT, tok, 4, 0);
  if (auto* r = As<SymStruct>(tok, scTagStruct)) r->structType = type;
  AppendToPackage(tok);
  return tok;
}

SymTok TypeModel::StructFromType(SymTok type) {
  SymType* t = As<SymType>(type, scTagType);
  return t && t->baseType == symSTRUCT && As<SymStruct>(t->target, scTagStruct) ? t->target : 0;
}

// Form 0 compares the typedef's own declared type. Form 1 expects the typedef to resolve to a
// pointer and any other form to an array, and then compares type with what that pointer or array
// targets.
BOOL TypeModel::TypedefMatches(SymTok sym, SymTok type, INT32 form) {
  SymField* d = As<SymField>(sym, scTagTypedef);
  if (!d) return FALSE;
  if (form == 0) return d->type == type ? TRUE : FALSE;
  SymType* t = As<SymType>(ResolveType(sym), scTagType);
  const UINT32 base = form == 1 ? symPOINTER : symARRAY;
  return t && t->baseType == base && t->target == type ? TRUE : FALSE;
}

SymTok TypeModel::NewAttr(SymStr name, SymStr value) {
  SymTok tok = NewRecord(scTagAttr, name);
  if (auto* r = As<SymAttr>(tok, scTagAttr)) r->value = value;
  return tok;
}

void TypeModel::AppendAttrs(SymTok sym, SymTok attrs) {
  SymRecord* r = GetSymbol(sym);
  if (!r || !attrs) return;
  if (!r->attrs) {
    r->attrs = attrs;
    return;
  }
  SymRecord* last = GetSymbol(r->attrs);
  // The step limit ends the walk on a chain that loops. If a link does not resolve, last becomes
  // null and nothing is appended.
  for (UINT32 steps = StepLimit(); last && last->next && steps; --steps) last = GetSymbol(last->next);
  if (last) last->next = attrs;
}

SymTok TypeModel::NewMethod(SymStr name, SymTok returnType, UINT32 kind) {
  static const UINT32 kKindFlags[4] = {symmVirtual, symmInline, symmStatic, 0};
  SymTok tok = NewRecord(scTagMethod, name);
  if (auto* r = As<SymMethod>(tok, scTagMethod)) {
    // The low two bits of kind pick one entry of the table and bit 4 adds final: kind 5 gives
    // inline and final, kind 3 gives no flag at all.
    r->flags = kKindFlags[kind & 3] | ((kind & 4) ? static_cast<UINT32>(symmFinal) : 0u);
    r->returnType = returnType;
    r->frameSize = 4;
  }
  return tok;
}

// Answers 0 and leaves currentClass alone unless type is a class type with a class record.
// Otherwise the friend's class becomes the current class, so a caller that still needs the former
// one must set it again.
SymTok TypeModel::NewFriend(SymTok type) {
  SymTok cls = ClassRecord(type);
  SymType* t = As<SymType>(type, scTagType);
  if (!t || t->baseType != symCLASS || !cls) return 0;
  SymTok tok = NewRecord(scTagFriend, AddName("<unnamed>"));
  if (auto* r = As<SymFriend>(tok, scTagFriend)) r->type = type;
  currentClass = cls;
  return tok;
}

SymTok TypeModel::NewUuid(const GUID& guid) {
  SymTok tok = NewRecord(scTagUuid, AddName("<unnamed>"));
  if (auto* r = As<SymUuid>(tok, scTagUuid)) r->guid = guid;
  return tok;
}

SymTok TypeModel::NewClass(SymStr name, SymTok* pointerType) {
  SymTok tok = NewRecord(scTagClass, name);
  // Cleared before the early return, so that a caller never reads a stale pointer type after a
  // failure.
  if (pointerType) *pointerType = 0;
  if (!tok) return 0;
  SymTok type = InternType(symCLASS, tok, 4, 0);
  if (auto* r = As<SymClass>(tok, scTagClass)) r->classType = type;
  SymTok pointer = type ? PointerTo(type) : 0;
  if (pointerType) *pointerType = pointer;
  AppendToPackage(tok);
  currentClass = tok;
  return tok;
}

// A type that is not a class clears currentClass instead of keeping the former class, so the
// answer and the field are both 0.
SymTok TypeModel::SetCurrentClass(SymTok type) {
  SymType* t = As<SymType>(type, scTagType);
  currentClass = t && t->baseType == symCLASS && As<SymClass>(t->target, scTagClass) ? t->target : 0;
  return currentClass;
}

// Answers the head of the joined chain, which the caller must store: with an empty first, that
// head is second. A last link that does not resolve is treated as the end and is overwritten.
SymTok TypeModel::AppendSymbols(SymTok first, SymTok second) {
  if (!first) return second;
  SymRecord* last = GetSymbol(first);
  if (!last || !second) return first;
  SymTok lastTok = first;
  for (UINT32 steps = StepLimit(); last->next && steps; --steps) {
    SymRecord* next = GetSymbol(last->next);
    if (!next) break;
    lastTok = last->next;
    last = next;
  }
  LinkAfter(lastTok, second);
  return first;
}

BOOL TypeModel::LinkAfter(SymTok lastTok, SymTok second) {
  SymRecord* last = GetSymbol(lastTok);
  SymRecord* head = GetSymbol(second);
  // Linking a record to itself would make a chain without an end.
  if (!last || !head || head == last) return FALSE;
  last->next = second;
  // An access label applies to every following member up to the next one.
  if (IsMember(last) && IsMember(head) && !(*FlagsOf(head) & kAccessMask))
    *FlagsOf(head) |= *FlagsOf(last) & kAccessMask;
  return TRUE;
}

// Token 310 selects private, 311 protected and any other value public. The old access bits are
// cleared first, so a member never carries two.
void TypeModel::SetAccess(SymTok sym, INT32 token) {
  UINT32* flags = FlagsOf(GetSymbol(sym));
  if (!flags) return;
  const UINT32 access = token == 310 ? symfPrivate : token == 311 ? symfProtected : symfPublic;
  *flags = (*flags & ~kAccessMask) | access;
}

// Clears the position of a symbol that has only been declared ahead, so that DocumentSymbol can
// record the place of its definition. A class counts as such without fields, superclass and
// methods, a struct without fields, and other symbols while they have no comment.
void TypeModel::ForgetPosition(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  if (!r || !r->file) return;
  bool forward = false;
  if (r->tag == scTagClass) {
    auto* c = static_cast<SymClass*>(r);
    forward = !c->child && !c->super && !c->methods;
  } else if (r->tag == scTagStruct) {
    forward = !r->child;
  } else {
    forward = !r->comment;
  }
  if (!forward) return;
  r->comment = 0;
  r->file = 0;
  r->line = 0;
}

// The package's last symbol is remembered (packageLast), so that a package
// of many declarations is not walked again for each one; the walk finds the
// end when the remembered symbol no longer is one (it left the package or
// something follows it).
void TypeModel::AppendToPackage(SymTok sym) {
  SymRecord* r = GetSymbol(sym);
  SymRecord* package = GetSymbol(openPackage);
  if (!r || !package || package->tag != scTagPackage) return;
  // Set before linking, because the check of packageLast below takes a symbol with another parent
  // as one that has left the package.
  r->parent = openPackage;
  if (!package->child) {
    package->child = sym;
    packageLast = sym;
    return;
  }
  SymRecord* last = packageLast ? GetSymbol(packageLast) : nullptr;
  if (!last || last->next || last->parent != openPackage || !package->child) {
    last = GetSymbol(package->child);
    for (UINT32 steps = StepLimit(); last && last->next && steps; --steps) last = GetSymbol(last->next);
  }
  // A symbol that is already the last one is left in place, as linking it again would point it at
  // itself.
  if (last && last != r) {
    last->next = sym;
    packageLast = sym;
  }
}

// A class already defined keeps its documentation. Otherwise a comment the
// current source collected before the declaration becomes the symbol's
// (when it has none), and the position is recorded unless the symbol
// already has a file and took no new comment.
void TypeModel::DocumentSymbol(SymTok sym, SourceReader* reader) {
  SymRecord* r = GetSymbol(sym);
  if (!r || !reader) return;
  if (r->tag == scTagClass) {
    auto* c = static_cast<SymClass*>(r);
    if (c->child || c->super || c->methods) return;
  }
  bool commented = false;
  Scanner* scanner = reader->top >= 0 ? reader->sources[reader->top].scanner.get() : nullptr;
  // The captured text is taken only when the symbol can use it; otherwise it stays with the
  // scanner. Once taken it belongs to this method, which frees it after AddName.
  if (!r->comment && scanner && scanner->capture) {
    if (CHAR* text = scanner->TakeCapture()) {
      SymStr comment = AddName(text);
      Scanner::FreeText(text);
      if ((r = GetSymbol(sym))) r->comment = comment;
      commented = comment != 0;
    }
  }
  // A new comment brings its position along even when a file is already recorded, so comment and
  // position come from the same declaration.
  if (!r || (!commented && r->file)) return;
  CHAR path[kReaderPathBytes];
  UINT32 line = 0;
  reader->GetPosition(reader->position, path, &line);
  SymStr file = AddName(path);
  if ((r = GetSymbol(sym))) {
    r->file = file;
    r->line = static_cast<INT32>(line);
  }
}
