// kdump on text property files: the header block (kind, fileVersion, format
// version, author, copyright, file name), then the outline of the file: each
// block with its keyword and name, indented by depth; under it each
// statement with its count of values and the sizes of its lists; each Embed
// block with its name, data length and the data's offset in the file. The
// file is read through the engine's text property stream, so its syntax
// errors are the scanner's reports (error 9 with file and line).
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/text/trText.h"
#include "kdump.h"
#include "platform/Paths.h"

namespace {

bool Is(INT32 kind, const CHAR* token, INT32 wanted, const CHAR* text) {
  return kind == wanted && std::strcmp(token, text) == 0;
}

// The next token. A string too long for the token buffer comes whole in a
// block of the host's pool, freed at once: only the token's kind matters.
INT32 Next(trText* in, CHAR* token) {
  CHAR* longText = nullptr;
  INT32 kind = in->vtbl->NextToken(in, token, &longText);
  if (longText) {
    Pool* pool = BlockHeader(longText)->pool;
    pool->vtbl->ReleaseBlock(pool, longText);
  }
  return kind;
}

void Indent(INT32 depth) { std::printf("%*s", 2 * depth + 2, ""); }

// ---------------------------------------------------------------------------
// Header

// The header read in the order ReadFileHeader reads it, keeping what that
// drops: whether fileVersion is there, the format version and the copyright.
void PrintHeader(trText* in, size_t size) {
  const trStructMethods* m = in->vtbl;
  CHAR kind[trKindSize], token[kScanBufferSize], author[256], copyright[256], colon[256];
  std::printf("text property file: %zu bytes\n", size);
  m->ReadBlockBegin(in, "File", kind, sizeof kind);
  std::printf("  kind         %s\n", kind);

  ScanState start;
  m->SaveState(in, &start);
  bool hasVersion = Next(in, token) == tokIdentifier && std::strcmp(token, "fileVersion") == 0;
  m->RestoreState(in, start);
  INT32 fileVersion = 0;
  if (hasVersion) {
    m->ExpectName(in, "fileVersion");
    m->ReadInt(in, &fileVersion, FALSE);
    m->ExpectStatementEnd(in);
    std::printf("  fileVersion  %u\n", static_cast<UINT32>(fileVersion));
  } else {
    std::printf("  fileVersion  none\n");
  }
  in->fileVersion = static_cast<UINT32>(fileVersion);

  INT32 format[2];
  m->ExpectName(in, "version");
  m->ExpectListBegin(in);
  m->ReadInt(in, &format[0], TRUE);
  m->ReadInt(in, &format[1], TRUE);
  m->ExpectListEnd(in);
  m->ExpectStatementEnd(in);
  std::printf("  version      %d, %d\n", format[0], format[1]);

  m->ExpectName(in, "author");
  m->ReadString(in, author, sizeof author);
  m->ExpectStatementEnd(in);
  std::printf("  author       \"%s\"\n", author);
  m->ExpectName(in, "copyright");
  m->ReadString(in, copyright, sizeof copyright);
  m->ExpectStatementEnd(in);
  std::printf("  copyright    \"%s\"\n", copyright);

  m->SaveState(in, &start);
  bool hasName = Next(in, token) == tokIdentifier && std::strcmp(token, "filename") == 0;
  m->RestoreState(in, start);
  if (hasName) {
    m->ExpectName(in, "filename");
    m->ReadString(in, colon, sizeof colon);
    if (fiSys* fs = in->host->GetFiSys())
      fs->Ops()->ConvertColonPath(fs, colon, in->fileName);
    else
      std::snprintf(in->fileName, sizeof in->fileName, "%s", colon);
    m->ExpectStatementEnd(in);
    std::printf("  filename     %s\n", in->fileName);
  } else {
    std::printf("  filename     none\n");
  }
  m->ReadBlockEnd(in);
}

// ---------------------------------------------------------------------------
// Outline

// Blocks, and lists within a statement, are listed by recursion; a file
// nested deeper than this is refused with a syntax report instead of running
// the stack out (the XML reader stops at the same depth).
constexpr INT32 kMaxTextDepth = 256;

void ErrorTooDeep(Scanner* s) { s->ErrorMessage("Blocks or lists nested deeper than 256", nullptr); }

bool ReadList(trText* in, std::string* shape, INT32 depth);

// One value whose first token was taken: a number (after a "-"), an
// identifier, a string, or a list, whose shape is added to `shape`; `depth`
// counts the lists around it. False after a report.
bool ReadValue(trText* in, INT32 kind, CHAR* token, std::string* shape, INT32 depth) {
  Scanner* s = in->scanner;
  if (Is(kind, token, tokPunctuator, "{")) {
    if (depth >= kMaxTextDepth) {
      ErrorTooDeep(s);
      return false;
    }
    return ReadList(in, shape, depth + 1);
  }
  if (Is(kind, token, tokOperator, "-")) {
    kind = Next(in, token);
    if (kind != tokNumber) {
      s->ErrorExpectedKind(token, tokNumber);
      return false;
    }
  }
  if (kind == tokNumber || kind == tokIdentifier || kind == tokLiteral) return true;
  s->ErrorInvalidToken(kind == tokEndOfFile ? "EOF" : token);
  return false;
}

// A list whose "{" was taken, up to its "}": its shape is "[n]", with the
// shapes of the lists among its elements after a colon, a run of equal ones
// written once with its count ("[2: 2x[3]]").
bool ReadList(trText* in, std::string* shape, INT32 depth) {
  CHAR token[kScanBufferSize];
  INT32 count = 0;
  std::string inner, last;
  INT32 run = 0;
  auto flush = [&] {
    if (run == 0) return;
    if (!inner.empty()) inner += ' ';
    if (run > 1) inner.append(std::to_string(run)).append("x");
    inner += last;
    run = 0;
  };
  for (;;) {
    INT32 kind = Next(in, token);
    if (Is(kind, token, tokPunctuator, "}")) break;
    if (Is(kind, token, tokPunctuator, ",")) continue;
    std::string element;
    if (!ReadValue(in, kind, token, &element, depth)) return false;
    ++count;
    if (element.empty()) continue;
    if (element != last) flush();
    last = element;
    ++run;
  }
  flush();
  shape->append("[").append(std::to_string(count));
  if (!inner.empty()) shape->append(": ").append(inner);
  shape->append("]");
  return true;
}

// The values of a statement whose name was taken, up to its ";".
bool PrintStatement(trText* in, const CHAR* name, INT32 depth) {
  CHAR token[kScanBufferSize];
  INT32 count = 0;
  std::string lists;
  for (;;) {
    INT32 kind = Next(in, token);
    if (Is(kind, token, tokPunctuator, ";")) break;
    if (Is(kind, token, tokPunctuator, ",")) continue;
    std::string shape;
    if (!ReadValue(in, kind, token, &shape, 0)) return false;
    ++count;
    if (!shape.empty()) lists.append(" ").append(shape);
  }
  Indent(depth);
  std::printf("%-12s %d value%s%s\n", name, count, count == 1 ? "" : "s", lists.c_str());
  return true;
}

// The data of an Embed block is skipped by its length, never scanned (it may
// hold "};" or a zero byte); the line ends in it still count, so that later
// reports name the right line.
void PrintEmbed(trText* in, INT32 depth) {
  CHAR name[kScanBufferSize];
  ScanState start;
  in->vtbl->SaveState(in, &start);
  Next(in, name);
  Next(in, name);
  in->vtbl->RestoreState(in, start);
  INT32 length = 0;
  in->vtbl->ReadEmbed(in, &length);
  ScanState at;
  in->vtbl->SaveState(in, &at);
  const CHAR* data = in->scanner->text.get() + at.position;
  for (INT32 i = 0; i < length; ++i)
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == length || data[i + 1] != '\n'))) ++at.line;
  Indent(depth);
  std::printf("Embed %s: %d bytes at offset %d\n", name, length, at.position);
  at.position += length;
  in->vtbl->RestoreState(in, at);
  in->vtbl->ReadBlockEnd2(in);
}

// True when the "{" just taken is the first thing on its line: the writer
// puts a block's "{" on a line of its own, a list's never after a
// statement's name.
bool BraceStartsLine(const Scanner* s) {
  const CHAR* text = s->text;
  INT32 i = s->position - 1;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  return i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
}

// The statements, blocks, Embed blocks and raw blocks up to the "};" that
// closes the enclosing block (depth > 0) or the end of the text (depth 0).
bool PrintItems(trText* in, INT32 depth) {
  const trStructMethods* m = in->vtbl;
  Scanner* s = in->scanner;
  CHAR token[kScanBufferSize], name[kScanBufferSize], third[kScanBufferSize];
  for (;;) {
    ScanState start;
    m->SaveState(in, &start);
    CHAR none[1];
    m->ReadDirective(in, none, sizeof none);
    ScanState after;
    m->SaveState(in, &after);
    if (after.position != start.position) {
      Indent(depth);
      std::printf("/# raw block #/\n");
      continue;
    }
    INT32 kind = Next(in, token);
    if (kind == tokEndOfFile) {
      if (depth == 0) return true;
      s->ErrorUnbalanced();
      return false;
    }
    if (Is(kind, token, tokPunctuator, "}") && depth > 0) {
      m->RestoreState(in, start);
      m->ReadBlockEnd(in);
      return true;
    }
    if (kind != tokIdentifier) {
      s->ErrorExpectedKind(token, tokIdentifier);
      return false;
    }
    if (std::strcmp(token, "Embed") == 0) {
      m->RestoreState(in, start);
      PrintEmbed(in, depth);
      continue;
    }
    ScanState afterName;
    m->SaveState(in, &afterName);
    INT32 nameKind = Next(in, name);
    if (nameKind != tokPunctuator && Is(Next(in, third), third, tokPunctuator, "{") && BraceStartsLine(s)) {
      if (depth >= kMaxTextDepth) {
        ErrorTooDeep(s);
        return false;
      }
      m->RestoreState(in, start);
      m->ReadBlockBegin(in, token, name, sizeof name);
      Indent(depth);
      std::printf(nameKind == tokLiteral ? "%s \"%s\"\n" : "%s %s\n", token, name);
      if (!PrintItems(in, depth + 1)) return false;
      continue;
    }
    m->RestoreState(in, afterName);
    if (!PrintStatement(in, token, depth)) return false;
  }
}

}  // namespace

bool IsTextPropertyFile(const std::vector<UINT8>& b) {
  size_t i = 0, n = b.size();
  for (;;) {
    while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
    if (i + 1 < n && b[i] == '/' && b[i + 1] == '/') {
      while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
    } else if (i + 1 < n && b[i] == '/' && b[i + 1] == '*') {
      for (i += 2; i + 1 < n && !(b[i] == '*' && b[i + 1] == '/'); ++i) {
      }
      if (i + 1 >= n) return false;
      i += 2;
    } else {
      break;
    }
  }
  if (n - i < 4 || std::memcmp(b.data() + i, "File", 4) != 0) return false;
  if (i + 4 == n) return true;
  const UINT8 c = b[i + 4];
  return !(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

int DumpTextWith(const char* path, size_t size, void (*print)(trText* in, size_t size),
                 spInstance* (*makeHost)()) {
  spInstance* host = makeHost ? makeHost() : spInstance::Create();
  if (!host || (!makeHost && !host->Init())) return Fail(exErrOutOfMemory);
  INT32 code = 0;
  CHAR message[256] = "";
  {
    trText in(host);
    const std::string enginePath = platform::EnginePath(path);
    exTRY {
      in.OpenRead(enginePath.c_str());
      print(&in, size);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exEND
  }
  host->vtbl->Release(host);
  if (code == exErrNone) return 0;
  size_t end = std::strlen(message);
  while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r')) message[--end] = 0;
  return Fail(code, message);
}

int DumpText(const char* path, size_t size) {
  return DumpTextWith(path, size, [](trText* in, size_t bytes) {
    PrintHeader(in, bytes);
    std::printf("outline:\n");
    PrintItems(in, 0);
  });
}
