// The source reader: one table of texts and the tokens and values they read
// as (numbers by C's base rules, clamped as 32-bit C conversions clamp, reals
// in the C locale; keywords; operators; names through the type model;
// strings into the pool's string table), uuid with its GUID, includes (7
// deep, against the including source's folder, messages naming the included
// file and line), documentation sources and the comment searches, class
// headers, the name table's 8-bit file numbers, the messages and the
// authoring host's counters, and the set-up failure.
#include "script/SourceReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/TextFileTestKit.h"
#include "core/kernel/Pool.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "platform/win/Module.h"
#include "script/TypeModel.h"
#include "support/FloatBits.h"
#include "support/HostOutputRecorder.h"
#include "support/SymbolBuilder.h"

namespace {

using Token = std::pair<INT32, UINT32>;  // token, value

class SourceReaderTest : public TextFileFixture {
 protected:
  SourceReaderTest() : system_(host()->pool, scLocSystem), s_(BuildSampleSystem(system_)) {
    StrTableOfPool(host()->pool);
    model_ = TypeModel::Create(host()->pool, scLocSystem, nullptr);
    reader_ = SourceReader::New(host()->pool);
    reader_->model = model_;
  }
  ~SourceReaderTest() override {
    SourceReader::Delete(reader_);
    model_->Release();
  }

  // Every token up to the end of the input; an include directive ('#',
  // "include", a string) opens the file as the parser's action does.
  std::vector<Token> Read(const std::string& source) {
    EXPECT_TRUE(reader_->OpenSource(source.c_str())) << source;
    std::vector<Token> out;
    for (INT32 guard = 0; guard < 1000; ++guard) {
      UINT32 value = 0;
      INT32 token = reader_->NextToken(&value);
      if (token == '#') {
        EXPECT_EQ(reader_->NextToken(&value), tkInclude);
        EXPECT_EQ(reader_->NextToken(&value), tkStringConstant);
        if (!reader_->OpenInclude(value)) out.push_back({tkError, 0});
        continue;
      }
      if (token == tkError) reader_->Error("stray token");
      out.push_back({token, value});
      if (token == tkEnd) break;
    }
    return out;
  }
  // The id of a text in the pool's string table, as a string constant has.
  UINT32 StringId(const std::string& text) {
    StrTable* table = host()->pool->root0;
    strHandle id = 0;
    table->Ops()->Add(table, text.c_str(), &id);
    return id;
  }
  std::string StringText(UINT32 id) {
    UINT32 length = 0;
    const CHAR* text = StrTable::Text(host()->pool->root0, id, &length);
    return text ? text : "(none)";
  }

  SymbolBuilder system_;
  SampleSystem s_;
  TypeModel* model_ = nullptr;
  SourceReader* reader_ = nullptr;
};

struct TokenCase {
  const char* text;
  INT32 token;
  UINT32 value;
};

TEST_F(SourceReaderTest, TextsReadAsTokens) {
  // clang-format off
  const TokenCase cases[] = {
    // numbers: C base rules, clamped as a 32-bit C library clamps
    {"010",          tkIntegerConstant, 8},
    {"0x10",         tkIntegerConstant, 16},
    {"0XfF",         tkIntegerConstant, 255},
    {"1e3",          tkFloatConstant,   FloatBits(1000.0f)},
    {"2.5f",         tkFloatConstant,   FloatBits(2.5f)},
    {".5",           tkFloatConstant,   FloatBits(0.5f)},
    {"0xFFFFFFFF",   tkIntegerConstant, 0xFFFFFFFFu},
    {"0x123456789",  tkIntegerConstant, 0xFFFFFFFFu},
    {"99999999999",  tkIntegerConstant, 2147483647u},
    {"2147483648",   tkIntegerConstant, 2147483647u},
    {"09",           tkIntegerConstant, 0},
    {"2147483647",   tkIntegerConstant, 2147483647u},
    {"017777777777", tkIntegerConstant, 2147483647u},
    {"020000000000", tkIntegerConstant, 2147483647u},
    {"0x80000000",   tkIntegerConstant, 0x80000000u},
    {"1.5e+2",       tkFloatConstant,   FloatBits(150.0f)},
    {"3.4028235e38", tkFloatConstant,   FloatBits(std::numeric_limits<REAL>::max())},
    {"3.4028236e38", tkFloatConstant,   FloatBits(std::numeric_limits<REAL>::infinity())},
    {"1e39",         tkFloatConstant,   FloatBits(std::numeric_limits<REAL>::infinity())},
    {"1e999",        tkFloatConstant,   FloatBits(std::numeric_limits<REAL>::infinity())},
    {"1e-999",       tkFloatConstant,   0},
    {"'A'",          tkIntegerConstant, 65},
    {"'ab'",         tkIntegerConstant, 97 * 256 + 98},
    // single characters are their codes; "->" is '.'
    {"{",            '{',               0},
    {"~",            '~',               0},
    {"->",           '.',               0},
    {"@",            tkError,           0},
    // names through the type model
    {"MAXITEMS",     tkIntegerConstant, 64},
    {"Green",        tkIntegerConstant, 5},
    {"PI",           tkFloatConstant,   FloatBits(3.5f)},
  };
  // clang-format on
  for (const TokenCase& c : cases) {
    std::vector<Token> tokens = Read(Memory(c.text));
    ASSERT_EQ(tokens.size(), 2u) << c.text;
    EXPECT_EQ(tokens[0], Token(c.token, c.value)) << c.text;
    EXPECT_EQ(tokens[1], Token(tkEnd, 0u)) << c.text;
  }
  // With no source open: the error token.
  EXPECT_EQ(reader_->NextToken(nullptr), tkError);
}

// Reals read as in the C locale whatever the process locale is (checked
// where a locale with a decimal comma is installed).
TEST_F(SourceReaderTest, RealsIgnoreTheProcessLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (!std::setlocale(LC_NUMERIC, name)) continue;
    std::vector<Token> tokens = Read(Memory("2.5"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(tokens[0], Token(tkFloatConstant, FloatBits(2.5f))) << name;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(SourceReaderTest, KeywordsAndOperators) {
  // clang-format off
  const std::pair<const char*, INT32> words[] = {
    {"*=", 262},  {"/=", 263},  {"%=", 264},  {"+=", 265},  {"-=", 266},  {"<<=", 267},
    {">>=", 268}, {">>>=", 269}, {"&=", 270}, {"^=", 271},  {"|=", 272},
    {"attr", 273}, {"boolean", 274}, {"break", 275}, {"case", 276}, {"class", 277},
    {"const", 278}, {"continue", 279}, {"default", 280}, {"do", 281}, {"else", 282},
    {"enum", 283}, {"final", 284}, {"float", 285}, {"for", 286}, {"friend", 287},
    {"if", 288}, {"import", 289}, {"include", 290}, {"inline", 291}, {"instanceof", 292},
    {"int16", 293}, {"int32", 294}, {"int8", 295}, {"interface", 296}, {"nonvirtual", 297},
    {"null", 298},
    {"--", 299}, {"==", 300}, {">=", 301}, {"++", 302}, {"&&", 303}, {"<=", 304},
    {"||", 305}, {"!=", 306}, {"<<", 307}, {">>", 308}, {">>>", 309},
    {"private", 310}, {"protected", 311}, {"public", 312}, {"return", 313}, {"sizeof", 314},
    {"sourcefile", 315}, {"static", 316}, {"string", 317}, {"struct", 318}, {"super", 319},
    {"switch", 320}, {"this", 321}, {"typedef", 322}, {"uint16", 323}, {"uint32", 324},
    {"uint8", 325}, {"virtual", 327}, {"void", 328}, {"while", 329},
  };
  // clang-format on
  std::string text;
  std::vector<Token> expected;
  for (const auto& [word, token] : words) {
    text += std::string(word) + " ";
    expected.push_back({token, 0});
  }
  // Case matters; "STDCALL" and "ISPURE" are skipped; ">> >" stays two tokens.
  text += "While STDCALL ISPURE >> > a>>>b";
  UINT32 whileName = model_->AddName("While");
  UINT32 aName = model_->AddName("a");
  UINT32 bName = model_->AddName("b");
  for (Token t : {Token(tkIdentifier, whileName), Token(tkShr, 0), Token('>', 0), Token(tkIdentifier, aName),
                  Token(tkUshr, 0), Token(tkIdentifier, bName), Token(tkEnd, 0)})
    expected.push_back(t);
  EXPECT_EQ(Read(Memory(text)), expected);
}

TEST_F(SourceReaderTest, NamesTypesAndStrings) {
  std::string longText(300, 'x');
  std::vector<Token> tokens = Read(Memory("Base count \"hi\" \"" + longText + "\" \"hi\""));
  ASSERT_EQ(tokens.size(), 6u);
  EXPECT_EQ(tokens[0], Token(tkTypeName, s_.baseType));
  EXPECT_EQ(tokens[1].first, tkIdentifier);
  EXPECT_EQ(tokens[1].second, model_->FindName("count"));
  EXPECT_EQ(tokens[2].first, tkStringConstant);
  EXPECT_EQ(StringText(tokens[2].second), "hi");
  EXPECT_EQ(StringText(tokens[3].second), longText);  // the long text's block is freed (fixture)
  EXPECT_EQ(tokens[4], tokens[2]);
}

TEST_F(SourceReaderTest, UuidNeedsItsGuid) {
  std::vector<Token> tokens = Read(Memory("uuid( 01234567-89AB-CDEF-0123-456789abcdef) x"));
  ASSERT_GE(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].first, tkUuid);
  EXPECT_EQ(reader_->uuid.Data1, 0x01234567u);
  EXPECT_EQ(reader_->uuid.Data2, 0x89ABu);
  EXPECT_EQ(reader_->uuid.Data3, 0xCDEFu);
  EXPECT_EQ(reader_->uuid.Data4[0], 0x01u);
  EXPECT_EQ(reader_->uuid.Data4[7], 0xEFu);
  for (const char* bad :
       {"uuid(0123-89AB-CDEF-0123-456789abcdef)", "uuid 01234567-89AB-CDEF-0123-456789abcdef",
        "uuid(01234567-89AB-CDEF-0123-456789abcdef", "uuid"}) {
    EXPECT_EQ(Read(Memory(bad))[0].first, tkError) << bad;
  }
}

TEST_F(SourceReaderTest, IncludesAgainstTheIncludingFolderSevenDeep) {
  HostOutputRecorder out;
  // main includes sub\inc.ksc, which includes deep.ksc from its own folder.
  std::string main = Put("main.ksc", "one\n#include \"sub/inc.ksc\"\n@ two");
  std::filesystem::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "sub" / "inc.ksc") << "a\n\n#include \"deep.ksc\" b @";
  std::ofstream(dir_ / "sub" / "deep.ksc") << "c";
  std::vector<Token> tokens = Read(main);
  EXPECT_EQ(tokens.size(), 8u);  // one a c b @ @ two end
  EXPECT_EQ(out.Text(), "error: K:\\sub\\inc.ksc(3) stray token\nerror: K:\\main.ksc(3) stray token\n");
  EXPECT_EQ(reader_->errorCount, 2);

  // A chain f0 ... f7: the include of f7 would be the eighth open source.
  out.Clear();
  for (INT32 i = 0; i < 8; ++i) {
    std::string text = "x";
    text += std::to_string(i) + "\n#include \"f" + std::to_string(i + 1) + ".ksc\"\n";
    std::string name = "f";
    name += std::to_string(i) + ".ksc";
    Put(name, text);
  }
  tokens = Read("K:\\f0.ksc");
  EXPECT_EQ(tokens.size(), 9u);  // x0 ... x6, the failed include, end
  EXPECT_EQ(out.Text(), "error: K:\\f6.ksc(2) unable to open include file\n");

  // Without an open source, or a missing file: the same message.
  out.Clear();
  EXPECT_FALSE(reader_->OpenInclude(0));
  EXPECT_EQ(out.lines().size(), 1u);
}

// Documentation sources: only in documentation mode, 7 deep (silently), a
// missing one warns; a source opened later closes them.
TEST_F(SourceReaderTest, DocumentationSources) {
  HostOutputRecorder out;
  std::string main = Put("main.ksc", "a b");
  // (Names built by += : g++ 12 warns wrongly about "d" + std::string.)
  auto docName = [](INT32 i) {
    std::string name = "d";
    return name += std::to_string(i) + ".h";
  };
  for (INT32 i = 0; i < 8; ++i) Put(docName(i), "x");
  ASSERT_TRUE(reader_->OpenSource(main.c_str()));
  EXPECT_EQ(reader_->NextToken(nullptr), tkIdentifier);
  EXPECT_FALSE(reader_->OpenDocSource(StringId("d0.h")));  // not in documentation mode
  EXPECT_EQ(reader_->docTop, -1);

  reader_->SetDocMode(TRUE);
  for (INT32 i = 0; i < 7; ++i) EXPECT_TRUE(reader_->OpenDocSource(StringId(docName(i)))) << i;
  EXPECT_FALSE(reader_->OpenDocSource(StringId("d7.h")));  // an eighth
  EXPECT_EQ(reader_->docTop, 6);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(reader_->docSources[6].file, 7u << 24);
  EXPECT_NE(reader_->docSources[6].scanner->capture, nullptr);

  std::string other = Put("other.ksc", "c");
  ASSERT_TRUE(reader_->OpenSource(other.c_str()));
  EXPECT_EQ(reader_->docTop, -1);
  EXPECT_EQ(reader_->NextToken(nullptr), tkIdentifier);
  EXPECT_FALSE(reader_->OpenDocSource(StringId("gone.h")));
  EXPECT_EQ(out.Text(), "warning: K:\\other.ksc(1) unable to open source file\n");
  EXPECT_EQ(reader_->errorCount, 0);  // a warning: the compile goes on
}

// The documentation count switches the current source's comment capture;
// it never goes below 0, and sources opened while it is up keep comments.
TEST_F(SourceReaderTest, DocModeSwitchesTheCapture) {
  ASSERT_TRUE(reader_->OpenSource(Memory("a").c_str()));
  Scanner* scanner = reader_->sources[0].scanner;
  reader_->SetDocMode(FALSE);
  EXPECT_EQ(reader_->docCount, 0);
  reader_->SetDocMode(TRUE);
  reader_->SetDocMode(TRUE);
  EXPECT_NE(scanner->capture, nullptr);
  ASSERT_TRUE(reader_->OpenSource(Memory("b").c_str()));
  EXPECT_NE(reader_->sources[1].scanner->capture, nullptr);
  reader_->SetDocMode(FALSE);
  EXPECT_NE(reader_->sources[1].scanner->capture, nullptr);
  reader_->SetDocMode(FALSE);
  EXPECT_EQ(reader_->docCount, 0);
  EXPECT_EQ(reader_->sources[1].scanner->capture, nullptr);
}

// The comment before "class :: method" in the documentation sources, rewound
// for every search; a use inside a brace block is not the definition.
TEST_F(SourceReaderTest, FindMethodCommentSearchesTheDocumentationSources) {
  std::string main = Put("main.ksc", "a");
  Put("one.cpp",
      "// Makes a walker.\n"
      "class A : B {\n"
      "  void Walk() { A::Run(); }\n"
      "};\n"
      "int x;\n"
      "// Runs far.\n"
      "// Really far.\n"
      "void A::Run() { if (1) { x = 2; } }\n"
      "/* Stops */\n"
      "void A::Stop() {}\n"
      "void A::Bare() {}\n");
  Put("two.cpp", "// From two\nC :: M");
  ASSERT_TRUE(reader_->OpenSource(main.c_str()));
  EXPECT_EQ(reader_->FindMethodComment("A", "Run"), nullptr);  // no documentation source
  reader_->SetDocMode(TRUE);
  ASSERT_TRUE(reader_->OpenDocSource(StringId("one.cpp")));
  ASSERT_TRUE(reader_->OpenDocSource(StringId("two.cpp")));
  const struct {
    const char* className;
    const char* method;
    const char* comment;  // null: none
  } cases[] = {
      {"A", "Run", " Runs far.\n Really far."},
      {"A", "Stop", " Stops "},
      {"A", "Bare", nullptr},  // found, but no comment stands before it
      {"C", "M", " From two"},
      {"A", "Run", " Runs far.\n Really far."},  // again, from the beginning
      {"B", "Run", nullptr},
  };
  for (const auto& c : cases) {
    const CHAR* text = reader_->FindMethodComment(c.className, c.method);
    EXPECT_STREQ(text, c.comment) << c.className << "::" << c.method;
  }
}

// The comment before a class header of the current source; the search
// leaves the source where it stood.
TEST_F(SourceReaderTest, GetClassCommentLooksAhead) {
  std::string source = Memory(
      "int y;\n"
      "// The walker.\n"
      "class A : B { }\n"
      "// Plain.\n"
      "class C { int z; } : D\n"
      "class E : F\n");
  EXPECT_EQ(reader_->GetClassComment(nullptr), nullptr);  // no source open
  ASSERT_TRUE(reader_->OpenSource(source.c_str()));
  reader_->SetDocMode(TRUE);
  const struct {
    const char* className;
    const char* comment;
  } cases[] = {
      {"A", " The walker."}, {nullptr, " The walker."}, {"C", " Plain."}, {"E", nullptr}, {"Q", nullptr},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(reader_->GetClassComment(c.className), c.comment) << (c.className ? c.className : "(any)");
  EXPECT_EQ(reader_->NextToken(nullptr), tkIdentifier);  // int
  EXPECT_EQ(reader_->NextToken(nullptr), tkIdentifier);  // y
  EXPECT_EQ(reader_->NextToken(nullptr), ';');
  EXPECT_EQ(reader_->NextToken(nullptr), tkClass);
  EXPECT_EQ(reader_->position, MakePosition(0, 3));
}

TEST_F(SourceReaderTest, FindClassHeader) {
  const struct {
    const char* text;
    const char* className;  // null: no header
    const char* superName;
  } cases[] = {
      {"class A : public B {}", "A", "B"},           {"class A : B", "A", "B"},
      {"class A : public public B", "A", "B"},       {"// class X : Y\nclass class A\n : public B", "A", "B"},
      {"{ class A : B { } } class C : D", "C", "D"}, {"class A { class X : Y }; class B : C", "B", "C"},
      {"class A : { B }", nullptr, nullptr},         {"class A; int b;", nullptr, nullptr},
      {"class A : public", nullptr, nullptr},        {"{ class A : B", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SourceReader* reader = SourceReader::New(host()->pool);
    ASSERT_TRUE(reader->OpenSource(Memory(c.text).c_str()));
    CHAR className[kScanBufferSize];
    CHAR superName[kScanBufferSize];
    const BOOL found = reader->FindClassHeader(className, superName);
    EXPECT_EQ(found, c.className != nullptr) << c.text;
    if (found && c.className) {
      EXPECT_STREQ(className, c.className) << c.text;
      EXPECT_STREQ(superName, c.superName) << c.text;
    }
    SourceReader::Delete(reader);
  }
  CHAR className[kScanBufferSize];
  CHAR superName[kScanBufferSize];
  EXPECT_FALSE(reader_->FindClassHeader(className, superName));  // no source open
}

TEST_F(SourceReaderTest, FileNumbersAreEightBits) {
  std::string main = Put("main.ksc", "a");
  ASSERT_TRUE(reader_->OpenSource(main.c_str()));
  // Paths that cannot be opened are entered all the same.
  for (INT32 i = 1; i < kReaderMaxFiles; ++i)
    EXPECT_FALSE(reader_->OpenSource(("K:\\missing" + std::to_string(i) + ".ksc").c_str()));
  EXPECT_EQ(reader_->names->GetNumElements(), kReaderMaxFiles);
  // No 257th file; a path already entered keeps its number.
  std::string other = Put("other.ksc", "b");
  EXPECT_FALSE(reader_->OpenSource(other.c_str()));
  EXPECT_EQ(reader_->names->GetNumElements(), kReaderMaxFiles);
  EXPECT_FALSE(reader_->OpenSource("K:\\missing255.ksc"));
  EXPECT_EQ(reader_->names->GetNumElements(), kReaderMaxFiles);
  ASSERT_TRUE(reader_->OpenSource(main.c_str()));
  EXPECT_EQ(reader_->NextToken(nullptr), tkIdentifier);
  EXPECT_EQ(reader_->position, MakePosition(0, 1));
  CHAR path[kReaderPathBytes];
  UINT32 line = 0;
  reader_->GetPosition(MakePosition(255, 7), path, &line);
  EXPECT_EQ(std::string(path) + ":" + std::to_string(line), "K:\\missing255.ksc:7");
  // A documentation source cannot take a 257th number either.
  HostOutputRecorder out;
  reader_->SetDocMode(TRUE);
  EXPECT_FALSE(reader_->OpenDocSource(StringId("other.ksc")));
  EXPECT_EQ(out.lines().size(), 1u);
  EXPECT_EQ(reader_->names->GetNumElements(), kReaderMaxFiles);
}

TEST_F(SourceReaderTest, MessagesAndScriptSources) {
  HostOutputRecorder out;
  std::string decl = Put("engine.sym", "x");
  ASSERT_TRUE(reader_->OpenSource(decl.c_str()));
  EXPECT_FALSE(reader_->IsScript());
  reader_->ErrorAt(MakePosition(0, 12), "bad thing");
  reader_->WarningAt(MakePosition(0, 13), "odd thing");
  reader_->ErrorAt(MakePosition(9, 1), "nowhere");
  EXPECT_EQ(
      out.Text(),
      "error: K:\\engine.sym(12) bad thing\nwarning: K:\\engine.sym(13) odd thing\nerror: (1) nowhere\n");
  EXPECT_EQ(reader_->errorCount, 2);

  for (const char* path : {"#12", "a.KSC", "K:\\b.tav"})
    EXPECT_TRUE(SourceReader::IsScriptPath(path)) << path;
  for (const char* path : {"c.sym", "d.ksc\\e", "ksc", ""})
    EXPECT_FALSE(SourceReader::IsScriptPath(path)) << path;
}

// On the authoring host every error and warning line adds to its counters.
TEST_F(SourceReaderTest, AuthoringHostCountsMessages) {
  std::filesystem::create_directories(dir_ / "bin");
  platform::SetModuleFileName("K:\\bin\\prog.exe");
  BuilderHost* authoring = OpenBuilderHost(0);
  ASSERT_NE(authoring, nullptr);
  {
    HostOutputRecorder out;
    SourceReader* reader = SourceReader::New(authoring->pool);
    ASSERT_TRUE(reader->OpenSource(Put("s.ksc", "x").c_str()));
    reader->ErrorAt(MakePosition(0, 3), "bad");
    reader->Error("worse");
    reader->WarningAt(MakePosition(0, 4), "odd");
    EXPECT_EQ(reader->errorCount, 2);
    EXPECT_EQ(authoring->errorCount, 2u);
    EXPECT_EQ(authoring->warningCount, 1u);
    EXPECT_EQ(out.Text(), "error: K:\\s.ksc(3) bad\nerror: K:\\s.ksc(0) worse\nwarning: K:\\s.ksc(4) odd\n");
    SourceReader::Delete(reader);
  }
  CloseBuilderHost(authoring);
  platform::SetModuleFileName(nullptr);
}

TEST_F(SourceReaderTest, SetUpFailures) {
  EXPECT_EQ(RaisedCode([] { SourceReader::New(nullptr); }), exErrInvalidParam);
}

}  // namespace
