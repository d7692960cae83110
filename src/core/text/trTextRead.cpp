// Reading a text property file value by value through the Scanner: integers
// and reals with their optional comma and minus sign, booleans, identifiers,
// strings, lists, names and statement ends, blocks and Embed blocks, lines,
// directives and raw tokens. Unexpected tokens go through the scanner's
// reports, which raise 9.
#include <cstdlib>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "core/text/trText.h"

namespace {

bool Is(INT32 kind, const CHAR* token, INT32 wanted, const CHAR* text) {
  return kind == wanted && std::strcmp(token, text) == 0;
}

// Copies at most size - 1 characters and a terminator.
void CopyCut(CHAR* out, INT32 size, const CHAR* text) {
  if (size <= 0) return;
  INT32 n = 0;
  while (n < size - 1 && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// The next token after one optional ",".
INT32 ValueToken(Scanner* s, CHAR* token, CHAR** longText) {
  INT32 kind = s->NextToken(token, longText);
  if (Is(kind, token, tokPunctuator, ",")) kind = s->NextToken(token, longText);
  return kind;
}

// The next token, which must be text of the kind wanted (a punctuator or
// an identifier). False after a report.
bool Expect(Scanner* s, INT32 wanted, const CHAR* text) {
  CHAR token[kScanBufferSize];
  if (Is(s->NextToken(token, nullptr), token, wanted, text)) return true;
  s->ErrorExpectedToken(text, token);
  return false;
}

// The next token, whose long text is freed at once; the end of the file is
// reported as the invalid token "EOF".
INT32 TokenBeforeEnd(Scanner* s, CHAR* token) {
  CHAR* longText = nullptr;
  INT32 kind = s->NextToken(token, &longText);
  Scanner::FreeText(longText);
  if (kind == tokEndOfFile) s->ErrorInvalidToken("EOF");
  return kind;
}

// The identifier of ReadBool and ReadIdentifier, after one optional ",".
// False after a report.
bool IdentifierToken(Scanner* s, CHAR* token) {
  if (ValueToken(s, token, nullptr) == tokIdentifier) return true;
  s->ErrorExpectedKind(token, tokIdentifier);
  return false;
}

// The number token of ReadInt and ReadReal: one "," may stand before it and,
// when a sign is allowed, a "-" that marks it negative. False after a report.
bool NumberToken(Scanner* s, CHAR* token, bool allowSign, bool* negative) {
  *negative = false;
  INT32 kind = s->NextToken(token, nullptr);
  if (kind == tokPunctuator) {
    if (std::strcmp(token, ",") != 0) {
      s->ErrorInvalidToken(token);
      return false;
    }
    kind = s->NextToken(token, nullptr);
  }
  if (allowSign && Is(kind, token, tokOperator, "-")) {
    *negative = true;
    kind = s->NextToken(token, nullptr);
  }
  if (kind != tokNumber) {
    s->ErrorExpectedKind(token, tokNumber);
    return false;
  }
  return true;
}

}  // namespace

Scanner* trText::Reader() {
  if (mode != trModeRead) return nullptr;
  if (!scanner) RaiseWithFileName(exErrReadFailed);
  return scanner;
}

// The number's text as decimal digits (a "0x" number converts as 0), with
// 32-bit wrap-around, so every written INT32 and UINT32 reads back.
void trText::ReadInt(trStruct* self, INT32* out, BOOL isSigned) {
  *out = 0;
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  bool negative;
  if (!NumberToken(s, token, isSigned != FALSE, &negative)) return;
  UINT32 value = static_cast<UINT32>(ParseDecimal(token));
  *out = static_cast<INT32>(negative ? 0u - value : value);
}

// Decimal digits, fraction and exponent; a "0x" number converts as 0. A
// value beyond the range of REAL reads as an infinity.
void trText::ReadReal(trStruct* self, REAL* out) {
  *out = 0;
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  bool negative;
  if (!NumberToken(s, token, true, &negative)) return;
  bool hex = token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
  REAL value = hex ? 0.0f : std::strtof(token, nullptr);
  *out = negative ? -value : value;
}

void trText::ReadBool(trStruct* self, BOOL* out) {
  *out = FALSE;
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  if (!IdentifierToken(s, token)) return;
  *out = token[0] == 'T' || token[0] == 't';
}

void trText::ReadIdentifier(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  if (!IdentifierToken(s, token)) return;
  CopyCut(buffer, size, token);
}

// A string or an identifier; a string longer than the token buffer comes
// from the scanner's long text, which is freed after the copy.
void trText::ReadString(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  INT32 kind = ValueToken(s, token, &longText);
  if (kind != tokIdentifier && kind != tokLiteral) {
    s->ErrorExpectedKind(token, tokLiteral);
    return;
  }
  CopyCut(buffer, size, longText ? longText : token);
  Scanner::FreeText(longText);
}

// A long string is taken whole (and freed), so that it does not read as an
// error token.
BOOL trText::PeekToken(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return FALSE;
  ScanState start;
  s->SaveState(&start);
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  INT32 kind = s->NextToken(token, &longText);
  s->RestoreState(start);
  Scanner::FreeText(longText);
  if (kind == tokEndOfFile || kind == tokError) return FALSE;
  CopyCut(buffer, size, token);
  return TRUE;
}

void trText::ReadToken(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  INT32 kind = TokenBeforeEnd(s, token);
  if (kind == tokEndOfFile) return;
  if (kind == tokError) {
    s->ErrorInvalidToken(token);
    return;
  }
  CopyCut(buffer, size, token);
}

INT32 trText::NextToken(trStruct* self, CHAR* buffer, CHAR** longText) {
  buffer[0] = 0;
  if (longText) *longText = nullptr;
  Scanner* s = static_cast<trText*>(self)->Reader();
  return s ? s->NextToken(buffer, longText) : tokEndOfFile;
}

void trText::ExpectListBegin(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  if (!Is(ValueToken(s, token, nullptr), token, tokPunctuator, "{")) s->ErrorExpectedToken("{", token);
}

void trText::ExpectListEnd(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  if (!Is(s->NextToken(token, nullptr), token, tokPunctuator, "}")) s->ErrorInvalidToken(token);
}

void trText::SkipList(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s || !Expect(s, tokPunctuator, "{")) return;
  for (INT32 depth = 1; depth > 0;) {
    CHAR token[kScanBufferSize];
    INT32 kind = TokenBeforeEnd(s, token);
    if (kind == tokEndOfFile) return;
    if (Is(kind, token, tokPunctuator, "{")) ++depth;
    if (Is(kind, token, tokPunctuator, "}")) --depth;
  }
}

void trText::ExpectName(trStruct* self, const CHAR* name) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (s) Expect(s, tokIdentifier, name);
}

void trText::ExpectStatementEnd(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (s) Expect(s, tokPunctuator, ";");
}

// Skips a list value, if one follows, and the statement's ";".
void trText::SkipValue(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR token[kScanBufferSize];
  ScanState start;
  s->SaveState(&start);
  INT32 kind = s->NextToken(token, nullptr);
  s->RestoreState(start);
  if (Is(kind, token, tokPunctuator, "{")) self->vtbl->SkipList(self);
  self->vtbl->ExpectStatementEnd(self);
}

// The keyword, any token as the name, then "{".
void trText::ReadBlockBegin(trStruct* self, const CHAR* keyword, CHAR* name, INT32 size) {
  CopyCut(name, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s || !Expect(s, tokIdentifier, keyword)) return;
  CHAR token[kScanBufferSize];
  CHAR* longText = nullptr;
  s->NextToken(token, &longText);
  CopyCut(name, size, longText ? longText : token);
  Scanner::FreeText(longText);
  Expect(s, tokPunctuator, "{");
}

void trText::ReadBlockEnd(trStruct* self) {
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (s && Expect(s, tokPunctuator, "}")) Expect(s, tokPunctuator, ";");
}

// Leaves the scanner at the first data byte. A length that is negative or
// runs past the end of the text is reported (9) rather than handed to the
// caller, who would read beyond the data.
void trText::ReadEmbed(trStruct* self, INT32* length) {
  *length = 0;
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  CHAR name[kScanBufferSize];
  self->vtbl->ReadBlockBegin(self, "Embed", name, sizeof name);
  INT32 field = s->position;
  INT32 n = 0;
  self->vtbl->ReadInt(self, &n, TRUE);
  INT32 left = s->length - field - trEmbedFieldSize;
  if (n < 0 || left < 0 || n > left) {
    CHAR digits[16];
    FormatDecimal(n, digits);
    s->ErrorMessage("Embed length out of range", digits);
    return;
  }
  s->Seek(field + trEmbedFieldSize);
  *length = n;
}

// The rest of the line up to its line feed, which is consumed; the line end
// itself (CR LF, LF or a lone CR) is not stored.
void trText::ReadLine(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  Scanner* s = static_cast<trText*>(self)->Reader();
  if (!s) return;
  INT32 n = 0;
  const CHAR* text = s->text;
  while (s->position < s->length) {
    CHAR c = text[s->position++];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && s->position < s->length && text[s->position] == '\n') ++s->position;
      ++s->line;
      break;
    }
    if (n < size - 1) buffer[n++] = c;
  }
  if (size > 0) buffer[n] = 0;
}

void trText::SkipLine(trStruct* self) {
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->PassComment('/');
}

void trText::ReadDirective(trStruct* self, CHAR* buffer, INT32 size) {
  CopyCut(buffer, size, "");
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->ReadDirective(buffer, size);
}

void trText::SyntaxError(trStruct* self, const CHAR* text, const CHAR* detail) {
  if (Scanner* s = static_cast<trText*>(self)->Reader()) s->ErrorMessage(text, detail);
}
