// The parse tree of one compile: the parser's actions build each method body
// as a tree of nodes in 64 KB node blocks owned by the ParseTree; the
// semantic pass annotates and rewrites it in place and the generator walks
// it. Nodes are never freed one at a time: every block dies with the tree.
// The tree also carries the compile's semantic error count and the break
// and continue fix-up stacks of the generator.
#pragma once

#include "script/scSymbol.h"
#include "script/scTokens.h"

struct Pool;
struct TypeModel;
struct SourceReader;
struct fiFile;

// Node kinds; a node's size in bytes is ParseNodeSize(kind).
enum ParseNodeKind : INT32 {
  pnInteger = 1,  // w5 value; type int32
  pnFloat = 2,    // w5 the float's bits; type float
  pnString = 3,   // w5 string id in the compile's string table; type string
  pnId = 4,       // w5 name (SymStr)
  pnQualid = 5,   // child its id node; w5 reference flags (pnRef*), w6 resolved symbol
  pnThis = 6,
  pnSuper = 7,
  pnNull = 8,        // type pointer to void
  pnBinop = 9,       // w5 operator token; children left, right; w6 right
  pnAssign = 10,     // w5 operator token ('=' or a compound one); children target, value; w6 value
  pnIfElse = 11,     // children test, then, else; w5 then, w6 else (0 when absent); also ?:
  pnCast = 12,       // type the resolved target type; child the operand
  pnIsa = 13,        // w5 the tested type; child the operand
  pnUniOp = 14,      // w5 operator token; child the operand
  pnUniPostOp = 15,  // w5 operator token (tkInc or tkDec); child the operand
  pnArg = 16,        // child the argument; w5 conversion mark (1: pass a string as text); chained by next
  pnCall = 17,       // children callee, then the first arg; w5 first arg (0 when none)
  pnFieldref = 18,   // child the object; w5 member name (SymStr); w6 resolved member
  pnArrayref = 19,   // children array, index; w5 index
  pnExprList = 20,   // child the first statement node of a comma list
  pnBreak = 21,
  pnContinue = 22,
  pnReturn = 23,     // child the value (0 when none)
  pnBlock = 24,      // w5 the Block record (0 for an empty block); child the first statement
  pnFor = 25,        // w5 init, w6 test, w7 increment, w8 body (each may be 0); present ones are the children
  pnWhile = 26,      // w5 test, w6 body; children test, body
  pnUntil = 27,      // w5 test, w6 body: a do ... while loop; children test, body
  pnStatement = 28,  // child the expression
  pnDefault = 29,    // next is the labelled statement
  pnCase = 30,       // w5 the case value; next is the labelled statement
  pnLabel = 31,      // w5 the label's name; next is the labelled statement
  pnSwitch = 32,     // children test, body; w5 body; w6 number of case labels (set by the checks)
  pnKindCount = 33,  // kinds are 1 to 32
};

// Reference flags of a qualid (w5).
enum ParseRefFlags : UINT32 {
  pnRefLocal = 1,    // an argument or local
  pnRefField = 2,    // a class field
  pnRefMethod = 4,   // a method name
  pnRefBuiltin = 8,  // a built-in module
};

// Every node begins with these five words; the kind's words w5 to w8
// follow (as many as its size holds). Node blocks are 4-byte aligned.
struct ParseNode {
  INT32 kind;
  UINT32 pos;  // source position: file number in bits 24-31, line in bits 0-23
  ptr32<ParseNode> next;
  ptr32<ParseNode> child;
  SymTok type;  // the node's type, set by the checks (some constructors set it)

  // Word n of the node, n from 5 to the kind's last (w5 is the word at byte 20).
  UINT32& w(INT32 n) { return reinterpret_cast<UINT32*>(this)[n]; }
  UINT32 w(INT32 n) const { return reinterpret_cast<const UINT32*>(this)[n]; }
  // A word that holds a node.
  ParseNode* wNode(INT32 n) const { return FromLowWord<ParseNode>(w(n)); }
  void SetWNode(INT32 n, ParseNode* node) { w(n) = node ? LowWord(node) : 0; }
};
static_assert(sizeof(ParseNode) == 20);
static_assert(offsetof(ParseNode, next) == 8);
static_assert(offsetof(ParseNode, type) == 16);

// The parser's semantic values are 32-bit words: a node as a word and back.
inline UINT32 NodeWord(const ParseNode* node) { return node ? LowWord(node) : 0; }
inline ParseNode* WordNode(UINT32 word) { return FromLowWord<ParseNode>(word); }

// Bytes of a node of the kind (20, 24, 28 or 36); 0 for a kind outside 1 to 32.
UINT32 ParseNodeSize(INT32 kind);

constexpr UINT32 kParseNodeTag = FourCC("prst");      // node blocks
constexpr UINT32 kContinueStackTag = FourCC("prsf");  // the continue stack
constexpr UINT32 kBreakStackTag = FourCC("prse");     // the break stack
constexpr UINT32 kParseBlockBytes = 65536;
constexpr UINT32 kParseBlockWords = kParseBlockBytes / 4 - 3;  // node words of a new block: 16,381
constexpr INT32 kFixupStackEntries = 4096;                     // 16 KB each

// A node block (64 KB, tag 'prst').
struct ParseNodeBlock {
  ptr32<ParseNodeBlock> previous;  // the older block
  UINT32 used;                     // node words taken
  UINT32 free;                     // node words left
  UINT32 words[kParseBlockWords];  // nodes from here
};
static_assert(sizeof(ParseNodeBlock) == kParseBlockBytes);

// One per compile, in low memory (nodes, the type model and the reader hold
// its 32-bit address): New and Delete. Fields in their stated order; the
// record is never saved.
struct ParseTree {
  ptr32<ParseNodeBlock> blocks;  // the newest node block
  ptr32<TypeModel> model;
  ptr32<SourceReader> reader;   // receives messages; may be null
  INT32 errorCount;             // semantic errors reported so far
  ptr32<UINT32> continueStack;  // 'prsf', kFixupStackEntries code offsets
  INT32 continueDepth;
  ptr32<UINT32> breakStack;  // 'prse', kFixupStackEntries code offsets
  INT32 breakDepth;
  UINT32 switchTable;  // the current switch table's position in the code

  // Allocates the first node block and both stacks from the model's pool;
  // raises 1 when one cannot be had, 4 for a missing model (nothing is
  // kept then). The destructor frees every node block and both stacks.
  ParseTree(TypeModel* model, SourceReader* reader);
  ~ParseTree();
  ParseTree(const ParseTree&) = delete;
  ParseTree& operator=(const ParseTree&) = delete;

  // A tree in low memory; raises as the constructor does (and 1 for the
  // record itself) and answers null then.
  static ParseTree* New(TypeModel* model, SourceReader* reader);
  static void Delete(ParseTree* tree);

  // A zeroed node of the kind's size with kind and pos set; null for a kind
  // outside 1 to 32. Raises 1 when a new block cannot be had (null then).
  ParseNode* NewNode(INT32 kind, UINT32 pos);
  // Links node after the last node of list; answers the list (node when
  // the list is null).
  ParseNode* AppendNode(ParseNode* list, ParseNode* node);
  // The Block record of a block node, else 0.
  SymTok GetBlockRecord(const ParseNode* node) const;

  // Constructors, one per kind, the parser's position last. Each answers
  // its node (null when it cannot be made; the raise has happened).
  ParseNode* NewInteger(INT32 value, UINT32 pos);
  ParseNode* NewFloat(UINT32 bits, UINT32 pos);
  ParseNode* NewString(UINT32 id, UINT32 pos);
  // An id node of the name inside a new qualid (qualid null), or appended
  // to the ids of an existing qualid, which is answered.
  ParseNode* NewQualid(ParseNode* qualid, SymStr name, UINT32 pos);
  ParseNode* NewThis(UINT32 pos);
  ParseNode* NewSuper(UINT32 pos);
  ParseNode* NewNull(UINT32 pos);
  ParseNode* NewBinop(INT32 op, ParseNode* left, ParseNode* right, UINT32 pos);
  ParseNode* NewAssign(INT32 op, ParseNode* target, ParseNode* value, UINT32 pos);
  ParseNode* NewIfElse(ParseNode* test, ParseNode* ifTrue, ParseNode* ifFalse, UINT32 pos);
  ParseNode* NewCast(SymTok type, ParseNode* operand, UINT32 pos);
  ParseNode* NewIsa(SymTok type, ParseNode* operand, UINT32 pos);
  ParseNode* NewUniOp(INT32 op, ParseNode* operand, UINT32 pos);
  ParseNode* NewUniPostOp(INT32 op, ParseNode* operand, UINT32 pos);
  // A new arg node of the expression appended to the list (answered), or
  // starting it.
  ParseNode* NewArg(ParseNode* expression, ParseNode* list, UINT32 pos);
  ParseNode* NewCall(ParseNode* callee, ParseNode* firstArg, UINT32 pos);
  ParseNode* NewFieldref(ParseNode* object, SymStr name, UINT32 pos);
  ParseNode* NewArrayref(ParseNode* array, ParseNode* index, UINT32 pos);
  // A statement node of the expression appended to the children of an expr
  // list (answered), or starting a new expr list.
  ParseNode* NewStatementListItem(ParseNode* expression, ParseNode* list, UINT32 pos);
  ParseNode* NewStatement(ParseNode* expression, UINT32 pos);
  ParseNode* NewReturn(ParseNode* value, UINT32 pos);
  ParseNode* NewBlock(SymTok record, ParseNode* statements, UINT32 pos);
  ParseNode* NewFor(ParseNode* init, ParseNode* test, ParseNode* increment, ParseNode* body, UINT32 pos);
  ParseNode* NewWhile(ParseNode* test, ParseNode* body, UINT32 pos);
  ParseNode* NewUntil(ParseNode* test, ParseNode* body, UINT32 pos);
  ParseNode* NewSwitch(ParseNode* test, ParseNode* body, UINT32 pos);
  ParseNode* NewBreak(UINT32 pos);
  ParseNode* NewContinue(UINT32 pos);
  ParseNode* NewDefault(ParseNode* statement, UINT32 pos);
  ParseNode* NewCase(INT32 value, ParseNode* statement, UINT32 pos);
  ParseNode* NewLabel(SymStr name, ParseNode* statement, UINT32 pos);

  // Counts the error and reports it through the reader at the node's
  // position; without a reader "semantic error in line %d, %s\n" with the
  // raw position word.
  void Error(const ParseNode* node, const CHAR* text);
  // The same at a position word.
  void ErrorAt(UINT32 pos, const CHAR* text);
  // Through the reader's warning; without a reader "semantic warning in
  // line %d, %s\n". Not counted.
  void Warning(const ParseNode* node, const CHAR* text);

  // The semantic checks (SemanticChecks.cpp). CheckSemantics checks the
  // subtree of node in the scope (the method of a body, then its blocks):
  // types, folding, rewrites, messages.
  void CheckSemantics(ParseNode* node, SymTok scope);
  // Appends the return a body lacks at its end (with a warning for a
  // non-void method).
  void AddMissingReturn(ParseNode* body, SymTok returnType);
  // The constant checks of declarations (array sizes, enumerator values,
  // case labels, attribute values): the checked expression's integer, else
  // "invalid constant expression" and 0; as text "%d", "%f" or a string's
  // own text, else that error and "".
  INT32 ConstantValue(ParseNode* expression);
  void ConstantText(ParseNode* expression, CHAR* buffer, UINT32 size);

  // Push a jump's code offset on the continue or break stack. A stack
  // holds kFixupStackEntries pending jumps: one more is a counted error at
  // the node ("too many pending continue statements", "too many pending
  // break statements"), nothing is pushed and the answer is FALSE.
  BOOL PushContinue(UINT32 offset, const ParseNode* at);
  BOOL PushBreak(UINT32 offset, const ParseNode* at);

  // The diagnostic dump of a node and the nodes that follow it by next:
  // each node on a line indented four spaces per level with its label, and
  // its parts one level deeper under their sublabels. The compile does not
  // call it.
  void Dump(const ParseNode* node, fiFile* out);

 private:
  Pool* NodePool() const;
};
static_assert(sizeof(ParseTree) == 36);
