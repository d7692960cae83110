// The script module of strings and keyword records (service 22). Slots 18
// to 36 are the string buffers, comparisons, conversions and formatters;
// slots 37 to 48 hand their arguments to the keyword records.
//
// Scripts pass texts and buffers as 32-bit words they may have made up, and
// the texts carry no sizes. So a text is read only when its terminator lies
// inside the live heap block that holds it (or, outside the heap's segments,
// in memory the machine's own loads would read), and every write is bounded
// by the end of the live heap block holding its destination, also when the
// destination points into the middle of it; the script machine's stack is
// one such block of the host's pool. A text that does not fit is cut at the
// block's end, still terminated inside it. Anything else raises 17, as the
// machine does for a bad address.
//
// Numbers are read and written as in the C locale, whatever the process
// locale is: scripts and their stored texts always use '.'.
#include "script/scUtility.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/scene/behaviors/KvalContinue.h"
#include "core/text/spString.h"
#include "script/scMemory.h"
#include "script/scModules.h"

namespace {

constexpr INT32 kScUtilityBufLength = 256;    // StrBufNew's block size
constexpr size_t kScUtilityFormatBytes = 64;  // a formatted number
// Three floats in "%f": up to 47 characters each ("-", 39 digits, ".",
// 6 decimals) and two separators. The formatters' 64 bytes would be overrun
// by large values, so the vector gets room for any of them.
constexpr size_t kScUtilityVectBytes = 160;

using scUtilitySelf = scUtility;

spInstance* scUtilityHost(scUtilitySelf* self) { return spService::GetInst(self); }

mmHeap* scUtilityHeap(scUtilitySelf* self) {
  spInstance* host = scUtilityHost(self);
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  return mm ? mm->heap.get() : nullptr;
}

// Whether text may be read up to its terminator; raises 17 when not.
bool scUtilityText(scUtilitySelf* self, const CHAR* text) {
  return scTextReadable(scUtilityHost(self), text) || scArgFault();
}

// The bytes that may be written from dest on: up to the end of the live
// block of the host's heap holding it. Raises 17 (answer 0) when no block
// holds it.
UINT32 scUtilityRoom(scUtilitySelf* self, const CHAR* dest) {
  mmBlockHeader* h = FindLiveBlockHolding(scUtilityHeap(self), dest);
  if (!h) {
    scArgFault();
    return 0;
  }
  return static_cast<UINT32>(static_cast<const CHAR*>(BlockData(h)) + h->size - dest);
}

// Copies text into dest, cut to fit room bytes with its terminator; the two
// may overlap.
void scUtilityPutText(CHAR* dest, UINT32 room, const CHAR* text) {
  size_t n = std::strlen(text);
  if (n > room - 1) n = room - 1;
  std::memmove(dest, text, n);
  dest[n] = 0;
}

// -1, 0 or 1 from a comparison's sign.
INT32 scUtilitySign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// "%f" as in the C locale: 6 decimals. Answers the end of the text written
// at out (terminated); size must hold any float (48 bytes).
CHAR* scUtilityFormatReal(CHAR* out, size_t size, REAL r) {
  std::to_chars_result t =
      std::to_chars(out, out + size - 1, static_cast<double>(r), std::chars_format::fixed, 6);
  *t.ptr = 0;
  return t.ptr;
}

// What the formatters share: at most maxLength characters of text into
// dest, cut further to the block holding dest, with a NUL at the last
// character of the two bounds (as C's bounded copy, the rest padded with
// NULs). A null dest or a maxLength of 0 writes nothing; a dest in no
// block raises 17 either way, since it is also the answer.
STRING scUtilityPut(scUtilitySelf* self, const CHAR* text, STRING dest, UINT32 maxLength) {
  if (!dest) return dest;
  const UINT32 room = scUtilityRoom(self, dest);  // also when nothing is written: dest is the answer
  if (room == 0) return nullptr;
  if (maxLength == 0) return dest;
  const UINT32 n = maxLength < room ? maxLength : room;
  const void* terminator = std::memchr(text, 0, n);
  const size_t length = terminator ? static_cast<size_t>(static_cast<const CHAR*>(terminator) - text) : n;
  std::memcpy(dest, text, length);
  std::memset(dest + length, 0, n - length);
  dest[n - 1] = 0;
  return dest;
}

STRING scUtilityStrBufNewLen(scUtilitySelf* self, STRING s, INT32 len) {
  if (s && !scUtilityText(self, s)) return nullptr;
  const uint64_t need = s ? std::strlen(s) + 1 : 1;
  const uint64_t size = len > 0 && static_cast<uint64_t>(len) > need ? static_cast<uint64_t>(len) : need;
  spInstance* host = scUtilityHost(self);
  Pool* pool = host->vtbl->GetPool(host);
  auto* block = static_cast<CHAR*>(AllocOrRaise(pool, static_cast<UINT32>(size), kStrTag));
  if (!block) return nullptr;
  // Cleared whole: no stale engine memory reaches the script.
  std::memset(block, 0, static_cast<size_t>(size));
  if (s) std::memcpy(block, s, static_cast<size_t>(need));
  mmMarkScriptBlock(block);
  return block;
}
STRING scUtilityStrBufNew(scUtilitySelf* self, STRING s) {
  return scUtilityStrBufNewLen(self, s, kScUtilityBufLength);
}

// Freed as the memory module frees a block, by the same rules: only the
// data start of a live block of the host's heap, never one of the engine's
// own records (an object, a service, a pool record, the script stack);
// anything else raises 17.
void scUtilityStrBufDelete(scUtilitySelf* self, STRING s) {
  if (!s) return;
  scMemory* memory = scUtilityHost(self)->GetMemorySvc();
  if (!memory) {
    scArgFault();
    return;
  }
  memory->Ops()->Delete(memory, s);
}

INT32 scUtilityStrLen(scUtilitySelf* self, STRING s) {
  if (!s || !scUtilityText(self, s)) return 0;
  return static_cast<INT32>(std::strlen(s));
}

STRING scUtilityStrCpy(scUtilitySelf* self, STRING dest, STRING source) {
  if (!dest || !source || !scUtilityText(self, source)) return nullptr;
  const UINT32 room = scUtilityRoom(self, dest);
  if (room == 0) return nullptr;
  scUtilityPutText(dest, room, source);
  return dest;
}

// dest must be a text ending inside its block; what is appended is cut to
// the rest of the block.
STRING scUtilityStrCat(scUtilitySelf* self, STRING dest, STRING source) {
  if (!dest || !source || !scUtilityText(self, source)) return nullptr;
  const UINT32 room = scUtilityRoom(self, dest);
  if (room == 0) return nullptr;
  auto* end = static_cast<CHAR*>(std::memchr(dest, 0, room));
  if (!end) {
    scArgFault();
    return nullptr;
  }
  scUtilityPutText(end, room - static_cast<UINT32>(end - dest), source);
  return dest;
}

// A null text occurs nowhere (-1) and holds nothing.
INT32 scUtilityStrStr(scUtilitySelf* self, STRING s, STRING substring) {
  if (!s || !substring || !scUtilityText(self, s) || !scUtilityText(self, substring)) return -1;
  const CHAR* at = FindSubstring(s, substring);
  return at ? static_cast<INT32>(at - s) + 1 : -1;
}

// Both texts readable, each null or checked; a null text sorts before every
// text, and two nulls compare equal. The answer in *order.
bool scUtilityPair(scUtilitySelf* self, const CHAR* a, const CHAR* b, INT32* order) {
  if ((a && !scUtilityText(self, a)) || (b && !scUtilityText(self, b))) return false;
  if (!a || !b) {
    *order = (a != nullptr) - (b != nullptr);
    return false;
  }
  return true;
}

INT32 scUtilityStringCompare(scUtilitySelf* self, STRING s1, STRING s2) {
  INT32 order = 0;
  if (!scUtilityPair(self, s1, s2, &order)) return order;
  return scUtilitySign(std::strcmp(s1, s2));  // strcmp compares the bytes unsigned
}
// Equality asks for two texts: a null one equals nothing.
BOOL scUtilityStrCmp(scUtilitySelf* self, STRING s, STRING test) {
  INT32 order = 0;
  return scUtilityPair(self, s, test, &order) && std::strcmp(s, test) == 0;
}
INT32 scUtilityStringCompareNoCase(scUtilitySelf* self, STRING s1, STRING s2) {
  INT32 order = 0;
  if (!scUtilityPair(self, s1, s2, &order)) return order;
  return StrCmpNoCase(s1, s2);
}
BOOL scUtilityStrICmp(scUtilitySelf* self, STRING s, STRING test) {
  INT32 order = 0;
  return scUtilityPair(self, s, test, &order) && StrCmpNoCase(s, test) == 0;
}

REAL scUtilityStrToReal(scUtilitySelf* self, STRING s) {
  if (!s || !scUtilityText(self, s)) return 0;
  return DoubleToReal(StrToDoubleC(s));
}
INT32 scUtilityStrToInt(scUtilitySelf* self, STRING s) {
  if (!s || !scUtilityText(self, s)) return 0;
  return ParseInt(s);
}
UINT32 scUtilityStrToUint(scUtilitySelf* self, STRING s) {
  if (!s || !scUtilityText(self, s)) return 0;
  return ParseUint(s);
}

STRING scUtilityIntToStr(scUtilitySelf* self, INT32 i, STRING dest, UINT32 maxLength) {
  CHAR buffer[kScUtilityFormatBytes];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, i).ptr = 0;
  return scUtilityPut(self, buffer, dest, maxLength);
}
STRING scUtilityUintToStr(scUtilitySelf* self, UINT32 i, STRING dest, UINT32 maxLength) {
  CHAR buffer[kScUtilityFormatBytes];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, i).ptr = 0;
  return scUtilityPut(self, buffer, dest, maxLength);
}
STRING scUtilityRealToStr(scUtilitySelf* self, REAL r, STRING dest, UINT32 maxLength) {
  CHAR buffer[kScUtilityFormatBytes];
  scUtilityFormatReal(buffer, sizeof buffer, r);
  return scUtilityPut(self, buffer, dest, maxLength);
}
STRING scUtilityBoolToStr(scUtilitySelf* self, BOOL b, STRING dest, UINT32 maxLength) {
  return scUtilityPut(self, b ? "true" : "false", dest, maxLength);
}
// "%f, %f, %f"; the three floats are read as the machine reads memory.
STRING scUtilityVect3ToStr(scUtilitySelf* self, REAL* vect, STRING dest, UINT32 maxLength) {
  if (!dest) return dest;
  if (scUtilityRoom(self, dest) == 0) return nullptr;  // dest is the answer, so it must be a text buffer
  if (!vect || maxLength == 0) return dest;
  if (!scRangeAccessible(vect, 3 * sizeof(REAL), false)) {
    scArgFault();
    return dest;
  }
  CHAR buffer[kScUtilityVectBytes];
  CHAR* p = buffer;
  for (int k = 0; k < 3; ++k) {
    if (k) p = std::strcpy(p, ", ") + 2;
    p = scUtilityFormatReal(p, static_cast<size_t>(buffer + sizeof buffer - p), vect[k]);
  }
  return scUtilityPut(self, buffer, dest, maxLength);
}

// The keyword records. The texts a script hands in are checked here; the
// records themselves are checked by the keyword functions.
bool scUtilityKeyword(scUtilitySelf* self, const CHAR* keyword) {
  return !keyword || scUtilityText(self, keyword);
}

// thePool must be a pool of the host: one its memory manager lists.
bool scUtilityPool(scUtilitySelf* self, Pool* thePool) {
  return scIsHostPool(scUtilityHost(self), thePool) || scArgFault();
}

pKeywordVal scUtilityKvalParse(scUtilitySelf* self, Pool* thePool, STRING command) {
  if (!thePool || !command || !scUtilityPool(self, thePool) || !scUtilityText(self, command)) return nullptr;
  pKeywordVal record = KvalParse(thePool, command);
  mmMarkScriptBlock(record);  // the script's to free
  return record;
}
STRING scUtilityKvalFindStr(scUtilitySelf* self, pKeywordVal pkv, STRING keyword) {
  if (!scUtilityKeyword(self, keyword)) return nullptr;
  return KvalFindStr(scUtilityHost(self), pkv, keyword);
}
STRING scUtilityKvalFind(scUtilitySelf* self, pKeywordVal pkv, STRING keyword) {
  if (!scUtilityKeyword(self, keyword)) return nullptr;
  return KvalFind(scUtilityHost(self), pkv, keyword);
}
BOOL scUtilityKvalFindBool(scUtilitySelf* self, pKeywordVal pkv, STRING keyword, BOOL def) {
  if (!scUtilityKeyword(self, keyword)) return def;
  return KvalFindBool(scUtilityHost(self), pkv, keyword, def);
}
INT32 scUtilityKvalFindInt(scUtilitySelf* self, pKeywordVal pkv, STRING keyword, INT32 def) {
  if (!scUtilityKeyword(self, keyword)) return def;
  return KvalFindInt(scUtilityHost(self), pkv, keyword, def);
}
REAL scUtilityKvalFindReal(scUtilitySelf* self, pKeywordVal pkv, STRING keyword, REAL def) {
  if (!scUtilityKeyword(self, keyword)) return def;
  return KvalFindReal(scUtilityHost(self), pkv, keyword, def);
}
void scUtilityBreak(scUtilitySelf*, INT32) {}
void scUtilityConvertColor(scUtilitySelf*, ctColor*) {}
BOOL scUtilityKvalContinue(scUtilitySelf* self, void* obj, pKeywordVal pkv) {
  return KvalContinue(scUtilityHost(self), obj, pkv);
}
void scUtilityKvalHideTail(scUtilitySelf* self, pKeywordVal pkv) { KvalHideTail(scUtilityHost(self), pkv); }
STRING scUtilityKvalFindTail(scUtilitySelf* self, pKeywordVal pkv, BOOL hidden) {
  return KvalFindTail(scUtilityHost(self), pkv, hidden);
}
pKeywordVal scUtilityKvalAppend(scUtilitySelf* self, pKeywordVal pkv1, STRING cmd) {
  if (!scUtilityKeyword(self, cmd)) return nullptr;
  pKeywordVal record = KvalAppend(scUtilityHost(self), pkv1, cmd);
  mmMarkScriptBlock(record);  // the script's to free
  return record;
}

}  // namespace

const scUtilityMethods* scUtility::Methods() {
  static const scUtilityMethods* table = [] {
    scUtilityMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
#define scUtilitySET(name) m.name = scUtility##name
    scUtilitySET(StrBufNew), scUtilitySET(StrBufNewLen), scUtilitySET(StrBufDelete), scUtilitySET(StrLen);
    scUtilitySET(StrCpy), scUtilitySET(StrCat), scUtilitySET(StrStr), scUtilitySET(StringCompare);
    scUtilitySET(StrCmp), scUtilitySET(StringCompareNoCase), scUtilitySET(StrICmp), scUtilitySET(StrToReal);
    scUtilitySET(StrToInt), scUtilitySET(StrToUint), scUtilitySET(IntToStr), scUtilitySET(UintToStr);
    scUtilitySET(RealToStr), scUtilitySET(BoolToStr), scUtilitySET(Vect3ToStr), scUtilitySET(KvalParse);
    scUtilitySET(KvalFindStr), scUtilitySET(KvalFind), scUtilitySET(KvalFindBool), scUtilitySET(KvalFindInt);
    scUtilitySET(KvalFindReal), scUtilitySET(Break), scUtilitySET(ConvertColor), scUtilitySET(KvalContinue);
    scUtilitySET(KvalHideTail), scUtilitySET(KvalFindTail), scUtilitySET(KvalAppend);
#undef scUtilitySET
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateScUtility(spInstance* host, void** out) {
  return NewScriptModule(host, sizeof(scUtility), scUtility::Methods(), scUtilityNumMethods, out);
}
