// Writing a text property file: line ends and indentation, the separator and
// line wrapping of lists, the forms of integers, reals, booleans, tokens and
// escaped strings, statements, blocks, comments, directives and Embed blocks.
// Every character goes through Put, which keeps the output column.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/exSys.h"
#include "core/text/spString.h"
#include "core/text/trText.h"

namespace {

constexpr const CHAR* kBadRealMessage = "At least one bad value for Real was changed to 0.0 %s";

bool IsAsciiLetter(CHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The scanner ends an identifier after this many characters and takes the
// rest as the next token, so a longer bare name or token does not read back.
constexpr INT32 kLongestBareName = 254;

// A block name is written bare when it starts with a letter, goes on with
// letters and digits only and is short enough to be read back as one
// identifier; any other name is quoted.
bool IsBareName(const CHAR* name) {
  if (!IsAsciiLetter(name[0])) return false;
  INT32 n = 1;
  for (const CHAR* p = name + 1; *p; ++p, ++n)
    if (!IsAsciiLetter(*p) && !IsAsciiDigit(*p)) return false;
  return n <= kLongestBareName;
}

// "%g" with the exponent written in three digits at least, as the engine's
// C library wrote it ("1e+006", "1.5e-007").
void FormatReal(double value, CHAR* out, size_t size) {
  std::snprintf(out, size, "%g", value);
  CHAR* e = std::strchr(out, 'e');
  if (!e) return;
  CHAR* digits = e + 2;  // after the exponent's sign
  size_t n = std::strlen(digits);
  if (n >= 3) return;
  size_t pad = 3 - n;
  std::memmove(digits + pad, digits, n + 1);
  std::memset(digits, '0', pad);
}

}  // namespace

void trText::Put(const CHAR* text, INT32 n) {
  if (n <= 0) return;
  column += n;
  fiFile* out = stream;
  if (!out || !out->vtbl->Write(out, text, n, nullptr)) RaiseWithFileName(exErrWriteFailed);
}

void trText::Put(const CHAR* text) { Put(text, StrLength(text)); }

void trText::NewLine(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  if (t->column != -1) t->Put("\r\n", 2);
  for (INT32 i = 0; i < t->blockDepth; ++i) t->Put("\t", 1);
  t->column = t->blockDepth * t->indentWidth;
}

// Values after the first of a statement are separated as list elements are
// (without the line break): without a separator, 0 then -1 ran together as
// "0-1", which reads back as other values (the reader skips one "," before
// any value).
void trText::Separator() {
  if (firstItem) {
    firstItem = FALSE;
    return;
  }
  Put(", ", 2);
  if (listDepth > 0 && column > lineWidth) vtbl->NewLine(this);
}

void trText::WriteInt(trStruct* self, INT32 value) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  CHAR digits[16];
  FormatDecimal(value, digits);
  t->Put(digits);
}

void trText::WriteUInt(trStruct* self, UINT32 value) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  CHAR digits[16];
  UintToStrBase(value, digits, 10);
  t->Put(digits);
}

void trText::WriteBool(trStruct* self, BOOL value) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  t->Put(value ? "TRUE" : "FALSE");
}

// A value that is not finite is written as 0.0, and the first one of a
// stream is reported with its text. (The rejected text was recognised by the
// "#" that another C library put into "1.#INF"; this one writes "inf" and
// "nan", so the value itself is tested.)
void trText::WriteReal(trStruct* self, REAL value) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  CHAR text[64];
  FormatReal(static_cast<double>(value), text, sizeof text);
  if (std::isfinite(value)) {
    t->Put(text);
    return;
  }
  t->Put("0.0", 3);
  if (!t->badReal) {
    t->badReal = TRUE;
    CHAR message[128];
    std::snprintf(message, sizeof message, kBadRealMessage, text);
    ShowMessageF("%s", message);
  }
}

// A token longer than an identifier can be is refused (error 4) rather than
// written as text that reads back cut in two.
void trText::WriteToken(trStruct* self, const CHAR* text) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  if (text && StrLength(text) > kLongestBareName) {
    t->RaiseWithFileName(exErrInvalidParam);
    return;
  }
  t->Separator();
  if (text) t->Put(text);
}

// The quoted form: tab, line feed, carriage return, double quote and
// backslash escaped; runs without an escape are written whole.
void trText::WriteString(trStruct* self, const CHAR* text) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  t->Put("\"", 1);
  const CHAR* run = text ? text : "";
  for (const CHAR* p = run;; ++p) {
    const CHAR* escape = *p == '\t'   ? "\\t"
                         : *p == '\n' ? "\\n"
                         : *p == '\r' ? "\\r"
                         : *p == '"'  ? "\\\""
                         : *p == '\\' ? "\\\\"
                                      : nullptr;
    if (!escape && *p) continue;
    t->Put(run, static_cast<INT32>(p - run));
    if (!*p) break;
    t->Put(escape, 2);
    run = p + 1;
  }
  t->Put("\"", 1);
}

void trText::BeginList(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Separator();
  ++t->listDepth;
  t->firstItem = TRUE;
  const CHAR open[2] = {t->listOpen, ' '};
  t->Put(open, 2);
}

void trText::EndList(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  --t->listDepth;
  t->firstItem = FALSE;
  const CHAR close[2] = {t->listClose, ' '};
  t->Put(close, 2);
}

// A statement name is always bare: one too long for an identifier is refused
// (error 4).
void trText::WriteName(trStruct* self, const CHAR* name) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  if (name && StrLength(name) > kLongestBareName) {
    t->RaiseWithFileName(exErrInvalidParam);
    return;
  }
  t->vtbl->NewLine(t);
  t->Put(name ? name : "");
  t->Put(" ", 1);
  t->firstItem = TRUE;
}

void trText::EndStatement(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  t->Put(&t->statementEnd, 1);
  t->firstItem = FALSE;
}

INT32 trText::BeginBlock(trStruct* self, const CHAR* keyword, const CHAR* name) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return t->blockDepth;
  if (!name) name = "";
  t->vtbl->NewLine(t);
  t->Put(keyword ? keyword : "");
  t->Put(" ", 1);
  if (IsBareName(name)) {
    t->Put(name);
  } else {  // the quoted string form, without a separator
    BOOL first = t->firstItem;
    t->firstItem = TRUE;
    t->vtbl->WriteString(t, name);
    t->firstItem = first;
  }
  t->vtbl->NewLine(t);
  t->Put(&t->listOpen, 1);
  return ++t->blockDepth;
}

void trText::EndBlock(trStruct* self) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  --t->blockDepth;
  t->vtbl->NewLine(t);
  const CHAR end[2] = {t->listClose, t->statementEnd};
  t->Put(end, 2);
}

// A comment or directive whose text holds its own end mark would end early
// and leave the rest to be read as tokens: it is refused (error 4) and
// nothing is written.
void trText::WriteComment(trStruct* self, const CHAR* text) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  if (text && std::strstr(text, "*/")) {
    t->RaiseWithFileName(exErrInvalidParam);
    return;
  }
  t->Put("/* ", 3);
  if (text) t->Put(text);
  t->Put(" */", 3);
}

void trText::WriteDirective(trStruct* self, const CHAR* text) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  if (text && std::strstr(text, "#/")) {
    t->RaiseWithFileName(exErrInvalidParam);
    return;
  }
  t->Put("/#", 2);
  if (text) t->Put(text);
  t->Put("#/", 2);
}

// The length field is a blank, "0" and ten blanks until EndEmbed knows the
// length; the answer is where the caller's raw data begins.
void trText::BeginEmbed(trStruct* self, const CHAR* name, INT32* dataPosition) {
  trText* t = static_cast<trText*>(self);
  *dataPosition = 0;
  if (t->mode != trModeWrite) return;
  t->vtbl->BeginBlock(t, "Embed", name);
  t->Put(" 0          ", trEmbedFieldSize);
  if (t->stream) *dataPosition = t->stream->vtbl->Tell(t->stream);
}

// Writes the data length into the field and closes the block. The digits
// are followed by blanks to the field's end: writing only the digits over
// " 0" left that "0" behind one-digit lengths, so 5 bytes read back as 50.
void trText::EndEmbed(trStruct* self, INT32 dataPosition) {
  trText* t = static_cast<trText*>(self);
  if (t->mode != trModeWrite) return;
  fiFile* out = t->stream;
  INT32 end = out ? out->vtbl->Tell(out) : 0;
  if (!out || dataPosition < trEmbedFieldSize || end < dataPosition) {
    t->RaiseWithFileName(exErrInvalidParam);
    return;
  }
  if (!out->vtbl->Seek(out, dataPosition - trEmbedFieldSize)) {
    t->RaiseWithFileName(exErrWriteFailed);
    return;
  }
  CHAR field[trEmbedFieldSize + 1];
  UintToStrBase(static_cast<UINT32>(end - dataPosition), field, 10);
  INT32 n = StrLength(field);
  std::memset(field + n, ' ', static_cast<size_t>(trEmbedFieldSize - n));
  t->Put(field, trEmbedFieldSize);
  if (!out->vtbl->Seek(out, end)) {
    t->RaiseWithFileName(exErrWriteFailed);
    return;
  }
  t->vtbl->EndBlock(t);
}
