// TypeModel's completion of declarations: enumerator values, the layout of
// fields in structs, argument and local records and classes, method frames
// and the virtual slots along a class's superclass chain.
//
// Layouts are computed in 64 bits: engine data stays below 2 GiB, so a size
// or offset past 31 bits refuses the declaration ("declaration too large")
// instead of wrapping into a small layout.
#include <cstdint>
#include <cstdio>

#include "core/kernel/Pool.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/ParseTree.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

namespace {

constexpr uint64_t kLayoutLimit = 0x7FFFFFFF;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t PadTo4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Makes parent the parent of every record of the chain; answers its length.
UINT32 AdoptChain(TypeModel* m, SymTok parent, SymTok first) {
  // The walk ends at the first token that does not resolve, so an empty chain answers 0.
  // RemoveMembers passes parent 0 to detach records and count them in one go.
  UINT32 count = 0;
  SymTok tok = first;
  for (UINT32 steps = m->StepLimit(); steps; --steps) {
    SymRecord* r = m->GetSymbol(tok);
    if (!r) break;
    r->parent = parent;
    ++count;
    tok = r->next;
  }
  return count;
}

// Lays the Field records of the chain out from start, each advancing by its
// size padded to 4; answers the end and the number of fields, FALSE when
// the end passes the layout limit (offsets are then left as they were).
BOOL LayoutWords(TypeModel* m, SymTok first, uint64_t start, UINT32* end, UINT32* count) {
  uint64_t offset = start;
  UINT32 fields = 0;
  SymTok tok = first;
  // The first walk only measures and the second writes, so a refusal changes no record. Records
  // that are not fields are stepped over. From start 4, fields of sizes 2 and 8 get offsets 4 and
  // 8, and the end is 16.
  for (UINT32 steps = m->StepLimit(); steps; --steps) {
    SymRecord* r = m->GetSymbol(tok);
    if (!r) break;
    if (r->tag == scTagField) {
      ++fields;
      offset = PadTo4(offset + static_cast<SymField*>(r)->size);
    }
    tok = r->next;
  }
  if (offset > kLayoutLimit) return FALSE;
  offset = start;
  tok = first;
  for (UINT32 steps = m->StepLimit(); steps; --steps) {
    SymRecord* r = m->GetSymbol(tok);
    if (!r) break;
    if (r->tag == scTagField) {
      auto* f = static_cast<SymField*>(r);
      f->offset = static_cast<UINT32>(offset);
      offset = PadTo4(offset + f->size);
    }
    tok = r->next;
  }
  *end = static_cast<UINT32>(offset);
  if (count) *count = fields;
  return TRUE;
}

// Lays the fields of the chain out from start, each at the running offset
// raised to its alignment, as the children of parent; answers the end
// padded to 4, or FALSE past the layout limit.
BOOL LayoutAligned(TypeModel* m, SymTok parent, SymTok first, uint64_t start, UINT32* end) {
  // Pass 0 checks the limit and pass 1 writes parents and offsets, so a refused chain is left
  // untouched. Unlike LayoutWords, the walk stops at the first record that is not a field.
  for (int pass = 0; pass < 2; ++pass) {
    uint64_t offset = start;
    SymTok tok = first;
    for (UINT32 steps = m->StepLimit(); steps; --steps) {
      SymField* f = m->As<SymField>(tok, scTagField);
      if (!f) break;
      const uint64_t align = m->GetAlignment(tok);
      f = m->As<SymField>(tok, scTagField);
      // Offset 5 with alignment 4 becomes 8. An alignment of 0 leaves the offset as it is and
      // avoids a division by zero.
      if (align) offset = (offset + align - 1) / align * align;
      if (pass) {
        f->parent = parent;
        f->offset = static_cast<UINT32>(offset);
      }
      offset += f->size;
      if (offset > kLayoutLimit) return FALSE;
      tok = f->next;
    }
    offset = PadTo4(offset);
    if (offset > kLayoutLimit) return FALSE;
    *end = static_cast<UINT32>(offset);
  }
  return TRUE;
}

// TRUE when the host's class table knows the name as an authoring class,
// one derived from frObject.
BOOL IsAuthoringClass(Pool* pool, const CHAR* name) {
  spInstance* host = HostOfPool(pool);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  if (!table || !name) return FALSE;
  spClass* cls = table->Ops()->FindClassByName(table, name);
  spClass* authoring = table->Ops()->FindClassByName(table, "frObject");
  // Both names must be found: under a host that does not know frObject, no class counts as an
  // authoring class.
  return cls && authoring && cls->vtbl->IsAEx(cls, authoring);
}

void TooLarge(BOOL* tooLarge) {
  if (tooLarge) *tooLarge = TRUE;
}

}  // namespace

void TypeModel::CompleteEnum(SymTok enumSym, SymTok fields) {
  SymRecord* e = As<SymEnum>(enumSym, scTagEnum);
  if (!e) return;
  e->child = fields;
  // A field without a value takes the counter, and a field with one resets it: A, B = 5, C become
  // 0, 5 and 6.
  INT32 counter = 0;
  SymTok tok = fields;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    r->parent = enumSym;
    if (r->tag == scTagEnumField) {
      auto* f = static_cast<SymEnumField*>(r);
      if (f->autoValue)
        f->value = counter;
      else
        counter = f->value;
      // The step is made in unsigned arithmetic because signed overflow is undefined. After
      // 2147483647 the counter goes on at -2147483648.
      counter = static_cast<INT32>(static_cast<UINT32>(counter) + 1u);
    }
    tok = r->next;
  }
}

// Gives every field of one declaration its final type and size. The first walk refuses before the
// second changes anything, so on failure the fields are still pending. A refusal for size also
// sets tooLarge; one for the type answers 0 only.
SymTok TypeModel::CompleteFields(SymTok type, SymTok fields, SymTok attrs, BOOL isParameter, BOOL* tooLarge) {
  const UINT32 base = GetBaseType(type);
  const uint64_t typeSize = GetSize(type);
  SymTok tok = fields;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymField* f = As<SymField>(tok, scTagField);
    if (!f) break;
    // A class can be held only through a pointer, and a parameter cannot be a struct by value
    // either. The array flag grants no exception, so an array of classes is refused too.
    if (!(f->flags & symfPointerPending) && (base == symCLASS || (isParameter && base == symSTRUCT)))
      return 0;
    // The product is taken in 64 bits: 65536 elements of 65536 bytes give 4294967296 and are
    // refused, where 32 bits would wrap to 0.
    if ((f->flags & symfArrayPending) && typeSize * f->count > kLayoutLimit) {
      TooLarge(tooLarge);
      return 0;
    }
    tok = f->next;
  }
  tok = fields;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymField* f = As<SymField>(tok, scTagField);
    if (!f) break;
    // Flags and count are copied out first, because ArrayOf and PointerTo below may move the table
    // and leave f dangling.
    const UINT32 flags = f->flags;
    const UINT32 count = f->count;
    SymTok declared = type;
    UINT32 size = static_cast<UINT32>(typeSize);
    if (flags & symfArrayPending) {
      declared = ArrayOf(type, count);
      size = static_cast<UINT32>(typeSize * count);
    } else if (flags & symfPointerPending) {
      declared = PointerTo(type);
      size = 4;
    }
    f = As<SymField>(tok, scTagField);  // the table may have moved
    if (!f) break;
    f->type = declared;
    f->size = size;
    // Only the pending marks go; other bits, such as access, stay.
    f->flags = flags & ~(symfArrayPending | symfPointerPending);
    f->count = 0;
    // All fields of the declaration share one attribute chain, so a later AppendAttrs that extends
    // it through one field extends it for the others.
    f->attrs = attrs;
    tok = f->next;
  }
  return fields;
}

BOOL TypeModel::CompleteStruct(SymTok structSym, SymTok fields, BOOL* tooLarge) {
  SymStruct* s = As<SymStruct>(structSym, scTagStruct);
  // A struct that already has fields is refused with tooLarge untouched, which lets the caller
  // tell a second definition from an oversized one.
  if (!s || s->child) return FALSE;
  UINT32 size = 0;
  if (!LayoutAligned(this, structSym, fields, 0, &size)) {
    TooLarge(tooLarge);
    return FALSE;
  }
  s = As<SymStruct>(structSym, scTagStruct);
  s->child = fields;
  s->size = size;
  // The size is kept both in the record and in its type, and the two must agree.
  if (SymType* t = As<SymType>(s->structType, scTagType)) t->size = size;
  return TRUE;
}

SymTok TypeModel::TypedefFromField(SymTok field) {
  SymField* f = As<SymField>(field, scTagField);
  if (!f) return 0;
  // The record is converted in place, since a typedef uses the same SymField layout. Its token
  // therefore stays valid.
  f->tag = scTagTypedef;
  // The same name now stands for a typedef instead of a field, so what was remembered about names
  // before this point must not be used again.
  if (nameMemos) ++nameMemos->generation;
  f->attrs = 0;
  // The record leaves its field chain, so that AppendToPackage does not pull the neighbours into
  // the package with it.
  f->next = 0;
  // A typedef X of an integer type narrows an enum type XVals to it.
  SymType* integer = As<SymType>(ResolveType(field), scTagType);
  // The range test relies on the integer base types lying side by side, from symINT8 to symUINT32.
  if (integer && integer->baseType >= symINT8 && integer->baseType <= symUINT32) {
    const UINT32 align = integer->align;
    const UINT32 size = integer->size;
    const CHAR* name = NameText(f->name);
    CHAR vals[256];
    // A result of 256 or more means the name was cut off, and a cut name could match the wrong
    // enum, so names over 251 characters are skipped.
    if (name && std::snprintf(vals, sizeof(vals), "%sVals", name) < static_cast<int>(sizeof(vals))) {
      SymTok enumType = ResolveType(FindTypeByName(vals));
      SymType* e = As<SymType>(enumType, scTagType);
      if (e && e->baseType == symENUM) {
        // With an integer type of size 1, typedef Color gives the enum type ColorVals size 1 as
        // well, and Color then stands for that enum. The change is made in the shared enum type,
        // so it holds wherever that type is used.
        e->align = align;
        e->size = size;
        if ((f = As<SymField>(field, scTagTypedef))) f->type = enumType;
      }
    }
  }
  AppendToPackage(field);
  return field;
}

SymTok TypeModel::NewArgs(SymTok params, BOOL* tooLarge) {
  UINT32 end = 0, count = 0;
  // The layout is done before the record is made, so a refusal leaves no empty Args record in the
  // table. Offsets begin at 4, the frame size NewMethod gives a method that has no arguments yet.
  if (!LayoutWords(this, params, 4, &end, &count)) {
    TooLarge(tooLarge);
    return 0;
  }
  SymTok tok = NewRecord(scTagArgs, AddName("<unnamed>"));
  SymBlock* a = As<SymBlock>(tok, scTagArgs);
  if (!a) return 0;
  a->child = params;
  a->size = end;
  a->count = count;
  AdoptChain(this, tok, params);
  return tok;
}

SymTok TypeModel::NewBlock(SymTok decls, BOOL* tooLarge) {
  UINT32 end = 0, count = 0;
  // Offsets from 0 are provisional. LayoutBlock moves them once the block's place in the method's
  // frame is known.
  if (!LayoutWords(this, decls, 0, &end, &count)) {
    TooLarge(tooLarge);
    return 0;
  }
  SymTok tok = NewRecord(scTagBlock, AddName("<unnamed>"));
  SymBlock* b = As<SymBlock>(tok, scTagBlock);
  if (!b) return 0;
  b->child = decls;
  b->size = end;
  b->count = count;
  AdoptChain(this, tok, decls);
  return tok;
}

// Afterwards the block's size is the offset where it ends, not its length: from start 10, two
// 4-byte locals go to 12 and 16, and size becomes 20. Nested blocks and frame sizes build on that
// end.
BOOL TypeModel::LayoutBlock(SymTok block, UINT32 start) {
  SymBlock* b = As<SymBlock>(block, scTagBlock);
  if (!b) return FALSE;
  UINT32 end = 0;
  if (!LayoutWords(this, b->child, PadTo4(start), &end, nullptr)) return FALSE;
  if ((b = As<SymBlock>(block, scTagBlock))) b->size = end;
  return TRUE;
}

// An inner block starts where the outer one ends, so the outer block must have its final place
// first: DefineMethod before the outermost attachment, then from the outside in. Blocks side by
// side in one outer block start at the same offset and share frame space.
BOOL TypeModel::AttachBlock(SymTok outer, SymTok inner) {
  SymBlock* o = As<SymBlock>(outer, scTagBlock);
  SymBlock* i = As<SymBlock>(inner, scTagBlock);
  if (!o || !i) return FALSE;
  i->parent = outer;
  if (!LayoutBlock(inner, o->size)) return FALSE;
  const UINT32 end = As<SymBlock>(inner, scTagBlock)->size;
  SymTok tok = outer;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    if (r->tag == scTagMethod) {
      auto* m = static_cast<SymMethod*>(r);
      // The frame only grows: after inner blocks ending at 24 and 20 it stays 24.
      if (m->frameSize < end) m->frameSize = end;
      break;
    }
    tok = r->parent;
  }
  return TRUE;
}

BOOL TypeModel::DefineMethod(SymTok method, SymTok args, UINT32 body, SourceReader* reader) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  if (!m) return FALSE;
  m->args = args;
  SymBlock* a = As<SymBlock>(args, scTagArgs);
  const UINT32 argsEnd = a ? a->size : 4;
  if (a) a->parent = method;
  // Float arguments among the first 7 are marked for the call convention.
  UINT32 floatBits = 0;
  SymTok arg = a ? a->child : 0;
  for (UINT32 n = 0; n < 7 && GetSymbol(arg); ++n) {
    // The bit follows the argument's position among all arguments, not among the floats: float,
    // int, float sets bits 0 and 2 counted from symmFloatArg0.
    if (IsFloat(arg)) floatBits |= symmFloatArg0 << n;
    arg = GetSymbol(arg)->next;
  }
  m = As<SymMethod>(method, scTagMethod);
  m->flags |= floatBits;
  // The frame starts as the arguments alone and is widened below if the body has a block of
  // locals, which is laid out directly behind them.
  m->frameSize = argsEnd;
  m->body = body;
  auto* parseTree = static_cast<ParseTree*>(tree.get());
  SymTok locals = body && parseTree ? parseTree->GetBlockRecord(WordNode(body)) : 0;
  if (As<SymBlock>(locals, scTagBlock)) {
    if (!LayoutBlock(locals, argsEnd)) return FALSE;
    SymBlock* l = As<SymBlock>(locals, scTagBlock);
    l->parent = method;
    const UINT32 end = l->size;
    m = As<SymMethod>(method, scTagMethod);
    m->locals = locals;
    m->frameSize = end;
  }
  m = As<SymMethod>(method, scTagMethod);
  // The comment is looked up by class and method name, so currentClass must already be the
  // method's class. A comment the method already has is kept.
  if (currentClass && reader && !m->comment) {
    const CHAR* className = NameText(GetSymbol(currentClass) ? GetSymbol(currentClass)->name : 0);
    const CHAR* methodName = NameText(m->name);
    if (className && methodName) {
      if (const CHAR* text = reader->FindMethodComment(className, methodName)) {
        SymStr comment = AddName(text);
        if ((m = As<SymMethod>(method, scTagMethod))) m->comment = comment;
      }
    }
  }
  return TRUE;
}

// Answers cls, or 0 with a message in a buffer that must hold 256 bytes. The class record is
// written only at the end, after the last check, so a refused class does not count as defined,
// although its members may already be unchained and sorted.
SymTok TypeModel::DefineClass(SymTok cls, SymTok superType, SymTok members, SourceReader* reader,
                              CHAR* message) {
  SymClass* c = As<SymClass>(cls, scTagClass);
  if (!c) return 0;
  const CHAR* className = NameText(c->name) ? NameText(c->name) : "";
  // A class that was only declared ahead has neither fields nor methods and passes.
  if (c->child || c->methods) {
    std::snprintf(message, 256, "class %s is multiply defined", className);
    return 0;
  }
  SymTok superClass = 0;
  if (superType) {
    SymType* t = As<SymType>(superType, scTagType);
    if (!t || t->baseType != symCLASS || !As<SymClass>(t->target, scTagClass)) {
      // The name the source gave: an enum's or struct's, a typedef's, or the type's.
      CHAR superName[256];
      SymRecord* named = t ? GetSymbol(t->target) : GetSymbol(superType);
      if (named && named->tag != scTagType && named->name && NameText(named->name))
        std::snprintf(superName, sizeof(superName), "%s", NameText(named->name));
      else
        GetTypeName(superType, superName, sizeof(superName));
      std::snprintf(message, 256, "superclass %.200s is not a class", superName);
      return 0;
    }
    superClass = t->target;
    // Scripts cannot derive from the authoring classes.
    const CHAR* superName = NameText(GetSymbol(superClass)->name);
    // The message is the one for an undefined superclass, so a script sees such a class as if it
    // did not exist.
    if (reader && reader->IsScript() && IsAuthoringClass(pool.get(), superName)) {
      std::snprintf(message, 256, "superclass %.200s is undefined", superName);
      return 0;
    }
    // The chain above must end, and not at this class.
    SymTok up = superClass;
    UINT32 steps = StepLimit();
    for (; up && steps; --steps) {
      if (up == cls) break;
      SymClass* s = As<SymClass>(up, scTagClass);
      up = s ? s->super : 0;
    }
    // The walk leaves up set in two cases: it met this class, or the steps ran out on a chain that
    // never ends. Both are refused, since the searches along the chain need an end.
    if (up) {
      std::snprintf(message, 256, "class %s cannot derive from itself", className);
      return 0;
    }
  }
  // Members are sorted, keeping their order: methods, friends, the last
  // identifier, and fields.
  SymTok heads[3] = {0, 0, 0};  // fields, methods, friends
  SymTok tails[3] = {0, 0, 0};
  SymTok uuid = 0;
  SymTok tok = members;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    SymTok next = r->next;
    // Each member is cut from the source chain, with next saved above, before it joins its own.
    // Otherwise the last field could still lead on to a method.
    r->next = 0;
    if (r->tag == scTagUuid) {
      uuid = tok;
    } else {
      const INT32 chain = r->tag == scTagMethod ? 1 : r->tag == scTagFriend ? 2 : 0;
      if (SymRecord* tail = GetSymbol(tails[chain]))
        tail->next = tok;
      else
        heads[chain] = tok;
      tails[chain] = tok;
    }
    tok = next;
  }
  // Fields follow the superclass's, or the method table word.
  SymClass* s = As<SymClass>(superClass, scTagClass);
  UINT32 size = 0;
  if (!LayoutAligned(this, cls, heads[0], s ? s->size : 4, &size)) {
    std::snprintf(message, 256, "declaration too large");
    return 0;
  }
  // Slots: a virtual method redeclared by name keeps the inherited slot.
  s = As<SymClass>(superClass, scTagClass);
  // With 3 slots in the superclass, a redeclared method that had slot 1 keeps 1, the first new
  // virtual method gets 3, and numSlots becomes 4.
  UINT32 nextSlot = s ? s->numSlots : 0;
  UINT32 counted = 0;
  tok = heads[1];
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymMethod* m = As<SymMethod>(tok, scTagMethod);
    if (!m) break;
    m->parent = cls;
    if (m->flags & symmVirtual) {
      SymMethod* inherited = nullptr;
      SymTok up = superClass;
      // The search goes from the nearest superclass upwards and stops at the first match, so the
      // closest declaration decides about slot and final.
      for (UINT32 depth = StepLimit(); depth && !inherited; --depth) {
        SymClass* above = As<SymClass>(up, scTagClass);
        if (!above) break;
        inherited = As<SymMethod>(FindInChain(above->methods, m->name), scTagMethod);
        up = above->super;
      }
      m = As<SymMethod>(tok, scTagMethod);
      // Only a redeclaration with a body counts as overriding a final method.
      if (inherited && (inherited->flags & symmFinal) && m->body) {
        std::snprintf(message, 256, "method %s is final, cannot be overridden",
                      NameText(m->name) ? NameText(m->name) : "");
        return 0;
      }
      m->index = inherited ? inherited->index : nextSlot++;
    } else {
      m->index = 0;
    }
    // numMethods counts the methods that have a body, while numSlots counts virtual slots,
    // inherited ones included.
    if (m->body) ++counted;
    tok = m->next;
  }
  c = As<SymClass>(cls, scTagClass);
  c->child = heads[0];
  c->super = superClass;
  c->methods = heads[1];
  c->friends = heads[2];
  c->uuid = uuid;
  c->numSlots = nextSlot;
  c->numMethods = counted;
  c->size = size;
  if (SymType* t = As<SymType>(c->classType, scTagType)) t->size = size;
  return cls;
}

UINT32 TypeModel::AddMembers(SymTok cls, SymTok methods) {
  SymClass* c = As<SymClass>(cls, scTagClass);
  if (!c) return 0;
  const UINT32 count = AdoptChain(this, cls, methods);
  c->methods = AppendSymbols(c->methods, methods);
  c->numSlots += count;
  c->numMethods += count;
  return c->numMethods;
}

void TypeModel::RemoveMembers(SymTok cls, SymTok methods) {
  SymClass* c = As<SymClass>(cls, scTagClass);
  if (!c) return;
  // The count runs from methods to the end of the chain, so what is removed must be the chain's
  // tail. Groups added by AddMembers therefore have to be removed in reverse order.
  const UINT32 count = AdoptChain(this, 0, methods);
  c->numMethods -= count;
  c->numSlots -= count;
  if (c->methods == methods) {
    c->methods = 0;
    return;
  }
  SymTok tok = c->methods;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    // Cutting this one link takes off the whole tail, which stays chained together.
    if (r->next == methods) {
      r->next = 0;
      break;
    }
    tok = r->next;
  }
}

SymTok TypeModel::BeginPackage(const CHAR* text) {
  SymTok tok = NewRecord(scTagPackage, AddName(text));
  SymPackage* p = As<SymPackage>(tok, scTagPackage);
  scSymbol* table = GetTable(rarir);
  if (!p || !table) return 0;
  openPackage = tok;
  packageLast = 0;
  // While the package is open its range has no upper end; EndPackage writes the real one if the
  // package is kept.
  packageEnd = MakeSymTok(rarir, symOpenRange);
  p->rangeEnd = packageEnd;
  SymRecord* root = GetSymbol(table->rootId);
  if (!root) return tok;
  if (!root->child) {
    root->child = tok;
    return tok;
  }
  SymRecord* last = GetSymbol(root->child);
  for (UINT32 steps = StepLimit(); last && last->next && steps; --steps) last = GetSymbol(last->next);
  if (last && last != p) last->next = tok;
  return tok;
}

void TypeModel::EndPackage(BOOL keep) {
  SymPackage* p = As<SymPackage>(openPackage, scTagPackage);
  scSymbol* table = GetTable(SymLocOf(openPackage));
  if (p && table) {
    // The method bodies are this compile's parse trees.
    SymTok tok = p->child;
    for (UINT32 steps = StepLimit(); steps; --steps) {
      SymRecord* r = GetSymbol(tok);
      if (!r) break;
      if (r->tag == scTagClass) {
        SymTok m = static_cast<SymClass*>(r)->methods;
        for (UINT32 n = StepLimit(); n; --n) {
          SymMethod* method = As<SymMethod>(m, scTagMethod);
          if (!method) break;
          method->body = 0;
          m = method->next;
        }
      }
      tok = r->next;
    }
    if (keep) {
      // The range ends at the last word in use, because index is the first free one.
      p->rangeEnd = MakeSymTok(table->type, table->index - 1);
    } else {
      // Unlink the package from the root, then free every record from it
      // to the end of the table, each taken off its name's list.
      SymRecord* root = GetSymbol(table->rootId);
      if (root && root->child == openPackage) {
        root->child = p->next;
      } else {
        SymRecord* r = root ? GetSymbol(root->child) : nullptr;
        for (UINT32 steps = StepLimit(); r && steps; --steps) {
          if (r->next == openPackage) {
            r->next = p->next;
            break;
          }
          r = GetSymbol(r->next);
        }
      }
      // The package is the first record of its compile, so everything from its word onwards goes
      // with it.
      const UINT32 start = SymWordOf(openPackage);
      for (UINT32 word = start; word < table->index;) {
        const SymTok at = MakeSymTok(table->type, word);
        SymRecord* r = GetSymbol(at);
        const UINT32 size = r ? scSymbol::RecordSize(r->tag) / 4 : 0;
        // A record that does not resolve or has no known size would keep word in place for ever,
        // so the walk ends there.
        if (!size) break;
        ClearName(at);
        table = GetTable(SymLocOf(openPackage));
        // Record sizes are in bytes and the index counts 4-byte words, so a record of 40 bytes
        // advances the walk by 10.
        word += size;
      }
      // Moving the index back releases the records all at once. Tokens into that range must not be
      // used afterwards, as new records will take the same words.
      table->index = start;
    }
  }
  // Reset even when no package was open, so that AppendToPackage links nothing until the next
  // BeginPackage.
  openPackage = 0;
  packageEnd = 0;
  packageLast = 0;
}
