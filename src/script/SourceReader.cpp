// The source reader: the name table, opening sources, includes and
// documentation sources, the lexer over the scanner's tokens, the comment
// and class header searches, and the messages.
#include "script/SourceReader.h"

#include <cstring>
#include <string>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/bufTable.h"
#include "core/objects/uArray.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "platform/LowMemory.h"
#include "script/TypeModel.h"

namespace {

struct TokenWord {
  const CHAR* text;
  INT32 token;
};

// clang-format off
// The keywords, sorted byte for byte (binary search).
constexpr TokenWord kKeywords[] = {
  {"attr", tkAttr},             {"boolean", tkBoolean},       {"break", tkBreak},
  {"case", tkCase},             {"class", tkClass},           {"const", tkConst},
  {"continue", tkContinue},     {"default", tkDefault},       {"do", tkDo},
  {"else", tkElse},             {"enum", tkEnum},             {"final", tkFinal},
  {"float", tkFloat},           {"for", tkFor},               {"friend", tkFriend},
  {"if", tkIf},                 {"import", tkImport},         {"include", tkInclude},
  {"inline", tkInline},         {"instanceof", tkInstanceof}, {"int16", tkInt16},
  {"int32", tkInt32},           {"int8", tkInt8},             {"interface", tkInterface},
  {"nonvirtual", tkNonvirtual}, {"null", tkNull},             {"private", tkPrivate},
  {"protected", tkProtected},   {"public", tkPublic},         {"return", tkReturn},
  {"sizeof", tkSizeof},         {"sourcefile", tkSourcefile}, {"static", tkStatic},
  {"string", tkString},         {"struct", tkStruct},         {"super", tkSuper},
  {"switch", tkSwitch},         {"this", tkThis},             {"typedef", tkTypedef},
  {"uint16", tkUint16},         {"uint32", tkUint32},         {"uint8", tkUint8},
  {"uuid", tkUuid},             {"virtual", tkVirtual},       {"void", tkVoid},
  {"while", tkWhile},
};

// The operators of more than one character.
constexpr TokenWord kOperators[] = {
  {"*=", tkMulAssign},   {"/=", tkDivAssign},   {"%=", tkModAssign},    {"+=", tkAddAssign},
  {"-=", tkSubAssign},   {"<<=", tkShlAssign},  {">>=", tkShrAssign},   {">>>=", tkUshrAssign},
  {"&=", tkAndAssign},   {"^=", tkXorAssign},   {"|=", tkOrAssign},     {"--", tkDec},
  {"==", tkEq},          {">=", tkGe},          {"++", tkInc},          {"&&", tkAndAnd},
  {"<=", tkLe},          {"||", tkOrOr},        {"!=", tkNe},           {"<<", tkShl},
  {">>", tkShr},         {">>>", tkUshr},       {"->", '.'},
};
// clang-format on

constexpr bool KeywordsSorted() {
  for (size_t i = 1; i < sizeof kKeywords / sizeof kKeywords[0]; ++i) {
    const CHAR* a = kKeywords[i - 1].text;
    const CHAR* b = kKeywords[i].text;
    while (*a && *a == *b) ++a, ++b;
    if (static_cast<UINT8>(*a) >= static_cast<UINT8>(*b)) return false;
  }
  return true;
}
static_assert(KeywordsSorted());

INT32 Keyword(const CHAR* word) {
  size_t lo = 0, hi = sizeof kKeywords / sizeof kKeywords[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    INT32 c = std::strcmp(word, kKeywords[mid].text);
    if (c == 0) return kKeywords[mid].token;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

INT32 Operator(const CHAR* text) {
  for (const TokenWord& op : kOperators)
    if (std::strcmp(text, op.text) == 0) return op.token;
  return tkError;
}

INT32 DigitValue(CHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The magnitude of the digits after an optional sign by C's base rules
// ("0x" hexadecimal, a leading 0 octal, else decimal) up to the first
// character that is no digit of the base, saturated at limit.
uint64_t SaturatedDigits(const CHAR* text, uint64_t limit) {
  INT32 base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  for (; DigitValue(*text) < base; ++text) {
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*text));
    if (v > limit) v = limit + 1;  // stays above the limit without wrapping
  }
  return v > limit ? limit : v;
}

// The unsigned conversion of a 32-bit C library: too large gives 0xFFFFFFFF.
UINT32 UnsignedValue(const CHAR* text) { return static_cast<UINT32>(SaturatedDigits(text, 0xFFFFFFFFu)); }

// The signed conversion of a 32-bit C library: a sign, then the digits;
// too large gives 2147483647, too small -2147483648.
INT32 SignedValue(const CHAR* text) {
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  if (negative) return static_cast<INT32>(-static_cast<int64_t>(SaturatedDigits(text, 0x80000000u)));
  return static_cast<INT32>(SaturatedDigits(text, 0x7FFFFFFFu));
}

// C's decimal conversion to double, as in the C locale whatever the
// process locale is, then rounded to REAL.
REAL SourceReaderDecimalReal(const CHAR* text) { return DoubleToReal(StrToDoubleC(text)); }

INT32 Number(const CHAR* text, UINT32* value) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    *value = UnsignedValue(text);
    return tkIntegerConstant;
  }
  if (std::strpbrk(text, ".eE")) {
    REAL f = SourceReaderDecimalReal(text);
    std::memcpy(value, &f, sizeof f);
    return tkFloatConstant;
  }
  *value = static_cast<UINT32>(SignedValue(text));
  return tkIntegerConstant;
}

// Closing a scanner leaves its comment capture: that is freed first.
void CloseScanner(Scanner* scanner) {
  if (!scanner) return;
  scanner->SetCapture(FALSE);
  scanner->Close();
  platform::LowDelete(scanner);
}

// Whether an include name stands on its own: a drive or a leading separator.
bool IsRootedPath(const CHAR* path) {
  return path[0] == '\\' || path[0] == '/' || std::strchr(path, ':') != nullptr;
}

// The scanner's next token is the punctuator or operator character c.
bool SourceReaderIsChar(INT32 kind, const CHAR* token, CHAR c) {
  return (kind == tokPunctuator || kind == tokOperator) && token[0] == c && token[1] == 0;
}

bool SourceReaderIsWord(INT32 kind, const CHAR* token, const CHAR* word) {
  return kind == tokIdentifier && std::strcmp(token, word) == 0;
}

// Reads past the '}' that matches a '{' just read, nested blocks included;
// false when the text ends first.
bool SourceReaderSkipBlock(Scanner* scanner) {
  CHAR token[kScanBufferSize];
  for (INT32 depth = 1; depth > 0;) {
    INT32 kind = scanner->NextToken(token, nullptr);
    if (kind == tokEndOfFile) return false;
    if (SourceReaderIsChar(kind, token, '{')) ++depth;
    if (SourceReaderIsChar(kind, token, '}')) --depth;
  }
  return true;
}

// The comments a scanner has collected so far ("" when it collects none).
std::string SourceReaderCollected(const Scanner* scanner) {
  return scanner->capture ? std::string(scanner->capture.get()) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

SourceReader::SourceReader(Pool* forPool)
    : position(0),
      pool(forPool),
      names(nullptr),
      top(-1),
      sources(),
      docTop(-1),
      docSources(),
      docCount(0),
      errorCount(0),
      model(nullptr),
      tree(nullptr),
      lastMethod(0),
      uuid(),
      comment(nullptr),
      unused() {
  if (!forPool) {
    exTHROW(exErrInvalidParam);
    return;
  }
  names = NewArray(uArrayClassDesc(), forPool, 4, kReaderPathBytes, 0);
  if (!names) exTHROW(exErrOutOfMemory);  // NewArray raised already; its raise may have returned
}

SourceReader::~SourceReader() { CloseAll(); }

SourceReader* SourceReader::New(Pool* forPool) {
  auto* reader = static_cast<SourceReader*>(platform::LowAlloc(sizeof(SourceReader)));
  if (!reader) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  exTRY {
    new (reader) SourceReader(forPool);
    exPopTry(FALSE);
  }
  exCATCH {
    reader->~SourceReader();
    platform::LowFree(reader);
    exRethrow();
    return nullptr;
  }
  exEND
  if (!reader->names) {  // a raise that returned
    Delete(reader);
    return nullptr;
  }
  return reader;
}

void SourceReader::Delete(SourceReader* reader) { platform::LowDelete(reader); }

void SourceReader::CloseAll() {
  for (; top >= 0; --top) {
    CloseScanner(sources[top].scanner);
    sources[top] = {};
  }
  CloseDocSources();
  FreeComment();
  if (uArray* table = names) {
    names = nullptr;
    table->vtbl->Release(table);
  }
}

void SourceReader::CloseDocSources() {
  for (; docTop >= 0; --docTop) {
    CloseScanner(docSources[docTop].scanner);
    docSources[docTop] = {};
  }
}

// ---------------------------------------------------------------------------
// Sources

// File numbers are 8 bits: a path already in the table keeps its number,
// and a 257th path gets none (the table never grows past 256 entries).
INT32 SourceReader::EnterName(const CHAR* path) {
  if (!names) return -1;
  INT32 count = names->GetNumElements();
  for (INT32 i = 0; i < count; ++i) {
    auto* entry = static_cast<const CHAR*>(names->Ops()->GetElemPtr(names, i));
    if (std::strncmp(entry, path, kReaderPathBytes - 1) == 0) return i;
  }
  if (count >= kReaderMaxFiles) return -1;
  CHAR entry[kReaderPathBytes] = {};
  StrCatFit(entry, sizeof entry, path);
  INT32 index = -1;
  uArray* grown = names->AddElem(entry, &index);
  if (grown) names = grown;
  return grown ? index : -1;
}

namespace {

// A string literal of this many characters or more is refused. A string
// table stores a text in one free piece of at most bufMaxPiece data bytes
// that it either fills exactly or splits, leaving at least 16 bytes for
// the rest; a text and its zero of up to bufMaxPiece - 16 bytes always fit.
constexpr size_t kReaderMaxLiteral = bufMaxPiece - 16;

// Whether the path names a file that opens and holds no byte.
bool ReaderIsEmptyFile(spInstance* host, const CHAR* path) {
  fiSys* files = host ? host->GetFiSys() : nullptr;
  fiFile* f = files ? files->Ops()->OpenFile(files, path, fiModeRead, 0) : nullptr;
  if (!f) return false;
  const bool empty = f->vtbl->GetLength(f) == 0;
  f->vtbl->Release(f);
  return empty;
}

}  // namespace

BOOL SourceReader::OpenSource(const CHAR* path) {
  CloseDocSources();
  if (!path || !*path) return FALSE;
  INT32 file = EnterName(path);
  if (file < 0 || top + 1 >= kReaderMaxSources) return FALSE;
  Scanner* scanner = platform::LowNew<Scanner>();
  if (!scanner) {
    exTHROW(exErrOutOfMemory);
    return FALSE;
  }
  // The scanner maps no empty file; an empty source is one without tokens,
  // which a scanner that opened nothing gives.
  if (!scanner->Open(HostOfPool(pool), path) && !ReaderIsEmptyFile(HostOfPool(pool), path)) {
    platform::LowDelete(scanner);
    return FALSE;
  }
  if (docCount > 0) scanner->SetCapture(TRUE);
  ++top;
  sources[top] = {static_cast<UINT32>(file) << kPositionFileShift, scanner, IsScriptPath(path)};
  return TRUE;
}

BOOL SourceReader::ResolveSourceName(UINT32 stringId, CHAR* path) {
  StrTable* table = pool ? pool->root0.get() : nullptr;
  UINT32 length = 0;
  const CHAR* text = table && top >= 0 ? StrTable::Text(table, stringId, &length) : nullptr;
  if (!text) return FALSE;
  FILENAME name = {};
  StrCatFit(name, sizeof name, text);
  path[0] = 0;
  if (IsRootedPath(name)) {
    StrCopy(path, name);
  } else {
    FILENAME current = {}, folder = {};
    GetPosition(sources[top].file, current, nullptr);
    fiSys::SplitPath(nullptr, current, folder, nullptr);
    fiSys::JoinPath(nullptr, path, folder, name);
  }
  return TRUE;
}

BOOL SourceReader::OpenInclude(UINT32 stringId) {
  FILENAME path = {};
  if (ResolveSourceName(stringId, path) && OpenSource(path)) return TRUE;
  Error("unable to open include file");
  return FALSE;
}

BOOL SourceReader::OpenDocSource(UINT32 stringId) {
  if (docCount <= 0 || docTop + 1 >= kReaderMaxSources) return FALSE;
  FILENAME path = {};
  INT32 file = ResolveSourceName(stringId, path) ? EnterName(path) : -1;
  if (file >= 0) {
    Scanner* scanner = platform::LowNew<Scanner>();
    if (!scanner) {
      exTHROW(exErrOutOfMemory);
      return FALSE;
    }
    if (scanner->Open(HostOfPool(pool), path)) {
      scanner->SetCapture(TRUE);
      ++docTop;
      docSources[docTop] = {static_cast<UINT32>(file) << kPositionFileShift, scanner};
      return TRUE;
    }
    platform::LowDelete(scanner);
  }
  // Documentation sources only feed the reference pages: a missing one is
  // worth a warning, not a failed compile.
  WarningAt(position, "unable to open source file");
  return FALSE;
}

void SourceReader::SetDocMode(BOOL on) {
  const bool wasOn = docCount > 0;
  if (on)
    ++docCount;
  else if (docCount > 0)
    --docCount;
  if (top >= 0 && wasOn != (docCount > 0)) sources[top].scanner->SetCapture(docCount > 0);
}

BOOL SourceReader::IsScript() const { return top >= 0 ? sources[top].script : FALSE; }

BOOL SourceReader::IsScriptPath(const CHAR* path) {
  if (!path) return FALSE;
  if (path[0] == '#') return TRUE;
  const CHAR* dot = std::strrchr(path, '.');
  if (!dot || std::strpbrk(dot, "\\/:")) return FALSE;
  return CompareNoCase(dot, ".ksc") == 0 || CompareNoCase(dot, ".tav") == 0;
}

// ---------------------------------------------------------------------------
// Tokens

INT32 SourceReader::NextToken(UINT32* value) {
  UINT32 ignored = 0;
  if (!value) value = &ignored;
  *value = 0;
  CHAR buffer[kScanBufferSize];
  for (;;) {
    if (top < 0) return tkError;
    const SourceReaderEntry& source = sources[top];
    Scanner* scanner = source.scanner;
    CHAR* longText = nullptr;
    INT32 kind = scanner->NextToken(buffer, &longText);
    position = source.file | (static_cast<UINT32>(scanner->line) & kPositionLineMask);
    switch (kind) {
      case tokIdentifier: {
        if (std::strcmp(buffer, "STDCALL") == 0 || std::strcmp(buffer, "ISPURE") == 0) continue;
        if (INT32 keyword = Keyword(buffer)) return keyword == tkUuid ? ReadUuid(scanner) : keyword;
        if (!model) return tkIdentifier;
        return model->ClassifyIdentifier(buffer, value);
      }
      case tokNumber:
        return Number(buffer, value);
      case tokLiteral: {
        StrTable* table = pool->root0;
        const CHAR* literal = longText ? longText : buffer;
        *value = 0;
        if (std::strlen(literal) >= kReaderMaxLiteral) {
          // Refused here, at its line: the string table's own refusal would
          // end the compile with a bare out-of-memory error.
          Scanner::FreeText(longText);
          ErrorAt(position, "string too long");
          return tkStringConstant;
        }
        if (table) {
          exTRY {
            table->Ops()->Add(table, longText ? longText : buffer, value);
            exPopTry(FALSE);
          }
          exCATCH {
            Scanner::FreeText(longText);
            exRethrow();
            return tkError;
          }
          exEND
        }
        Scanner::FreeText(longText);
        return tkStringConstant;
      }
      case tokOperator:
      case tokPunctuator: {
        if (!buffer[1]) return static_cast<UINT8>(buffer[0]);
        // The scanner ends an operator at ">>": a third '>' right behind
        // it makes ">>>", and an '=' after that ">>>=".
        if (std::strcmp(buffer, ">>") == 0 && scanner->position > 0 &&
            scanner->text.get()[scanner->position - 1] == '>') {
          if (scanner->ReadByte() == '>') {
            if (scanner->ReadByte() == '=') return tkUshrAssign;
            scanner->UnreadByte();
            return tkUshr;
          }
          scanner->UnreadByte();
        }
        return Operator(buffer);
      }
      case tokEndOfFile:
        CloseScanner(scanner);
        sources[top] = {};
        if (--top < 0) return tkEnd;
        continue;
      default:
        return tkError;
    }
  }
}

// "uuid" is a token only with '(', a GUID written 8-4-4-4-12 and ')' behind it.
INT32 SourceReader::ReadUuid(Scanner* scanner) {
  CHAR buffer[kScanBufferSize];
  if (scanner->NextToken(buffer, nullptr) != tokPunctuator || std::strcmp(buffer, "(") != 0) return tkError;
  CHAR c;
  while ((c = scanner->ReadByte()) == ' ' || c == '\t') {
  }
  if (c) scanner->UnreadByte();
  UINT8 bytes[16];
  if (!scanner->ReadGuid(bytes)) return tkError;
  if (scanner->NextToken(buffer, nullptr) != tokPunctuator || std::strcmp(buffer, ")") != 0) return tkError;
  std::memcpy(&uuid, bytes, sizeof uuid);
  return tkUuid;
}

// ---------------------------------------------------------------------------
// Comment and class header searches

const CHAR* SourceReader::KeepComment(const CHAR* text) {
  FreeComment();
  if (!text || !text[0]) return nullptr;
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<CHAR*>(platform::LowAlloc(size));
  if (!copy) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  std::memcpy(copy, text, size);
  comment = copy;
  return copy;
}

void SourceReader::FreeComment() {
  if (CHAR* text = comment) {
    comment = nullptr;
    platform::LowFree(text);
  }
}

const CHAR* SourceReader::FindMethodComment(const CHAR* className, const CHAR* methodName) {
  FreeComment();
  if (!className || !methodName) return nullptr;
  CHAR token[kScanBufferSize];
  for (INT32 i = 0; i <= docTop; ++i) {
    Scanner* scanner = docSources[i].scanner;
    scanner->Rewind();
    scanner->SetCapture(TRUE);
    for (;;) {
      INT32 kind = scanner->NextToken(token, nullptr);
      if (kind == tokEndOfFile) break;
      if (SourceReaderIsChar(kind, token, '{')) {
        if (!SourceReaderSkipBlock(scanner)) break;
        continue;
      }
      if (!SourceReaderIsWord(kind, token, className)) continue;
      // What was collected before the pattern's first word is its comment.
      const std::string before = SourceReaderCollected(scanner);
      ScanState afterName;
      scanner->SaveState(&afterName);
      if (SourceReaderIsChar(scanner->NextToken(token, nullptr), token, ':') &&
          SourceReaderIsChar(scanner->NextToken(token, nullptr), token, ':') &&
          SourceReaderIsWord(scanner->NextToken(token, nullptr), token, methodName))
        return KeepComment(before.c_str());
      scanner->RestoreState(afterName);
    }
  }
  return nullptr;
}

const CHAR* SourceReader::GetClassComment(const CHAR* className) {
  FreeComment();
  if (top < 0) return nullptr;
  Scanner* scanner = sources[top].scanner;
  // The search only looks: position, line and collected comments are put
  // back afterwards, so a parse reading this source is not disturbed.
  ScanState start;
  scanner->SaveState(&start);
  const std::string collected = SourceReaderCollected(scanner);
  const INT32 captureLine = scanner->captureLine;

  std::string found;
  bool matched = false;
  CHAR token[kScanBufferSize];
  for (;;) {
    INT32 kind = scanner->NextToken(token, nullptr);
    if (kind == tokEndOfFile) break;
    if (!SourceReaderIsWord(kind, token, "class")) continue;
    const std::string before = SourceReaderCollected(scanner);
    ScanState afterKeyword;
    scanner->SaveState(&afterKeyword);
    kind = scanner->NextToken(token, nullptr);
    if (kind == tokIdentifier && (!className || std::strcmp(token, className) == 0)) {
      kind = scanner->NextToken(token, nullptr);
      if (SourceReaderIsChar(kind, token, '{') && SourceReaderSkipBlock(scanner))
        kind = scanner->NextToken(token, nullptr);
      if (SourceReaderIsChar(kind, token, ':')) {
        found = before;
        matched = true;
        break;
      }
    }
    scanner->RestoreState(afterKeyword);
  }

  scanner->RestoreState(start);
  if (scanner->capture) {
    // The block only grows while scanning, so the old text fits.
    std::memcpy(scanner->capture.get(), collected.c_str(), collected.size() + 1);
    scanner->captureLine = captureLine;
  }
  return matched ? KeepComment(found.c_str()) : nullptr;
}

BOOL SourceReader::FindClassHeader(CHAR* className, CHAR* superName) {
  className[0] = superName[0] = 0;
  if (top < 0) return FALSE;
  Scanner* scanner = sources[top].scanner;
  CHAR token[kScanBufferSize];
  for (;;) {
    INT32 kind = scanner->NextToken(token, nullptr);
    if (kind == tokEndOfFile) return FALSE;
    if (SourceReaderIsChar(kind, token, '{')) {
      if (!SourceReaderSkipBlock(scanner)) return FALSE;
      continue;
    }
    if (!SourceReaderIsWord(kind, token, "class")) continue;
    ScanState afterKeyword;
    scanner->SaveState(&afterKeyword);
    if (scanner->NextToken(className, nullptr) == tokIdentifier &&
        SourceReaderIsChar(scanner->NextToken(token, nullptr), token, ':')) {
      do kind = scanner->NextToken(superName, nullptr);
      while (SourceReaderIsWord(kind, superName, "public"));
      if (kind == tokIdentifier) return TRUE;
    }
    className[0] = superName[0] = 0;
    scanner->RestoreState(afterKeyword);
  }
}

// ---------------------------------------------------------------------------
// Messages

void SourceReader::Error(const CHAR* text) { ErrorAt(position, text); }

void SourceReader::ErrorAt(UINT32 pos, const CHAR* text) {
  ++errorCount;
  CHAR path[kReaderPathBytes];
  UINT32 line = 0;
  GetPosition(pos, path, &line);
  OutputPrintf(HostOfPool(pool), "error: %s(%u) %s\n", path, line, text ? text : "");
  Authoring().CountCompileMessage(HostOfPool(pool), FALSE);
}

void SourceReader::WarningAt(UINT32 pos, const CHAR* text) {
  CHAR path[kReaderPathBytes];
  UINT32 line = 0;
  GetPosition(pos, path, &line);
  OutputPrintf(HostOfPool(pool), "warning: %s(%u) %s\n", path, line, text ? text : "");
  Authoring().CountCompileMessage(HostOfPool(pool), TRUE);
}

UINT32 SourceReader::PositionOf(const CHAR* path, INT32 line) const {
  UINT32 file = 0;
  const INT32 count = names && path ? names->GetNumElements() : 0;
  for (INT32 i = 0; i < count && i <= static_cast<INT32>(0xFF); ++i)
    if (std::strcmp(static_cast<const CHAR*>(names->Ops()->GetElemPtr(names, i)), path) == 0) {
      file = static_cast<UINT32>(i);
      break;
    }
  return file << kPositionFileShift | (static_cast<UINT32>(line > 0 ? line : 0) & kPositionLineMask);
}

void SourceReader::GetPosition(UINT32 pos, CHAR* path, UINT32* line) const {
  if (line) *line = pos & kPositionLineMask;
  if (!path) return;
  path[0] = 0;
  INT32 file = static_cast<INT32>(pos >> kPositionFileShift);
  if (names && file < names->GetNumElements())
    StrCatFit(path, kReaderPathBytes, static_cast<const CHAR*>(names->Ops()->GetElemPtr(names, file)));
}
