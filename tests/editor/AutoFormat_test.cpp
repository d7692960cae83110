// Auto Format on a view's selection: tabs by block structure, one undoable
// step, the selection put back.
#include "editor/AutoFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/editor/EditorFixture.h"

namespace {

using AutoFormatTest = SourceViewTest;

// The script language's scanner settings: C-like comments, strings and numbers.
CSourceLanguage& Language() {
  // Documents keep a pointer to the language, so it is a static that outlives them, built on first
  // use.
  static CSourceLanguage language(kScanAll, '"', "//", "/*", "*/");
  return language;
}

TEST_F(AutoFormatTest, SelectedLinesTakeTabsByBlockStructure) {
  struct Case {
    const char* name;
    std::string text;
    CSourcePos from, to;  // the selection
    std::string formatted;
    bool coloured = true;
  };
  // A control head indents just the next statement: in "if bodies" x gets two tabs from two heads,
  // and y drops back to none. A brace under a head stands at the head's own level, and labels
  // stand level with their switch. Rows whose selection starts further down check that the depth
  // is worked out from the lines above it: "below control heads" starts on a brace that belongs at
  // two tabs, under the while.
  const std::vector<Case> cases = {
      {"already correct",
       "class A {\n\tvoid f() {\n\t\tx = 1;\n\t}\n}",
       {0, 0},
       {4, 1},
       "class A {\n\tvoid f() {\n\t\tx = 1;\n\t}\n}"},
      {"spaces to tabs", "{\n    a;\n  b;\n   }", {0, 0}, {3, 4}, "{\n\ta;\n\tb;\n}"},
      {"if bodies", "if (a)\nif (b)\nx;\ny;", {0, 0}, {3, 2}, "if (a)\n\tif (b)\n\t\tx;\ny;"},
      {"one-line if", "if (a) x;\ny;", {0, 0}, {1, 2}, "if (a) x;\ny;"},
      {"brace under if", "if (a)\n{\nx;\n}\ny;", {0, 0}, {4, 2}, "if (a)\n{\n\tx;\n}\ny;"},
      {"case and default",
       "switch (n) {\ncase 1:\nx;\nbreak;\ndefault:\ny;\n}",
       {0, 0},
       {6, 1},
       "switch (n) {\ncase 1:\n\tx;\n\tbreak;\ndefault:\n\ty;\n}"},
      {"inside a class from a brace line",
       "class A {\n\tvoid f()\n\t{\n\t\tx;\n\t}\n}",
       {2, 0},
       {4, 2},
       "class A {\n\tvoid f()\n\t{\n\t\tx;\n\t}\n}"},
      {"on a brace line inside a class",
       "// A\nclass A {\n\tvoid f()\n\t{\n\t\tx;\n\t}\n}",
       {3, 0},
       {5, 2},
       "// A\nclass A {\n\tvoid f()\n\t{\n\t\tx;\n\t}\n}"},
      {"below control heads",
       "{\n\tif (a)\n\t\twhile (b)\n\t\t{\n\t\t\tx;\n\t\t}\n\ty;\n}",
       {3, 0},
       {6, 2},
       "{\n\tif (a)\n\t\twhile (b)\n\t\t{\n\t\t\tx;\n\t\t}\n\ty;\n}"},
      {"inside a block, misindented",
       "class A {\nvoid f() {\nx;\n}\n}",
       {1, 0},
       {3, 1},
       "class A {\n\tvoid f() {\n\t\tx;\n\t}\n}"},
      {"no colouring", "{\n    a;\n}", {0, 0}, {2, 1}, "{\n    a;\n}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLineStoreDoc doc(c.text);
    // Without a language there are no tokens to go by, and the text must stay as it is.
    doc.language = c.coloured ? &Language() : nullptr;
    doc.Rescan(0, doc.GetLineCount() - 1);
    Open(doc);
    view_->SetSelection(c.from, c.to);
    AutoFormatSelection(*view_);
    EXPECT_EQ(doc.All(), c.formatted);
    // The selection stands as it was (inside the lines as they now are), one step to undo.
    EXPECT_EQ(view_->GetAnchor(), doc.Clamp(c.from));
    // Clamping matters where a line got shorter: in "spaces to tabs" the caret was at column 4 of
    // the last line, which is now just "}", so it ends at column 1.
    EXPECT_EQ(view_->GetCaret(), doc.Clamp(c.to));
    // This holds for the rows whose text did not change as well, so a run over a selection is
    // recorded even when it alters nothing.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.All(), c.text);
    EXPECT_FALSE(doc.CanUndo());
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.All(), c.formatted);
    // The view shows a document that dies with this pass, so its window goes first. Clearing the
    // handle keeps a destroyed window from being used again.
    DestroyWindow(parent_);
    parent_ = 0;
  }
}

TEST_F(AutoFormatTest, TheActionRecordsOnlyTheLinesItChanged) {
  CLineStoreDoc doc("{\n\ta;\n  b;\n}");
  doc.language = &Language();
  doc.Rescan(0, 3);
  CAutoFormatAction action(0, 3);
  EXPECT_TRUE(action.Do(doc));
  EXPECT_EQ(action.changedCount, 1);
  ASSERT_EQ(action.changes.size(), 1u);
  EXPECT_EQ(action.changes[0].line, 2);
  EXPECT_EQ(action.changes[0].oldIndent, "  ");
  // Done again on the formatted lines, nothing changes.
  EXPECT_TRUE(action.Do(doc));
  // The count starts afresh with each Do instead of adding up.
  EXPECT_EQ(action.changedCount, 0);
  EXPECT_EQ(doc.All(), "{\n\ta;\n\tb;\n}");
}

TEST_F(AutoFormatTest, WithoutASelectionNothingHappens) {
  CLineStoreDoc doc("{\n    a;\n}");
  doc.language = &Language();
  Open(doc);
  view_->SetCaret({1, 0});
  AutoFormatSelection(*view_);
  EXPECT_EQ(doc.All(), "{\n    a;\n}");
  // Unlike a selection that needs no change, a bare caret leaves no undo step.
  EXPECT_FALSE(doc.CanUndo());
}

TEST(AutoFormatKinds, LinesClassifyByTheirTokens) {
  // Where two kinds could apply, "if (a) {" opens but "} else" is a control head, and a head with
  // its body on the same line is plain. Braces that balance cancel out, those in comments and
  // strings do not count, and "elsewhere" shows that keywords match as whole words.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"x = 1;", kLinePlain},   {"void f() {", kLineOpens},   {"}", kLineCloses},
      {"case 3:", kLineLabel},  {"default:", kLineLabel},     {"if (a)", kLineControl},
      {"} else", kLineControl}, {"while (b) x;", kLinePlain}, {"if (a) {", kLineOpens},
      {"{}", kLinePlain},       {"// if {", kLinePlain},      {"s = \"{\";", kLinePlain},
      {"do", kLineControl},     {"elsewhere;", kLinePlain},
  };
  for (const auto& [text, kind] : cases) {
    CLineStoreDoc doc(text);
    doc.language = &Language();
    // The classes rest on the scanned tokens, so the line is scanned before it is classified.
    doc.Rescan(0, 0);
    EXPECT_EQ(CAutoFormatAction::ClassifyLine(doc, 0), kind) << text;
  }
}

}  // namespace
