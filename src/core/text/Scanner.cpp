// The text scanner's tokens: the character classes, NextToken with its
// number, string, operator and comment readers, comment capture, raw reads
// (bytes, directives, hexadecimal digits, GUIDs) and the syntax error
// reports. Opening and closing texts is in ScannerOpen.cpp.
#include "core/text/Scanner.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"

namespace {

// Character classes, one bit each so that a run can accept several.
enum CharClass : UINT16 {
  ccLetter = 0x001,      // A-Z a-z _
  ccDigit = 0x002,       // 0-9
  ccOperator = 0x004,    // ! # % & * + - . / : < = > ^ | ~
  ccPunctuator = 0x008,  // ( ) , ; ? [ ] { }
  ccBlank = 0x010,       // tab, space
  ccOther = 0x020,       // 1-8 11 12 14-25 27-31 $ @ \ ` 127 and 128-255
  ccQuote = 0x040,       // " '
  ccReturn = 0x080,      // 13
  ccLineFeed = 0x100,    // 10
  ccEnd = 0x200,         // 0 and 26 (Ctrl-Z)
};

struct ClassTable {
  UINT16 of[256];
  constexpr ClassTable() : of() {
    for (INT32 c = 0; c < 256; ++c) of[c] = ccOther;
    for (INT32 c = 'A'; c <= 'Z'; ++c) of[c] = ccLetter;
    for (INT32 c = 'a'; c <= 'z'; ++c) of[c] = ccLetter;
    of[static_cast<UINT8>('_')] = ccLetter;
    for (INT32 c = '0'; c <= '9'; ++c) of[c] = ccDigit;
    for (const CHAR* p = "!#%&*+-./:<=>^|~"; *p; ++p) of[static_cast<UINT8>(*p)] = ccOperator;
    for (const CHAR* p = "(),;?[]{}"; *p; ++p) of[static_cast<UINT8>(*p)] = ccPunctuator;
    of[static_cast<UINT8>('\t')] = ccBlank;
    of[static_cast<UINT8>(' ')] = ccBlank;
    of[static_cast<UINT8>('"')] = ccQuote;
    of[static_cast<UINT8>('\'')] = ccQuote;
    of[static_cast<UINT8>('\r')] = ccReturn;
    of[static_cast<UINT8>('\n')] = ccLineFeed;
    of[0] = ccEnd;
    of[26] = ccEnd;
  }
};
constexpr ClassTable kClasses;

UINT32 ClassOf(CHAR c) { return kClasses.of[static_cast<UINT8>(c)]; }
bool IsDigitClass(CHAR c) { return ClassOf(c) == ccDigit; }

// Identifiers and runs of stray characters stop at this many characters (a
// longer run goes on as the next token); numbers at the buffer's 255.
constexpr INT32 kIdentifierRunMax = 254;
constexpr INT32 kTextMax = kScanBufferSize - 1;

constexpr UINT32 kCaptureSize = 256;  // a new capture block; it grows by as much
constexpr UINT32 kLongStep = 1024;    // a long string's block grows in these steps

// The two-character operators; "<<" and ">>" may take a third "=".
// NextToken answers "#" alone, so "##" never forms here.
constexpr const CHAR* kPairs[] = {"!=", "%=", "*=", "/=", "^=", "&&", "&=", "++", "+=", "==",
                                  "||", "|=", "--", "->", "-=", "<=", ">=", "<<", ">>"};

const CHAR* const kTokenNames[] = {"ERROR",  "IDENTIFIER", "OPERATOR", "PUNCTUATOR",
                                   "NUMBER", "LITERAL",    "ENDOFFILE"};

}  // namespace

const CHAR* ScanTokenName(INT32 kind) {
  return kind >= tokError && kind <= tokEndOfFile ? kTokenNames[kind] : "";
}

// ---------------------------------------------------------------------------
// Text blocks

CHAR* Scanner::NewText(UINT32 size) {
  Pool* pool = host->pool;
  return static_cast<CHAR*>(pool->vtbl->Alloc(pool, size, kScanTextTag));
}

CHAR* Scanner::ResizeText(CHAR* block, UINT32 size) {
  Pool* pool = BlockHeader(block)->pool;
  return static_cast<CHAR*>(pool->vtbl->ResizeBlock(pool, block, size));
}

void Scanner::FreeText(const CHAR* block) {
  if (!block) return;
  Pool* pool = BlockHeader(block)->pool;
  pool->vtbl->ReleaseBlock(pool, const_cast<CHAR*>(block));
}

// ---------------------------------------------------------------------------
// Characters

CHAR Scanner::Peek(INT32 ahead) const {
  if (position < 0 || position >= length || ahead >= length - position) return 0;
  return text.get()[position + ahead];
}

// Counts the line end a consumed character makes: a line feed, or a carriage
// return not followed by one (so CR LF counts once).
void Scanner::CountLineEnd(CHAR consumed) {
  if (consumed == '\n' || (consumed == '\r' && Peek() != '\n')) ++line;
}

CHAR Scanner::ReadByte() {
  CHAR c = Peek();
  if (position >= 0 && position < length) ++position;
  return c;
}

void Scanner::UnreadByte() {
  if (position > 0) --position;
}

void Scanner::SaveState(ScanState* out) const {
  out->position = position;
  out->line = line;
}

void Scanner::RestoreState(const ScanState& state) {
  position = state.position < 0 ? 0 : state.position > length ? length : state.position;
  line = state.line;
}

void Scanner::Rewind() {
  line = 1;
  position = 0;
}

void Scanner::Seek(INT32 to) {
  position = to < 0 ? 0 : to > length ? length : to;
  if (source) source->vtbl->Seek(source, position);
}

// ---------------------------------------------------------------------------
// Tokens

INT32 Scanner::NextToken(CHAR* buffer, CHAR** longText) {
  if (longText) *longText = nullptr;
  buffer[0] = 0;
  for (;;) {
    CHAR c = Peek();
    UINT32 cls = ClassOf(c);
    if (cls == ccEnd) return tokEndOfFile;  // not consumed: the end answers again
    ++position;
    INT32 kind;
    switch (cls) {
      case ccBlank:
        while (ClassOf(Peek()) == ccBlank) ++position;
        continue;
      case ccReturn:
        LineEnd();
        if (Peek() == '\n') ++position;
        ++line;
        continue;
      case ccLineFeed:
        LineEnd();
        ++line;
        continue;
      case ccLetter:
        ReadRun(c, buffer, ccLetter | ccDigit);
        kind = tokIdentifier;
        break;
      case ccDigit:
        kind = ReadNumber(c, buffer);
        break;
      case ccPunctuator:
        buffer[0] = c;
        buffer[1] = 0;
        kind = tokPunctuator;
        break;
      case ccQuote:
        kind = ReadQuoted(c, buffer, longText);
        break;
      case ccOther:
        ReadRun(c, buffer, ccOther);
        return tokError;
      default:  // ccOperator
        if (c == '#' || c == ':') {
          buffer[0] = c;
          buffer[1] = 0;
          kind = tokOperator;
        } else if (c == '.' && IsDigitClass(Peek())) {
          kind = ReadNumber(c, buffer);
        } else if (c == '/' && (Peek() == '/' || Peek() == '*')) {
          CHAR commentKind = Peek();
          ++position;
          PassComment(commentKind);
          continue;
        } else {
          ReadOperator(c, buffer);
          kind = tokOperator;
        }
        break;
    }
    if (kind != tokError && capture) TrailingComment();
    return kind;
  }
}

// A run that starts with first and goes on with characters of the classes,
// at most kIdentifierRunMax characters.
void Scanner::ReadRun(CHAR first, CHAR* buffer, UINT32 classes) {
  INT32 n = 0;
  buffer[n++] = first;
  while (n < kIdentifierRunMax && (ClassOf(Peek()) & classes)) buffer[n++] = text.get()[position++];
  buffer[n] = 0;
}

// A number whose first character (a digit, or "." before a digit) was read.
// The text is capped at 255 characters like every token; what follows the
// cap is scanned as the next token.
INT32 Scanner::ReadNumber(CHAR first, CHAR* buffer) {
  INT32 n = 0;
  buffer[n++] = first;
  auto take = [&](bool accept) {
    if (!accept || n >= kTextMax) return false;
    buffer[n++] = text.get()[position++];
    return true;
  };
  auto digits = [&] {
    while (take(IsDigitClass(Peek()))) {
    }
  };
  if (first == '0' && (Peek() == 'x' || Peek() == 'X') && HexDigit(Peek(1)) >= 0) {
    take(true);
    while (take(HexDigit(Peek()) >= 0)) {
    }
    buffer[n] = 0;
    return tokNumber;
  }
  bool fraction = first == '.';
  if (!fraction) {
    digits();
    fraction = take(Peek() == '.');
  }
  if (fraction) {
    digits();
    if (Peek() == 'f' || Peek() == 'F') {  // consumed, not part of the text
      ++position;
      buffer[n] = 0;
      return tokNumber;
    }
  }
  if (take(Peek() == 'e' || Peek() == 'E')) {
    if (take(Peek() == '+' || Peek() == '-') && ClassOf(Peek()) == ccEnd) {
      buffer[n] = 0;
      return tokError;
    }
    digits();
  }
  buffer[n] = 0;
  return tokNumber;
}

// Reads the characters of a string or character constant up to the closing
// quote, resolving escapes; stores at most capacity of them and a
// terminator. Answers how many there were, or -1 when a zero byte or the end
// of the text comes first (the zero byte is not consumed).
INT32 Scanner::ScanQuoted(CHAR quote, CHAR* out, INT32 capacity) {
  INT32 n = 0;
  for (;;) {
    CHAR c = Peek();
    if (c == 0) break;
    ++position;
    if (c == quote) {
      out[n < capacity ? n : capacity] = 0;
      return n;
    }
    if (c == '\\') {
      c = Peek();
      if (c == 0) break;
      ++position;
      CountLineEnd(c);
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      CountLineEnd(c);
    }
    if (n < capacity) out[n] = c;
    ++n;
  }
  out[n < capacity ? n : capacity] = 0;
  return -1;
}

INT32 Scanner::ReadQuoted(CHAR quote, CHAR* buffer, CHAR** longText) {
  ScanState start;
  SaveState(&start);
  INT32 count = ScanQuoted(quote, buffer, kTextMax);
  if (count < 0) return tokError;

  if (quote == '\'') {  // a character constant: up to 4 characters as one number
    if (count > 4) return tokError;
    UINT32 value = 0;
    for (INT32 i = 0; i < count; ++i)
      value = value * 256u + static_cast<UINT32>(static_cast<INT32>(static_cast<INT8>(buffer[i])));
    std::snprintf(buffer, kScanBufferSize, "%d", static_cast<INT32>(value));
    return tokNumber;
  }
  if (count <= kIdentifierRunMax) return tokLiteral;
  if (!longText) return tokError;

  // A long string: read it again into a block as large as it needs (in
  // steps of 1024 bytes), then trimmed to its length.
  UINT32 size = (static_cast<UINT32>(count) + kLongStep) / kLongStep * kLongStep;
  CHAR* block = NewText(size);
  if (!block) return tokError;
  RestoreState(start);
  ScanQuoted(quote, block, count);
  *longText = ResizeText(block, static_cast<UINT32>(count) + 1);
  return tokLiteral;
}

void Scanner::ReadOperator(CHAR first, CHAR* buffer) {
  INT32 n = 0;
  buffer[n++] = first;
  CHAR next = Peek();
  for (const CHAR* pair : kPairs) {
    if (pair[0] != first || pair[1] != next) continue;
    buffer[n++] = next;
    ++position;
    if ((first == '<' || first == '>') && next == first && Peek() == '=') {
      buffer[n++] = '=';
      ++position;
    }
    break;
  }
  buffer[n] = 0;
}

// ---------------------------------------------------------------------------
// Comments and their capture

void Scanner::PassComment(CHAR kind) {
  INT32 startLine = line;
  INT32 from = position, to;
  if (kind == '/') {
    while (!(ClassOf(Peek()) & (ccReturn | ccLineFeed | ccEnd))) ++position;
    to = position;
  } else {
    for (;;) {
      CHAR c = Peek();
      if (ClassOf(c) == ccEnd) {  // no "*/" before the end
        to = position;
        break;
      }
      ++position;
      if (c == '*' && Peek() == '/') {
        to = position - 1;
        ++position;
        break;
      }
      CountLineEnd(c);
    }
  }
  if (capture) Capture(startLine, from, to);
}

// At a line end: a capture whose last comment ended on an earlier line than
// the one ending now is no longer directly before what follows.
void Scanner::LineEnd() {
  if (capture && captureLine < line) capture.get()[0] = 0;
}

// Appends text[from, to) to the capture. A comment that does not start on
// the line right after the last captured one starts a new collection.
void Scanner::Capture(INT32 startLine, INT32 from, INT32 to) {
  CHAR* block = capture;
  if (startLine != captureLine + 1) block[0] = 0;
  UINT32 used = static_cast<UINT32>(StrLength(block));
  UINT32 separator = used ? 1 : 0;
  uint64_t need = uint64_t(used) + separator + static_cast<UINT32>(to - from) + 1;
  UINT32 size = BlockHeader(block)->size;
  if (need > size) {
    uint64_t grown = size + (need - size + kCaptureSize - 1) / kCaptureSize * kCaptureSize;
    if (grown > mmMaxBlockSize) {
      exTHROW(exErrOutOfMemory);
      return;
    }
    block = ResizeText(block, static_cast<UINT32>(grown));
    capture = block;
  }
  if (separator) block[used++] = '\n';
  std::memcpy(block + used, text.get() + from, static_cast<size_t>(to - from));
  block[used + static_cast<UINT32>(to - from)] = 0;
  captureLine = line;
}

// After a token while capturing: the blanks and a "//" comment that follow
// on the same line belong to the comments collected for the next token.
void Scanner::TrailingComment() {
  while (ClassOf(Peek()) == ccBlank) ++position;
  if (Peek() == '/' && Peek(1) == '/') {
    position += 2;
    PassComment('/');
  }
}

void Scanner::SetCapture(BOOL on) {
  captureLine = 0;
  if (on) {
    if (!capture && host) capture = NewText(kCaptureSize);
    if (capture) capture.get()[0] = 0;
  } else if (capture) {
    CHAR* block = capture;
    capture = nullptr;
    FreeText(block);
  }
}

CHAR* Scanner::TakeCapture() {
  if (!capture || capture.get()[0] == 0) return nullptr;
  CHAR* fresh = NewText(kCaptureSize);
  if (!fresh) return nullptr;
  fresh[0] = 0;
  CHAR* taken = capture;
  capture = fresh;
  return ResizeText(taken, static_cast<UINT32>(StrLength(taken)) + 1);
}

// ---------------------------------------------------------------------------
// Raw reads

void Scanner::ReadDirective(CHAR* out, INT32 size) {
  if (size > 0) out[0] = 0;
  ScanState start;
  SaveState(&start);
  CHAR token[kScanBufferSize];
  if (NextToken(token, nullptr) != tokOperator || std::strcmp(token, "/") != 0 || Peek() != '#') {
    RestoreState(start);
    return;
  }
  ++position;
  INT32 n = 0;
  while (position < length) {
    CHAR c = text.get()[position];
    if (c == '#' && Peek(1) == '/') {
      position += 2;
      break;
    }
    ++position;
    CountLineEnd(c);
    if (n < size - 1) out[n++] = c;  // room is kept for the terminator
  }
  if (size > 0) out[n] = 0;
}

BOOL Scanner::ReadHexDigit(INT32* out) {
  INT32 value = HexDigit(Peek());
  if (value < 0) return FALSE;
  ++position;
  *out = value;
  return TRUE;
}

BOOL Scanner::ReadGuid(UINT8 out[16]) {
  static constexpr INT32 kGroups[5] = {8, 4, 4, 4, 12};
  ScanState start;
  SaveState(&start);
  UINT8 bytes[16] = {};
  INT32 digit = 0;
  for (INT32 g = 0; g < 5; ++g) {
    if (g > 0 && ReadByte() != '-') {
      RestoreState(start);
      return FALSE;
    }
    for (INT32 i = 0; i < kGroups[g]; ++i, ++digit) {
      INT32 v;
      if (!ReadHexDigit(&v)) {
        RestoreState(start);
        return FALSE;
      }
      bytes[digit / 2] = static_cast<UINT8>(bytes[digit / 2] << 4 | v);
    }
  }
  // The first three groups are numbers stored little-endian.
  const INT32 order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (INT32 i = 0; i < 16; ++i) out[i] = bytes[order[i]];
  return TRUE;
}

INT32 Scanner::GetFileName(CHAR* out) {
  if (source)
    source->vtbl->GetName(source, out);
  else
    StrCopy(out, fileName);
  return StrLength(out) + 1;
}

// ---------------------------------------------------------------------------
// Errors

// The report goes to the host's messages and becomes the error message.
void Scanner::Report(const CHAR* message) {
  exSetErrorMessage(message);
  OutputPrintf(host, "%s", message);
  exTHROW(exErrSyntax);
}

// Every report is formatted into a buffer of the size the host's output uses.
constexpr size_t kReportSize = 2048;

void Scanner::ErrorExpectedToken(const CHAR* expected, const CHAR* found) {
  FILENAME name;
  GetFileName(name);
  CHAR message[kReportSize];
  std::snprintf(message, sizeof message, "Token \"%s\" expected, \"%s\" found, line %d in file %s\n",
                expected, found, line, name);
  Report(message);
}

void Scanner::ErrorExpectedKind(const CHAR* found, INT32 kind) {
  FILENAME name;
  GetFileName(name);
  CHAR message[kReportSize];
  std::snprintf(message, sizeof message, "%s expected, \"%s\" found, line %d in file %s\n",
                ScanTokenName(kind), found, line, name);
  Report(message);
}

void Scanner::ErrorInvalidToken(const CHAR* found) {
  FILENAME name;
  GetFileName(name);
  CHAR message[kReportSize];
  std::snprintf(message, sizeof message, "Token \"%s\" invalid in context, line %d in file %s\n", found, line,
                name);
  Report(message);
}

void Scanner::ErrorUnbalanced() {
  FILENAME name;
  GetFileName(name);
  CHAR message[kReportSize];
  std::snprintf(message, sizeof message, "Unbalanced parens or braces, line %d in file %s\n", line, name);
  Report(message);
}

void Scanner::ErrorMessage(const CHAR* what, const CHAR* detail) {
  FILENAME name;
  GetFileName(name);
  CHAR message[kReportSize];
  if (detail)  // the text becomes "text: detail"
    std::snprintf(message, sizeof message, "%s: %s, line %d in file %s\n", what, detail, line, name);
  else
    std::snprintf(message, sizeof message, "%s, line %d in file %s\n", what, line, name);
  Report(message);
}
