// The symbol-table builder of the tests and the sample System table.
#include "support/SymbolBuilder.h"

#include "core/kernel/Pool.h"
#include "generic/Words.h"

namespace {

// Builds symbol records in a pool's scSymbol table and links them into the chains that
// declarations form. Each record comes from New; the declaration methods then fill in its fields
// and hang it on its parent, its class or the open package. A builder keeps tokens rather than
// record pointers, because allocation can move the table, so records are looked up again after
// each step that may allocate. Types must exist before the fields that use them and a superclass
// before its subclass, since sizes and slot counts are copied when the later record is made.
// BuildSampleSystem runs through all of this in that order.
const char* const kScopeNames[scLocMax] = {"Local", "Global", "System"};

}  // namespace

// The location also indexes kScopeNames, so it must be below scLocMax. It is set on the table
// before the Root record, the first symbol, is allocated.
SymbolBuilder::SymbolBuilder(Pool* pool, UINT32 loc) : pool_(pool), loc_(loc) {
  spClass* cls = scSymbolClassDesc();
  auto* t = static_cast<scSymbol*>(cls->vtbl->New(cls, pool));
  t->SetType(loc);
  root_ = New(scTagRoot, kScopeNames[loc]);
  table()->SetRootId(root_);
}

scSymbol* SymbolBuilder::table() const { return pool_->root3; }

// The token's location picks the table: this one, or the first seen builder with that location.
// The pointer returned holds only until that table grows, so callers keep the token and ask again.
SymRecord* SymbolBuilder::Record(SymTok tok) const {
  if (SymLocOf(tok) == loc_) {
    scSymbol* t = table();
    return static_cast<SymRecord*>(t->Ops()->GetSymbolPtr(t, tok));
  }
  for (const SymbolBuilder* peer : peers_)
    if (peer->loc() == SymLocOf(tok)) return peer->Record(tok);
  return nullptr;
}

std::string SymbolBuilder::NameOf(SymTok tok) const {
  SymRecord* r = Record(tok);
  scSymbol* t = table();
  const CHAR* text = r ? t->Ops()->GetNamePtr(t, r->name) : nullptr;
  return text ? text : "";
}

SymStr SymbolBuilder::Name(const std::string& text) {
  scSymbol* t = table();
  return t->Ops()->AddName(t, text.c_str());
}

// The name is added before the record is allocated, and AllocSymbol hands back the table to go on
// with, as it may have moved. SetToken's result goes into nextSame, which links symbols that share
// a name. An empty name skips both steps.
SymTok SymbolBuilder::New(UINT32 tag, const std::string& name) {
  SymStr n = name.empty() ? 0 : Name(name);
  SymTok tok = 0;
  scSymbol* t = table();
  t = t->Ops()->AllocSymbol(t, tag, &tok);
  if (n) {
    SymRecord* r = Record(tok);
    r->name = n;
    r->nextSame = t->Ops()->SetToken(t, n, tok);
  }
  return tok;
}

// Walks to the end so that the chain keeps declaration order. The head may lie inside a record of
// the table; that is fine here because nothing is allocated during the walk. The new record's own
// next must still be zero, or its followers come along.
void SymbolBuilder::AppendChain(SymTok* head, SymTok tok) {
  if (!*head) {
    *head = tok;
    return;
  }
  SymRecord* last = Record(*head);
  while (last->next) last = Record(last->next);
  last->next = tok;
}

void SymbolBuilder::AppendChild(SymTok parent, SymTok tok) {
  Record(tok)->parent = parent;
  AppendChain(&Record(parent)->child, tok);
}

void SymbolBuilder::AppendToPackage(SymTok tok) {
  if (package_) AppendChild(package_, tok);
}

// The signature is the base code and the low byte of the target, so a target of 0 gives a name of
// one character. Different targets can share a name; callers tell types apart by token. The record
// joins no chain.
SymTok SymbolBuilder::Type(UINT32 base, SymTok target, UINT32 align, UINT32 size) {
  const CHAR signature[3] = {static_cast<CHAR>(base), static_cast<CHAR>(target & 0xFFu), 0};
  SymTok tok = New(scTagType, signature);
  auto* t = Get<SymType>(tok);
  t->baseType = base;
  t->target = target;
  t->align = align;
  t->size = size;
  return tok;
}

std::vector<SymTok> SymbolBuilder::BaseTypes() {
  std::vector<SymTok> types = {
      Type(symBOOLEAN, 0, 4, 4), Type(symINT8, 0, 1, 1),  Type(symUINT8, 0, 1, 1),  Type(symINT16, 0, 2, 2),
      Type(symUINT16, 0, 2, 2),  Type(symINT32, 0, 4, 4), Type(symUINT32, 0, 4, 4), Type(symFLOAT, 0, 4, 4),
      Type(symSTRING, 0, 4, 4),  Type(symVOID, 0, 0, 0),
  };
  // Void is the last entry at this point, index 9, so its pointer type lands at index 10.
  // BuildSampleSystem picks base types by these positions.
  types.push_back(Pointer(types.back()));
  return types;
}

// The element count is not stored, only the total size: four int32 elements give size 16 and
// alignment 4.
SymTok SymbolBuilder::Array(SymTok type, UINT32 count) {
  return Type(symARRAY, type, AlignOf(type), count * SizeOf(type));
}

// A typedef or field carries a copy of its type's size, so no chain is followed here. Other
// records, and tokens without a record, give 0.
UINT32 SymbolBuilder::SizeOf(SymTok type) const {
  SymRecord* r = Record(type);
  if (!r) return 0;
  if (r->tag == scTagType) return static_cast<SymType*>(r)->size;
  return r->tag == scTagTypedef || r->tag == scTagField ? static_cast<SymField*>(r)->size : 0;
}

// Unlike the size, the alignment is kept in the Type record alone, so typedefs and fields are
// followed down to it.
UINT32 SymbolBuilder::AlignOf(SymTok type) const {
  SymRecord* r = Record(type);
  while (r && (r->tag == scTagTypedef || r->tag == scTagField)) r = Record(static_cast<SymField*>(r)->type);
  return r && r->tag == scTagType ? static_cast<SymType*>(r)->align : 0;
}

SymTok SymbolBuilder::Package(const std::string& name) {
  SymTok tok = New(scTagPackage, name);
  Get<SymPackage>(tok)->rangeEnd = MakeSymTok(loc_, symOpenRange);
  AppendChild(root_, tok);
  package_ = tok;
  return tok;
}

// The end is the last word in use now, so this belongs after the package's last declaration.
// Closing a package other than the current one leaves the current one open.
void SymbolBuilder::ClosePackage(SymTok package) {
  Get<SymPackage>(package)->rangeEnd = MakeSymTok(loc_, table()->index - 1);
  if (package_ == package) package_ = 0;
}

SymTok SymbolBuilder::ConstInt(const std::string& name, INT32 value) {
  SymTok tok = New(scTagConstInt, name);
  Get<SymConstInt>(tok)->value = value;
  AppendToPackage(tok);
  return tok;
}

SymTok SymbolBuilder::ConstFloat(const std::string& name, REAL value) {
  SymTok tok = New(scTagConstFloat, name);
  Get<SymConstFloat>(tok)->value = value;
  AppendToPackage(tok);
  return tok;
}

SymTok SymbolBuilder::Typedef(const std::string& name, SymTok type) {
  SymTok tok = New(scTagTypedef, name);
  auto* f = Get<SymField>(tok);
  f->type = type;
  f->size = SizeOf(type);
  AppendToPackage(tok);
  return tok;
}

SymTok SymbolBuilder::Enum(const std::string& name, const std::vector<EnumSpec>& values) {
  SymTok tok = New(scTagEnum, name);
  // The enumeration and its type refer to each other, so the record is made first, then the type
  // that targets it, and the type's token is stored last.
  SymTok type = Type(symENUM, tok, 4, 4);
  Get<SymEnum>(tok)->enumType = type;
  INT32 counter = 0;
  for (const EnumSpec& v : values) {
    SymTok field = New(scTagEnumField, v.name);
    auto* f = Get<SymEnumField>(field);
    // An explicit value restarts the count: Red (counted), Green = 5, Blue (counted) come out as
    // 0, 5 and 6.
    if (!v.counted) counter = v.value;
    f->value = counter++;
    f->autoValue = v.counted ? 1 : 0;
    AppendChild(tok, field);
  }
  AppendToPackage(tok);
  return tok;
}

// Struct and class fields take their alignment; argument and local fields
// advance by their size padded to 4.
SymTok SymbolBuilder::Fields(SymTok holder, const std::vector<FieldSpec>& fields, UINT32 start, bool pad4,
                             UINT32* end) {
  UINT32 offset = start;
  SymTok first = 0;
  for (const FieldSpec& entry : fields) {
    SymTok tok = New(scTagField, entry.name);
    UINT32 size = SizeOf(entry.type), align = AlignOf(entry.type);
    // Rounds up to the next multiple of the alignment; an alignment of 0 is skipped, as it would
    // divide by zero. In Point, tag ends at 1, so x moves to (1 + 3) / 4 * 4 = 4, and y follows at
    // 8.
    if (!pad4 && align) offset = (offset + align - 1) / align * align;
    auto* f = Get<SymField>(tok);
    f->flags = entry.flags;
    f->type = entry.type;
    f->size = size;
    f->offset = offset;
    offset += pad4 ? Pad4(size) : size;
    AppendChild(holder, tok);
    if (!first) first = tok;
  }
  *end = offset;
  return first;
}

SymTok SymbolBuilder::Struct(const std::string& name, const std::vector<FieldSpec>& fields) {
  SymTok tok = New(scTagStruct, name);
  // The type starts with size 0 because the fields are not laid out yet; the real size is put in
  // below. Point's fields end at 10, which pads to 12.
  SymTok type = Type(symSTRUCT, tok, 4, 0);
  UINT32 end = 0;
  Fields(tok, fields, 0, false, &end);
  auto* s = Get<SymStruct>(tok);
  s->structType = type;
  s->size = Pad4(end);
  Get<SymType>(type)->size = s->size;
  AppendToPackage(tok);
  return tok;
}

SymTok SymbolBuilder::Class(const std::string& name, SymTok super, const std::vector<FieldSpec>& fields) {
  SymTok tok = New(scTagClass, name);
  SymTok type = Type(symCLASS, tok, 4, 0);
  auto* s = super ? Get<SymClass>(super) : nullptr;
  // Size and slot count are copied out before Fields allocates, since the superclass record may
  // move then. Base puts id at 4 and the 24 bytes of bounds at 8, size 32, so Derived's first
  // field starts at 32.
  UINT32 start = s ? s->size : 4, slots = s ? s->numSlots : 0;
  UINT32 end = 0;
  Fields(tok, fields, start, false, &end);
  auto* c = Get<SymClass>(tok);
  c->classType = type;
  c->super = super;
  c->size = Pad4(end);
  // Slots are inherited as they stand now: virtual methods added to the superclass later do not
  // raise this count.
  c->numSlots = slots;
  Get<SymType>(type)->size = c->size;
  AppendToPackage(tok);
  return tok;
}

SymTok SymbolBuilder::Method(SymTok cls, const std::string& name, SymTok returnType, UINT32 flags,
                             UINT32 slot, const std::vector<FieldSpec>& params,
                             const std::vector<FieldSpec>& locals) {
  SymTok tok = New(scTagMethod, name);
  SymTok args = New(scTagArgs, "<unnamed>");
  UINT32 argsEnd = 0;
  // For Draw, mode is at 4 and scale at 8, so the arguments end at 12; the local count takes 12
  // and the frame becomes 16.
  Fields(args, params, 4, true, &argsEnd);
  Get<SymBlock>(args)->size = argsEnd;
  Get<SymBlock>(args)->count = static_cast<UINT32>(params.size());
  // The parent is set directly, without AppendChild: the method reaches its arguments and locals
  // through its own args and locals fields, not through its child chain.
  Get<SymBlock>(args)->parent = tok;
  UINT32 frame = argsEnd;
  SymTok block = 0;
  if (!locals.empty()) {
    block = New(scTagBlock, "<unnamed>");
    Fields(block, locals, argsEnd, true, &frame);
    Get<SymBlock>(block)->size = frame;
    Get<SymBlock>(block)->count = static_cast<UINT32>(locals.size());
    Get<SymBlock>(block)->parent = tok;
  }
  // Only the first seven parameters have a float bit. Typedefs are followed first, so an alias of
  // float counts too. Draw's scale, parameter 1, sets symmFloatArg0 shifted left by one.
  for (size_t i = 0; i < params.size() && i < 7; ++i) {
    SymRecord* t = Record(params[i].type);
    while (t && t->tag == scTagTypedef) t = Record(static_cast<SymField*>(t)->type);
    if (t && t->tag == scTagType && static_cast<SymType*>(t)->baseType == symFLOAT)
      flags |= symmFloatArg0 << static_cast<UINT32>(i);
  }
  auto* m = Get<SymMethod>(tok);
  m->flags = flags;
  m->returnType = returnType;
  m->index = (flags & symmVirtual) ? slot : 0;
  m->frameSize = frame;
  m->args = args;
  m->locals = block;
  m->parent = cls;
  auto* c = Get<SymClass>(cls);
  AppendChain(&c->methods, tok);
  // An override keeps the count, as slot 0 is already covered; Area at slot 2 raises Derived from
  // 2 to 3.
  if ((flags & symmVirtual) && c->numSlots <= slot) c->numSlots = slot + 1;
  return tok;
}

SymTok SymbolBuilder::Block(SymTok outer, const std::vector<FieldSpec>& locals) {
  SymTok tok = New(scTagBlock, "<unnamed>");
  UINT32 end = 0;
  // Starts where the outer block ends, so sibling blocks share the same offsets. In the sample,
  // inner sits at 16 and ends at 20.
  Fields(tok, locals, Get<SymBlock>(outer)->size, true, &end);
  auto* b = Get<SymBlock>(tok);
  b->size = end;
  b->count = static_cast<UINT32>(locals.size());
  b->parent = outer;
  // The enclosing method's frame covers the deepest block.
  SymRecord* r = Record(outer);
  while (r && r->tag == scTagBlock) r = Record(r->parent);
  // The frame only ever grows, to the furthest end of its nested blocks: Draw's goes from 16 to
  // 20.
  if (r && r->tag == scTagMethod && static_cast<SymMethod*>(r)->frameSize < end)
    static_cast<SymMethod*>(r)->frameSize = end;
  return tok;
}

SymTok SymbolBuilder::Uuid(SymTok cls, const GUID& guid) {
  SymTok tok = New(scTagUuid, "<unnamed>");
  Get<SymUuid>(tok)->guid = guid;
  // A class holds one identifier, so a second call replaces the token of the first.
  Get<SymClass>(cls)->uuid = tok;
  return tok;
}

// Takes the class's type token, not the token of the Class record itself.
SymTok SymbolBuilder::Friend(SymTok cls, SymTok classType) {
  SymTok tok = New(scTagFriend, "<unnamed>");
  Get<SymFriend>(tok)->type = classType;
  AppendChain(&Get<SymClass>(cls)->friends, tok);
  return tok;
}

SymTok SymbolBuilder::Attr(SymTok sym, const std::string& name) {
  SymTok tok = New(scTagAttr, name);
  AppendChain(&Record(sym)->attrs, tok);
  return tok;
}

SymTok SymbolBuilder::Attr(SymTok sym, const std::string& name, const std::string& value) {
  SymTok tok = Attr(sym, name);
  // The value is stored in the table's names first, and the record is looked up afterwards.
  SymStr v = Name(value);
  Get<SymAttr>(tok)->value = v;
  return tok;
}

SampleSystem BuildSampleSystem(SymbolBuilder& b) {
  SampleSystem s{};
  s.base = b.BaseTypes();
  const SymTok int8 = s.base[1], uint8 = s.base[2], int16 = s.base[3], int32 = s.base[5], flt = s.base[7],
               voidT = s.base[9], voidPtr = s.base[10];
  // Stays open, so the constants, typedefs, enumeration, structs and classes below all become its
  // children.
  s.package = b.Package("system");
  s.typedefInt = b.Typedef("INT32", int32);
  s.typedefCount = b.Typedef("COUNT", s.typedefInt);
  b.Attr(s.typedefCount, "units", "items");
  s.maxItems = b.ConstInt("MAXITEMS", 64);
  s.pi = b.ConstFloat("PI", 3.5f);

  s.colorEnum = b.Enum("ColorVals", {{"Red", 0, true}, {"Green", 5, false}, {"Blue", 0, true}});
  s.colorType = b.Get<SymEnum>(s.colorEnum)->enumType;
  // Member tokens are read back from the child chain, which works because it keeps the order of
  // the specifications.
  s.red = b.Record(s.colorEnum)->child;
  s.green = b.Record(s.red)->next;
  s.blue = b.Record(s.green)->next;

  s.point = b.Struct("Point", {{"tag", int8}, {"x", int32}, {"y", int16}});
  s.pointType = b.Get<SymStruct>(s.point)->structType;
  s.rect = b.Struct("Rect", {{"min", s.pointType}, {"max", s.pointType}});
  s.rectType = b.Get<SymStruct>(s.rect)->structType;
  s.builtins =
      b.Struct("scBuiltin",
               {{"Sys", voidPtr}, {"Mem", voidPtr}, {"Mdl", voidPtr}, {"Util", voidPtr}, {"Math", voidPtr}});
  s.builtinsType = b.Get<SymStruct>(s.builtins)->structType;
  for (SymTok f = b.Record(s.builtins)->child; f; f = b.Record(f)->next)
    if (b.NameOf(f) == "Math") s.mathField = f;

  s.base_ = b.Class("Base", 0, {{"id", int32}, {"bounds", s.rectType}});
  s.baseType = b.Get<SymClass>(s.base_)->classType;
  s.baseId = b.Record(s.base_)->child;
  s.baseBounds = b.Record(s.baseId)->next;
  s.draw = b.Method(s.base_, "Draw", voidT, symmVirtual | symmPublic, 0, {{"mode", int32}, {"scale", flt}},
                    {{"count", int32}});
  s.drawArgs = b.Get<SymMethod>(s.draw)->args;
  s.drawMode = b.Record(s.drawArgs)->child;
  s.drawScale = b.Record(s.drawMode)->next;
  s.drawLocals = b.Get<SymMethod>(s.draw)->locals;
  s.drawCount = b.Record(s.drawLocals)->child;
  s.innerBlock = b.Block(s.drawLocals, {{"inner", flt}});
  s.innerLocal = b.Record(s.innerBlock)->child;
  // Base's virtual methods come before Derived is made, so that Derived starts with two slots.
  s.count = b.Method(s.base_, "Count", s.typedefInt, symmVirtual | symmFinal | symmPublic, 1, {});
  s.helper = b.Method(s.base_, "Helper", voidT, symmStatic | symmPublic, 0, {});

  const SymTok basePtr = b.Pointer(s.baseType);
  s.derived =
      b.Class("Derived", s.base_,
              {{"items", s.typedefCount}, {"color", s.colorType}, {"flag", uint8}, {"peer", basePtr}});
  s.derivedType = b.Get<SymClass>(s.derived)->classType;
  s.items = b.Record(s.derived)->child;
  s.color = b.Record(s.items)->next;
  s.flag = b.Record(s.color)->next;
  s.peer = b.Record(s.flag)->next;
  // Same slot as Base's Draw, which makes it an override.
  s.derivedDraw =
      b.Method(s.derived, "Draw", voidT, symmVirtual | symmPublic, 0, {{"mode", int32}, {"scale", flt}});
  s.area = b.Method(s.derived, "Area", flt, symmVirtual | symmProtected, 2, {});
  s.derivedGuid = GUID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  s.uuid = b.Uuid(s.derived, s.derivedGuid);
  s.friendRec = b.Friend(s.derived, s.baseType);
  b.Attr(s.derived, "editable");
  b.Attr(s.items, "min", "0");
  b.Attr(s.items, "range", "10");
  b.Attr(s.color, "hidden", "False");
  return s;
}
