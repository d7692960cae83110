// The parse tree: node blocks and allocation, the constructors the parser's
// actions call, messages, the fix-up stacks and the diagnostic dump.
#include "script/ParseTree.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/fiFile.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "platform/LowMemory.h"
#include "script/SourceReader.h"
#include "script/TreeWalkDepth.h"
#include "script/TypeModel.h"

namespace {

// clang-format off
// Bytes of each node kind, by kind (0 and anything from 33 on: none).
constexpr UINT8 kNodeBytes[pnKindCount] = {
  0,
  24, 24, 24, 24, 28, 20, 20, 20,   //  1 integer ... 8 null
  28, 28, 28, 20, 24, 24, 24, 24,   //  9 binop ... 16 arg
  24, 28, 24, 20, 20, 20, 20, 24,   // 17 call ... 24 block
  36, 28, 28, 20, 20, 24, 24, 28,   // 25 for ... 32 switch
};
// clang-format on

// Links b after the last node of the chain that starts at a.
void Chain(ParseNode* a, ParseNode* b) {
  // A null on either side links nothing, so callers can pass an absent part, such as a missing
  // else, without testing it.
  if (!a || !b) return;
  while (a->next) a = a->next;
  // b keeps its own next, so a whole chain is joined at once. b must not already be in a's chain,
  // or the list would loop.
  a->next = b;
}

}  // namespace

// The range test guards the table index. Kind 25 gives 36 bytes, which is five head words and
// words 5 to 8.
UINT32 ParseNodeSize(INT32 kind) { return kind > 0 && kind < pnKindCount ? kNodeBytes[kind] : 0; }

// ---------------------------------------------------------------------------
// Life

ParseTree::ParseTree(TypeModel* forModel, SourceReader* forReader)
    : blocks(nullptr),
      model(forModel),
      reader(forReader),
      errorCount(0),
      continueStack(nullptr),
      continueDepth(0),
      breakStack(nullptr),
      breakDepth(0),
      switchTable(0) {
  Pool* pool = NodePool();
  if (!pool) {
    // The raise can come back when an outer frame already holds an error, so the return is what
    // keeps a null pool from being used.
    exTHROW(exErrInvalidParam);
    return;
  }
  auto* first = static_cast<ParseNodeBlock*>(AllocOrRaise(pool, kParseBlockBytes, kParseNodeTag));
  if (!first) return;
  first->previous = nullptr;
  first->used = 0;
  // Counted in words, not bytes. used + free stays kParseBlockWords for the life of the block.
  first->free = kParseBlockWords;
  blocks = first;
  continueStack = static_cast<UINT32*>(AllocOrRaise(pool, kFixupStackEntries * 4, kContinueStackTag));
  // Each allocation is stored in its field at once, so the destructor can release whatever was
  // obtained before a failure.
  if (!continueStack) return;
  breakStack = static_cast<UINT32*>(AllocOrRaise(pool, kFixupStackEntries * 4, kBreakStackTag));
}

// Copes with a half-built tree, since New runs it after a failed constructor. The pool is reached
// through the model, so the model must still be alive here.
ParseTree::~ParseTree() {
  Pool* pool = NodePool();
  if (!pool) return;
  while (ParseNodeBlock* block = blocks) {
    // The link lies inside the block, so it is read before the block goes back to the pool.
    blocks = block->previous;
    pool->vtbl->ReleaseBlock(pool, block);
  }
  if (continueStack) pool->vtbl->ReleaseBlock(pool, continueStack);
  if (breakStack) pool->vtbl->ReleaseBlock(pool, breakStack);
  continueStack = nullptr;
  breakStack = nullptr;
}

ParseTree* ParseTree::New(TypeModel* model, SourceReader* reader) {
  ParseTree* tree = static_cast<ParseTree*>(platform::LowAlloc(sizeof(ParseTree)));
  if (!tree) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  exTRY {
    new (tree) ParseTree(model, reader);
    exPopTry(FALSE);
  }
  // An unfinished constructor gets no destructor call from the language, so it is made by hand. It
  // comes before LowFree because it reads the tree's own fields.
  exCATCH {
    tree->~ParseTree();
    platform::LowFree(tree);
    exRethrow();
    return nullptr;
  }
  exEND
  // A raise that returned (an outer frame already held an error) leaves the
  // tree without its blocks: it is not handed out.
  if (!tree->blocks || !tree->continueStack || !tree->breakStack) {
    Delete(tree);
    return nullptr;
  }
  return tree;
}

void ParseTree::Delete(ParseTree* tree) { platform::LowDelete(tree); }

// The tree keeps no pool of its own; allocation, release and the messages printed without a reader
// all come through here.
Pool* ParseTree::NodePool() const { return model ? model->pool.get() : nullptr; }

// ---------------------------------------------------------------------------
// Nodes

ParseNode* ParseTree::NewNode(INT32 kind, UINT32 pos) {
  UINT32 bytes = ParseNodeSize(kind);
  // An unknown kind answers null without a raise, unlike a failed allocation.
  if (!bytes) return nullptr;
  UINT32 words = bytes / 4;
  ParseNodeBlock* block = blocks;
  // Only the newest block is tried. With 6 words left, a for node (9 words) starts a new block and
  // those 6 stay unused.
  if (!block || block->free < words) {
    Pool* pool = NodePool();
    if (!pool) return nullptr;
    auto* fresh = static_cast<ParseNodeBlock*>(AllocOrRaise(pool, kParseBlockBytes, kParseNodeTag));
    // blocks is still unchanged here, so a failed allocation leaves the tree as it was and smaller
    // nodes may still fit.
    if (!fresh) return nullptr;
    fresh->previous = block;
    fresh->used = 0;
    fresh->free = kParseBlockWords;
    blocks = block = fresh;
  }
  auto* node = reinterpret_cast<ParseNode*>(&block->words[block->used]);
  // A 24-byte node in a new block takes words 0 to 5: used goes from 0 to 6 and free from 16,381
  // to 16,375.
  block->used += words;
  block->free -= words;
  // Constructors fill in just the words they know. The others must read 0, which stands for no
  // link, no part or not yet resolved.
  std::memset(static_cast<void*>(node), 0, bytes);
  node->kind = kind;
  node->pos = pos;
  return node;
}

// Walks the list from its head on each call. A null node leaves the list as it is.
ParseNode* ParseTree::AppendNode(ParseNode* list, ParseNode* node) {
  if (!list) return node;
  Chain(list, node);
  return list;
}

SymTok ParseTree::GetBlockRecord(const ParseNode* node) const {
  // The kind is tested before the word is read: word 5 means something else in other kinds, and a
  // 20-byte node has none, so the read would land in the node after it.
  return node && node->kind == pnBlock ? node->w(5) : 0;
}

// ---------------------------------------------------------------------------
// Constructors. Parts are linked with Chain, so that a part that is already
// a chain (a label and its statement) keeps it.

ParseNode* ParseTree::NewInteger(INT32 value, UINT32 pos) {
  ParseNode* n = NewNode(pnInteger, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(value);
  // The model needs no test: without one the tree has no node block, and NewNode has already
  // answered null.
  n->type = model->baseTypes[scBtInt32];
  return n;
}

ParseNode* ParseTree::NewFloat(UINT32 bits, UINT32 pos) {
  ParseNode* n = NewNode(pnFloat, pos);
  if (!n) return nullptr;
  // The bits are stored as they come, with no conversion: 1.0 arrives as 0x3F800000.
  n->w(5) = bits;
  n->type = model->baseTypes[scBtFloat];
  return n;
}

ParseNode* ParseTree::NewString(UINT32 id, UINT32 pos) {
  ParseNode* n = NewNode(pnString, pos);
  if (!n) return nullptr;
  n->w(5) = id;
  n->type = model->baseTypes[scBtString];
  return n;
}

ParseNode* ParseTree::NewQualid(ParseNode* qualid, SymStr name, UINT32 pos) {
  ParseNode* id = NewNode(pnId, pos);
  if (!id) return nullptr;
  id->w(5) = name;
  if (qualid) {
    // For a.b.c the first call makes the qualid with id a, and the next two add b and c behind it.
    // The qualid keeps the position of its first name.
    qualid->child = AppendNode(qualid->child, id);
    return qualid;
  }
  ParseNode* n = NewNode(pnQualid, pos);
  if (!n) return nullptr;
  n->child = id;
  return n;
}

ParseNode* ParseTree::NewThis(UINT32 pos) { return NewNode(pnThis, pos); }
ParseNode* ParseTree::NewSuper(UINT32 pos) { return NewNode(pnSuper, pos); }

ParseNode* ParseTree::NewNull(UINT32 pos) {
  ParseNode* n = NewNode(pnNull, pos);
  if (n) n->type = model->baseTypes[scBtPointerToVoid];
  return n;
}

ParseNode* ParseTree::NewBinop(INT32 op, ParseNode* left, ParseNode* right, UINT32 pos) {
  ParseNode* n = NewNode(pnBinop, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(op);
  n->child = left;
  // The right operand is reached both by the left one's next and by word 6, so code that replaces
  // it must keep the two in step.
  Chain(left, right);
  n->SetWNode(6, right);
  return n;
}

ParseNode* ParseTree::NewAssign(INT32 op, ParseNode* target, ParseNode* value, UINT32 pos) {
  ParseNode* n = NewNode(pnAssign, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(op);
  n->child = target;
  // Linked as in a binop: the value is both the target's next sibling and word 6.
  Chain(target, value);
  n->SetWNode(6, value);
  return n;
}

ParseNode* ParseTree::NewIfElse(ParseNode* test, ParseNode* ifTrue, ParseNode* ifFalse, UINT32 pos) {
  ParseNode* n = NewNode(pnIfElse, pos);
  if (!n) return nullptr;
  n->child = test;
  Chain(test, ifTrue);
  // The walk from test passes over ifTrue, giving test, then, else. Without a then part the else
  // becomes the second child, so the role of a part is told by words 5 and 6, not by its place in
  // the chain.
  Chain(test, ifFalse);
  n->SetWNode(5, ifTrue);
  n->SetWNode(6, ifFalse);
  return n;
}

ParseNode* ParseTree::NewCast(SymTok type, ParseNode* operand, UINT32 pos) {
  ParseNode* n = NewNode(pnCast, pos);
  if (!n) return nullptr;
  // The target type is resolved now and kept in the node's head, as a cast node has no words of
  // its own.
  n->type = model->ResolveType(type);
  n->child = operand;
  return n;
}

ParseNode* ParseTree::NewIsa(SymTok type, ParseNode* operand, UINT32 pos) {
  ParseNode* n = NewNode(pnIsa, pos);
  if (!n) return nullptr;
  // Unlike a cast's type, the tested type is stored as given, and the node's own type stays 0
  // here.
  n->w(5) = type;
  n->child = operand;
  return n;
}

ParseNode* ParseTree::NewUniOp(INT32 op, ParseNode* operand, UINT32 pos) {
  ParseNode* n = NewNode(pnUniOp, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(op);
  n->child = operand;
  return n;
}

ParseNode* ParseTree::NewUniPostOp(INT32 op, ParseNode* operand, UINT32 pos) {
  // The words match those of a prefix operator; the kind alone tells the two apart.
  ParseNode* n = NewNode(pnUniPostOp, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(op);
  n->child = operand;
  return n;
}

ParseNode* ParseTree::NewArg(ParseNode* expression, ParseNode* list, UINT32 pos) {
  ParseNode* n = NewNode(pnArg, pos);
  if (!n) return nullptr;
  n->child = expression;
  // The arg node does the chaining, which leaves the expression's own next alone. For f(a, b) the
  // first call answers the arg of a, and the second links the arg of b behind it and answers the
  // same head.
  return AppendNode(list, n);
}

ParseNode* ParseTree::NewCall(ParseNode* callee, ParseNode* firstArg, UINT32 pos) {
  ParseNode* n = NewNode(pnCall, pos);
  if (!n) return nullptr;
  n->child = callee;
  // firstArg brings its whole chain along, so the children are the callee and then each argument
  // in order. Without arguments the callee is the only child and word 5 is 0.
  Chain(callee, firstArg);
  n->SetWNode(5, firstArg);
  return n;
}

ParseNode* ParseTree::NewFieldref(ParseNode* object, SymStr name, UINT32 pos) {
  ParseNode* n = NewNode(pnFieldref, pos);
  if (!n) return nullptr;
  n->child = object;
  n->w(5) = name;
  return n;
}

ParseNode* ParseTree::NewArrayref(ParseNode* array, ParseNode* index, UINT32 pos) {
  ParseNode* n = NewNode(pnArrayref, pos);
  if (!n) return nullptr;
  n->child = array;
  // The index is held twice, as the array's next sibling and in word 5.
  Chain(array, index);
  n->SetWNode(5, index);
  return n;
}

ParseNode* ParseTree::NewStatementListItem(ParseNode* expression, ParseNode* list, UINT32 pos) {
  ParseNode* statement = NewStatement(expression, pos);
  if (!statement) return nullptr;
  if (list) {
    // Items go under the list node's child. Its own next is left free to link the list to whatever
    // follows it.
    list->child = AppendNode(list->child, statement);
    return list;
  }
  ParseNode* n = NewNode(pnExprList, pos);
  if (!n) return nullptr;
  n->child = statement;
  return n;
}

ParseNode* ParseTree::NewStatement(ParseNode* expression, UINT32 pos) {
  ParseNode* n = NewNode(pnStatement, pos);
  if (n) n->child = expression;
  return n;
}

ParseNode* ParseTree::NewReturn(ParseNode* value, UINT32 pos) {
  ParseNode* n = NewNode(pnReturn, pos);
  if (n) n->child = value;
  return n;
}

ParseNode* ParseTree::NewBlock(SymTok record, ParseNode* statements, UINT32 pos) {
  ParseNode* n = NewNode(pnBlock, pos);
  if (!n) return nullptr;
  n->w(5) = record;
  n->child = statements;
  return n;
}

ParseNode* ParseTree::NewFor(ParseNode* init, ParseNode* test, ParseNode* increment, ParseNode* body,
                             UINT32 pos) {
  ParseNode* n = NewNode(pnFor, pos);
  if (!n) return nullptr;
  ParseNode* parts[4] = {init, test, increment, body};
  for (INT32 i = 0; i < 4; ++i) {
    // Words 5 to 8 have fixed roles, while the child chain holds just the parts present. With only
    // a test and a body, words 5 and 7 are 0, child is the test and its next is the body.
    n->SetWNode(5 + i, parts[i]);
    if (!parts[i]) continue;
    if (n->child)
      Chain(n->child, parts[i]);
    else
      n->child = parts[i];
  }
  return n;
}

ParseNode* ParseTree::NewWhile(ParseNode* test, ParseNode* body, UINT32 pos) {
  ParseNode* n = NewNode(pnWhile, pos);
  if (!n) return nullptr;
  n->child = test;
  // The body follows the test in the chain, and words 5 and 6 also give each part directly.
  Chain(test, body);
  n->SetWNode(5, test);
  n->SetWNode(6, body);
  return n;
}

ParseNode* ParseTree::NewUntil(ParseNode* test, ParseNode* body, UINT32 pos) {
  ParseNode* n = NewWhile(test, body, pos);
  // Changing the kind in place works because both kinds are 28 bytes. The test stays the first
  // child although the loop's body runs before it.
  if (n) n->kind = pnUntil;  // the same size and words
  return n;
}

ParseNode* ParseTree::NewSwitch(ParseNode* test, ParseNode* body, UINT32 pos) {
  ParseNode* n = NewNode(pnSwitch, pos);
  if (!n) return nullptr;
  n->child = test;
  Chain(test, body);
  n->SetWNode(5, body);
  return n;
}

ParseNode* ParseTree::NewBreak(UINT32 pos) { return NewNode(pnBreak, pos); }
ParseNode* ParseTree::NewContinue(UINT32 pos) { return NewNode(pnContinue, pos); }

ParseNode* ParseTree::NewDefault(ParseNode* statement, UINT32 pos) {
  ParseNode* n = NewNode(pnDefault, pos);
  // The statement is linked as the next sibling, not as a child, so the answer is already a chain.
  // Appending it to a statement list keeps the label directly before its statement.
  if (n) n->next = statement;
  return n;
}

ParseNode* ParseTree::NewCase(INT32 value, ParseNode* statement, UINT32 pos) {
  ParseNode* n = NewNode(pnCase, pos);
  if (!n) return nullptr;
  n->w(5) = static_cast<UINT32>(value);
  // Labels stack up by next: case 1: case 2: s becomes case 1, case 2, s in one chain.
  n->next = statement;
  return n;
}

ParseNode* ParseTree::NewLabel(SymStr name, ParseNode* statement, UINT32 pos) {
  ParseNode* n = NewNode(pnLabel, pos);
  if (!n) return nullptr;
  n->w(5) = name;
  n->next = statement;
  return n;
}

// ---------------------------------------------------------------------------
// Messages and the fix-up stacks

void ParseTree::Error(const ParseNode* node, const CHAR* text) { ErrorAt(node ? node->pos : 0, text); }

void ParseTree::ErrorAt(UINT32 pos, const CHAR* text) {
  // Counted before the message goes out, so the count is the same with or without a reader.
  ++errorCount;
  if (reader) {
    reader->ErrorAt(pos, text);
    return;
  }
  std::string line = "semantic error in line " + std::to_string(static_cast<INT32>(pos)) + ", " + text + "\n";
  // The text goes through "%s" so that a percent sign in it is not taken for a format.
  OutputPrintf(HostOfPool(NodePool()), "%s", line.c_str());
}

void ParseTree::Warning(const ParseNode* node, const CHAR* text) {
  // A warning without a node is reported at position 0, as an error is.
  UINT32 pos = node ? node->pos : 0;
  if (reader) {
    reader->WarningAt(pos, text);
    return;
  }
  std::string line =
      "semantic warning in line " + std::to_string(static_cast<INT32>(pos)) + ", " + text + "\n";
  OutputPrintf(HostOfPool(NodePool()), "%s", line.c_str());
}

BOOL ParseTree::PushContinue(UINT32 offset, const ParseNode* at) {
  // Tested before the store: the last slot is 4095, so a push at depth 4096 is refused.
  if (!continueStack || continueDepth >= kFixupStackEntries) {
    Error(at, "too many pending continue statements");
    return FALSE;
  }
  // The depth is the number of pending jumps, so the newest offset is at continueDepth - 1.
  continueStack.get()[continueDepth++] = offset;
  return TRUE;
}

BOOL ParseTree::PushBreak(UINT32 offset, const ParseNode* at) {
  // The break stack has its own depth and limit, so a full continue stack does not stop a break
  // from being pushed.
  if (!breakStack || breakDepth >= kFixupStackEntries) {
    Error(at, "too many pending break statements");
    return FALSE;
  }
  breakStack.get()[breakDepth++] = offset;
  return TRUE;
}
