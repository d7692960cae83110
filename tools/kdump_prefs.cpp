// kdump on the authoring tool's preferences (Revuriz.prf, or an older
// digi.prf): the header (kind, fileVersion, author), then one line per key
// with its value as written, and under the window layout block one line per
// layout record: its kind and key, then its statements. Read through the
// engine's text property stream, so syntax errors are the scanner's reports.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/text/trText.h"
#include "kdump.h"

namespace {

// The next token as it would be written (strings in quotes); its kind.
INT32 PrefsToken(trText* in, std::string* text) {
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  const INT32 kind = in->vtbl->NextToken(in, token, &longText);
  const CHAR* value = longText ? longText : token;
  if (kind == tokLiteral) {  // as written: quoted, with its escapes
    *text = "\"";
    for (const CHAR* p = value; *p; ++p) {
      const char* escape = *p == '\t'   ? "\\t"
                           : *p == '\n' ? "\\n"
                           : *p == '\r' ? "\\r"
                           : *p == '"'  ? "\\\""
                           : *p == '\\' ? "\\\\"
                                        : nullptr;
      if (escape)
        *text += escape;
      else
        *text += *p;
    }
    *text += "\"";
  } else {
    *text = value;
  }
  if (longText) {
    Pool* pool = BlockHeader(longText)->pool;
    pool->vtbl->ReleaseBlock(pool, longText);
  }
  return kind;
}

bool IsPunctuator(INT32 kind, const std::string& text, const char* wanted) {
  return kind == tokPunctuator && text == wanted;
}

// The values of a statement up to its ";" (lists kept whole), joined by
// blanks; raises 9 at the end of the file.
std::string StatementValues(trText* in) {
  std::string out;
  bool sign = false;  // a "-" stands right before its number
  for (INT32 depth = 0;;) {
    std::string t;
    const INT32 kind = PrefsToken(in, &t);
    if (kind == tokEndOfFile) in->vtbl->SyntaxError(in, "Unexpected end of file", nullptr);
    if (depth == 0 && IsPunctuator(kind, t, ";")) return out;
    if (IsPunctuator(kind, t, "{")) ++depth;
    if (IsPunctuator(kind, t, "}")) --depth;
    if (IsPunctuator(kind, t, ",")) {
      out += ",";
      continue;
    }
    if (!out.empty() && !sign) out += " ";
    sign = kind == tokOperator && t == "-";
    out += t;
  }
}

// The window layout block after its keyword: its value, then one line per
// record block, then "};".
void PrintLayoutBlock(trText* in, const std::string& keyword) {
  std::string value, t;
  PrefsToken(in, &value);
  INT32 kind = PrefsToken(in, &t);
  if (!IsPunctuator(kind, t, "{")) in->vtbl->SyntaxError(in, "Expected {", t.c_str());
  std::printf("  %s %s: window layout records\n", keyword.c_str(), value.c_str());
  for (;;) {
    std::string name;
    kind = PrefsToken(in, &name);
    if (IsPunctuator(kind, name, "}")) break;
    if (kind == tokEndOfFile) in->vtbl->SyntaxError(in, "Unexpected end of file", nullptr);
    std::string key;
    PrefsToken(in, &key);
    kind = PrefsToken(in, &t);
    if (!IsPunctuator(kind, t, "{")) in->vtbl->SyntaxError(in, "Expected {", t.c_str());
    std::string line = "    " + name + " " + key + ":";
    for (;;) {
      std::string statement;
      kind = PrefsToken(in, &statement);
      if (IsPunctuator(kind, statement, "}")) break;
      if (kind == tokEndOfFile) in->vtbl->SyntaxError(in, "Unexpected end of file", nullptr);
      line += " " + statement + " " + StatementValues(in) + ";";
    }
    in->vtbl->ExpectStatementEnd(in);
    std::printf("%s\n", line.c_str());
  }
  in->vtbl->ExpectStatementEnd(in);
}

void PrintPrefs(trText* in, size_t size) {
  CHAR kind[trKindSize] = "", author[256] = "";
  UINT32 version = 0;
  std::printf("preferences file: %zu bytes\n", size);
  if (trStruct::ReadFileHeader(in, kind, sizeof kind, &version, author, sizeof author))
    std::printf("  kind         %s\n  fileVersion  %u\n  author       \"%s\"\n", kind, version, author);
  else
    std::printf("  no header\n");
  std::printf("keys:\n");
  for (;;) {
    std::string key;
    const INT32 k = PrefsToken(in, &key);
    if (k == tokEndOfFile) return;
    if (k == tokIdentifier && key.compare(0, 4, "wifo") == 0) {
      PrintLayoutBlock(in, key);
      continue;
    }
    const std::string values = StatementValues(in);
    std::printf("  %s %s\n", key.c_str(), values.c_str());
  }
}

}  // namespace

bool IsToolPrefsFileName(const char* path) {
  const size_t n = std::strlen(path);
  auto endsWith = [&](const char* name) {
    const size_t m = std::strlen(name);
    return n >= m && strcasecmp(path + n - m, name) == 0 &&
           (n == m || path[n - m - 1] == '/' || path[n - m - 1] == '\\');
  };
  return endsWith("Revuriz.prf") || endsWith("digi.prf");
}

int DumpToolPrefs(const char* path, size_t size) { return DumpTextWith(path, size, PrintPrefs); }
