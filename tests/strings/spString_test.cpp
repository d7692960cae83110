// The byte, string, number, version and URL functions, case by case.
#include "core/text/spString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(spString, MemoryFunctions) {
  char b[8] = "abcdefg";
  MemFill(b, 0, 'x');
  MemFill(b, -3, 'x');
  EXPECT_STREQ(b, "abcdefg");
  MemFill(b + 1, 2, 0x17A);  // only the low byte is stored
  EXPECT_STREQ(b, "azzdefg");

  char o[8] = "abcdefg";
  MemCopy(o + 1, o, 4);  // forward, one byte at a time: the first byte repeats
  EXPECT_STREQ(o, "aaaaafg");

  const char hi[] = "\x80";
  const char lo[] = "\x01";
  EXPECT_EQ(MemCompare(hi, lo, 1), -1);  // signed: 0x80 is below 0x01
  EXPECT_EQ(MemCompare(lo, hi, 1), 1);
  EXPECT_EQ(MemCompare("abc", "abd", 2), 0);
  EXPECT_EQ(MemCompare("abc", "abd", 0), 0);
}

TEST(spString, CopyAppendLength) {
  char b[16];
  EXPECT_EQ(StrCopy(b, "ab"), b);
  CHAR* end = StrAppend(b, "cde");
  EXPECT_STREQ(b, "abcde");
  EXPECT_EQ(end, b + 5);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(StrLength(b), 5);
  EXPECT_EQ(StrLength(""), 0);
}

TEST(spString, FindFunctions) {
  static const char text[] = "a.b.c";
  struct Case {
    const char* text;
    char c;
    int first;  // offset, -1 for null
    int last;
  } cases[] = {
      {text, '.', 1, 3},   {text, 'a', 0, 0},
      {text, 'x', -1, -1}, {text, '\0', -1, -1},  // the terminator is never found
      {"", 'a', -1, -1},
  };
  for (const Case& c : cases) {
    CHAR* f = FindChar(c.text, c.c);
    CHAR* l = FindLastChar(c.text, c.c);
    EXPECT_EQ(f ? f - c.text : -1, c.first) << c.text << " " << c.c;
    EXPECT_EQ(l ? l - c.text : -1, c.last) << c.text << " " << c.c;
  }

  struct SubCase {
    const char* text;
    const char* part;
    int at;
  } subs[] = {
      {"hello world", "world", 6},
      {"hello", "", 0},  // an empty part: the text's start
      {"", "", -1},      // an empty text: null even for an empty part
      {"", "a", -1},
      {"aab", "ab", 1},
      {"ab", "abc", -1},  // a part longer than the text
  };
  for (const SubCase& s : subs) {
    CHAR* f = FindSubstring(s.text, s.part);
    EXPECT_EQ(f ? f - s.text : -1, s.at) << '"' << s.text << "\" \"" << s.part << '"';
  }
}

TEST(spString, CaseRules) {
  EXPECT_EQ(ToUpperAscii('a'), 'A');
  EXPECT_EQ(ToUpperAscii('z'), 'Z');
  EXPECT_EQ(ToUpperAscii('A'), 'A');
  EXPECT_EQ(ToUpperAscii('{'), '{');
  EXPECT_EQ(ToUpperAscii('\xE9'), '\xE9');

  struct Case {
    const char* a;
    const char* b;
    int n;        // for the N forms
    int ascii;    // CompareNoCase
    int asciiN;   // CompareNoCaseN
    int locale;   // StrCmpNoCase
    int localeN;  // StrCmpNoCaseN
  } cases[] = {
      {"abc", "ABC", 3, 0, 0, 0, 0},
      {"abc", "ABD", 2, -1, 0, -1, 0},
      {"a", "B", 1, -1, -1, -1, -1},
      {"ab", "a", 5, 1, 1, 1, 1},
      {"[", "A", 1, -1, -1, -1, -1},   // 'A' folds to 'a' (0x61), above '['
                                       // (0x5B)
      {"\x80", "a", 1, -1, -1, 1, 1},  // signed bytes against the C library's unsigned ones
      {"x", "y", 0, -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.ascii) << c.a << " " << c.b;
    EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.n), c.asciiN) << c.a << " " << c.b;
    EXPECT_EQ(StrCmpNoCase(c.a, c.b), c.locale) << c.a << " " << c.b;
    EXPECT_EQ(StrCmpNoCaseN(c.a, c.b, c.n), c.localeN) << c.a << " " << c.b;
  }
}

TEST(spString, StrCatFitCutsTheDestinationSoTheTextFits) {
  struct Case {
    int destLength;
    int size;
    const char* text;
    std::string expected;
  } cases[] = {
      {250, 255, ".bmp", std::string(250, 'd') + ".bmp"},  // fits as it is
      {253, 255, ".bmp", std::string(250, 'd') + ".bmp"},  // cut to 250, then appended
      {3, 255, ".bmp", "ddd.bmp"},
      {3, 4, "abcdef", "abc"},  // a text that cannot fit at all keeps its start
      {0, 1, "abcdef", ""},
  };
  for (const Case& c : cases) {
    std::string buffer(c.size + 8, '#');  // bytes past the buffer must stay untouched
    std::memset(buffer.data(), 'd', c.destLength);
    buffer[c.destLength] = 0;
    StrCatFit(buffer.data(), c.size, c.text);
    EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.destLength << " " << c.size;
    EXPECT_LE(std::strlen(buffer.c_str()), size_t(c.size - 1));
    EXPECT_EQ(buffer.substr(c.size), std::string(8, '#'));
  }
}

TEST(spString, TrimAndStripAffixes) {
  struct Trim {
    const char* text;
    const char* set;
    const char* expected;
  } trims[] = {
      {" x ", " ", "x"}, {"   ", " ", ""},  // only set characters: empty
      {"", " ", ""},     {"-+a b+-", "+-", "a b"}, {"abc", "", "abc"},
  };
  for (const Trim& t : trims) {
    char b[32];
    std::strcpy(b, t.text);
    StrTrimChars(b, t.set);
    EXPECT_STREQ(b, t.expected) << '"' << t.text << '"';
  }

  struct Strip {
    const char* text;
    const char* prefix;
    const char* suffix;
    BOOL result;
    const char* expected;
  } strips[] = {
      {"pre_name_suf", "pre_", "_suf", TRUE, "name"},
      {"name_suf", "pre_", "_suf", FALSE, "name"},       // no prefix: nothing removed, suffix still cut
      {"pre_name", "pre_", "_suf", FALSE, "name"},       // no suffix: false at once
      {"PRE_name", "pre_", nullptr, FALSE, "PRE_name"},  // exact case
      {"name_SUF", nullptr, "_suf", FALSE, "name_SUF"},
      {"ab", nullptr, "xab", FALSE, "ab"},  // shorter than the suffix
      {"pr", "pre", nullptr, FALSE, "pr"},  // shorter than the prefix
      {"name", "", "", TRUE, "name"},
      {"pre_", "pre_", nullptr, TRUE, ""},
  };
  for (const Strip& s : strips) {
    char b[32];
    std::strcpy(b, s.text);
    EXPECT_EQ(StrStripAffixes(b, s.prefix, s.suffix), s.result) << s.text;
    EXPECT_STREQ(b, s.expected) << s.text;
  }
}

TEST(spString, ParseNumbers) {
  struct Dec {
    const char* text;
    INT32 value;
  } decs[] = {
      {"123", 123}, {"-45", -45}, {"12ab", 12}, {"", 0},
      {"-", 0},     {"+5", 0},    {" 5", 0},    {"4294967297", 1},  // wraps at 32 bits
  };
  for (const Dec& d : decs) EXPECT_EQ(ParseDecimal(d.text), d.value) << d.text;

  struct Hex {
    const char* text;
    UINT32 value;
  } hexes[] = {
      {"ff", 0xFF}, {"FF", 0xFF}, {"1aZ", 0x1A}, {"0x10", 0}, {"", 0}, {"DEADbeef", 0xDEADBEEF},
  };
  for (const Hex& h : hexes) EXPECT_EQ(ParseHex(h.text), h.value) << h.text;

  struct Conv {
    const char* text;
    INT32 asInt;
    UINT32 asUint;
  } convs[] = {
      {"0x10", 16, 16},
      {"0X1f", 31, 31},
      {"-12", -12, 0xFFFFFFF4u},
      {" 42", 42, 42},
      {"010", 10, 10},  // no octal
      {"12x", 12, 12},
      {"2147483648", INT32_MAX, 0x80000000u},  // saturates as a 32-bit strtol
      {"-2147483648", INT32_MIN, 0x80000000u},
      {"-2147483649", INT32_MIN, 0x7FFFFFFFu},
      {"4294967296", INT32_MAX, 0xFFFFFFFFu},  // past 32 bits: strtoul saturates too
      {"0xFFFFFFFF", INT32_MAX, 0xFFFFFFFFu},
      {"x", 0, 0},
  };
  for (const Conv& c : convs) {
    EXPECT_EQ(ParseInt(c.text), c.asInt) << c.text;
    EXPECT_EQ(ParseUint(c.text), c.asUint) << c.text;
  }
}

TEST(spString, FormatNumbers) {
  struct Dec {
    INT32 value;
    const char* text;
  } decs[] = {{0, "0"},
              {7, "7"},
              {-5, "-5"},
              {123450, "123450"},
              {INT32_MIN, "-2147483648"},
              {INT32_MAX, "2147483647"}};
  for (const Dec& d : decs) {
    char b[16];
    FormatDecimal(d.value, b);
    EXPECT_STREQ(b, d.text);
  }

  struct Base {
    UINT32 value;
    INT32 base;
    const char* text;  // null: nothing written
  } bases[] = {
      {255, 16, "FF"},   {0, 2, "0"},
      {5, 2, "101"},     {0xFFFFFFFFu, 2, "11111111111111111111111111111111"},
      {35, 12, "2B"},    {255, 17, nullptr},
      {255, 1, nullptr}, {255, 0, nullptr},
  };
  for (const Base& b : bases) {
    char out[40] = "untouched";
    UintToStrBase(b.value, out, b.base);
    EXPECT_STREQ(out, b.text ? b.text : "untouched") << b.value << " base " << b.base;
  }
}

TEST(spString, CompareVersions) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"5.0.1.3749", "5.0.1.37", 1},
      {"5.0", "5.0.0.0", 0},
      {"10.0.0.0", "9.9.9.9", 1},
      {"1.2.3.4", "1.2.4.0", -1},
      {"1.2.3.4.9", "1.2.3.4.1", 0},  // past the fourth field
      {"", "0.1", -1},
      {"-1", "0", -1},
      {"2147483647", "-2147483648", 1},  // the difference passes 32 bits
      {"1.0.0.0000000000000000000000000000000002", "1.0.0.0000000000000000000000000000000001",
       0},  // read up to 39 characters
      {"1.0.0.000000000000000000000000000000002", "1.0.0.000000000000000000000000000000001", 1},
  };
  for (const Case& c : cases) {
    INT32 r = CompareVersions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(CompareVersions("5.2", "5.0"), 2);  // the difference itself
}

TEST(spString, UnescapeUrl) {
  struct Case {
    const char* text;
    std::string expected;  // may hold a zero byte
  } cases[] = {
      {"%41", "A"},
      {"%4a%4A", "JJ"},
      {"a\\b\\c", "a/b/c"},
      {"a+b?c+d", "a+b?c d"},  // "+" is a blank only after the query
      {"%4", "\x04"},
      {"%4g", std::string("\x04g")},
      {"%zz", std::string("\0zz", 3)},  // no digit: a zero byte, the rest copied
      {"ab%", std::string("ab\0", 3)},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    UnescapeUrl(c.text, out, sizeof out);
    EXPECT_EQ(std::string(out, c.expected.size()), c.expected) << c.text;
    EXPECT_EQ(out[c.expected.size()], 0) << c.text;
  }
  char inPlace[] = "x%20y";
  UnescapeUrl(inPlace, inPlace, sizeof inPlace);
  EXPECT_STREQ(inPlace, "x y");
  // The output stays inside its buffer: size 4 keeps three characters.
  char small[8] = "#######";
  UnescapeUrl("abcdef", small, 4);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(small[4], '#');
  UnescapeUrl("abcdef", small, 0);
  EXPECT_STREQ(small, "abc");
}

TEST(spString, EscapeUrl) {
  struct Case {
    const char* text;
    INT32 size;
    BOOL afterQuery;
    BOOL result;
    const char* expected;
  } cases[] = {
      {" %\xE9", 32, FALSE, TRUE, "%20%25%e9"},
      {"a b?c d", 32, FALSE, TRUE, "a%20b?c+d"},
      {"a b", 32, TRUE, TRUE, "a+b"},
      {"<>", 32, FALSE, TRUE, "%3c%3e"},
      {"!\"#$&'()*+,-./:;=@_", 32, FALSE, TRUE, "!\"#$&'()*+,-./:;=@_"},
      {"[\\]^`{|}~\x7F\x01", 64, FALSE, TRUE, "%5b%5c%5d%5e%60%7b%7c%7d%7e%7f%01"},
      {"abc", 4, FALSE, TRUE, "abc"},  // exactly fits
      {"abcdef", 5, FALSE, FALSE, "abcd"},
      {"a b", 4, FALSE, FALSE, "a"},  // an escape is never split
      {"a b", 5, FALSE, FALSE, "a%20"},
      {"a b", 6, FALSE, TRUE, "a%20b"},
      {"", 1, FALSE, TRUE, ""},
  };
  for (const Case& c : cases) {
    char out[80];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(EscapeUrl(c.text, out, c.size, c.afterQuery), c.result) << c.text;
    EXPECT_STREQ(out, c.expected) << c.text;
    for (int i = c.size; i < 80; ++i) ASSERT_EQ(out[i], '#') << c.text;
  }
  char none = '#';
  EXPECT_FALSE(EscapeUrl("a", &none, 0, FALSE));
  EXPECT_EQ(none, '#');
}

TEST(spString, CountMatchingHostLabels) {
  struct Case {
    const char* a;
    const char* b;
    INT32 labels;
  } cases[] = {
      {"a.example.org", "b.example.org", 2},
      {"example.org", "example.org", 2},
      {"a.org", "b.org", 1},
      {"x.org", "ax.org", 1},  // "x" is whole in one name only
      {"ax.org", "x.org", 1},
      {"example.org/path/x", "www.example.org", 2},  // up to the first "/"
      {"example.org", "example.com", 0},
      {"", "", 0},
      {"org", "org/", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountMatchingHostLabels(c.a, c.b), c.labels) << c.a << " " << c.b;
}

}  // namespace
