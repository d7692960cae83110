// The typed text reader: an object or record read from a trStruct stream
// member by member, as its declarations in the type model describe it, and
// the token routines it reads with. The text is untrusted: every store is
// bounded by the value it belongs to, every copy by its buffer, and every
// loop takes at least one token per turn or ends.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "core/text/trStruct.h"
#include "script/TypeModel.h"
#include "script/typed/trTyped.h"
#include "script/typed/trTypedLocal.h"

namespace {

constexpr UINT32 kDynArrayReserveBytes = 16u << 20;

bool IsPunct(INT32 kind, const CHAR* token, const CHAR* text) {
  return kind == tokPunctuator && std::strcmp(token, text) == 0;
}

// The end of the text, or a token a look cannot read.
bool IsEnd(INT32 kind) { return kind == tokEndOfFile || kind == tokError; }

// Takes the next token: its kind and its text cut to the buffer. A string
// longer than the buffer is a LITERAL like any other (the scanner answers
// ERROR for one when it has nowhere to put it); its long text is dropped.
INT32 Take(trStruct* stream, CHAR* token) {
  CHAR* longText = nullptr;
  INT32 kind = stream->vtbl->NextToken(stream, token, &longText);
  Scanner::FreeText(longText);
  return kind;
}

// The next token's kind and text, nothing taken.
INT32 Peek(trStruct* stream, CHAR* token) {
  ScanState state;
  stream->vtbl->SaveState(stream, &state);
  INT32 kind = Take(stream, token);
  stream->vtbl->RestoreState(stream, state);
  return kind;
}

// A long string of the scanner, released when the scope ends (also when an
// error passes through).
struct LongText {
  CHAR* text = nullptr;
  LongText() = default;
  LongText(const LongText&) = delete;
  LongText& operator=(const LongText&) = delete;
  ~LongText() { Scanner::FreeText(text); }
};

// 32-bit conversions with the C library's rules for 32-bit words: strtol
// saturates at the INT32 range; strtoul takes an optional sign, saturates
// the magnitude at 0xFFFFFFFF and negates a value after "-" modulo 2^32.
INT32 Strtol32(const CHAR* text) {
  long long v = std::strtoll(text, nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<INT32>(v);
}

UINT32 Strtoul32(const CHAR* text) {
  const CHAR* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return 0;
  unsigned long long m = std::strtoull(p, nullptr, 0);
  if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  UINT32 v = static_cast<UINT32>(m);
  return negative ? 0u - v : v;
}

// A real truncated toward zero: signed results saturate, unsigned ones keep
// the low 32 bits of the 64-bit truncation (-2.9 gives 0xFFFFFFFE).
INT32 TruncSigned(REAL r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<INT32>(r);
}

UINT32 TruncUnsigned(REAL r) {
  if (std::isnan(r)) return 0;
  if (r >= 9.2233720368547758e18f) return 0xFFFFFFFFu;
  if (r <= -9.2233720368547758e18f) return 0;
  return static_cast<UINT32>(static_cast<long long>(r));
}

void StoreMember(UINT8* at, uArray* array) { StoreUintBySize(at, 4, LowWord(array)); }

// Array of uint8, size bytes at `at`.
void ReadText(trTypeFacts& facts, SymTok attrs, trStruct* stream, UINT8* at, UINT32 size, Pool* pool) {
  CHAR token[kScanBufferSize];
  if (facts.Attr(attrs, trAttrFilename)) {
    ReadFieldToken(stream, token, nullptr);
    fiSys* fi = FileServiceOf(pool);
    if (!fi) return;
    CHAR path[kTypedTextRoom] = "";
    fi->Ops()->ConvertColonPath(fi, token, path);
    if (size == 0) return;
    UINT32 n = static_cast<UINT32>(strnlen(path, size - 1));
    std::memcpy(at, path, n);
    at[n] = 0;
    return;
  }
  if (facts.Attr(attrs, trAttrHex)) {
    // Digits fill the bytes in pairs, high nibble first, up to the first
    // character that is not one; an odd last digit leaves its low nibble 0.
    ReadFieldToken(stream, token, nullptr);
    UINT32 digits = 0;
    while (digits < 2 * size && digits < kScanBufferSize - 1 && HexDigit(token[digits]) >= 0) ++digits;
    for (UINT32 i = 0; i < digits; i += 2) {
      UINT32 low = i + 1 < digits ? static_cast<UINT32>(HexDigit(token[i + 1])) : 0;
      at[i / 2] = static_cast<UINT8>(static_cast<UINT32>(HexDigit(token[i])) << 4 | low);
    }
    return;
  }
  LongText longText;
  ReadFieldToken(stream, token, &longText.text);
  if (size == 0) return;
  const CHAR* text = longText.text ? longText.text : token;
  UINT32 n = static_cast<UINT32>(strnlen(text, size - 1));
  std::memcpy(at, text, n);
  std::memset(at + n, 0, size - n);
}

void ReadStringHandle(trTypeFacts& facts, SymTok attrs, trStruct* stream, UINT8* at, Pool* pool) {
  bool file = facts.Attr(attrs, trAttrFilename);
  CHAR token[kScanBufferSize];
  LongText longText;
  ReadFieldToken(stream, token, file ? nullptr : &longText.text);
  const CHAR* text = longText.text ? longText.text : token;
  CHAR path[kTypedTextRoom] = "";
  if (file && *text) {
    fiSys* fi = FileServiceOf(pool);
    if (!fi) return;
    fi->Ops()->ConvertColonPath(fi, token, path);
    text = path;
  }
  strHandle handle = 0;
  if (*text) {
    StrTable* table = StrTableOfPool(pool);
    if (table) table->Ops()->Add(table, text, &handle);
  }
  StoreUintBySize(at, 4, handle);
}

void ReadObjRef(trStruct* stream, UINT8* at, UINT32 size, Pool* pool, spHandle* owner) {
  if (!ObjRefTableOfPool(pool)) {
    spClass* cls = spObjRefTableClassDesc();
    cls->vtbl->New(cls, pool);
  }
  spObjRefTable* table = ObjRefTableOfPool(pool);
  if (!table) return;
  StoreIntBySize(at, size, spObjRefTable::ReadRef(table, owner, stream));
}

void ReadValueOf(trTypeFacts& facts, const trValueType& v, SymTok type, trStruct* stream, void* data,
                 UINT32 offset, UINT32 size, Pool* pool, BOOL inList, SymTok holder, spHandle* owner);

void ReadValue(trTypeFacts& facts, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
               Pool* pool, BOOL inList, SymTok holder, spHandle* owner) {
  ReadValueOf(facts, facts.Value(type), type, stream, data, offset, size, pool, inList, holder, owner);
}

// Array of elements other than uint8: read whether a list began or not; the
// walk stops at "}" (a look that fails does not stop it).
void ReadArray(trTypeFacts& facts, SymTok element, trStruct* stream, void* data, UINT32 offset, UINT32 size,
               Pool* pool, BOOL inList, spHandle* owner) {
  UINT32 elemSize = facts.Size(element);
  UINT32 count = elemSize ? size / elemSize : 0;
  BOOL opened = !inList && OpenList(stream);
  CHAR token[kScanBufferSize];
  for (UINT32 i = 0; i < count; ++i) {
    if (IsPunct(Peek(stream, token), token, "}")) break;
    ReadValue(facts, element, stream, data, offset + i * elemSize, elemSize, pool, TRUE, 0, owner);
  }
  if (opened) FinishList(stream);
}

// The room a dynamic array's count reserves. The count comes from the text
// and only reserves room, so it is held to kDynArrayReserveBytes: a few
// characters must not commit up to 2 GiB of engine memory. Elements beyond
// are appended as they are read.
INT32 Reservation(INT32 count, INT32 elemSize) {
  INT32 most = static_cast<INT32>(kDynArrayReserveBytes / static_cast<UINT32>(elemSize > 0 ? elemSize : 1));
  return count < most ? count : most;
}

// A dynamic array member (4 bytes at `at`): { count, elements... }. The
// count only reserves room; the elements read are those present. An array
// that cannot be made leaves the member null and the list skipped; one the
// member holds that cannot grow is kept as it was.
void ReadDynArray(trTypeFacts& facts, SymTok element, trStruct* stream, UINT8* at, Pool* pool,
                  spHandle* owner) {
  if (!OpenList(stream)) {
    StoreMember(at, nullptr);
    SkipFieldValue(stream);
    return;
  }
  trNumber count{};
  ReadTypedScalar(stream, symINT32, &count, sizeof count);
  UINT32 elemSize = facts.Size(element);
  uArray* array = FromLowWord<uArray>(LoadUintBySize(at, 4));
  uArray* made = nullptr;
  bool reserved = false;
  exTRY {
    if (!array) {
      array = made = NewArray(uArrayClassDesc(), pool, 0, static_cast<INT32>(elemSize), 0);
      StoreMember(at, array);
    }
    if (array) {
      array = array->Ops()->Resize(array, Reservation(count.i, array->elemSize));
      if (made) made = array;
      StoreMember(at, array);
      reserved = true;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!reserved) {
    // A new array goes and the member stays null; an array the member held
    // stays its own (setting the member null would lose it unreleased).
    if (made) {
      made->vtbl->Release(made);
      StoreMember(at, nullptr);
    }
    FinishList(stream);
    return;
  }
  // The buffer holds one element as the type has it and as the array stores
  // it, whichever is longer, so that an append never reads past it.
  UINT32 room =
      elemSize > static_cast<UINT32>(array->elemSize) ? elemSize : static_cast<UINT32>(array->elemSize);
  Pool* scratch = HostPoolOf(pool);
  void* buffer = scratch ? scratch->vtbl->Alloc(scratch, room, 0) : nullptr;
  if (!buffer) {
    FinishList(stream);  // the rest of the list is this member's, not member names
    return;
  }
  CHAR token[kScanBufferSize];
  exTRY {
    for (;;) {
      INT32 kind = Peek(stream, token);
      if (IsEnd(kind) || IsPunct(kind, token, "}")) break;
      std::memset(buffer, 0, room);
      INT32 before = stream->vtbl->GetPosition(stream);
      ReadValue(facts, element, stream, buffer, 0, elemSize, pool, TRUE, 0, owner);
      if (stream->vtbl->GetPosition(stream) == before) {
        // An element that took no token (a list-less record, a void
        // element) would be read again forever: its token is skipped.
        SkipFieldValue(stream);
        continue;
      }
      array = array->Ops()->AddElems(array, buffer, 1, nullptr);
      StoreMember(at, array);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    scratch->vtbl->ReleaseBlock(scratch, buffer);
    exRethrow();
  }
  exEND
  scratch->vtbl->ReleaseBlock(scratch, buffer);
  FinishList(stream);
}

// The name of the next member of a list into token (kScanBufferSize bytes),
// as ReadFieldToken reads it; FALSE at the list's end or the text's, which
// stays. A plain name is scanned once: a look that finds no "," keeps it.
bool NextMemberName(trStruct* stream, CHAR* token) {
  ScanState start;
  stream->vtbl->SaveState(stream, &start);
  CHAR* longText = nullptr;
  INT32 kind = stream->vtbl->NextToken(stream, token, &longText);
  const bool whole = longText == nullptr;  // a string longer than the buffer is read again below
  Scanner::FreeText(longText);
  if (IsEnd(kind) || IsPunct(kind, token, "}")) {
    stream->vtbl->RestoreState(stream, start);
    return false;
  }
  if (whole && !IsPunct(kind, token, ",")) return true;
  stream->vtbl->RestoreState(stream, start);
  ReadFieldToken(stream, token, nullptr);
  return true;
}

// One member of a value of `size` bytes at data + offset.
void ReadMember(trTypeFacts& facts, const trMemberFacts& m, trStruct* stream, void* data, UINT32 offset,
                UINT32 size, Pool* pool, spHandle* owner) {
  if (!PartFits(m.offset, m.size, size)) return;
  ReadValueOf(facts, *m.value, m.declared, stream, data, offset + m.offset, m.size, pool, FALSE, m.tok,
              owner);
}

void ReadFields(trTypeFacts& facts, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                Pool* pool, SymTok holder, spHandle* owner) {
  SymTok resolved = facts.Resolve(type);
  CHAR token[kScanBufferSize];
  if (facts.Attr(holder ? holder : type, trAttrNoFieldNames)) {
    // The values in declaration order. The members the writer leaves out
    // have no value in the list and are passed over here too (reading every
    // member would shift the values after such a member by one).
    if (!OpenList(stream)) return;
    for (SymTok m : facts.Members(resolved)) {
      INT32 kind = Peek(stream, token);
      if (IsEnd(kind) || IsPunct(kind, token, "}")) break;
      if (!facts.WriterSkips(m)) ReadMember(facts, facts.Member(m), stream, data, offset, size, pool, owner);
    }
    FinishList(stream);
    return;
  }
  // Named members: a struct opens its own list, a class's members stand in
  // its caller's list.
  BOOL opened = facts.Base(resolved) != symCLASS && OpenList(stream);
  while (NextMemberName(stream, token)) {
    const trMemberFacts* m = facts.Field(resolved, token);
    if (!m || m->noWrite)
      SkipFieldValue(stream);
    else
      ReadMember(facts, *m, stream, data, offset, size, pool, owner);
  }
  if (opened) FinishList(stream);
}

// A value whose kind the caller looked up.
void ReadValueOf(trTypeFacts& facts, const trValueType& v, SymTok type, trStruct* stream, void* data,
                 UINT32 offset, UINT32 size, Pool* pool, BOOL inList, SymTok holder, spHandle* owner) {
  UINT8* at = static_cast<UINT8*>(data) + offset;
  SymTok attrs = holder ? holder : type;
  trNumber n{};
  switch (v.kind) {
    case trvBoolean:
    case trvSigned:
    case trvUnsigned:
      if (!RoomFor(BySizeWidth(size), size)) return;
      ReadTypedScalar(stream, v.base, &n, sizeof n);
      StoreUintBySize(at, size, n.u);
      break;
    case trvObjRef:
      if (RoomFor(BySizeWidth(size), size)) ReadObjRef(stream, at, size, pool, owner);
      break;
    case trvFloat:
      if (!RoomFor(4, size)) return;
      ReadTypedScalar(stream, symFLOAT, &n, sizeof n);
      std::memcpy(at, &n.r, 4);
      break;
    case trvEnum: {
      if (!RoomFor(BySizeWidth(size), size)) return;
      CHAR name[kTypedTextRoom];
      ReadTypedScalar(stream, symENUM, name, sizeof name);
      StoreIntBySize(at, size, facts.Model()->GetEnumValue(v.resolved, name));
      break;
    }
    case trvText:
      ReadText(facts, attrs, stream, at, size, pool);
      break;
    case trvArray:
      ReadArray(facts, v.element, stream, data, offset, size, pool, inList, owner);
      break;
    case trvFields:
      ReadFields(facts, type, stream, data, offset, size, pool, holder, owner);
      break;
    case trvDynArray:
      if (RoomFor(4, size)) ReadDynArray(facts, v.element, stream, at, pool, owner);
      break;
    case trvPointer:
      if (!RoomFor(BySizeWidth(size), size)) return;
      ReadTypedScalar(stream, symINT32, &n, sizeof n);
      StoreUintBySize(at, size, 0);
      break;
    case trvString:
      if (RoomFor(4, size)) ReadStringHandle(facts, attrs, stream, at, pool);
      break;
    case trvNone:
      break;
  }
}

}  // namespace

// Token routines

BOOL OpenList(trStruct* stream) {
  CHAR token[kScanBufferSize];
  if (IsPunct(Peek(stream, token), token, ",")) Take(stream, token);
  if (!IsPunct(Peek(stream, token), token, "{")) return FALSE;
  stream->vtbl->ExpectListBegin(stream);
  return TRUE;
}

void FinishList(trStruct* stream) {
  CHAR token[kScanBufferSize];
  for (;;) {
    INT32 kind = Peek(stream, token);
    if (IsEnd(kind) || IsPunct(kind, token, "}")) break;
    if (IsPunct(kind, token, "{"))
      stream->vtbl->SkipList(stream);
    else
      Take(stream, token);
  }
  stream->vtbl->ExpectListEnd(stream);
}

void SkipFieldValue(trStruct* stream) {
  CHAR token[kScanBufferSize];
  if (IsPunct(Peek(stream, token), token, ",")) Take(stream, token);
  for (;;) {
    INT32 kind = Peek(stream, token);
    if (kind == tokEndOfFile || IsPunct(kind, token, ",") || IsPunct(kind, token, "}")) break;
    if (IsPunct(kind, token, "{"))
      stream->vtbl->SkipList(stream);
    else
      Take(stream, token);
  }
}

void ReadFieldToken(trStruct* stream, CHAR* buffer, CHAR** longText) {
  if (longText) *longText = nullptr;
  INT32 kind = stream->vtbl->NextToken(stream, buffer, longText);
  if (!IsPunct(kind, buffer, ",")) return;
  kind = stream->vtbl->NextToken(stream, buffer, longText);
  if (!IsPunct(kind, buffer, "{")) return;
  // ", {": the list's first token is the text, the rest of the list is
  // dropped (nested lists whole). An empty list gives an empty text and
  // drops nothing more: its "}" is already taken.
  kind = stream->vtbl->NextToken(stream, buffer, longText);
  if (IsPunct(kind, buffer, "}")) {
    buffer[0] = 0;
    return;
  }
  CHAR token[kScanBufferSize];
  for (INT32 depth = IsPunct(kind, buffer, "{") ? 2 : 1; depth > 0;) {
    kind = Take(stream, token);
    if (kind == tokEndOfFile) break;
    if (IsPunct(kind, token, "{")) ++depth;
    if (IsPunct(kind, token, "}")) --depth;
  }
}

INT32 ParseNumberToken(trStruct* stream, const CHAR* token, BOOL isSigned, trNumber* out) {
  std::string text = token;
  if (text == "-") {
    CHAR next[kScanBufferSize];
    Take(stream, next);
    text += next;
  }
  const CHAR* digits = text.c_str() + (text[0] == '-' ? 1 : 0);
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    out->u = Strtoul32(text.c_str());
    return 0;
  }
  if (std::strpbrk(digits, ".eE")) {
    double d = std::atof(text.c_str());
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX) d = std::copysign(HUGE_VAL, d);  // beyond REAL: infinite
    out->r = static_cast<REAL>(d);
    return 1;
  }
  if (isSigned)
    out->i = Strtol32(text.c_str());
  else
    out->u = Strtoul32(text.c_str());
  return 0;
}

void ReadTypedScalar(trStruct* stream, UINT32 baseType, void* out, UINT32 outSize) {
  CHAR token[kScanBufferSize];
  INT32 kind = Take(stream, token);
  if (IsPunct(kind, token, ",")) kind = Take(stream, token);
  trNumber n{};
  switch (baseType) {
    case symBOOLEAN:
      if (kind == tokIdentifier || kind == tokLiteral) {
        n.i = token[0] == 'T' || token[0] == 't';
      } else {
        ParseNumberToken(stream, token, FALSE, &n);
        n.i = n.u != 0;
      }
      break;
    case symINT8:
    case symINT16:
    case symINT32:
      if (ParseNumberToken(stream, token, TRUE, &n)) n.i = TruncSigned(n.r);
      break;
    case symUINT8:
    case symUINT16:
    case symUINT32:
      if (ParseNumberToken(stream, token, FALSE, &n)) n.u = TruncUnsigned(n.r);
      break;
    case symFLOAT:
      // "-0" converts as the integer 0; the real keeps the minus sign, so
      // that -0.0 written as "-0" reads back as -0.0.
      if (!ParseNumberToken(stream, token, TRUE, &n)) {
        n.r = static_cast<REAL>(n.i);
        if (n.i == 0 && token[0] == '-') n.r = -n.r;
      }
      break;
    case symENUM:
      if (outSize > 0) {
        UINT32 len = static_cast<UINT32>(strnlen(token, outSize - 1));
        std::memcpy(out, token, len);
        static_cast<CHAR*>(out)[len] = 0;
      }
      return;
    default:
      return;
  }
  if (outSize >= sizeof n) std::memcpy(out, &n, sizeof n);
}

// Values

void ReadTypedObject(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 instanceSize,
                     Pool* pool, spHandle* owner) {
  trTypedPass pass;
  trTypeFacts& facts = TypeFactsOf(types);
  UINT32 size = facts.Size(type);
  if (!RoomFor(size, instanceSize)) return;
  ReadValue(facts, type, stream, data, 0, size, pool, FALSE, 0, owner);
}

void ReadTypedValue(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, UINT32 size,
                    Pool* pool, BOOL inList, SymTok holder, spHandle* owner) {
  trTypedPass pass;
  ReadValue(TypeFactsOf(types), type, stream, data, offset, size, pool, inList, holder, owner);
}

void ReadTypedFields(TypeModel* types, SymTok type, trStruct* stream, void* data, UINT32 offset, Pool* pool,
                     SymTok holder, spHandle* owner) {
  trTypedPass pass;
  trTypeFacts& facts = TypeFactsOf(types);
  ReadFields(facts, type, stream, data, offset, facts.Size(type), pool, holder, owner);
}
