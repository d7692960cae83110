// The grammar actions of ScriptGrammar.y that declare symbols through the
// type model and report the parser's messages through the reader.
#include "script/ScriptGrammarActions.h"

#include <cstdio>
#include <string_view>

namespace {

// A message with one name in it, through the reader.
void ErrorNamed(ScriptParse* ctx, const CHAR* format, const CHAR* word, SymStr name) {
  // The format has to hold two %s when word is given and one when it is null. A name without text
  // prints as empty, and snprintf cuts an overlong message.
  const CHAR* text = ctx->model->NameText(name);
  CHAR message[300];
  if (word)
    std::snprintf(message, sizeof(message), format, word, text ? text : "");
  else
    std::snprintf(message, sizeof(message), format, text ? text : "");
  ctx->reader->Error(message);
}

// Hashes the text and not the token, so that two tokens with the same spelling get the same key in
// a DeclList. A name without text hashes like the empty string.
size_t NameHash(TypeModel* m, SymStr name) {
  const CHAR* text = m->NameText(name);
  return std::hash<std::string_view>{}(text ? std::string_view(text) : std::string_view());
}

// Adds the names of the chain from `first` to the list and makes its end the
// list's last symbol, the end AppendSymbols would walk to: FALSE when the
// chain does not end within the step limit.
bool IndexChain(TypeModel* m, DeclList* list, SymTok first) {
  SymTok tok = first;
  // The step limit keeps a chain that loops back on itself from running for good. A false return
  // leaves list partly filled, so both callers then throw it away.
  for (UINT32 steps = m->StepLimit(); steps; --steps) {
    SymRecord* r = m->GetSymbol(tok);
    if (!r) return false;
    list->names.emplace(NameHash(m, r->name), r->name);
    list->last = tok;
    if (!m->GetSymbol(r->next)) return true;
    tok = r->next;
  }
  return false;
}

// The kept list that starts at `first`, made when it is missing or when its
// last symbol no longer ends it; null when the chain has no end (the callers
// then walk it).
DeclList* KeptList(ScriptParse* ctx, SymTok first) {
  TypeModel* m = ctx->model;
  auto found = ctx->lists->find(first);
  // The entry is reused while its last symbol still has no follower. Had something else linked
  // symbols behind it, names would lack them, so the entry is dropped and built again from the
  // chain.
  if (found != ctx->lists->end()) {
    const SymRecord* last = m->GetSymbol(found->second.last);
    if (last && !m->GetSymbol(last->next)) return &found->second;
    ctx->lists->erase(found);
  }
  DeclList made;
  if (!m->GetSymbol(first) || !IndexChain(m, &made, first)) return nullptr;
  // The pointer stays good when other lists are added, because an unordered_map does not move its
  // elements on a rehash; erasing the entry ends it.
  return &ctx->lists->insert_or_assign(first, std::move(made)).first->second;
}

// Whether a symbol of the list has the name (FindInChain's test).
bool ListHasName(TypeModel* m, const DeclList& list, SymStr name) {
  const auto [from, to] = list.names.equal_range(NameHash(m, name));
  for (auto it = from; it != to; ++it)
    if (m->SameName(it->second, name)) return true;
  return false;
}

}  // namespace

INT32 ReadToken(ScriptParse* ctx, UINT32* value) {
  *value = 0;
  return ctx->reader->NextToken(value);
}

void SyntaxError(ScriptParse* ctx) { ctx->reader->Error("Syntax error"); }

void StackOverflow(ScriptParse* ctx) { ctx->reader->Error("Parser stack overflow"); }

BOOL IncludeSource(ScriptParse* ctx, UINT32 stringId) { return ctx->reader->OpenInclude(stringId); }

void OpenDocumentationSource(ScriptParse* ctx, UINT32 stringId) { ctx->reader->OpenDocSource(stringId); }

// The value arrives as a raw parser word: a float constant is handed on as it is, an integer one
// is reread as signed, so 0xFFFFFFFF becomes -1.
void NewConstant(ScriptParse* ctx, SymStr name, UINT32 value, BOOL isFloat) {
  SymTok sym = isFloat ? ctx->model->NewConstFloat(name, value)
                       : ctx->model->NewConstInt(name, static_cast<INT32>(value));
  ctx->model->DocumentSymbol(sym, ctx->reader);
}

// The attribute's value is kept as a name holding the text of the folded expression: 2 + 3 gives
// "5", 1.5 gives "1.500000". An expression that is not constant is reported by ConstantText, and
// the attribute is still made, with empty text. The buffer limits the text to 255 characters.
SymTok NewValuedAttr(ScriptParse* ctx, SymStr name, UINT32 expression) {
  CHAR text[256];
  ctx->tree->ConstantText(WordNode(expression), text, sizeof(text));
  return ctx->model->NewAttr(name, ctx->model->AddName(text));
}

void SameTypedef(ScriptParse* ctx, SymTok attrs, SymTok typedefSym, SymTok type, INT32 form) {
  if (!ctx->model->TypedefMatches(typedefSym, type, form)) {
    ctx->reader->Error("redefinition of typedef is not benign");
    return;
  }
  ctx->model->AppendAttrs(typedefSym, attrs);
}

void TypedefFromField(ScriptParse* ctx, SymTok attrs, SymTok fields) {
  SymTok sym = fields ? ctx->model->TypedefFromField(fields) : 0;
  if (!sym) {
    ctx->reader->Error("Unable to create typedef");
    return;
  }
  ctx->model->AppendAttrs(sym, attrs);
}

SymTok NewEnum(ScriptParse* ctx, SymStr name, SymTok attrs) {
  SymTok sym = ctx->model->NewEnum(name);
  ctx->model->DocumentSymbol(sym, ctx->reader);
  ctx->model->AppendAttrs(sym, attrs);
  return sym;
}

SymTok NewEnumField(ScriptParse* ctx, SymTok attrs, SymStr name, BOOL counted, INT32 value) {
  SymTok sym = ctx->model->NewEnumField(name, counted, value);
  ctx->model->DocumentSymbol(sym, ctx->reader);
  ctx->model->AppendAttrs(sym, attrs);
  return sym;
}

// The name was read as a constant: it already names an enumerator or an
// integer constant.
SymTok EnumFieldDefined(ScriptParse* ctx) {
  ctx->reader->Error("enum field multiply defined or syntax error");
  return 0;
}

// Folds the expression in place. One that does not come down to an integer is reported and counts
// as 0, so the caller cannot tell a failure from a real 0.
INT32 ConstantValue(ScriptParse* ctx, UINT32 expression) {
  return ctx->tree->ConstantValue(WordNode(expression));
}

SymTok StructFromType(ScriptParse* ctx, SymTok type) {
  SymTok sym = ctx->model->StructFromType(type);
  if (!sym) {
    ctx->reader->Error("struct name cannot be existing type name");
    return 0;
  }
  ctx->model->DocumentSymbol(sym, ctx->reader);
  return sym;
}

SymTok NewStruct(ScriptParse* ctx, SymStr name) {
  SymTok sym = ctx->model->NewStruct(name);
  ctx->model->DocumentSymbol(sym, ctx->reader);
  return sym;
}

SymTok CompleteStruct(ScriptParse* ctx, SymTok structSym, SymTok attrs, SymTok fields) {
  // A 0 can stand for a struct whose name was refused and reported earlier, so no second message
  // is raised.
  if (!structSym) return 0;
  BOOL tooLarge = FALSE;
  if (!ctx->model->CompleteStruct(structSym, fields, &tooLarge)) {
    ctx->reader->Error(tooLarge ? "declaration too large" : "struct is multiply defined");
    return 0;
  }
  ctx->model->AppendAttrs(structSym, attrs);
  return structSym;
}

SymTok AppendUnique(ScriptParse* ctx, SymTok list, SymTok item, const CHAR* what) {
  TypeModel* m = ctx->model;
  // The kept list needs a list to file it under and an item to add; otherwise, or when the chain
  // has no end, kept is null and the model walks the chain itself.
  DeclList* kept = list && item && ctx->lists ? KeptList(ctx, list) : nullptr;
  const SymRecord* r = m->GetSymbol(item);
  const bool named = r && (r->tag == scTagField || r->tag == scTagMethod);
  // A duplicate is reported but still linked below, so the list keeps its shape and parsing goes
  // on.
  if (named && (kept ? ListHasName(m, *kept, r->name) : m->FindInChain(list, r->name) != 0)) {
    const SymStr name = r->name;
    if (what)
      ErrorNamed(ctx, "%s '%s' is multiply defined", what, name);
    else
      ErrorNamed(ctx, "%s '%s' is multiply defined", r->tag == scTagMethod ? "method" : "field", name);
  }
  if (!kept) return m->AppendSymbols(list, item);
  // The item may be a chain of its own, so it is indexed up to its end: with a, b kept and c, d
  // added, last moves from b to d and names gains c and d. If that fails, the half-updated entry
  // is erased and the next call starts from the chain again.
  if (m->LinkAfter(kept->last, item) && !IndexChain(m, kept, item)) ctx->lists->erase(list);
  return list;
}

SymTok CompleteFields(ScriptParse* ctx, SymTok type, SymTok declarators, SymTok attrs) {
  BOOL tooLarge = FALSE;
  if (!ctx->model->CompleteFields(type, declarators, attrs, FALSE, &tooLarge)) {
    ctx->reader->Error(tooLarge ? "declaration too large" : "Cannot use an object as a field");
    return 0;
  }
  ctx->model->DocumentSymbol(declarators, ctx->reader);
  return declarators;
}

SymTok CompleteParameter(ScriptParse* ctx, SymTok type, SymTok declarator) {
  BOOL tooLarge = FALSE;
  if (!ctx->model->CompleteFields(type, declarator, 0, TRUE, &tooLarge)) {
    ctx->reader->Error(tooLarge ? "declaration too large" : "Cannot pass classes or structs by value");
    return 0;
  }
  ctx->model->DocumentSymbol(declarator, ctx->reader);
  return declarator;
}

SymTok SetCurrentClass(ScriptParse* ctx, SymTok type) {
  SymTok sym = ctx->model->SetCurrentClass(type);
  if (!sym) {
    ctx->reader->Error("class name cannot be existing type name");
    return 0;
  }
  ctx->model->DocumentSymbol(sym, ctx->reader);
  return sym;
}

SymTok NewClass(ScriptParse* ctx, SymStr name) {
  SymTok pointerType = 0;
  SymTok sym = ctx->model->NewClass(name, &pointerType);
  ctx->model->DocumentSymbol(sym, ctx->reader);
  return sym;
}

SymTok DefineClass(ScriptParse* ctx, SymTok cls, SymTok superType, SymTok attrs, SymTok members) {
  if (!cls) return 0;
  // Starts as an empty string so that Error gets a terminated text even if the model fails without
  // writing a message.
  CHAR message[256] = "";
  if (!ctx->model->DefineClass(cls, superType, members, ctx->reader, message)) {
    ctx->reader->Error(message);
    return 0;
  }
  ctx->model->AppendAttrs(cls, attrs);
  return cls;
}

SymTok NewUuid(ScriptParse* ctx) { return ctx->model->NewUuid(ctx->reader->uuid); }

SymTok NewFriend(ScriptParse* ctx, SymTok type) {
  SymTok sym = ctx->model->NewFriend(type);
  if (!sym) ctx->reader->Error("friend must be a class type");
  return sym;
}

SymTok NewMethod(ScriptParse* ctx, SymStr name, SymTok returnType, UINT32 kind) {
  SymTok sym = ctx->model->NewMethod(name, returnType, kind);
  ctx->model->DocumentSymbol(sym, ctx->reader);
  return sym;
}

BOOL KindAllowed(ScriptParse* ctx, const CHAR* message) {
  if (!InScript(ctx)) return TRUE;
  ctx->reader->Error(message);
  return FALSE;
}

// A size failure is reported, yet the method is still returned and becomes the reader's
// lastMethod, so the parse goes on with it.
SymTok DefineMethod(ScriptParse* ctx, SymTok method, SymTok args, UINT32 body) {
  if (!ctx->model->DefineMethod(method, args, body, ctx->reader)) ctx->reader->Error("declaration too large");
  ctx->reader->lastMethod = method;
  return method;
}

UINT32 NewBlockNode(ScriptParse* ctx, SymTok decls, UINT32 statements, BOOL withRecord) {
  BOOL tooLarge = FALSE;
  // Without a record the block gets token 0, and the semantic walk then keeps the enclosing scope
  // for the names inside it.
  SymTok record = withRecord ? ctx->model->NewBlock(decls, &tooLarge) : 0;
  if (tooLarge) ctx->reader->Error("declaration too large");
  return NodeWord(ctx->tree->NewBlock(record, WordNode(statements), Pos(ctx)));
}

// The list's last statement is remembered, so that a long body is not
// walked again for every statement appended to it.
UINT32 AppendStatement(ScriptParse* ctx, UINT32 list, UINT32 statement) {
  // If one side is 0 the other is the result, so the first statement becomes the list itself.
  if (!list || !statement) return list ? list : statement;
  // With s1 and s2 linked, appending s3 starts at s2. Once another list, such as a nested block's,
  // has been appended to, the head no longer matches and the outer list is walked from its start
  // one time.
  const UINT32 from = list == ctx->listHead && ctx->listTail ? ctx->listTail : list;
  ctx->tree->AppendNode(WordNode(from), WordNode(statement));
  ctx->listHead = list;
  ctx->listTail = statement;
  return list;
}

UINT32 Binop(ScriptParse* ctx, INT32 op, UINT32 left, UINT32 right) {
  return NodeWord(ctx->tree->NewBinop(op, WordNode(left), WordNode(right), Pos(ctx)));
}

SymTok NewArgs(ScriptParse* ctx, SymTok params) {
  BOOL tooLarge = FALSE;
  SymTok args = ctx->model->NewArgs(params, &tooLarge);
  if (tooLarge) ctx->reader->Error("declaration too large");
  return args;
}
