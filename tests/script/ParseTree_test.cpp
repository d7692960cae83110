// The parse tree: node sizes and kinds outside 1 to 32, node blocks (a
// second block, every block freed), the constructors' links, the break and
// continue stacks' bound, messages with and without a reader, the dump and
// its depth bound, and the set-up failure.
#include "script/ParseTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "script/SourceReader.h"
#include "script/TreeWalkDepth.h"
#include "script/TypeModel.h"
#include "support/ByteStream.h"
#include "support/EngineProbes.h"
#include "support/HostOutputRecorder.h"
#include "support/SymbolBuilder.h"
#include "support/TestHost.h"

namespace {

// Each test gets its own host, with the sample symbols, a type model and an empty tree in that
// host's pool. The tree starts without a reader, so its messages go straight to the host's output
// until a test attaches one.
class ParseTreeTest : public ::testing::Test {
 protected:
  ParseTreeTest() : system_(host_.host()->pool, scLocSystem), s_(BuildSampleSystem(system_)) {
    model_ = TypeModel::Create(host_.host()->pool, scLocSystem, nullptr);
    tree_ = ParseTree::New(model_, nullptr);
  }
  // The tree goes before the model it was created on. A test that deletes the tree itself must set
  // tree_ to null, or it would be deleted a second time here.
  ~ParseTreeTest() override {
    ParseTree::Delete(tree_);
    model_->Release();
  }

  INT32 Blocks(UINT32 tag) { return LiveBlocksTagged(host_.mm(), tag); }
  std::string Dump(const ParseNode* node) {
    ByteStream out;
    tree_->Dump(node, &out);
    return std::string(out.bytes.begin(), out.bytes.end());
  }
  SymStr Name(const char* text) { return model_->AddName(text); }

  // Declaration order matters: system_ is built on the host's pool and s_ from system_. Members
  // are destroyed in reverse, so the host outlives both.
  TestHost host_;
  SymbolBuilder system_;
  SampleSystem s_;
  TypeModel* model_ = nullptr;
  ParseTree* tree_ = nullptr;
};

// The table holds bytes indexed by kind, with a filler at 0, while the block counts 4-byte words:
// 24 bytes must raise used by 6. All 32 kinds together take 193 words, so they stay in the first
// block and the difference in used stays meaningful.
TEST_F(ParseTreeTest, NodesTakeTheirKindsSize) {
  // clang-format off
  const UINT32 sizes[pnKindCount] = {0,
    24, 24, 24, 24, 28, 20, 20, 20, 28, 28, 28, 20, 24, 24, 24, 24,
    24, 28, 24, 20, 20, 20, 20, 24, 36, 28, 28, 20, 20, 24, 24, 28};
  // clang-format on
  for (INT32 kind = 1; kind < pnKindCount; ++kind) {
    UINT32 used = tree_->blocks->used;
    ParseNode* n = tree_->NewNode(kind, MakePosition(3, 44));
    ASSERT_TRUE(n) << kind;
    EXPECT_EQ(tree_->blocks->used - used, sizes[kind] / 4) << kind;
    EXPECT_EQ(n->kind, kind);
    EXPECT_EQ(n->pos, MakePosition(3, 44));
    // Kind and position are checked above; every later word of the node must start as zero, so an
    // unset link reads as null.
    for (UINT32 w = 2; w < sizes[kind] / 4; ++w) EXPECT_EQ(n->w(static_cast<INT32>(w)), 0u) << kind;
  }
  // Kinds 0 and 33 (and others outside 1 to 32) allocate nothing.
  UINT32 used = tree_->blocks->used;
  for (INT32 kind : {0, 33, -1, 1000}) EXPECT_EQ(tree_->NewNode(kind, 0), nullptr) << kind;
  EXPECT_EQ(tree_->blocks->used, used);
  // Used and free words must still add up to the whole block after the refused kinds.
  EXPECT_EQ(tree_->blocks->used + tree_->blocks->free, kParseBlockWords);
}

TEST_F(ParseTreeTest, ABodyLargerThanOneBlockContinuesInASecond) {
  EXPECT_EQ(Blocks(kParseNodeTag), 1);
  EXPECT_EQ(Blocks(kContinueStackTag), 1);
  EXPECT_EQ(Blocks(kBreakStackTag), 1);
  ParseNodeBlock* first = tree_->blocks;
  // 1,820 for-nodes of 9 words fill 16,380 of the 16,381 words.
  for (INT32 i = 0; i < 1820; ++i) tree_->NewNode(pnFor, 0);
  EXPECT_EQ(tree_->blocks->free, 1u);
  EXPECT_EQ(tree_->blocks.get(), first);
  // Even the smallest kind needs 5 words, so the one word left cannot hold this node. The new
  // block becomes the head of the list and points back to the full one.
  ParseNode* spill = tree_->NewNode(pnInteger, 0);
  ASSERT_NE(tree_->blocks.get(), first);
  EXPECT_EQ(tree_->blocks->previous.get(), first);
  EXPECT_EQ(reinterpret_cast<UINT32*>(spill), &tree_->blocks->words[0]);
  EXPECT_EQ(Blocks(kParseNodeTag), 2);
  // Deleting the tree must free the whole chain of node blocks and both stacks, not just the
  // newest block.
  ParseTree::Delete(tree_);
  tree_ = nullptr;
  EXPECT_EQ(Blocks(kParseNodeTag), 0);
  EXPECT_EQ(Blocks(kContinueStackTag), 0);
  EXPECT_EQ(Blocks(kBreakStackTag), 0);
}

TEST_F(ParseTreeTest, ConstructorsLinkTheirParts) {
  ParseTree& t = *tree_;
  ParseNode* a = t.NewQualid(nullptr, Name("a"), 1);
  ParseNode* b = t.NewInteger(7, 1);
  // Operands are reachable in two ways: as a sibling chain from child, and the right one directly
  // through word 6.
  ParseNode* sum = t.NewBinop('+', a, b, 1);
  EXPECT_EQ(sum->child.get(), a);
  EXPECT_EQ(a->next.get(), b);
  EXPECT_EQ(sum->wNode(6), b);
  EXPECT_EQ(a->child->kind, pnId);
  EXPECT_EQ(b->type, model_->baseTypes[scBtInt32]);

  // A labelled statement: the label, then its statement, then what follows.
  ParseNode* s1 = t.NewStatement(sum, 2);
  ParseNode* label = t.NewLabel(Name("L"), s1, 2);
  ParseNode* s2 = t.NewBreak(3);
  // The label is already chained to s1, so appending must walk to the end of the chain. Linking s2
  // straight after the label would lose s1.
  ParseNode* body = t.AppendNode(label, s2);
  EXPECT_EQ(body, label);
  EXPECT_EQ(label->next.get(), s1);
  EXPECT_EQ(s1->next.get(), s2);

  // The then part keeps its chain when the else part is linked.
  ParseNode* test = t.NewNull(4);
  ParseNode* other = t.NewContinue(4);
  // The siblings now run label, s1, s2, other. Only words 5 and 6 tell where the then part starts
  // and where the else part begins.
  ParseNode* ifElse = t.NewIfElse(test, label, other, 4);
  EXPECT_EQ(ifElse->wNode(5), label);
  EXPECT_EQ(ifElse->wNode(6), other);
  EXPECT_EQ(s2->next.get(), other);

  // for: the present parts in order are the children.
  ParseNode* cond = t.NewInteger(1, 5);
  ParseNode* loop = t.NewBlock(0, nullptr, 5);
  // The absent first and third parts are skipped in the child chain, so a part's place among the
  // children does not identify it; the numbered words do.
  ParseNode* f = t.NewFor(nullptr, cond, nullptr, loop, 5);
  EXPECT_EQ(f->wNode(5), nullptr);
  EXPECT_EQ(f->wNode(6), cond);
  EXPECT_EQ(f->wNode(8), loop);
  EXPECT_EQ(f->child.get(), cond);
  EXPECT_EQ(cond->next.get(), loop);

  // Lists: args and comma lists grow at their end.
  ParseNode* args = t.NewArg(t.NewInteger(1, 6), nullptr, 6);
  // Adding to a list returns its head, not the new item, so callers can keep passing the same
  // pointer.
  EXPECT_EQ(t.NewArg(t.NewInteger(2, 6), args, 6), args);
  ParseNode* exprs = t.NewStatementListItem(t.NewThis(6), nullptr, 6);
  EXPECT_EQ(t.NewStatementListItem(t.NewSuper(6), exprs, 6), exprs);
  EXPECT_EQ(exprs->kind, pnExprList);
  EXPECT_EQ(exprs->child->next->child->kind, pnSuper);
  EXPECT_EQ(t.GetBlockRecord(t.NewBlock(0x1234, nullptr, 7)), 0x1234u);
  // A node that is not a block gives record 0 instead of some unrelated word.
  EXPECT_EQ(t.GetBlockRecord(exprs), 0u);
  // The cast is made with the sample's typedef, yet its type must be the model's own int32.
  EXPECT_EQ(t.NewCast(s_.typedefCount, b, 8)->type, model_->baseTypes[scBtInt32]);
}

TEST_F(ParseTreeTest, TheFixupStacksHoldTheirEntriesAndCountOneMore) {
  HostOutputRecorder out;
  ParseNode* at = tree_->NewBreak(MakePosition(0, 9));
  for (INT32 i = 0; i < kFixupStackEntries; ++i) {
    ASSERT_TRUE(tree_->PushBreak(static_cast<UINT32>(i), at));
    ASSERT_TRUE(tree_->PushContinue(static_cast<UINT32>(i), at));
  }
  // A push onto a full stack fails, counts one error and leaves depth and entries alone. The two
  // stacks are separate, hence two errors in all.
  EXPECT_FALSE(tree_->PushBreak(1, at));
  EXPECT_FALSE(tree_->PushContinue(1, at));
  EXPECT_EQ(tree_->breakDepth, kFixupStackEntries);
  EXPECT_EQ(tree_->breakStack.get()[kFixupStackEntries - 1], static_cast<UINT32>(kFixupStackEntries - 1));
  EXPECT_EQ(tree_->errorCount, 2);
  EXPECT_EQ(out.Text(),
            "semantic error in line 9, too many pending break statements\n"
            "semantic error in line 9, too many pending continue statements\n");

  // With a reader, errors go through it and count in both; warnings count nowhere.
  SourceReader* reader = SourceReader::New(host_.host()->pool);
  tree_->reader = reader;
  out.Clear();
  tree_->Error(at, "bad");
  tree_->Warning(at, "odd");
  EXPECT_EQ(out.Text(), "error: (9) bad\nwarning: (9) odd\n");
  // The tree's count goes on from 2 to 3, while the new reader has seen only this one error.
  EXPECT_EQ(tree_->errorCount, 3);
  EXPECT_EQ(reader->errorCount, 1);
  // The reader is detached before it is deleted, because the tree lives on until the fixture's
  // destructor.
  tree_->reader = nullptr;
  SourceReader::Delete(reader);
}

TEST_F(ParseTreeTest, TheDump) {
  ParseTree& t = *tree_;
  // { x = a[1] + f(2.5, "s"); if (this instanceof Base) break; L: case 3: return; }
  ParseNode* index = t.NewArrayref(t.NewQualid(nullptr, Name("a"), 1), t.NewInteger(1, 1), 1);
  // 0x40200000 is the bit pattern of the float 2.5, which the dump prints as a decimal.
  ParseNode* args = t.NewArg(t.NewFloat(0x40200000u, 1), nullptr, 1);
  t.NewArg(t.NewString(5, 1), args, 1);
  ParseNode* call = t.NewCall(t.NewQualid(nullptr, Name("f"), 1), args, 1);
  ParseNode* assign =
      t.NewAssign('=', t.NewQualid(nullptr, Name("x"), 1), t.NewBinop('+', index, call, 1), 1);
  ParseNode* body = t.NewStatement(assign, 1);
  t.AppendNode(body, t.NewIfElse(t.NewIsa(s_.baseType, t.NewThis(2), 2), t.NewBreak(2), nullptr, 2));
  // Label, case and return are chained as siblings, so the dump shows all three at the same depth
  // as the if.
  t.AppendNode(body, t.NewLabel(Name("L"), t.NewCase(3, t.NewReturn(nullptr, 3), 3), 3));
  ParseNode* block = t.NewBlock(0, body, 1);
  // Only the block is given a type here, so its line ends in "void" where untyped nodes show
  // *NOTYPE*. Operators print as character codes: 61 is '=' and 43 is '+'.
  block->type = model_->baseTypes[scBtVoid];
  EXPECT_EQ(Dump(block),
            "block void\n"
            "    body\n"
            "        statement *NOTYPE*\n"
            "            assign: 61 *NOTYPE*\n"
            "                left\n"
            "                    qualid *NOTYPE*\n"
            "                        name\n"
            "                            id x *NOTYPE*\n"
            "                right\n"
            "                    binop: 43 *NOTYPE*\n"
            "                        left\n"
            "                            arrayref *NOTYPE*\n"
            "                                array\n"
            "                                    qualid *NOTYPE*\n"
            "                                        name\n"
            "                                            id a *NOTYPE*\n"
            "                                index\n"
            "                                    integer: 1\n"
            "                        right\n"
            "                            call *NOTYPE*\n"
            "                                name\n"
            "                                    qualid *NOTYPE*\n"
            "                                        name\n"
            "                                            id f *NOTYPE*\n"
            "                                args\n"
            "                                    arg *NOTYPE*\n"
            "                                        float: 2.5\n"
            "                                    arg *NOTYPE*\n"
            "                                        string 5 string\n"
            "        if else *NOTYPE*\n"
            "            test\n"
            "                isa class *NOTYPE*\n"
            "                    this *NOTYPE*\n"
            "            ifTrue\n"
            "                break *NOTYPE*\n"
            "        label L *NOTYPE*\n"
            "        case: 3\n"
            "        return *NOTYPE*\n");

  ParseNode* odd = t.NewBreak(1);
  // NewNode refuses such a kind, so a valid node is altered afterwards to reach the dump's
  // fallback.
  odd->kind = 99;
  EXPECT_EQ(Dump(odd), "unknown syntax node\n");
}

TEST_F(ParseTreeTest, TheDumpBoundsItsDepth) {
  // a+a+...: a left-deep tree far deeper than any walk may go.
  ParseNode* sum = tree_->NewInteger(0, 1);
  // Each pass makes the previous sum the left operand, so the tree ends up 20,000 levels deep on
  // its left side.
  for (INT32 i = 0; i < 20000; ++i) sum = tree_->NewBinop('+', sum, tree_->NewInteger(i, 1), 1);
  std::string text = Dump(sum);
  EXPECT_NE(text.find(std::string(kTreeTooComplex) + "\n"), std::string::npos);
  // First and last match coincide, so the notice is written once and not again for each level
  // being left.
  EXPECT_EQ(text.find(kTreeTooComplex), text.rfind(kTreeTooComplex));  // once
}

TEST_F(ParseTreeTest, SetUpFailures) {
  // A null model raises an error; it is not reported by returning a null tree.
  EXPECT_EQ(RaisedCode([] { ParseTree::New(nullptr, nullptr); }), exErrInvalidParam);
}

}  // namespace
