// Breakpoint conditions: how texts are read into expressions (parts, the
// seven error texts, which expressions Parse keeps and SetText keeps), and
// conditions evaluated against the stopped probe's frame.
#include <gtest/gtest.h>

#include <string>

#include "rarir/ConditionEvaluator.h"
#include "rarir/ConditionParser.h"
#include "rarir/StoppedProbe.h"

namespace {

TEST(ConditionParser, ReadsPartsAndErrors) {
  struct Case {
    const char* text;
    size_t kept;           // expressions SetText keeps
    size_t parsed;         // expressions Parse keeps
    const char* instance;  // of the first expression
    const char* path;      // variable and members, joined with '/'
    const char* op;
    const char* value;
    INT32 index;
    const char* error;
  };
  const Case cases[] = {
      // text                     kept parsed instance          path               op               value
      // index error
      {"count > 3; name == 'Bob'", 2, 2, "<no instance>", "count", ">", "3", -1, "<No Error>"},
      {"Hero::energy <= 0", 1, 1, "Hero", "energy", "<=", "0", -1, "<No Error>"},
      {"  Big Hero :: e>=1", 1, 1, "Big Hero", "e", ">=", "1", -1, "<No Error>"},
      {"obj.inner.val == 4", 1, 1, "<no instance>", "obj/inner/val", "==", "4", -1, "<No Error>"},
      {"pos[3] > 1.5", 1, 1, "<no instance>", "pos", ">", "1.5", 3, "<No Error>"},
      {"a = 5", 1, 1, "<no instance>", "a", "==", "5", -1, "<No Error>"},
      {"a ! 5", 1, 1, "<no instance>", "a", "!=", "5", -1, "<No Error>"},
      {"a < 'x;y'", 1, 1, "<no instance>", "a", "<", "x;y", -1, "<No Error>"},
      {"f == true", 1, 1, "<no instance>", "f", "==", "TRUE", -1, "<No Error>"},
      {"f != FaLsE", 1, 1, "<no instance>", "f", "!=", "FALSE", -1, "<No Error>"},
      {"n == ", 1, 1, "<no instance>", "n", "==", "<no value>", -1, "<No Error>"},
      {"a == TRUEX", 1, 0, "<no instance>", "a", "==", "<no value>", -1, kConditionNoStringStart},
      {"x:y == 1", 1, 0, "<no instance>", "", "<no operator>", "<no value>", -1, kConditionWrongColon},
      {"1abc == 2", 1, 0, "<no instance>", "", "<no operator>", "<no value>", -1, kConditionNoLetter},
      {"v[2 == 1", 1, 0, "<no instance>", "", "==", "1", -1, kConditionNoBracket},
      {"a; b == 1", 2, 1, "<no instance>", "", "<no operator>", "<no value>", -1, kConditionNoVariable},
      {"a 5", 1, 0, "<no instance>", "a 5", "<no operator>", "<no value>", -1, kConditionBadOperator},
      {"a == 'abc", 1, 0, "<no instance>", "a", "==", "<no value>", -1, kConditionNoStringEnd},
      {"a == 1;  ", 2, 1, "<no instance>", "a", "==", "1", -1, "<No Error>"},
      {"", 0, 0, "<no instance>", "<no variable>", "<no operator>", "<no value>", -1, "<No Error>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConditionParser p;
    p.Parse(c.text);
    EXPECT_EQ(p.Count(), c.parsed);
    p.SetText(c.text);
    EXPECT_EQ(p.Count(), c.kept);
    p.First();
    EXPECT_EQ(p.GetInstance(), c.instance);
    std::string path = p.GetVariable();
    for (std::string m = p.GetNextMember(); !m.empty(); m = p.GetNextMember()) path += "/" + m;
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(p.GetOperator(), c.op);
    EXPECT_EQ(p.GetValue(), c.value);
    EXPECT_EQ(p.GetIndex(), c.index);
    EXPECT_EQ(p.GetError(), c.error);
  }
}

TEST(ConditionParser, WalksExpressionsAndComparesWithTheCurrentOne) {
  ConditionParser p;
  p.SetText("a < 5; b >= 2.5; c != 'Bob'; d == 'x");
  ConditionExpression* e = p.First();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(p.CompareInt(4));
  EXPECT_FALSE(p.CompareInt(5));
  e = p.Next(e);
  EXPECT_TRUE(p.CompareFloat(2.5f));
  EXPECT_FALSE(p.CompareFloat(2.4f));
  e = p.Next(e);
  EXPECT_TRUE(p.CompareString("bob"));  // letter case counts
  EXPECT_FALSE(p.CompareString("Bob"));
  e = p.Next(e);
  EXPECT_EQ(p.GetError(), kConditionNoStringEnd);
  EXPECT_FALSE(p.CompareString(""));  // no value read
  EXPECT_FALSE(p.CompareInt(0));
  EXPECT_EQ(p.Next(e), nullptr);
  EXPECT_FALSE(p.CompareInt(4));  // no current expression
  EXPECT_EQ(p.GetVariable(), "<no variable>");
  EXPECT_EQ(p.GetIndex(), -1);
}

class ConditionEvaluatorTest : public StoppedProbe {};

TEST_F(ConditionEvaluatorTest, ConditionsHoldAgainstTheStoppedFrame) {
  // The frame: a Probe named "Hero" runs Run(5) with outerLocal 11 and
  // innerLocal 12; its fields: held 13, count 7, flag true, ch 'a', nul 0,
  // pos {0.5, 1.5, 2.5, 3.5}, obj.inner.val 4, other -> a ProbeBase with
  // held 9, label "Bob".
  struct Case {
    const char* condition;
    bool holds;
  };
  const Case cases[] = {
      {"count > 3", true},
      {"count > 8", false},
      {"count > 8; label == 'Bob'", true},  // either expression
      {"count > 8; label == 'bob'", false},
      {"Hero::count == 7", true},
      {"Villain::count == 7", false},
      {"Her::count == 7", false},
      {"hName == \"Hero\"", true},
      {"held == 13", true},  // a field of the base class
      {"arg == 5", true},
      {"outerLocal == 11", true},
      {"innerLocal >= 12", true},
      {"missing == 1", false},
      {"flag == true", true},
      {"flag == FALSE", false},
      {"flag == 1", false},  // a boolean compares as its text
      {"ch == 'a'", true},
      {"ch > 'b'", false},
      {"ch == 97", false},  // a graphic value compares as a character
      {"nul == 0", true},   // not graphic: as a number
      {"nul == 1", false},
      {"pos[3] > 1.5", true},
      {"pos[3] == 3.5", true},
      {"pos[0] > 1.5", false},
      {"pos[4] > 0", false},  // at the element count
      {"pos[-2] < 100", false},
      {"pos > 0", false},  // no index
      {"obj.inner.val == 4", true},
      {"obj.inner.val == 5", false},
      {"obj.inner.nope == 4", false},
      {"obj == 4", false},
      {"other.held == 9", true},
      {"other.count == 9", false},  // not a member of the pointer's class
      {"count = 7", true},
      {"count ! 8", true},
      {"count == TRUEX; count == 7", true},
      {"count == TRUEX", false},
      {"x:count == 7", false},
      {"1count == 7", false},
      {"count[2 == 7", false},  // dropped for its error
      {"", false},
  };
  const ConditionEvaluator evaluator(probe_.System(), nullptr, probe_.Local(), inner_, frame_);
  for (const Case& c : cases) EXPECT_EQ(evaluator.Evaluate(c.condition), c.holds) << c.condition;

  // From the method's own block the inner block's local is not seen.
  const auto* method = static_cast<SymMethod*>(probe_.Record(run_));
  const ConditionEvaluator outer(probe_.System(), nullptr, probe_.Local(), method->locals, frame_);
  EXPECT_FALSE(outer.Evaluate("innerLocal == 12"));
  EXPECT_TRUE(outer.Evaluate("outerLocal == 11"));

  // A frame whose object is no readable memory reads its fields as 0.
  frame_[0] = 0x100;
  EXPECT_TRUE(evaluator.Evaluate("count == 0"));
  EXPECT_FALSE(evaluator.Evaluate("Hero::count == 0"));
  EXPECT_TRUE(evaluator.Evaluate("arg == 5"));
}

}  // namespace
