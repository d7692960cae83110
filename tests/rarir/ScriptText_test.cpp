// A script's line table: the four line ends, tabs to the tab width counted
// in the line's own columns, a last line without a line break, and markers
// only inside the text.
#include "rarir/ScriptText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const ScriptText* text) {
  std::vector<std::string> lines;
  for (INT32 i = 0; i < text->lineCount; ++i) lines.push_back(text->lines[i]);
  return lines;
}

TEST(ScriptText, LinesEndAtEachBreakAndTabsGoToTheTabWidth) {
  struct Case {
    const char* source;
    INT32 tabWidth;
    std::vector<std::string> lines;  // with their markers
  };
  const Case cases[] = {
      // source                   tab  lines
      {"a\rb\r", 4, {" a", " b"}},
      {"a\nb\n", 4, {" a", " b"}},
      {"a\r\nb\r\n", 4, {" a", " b"}},
      {"a\n\rb\n\r", 4, {" a", " b"}},
      {"a\r\rb", 4, {" a", " ", " b"}},       // two CRs are two breaks
      {"a\n\r\nb", 4, {" a", " ", " b"}},     // LF CR, then LF
      {"a\r\n\r\nb", 4, {" a", " ", " b"}},   // CR LF twice
      {"x = 1;", 4, {" x = 1;"}},             // no break at all: one line
      {"one\ntwo", 4, {" one", " two"}},      // the last line counts without its break
      {"\tx", 4, {"     x"}},                 // a tab from column 0 to 4
      {"ab\tc\t\td", 4, {" ab  c       d"}},  // columns 2 -> 4, 5 -> 8 -> 12
      {"abcd\te", 4, {" abcd    e"}},         // a tab at a stop goes a whole width
      {"a\tb", 3, {" a  b"}},
      {"a\tb", 0, {" a b"}},  // a width below 1 is 1
      {"", 4, {}},
      {"\n", 4, {" "}},
  };
  for (const Case& c : cases) {
    ScriptText* text =
        BuildScriptText(7, c.source, static_cast<UINT32>(std::string(c.source).size()), c.tabWidth);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->scriptIndex, 7);
    EXPECT_EQ(text->topLine, 0);
    EXPECT_EQ(text->selectedLine, 0);
    EXPECT_EQ(LinesOf(text), c.lines) << c.source;
    FreeScriptText(text);
  }
}

TEST(ScriptText, MarkersGoOnlyOnLinesOfTheText) {
  const std::string source = "a\nb\nc";
  ScriptText* text = BuildScriptText(0, source.data(), static_cast<UINT32>(source.size()), 4);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(SetLineMarker(text, 3, kEnabledMarker));  // the last line, without a break
  EXPECT_TRUE(SetLineMarker(text, 1, kDisabledMarker));
  EXPECT_FALSE(SetLineMarker(text, 0, kEnabledMarker));
  EXPECT_FALSE(SetLineMarker(text, 4, kEnabledMarker));
  EXPECT_FALSE(SetLineMarker(nullptr, 1, kEnabledMarker));
  EXPECT_EQ(LinesOf(text), (std::vector<std::string>{"Da", " b", "Ec"}));
  FreeScriptText(text);
}

}  // namespace
