// The component's scanner: the token classes of a script-like language with
// all five features, over one line and carried from line to line.
#include "editor/component/SourceLanguage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Keywords are matched whole and by case: "int32" gets class 10, while "Int32" and "iff" stay
// class 5.
CSourceLanguage ScriptLike() {
  CSourceLanguage language(kScanAll, '"', "//", "/*", "*/");
  for (const char* word : {"int32", "if", "while", "return"}) language.AddWord(word);
  return language;
}

// Every token of the lines as (text, class), the state carried between lines.
std::vector<std::pair<std::string, int32_t>> Tokens(CSourceLanguage& language,
                                                    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, int32_t>> out;
  // The state lives outside the line loop, so what one line leaves open reaches the next; every
  // call of Tokens starts again from 0.
  uint16_t state = 0;
  for (const std::string& line : lines) {
    const auto length = static_cast<int32_t>(line.size());
    int32_t pos = 0;
    // The scanner is asked again even when pos equals length. Only kTokenEnd leaves the loop, so
    // an empty line also gets one call.
    for (;;) {
      int32_t end = 0;
      const int32_t cls = language.GetToken(line.data(), length, pos, state, end);
      if (cls == kTokenEnd) break;
      // Each token must cover at least one byte, because end becomes the next pos.
      EXPECT_GT(end, pos);
      // Blanks between tokens are dropped; blanks inside a comment, string or preprocessor token
      // stay in its text.
      if (cls != kTokenSpace) out.emplace_back(line.substr(pos, end - pos), cls);
      pos = end;
    }
  }
  return out;
}

using T = std::vector<std::pair<std::string, int32_t>>;

TEST(SourceLanguage, ColoursOneLineByTheTable) {
  CSourceLanguage language = ScriptLike();
  struct Case {
    std::string line;
    T tokens;
  };
  // The classes, as the rows show them: 2 operator, 3 integer, 4 floating number, 5 identifier, 6
  // string, 7 comment, 8 preprocessor line, 9 character literal, 10 keyword.
  const std::vector<Case> cases = {
      {"12 0x1F 1.5e3 7L 2.f .5", {{"12", 3}, {"0x1F", 3}, {"1.5e3", 4}, {"7L", 3}, {"2.f", 4}, {".5", 4}}},
      {"1e x", {{"1", 3}, {"e", 5}, {"x", 5}}},  // an exponent needs a digit
      {"int32 Int32 if iff", {{"int32", 10}, {"Int32", 5}, {"if", 10}, {"iff", 5}}},
      {R"(s = "a \" b"; t)", {{"s", 5}, {"=", 2}, {R"("a \" b")", 6}, {";", 2}, {"t", 5}}},
      {R"("open)", {{R"("open)", 6}}},  // an unclosed string ends with its line
      {R"('c' '\'' x)", {{"'c'", 9}, {R"('\'')", 9}, {"x", 5}}},
      {"a // b \"c\"", {{"a", 5}, {"// b \"c\"", 7}}},
      {"a /* b */ c", {{"a", 5}, {"/* b */", 7}, {"c", 5}}},
      {"  # define X 1", {{"# define X 1", 8}}},
      {"x # y", {{"x", 5}, {"#", 2}, {"y", 5}}},  // "#" starts a block only first on its line
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(language, {c.line}), c.tokens) << c.line;
}

TEST(SourceLanguage, CommentsAndPreprocessorLinesCarryTheirStateOverLines) {
  CSourceLanguage language = ScriptLike();
  EXPECT_EQ(Tokens(language, {"a /* one", "two", "three */ b"}),
            (T{{"a", 5}, {"/* one", 7}, {"two", 7}, {"three */", 7}, {"b", 5}}));
  // The closing backslash keeps the state for line two. That line has none, so "y" is scanned
  // afresh. A continued line keeps its leading blanks in the token.
  EXPECT_EQ(Tokens(language, {"#define X \\", "  1 + 2", "y"}),
            (T{{"#define X \\", 8}, {"  1 + 2", 8}, {"y", 5}}));
  // The line states the document stores.
  EXPECT_EQ(language.ScanLine("a /* x", 6, 0), kStateBlockComment);
  EXPECT_EQ(language.ScanLine("*/", 2, kStateBlockComment), 0);
  EXPECT_EQ(language.ScanLine("#if \\", 5, 0), kStatePreprocessor);
  // An empty line has no closing backslash, so it ends the preprocessor block.
  EXPECT_EQ(language.ScanLine("", 0, kStatePreprocessor), 0);
}

TEST(SourceLanguage, FeaturesSwitchedOffLeaveThePlainScanner) {
  CSourceLanguage plain(0, '"', "//", "/*", "*/");
  // With no features, "0x1F" splits after the 0, and the backslash escapes nothing: the string
  // ends at the second quote and the last quote opens a new one.
  EXPECT_EQ(Tokens(plain, {"#x 0x1F 'c' \"a\\\"b\""}), (T{{"#", 2},
                                                          {"x", 5},
                                                          {"0", 3},
                                                          {"x1F", 5},
                                                          {"'", 2},
                                                          {"c", 5},
                                                          {"'", 2},
                                                          {"\"a\\\"", 6},
                                                          {"b", 5},
                                                          {"\"", 6}}));
  // A zero byte is an ordinary character.
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(Tokens(plain, {withZero}), (T{{"a", 5}, {std::string(1, '\0'), 2}, {"b", 5}}));
}

}  // namespace
