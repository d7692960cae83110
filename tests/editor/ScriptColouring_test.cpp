// KemraEdit's colouring: the script language's reserved words and the
// engine's type names found through the toolset's type model, the
// component's numbers, strings, comments, preprocessor lines and
// characters, the HTML rule with its two state bits, and the language a
// document takes from its file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "editor/HtmlLanguage.h"
#include "editor/ScriptLanguage.h"
#include "editor/SrceditDoc.h"
#include "platform/Paths.h"
#include "platform/mfc/Archive.h"
#include "platform/win/Module.h"
#include "script/TypeModel.h"
#include "support/FileTestHost.h"

namespace {

using TokenList = std::vector<std::pair<std::string, int32_t>>;

// The lines read into the document as a file's bytes would be.
void LoadText(CSrceditDoc& doc, const std::string& text) {
  CArchive ar(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  doc.Serialize(ar);
}

// Every token but white space of every line, each line starting from the
// state the document stored for the line above.
TokenList DocumentTokens(CSrceditDoc& doc) {
  TokenList out;
  CSourceLanguage* language = doc.GetLanguage();
  for (int32_t line = 0; language != nullptr && line < doc.GetLineCount(); ++line) {
    uint16_t state = line > 0 ? doc.GetLineState(line - 1) : 0;
    const std::string text = doc.GetLine(line);
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t pos = 0;;) {
      int32_t end = pos;
      const int32_t cls = language->GetToken(text.data(), length, pos, state, end);
      if (cls == kTokenEnd || end <= pos) break;
      if (cls != kTokenSpace) out.emplace_back(text.substr(pos, end - pos), cls);
      pos = end;
    }
    EXPECT_EQ(state, doc.GetLineState(line)) << "line " << line;
  }
  return out;
}

class ScriptColouringTest : public testing::Test {
 protected:
  ScriptColouringTest() {
    dir_ = NewTempFolder("colouring-");
    std::filesystem::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\KemraEdit.exe");
    host_ = OpenBuilderHost(0);
    ScriptLanguage().FillReservedWords();
    ScriptLanguage().SetToolset(host_);
  }
  ~ScriptColouringTest() override {
    ScriptLanguage().SetToolset(nullptr);
    if (host_ != nullptr) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
};

TEST_F(ScriptColouringTest, ScriptAndHtmlLinesColourByTheTable) {
  ASSERT_NE(host_, nullptr);
  const std::string longName = "Geometry" + std::string(55, 'q') + "tail123";  // 70 characters
  struct Case {
    const char* path;
    std::string text;
    TokenList tokens;
  };
  const std::vector<Case> cases = {
      {"a.ksc",
       "int32 Int32 Geometry geometry",
       {{"int32", 10}, {"Int32", 5}, {"Geometry", 32}, {"geometry", 5}}},
      {"a.ksc",
       "while uuid sourcefile instanceof",
       {{"while", 10}, {"uuid", 10}, {"sourcefile", 10}, {"instanceof", 10}}},
      {"a.ksc", longName, {{longName, 5}}},
      {"a.ksc", "12 0x1F 1.5e3", {{"12", 3}, {"0x1F", 3}, {"1.5e3", 4}}},
      {"a.ksc", R"(s = "a \" b"; 'c')", {{"s", 5}, {"=", 2}, {R"("a \" b")", 6}, {";", 2}, {"'c'", 9}}},
      {"a.ksc", "x // y\n/* a\nb */ z", {{"x", 5}, {"// y", 7}, {"/* a", 7}, {"b */", 7}, {"z", 5}}},
      {"a.ksc", "#define A \\\n  B\nC", {{"#define A \\", 8}, {"  B", 8}, {"C", 5}}},
      {"a.html",
       "<p>text <!-- a\nb -->\n<b>x</b>",
       {{"<p>", 33}, {"text ", 34}, {"<!-- a", 7}, {"b -->", 7}, {"<b>", 33}, {"x", 34}, {"</b>", 33}}},
      {"a.htm", "<a\nhref=x>t", {{"<a", 33}, {"href=x>", 33}, {"t", 34}}},
  };
  for (const Case& c : cases) {
    CSrceditDoc doc;
    LoadText(doc, c.text);
    doc.SetPathName(c.path, FALSE);
    EXPECT_EQ(DocumentTokens(doc), c.tokens) << c.text;
  }
  // Building the type model reloaded the classes; the long identifier was
  // looked up by its first 63 characters.
  ASSERT_NE(host_->typeModel, nullptr);
  EXPECT_NE(host_->typeModel->FindName(longName.substr(0, 63).c_str()), 0u);
  EXPECT_EQ(host_->typeModel->FindName(longName.c_str()), 0u);
}

TEST_F(ScriptColouringTest, HtmlStateBitsStayClearOfTheScannersOwn) {
  CSrceditDoc doc;
  LoadText(doc, "<!-- open\nstill\n-->");
  doc.SetLanguage(kLanguageHtml);
  EXPECT_EQ(doc.GetLineState(0), kHtmlInTag | kHtmlInComment);
  EXPECT_EQ(doc.GetLineState(1), kHtmlInTag | kHtmlInComment);
  EXPECT_EQ(doc.GetLineState(2), 0);
  EXPECT_EQ((kHtmlInTag | kHtmlInComment) & (kStateBlockComment | kStatePreprocessor), 0);
  // A tag's "<" replaced by a line break and text: the new line ends where
  // a new line's state starts, and the line after it is recoloured all the same.
  LoadText(doc, "x<\n");
  EXPECT_EQ(doc.GetLineState(1), kHtmlInTag);
  CSourceAction edit;
  edit.start = {0, 1};
  edit.removedEnd = {0, 2};
  edit.inserted = "\ny";
  ASSERT_TRUE(doc.ExecuteAction(edit));
  for (int32_t line = 0; line < 3; ++line) EXPECT_EQ(doc.GetLineState(line), 0) << line;
}

TEST_F(ScriptColouringTest, TheLanguageComesFromTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    int32_t language;
  };
  const Case cases[] = {
      {"Clicker.ksc", kLanguageScript}, {"CLICKER.KSC", kLanguageScript}, {"w.Tav", kLanguageScript},
      {"page.HTML", kLanguageHtml},     {"page.htm", kLanguageHtml},      {"x.cpp", kLanguageNone},
      {"x.h", kLanguageNone},           {"notes.txt", kLanguageNone},     {"dir.ksc/noext", kLanguageNone},
  };
  for (const Case& c : cases) {
    CSrceditDoc doc;
    LoadText(doc, "int32 x");
    doc.SetPathName(c.path, FALSE);
    EXPECT_EQ(doc.GetLanguageId(), c.language) << c.path;
    EXPECT_EQ(doc.GetTitle(), doc.GetPathName()) << c.path;
    if (c.language == kLanguageNone) {
      EXPECT_EQ(doc.GetLanguage(), nullptr) << c.path;
    }
  }
}

TEST(ScriptColouring, WithoutAToolsetTypeNamesStayIdentifiers) {
  ScriptLanguage().FillReservedWords();
  ASSERT_EQ(ScriptLanguage().GetToolset(), nullptr);
  CSrceditDoc doc;
  LoadText(doc, "Geometry int32");
  doc.SetLanguage(kLanguageScript);
  EXPECT_EQ(DocumentTokens(doc), (TokenList{{"Geometry", 5}, {"int32", 10}}));
}

}  // namespace
