// The semantic checks: constant folding, the messages of sources with file
// and line, and the rewritten trees (pointer scaling, && and || as if-else
// nodes, the text-conversion mark, duplicate case labels).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "support/FloatBits.h"
#include "support/SemanticCheckRun.h"

namespace {

// Runs small script sources through the semantic checks and compares either the text they report
// or the tree they leave behind. A test calls Check with a source, compares the returned messages
// with the expected string, and then reads nodes through Body, tree_ and model_. Returned packs
// those steps into one for constant expressions. Nodes are read by numbered words: an integer or
// float keeps its value in word 5, while a binary operator keeps its token in word 5 and its right
// operand in word 6. Two tests go past Check and call the tree directly, for operands and
// positions that source text does not give them.
class SemanticChecksTest : public SemanticCheckRun {
 protected:
  // The value node of "return <expression>;" in a method f of the type,
  // after the checks; N is the named constant -8.
  ParseNode* Returned(const std::string& type, const std::string& expression) {
    // An EXPECT and not an ASSERT, because the ASSERT macros need a function that returns void.
    // The empty string demands silence, so a warning fails the row as well as an error.
    EXPECT_EQ(Check("const int32 N = -8;\nclass C { " + type + " f() { return " + expression + "; } }"), "")
        << expression;
    ParseNode* body = Body("f");
    // The body's first child is the return statement and that node's child is the value. Null is
    // answered when there is no body or no statement, and the caller's ASSERT_NE turns that into a
    // failure.
    return body && body->child ? body->child->child.get() : nullptr;
  }
};

// Arithmetic wraps in 32 bits: 0x7FFFFFFF + 1 becomes INT32_MIN and 0x10000 * 0x10000 becomes 0.
// The pair 0x80000000 and 0xFFFFFFFF is INT32_MIN and -1, whose quotient overflows in C++, so the
// rows pin INT32_MIN and remainder 0 for it.
TEST_F(SemanticChecksTest, IntegerConstantsFold) {
  struct Row {
    // Shift counts are taken modulo 32, so 1 << 33 shifts by 1 and gives 2. The >> operator keeps
    // the sign and >>> does not: N is 0xFFFFFFF8, which >> 1 turns into -4 and >>> 1 into
    // 0x7FFFFFFC, that is 2147483644. In 6 & 3 | 8 ^ 1 the parts are 2 and 9, joined by | to 11.
    const char* expression;
    // Division truncates toward zero, so N / 3 is -2, and the remainder takes the sign of the
    // dividend: -8 - (-2 * 3) = -2.
    INT32 value;
    // Picks both the return type of f and the base type the folded node must carry. The node's
    // kind is pnInteger either way.
    bool boolean;
  };
  // clang-format off
  const Row rows[] = {
    {"7 >>> 1", 3, false},               {"1 << 33", 2, false},
    {"N >> 1", -4, false},               {"N >>> 1", 2147483644, false},
    {"0x7FFFFFFF + 1", INT32_MIN, false}, {"0 - 0x80000000", INT32_MIN, false},
    {"0x10000 * 0x10000", 0, false},     {"0x80000000 / 0xFFFFFFFF", INT32_MIN, false},
    {"0x80000000 % 0xFFFFFFFF", 0, false}, {"N / 3", -2, false},
    {"N % 3", -2, false},                {"6 & 3 | 8 ^ 1", 11, false},
    {"1 < 2", 1, true},                  {"N > 1", 0, true},
    {"2 <= 2", 1, true},                 {"1 >= 2", 0, true},
    {"3 == 3", 1, true},                 {"3 != 3", 0, true},
    {"1 && 0", 0, true},                 {"0 || 5", 1, true},
  };
  // clang-format on
  for (const Row& r : rows) {
    ParseNode* n = Returned(r.boolean ? "boolean" : "int32", r.expression);
    // Ends the test at a missing node, since the lines below dereference n.
    ASSERT_NE(n, nullptr) << r.expression;
    EXPECT_EQ(n->kind, pnInteger) << r.expression;
    EXPECT_EQ(static_cast<INT32>(n->w(5)), r.value) << r.expression;
    EXPECT_EQ(n->type, model_->baseTypes[r.boolean ? scBtBoolean : scBtInt32]) << r.expression;
  }
}

// Float operands fold by hand-made nodes, so that a NaN can be one of them.
TEST_F(SemanticChecksTest, FloatConstantsFold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    // Operators of one character are given by their character code, the longer ones by a tk token.
    INT32 op;
    // With a NaN on either side, < folds to 1 and > to 0, whereas C++ answers false for both; ==
    // gives 0 and != gives 1, as in C++. Folding < with the plain C++ operator would break the two
    // NaN rows.
    float a, b;
    // Selects how word 5 is read back: as the bits of a float for pnFloat, otherwise as a 0 or 1
    // of boolean type.
    INT32 kind;
    float value;  // the float, or the boolean
  };
  // clang-format off
  const Row rows[] = {
    {'+', 1.5f, 2.0f, pnFloat, 3.5f},  {'-', 1.5f, 2.0f, pnFloat, -0.5f},
    {'*', 1.5f, 2.0f, pnFloat, 3.0f},  {'/', 3.0f, 2.0f, pnFloat, 1.5f},
    {'<', 1.0f, 2.0f, pnInteger, 1},   {'<', 2.0f, 1.0f, pnInteger, 0},
    {'<', nan, 1.0f, pnInteger, 1},    {'<', 1.0f, nan, pnInteger, 1},
    {'>', nan, 1.0f, pnInteger, 0},    {tkLe, 2.0f, 2.0f, pnInteger, 1},
    {tkGe, 1.0f, 2.0f, pnInteger, 0},  {tkEq, nan, nan, pnInteger, 0},
    {tkNe, nan, nan, pnInteger, 1},
  };
  // clang-format on
  ASSERT_EQ(Check("class C { }"), "");
  for (const Row& r : rows) {
    ParseNode* n =
        tree_->NewBinop(r.op, tree_->NewFloat(FloatBits(r.a), 1), tree_->NewFloat(FloatBits(r.b), 1), 1);
    // Folding rewrites the node in place: n goes in as a binary operator, and the same pointer is
    // read below as a constant.
    tree_->CheckSemantics(n, 0);
    EXPECT_EQ(n->kind, r.kind) << r.op << " " << r.a << " " << r.b;
    if (r.kind == pnFloat) {
      float value;
      const UINT32 bits = n->w(5);
      // The word holds the bits of the float, so they are copied; a numeric conversion would yield
      // a different number. Comparing with EXPECT_EQ works because 3.5, -0.5, 3 and 1.5 have exact
      // binary forms.
      std::memcpy(&value, &bits, sizeof value);
      EXPECT_EQ(value, r.value) << r.op;
    } else {
      EXPECT_EQ(static_cast<INT32>(n->w(5)), static_cast<INT32>(r.value)) << r.op << " " << r.a << " " << r.b;
      EXPECT_EQ(n->type, model_->baseTypes[scBtBoolean]);
    }
  }
  // Looked at once after the loop, so an error raised by any of the rows shows here.
  EXPECT_EQ(tree_->errorCount, 0);
}

// Each message with its file and line; the walk goes on after an error.
TEST_F(SemanticChecksTest, Messages) {
  struct Row {
    const char* name;
    const char* source;
    // One mistake can give two messages: a method name used as a value is reported for the name
    // and again for the + that lacks an rvalue. An empty string means the source must pass in
    // silence, as for break and continue inside loops. In the assignments row the first three
    // statements are refused and the four after them draw nothing.
    const char* messages;
  };
  // clang-format off
  const Row rows[] = {
    {"division by constant zero", "class C {\nint32 f() {\nreturn 1 / 0;\n}\n}",
     "error: K:\\checks.ksc(3) division by constant zero\n"},
    {"an int32 variable and a float constant", "class C {\nvoid f(int32 i) {\nfloat x;\nx = i + 1.5;\n}\n}",
     "error: K:\\checks.ksc(4) improper type for binary operation\n"},
    {"a negated literal as case label, enumerator value, array size",
     "enum E { A = -1 }\nstruct S { int32 a[-2]; }\nclass C { void f(int32 i) { switch (i) {\ncase -3: default: ; } } }",
     "error: K:\\checks.ksc(1) invalid constant expression\n"
     "error: K:\\checks.ksc(2) invalid constant expression\n"
     "error: K:\\checks.ksc(4) invalid constant expression\n"},
    {"a float parameter given an int32", "class C {\nvoid g(float x) { }\nvoid f(int32 i) { g(i); }\n}",
     "error: K:\\checks.ksc(3) method argument 1 is incompatible type\n"},
    {"two defaults", "class C {\nvoid f(int32 i) { switch (i) { case 1: default: ; default: ; } }\n}",
     "error: K:\\checks.ksc(2) switch statement requires a default statement\n"},
    {"no case", "class C {\nvoid f(int32 i) { switch (i) { default: ; } }\n}",
     "error: K:\\checks.ksc(2) switch statement requires at least one case statement\n"},
    {"an if that returns on both paths", "class C {\nint32 f(int32 i) {\nif (i == 0) return 1; else return 2;\n}\n}",
     "warning: K:\\checks.ksc(3) missing return with scalar value, 0 assumed\n"},
    {"a float method without a return", "class C {\nfloat f() {\nfloat x;\nx = 1.0;\n}\n}",
     "warning: K:\\checks.ksc(4) missing return with float value, 0.0 assumed\n"},
    {"break and continue outside loops", "class C {\nvoid f() {\nbreak;\ncontinue;\n}\n}",
     "error: K:\\checks.ksc(3) break outside loop or switch\n"
     "error: K:\\checks.ksc(4) continue outside of a loop\n"},
    {"continue in a switch outside every loop",
     "class C { void f(int32 i) {\nswitch (i) { case 1: break; default:\ncontinue; }\n} }",
     "error: K:\\checks.ksc(3) continue outside of a loop\n"},
    {"break and continue inside", "class C { void f(int32 i) {\nwhile (i > 0) { break; continue; }\n"
     "while (i > 0) switch (i) { case 1: break; default: continue; }\n} }", ""},
    {"an unknown name", "class C {\nvoid f() {\nq = 1;\n}\n}",
     "error: K:\\checks.ksc(3) invalid identifier\n"},
    {"a method name as a value", "class C {\nvoid g() { }\nvoid f(int32 i) {\ni = g + 1;\n}\n}",
     "error: K:\\checks.ksc(4) method names cannot be used in expressions\n"
     "error: K:\\checks.ksc(4) rvalues required in expression\n"},
    {"tests that are not logical", "class C {\nvoid f() {\nint32 a[2];\nif (a) ;\nwhile (a) ;\n}\n}",
     "error: K:\\checks.ksc(5) if clause requires a logical type\n"
     "error: K:\\checks.ksc(5) test clause of while statement requires a logical type\n"},
    {"return warnings", "class C {\nvoid f() {\nreturn 1;\n}\nint32 g() {\nreturn;\n}\n}",
     "warning: K:\\checks.ksc(3) unexpected return value for void function\n"
     "warning: K:\\checks.ksc(6) return value expected, will return 0\n"},
    {"the number of arguments", "class C {\nvoid g(int32 a) { }\nvoid f() { g(); }\n}",
     "error: K:\\checks.ksc(3) incorrect number of arguments for method call\n"},
    {"unary operators", "class C {\nvoid f(float x, int32 i) { int32 a[2];\n"
     "i = ~x; x = -a; i = !a; i = *i; a = &3; 3++; a++;\n} }",
     "error: K:\\checks.ksc(3) unary bitwise negation requires an integer type\n"
     "error: K:\\checks.ksc(3) unary plus/minus requires an arithmetic type\n"
     "error: K:\\checks.ksc(3) unary logical negation requires a logical type\n"
     "error: K:\\checks.ksc(3) dereference operator requires a pointer type\n"
     "error: K:\\checks.ksc(3) lvalue expected for address operator\n"
     "error: K:\\checks.ksc(3) lvalue expected for post increment/decrement\n"
     "error: K:\\checks.ksc(3) scalar expected for post increment/decrement\n"},
    {"references", "class C {\nint32 n;\nvoid f(int32 i) { int32 a[2];\n"
     "i = i[0]; i = a[1.5]; i = i.x; i = this.n + a[1]; i(); 3 = i;\n} }",
     "error: K:\\checks.ksc(4) array expected\n"
     "error: K:\\checks.ksc(4) integer array index expected\n"
     "error: K:\\checks.ksc(4) invalid field reference\n"
     "error: K:\\checks.ksc(4) invalid identifier for method call\n"
     "error: K:\\checks.ksc(4) lvalue required for left side of assignment\n"},
    {"assignments", "class C {\nvoid f(int32 i, float x, string s) { int32 a[2];\n"
     "i %= x; x *= a; i = s; s = null; x += 1.5; i <<= 2; { int32 k; k = i; }\n} }",
     "error: K:\\checks.ksc(3) improper type for binary operation\n"
     "error: K:\\checks.ksc(3) improper type for binary operation\n"
     "error: K:\\checks.ksc(3) incompatible types for assignment\n"},
    {"loop tests", "class C {\nvoid f() { int32 a[2];\nfor (; a;) ; do ; while (a); for (;;) break;\n} }",
     "error: K:\\checks.ksc(3) test clause of for statement requires a logical type\n"
     "error: K:\\checks.ksc(3) test clause of do while statement requires a logical type\n"},
    {"a switch on a float", "class C {\nvoid f(float x) { switch (x) { case 1: default: ; } }\n}",
     "error: K:\\checks.ksc(2) test clause of switch statement requires an integer or enum type\n"},
    {"members through objects", "class C {\nint32 n;\nvoid g(int32 a) { }\n"
     "void f(C *o) { o.g(1); o->n = 2; this.g(n); g(o.n); o.g(1.5); }\n}",
     "error: K:\\checks.ksc(4) method argument 1 is incompatible type\n"},
    {"this and super outside a class", "void f() {\nthis;\nsuper;\n}",
     "error: K:\\checks.ksc(2) invalid context for <this>\n"
     "error: K:\\checks.ksc(3) invalid context for <super>\n"},
  };
  // clang-format on
  for (const Row& r : rows) EXPECT_EQ(Check(r.source), r.messages) << r.name;
}

// Without a reader the messages go to the host's output with the raw
// position word.
TEST_F(SemanticChecksTest, MessagesWithoutAReader) {
  // A full Check comes first to supply a tree, whose reader the next line then takes away.
  ASSERT_EQ(Check("class C { }"), "");
  tree_->reader = nullptr;
  out_.Clear();
  // The whole word is printed as one decimal number: 0x01000007 is 16777216 + 7 = 16777223.
  tree_->Error(tree_->NewNull(0x01000007), "no reader");
  tree_->Warning(tree_->NewNull(3), "still none");
  // The warning is written out but leaves errorCount alone.
  EXPECT_EQ(tree_->errorCount, 1);
  std::string all;
  // Joined before comparing, so the test does not depend on how the output is split into entries.
  for (const std::string& line : out_.lines()) all += line;
  EXPECT_EQ(all, "semantic error in line 16777223, no reader\nsemantic warning in line 3, still none\n");
}

// Pointer + scales a constant in place and a variable by a '*' node;
// += does not scale.
TEST_F(SemanticChecksTest, PointerArithmeticScales) {
  // An int32 is 4 bytes, so p + 3 must become p + 12, while the uint8 pointer has a scale of 1 and
  // keeps its 3. The four statements are visited in source order through next.
  const char* source = "void f(int32 *p, int32 i, uint8 *b) { p = p + 3; p += 3; p = p - i; b = b + 3; }";
  ASSERT_EQ(Check(source), "");
  ParseNode* s = Body("f")->child;
  // The statement's child is the assignment and word 6 is its right side, here the + node, whose
  // own word 6 is the right operand.
  ParseNode* plus = s->child->wNode(6);
  ASSERT_EQ(plus->kind, pnBinop);
  EXPECT_EQ(plus->wNode(6)->w(5), 12u);
  s = s->next;
  // For += the right side is the constant itself, still the 3 of the source.
  EXPECT_EQ(s->child->wNode(6)->w(5), 3u);
  s = s->next;
  ParseNode* minus = s->child->wNode(6);
  ParseNode* scaled = minus->wNode(6);
  ASSERT_EQ(scaled->kind, pnBinop);
  // The value of i is not known here, so i is replaced by i * 4, with i as the left child and the
  // element size as the right operand.
  EXPECT_EQ(scaled->w(5), static_cast<UINT32>('*'));
  EXPECT_EQ(scaled->child->kind, pnQualid);
  EXPECT_EQ(scaled->wNode(6)->w(5), 4u);
  // The right operand is held twice, in word 6 and as the sibling after the left operand. A
  // rewrite has to replace both links, or a walk along the children would still find the unscaled
  // i.
  EXPECT_EQ(minus->child->next, scaled);
  s = s->next;
  EXPECT_EQ(s->child->wNode(6)->wNode(6)->w(5), 3u);
}

// L || R is (L ? 1 : R), so R is not reached when L is true; L && R is
// (L ? R : 0).
TEST_F(SemanticChecksTest, LogicalOperatorsBecomeIfElse) {
  ASSERT_EQ(Check("void f(boolean a, boolean b, boolean c) { c = a || b; c = a && b; }"), "");
  ParseNode* s = Body("f")->child;
  // The operators are listed in the order of the two assignments, because s moves on by one
  // statement per turn.
  for (INT32 op : {tkOrOr, tkAndAnd}) {
    ParseNode* n = s->child->wNode(6);
    ASSERT_EQ(n->kind, pnIfElse) << op;
    EXPECT_EQ(n->type, model_->baseTypes[scBtBoolean]);
    ParseNode* test = n->child;
    // Word 5 is the value when the test holds, word 6 the value when it does not.
    ParseNode* ifTrue = n->wNode(5);
    ParseNode* ifFalse = n->wNode(6);
    EXPECT_EQ(test->kind, pnQualid);
    // Besides being held in words, the three parts must be chained as siblings in the order test,
    // true, false.
    EXPECT_EQ(test->next, ifTrue);
    EXPECT_EQ(ifTrue->next, ifFalse);
    // For || a true left side decides the result, so the constant 1 sits in the true branch; for
    // && a false left side decides, so 0 sits in the false branch. The right operand takes the
    // other branch.
    ParseNode* constant = op == tkOrOr ? ifTrue : ifFalse;
    ParseNode* right = op == tkOrOr ? ifFalse : ifTrue;
    EXPECT_EQ(constant->kind, pnInteger);
    EXPECT_EQ(constant->w(5), op == tkOrOr ? 1u : 0u);
    EXPECT_EQ(right->kind, pnQualid);
    s = s->next;
  }
}

// A string for a uint8 pointer is accepted and marked for text; duplicate
// case labels are both accepted.
TEST_F(SemanticChecksTest, TextArgumentsAndDuplicateCases) {
  ASSERT_EQ(Check("class C { void g(uint8 *text, int32 n) { }\n"
                  "void f(int32 i) { g(\"abc\", 1); switch (i) { case 1: ; case 1: ; default: ; } } }"),
            "");
  // The call hangs below a statement node, hence two child steps. The switch further down is
  // itself the statement and takes one.
  ParseNode* call = Body("f")->child->child;
  ASSERT_EQ(call->kind, pnCall);
  // Word 5 of an argument is the mark. The second argument is the literal 1 and yet reads 0, so
  // the mark sits on the argument's own node and not on the literal, whose word 5 would be its
  // value.
  EXPECT_EQ(call->wNode(5)->w(5), 1u);
  EXPECT_EQ(call->wNode(5)->next->w(5), 0u);
  ParseNode* sw = Body("f")->child->next;
  ASSERT_EQ(sw->kind, pnSwitch);
  // Counts both labels with the value 1; the default is not included.
  EXPECT_EQ(sw->w(6), 2u);
}

// The depth guard: a deep chain reports once and the process lives.
TEST_F(SemanticChecksTest, DeepTreesReportOnce) {
  // Builds a sum with 3000 additions nested one inside the other. The single expected message
  // shows that the levels above the guard do not report again as the walk unwinds.
  std::string sum = "i";
  for (INT32 k = 0; k < 3000; ++k) sum += " + i";
  EXPECT_EQ(Check("void f(int32 i) {\ni = " + sum + ";\n}"),
            "error: K:\\checks.ksc(2) expression too complex\n");
}

}  // namespace
