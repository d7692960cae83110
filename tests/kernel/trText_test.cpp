// The text property stream: a Geometry file written against a golden file
// typed by hand from the layout rules and read back value by value; the
// File header check; the accepted forms of values; Embed blocks, long
// strings, directives and lines over memory streams; and the error codes of
// bad input, failed opens and failed writes.
#include "core/text/trText.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/TextFileTestKit.h"
#include "core/kernel/exSys.h"
#include "core/text/spString.h"
#include "platform/win/User.h"
#include "support/TestAuthoringApp.h"

namespace {

using TrTextTest = TextFileFixture;

std::string Header(const char* kind, const char* versionLine) {
  return std::string("File ") + kind + "\r\n{\r\n" + versionLine +
         "\tversion { 5, 0} ;\r\n\tauthor \"A\";\r\n\tcopyright \"C\";\r\n};\r\n";
}

std::string ReadString(trStruct* s) {
  CHAR buffer[1024];
  s->vtbl->ReadString(s, buffer, sizeof buffer);
  return buffer;
}

// The golden file tests/data/core/trText_golden.mdl, line by line (every
// line ends with CR LF except the last; a tab stands for one open block and
// counts 4 columns):
//   File Geometry            WriteFileHeader: BeginBlock("File", kind) starts with
//   {                          NewLine, which writes no line end before any
//                              output; the bare kind, then "{" on a new line.
//   <tab>fileVersion 201;    the version statement, left out only for 0
//   <tab>version { 5, 0} ;   BeginList writes "{ ", the second value ", ",
//                              EndList "} ", EndStatement ";"
//   <tab>author "Anonymous"; no builder preferences: the default author
//   <tab>copyright "...";    the fixed copyright line
//   <tab>filename "K:golden.mdl";  K:\golden.mdl in colon notation ("\" after
//                              the drive's ":" dropped, others become ":")
//   };                       EndBlock: depth back to 0, new line, "};"
//   Geometry Cube / {        a second block, name bare
//   <tab>/* made by hand */  NewLine, then WriteComment
//   <tab>name "say \"hi\" to C:\\dir\\";  double quote and backslash escaped
//   <tab>text "a\tb\r\nc";   tab, CR and LF escaped
//   <tab>visible TRUE; <tab>hidden FALSE; <tab>mode smooth;  booleans, a token
//   <tab>limits { -2147483648, 4294967295, 0} ;  INT32 and UINT32 extremes
//   <tab>reals { 1, 0.5, 1e+006, -2.25, 3.14159, 1.5e-007, 0.0, 0.0} ;
//                            "%g" with three exponent digits; infinity and
//                              NaN are written as 0.0
//   <tab>Part "red paint" / <tab>{   a name with a blank is quoted
//   <tab><tab>values { 1000, ..., 1225, <CR LF>   the 40 integers 1000 + 25 i:
//                              the line starts at column 8, "values " and
//                              "{ " reach 17, the first value 21, and each
//                              ", " plus 4 digits adds 6; the ", " before
//                              value 10 reaches 77 > 75, so the line breaks
//                              after it (the blank stays at its end)
//   <tab><tab>1250, ..., 1525, <CR LF>   the new line starts at 8 (two tabs):
//                              value 10 ends at 12, the ", " before value
//                              10 + m reaches 6 m + 8, first above 75 for
//                              m = 12: twelve values a line
//   <tab><tab>1550, ..., 1825, <CR LF>   the same for values 22 to 33
//   <tab><tab>1850, 1875, 1900, 1925, 1950, 1975} ;   the rest, "} ", ";"
//   <tab><tab>matrix { 1, 0, 0, 0, 1, 0, 0, 0, 1, 10, -20, 30.5} ;  12 reals
//   <tab><tab>nested { { 1, 2} , { 3} } ;   a list after a list gets ", "
//   <tab>};                  EndBlock of Part
//   <tab>Embed pixels / <tab>{7<11 blanks><7 raw bytes>   the length field
//                              right after "{": the digits and blanks to 12
//                              characters, then 00 01 0D 0A 7D 3B FF
//   <tab>};                  EndEmbed's EndBlock, on a new line after the data
//   };                       the end of Geometry; no line end after it
constexpr INT32 kValues = 40;
constexpr REAL kMatrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, -20, 30.5f};
constexpr UINT8 kPixels[7] = {0x00, 0x01, 0x0D, 0x0A, '}', ';', 0xFF};
const char* const kQuotedName = "say \"hi\" to C:\\dir\\";
const char* const kText = "a\tb\r\nc";

void WriteGeometry(trText* out) {
  trStruct* s = out;
  const trStructMethods* m = s->vtbl;
  trStruct::WriteFileHeader(s, "Geometry", 201);
  m->BeginBlock(s, "Geometry", "Cube");
  m->NewLine(s);
  m->WriteComment(s, "made by hand");
  m->WriteName(s, "name");
  m->WriteString(s, kQuotedName);
  m->EndStatement(s);
  m->WriteName(s, "text");
  m->WriteString(s, kText);
  m->EndStatement(s);
  m->WriteName(s, "visible");
  m->WriteBool(s, TRUE);
  m->EndStatement(s);
  m->WriteName(s, "hidden");
  m->WriteBool(s, FALSE);
  m->EndStatement(s);
  m->WriteName(s, "mode");
  m->WriteToken(s, "smooth");
  m->EndStatement(s);
  m->WriteName(s, "limits");
  m->BeginList(s);
  m->WriteInt(s, std::numeric_limits<INT32>::min());
  m->WriteUInt(s, std::numeric_limits<UINT32>::max());
  m->WriteInt(s, 0);
  m->EndList(s);
  m->EndStatement(s);
  const REAL reals[8] = {1,
                         0.5f,
                         1e6f,
                         -2.25f,
                         3.14159f,
                         1.5e-7f,
                         std::numeric_limits<REAL>::infinity(),
                         std::numeric_limits<REAL>::quiet_NaN()};
  m->WriteName(s, "reals");
  m->BeginList(s);
  trStruct::WriteReals(s, reals, 8);
  m->EndList(s);
  m->EndStatement(s);

  EXPECT_EQ(m->BeginBlock(s, "Part", "red paint"), 2);
  INT32 values[kValues];
  for (INT32 i = 0; i < kValues; ++i) values[i] = 1000 + 25 * i;
  m->WriteName(s, "values");
  m->BeginList(s);
  trStruct::WriteInts(s, values, kValues);
  m->EndList(s);
  m->EndStatement(s);
  m->WriteName(s, "matrix");
  trStruct::WriteMatrix(s, kMatrix);
  m->EndStatement(s);
  m->WriteName(s, "nested");
  m->BeginList(s);
  m->BeginList(s);
  m->WriteInt(s, 1);
  m->WriteInt(s, 2);
  m->EndList(s);
  m->BeginList(s);
  m->WriteInt(s, 3);
  m->EndList(s);
  m->EndList(s);
  m->EndStatement(s);
  m->EndBlock(s);

  INT32 data = 0;
  m->BeginEmbed(s, "pixels", &data);
  fiFile* stream = out->GetStream();
  ASSERT_TRUE(stream->vtbl->Write(stream, kPixels, sizeof kPixels, nullptr));
  m->EndEmbed(s, data);
  m->EndBlock(s);
}

void ReadGeometry(trText* in) {
  trStruct* s = in;
  const trStructMethods* m = s->vtbl;
  CHAR name[64];
  ASSERT_TRUE(trStruct::CheckFileHeader(s, "Geometry", 200, 202));
  EXPECT_EQ(s->fileVersion, 201u);
  EXPECT_STREQ(s->fileName, "K:\\golden.mdl");

  m->ReadBlockBegin(s, "Geometry", name, sizeof name);
  EXPECT_STREQ(name, "Cube");
  m->ExpectName(s, "name");
  EXPECT_EQ(ReadString(s), kQuotedName);
  m->ExpectStatementEnd(s);
  m->ExpectName(s, "text");
  EXPECT_EQ(ReadString(s), kText);
  m->ExpectStatementEnd(s);
  BOOL flags[2] = {FALSE, TRUE};
  m->ExpectName(s, "visible");
  m->ReadBool(s, &flags[0]);
  m->ExpectStatementEnd(s);
  m->ExpectName(s, "hidden");
  m->ReadBool(s, &flags[1]);
  m->ExpectStatementEnd(s);
  EXPECT_EQ(flags[0], TRUE);
  EXPECT_EQ(flags[1], FALSE);
  m->ExpectName(s, "mode");
  m->ReadIdentifier(s, name, sizeof name);
  EXPECT_STREQ(name, "smooth");
  m->ExpectStatementEnd(s);

  INT32 limits[3];
  m->ExpectName(s, "limits");
  m->ExpectListBegin(s);
  m->ReadInt(s, &limits[0], TRUE);
  m->ReadInt(s, &limits[1], FALSE);
  m->ReadInt(s, &limits[2], TRUE);
  m->ExpectListEnd(s);
  m->ExpectStatementEnd(s);
  EXPECT_EQ(limits[0], std::numeric_limits<INT32>::min());
  EXPECT_EQ(static_cast<UINT32>(limits[1]), std::numeric_limits<UINT32>::max());
  EXPECT_EQ(limits[2], 0);

  REAL reals[8];
  m->ExpectName(s, "reals");
  m->ExpectListBegin(s);
  trStruct::ReadReals(s, reals, 8);
  m->ExpectListEnd(s);
  m->ExpectStatementEnd(s);
  const REAL expected[8] = {1, 0.5f, 1e6f, -2.25f, 3.14159f, 1.5e-7f, 0, 0};
  for (INT32 i = 0; i < 8; ++i) EXPECT_EQ(reals[i], expected[i]) << "real " << i;

  m->ReadBlockBegin(s, "Part", name, sizeof name);
  EXPECT_STREQ(name, "red paint");
  INT32 values[kValues];
  m->ExpectName(s, "values");
  m->ExpectListBegin(s);
  trStruct::ReadInts(s, values, kValues, TRUE);
  m->ExpectListEnd(s);
  m->ExpectStatementEnd(s);
  for (INT32 i = 0; i < kValues; ++i) EXPECT_EQ(values[i], 1000 + 25 * i) << "value " << i;
  REAL matrix[12];
  m->ExpectName(s, "matrix");
  trStruct::ReadMatrix(s, matrix);
  m->ExpectStatementEnd(s);
  for (INT32 i = 0; i < 12; ++i) EXPECT_EQ(matrix[i], kMatrix[i]);
  INT32 nested[3];
  m->ExpectName(s, "nested");
  m->ExpectListBegin(s);
  m->ExpectListBegin(s);
  m->ReadInt(s, &nested[0], TRUE);
  m->ReadInt(s, &nested[1], TRUE);
  m->ExpectListEnd(s);
  m->ExpectListBegin(s);
  m->ReadInt(s, &nested[2], TRUE);
  m->ExpectListEnd(s);
  m->ExpectListEnd(s);
  m->ExpectStatementEnd(s);
  EXPECT_EQ(nested[0] * 100 + nested[1] * 10 + nested[2], 123);
  m->ReadBlockEnd(s);

  INT32 length = 0;
  m->ReadEmbed(s, &length);
  ASSERT_EQ(length, 7);
  for (UINT8 expectedByte : kPixels) {
    CHAR c;
    m->ReadByte(s, &c);
    EXPECT_EQ(static_cast<UINT8>(c), expectedByte);
  }
  m->ReadBlockEnd2(s);
  m->ReadBlockEnd(s);
  EXPECT_FALSE(m->PeekToken(s, name, sizeof name));
}

TEST_F(TrTextTest, GeometryFileMatchesGoldenAndReadsBack) {
  // The bad reals are reported once, in a message box of the application.
  platform::ClearMessageBoxes();
  TestAuthoringApp app(host(), FALSE);
  EXPECT_EQ(RaisedCode([&] {
              trText out(host());
              out.OpenWrite("K:\\golden.mdl", FourCC(".mdl"));
              WriteGeometry(&out);
              EXPECT_EQ(out.blockDepth, 0);
              EXPECT_EQ(out.listDepth, 0);
              EXPECT_TRUE(out.badReal);  // one warning for the two bad reals
            }),
            exErrNone);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text, "At least one bad value for Real was changed to 0.0 inf");
  platform::ClearMessageBoxes();
  std::filesystem::path golden =
      std::filesystem::path(__FILE__).parent_path() / "../data/core/trText_golden.mdl";
  std::vector<UINT8> expected = Bytes(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  std::vector<UINT8> written = Bytes(dir_ / "golden.mdl");
  EXPECT_EQ(std::string(written.begin(), written.end()), std::string(expected.begin(), expected.end()));

  EXPECT_EQ(RaisedCode([&] {
              trText in(host());
              in.OpenRead("K:\\golden.mdl");
              ReadGeometry(&in);
            }),
            exErrNone);
}

// CheckFileHeader("Geometry", 200, 202) over hand-written headers.
TEST_F(TrTextTest, CheckFileHeaderTakesKindExactlyAndVersionInRange) {
  struct Case {
    const char* kind;
    const char* versionLine;
    BOOL accepted;
    UINT32 version;
  } cases[] = {
      {"Geometry", "\tfileVersion 200;\r\n", TRUE, 200},
      {"Geometry", "\tfileVersion 201;\r\n", TRUE, 201},
      {"Geometry", "\tfileVersion 202;\r\n", TRUE, 202},
      {"Geometry", "\tfileVersion 199;\r\n", FALSE, 199},
      {"Geometry", "\tfileVersion 203;\r\n", FALSE, 203},
      {"Geometry", "", FALSE, 0},
      {"geometry", "\tfileVersion 201;\r\n", FALSE, 201},
      {"\"Geometry\"", "\tfileVersion 201;\r\n", TRUE, 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.versionLine);
    BOOL accepted = FALSE;
    trText in(host());
    EXPECT_EQ(RaisedCode([&] {
                in.OpenRead(Memory(Header(c.kind, c.versionLine)).c_str());
                accepted = trStruct::CheckFileHeader(&in, "Geometry", 200, 202);
              }),
              exErrNone);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(in.fileVersion, c.version);
  }

  // A text that does not begin with File has no header; nothing is consumed.
  trText in(host());
  CHAR kind[trKindSize], author[8];
  UINT32 version = 7;
  EXPECT_EQ(RaisedCode([&] {
              in.OpenRead(Memory("Geometry Cube\r\n{\r\n};").c_str());
              EXPECT_FALSE(trStruct::ReadFileHeader(&in, kind, sizeof kind, &version, author, sizeof author));
            }),
            exErrNone);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(in.vtbl->GetPosition(&in), 0);
}

TEST_F(TrTextTest, ReadFileHeaderGivesAuthorAndTakesTheFileName) {
  trText in(host());
  CHAR kind[4], author[6];
  UINT32 version = 0;
  EXPECT_EQ(
      RaisedCode([&] {
        in.OpenRead(Memory("File Builder\r\n{\r\n\tfileVersion 203;\r\n\tversion { 5, 0} ;\r\n"
                           "\tauthor \"Jane Doe\";\r\n\tcopyright \"C\";\r\n\tfilename \"K:a:b.bld\";\r\n};")
                        .c_str());
        EXPECT_TRUE(trStruct::ReadFileHeader(&in, kind, sizeof kind, &version, author, sizeof author));
      }),
      exErrNone);
  EXPECT_STREQ(kind, "Bui");  // cut to the buffers
  EXPECT_STREQ(author, "Jane ");
  EXPECT_EQ(version, 203u);
  EXPECT_STREQ(in.fileName, "K:\\a\\b.bld");
}

// What each reading operation accepts, and the value it gives.
TEST_F(TrTextTest, ReadsTheFormsOfValues) {
  enum Op { kSigned, kUnsigned, kReal, kBool };
  struct Case {
    const char* text;
    Op op;
    double value;
  } cases[] = {
      {"5", kSigned, 5},
      {", 5", kSigned, 5},
      {"-5", kSigned, -5},
      {"0x1F", kSigned, 0},  // converted as decimal
      {"'AB'", kSigned, 16706},
      {"-2147483648", kSigned, -2147483648.0},
      {"4294967295", kUnsigned, 4294967295.0},
      {"1.5f", kReal, 1.5},
      {".5", kReal, 0.5},
      {"-1e+006", kReal, -1e6},
      {", 2", kReal, 2},
      {"0x10", kReal, 0},
      {"true", kBool, 1},
      {"yes", kBool, 0},
      {", Tiger", kBool, 1},
      {"FALSE", kBool, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    trText in(host());
    double got = -99;
    EXPECT_EQ(RaisedCode([&] {
                in.OpenRead(Memory(c.text).c_str());
                INT32 i = 0;
                REAL r = 0;
                BOOL b = FALSE;
                switch (c.op) {
                  case kSigned:
                    in.vtbl->ReadInt(&in, &i, TRUE);
                    got = i;
                    break;
                  case kUnsigned:
                    in.vtbl->ReadInt(&in, &i, FALSE);
                    got = static_cast<UINT32>(i);
                    break;
                  case kReal:
                    in.vtbl->ReadReal(&in, &r);
                    got = r;
                    break;
                  case kBool:
                    in.vtbl->ReadBool(&in, &b);
                    got = b;
                    break;
                }
              }),
              exErrNone);
    EXPECT_EQ(got, c.value);
  }
}

// Every unexpected token raises 9 through the scanner's reports.
TEST_F(TrTextTest, BadInputRaisesSyntaxError) {
  using Read = void (*)(trStruct*);
  struct Case {
    const char* text;
    Read read;
  } cases[] = {
      {"abc",
       [](trStruct* s) {
         INT32 v;
         s->vtbl->ReadInt(s, &v, TRUE);
       }},
      {"; 5",
       [](trStruct* s) {
         INT32 v;
         s->vtbl->ReadInt(s, &v, TRUE);
       }},
      {"-5",
       [](trStruct* s) {
         INT32 v;
         s->vtbl->ReadInt(s, &v, FALSE);
       }},
      {"x",
       [](trStruct* s) {
         REAL v;
         s->vtbl->ReadReal(s, &v);
       }},
      {"5",
       [](trStruct* s) {
         BOOL v;
         s->vtbl->ReadBool(s, &v);
       }},
      {"\"s\"",
       [](trStruct* s) {
         CHAR b[8];
         s->vtbl->ReadIdentifier(s, b, sizeof b);
       }},
      {"5",
       [](trStruct* s) {
         CHAR b[8];
         s->vtbl->ReadString(s, b, sizeof b);
       }},
      {"x", [](trStruct* s) { s->vtbl->ExpectListBegin(s); }},
      {", }", [](trStruct* s) { s->vtbl->ExpectListEnd(s); }},
      {"{ 1, { 2 }", [](trStruct* s) { s->vtbl->SkipList(s); }},
      {"5;", [](trStruct* s) { s->vtbl->SkipValue(s); }},  // only a list is skipped
      {"Name", [](trStruct* s) { s->vtbl->ExpectName(s, "name"); }},
      {",", [](trStruct* s) { s->vtbl->ExpectStatementEnd(s); }},
      {"file x {",
       [](trStruct* s) {
         CHAR b[8];
         s->vtbl->ReadBlockBegin(s, "File", b, sizeof b);
       }},
      {"File x ;",
       [](trStruct* s) {
         CHAR b[8];
         s->vtbl->ReadBlockBegin(s, "File", b, sizeof b);
       }},
      {"} ,", [](trStruct* s) { s->vtbl->ReadBlockEnd(s); }},
      {"",
       [](trStruct* s) {
         CHAR b[8];
         s->vtbl->ReadToken(s, b, sizeof b);
       }},
      {"Embed e\r\n{99          ab\r\n};",
       [](trStruct* s) {
         INT32 n;
         s->vtbl->ReadEmbed(s, &n);
       }},
      {"Embed e\r\n{-1          \r\n};",
       [](trStruct* s) {
         INT32 n;
         s->vtbl->ReadEmbed(s, &n);
       }},
      {"x", [](trStruct* s) { s->vtbl->SyntaxError(s, "Bad thing", "x"); }},
      {"File Geometry\r\n{\r\n\tversion { 5, 0} ;\r\n\tcopyright \"c\";\r\n};",
       [](trStruct* s) { trStruct::CheckFileHeader(s, "Geometry", 0, 300); }},  // no author
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    trText in(host());
    EXPECT_EQ(RaisedCode([&] {
                in.OpenRead(Memory(c.text).c_str());
                c.read(&in);
              }),
              exErrSyntax);
  }
}

TEST_F(TrTextTest, FailedOpensWritesAndReadsRaiseTheirCodes) {
  using Raised = std::pair<INT32, std::string>;
  trText missing(host());
  EXPECT_EQ(RaisedWithMessage([&] { missing.OpenRead("K:\\missing.mdl"); }),
            Raised(exErrFileNotFound, "K:\\missing.mdl"));

  trText noFolder(host());
  EXPECT_EQ(RaisedCode([&] { noFolder.OpenWrite("K:\\no\\such\\x.mdl", 0); }), exErrOpenFailed);

  std::string locked = Put("locked.mdl", "x");
  ASSERT_TRUE(fi_->Ops()->SetReadOnly(fi_, locked.c_str(), TRUE));
  trText readOnly(host());
  EXPECT_EQ(RaisedWithMessage([&] { readOnly.OpenWrite(locked.c_str(), 0); }),
            Raised(exErrReadOnlyFile, locked));

  trText nullRead(host()), nullWrite(host());
  EXPECT_EQ(RaisedCode([&] { nullRead.OpenStream(nullptr, TRUE); }), exErrFileNotFound);
  EXPECT_EQ(RaisedCode([&] { nullWrite.OpenStream(nullptr, FALSE); }), exErrOpenFailed);

  // A stream that cannot be written: a file opened for reading only.
  std::string plain = Put("plain.mdl", "x");
  fiFile* input = fi_->Ops()->OpenFile(fi_, plain.c_str(), fiModeRead, 0);
  ASSERT_NE(input, nullptr);
  {
    trText out(host());
    EXPECT_EQ(RaisedWithMessage([&] {
                out.OpenStream(input, FALSE);
                out.vtbl->WriteToken(&out, "token");
              }),
              Raised(exErrWriteFailed, "K:\\plain.mdl"));
  }
  input->vtbl->Release(input);

  // Nothing open for reading.
  trText none(host());
  EXPECT_EQ(RaisedCode([&] {
              INT32 v;
              none.vtbl->ReadInt(&none, &v, TRUE);
            }),
            exErrReadFailed);
  EXPECT_EQ(none.vtbl->GetLine(&none), 0);
}

// Over one memory stream: an Embed block of 5 bytes (its length field is the
// digit 5 and eleven blanks), a string longer than the scanner's token
// buffer with quotes and backslashes, a directive and a comment.
TEST_F(TrTextTest, MemoryStreamKeepsEmbedLongStringAndDirective) {
  fiFile* ms = fi_->Ops()->OpenMemoryStream(fi_, 0, 0, fiModeReadWrite);
  ASSERT_NE(ms, nullptr);
  std::string longText;
  for (INT32 i = 0; i < 60; ++i) longText += "ab\"\\\t";
  INT32 dataPosition = 0;
  EXPECT_EQ(RaisedCode([&] {
              trText out(host());
              out.OpenStream(ms, FALSE);
              trStruct* s = &out;
              s->vtbl->BeginEmbed(s, "five", &dataPosition);
              ms->vtbl->Write(ms, "\0\1\2\3\4", 5, nullptr);
              s->vtbl->EndEmbed(s, dataPosition);
              s->vtbl->WriteName(s, "long");
              s->vtbl->WriteString(s, longText.c_str());
              s->vtbl->EndStatement(s);
              s->vtbl->NewLine(s);
              s->vtbl->WriteDirective(s, "raw { text");
              s->vtbl->WriteComment(s, "note");
            }),
            exErrNone);
  std::string field = "Embed five\r\n{";
  INT32 length = ms->vtbl->GetLength(ms);
  std::string bytes(static_cast<size_t>(length), '\0');
  ms->vtbl->Seek(ms, 0);
  ms->vtbl->Read(ms, bytes.data(), length, nullptr);
  EXPECT_EQ(bytes.substr(0, field.size() + 12), field + "5           ");
  EXPECT_EQ(dataPosition, static_cast<INT32>(field.size()) + 12);

  EXPECT_EQ(RaisedCode([&] {
              trText in(host());
              in.OpenStream(ms, TRUE);
              trStruct* s = &in;
              INT32 n = 0;
              s->vtbl->ReadEmbed(s, &n);
              EXPECT_EQ(n, 5);
              EXPECT_EQ(s->vtbl->GetPosition(s), dataPosition);
              s->vtbl->SetPosition(s, dataPosition + 5);
              s->vtbl->ReadBlockEnd2(s);
              s->vtbl->ExpectName(s, "long");
              EXPECT_EQ(ReadString(s), longText);
              s->vtbl->ExpectStatementEnd(s);
              CHAR raw[32];
              s->vtbl->ReadDirective(s, raw, sizeof raw);
              EXPECT_STREQ(raw, "raw { text");
              EXPECT_FALSE(s->vtbl->PeekToken(s, raw, sizeof raw));  // the comment is skipped
            }),
            exErrNone);
  ms->vtbl->Release(ms);
}

// Lines, skipped values and lines, and the line count.
TEST_F(TrTextTest, ReadsLinesAndSkipsValues) {
  trText in(host());
  EXPECT_EQ(RaisedCode([&] {
              in.OpenRead(Memory("key { 1, { 2, \"}\"} } ;\r\nempty;\r\nnext rest of line\r\n"
                                 "free text\r\nskipped // line\r\nlast;")
                              .c_str());
              trStruct* s = &in;
              CHAR line[64];
              s->vtbl->ExpectName(s, "key");
              s->vtbl->SkipValue(s);
              s->vtbl->ExpectName(s, "empty");
              s->vtbl->SkipValue(s);
              s->vtbl->ExpectName(s, "next");
              s->vtbl->ReadLine(s, line, sizeof line);
              EXPECT_STREQ(line, " rest of line");
              s->vtbl->ReadLine(s, line, 5);
              EXPECT_STREQ(line, "free");
              s->vtbl->SkipLine(s);
              s->vtbl->ExpectName(s, "last");
              EXPECT_EQ(s->vtbl->GetLine(s), 6);
              s->vtbl->ExpectStatementEnd(s);
            }),
            exErrNone);
}

}  // namespace
