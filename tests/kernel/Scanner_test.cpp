// The text scanner: its token cases as one table, line ends and line
// counting, the caps of long tokens, comments and their capture, directives,
// raw reads, the syntax error reports, and each kind of text it scans: a
// mapped file, a registered text in memory ("#id") and file, memory and
// compressed streams.
#include "core/text/Scanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/TextFileTestKit.h"
#include "core/files/fiFile.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Handles.h"
#include "support/TestHost.h"

namespace {

namespace fs = std::filesystem;

struct Tok {
  INT32 kind;
  std::string text;
  bool operator==(const Tok& o) const { return kind == o.kind && text == o.text; }
};

void PrintTo(const Tok& t, std::ostream* os) { *os << ScanTokenName(t.kind) << " \"" << t.text << '"'; }

// The text file fixture, with files named by their Linux folder's drive
// form (so reports show the path as the platform gives it) and token lists.
class ScannerTest : public TextFileFixture {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return platform::EnginePath((dir_ / name).c_str());
  }

  void OpenText(Scanner* sc, const std::string& text) { ASSERT_TRUE(sc->Open(host(), Memory(text).c_str())); }

  // Every token up to and including the first ENDOFFILE.
  std::vector<Tok> Tokens(Scanner* sc) {
    std::vector<Tok> out;
    CHAR buffer[kScanBufferSize];
    for (INT32 guard = 0; guard < 10000; ++guard) {
      INT32 kind = sc->NextToken(buffer, nullptr);
      out.push_back({kind, buffer});
      if (kind == tokEndOfFile) break;
    }
    return out;
  }
  std::vector<Tok> Tokens(const std::string& text) {
    Scanner sc;
    OpenText(&sc, text);
    std::vector<Tok> out = Tokens(&sc);
    sc.Close();
    return out;
  }

  static void Free(CHAR* block) {
    Pool* pool = BlockHeader(block)->pool;
    pool->vtbl->ReleaseBlock(pool, block);
  }
};

constexpr INT32 E = tokError, I = tokIdentifier, O = tokOperator, P = tokPunctuator, N = tokNumber,
                L = tokLiteral, F = tokEndOfFile;

struct TokenCase {
  const char* text;
  std::vector<Tok> tokens;  // ENDOFFILE is appended
};

const TokenCase kTokenCases[] = {
    // text                          tokens
    {"a-->b", {{I, "a"}, {O, "--"}, {O, ">"}, {I, "b"}}},
    {"1.5f", {{N, "1.5"}}},
    {"0x1F", {{N, "0x1F"}}},
    {".5", {{N, ".5"}}},
    {"12abc", {{N, "12"}, {I, "abc"}}},
    {"'AB'", {{N, "16706"}}},
    {"'\\n' '\xff' ''", {{N, "10"}, {N, "-1"}, {N, "0"}}},
    {"'ABCDE'", {{E, "ABCDE"}}},
    {"\"a\\qb\"", {{L, "aqb"}}},
    {"\"x\\n\\r\\t\\\\\\\"\"", {{L, "x\n\r\t\\\""}}},
    {"\"abc", {{E, "abc"}}},
    {"'ab", {{E, "ab"}}},
    {"\"ab\\", {{E, "ab"}}},
    {"1e+5 2E-3 4e 7.", {{N, "1e+5"}, {N, "2E-3"}, {N, "4e"}, {N, "7."}}},
    {"1.5e3f", {{N, "1.5e3"}, {I, "f"}}},
    {"1e+", {{E, "1e+"}}},
    {"0x 0xg", {{N, "0"}, {I, "x"}, {N, "0"}, {I, "xg"}}},
    {"<<= >>= << >> <= >= -> && || != == ++ += -= *= /= %= ^= &= |=",
     {{O, "<<="}, {O, ">>="}, {O, "<<"}, {O, ">>"}, {O, "<="}, {O, ">="}, {O, "->"},
      {O, "&&"},  {O, "||"},  {O, "!="}, {O, "=="}, {O, "++"}, {O, "+="}, {O, "-="},
      {O, "*="},  {O, "/="},  {O, "%="}, {O, "^="}, {O, "&="}, {O, "|="}}},
    {"## ::", {{O, "#"}, {O, "#"}, {O, ":"}, {O, ":"}}},
    {"~= ..", {{O, "~"}, {O, "="}, {O, "."}, {O, "."}}},
    {"a.b", {{I, "a"}, {O, "."}, {I, "b"}}},
    {"-1 !x", {{O, "-"}, {N, "1"}, {O, "!"}, {I, "x"}}},
    {"(),;?[]{}", {{P, "("}, {P, ")"}, {P, ","}, {P, ";"}, {P, "?"}, {P, "["}, {P, "]"}, {P, "{"}, {P, "}"}}},
    {"$@`\\\x7f\x80 _x9", {{E, "$@`\\\x7f\x80"}, {I, "_x9"}}},
    {"a/*b*/c//d\n\te\t/ f", {{I, "a"}, {I, "c"}, {I, "e"}, {O, "/"}, {I, "f"}}},
    {"a /* never closed", {{I, "a"}}},
    {"x\x1Ay", {{I, "x"}}},  // Ctrl-Z ends the text
    {"", {}},
};

TEST_F(ScannerTest, TokenCases) {
  for (const TokenCase& c : kTokenCases) {
    SCOPED_TRACE(c.text);
    std::vector<Tok> expected = c.tokens;
    expected.push_back({F, ""});
    EXPECT_EQ(Tokens(c.text), expected);
  }
}

TEST_F(ScannerTest, TheEndAnswersAgainAndAgain) {
  Scanner sc;
  OpenText(&sc, "x\x1Ay");
  CHAR buffer[kScanBufferSize];
  EXPECT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sc.NextToken(buffer, nullptr), tokEndOfFile);
  sc.Close();
  Scanner empty;  // nothing opened
  EXPECT_EQ(empty.NextToken(buffer, nullptr), tokEndOfFile);
}

// The line of the last token: CR, LF and CR LF each end one line, also
// inside comments and strings; LF CR is two line ends.
TEST_F(ScannerTest, LineEnds) {
  struct Case {
    const char* text;
    INT32 line;
  } cases[] = {
      {"a\rb", 2},
      {"a\nb", 2},
      {"a\r\nb", 2},
      {"a\n\rb", 3},
      {"a\r\n\r\n\r\nb", 4},
      {"/*\r\n\n\r*/b", 4},
      {"// x\r\n// y\nb", 3},
      {"\"1\r\n2\n3\" b", 3},
      {"b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scanner sc;
    OpenText(&sc, c.text);
    CHAR buffer[kScanBufferSize];
    INT32 kind, last = 0;
    while ((kind = sc.NextToken(buffer, nullptr)) != tokEndOfFile)
      if (kind == tokIdentifier) last = sc.line;
    EXPECT_EQ(last, c.line);
    sc.Close();
  }
}

// Every token is cut where its text would pass the buffer, and the rest of
// the run is scanned as the next token: identifiers and stray runs at 254
// characters, numbers at 255. (Decimal numbers had no cap and overran the
// 256-byte buffer.)
TEST_F(ScannerTest, LongRunsAreCutAtTheBuffer) {
  struct Case {
    std::string text;
    INT32 kind;
    size_t first;
  } cases[] = {
      {std::string(300, '7'), N, 255},        {"1." + std::string(400, '5'), N, 255},
      {"0x" + std::string(300, 'f'), N, 255}, {std::string(300, 'q'), I, 254},
      {std::string(300, '$'), E, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 4));
    std::vector<Tok> toks = Tokens(c.text);
    ASSERT_EQ(toks.size(), 3u);
    EXPECT_EQ(toks[0].kind, c.kind);
    EXPECT_EQ(toks[0].text, c.text.substr(0, c.first));
    EXPECT_EQ(toks[1].text, c.text.substr(c.first));
  }
}

// Strings of up to 254 characters come in the buffer; a longer one needs the
// long output, which holds all of it in a block trimmed to its length, while
// the buffer keeps its first 255 characters.
TEST_F(ScannerTest, LongStrings) {
  for (size_t n : {size_t(254), size_t(255), size_t(3000)}) {
    SCOPED_TRACE(n);
    std::string body;
    for (size_t i = 0; i < n; ++i) body += static_cast<char>('a' + i % 26);
    std::string source = "\"" + body + "\" next";
    Scanner sc;
    OpenText(&sc, source);
    CHAR buffer[kScanBufferSize];
    CHAR* longText = reinterpret_cast<CHAR*>(1);
    EXPECT_EQ(sc.NextToken(buffer, &longText), tokLiteral);
    if (n <= 254) {
      EXPECT_EQ(longText, nullptr);
      EXPECT_EQ(buffer, body);
    } else {
      ASSERT_NE(longText, nullptr);
      EXPECT_EQ(std::string(longText), body);
      EXPECT_EQ(BlockHeader(longText)->size, n + 1);
      EXPECT_EQ(BlockHeader(longText)->tag, kScanTextTag);
      EXPECT_EQ(std::string(buffer), body.substr(0, 255));
      Free(longText);
    }
    EXPECT_EQ(sc.NextToken(buffer, &longText), tokIdentifier);
    EXPECT_EQ(longText, nullptr);
    sc.Rewind();
    EXPECT_EQ(sc.NextToken(buffer, nullptr), n <= 254 ? tokLiteral : tokError);  // no long output
    sc.Close();
  }
}

TEST_F(ScannerTest, CommentCapture) {
  struct Case {
    const char* text;
    const char* before;  // the capture taken at the identifier "x"; null: nothing
  } cases[] = {
      {"// one\r\n// two\r\nx", " one\n two"},
      {"// one\n// two\n\nx", nullptr},          // a blank line ends the collection
      {"// one\ny;\n// two\nx", " two"},         // a line of code ends it too
      {"y; // tail\n// doc\nx", " tail\n doc"},  // a comment at the end of a line goes on
      {"/* a\r\n b */\nx", " a\r\n b "},
      {"/* a */ // b\nx", " b"},  // not on the line after the last one
      {"x", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scanner sc;
    OpenText(&sc, c.text);
    sc.SetCapture(TRUE);
    CHAR buffer[kScanBufferSize];
    while (sc.NextToken(buffer, nullptr) != tokEndOfFile && std::strcmp(buffer, "x") != 0) {
    }
    CHAR* taken = sc.TakeCapture();
    if (c.before) {
      ASSERT_NE(taken, nullptr);
      EXPECT_STREQ(taken, c.before);
      EXPECT_EQ(BlockHeader(taken)->size, std::strlen(c.before) + 1);  // trimmed
      Free(taken);
    } else {
      EXPECT_EQ(taken, nullptr);
    }
    EXPECT_EQ(sc.TakeCapture(), nullptr);  // a new, empty capture
    sc.SetCapture(FALSE);
    EXPECT_EQ(sc.capture.get(), nullptr);
    sc.Close();
  }
}

TEST_F(ScannerTest, CaptureGrowsAndStopsWhenOff) {
  std::string big(1000, 'z');
  Scanner sc;
  OpenText(&sc, "//" + big + "\n//!\nx\n// late\ny");
  sc.SetCapture(TRUE);
  CHAR buffer[kScanBufferSize];
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  CHAR* taken = sc.TakeCapture();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(std::string(taken), big + "\n!");
  Free(taken);
  sc.SetCapture(FALSE);
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  EXPECT_EQ(sc.TakeCapture(), nullptr);  // capturing is off
  sc.Close();
}

// A directive is read raw after blanks; at most size - 1 characters are
// stored and a terminator (the text stored size and then one more byte).
TEST_F(ScannerTest, Directives) {
  Scanner sc;
  OpenText(&sc, "name /#raw {text}\r\n;#/;\n/#abcdefgh#/ x /#cut");
  CHAR buffer[kScanBufferSize];
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  CHAR out[32];
  sc.ReadDirective(out, sizeof out);
  EXPECT_STREQ(out, "raw {text}\r\n;");
  EXPECT_EQ(sc.line, 2);
  EXPECT_EQ(sc.NextToken(buffer, nullptr), tokPunctuator);

  CHAR small[8];
  std::memset(small, '@', sizeof small);
  sc.ReadDirective(small, 4);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(small[4], '@');  // nothing past the size
  EXPECT_EQ(sc.line, 3);

  ScanState before;
  sc.SaveState(&before);
  sc.ReadDirective(out, sizeof out);  // "x" is no directive: nothing read
  EXPECT_STREQ(out, "");
  EXPECT_EQ(sc.position, before.position);
  EXPECT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  sc.ReadDirective(out, sizeof out);  // never closed: to the end
  EXPECT_STREQ(out, "cut");
  EXPECT_EQ(sc.NextToken(buffer, nullptr), tokEndOfFile);
  sc.Close();
}

TEST_F(ScannerTest, RawReadsAndStates) {
  Scanner sc;
  OpenText(&sc, "01234567-89AB-CDEF-0123-456789abcdef 0123-4567 a\nb");
  UINT8 guid[16];
  ASSERT_TRUE(sc.ReadGuid(guid));
  const UINT8 expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                              0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(std::memcmp(guid, expected, 16), 0);
  EXPECT_EQ(sc.ReadByte(), ' ');
  INT32 at = sc.position;
  EXPECT_FALSE(sc.ReadGuid(guid));  // too short: nothing read
  EXPECT_EQ(sc.position, at);
  INT32 v = -1;
  EXPECT_TRUE(sc.ReadHexDigit(&v));
  EXPECT_EQ(v, 0);
  sc.Seek(at + 4);
  EXPECT_FALSE(sc.ReadHexDigit(&v));  // "-" is no digit and stays
  EXPECT_EQ(sc.ReadByte(), '-');

  CHAR buffer[kScanBufferSize];
  sc.Seek(at + 10);
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  ScanState s;
  sc.SaveState(&s);
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(sc.line, 2);
  sc.RestoreState(s);
  EXPECT_EQ(sc.line, 1);
  ASSERT_EQ(sc.NextToken(buffer, nullptr), tokIdentifier);
  EXPECT_STREQ(buffer, "b");

  sc.Seek(-5);
  EXPECT_EQ(sc.position, 0);
  sc.UnreadByte();
  EXPECT_EQ(sc.position, 0);
  sc.Seek(1 << 30);
  EXPECT_EQ(sc.position, sc.length);
  EXPECT_EQ(sc.ReadByte(), 0);
  EXPECT_EQ(sc.position, sc.length);
  sc.Rewind();
  EXPECT_EQ(sc.ReadByte(), '0');
  sc.Close();
}

// Each report sets the message with the line and the file, and raises 9.
TEST_F(ScannerTest, ErrorReports) {
  std::string path = Put("bad.txt", "a\r\n{ 12 %s");
  Scanner sc;
  ASSERT_TRUE(sc.Open(host(), path.c_str()));
  FILENAME name;
  INT32 answer = sc.GetFileName(name);
  EXPECT_EQ(answer, static_cast<INT32>(std::strlen(name)) + 1);
  EXPECT_EQ(std::string(name), path);
  CHAR buffer[kScanBufferSize];
  for (int i = 0; i < 4; ++i) sc.NextToken(buffer, nullptr);  // a { 12 %
  std::string at = ", line 2 in file " + path + "\n";

  struct Case {
    void (*report)(Scanner*);
    std::string message;
  } cases[] = {
      {[](Scanner* s) { s->ErrorExpectedToken("}", "12"); }, "Token \"}\" expected, \"12\" found" + at},
      {[](Scanner* s) { s->ErrorExpectedKind("{", tokNumber); }, "NUMBER expected, \"{\" found" + at},
      {[](Scanner* s) { s->ErrorExpectedKind("%s", tokIdentifier); },
       "IDENTIFIER expected, \"%s\" found" + at},
      {[](Scanner* s) { s->ErrorInvalidToken("%s"); }, "Token \"%s\" invalid in context" + at},
      {[](Scanner* s) { s->ErrorUnbalanced(); }, "Unbalanced parens or braces" + at},
      {[](Scanner* s) { s->ErrorMessage("Bad value", "12"); }, "Bad value: 12" + at},
      {[](Scanner* s) { s->ErrorMessage("100% wrong %d", nullptr); }, "100% wrong %d" + at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    INT32 code = 0;
    CHAR message[256] = "";
    exTRY {
      // the message lasts while an outer frame is armed
      code = RaisedCode([&] { c.report(&sc); });
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(code, exErrSyntax);
    EXPECT_EQ(std::string(message), c.message);
  }
  sc.Close();
}

TEST_F(ScannerTest, MappedFile) {
  std::string path = Put("mapped.txt", "File Geometry\r\n{\r\n\tversion { 5, 0} ;\r\n};\r\n");
  Scanner sc;
  ASSERT_TRUE(sc.Open(host(), path.c_str()));
  EXPECT_NE(sc.file, INVALID_HANDLE_VALUE);
  EXPECT_NE(sc.mapping, 0u);
  EXPECT_TRUE(platform::IsLow(sc.text.get()));
  std::vector<Tok> expected = {{I, "File"}, {I, "Geometry"}, {P, "{"}, {I, "version"}, {P, "{"},
                               {N, "5"},    {P, ","},        {N, "0"}, {P, "}"},       {P, ";"},
                               {P, "}"},    {P, ";"},        {F, ""}};
  EXPECT_EQ(Tokens(&sc), expected);
  EXPECT_EQ(sc.line, 5);
  HANDLE file = sc.file, mapping = sc.mapping;
  sc.Close();
  EXPECT_EQ(CloseHandle(file), 0);  // already closed
  EXPECT_EQ(CloseHandle(mapping), 0);
  EXPECT_EQ(sc.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sc.text.get(), nullptr);

  // An empty or missing file holds nothing.
  Scanner none;
  EXPECT_FALSE(none.Open(host(), Put("empty.txt", "").c_str()));
  EXPECT_FALSE(none.Open(host(), platform::EnginePath((dir_ / "missing.txt").c_str()).c_str()));
  EXPECT_EQ(none.file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(none.text.get(), nullptr);
}

// "#id" names a registered text, scanned in place and never freed; a name
// that is not a registered id reads nothing, however it is written.
TEST_F(ScannerTest, TextsInMemory) {
  std::string name = Memory("alpha beta");
  UINT32 id = ids_.back();
  Scanner sc;
  ASSERT_TRUE(sc.Open(host(), name.c_str()));
  EXPECT_EQ(sc.text.get(), lowTexts_.back());
  EXPECT_TRUE(sc.inPlace);
  EXPECT_EQ(Tokens(&sc).size(), 3u);
  sc.Close();
  EXPECT_STREQ(lowTexts_.back(), "alpha beta");  // still the caller's

  CHAR hex[32];
  std::snprintf(hex, sizeof hex, "#0x%x", id);
  ASSERT_TRUE(sc.Open(host(), hex));
  sc.Close();

  const std::string refused[] = {"#140737488355328", "#4294967296", "#",        "#0", "#0x",
                                 name + "x",         "#-1",         "#99999999"};
  for (const std::string& n : refused) {
    SCOPED_TRACE(n);
    Scanner other;
    EXPECT_FALSE(other.Open(host(), n.c_str()));
    EXPECT_EQ(other.text.get(), nullptr);
  }
  Scanner::UnregisterText(id);
  EXPECT_FALSE(sc.Open(host(), name.c_str()));

  // Only texts below 2 GiB can be scanned where they lie.
  EXPECT_EQ(Scanner::RegisterText(reinterpret_cast<const CHAR*>(uintptr_t(1) << 46)), 0u);
  EXPECT_EQ(Scanner::RegisterText(nullptr), 0u);
}

TEST_F(ScannerTest, Streams) {
  const std::string text = "File Behavior\r\n{\r\n};\r\n";
  std::vector<Tok> expected = {{I, "File"}, {I, "Behavior"}, {P, "{"}, {P, "}"}, {P, ";"}, {F, ""}};

  // A file stream: read whole into a block, named by the stream.
  std::string path = Put("stream.txt", text);
  fiFile* f = fi_->Ops()->OpenFile(fi_, path.c_str(), fiModeRead, 0);
  ASSERT_NE(f, nullptr);
  Scanner sc;
  EXPECT_FALSE(sc.OpenStream(nullptr));
  ASSERT_TRUE(sc.OpenStream(f));
  EXPECT_EQ(sc.host.get(), host());
  EXPECT_EQ(Blocks(kScanTextTag), 1);
  EXPECT_EQ(Tokens(&sc), expected);
  FILENAME name;
  sc.GetFileName(name);
  EXPECT_EQ(std::string(name), path);
  sc.Close();
  EXPECT_EQ(Blocks(kScanTextTag), 0);

  // A stream whose read falls short leaves the scanner empty and the stream
  // the caller's (it was released here, under the caller's feet).
  ASSERT_TRUE(f->vtbl->Seek(f, 5));
  ASSERT_TRUE(sc.OpenStream(f));
  EXPECT_EQ(sc.NextToken(name, nullptr), tokEndOfFile);
  sc.Close();
  EXPECT_EQ(f->vtbl->Release(f), 0u);

  // A memory stream: its memory is scanned in place while locked.
  fiFile* m = fi_->Ops()->OpenMemoryStream(fi_, 0, 0, fiModeReadWrite);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->vtbl->WriteString(m, text.c_str()));
  ASSERT_TRUE(sc.OpenStream(m));
  EXPECT_NE(sc.borrowed, 0u);
  EXPECT_EQ(sc.text.get(), reinterpret_cast<const CHAR*>(static_cast<fiMemoryStream*>(m)->data.get()));
  EXPECT_EQ(Blocks(kScanTextTag), 0);
  EXPECT_EQ(Tokens(&sc), expected);
  sc.Close();
  EXPECT_EQ(sc.borrowed, 0u);
  EXPECT_EQ(m->vtbl->Release(m), 0u);

  // A compressed stream: read in pieces of 8192 bytes.
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "word" + std::to_string(i) + "\r\n";
  fiFile* w = fi_->Ops()->OpenFile(fi_, path.c_str(), fiModeWrite, 0);
  ASSERT_NE(w, nullptr);
  w->compressed = TRUE;
  ASSERT_TRUE(w->vtbl->WriteString(w, many.c_str()));
  w->vtbl->Release(w);
  fiFile* r = fi_->Ops()->OpenFile(fi_, path.c_str(), fiModeRead, 0);
  ASSERT_NE(r, nullptr);
  r->compressed = TRUE;
  ASSERT_TRUE(sc.OpenStream(r));
  EXPECT_EQ(sc.length, static_cast<INT32>(many.size()));
  std::vector<Tok> toks = Tokens(&sc);
  ASSERT_EQ(toks.size(), 3001u);
  EXPECT_EQ(toks[2999].text, "word2999");
  EXPECT_EQ(sc.line, 3001);
  sc.Close();
  EXPECT_EQ(r->vtbl->Release(r), 0u);
}

// A stream the scanner is told to own is released by Close.
TEST_F(ScannerTest, CloseReleasesAnOwnedStream) {
  fiFile* m = fi_->Ops()->OpenMemoryStream(fi_, 0, 0, fiModeReadWrite);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->vtbl->WriteString(m, "x"));
  m->vtbl->AddRef(m);
  Scanner sc;
  ASSERT_TRUE(sc.OpenStream(m));
  sc.releaseSource = TRUE;
  sc.Close();
  EXPECT_EQ(m->vtbl->Release(m), 0u);  // the scanner gave back its reference
}

}  // namespace
