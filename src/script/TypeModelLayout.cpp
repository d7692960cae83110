// TypeModel's completion of declarations. For now these link what a
// declaration made (children and parents, field types, argument, block and
// member chains) and lay nothing out: no sizes, offsets, counted enumerator
// values or virtual slots yet.
#include <cstdio>

#include "script/ParseTree.h"
#include "script/TypeModel.h"

namespace {

// Makes parent the parent of every record of the chain; answers its length.
UINT32 AdoptChain(TypeModel* m, SymTok parent, SymTok first) {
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

}  // namespace

void TypeModel::CompleteEnum(SymTok enumSym, SymTok fields) {
  SymRecord* e = As<SymEnum>(enumSym, scTagEnum);
  if (!e) return;
  e->child = fields;
  AdoptChain(this, enumSym, fields);
}

SymTok TypeModel::CompleteFields(SymTok type, SymTok fields, SymTok attrs, BOOL isParameter) {
  const UINT32 base = GetBaseType(type);
  SymTok tok = fields;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymField* f = As<SymField>(tok, scTagField);
    if (!f) break;
    if (!(f->flags & symfPointerPending) && (base == symCLASS || (isParameter && base == symSTRUCT)))
      return 0;
    tok = f->next;
  }
  tok = fields;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymField* f = As<SymField>(tok, scTagField);
    if (!f) break;
    const UINT32 flags = f->flags;
    const UINT32 count = f->count;
    SymTok declared = type;
    if (flags & symfArrayPending)
      declared = ArrayOf(type, count);
    else if (flags & symfPointerPending)
      declared = PointerTo(type);
    f = As<SymField>(tok, scTagField);  // the table may have moved
    if (!f) break;
    f->type = declared;
    f->flags = flags & ~(symfArrayPending | symfPointerPending);
    f->count = 0;
    f->attrs = attrs;
    tok = f->next;
  }
  return fields;
}

BOOL TypeModel::CompleteStruct(SymTok structSym, SymTok fields) {
  SymStruct* s = As<SymStruct>(structSym, scTagStruct);
  if (!s || s->child) return FALSE;
  s->child = fields;
  AdoptChain(this, structSym, fields);
  return TRUE;
}

SymTok TypeModel::TypedefFromField(SymTok field) {
  SymField* f = As<SymField>(field, scTagField);
  if (!f) return 0;
  f->tag = scTagTypedef;
  f->attrs = 0;
  f->next = 0;
  AppendToPackage(field);
  return field;
}

SymTok TypeModel::NewArgs(SymTok params) {
  SymTok tok = NewRecord(scTagArgs, AddName("<unnamed>"));
  SymBlock* a = As<SymBlock>(tok, scTagArgs);
  if (!a) return 0;
  a->child = params;
  UINT32 count = AdoptChain(this, tok, params);
  if ((a = As<SymBlock>(tok, scTagArgs))) a->count = count;
  return tok;
}

SymTok TypeModel::NewBlock(SymTok decls) {
  SymTok tok = NewRecord(scTagBlock, AddName("<unnamed>"));
  SymBlock* b = As<SymBlock>(tok, scTagBlock);
  if (!b) return 0;
  b->child = decls;
  UINT32 count = AdoptChain(this, tok, decls);
  if ((b = As<SymBlock>(tok, scTagBlock))) b->count = count;
  return tok;
}

void TypeModel::DefineMethod(SymTok method, SymTok args, UINT32 body, SourceReader*) {
  SymMethod* m = As<SymMethod>(method, scTagMethod);
  if (!m) return;
  m->args = args;
  m->body = body;
  if (SymRecord* a = GetSymbol(args)) a->parent = method;
  auto* parseTree = static_cast<ParseTree*>(tree.get());
  SymTok locals = parseTree ? parseTree->GetBlockRecord(WordNode(body)) : 0;
  if (SymRecord* l = GetSymbol(locals)) {
    l->parent = method;
    if ((m = As<SymMethod>(method, scTagMethod))) m->locals = locals;
  }
}

SymTok TypeModel::DefineClass(SymTok cls, SymTok superType, SymTok members, SourceReader*, CHAR* message) {
  SymClass* c = As<SymClass>(cls, scTagClass);
  if (!c) return 0;
  if (c->child || c->methods) {
    std::snprintf(message, 256, "class %s is multiply defined", NameText(c->name) ? NameText(c->name) : "");
    return 0;
  }
  SymTok superClass = 0;
  if (superType) {
    SymType* t = As<SymType>(superType, scTagType);
    if (!t || t->baseType != symCLASS || !As<SymClass>(t->target, scTagClass)) return cls;
    superClass = t->target;
  }
  // Members are sorted, keeping their order: methods, friends, the last
  // identifier, and fields as the class's children.
  SymTok heads[3] = {0, 0, 0};  // fields, methods, friends
  SymRecord* tails[3] = {nullptr, nullptr, nullptr};
  SymTok uuid = 0;
  SymTok tok = members;
  for (UINT32 steps = StepLimit(); steps; --steps) {
    SymRecord* r = GetSymbol(tok);
    if (!r) break;
    SymTok next = r->next;
    r->next = 0;
    INT32 chain = r->tag == scTagMethod ? 1 : r->tag == scTagFriend ? 2 : 0;
    if (r->tag == scTagUuid) {
      uuid = tok;
    } else {
      if (chain != 2) r->parent = cls;
      if (tails[chain])
        tails[chain]->next = tok;
      else
        heads[chain] = tok;
      tails[chain] = r;
    }
    tok = next;
  }
  c = As<SymClass>(cls, scTagClass);
  c->child = heads[0];
  c->methods = heads[1];
  c->friends = heads[2];
  c->uuid = uuid;
  c->super = superClass;
  return cls;
}
