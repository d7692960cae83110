// The grammar actions of ScriptGrammar.y that do more than build one node:
// declarations through the type model, with the parser's messages, and the
// token source. Values are the parser's 32-bit words (ParseTree.h: NodeWord,
// WordNode).
#pragma once

#include <cstddef>
#include <unordered_map>

#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"

// A declaration list the grammar builds (members, fields, locals,
// parameters), kept by AppendUnique under the list's first symbol: its last
// symbol and the names of its symbols, so that neither the append nor the
// duplicate check walks the whole list again for each declaration.
struct DeclList {
  SymTok last = 0;
  std::unordered_multimap<size_t, SymStr> names;  // by the hash of the name's text
};

// The declaration lists of one parse, by their first symbol.
using DeclLists = std::unordered_map<SymTok, DeclList>;

// What the generated parser works with during one parse.
struct ScriptParse {
  ScriptParser* parser;
  SourceReader* reader;
  TypeModel* model;
  ParseTree* tree;
  UINT32 listHead;  // the statement list appended to last, and its last statement
  UINT32 listTail;
  DeclLists* lists;  // or null: AppendUnique walks the lists
};

// The token source and the parser's own reports.
INT32 ReadToken(ScriptParse* ctx, UINT32* value);
void SyntaxError(ScriptParse* ctx);
void StackOverflow(ScriptParse* ctx);
inline UINT32 Pos(ScriptParse* ctx) { return ctx->reader->position; }
inline BOOL InScript(ScriptParse* ctx) { return ctx->reader->IsScript(); }
inline SymTok BaseType(ScriptParse* ctx, INT32 slot) { return ctx->model->baseTypes[slot]; }

// Directives.
BOOL IncludeSource(ScriptParse* ctx, UINT32 stringId);  // FALSE ends the parse (reported)
// The sourcefile directive: a documentation source, opened in documentation
// mode only (a failure is reported and the parse goes on).
void OpenDocumentationSource(ScriptParse* ctx, UINT32 stringId);

// Declarations; each reports its failure through the reader.
void NewConstant(ScriptParse* ctx, SymStr name, UINT32 value, BOOL isFloat);
SymTok NewValuedAttr(ScriptParse* ctx, SymStr name, UINT32 expression);
void SameTypedef(ScriptParse* ctx, SymTok attrs, SymTok typedefSym, SymTok type, INT32 form);
void TypedefFromField(ScriptParse* ctx, SymTok attrs, SymTok fields);
SymTok NewEnum(ScriptParse* ctx, SymStr name, SymTok attrs);
SymTok NewEnumField(ScriptParse* ctx, SymTok attrs, SymStr name, BOOL counted, INT32 value);
SymTok EnumFieldDefined(ScriptParse* ctx);
INT32 ConstantValue(ScriptParse* ctx, UINT32 expression);
SymTok StructFromType(ScriptParse* ctx, SymTok type);
SymTok NewStruct(ScriptParse* ctx, SymStr name);
SymTok CompleteStruct(ScriptParse* ctx, SymTok structSym, SymTok attrs, SymTok fields);
// Appends item to list; when item's name already occurs in the list:
// "<what> '%s' is multiply defined" (members: what is null, and the word is
// "method" for a method, "field" for a field; other members are not named).
SymTok AppendUnique(ScriptParse* ctx, SymTok list, SymTok item, const CHAR* what);
SymTok CompleteFields(ScriptParse* ctx, SymTok type, SymTok declarators, SymTok attrs);
SymTok CompleteParameter(ScriptParse* ctx, SymTok type, SymTok declarator);
SymTok SetCurrentClass(ScriptParse* ctx, SymTok type);
SymTok NewClass(ScriptParse* ctx, SymStr name);
SymTok NewArgs(ScriptParse* ctx, SymTok params);
SymTok DefineClass(ScriptParse* ctx, SymTok cls, SymTok superType, SymTok attrs, SymTok members);
SymTok NewUuid(ScriptParse* ctx);
SymTok NewFriend(ScriptParse* ctx, SymTok type);
SymTok NewMethod(ScriptParse* ctx, SymStr name, SymTok returnType, UINT32 kind);
// A method kind a script refuses reports message there and answers FALSE.
BOOL KindAllowed(ScriptParse* ctx, const CHAR* message);
SymTok DefineMethod(ScriptParse* ctx, SymTok method, SymTok args, UINT32 body);

// Statements and expressions.
UINT32 NewBlockNode(ScriptParse* ctx, SymTok decls, UINT32 statements, BOOL withRecord);
UINT32 AppendStatement(ScriptParse* ctx, UINT32 list, UINT32 statement);
UINT32 Binop(ScriptParse* ctx, INT32 op, UINT32 left, UINT32 right);
