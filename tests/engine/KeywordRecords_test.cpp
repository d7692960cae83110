// Keyword records: parsing, searching, hiding, finding and appending the
// continuation, checked against a small reference parser written from the
// parsing rules (string indices, no in-place editing), and the faults a bad
// record raises.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/scene/behaviors/KvalContinue.h"
#include "core/text/scKeywords.h"
#include "support/TestHost.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool RefSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool RefEnds(const std::string& t, size_t k) {
  return k >= t.size() || t[k] == '=' || t[k] == ';' || RefSpace(t[k]);
}

// The reference: the pairs a command parses into (the tail pair as its
// keyword text and value), or nothing when it does not parse.
std::optional<Pairs> RefParse(std::string s) {
  size_t i = 0;
  while (i < s.size() && RefSpace(s[i])) ++i;
  s = s.substr(i);
  if (!s.empty() && s[0] == ';') return Pairs{{"cmd", s}, {s, s.substr(1)}};
  const std::string t = "cmd=" + s;
  const size_t n = t.size();
  Pairs out;
  i = 0;
  for (;;) {
    while (i < n && RefSpace(t[i])) ++i;
    if (i == n) return out;
    if (t[i] == ';') {
      out.emplace_back(t.substr(i), t.substr(i + 1));
      return out;
    }
    size_t j = i;
    while (!RefEnds(t, j)) ++j;
    if (j == n) return std::nullopt;
    std::string keyword = t.substr(i, j - i);
    for (char& c : keyword)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    i = j + 1;
    if (t[j] != '=') {
      while (i < n && RefSpace(t[i])) ++i;
      if (i >= n || t[i] != '=') return std::nullopt;
      ++i;
    }
    while (i < n && RefSpace(t[i])) ++i;
    if (i == n || t[i] == ';') return std::nullopt;
    if (t[i] == '"' || t[i] == '\'') {
      size_t k = i + 1;
      while (k < n && t[k] != t[i]) k += t[k] == '\\' ? 2 : 1;
      if (k >= n) return std::nullopt;
      out.emplace_back(keyword, t.substr(i + 1, k - i - 1));
      i = k + 1;
      continue;
    }
    size_t k = i;
    while (!RefEnds(t, k)) ++k;
    out.emplace_back(keyword, t.substr(i, k - i));
    if (k < n && t[k] == ';') {
      std::string rest = t.substr(k + 1 < n && RefSpace(t[k + 1]) ? k + 2 : k + 1);
      out.emplace_back(";" + rest, rest);
      return out;
    }
    i = k < n ? k + 1 : k;
  }
}

std::optional<Pairs> Read(pKeywordVal pkv) {
  if (!pkv) return std::nullopt;
  Pairs out;
  for (KeywordVal* p = pkv; p->keyword; ++p)
    out.emplace_back(p->keyword.get(), p->value ? p->value.get() : "");
  return out;
}

class KeywordRecordsTest : public ::testing::Test {
 protected:
  TestHost h_;
  spInstance* host() { return h_.host(); }
  Pool* pool() { return host()->vtbl->GetPool(host()); }
  void Free(pKeywordVal pkv) {
    if (pkv) pool()->vtbl->ReleaseBlock(pool(), pkv);
  }
};

TEST_F(KeywordRecordsTest, CommandsParseAsTheRulesSay) {
  struct Case {
    const char* command;
    std::optional<Pairs> pairs;
  };
  const Case cases[] = {
      // command                       pairs (nullopt: does not parse)
      {"play Name=Bob speed=2", Pairs{{"cmd", "play"}, {"name", "Bob"}, {"speed", "2"}}},
      {"play name = Bob", Pairs{{"cmd", "play"}, {"name", "Bob"}}},
      {"play name=", std::nullopt},
      {"play name", std::nullopt},
      {"say text='open", std::nullopt},
      {"say t='a;b=c\\'d\\\\' u=\"x\"", Pairs{{"cmd", "say"}, {"t", "a;b=c\\'d\\\\"}, {"u", "x"}}},
      {"go x=1;jump y=2", Pairs{{"cmd", "go"}, {"x", "1"}, {";jump y=2", "jump y=2"}}},
      {"go x=1; jump", Pairs{{"cmd", "go"}, {"x", "1"}, {";jump", "jump"}}},
      {"  ;later on", Pairs{{"cmd", ";later on"}, {";later on", "later on"}}},
      // Keywords do not know quotes: every '=' here ends one, so this makes
      // more pairs than the '=' signs outside quotes (none) would allow.
      {"go '=1 =1 =1 =1 =1 =1 =1 =1'", Pairs{{"cmd", "go"},
                                             {"'", "1"},
                                             {"", "1"},
                                             {"", "1"},
                                             {"", "1"},
                                             {"", "1"},
                                             {"", "1"},
                                             {"", "1"},
                                             {"", "1'"}}},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    pKeywordVal pkv = KvalParse(pool(), c.command);
    std::optional<Pairs> got = Read(pkv);
    EXPECT_EQ(got, c.pairs) << c.command;
    EXPECT_EQ(RefParse(c.command), got) << c.command;
    Free(pkv);
  }
  EXPECT_EQ(KvalParse(pool(), nullptr), nullptr);
}

// Quoted '=' signs once let keywords outrun the table: many of them, each
// a pair of its own, must parse into a record that holds them all.
TEST_F(KeywordRecordsTest, KeywordsMadeOfQuotesStayInsideTheTable) {
  const char* command = "go '=1 '=1 '=1 '=1 '=1 '=1 '=1 '=1 '=1 '=1";
  pKeywordVal pkv = KvalParse(pool(), command);
  ASSERT_EQ(Read(pkv), RefParse(command));
  EXPECT_EQ(Read(pkv)->size(), 11u);
  Free(pkv);
}

TEST_F(KeywordRecordsTest, RandomCommandsMatchTheReference) {
  std::mt19937 rng(20260614);
  const char alphabet[] = "aB1= ;'\"\\\t=xy";
  for (int round = 0; round < 4000; ++round) {
    std::string command;
    const int length = static_cast<int>(rng() % 24);
    for (int i = 0; i < length; ++i) command += alphabet[rng() % (sizeof(alphabet) - 1)];
    pKeywordVal pkv = KvalParse(pool(), command.c_str());
    ASSERT_EQ(Read(pkv), RefParse(command)) << "[" << command << "]";
    Free(pkv);
  }
}

TEST_F(KeywordRecordsTest, FindsValuesByKeyword) {
  pKeywordVal pkv = KvalParse(pool(), "set On=yes Off=0 N=-42 R=2.5 Big=4294967297 Huge=1e39");
  ASSERT_NE(pkv, nullptr);
  EXPECT_STREQ(KvalFind(host(), pkv, "ON"), "yes");
  EXPECT_STREQ(KvalFindStr(host(), pkv, "cmd"), "set");
  EXPECT_EQ(KvalFind(host(), pkv, "none"), nullptr);
  EXPECT_EQ(KvalFind(host(), pkv, nullptr), nullptr);
  EXPECT_EQ(KvalFind(host(), nullptr, "on"), nullptr);
  EXPECT_EQ(KvalFindBool(host(), pkv, "on", FALSE), TRUE);
  EXPECT_EQ(KvalFindBool(host(), pkv, "off", TRUE), TRUE);  // 0 is no yes/no word
  EXPECT_EQ(KvalFindBool(host(), pkv, "none", TRUE), TRUE);
  EXPECT_EQ(KvalFindInt(host(), pkv, "n", 7), -42);
  EXPECT_EQ(KvalFindInt(host(), pkv, "big", 7), 1);  // wraps as a 32-bit word
  EXPECT_EQ(KvalFindInt(host(), pkv, "none", 7), 7);
  EXPECT_FLOAT_EQ(KvalFindReal(host(), pkv, "r", 0.0f), 2.5f);
  EXPECT_FLOAT_EQ(KvalFindReal(host(), pkv, "none", 1.5f), 1.5f);
  EXPECT_EQ(KvalFindReal(host(), pkv, "huge", 0.0f), std::numeric_limits<float>::infinity());  // beyond REAL
  Free(pkv);
}

TEST_F(KeywordRecordsTest, TailIsHiddenFoundAndAppended) {
  pKeywordVal pkv = KvalParse(pool(), "go x=1;jump y=2");
  ASSERT_NE(pkv, nullptr);
  EXPECT_STREQ(KvalFindTail(host(), pkv, FALSE), "jump y=2");
  KvalHideTail(host(), pkv);
  EXPECT_EQ(KvalFindTail(host(), pkv, FALSE), nullptr);
  EXPECT_STREQ(KvalFindTail(host(), pkv, TRUE), "jump y=2");
  EXPECT_EQ(KvalContinue(host(), nullptr, pkv), FALSE);
  Free(pkv);

  // Without a tail, then with one: a, then a;b, then a;b;c.
  pKeywordVal plain = KvalParse(pool(), "go x=1");
  pKeywordVal a = KvalAppend(host(), plain, "a");
  pKeywordVal ab = KvalAppend(host(), a, "b");
  pKeywordVal abc = KvalAppend(host(), ab, "c");
  EXPECT_EQ(KvalFindTail(host(), plain, TRUE), nullptr);  // left as it was
  EXPECT_STREQ(KvalFindTail(host(), a, FALSE), "a");
  EXPECT_STREQ(KvalFindTail(host(), ab, FALSE), "a;b");
  EXPECT_STREQ(KvalFindTail(host(), abc, FALSE), "a;b;c");
  EXPECT_STREQ(KvalFind(host(), abc, "x"), "1");
  EXPECT_STREQ(KvalFind(host(), abc, "cmd"), "go");
  for (pKeywordVal r : {plain, a, ab, abc}) Free(r);

  pKeywordVal only = KvalParse(pool(), ";a");
  pKeywordVal more = KvalAppend(host(), only, "b");
  EXPECT_STREQ(KvalFindTail(host(), more, FALSE), "a;b");
  Free(only);
  Free(more);
}

// Any word may come in as a record: only a live 'Str ' block whose pairs
// and texts lie inside it is read; anything else raises 17.
TEST_F(KeywordRecordsTest, BadRecordsRaise17) {
  KeywordVal onStack[2] = {};
  auto* other = static_cast<KeywordVal*>(pool()->vtbl->Alloc(pool(), 16, FourCC("Blob")));
  std::memset(static_cast<void*>(other), 0, 16);
  auto* noEnd = static_cast<KeywordVal*>(pool()->vtbl->Alloc(pool(), 16, kStrTag));
  std::memset(static_cast<void*>(noEnd), 'A', 16);
  pKeywordVal good = KvalParse(pool(), "go x=1");
  auto* outside = static_cast<KeywordVal*>(pool()->vtbl->Alloc(pool(), 16, kStrTag));
  std::memset(static_cast<void*>(outside), 0, 16);
  outside[0].keyword = good[0].keyword;  // a text of another block

  for (KeywordVal* bad : {onStack, other, noEnd, outside, good + 1}) {
    EXPECT_EQ(RaisedCode([&] { KvalFind(host(), bad, "x"); }), exErrBadAddress);
    EXPECT_EQ(RaisedCode([&] { KvalFindTail(host(), bad, TRUE); }), exErrBadAddress);
    EXPECT_EQ(RaisedCode([&] { KvalHideTail(host(), bad); }), exErrBadAddress);
    EXPECT_EQ(RaisedCode([&] { KvalAppend(host(), bad, "b"); }), exErrBadAddress);
  }
  for (void* b : {static_cast<void*>(other), static_cast<void*>(noEnd), static_cast<void*>(outside),
                  static_cast<void*>(good)})
    pool()->vtbl->ReleaseBlock(pool(), b);
}

}  // namespace
