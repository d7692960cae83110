/* The grammar of the script language and of the engine's declaration files,
   with the actions that declare symbols through the type model and build
   method bodies as parse trees. bison turns it into ScriptGrammar.cpp.

   Token numbers are those of scTokens.h (the tree stores them; a test
   compares the two tables). Semantic values are 32-bit words: symbol
   tokens, names, tree nodes (low addresses), operator tokens, constants.
   The parse runs on the ScriptParser's own stacks: no allocation, and a
   push beyond its depth reports "Parser stack overflow". bison's own texts
   never reach the user. The one conflict is the dangling else, resolved by
   shifting: an else belongs to the nearest if. */

%code top {
/* The stacks never grow, so the skeleton's label for exhausted memory is
   never jumped to. */
#pragma GCC diagnostic ignored "-Wunused-label"
}

%code requires {
#include "generic/Types.h"
struct ScriptParse;
}

%code {
#include "core/kernel/exSys.h"
#include "script/ScriptGrammarActions.h"

/* The parse runs on the ScriptParser's stacks (the initial action below
   moves it there from bison's own arrays of the compile's depth, which stay
   unused), and they never grow: a push beyond their depth reports the
   overflow and ends the parse (result 1). Nothing is allocated. */
#define yyoverflow(message, states, statesBytes, values, valuesBytes, size) \
  StackOverflow(ctx)
#define YYINITDEPTH 150
#define YYMAXDEPTH 150
#define YYSTACK_USE_ALLOCA 0

static int sglex(UINT32* value, ScriptParse* ctx) { return ReadToken(ctx, value); }
/* bison's own texts never reach the user: every syntax error reads alike. */
static void sgerror(ScriptParse* ctx, const char*) { SyntaxError(ctx); }
}

%define api.pure full
%define api.value.type {UINT32}
%define api.token.prefix {PT_}
%define api.prefix {sg}
%param {ScriptParse* ctx}
%expect 1
%initial-action {
  /* Run on the parser's stacks of depth + 1 entries. */
  yyss = yyssp = reinterpret_cast<yy_state_t*>(ctx->parser->states);
  yyvs = yyvsp = ctx->parser->values;
  yystacksize = ctx->parser->depth + 1;
}

%token ERROR_TOKEN 256
%token IDENTIFIER 257 TYPE_NAME 258 INTEGER_CONSTANT 259 FLOAT_CONSTANT 260 STRING_CONSTANT 261
%token MUL_ASSIGN 262 DIV_ASSIGN 263 MOD_ASSIGN 264 ADD_ASSIGN 265 SUB_ASSIGN 266
%token SHL_ASSIGN 267 SHR_ASSIGN 268 USHR_ASSIGN 269 AND_ASSIGN 270 XOR_ASSIGN 271 OR_ASSIGN 272
%token ATTR 273 BOOLEAN 274 BREAK 275 CASE 276 CLASS 277 CONST 278 CONTINUE 279 DEFAULT 280
%token DO 281 ELSE 282 ENUM 283 FINAL 284 FLOAT 285 FOR 286 FRIEND 287 IF 288 IMPORT 289
%token INCLUDE 290 INLINE 291 INSTANCEOF 292 INT16 293 INT32 294 INT8 295 INTERFACE 296
%token NONVIRTUAL 297 NULL_ 298
%token DEC 299 EQ 300 GE 301 INC 302 AND_AND 303 LE 304 OR_OR 305 NE 306 SHL 307 SHR 308 USHR 309
%token PRIVATE 310 PROTECTED 311 PUBLIC 312 RETURN 313 SIZEOF 314 SOURCEFILE 315 STATIC 316
%token STRING 317 STRUCT 318 SUPER 319 SWITCH 320 THIS 321 TYPEDEF 322 UINT16 323 UINT32 324
%token UINT8 325 UUID 326 VIRTUAL 327 VOID 328 WHILE 329

%start program

%%

/* Top level */

/* A source without declarations (empty, or only comments) compiles to nothing. */
program
  : %empty
  | method
  | declarations
  | imports declarations
  ;

imports
  : import
  | imports import
  ;

/* Imports are read and have no effect. */
import
  : IMPORT package_name ';'
  | IMPORT package_name '.' '*' ';'
  ;

package_name
  : TYPE_NAME
  | IDENTIFIER
  ;

declarations
  : declaration
  | declarations declaration
  ;

declaration
  : class
  | struct
  | enum
  | typedef
  | constant
  | include_directive
  | sourcefile_directive
  | empty_declaration
  ;

empty_declaration
  : ';'
  ;

include_directive
  : '#' INCLUDE STRING_CONSTANT         { if (!IncludeSource(ctx, $3)) YYABORT; }
  ;

/* In documentation mode the reader opens the named source for comments;
   otherwise the directive is read and does nothing. */
sourcefile_directive
  : SOURCEFILE '(' STRING_CONSTANT ')'  { OpenDocumentationSource(ctx, $3); }
  ;

constant
  : CONST FLOAT IDENTIFIER '=' '-' FLOAT_CONSTANT ';'    { NewConstant(ctx, $3, $6 ^ 0x80000000u, TRUE); }
  | CONST FLOAT IDENTIFIER '=' FLOAT_CONSTANT ';'        { NewConstant(ctx, $3, $5, TRUE); }
  | CONST INT32 IDENTIFIER '=' '-' INTEGER_CONSTANT ';'  { NewConstant(ctx, $3, 0u - $6, FALSE); }
  | CONST INT32 IDENTIFIER '=' INTEGER_CONSTANT ';'      { NewConstant(ctx, $3, $5, FALSE); }
  ;

/* Types, attributes and data declarations */

type
  : STRING   { $$ = BaseType(ctx, scBtString); }
  | VOID     { $$ = BaseType(ctx, scBtVoid); }
  | FLOAT    { $$ = BaseType(ctx, scBtFloat); }
  | UINT32   { $$ = BaseType(ctx, scBtUInt32); }
  | INT32    { $$ = BaseType(ctx, scBtInt32); }
  | UINT16   { $$ = BaseType(ctx, scBtUInt16); }
  | INT16    { $$ = BaseType(ctx, scBtInt16); }
  | UINT8    { $$ = BaseType(ctx, scBtUInt8); }
  | INT8     { $$ = BaseType(ctx, scBtInt8); }
  | BOOLEAN  { $$ = BaseType(ctx, scBtBoolean); }
  | TYPE_NAME
  ;

attributes_opt
  : %empty                          { $$ = 0; }
  | ATTR '(' attribute_list ')'     { $$ = $3; }
  ;

attribute_list
  : attribute
  | attribute_list ',' attribute    { $$ = ctx->model->AppendSymbols($1, $3); }
  | '(' attribute_list ')'          { $$ = $2; }
  ;

attribute
  : IDENTIFIER                              { $$ = ctx->model->NewAttr($1, 0); }
  | IDENTIFIER '=' constant_expression      { $$ = NewValuedAttr(ctx, $1, $3); }
  ;

/* A typedef's field declaration carries no attributes of its own (making
   the typedef drops them): an "attr" after "typedef" belongs to the head,
   which keeps the grammar free of a second conflict. */
typedef
  : typedef_head type TYPE_NAME                                 { SameTypedef(ctx, $1, $3, $2, 0); }
  | typedef_head type TYPE_NAME '[' constant_expression ']'     { SameTypedef(ctx, $1, $3, $2, 2); }
  | typedef_head type '*' TYPE_NAME                             { SameTypedef(ctx, $1, $4, $2, 1); }
  | typedef_head plain_field_declaration                        { TypedefFromField(ctx, $1, $2); }
  ;

typedef_head
  : TYPEDEF                                 { $$ = 0; }
  | TYPEDEF ATTR '(' attribute_list ')'     { $$ = $4; }
  ;

enum
  : enum_head '{' enumerators '}'   { ctx->model->CompleteEnum($1, $3); $$ = $1; }
  ;

enum_head
  : ENUM IDENTIFIER attributes_opt  { $$ = NewEnum(ctx, $2, $3); }
  ;

enumerators
  : enumerator
  | enumerators ',' enumerator      { $$ = ctx->model->AppendSymbols($1, $3); }
  ;

enumerator
  : attributes_opt IDENTIFIER                                     { $$ = NewEnumField(ctx, $1, $2, TRUE, 0); }
  | attributes_opt IDENTIFIER '=' constant_expression             { $$ = NewEnumField(ctx, $1, $2, FALSE, ConstantValue(ctx, $4)); }
  | attributes_opt INTEGER_CONSTANT                               { $$ = EnumFieldDefined(ctx); }
  | attributes_opt INTEGER_CONSTANT '=' constant_expression       { $$ = EnumFieldDefined(ctx); }
  ;

struct
  : struct_head attributes_opt '{' field_declarations '}'  { $$ = CompleteStruct(ctx, $1, $2, $4); }
  | struct_head ';'                                        { ctx->model->ForgetPosition($1); }
  ;

struct_head
  : STRUCT TYPE_NAME    { $$ = StructFromType(ctx, $2); }
  | STRUCT IDENTIFIER   { $$ = NewStruct(ctx, $2); }
  ;

field_declarations
  : field_declaration
  | field_declarations field_declaration   { $$ = AppendUnique(ctx, $1, $2, "field"); }
  ;

field_declaration
  : plain_field_declaration
  | ATTR '(' attribute_list ')' type declarators ';'  { $$ = CompleteFields(ctx, $5, $6, $3); }
  ;

plain_field_declaration
  : type declarators ';'  { $$ = CompleteFields(ctx, $1, $2, 0); }
  ;

declarators
  : declarator
  | declarators ',' declarator  { $$ = AppendUnique(ctx, $1, $3, "field"); }
  ;

declarator
  : IDENTIFIER                              { $$ = ctx->model->NewField($1); }
  | IDENTIFIER '[' constant_expression ']'  { $$ = ctx->model->NewArrayField($1, static_cast<UINT32>(ConstantValue(ctx, $3))); }
  | '*' IDENTIFIER                          { $$ = ctx->model->NewPointerField($2); }
  ;

/* Classes and methods */

class
  : class_head ':' TYPE_NAME attributes_opt class_body          { $$ = DefineClass(ctx, $1, $3, $4, $5); }
  | class_head ':' PUBLIC TYPE_NAME attributes_opt class_body   { $$ = DefineClass(ctx, $1, $4, $5, $6); }
  | class_head attributes_opt class_body                        { $$ = DefineClass(ctx, $1, 0, $2, $3); }
  | class_head ';'                                              { ctx->model->ForgetPosition($1); }
  ;

class_head
  : CLASS TYPE_NAME   { $$ = SetCurrentClass(ctx, $2); }
  | CLASS IDENTIFIER  { $$ = NewClass(ctx, $2); }
  ;

class_body
  : '{' '}'                       { $$ = 0; }
  | '{' uuid_clause '}'           { $$ = $2; }
  | '{' uuid_clause members '}'   { $$ = ctx->model->AppendSymbols($2, $3); }
  | '{' members '}'               { $$ = $2; }
  ;

uuid_clause
  : UUID  { $$ = NewUuid(ctx); }
  ;

members
  : member
  | members member  { $$ = AppendUnique(ctx, $1, $2, nullptr); }
  ;

member
  : access_label member_declaration  { ctx->model->SetAccess($2, static_cast<INT32>($1)); $$ = $2; }
  | member_declaration
  ;

access_label
  : PUBLIC ':'      { $$ = PT_PUBLIC; }
  | PROTECTED ':'   { $$ = PT_PROTECTED; }
  | PRIVATE ':'     { $$ = PT_PRIVATE; }
  ;

member_declaration
  : method
  | field_declaration
  | friend
  ;

friend
  : FRIEND CLASS TYPE_NAME ';'  { $$ = NewFriend(ctx, $3); }
  ;

method
  : method_head parameters block      { $$ = DefineMethod(ctx, $1, $2, $3); }
  | method_head parameters ';'        { $$ = DefineMethod(ctx, $1, $2, 0); }
  | method_head parameters block ';'  { $$ = DefineMethod(ctx, $1, $2, $3); }
  ;

method_head
  : type IDENTIFIER                   { $$ = NewMethod(ctx, $2, $1, InScript(ctx) ? 0 : 3); }
  | FINAL type IDENTIFIER             { $$ = NewMethod(ctx, $3, $2, InScript(ctx) ? 4 : 7); }
  | method_modifiers type IDENTIFIER  { $$ = NewMethod(ctx, $3, $2, $1); }
  ;

method_modifiers
  : method_kind
  | method_kind FINAL   { $$ = $1 + 4; }
  | FINAL method_kind   { $$ = $2 + 4; }
  ;

method_kind
  : VIRTUAL     { $$ = 0; }
  | INLINE      { $$ = 1; if (!KindAllowed(ctx, "inline methods not supported")) YYABORT; }
  | STATIC      { $$ = 2; KindAllowed(ctx, "static methods not supported"); }
  | NONVIRTUAL  { $$ = 3; KindAllowed(ctx, "nonvirtual methods not supported"); }
  ;

parameters
  : '(' ')'                   { $$ = NewArgs(ctx, 0); }
  | '(' VOID ')'              { $$ = NewArgs(ctx, 0); }
  | '(' parameter_list ')'    { $$ = NewArgs(ctx, $2); }
  ;

parameter_list
  : parameter
  | parameter_list ',' parameter  { $$ = AppendUnique(ctx, $1, $3, "parameter"); }
  ;

parameter
  : type declarator           { $$ = CompleteParameter(ctx, $1, $2); }
  | CONST type declarator     { $$ = CompleteParameter(ctx, $2, $3); }
  ;

/* Statements */

block
  : '{' '}'                                     { $$ = NewBlockNode(ctx, 0, 0, FALSE); }
  | '{' statements '}'                          { $$ = NewBlockNode(ctx, 0, $2, TRUE); }
  | '{' local_declarations '}'                  { $$ = NewBlockNode(ctx, $2, 0, TRUE); }
  | '{' local_declarations statements '}'       { $$ = NewBlockNode(ctx, $2, $3, TRUE); }
  ;

local_declarations
  : field_declarations
  ;

statements
  : statement
  | statements statement  { $$ = AppendStatement(ctx, $1, $2); }
  ;

statement
  : expression_item ';'   { $$ = NodeWord(ctx->tree->NewStatement(WordNode($1), Pos(ctx))); }
  | include_directive     { $$ = 0; }
  | empty_declaration     { $$ = 0; }
  | labeled_statement
  | selection_statement
  | iteration_statement
  | jump_statement
  | block
  ;

labeled_statement
  : DEFAULT ':' statement                     { $$ = NodeWord(ctx->tree->NewDefault(WordNode($3), Pos(ctx))); }
  | CASE constant_expression ':' statement    { $$ = NodeWord(ctx->tree->NewCase(ConstantValue(ctx, $2), WordNode($4), Pos(ctx))); }
  | IDENTIFIER ':' statement                  { $$ = NodeWord(ctx->tree->NewLabel($1, WordNode($3), Pos(ctx))); }
  ;

selection_statement
  : IF '(' expression ')' statement                   { $$ = NodeWord(ctx->tree->NewIfElse(WordNode($3), WordNode($5), nullptr, Pos(ctx))); }
  | IF '(' expression ')' statement ELSE statement    { $$ = NodeWord(ctx->tree->NewIfElse(WordNode($3), WordNode($5), WordNode($7), Pos(ctx))); }
  | SWITCH '(' expression ')' block                   { $$ = NodeWord(ctx->tree->NewSwitch(WordNode($3), WordNode($5), Pos(ctx))); }
  ;

iteration_statement
  : FOR '(' for_init for_test ')' statement                 { $$ = NodeWord(ctx->tree->NewFor(WordNode($3), WordNode($4), nullptr, WordNode($6), Pos(ctx))); }
  | FOR '(' for_init for_test for_increment ')' statement   { $$ = NodeWord(ctx->tree->NewFor(WordNode($3), WordNode($4), WordNode($5), WordNode($7), Pos(ctx))); }
  | DO statement WHILE '(' expression ')' ';'               { $$ = NodeWord(ctx->tree->NewUntil(WordNode($5), WordNode($2), Pos(ctx))); }
  | WHILE '(' expression ')' statement                      { $$ = NodeWord(ctx->tree->NewWhile(WordNode($3), WordNode($5), Pos(ctx))); }
  ;

for_init
  : ';'                   { $$ = 0; }
  | expression_list ';'
  ;

for_test
  : ';'                   { $$ = 0; }
  | expression ';'
  ;

for_increment
  : expression_list
  ;

jump_statement
  : RETURN ';'              { $$ = NodeWord(ctx->tree->NewReturn(nullptr, Pos(ctx))); }
  | RETURN expression ';'   { $$ = NodeWord(ctx->tree->NewReturn(WordNode($2), Pos(ctx))); }
  | CONTINUE ';'            { $$ = NodeWord(ctx->tree->NewContinue(Pos(ctx))); }
  | BREAK ';'               { $$ = NodeWord(ctx->tree->NewBreak(Pos(ctx))); }
  ;

expression_list
  : expression_item                       { $$ = NodeWord(ctx->tree->NewStatementListItem(WordNode($1), nullptr, Pos(ctx))); }
  | expression_list ',' expression_item   { $$ = NodeWord(ctx->tree->NewStatementListItem(WordNode($3), WordNode($1), Pos(ctx))); }
  ;

expression_item
  : expression
  ;

/* Expressions, loosest first: two-operand operators associate to the
   left, assignment and ?: to the right. */

expression
  : assignment
  ;

assignment
  : conditional
  | unary assignment_operator assignment  { $$ = NodeWord(ctx->tree->NewAssign(static_cast<INT32>($2), WordNode($1), WordNode($3), Pos(ctx))); }
  ;

assignment_operator
  : '='           { $$ = '='; }
  | MUL_ASSIGN    { $$ = PT_MUL_ASSIGN; }
  | DIV_ASSIGN    { $$ = PT_DIV_ASSIGN; }
  | MOD_ASSIGN    { $$ = PT_MOD_ASSIGN; }
  | ADD_ASSIGN    { $$ = PT_ADD_ASSIGN; }
  | SUB_ASSIGN    { $$ = PT_SUB_ASSIGN; }
  | SHL_ASSIGN    { $$ = PT_SHL_ASSIGN; }
  | SHR_ASSIGN    { $$ = PT_SHR_ASSIGN; }
  | USHR_ASSIGN   { $$ = PT_USHR_ASSIGN; }
  | AND_ASSIGN    { $$ = PT_AND_ASSIGN; }
  | XOR_ASSIGN    { $$ = PT_XOR_ASSIGN; }
  | OR_ASSIGN     { $$ = PT_OR_ASSIGN; }
  ;

conditional
  : logical_or
  | logical_or '?' expression ':' conditional  { $$ = NodeWord(ctx->tree->NewIfElse(WordNode($1), WordNode($3), WordNode($5), Pos(ctx))); }
  ;

constant_expression
  : conditional
  ;

logical_or
  : logical_and
  | logical_or OR_OR logical_and        { $$ = Binop(ctx, PT_OR_OR, $1, $3); }
  ;

logical_and
  : inclusive_or
  | logical_and AND_AND inclusive_or    { $$ = Binop(ctx, PT_AND_AND, $1, $3); }
  ;

inclusive_or
  : exclusive_or
  | inclusive_or '|' exclusive_or       { $$ = Binop(ctx, '|', $1, $3); }
  ;

exclusive_or
  : and_expression
  | exclusive_or '^' and_expression     { $$ = Binop(ctx, '^', $1, $3); }
  ;

and_expression
  : equality
  | and_expression '&' equality         { $$ = Binop(ctx, '&', $1, $3); }
  ;

equality
  : relational
  | equality EQ relational              { $$ = Binop(ctx, PT_EQ, $1, $3); }
  | equality NE relational              { $$ = Binop(ctx, PT_NE, $1, $3); }
  ;

relational
  : shift
  | relational '<' shift                { $$ = Binop(ctx, '<', $1, $3); }
  | relational '>' shift                { $$ = Binop(ctx, '>', $1, $3); }
  | relational LE shift                 { $$ = Binop(ctx, PT_LE, $1, $3); }
  | relational GE shift                 { $$ = Binop(ctx, PT_GE, $1, $3); }
  | relational INSTANCEOF type          { $$ = NodeWord(ctx->tree->NewIsa($3, WordNode($1), Pos(ctx))); }
  ;

shift
  : additive
  | shift SHL additive                  { $$ = Binop(ctx, PT_SHL, $1, $3); }
  | shift SHR additive                  { $$ = Binop(ctx, PT_SHR, $1, $3); }
  | shift USHR additive                 { $$ = Binop(ctx, PT_USHR, $1, $3); }
  ;

additive
  : multiplicative
  | additive '+' multiplicative         { $$ = Binop(ctx, '+', $1, $3); }
  | additive '-' multiplicative         { $$ = Binop(ctx, '-', $1, $3); }
  ;

multiplicative
  : cast_expression
  | multiplicative '*' cast_expression  { $$ = Binop(ctx, '*', $1, $3); }
  | multiplicative '/' cast_expression  { $$ = Binop(ctx, '/', $1, $3); }
  | multiplicative '%' cast_expression  { $$ = Binop(ctx, '%', $1, $3); }
  ;

cast_expression
  : unary
  | '(' type ')' cast_expression        { $$ = NodeWord(ctx->tree->NewCast($2, WordNode($4), Pos(ctx))); }
  ;

unary
  : postfix
  | unary_operator cast_expression      { $$ = NodeWord(ctx->tree->NewUniOp(static_cast<INT32>($1), WordNode($2), Pos(ctx))); }
  | DEC unary                           { $$ = NodeWord(ctx->tree->NewUniOp(PT_DEC, WordNode($2), Pos(ctx))); }
  | INC unary                           { $$ = NodeWord(ctx->tree->NewUniOp(PT_INC, WordNode($2), Pos(ctx))); }
  ;

unary_operator
  : '!'   { $$ = '!'; }
  | '~'   { $$ = '~'; }
  | '-'   { $$ = '-'; }
  | '+'   { $$ = '+'; }
  | '*'   { $$ = '*'; }
  | '&'   { $$ = '&'; }
  ;

postfix
  : reference
  | postfix DEC   { $$ = NodeWord(ctx->tree->NewUniPostOp(PT_DEC, WordNode($1), Pos(ctx))); }
  | postfix INC   { $$ = NodeWord(ctx->tree->NewUniPostOp(PT_INC, WordNode($1), Pos(ctx))); }
  ;

reference
  : primary
  | identifier_reference
  ;

identifier_reference
  : IDENTIFIER    { $$ = NodeWord(ctx->tree->NewQualid(nullptr, $1, Pos(ctx))); }
  ;

primary
  : keyword_value
  | parenthesized
  ;

keyword_value
  : NULL_   { $$ = NodeWord(ctx->tree->NewNull(Pos(ctx))); }
  | SUPER   { $$ = NodeWord(ctx->tree->NewSuper(Pos(ctx))); }
  | THIS    { $$ = NodeWord(ctx->tree->NewThis(Pos(ctx))); }
  ;

parenthesized
  : '(' expression ')'  { $$ = $2; }
  | operand
  ;

operand
  : literal
  | array_reference
  | call
  | field_reference
  ;

literal
  : INTEGER_CONSTANT              { $$ = NodeWord(ctx->tree->NewInteger(static_cast<INT32>($1), Pos(ctx))); }
  | FLOAT_CONSTANT                { $$ = NodeWord(ctx->tree->NewFloat($1, Pos(ctx))); }
  | STRING_CONSTANT               { $$ = NodeWord(ctx->tree->NewString($1, Pos(ctx))); }
  | SIZEOF '(' TYPE_NAME ')'      { $$ = NodeWord(ctx->tree->NewInteger(static_cast<INT32>(ctx->model->GetSize($3)), Pos(ctx))); }
  ;

array_reference
  : reference '[' expression ']'  { $$ = NodeWord(ctx->tree->NewArrayref(WordNode($1), WordNode($3), Pos(ctx))); }
  ;

field_reference
  : reference '.' IDENTIFIER      { $$ = NodeWord(ctx->tree->NewFieldref(WordNode($1), $3, Pos(ctx))); }
  ;

call
  : callee '(' ')'                { $$ = NodeWord(ctx->tree->NewCall(WordNode($1), nullptr, Pos(ctx))); }
  | callee '(' arguments ')'      { $$ = NodeWord(ctx->tree->NewCall(WordNode($1), WordNode($3), Pos(ctx))); }
  ;

callee
  : field_reference
  | identifier_reference
  ;

arguments
  : expression                    { $$ = NodeWord(ctx->tree->NewArg(WordNode($1), nullptr, Pos(ctx))); }
  | arguments ',' expression      { $$ = NodeWord(ctx->tree->NewArg(WordNode($3), WordNode($1), Pos(ctx))); }
  ;

%%

INT32 ScriptParser::ParseScript(SourceReader* reader) {
  if (!reader || !reader->model || !reader->tree || !states || !values || depth < kMinDepth) {
    exTHROW(4);
    return 1;
  }
  DeclLists lists;
  ScriptParse ctx{this, reader, reader->model, reader->tree, 0, 0, &lists};
  // The names' memos serve the outermost parse only (a nested one shares
  // them): no other code changes the tables while it runs.
  NameMemos memos;
  struct Attach {
    TypeModel* model;
    NameMemos* before;
    ~Attach() { model->nameMemos = before; }
  } attach{reader->model, reader->model->nameMemos};
  if (!attach.before) reader->model->nameMemos = &memos;
  return sgparse(&ctx) == 0 ? 0 : 1;
}
