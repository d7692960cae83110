// Keyword records: parsing a command into pairs, searching them, and the
// continuation ("tail") pair. Layout of a record, from the block's start:
// the pairs (8 bytes each, ended by a pair with a null keyword), then the
// text area that every pair points into.
#include "core/text/scKeywords.h"

#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "core/text/spString.h"

namespace {

constexpr UINT32 kvalPairBytes = sizeof(KeywordVal);

bool KvalIsSpace(CHAR c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

CHAR* KvalSkipSpace(CHAR* p) {
  while (KvalIsSpace(*p)) ++p;
  return p;
}

bool KvalEndsWord(CHAR c) { return c == 0 || c == '=' || c == ';' || KvalIsSpace(c); }

CHAR KvalLower(CHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<CHAR>(c - 'A' + 'a') : c; }

bool KvalSameNoCase(const CHAR* a, const CHAR* b) {
  for (; *a && KvalLower(*a) == KvalLower(*b); ++a, ++b) {
  }
  return KvalLower(*a) == KvalLower(*b);
}

// A record checked against its block: scripts hand in any word as a record,
// so the block must be a live 'Str ' block of this host's heap, and each
// pair and text is checked to lie inside it before it is read.
struct KvalBlock {
  UINT8* base = nullptr;
  UINT32 size = 0;

  // Whether pair i lies inside the block.
  bool HasPair(UINT32 i) const { return (static_cast<uint64_t>(i) + 1) * kvalPairBytes <= size; }
  KeywordVal* Pair(UINT32 i) const { return reinterpret_cast<KeywordVal*>(base) + i; }
  // Whether text is a zero-terminated text inside the block.
  bool HoldsText(const CHAR* text) const {
    const UINT8* p = reinterpret_cast<const UINT8*>(text);
    if (p < base || p >= base + size) return false;
    return std::memchr(p, 0, static_cast<size_t>(base + size - p)) != nullptr;
  }
};

// Raises 17, as the script machine does for a bad address.
bool KvalFault() {
  exTHROW(exErrBadAddress);
  return false;
}

bool KvalOpen(spInstance* host, pKeywordVal pkv, KvalBlock* out) {
  mmSys* mm = host ? host->GetMmSys() : nullptr;
  mmHeap* heap = mm ? mm->heap.get() : nullptr;
  if (!heap || !InHeapSegments(pkv)) return KvalFault();
  mmBlockHeader* h = FindLiveBlock(heap, pkv);
  if (!h || h->tag != kStrTag || (h->flags & mmfObject)) return KvalFault();
  out->base = reinterpret_cast<UINT8*>(pkv);
  out->size = h->size;
  return true;
}

// Visits the pairs in order until visit answers true or the table ends;
// answers the pair visit stopped at, or null. The keyword of each visited
// pair is checked; visit checks a value before it reads it. A table that
// runs past its block, or a text outside it, raises 17.
template <class F>
KeywordVal* KvalWalk(const KvalBlock& b, F&& visit) {
  for (UINT32 i = 0;; ++i) {
    if (!b.HasPair(i)) {
      KvalFault();
      return nullptr;
    }
    KeywordVal* pair = b.Pair(i);
    CHAR* keyword = pair->keyword;
    if (!keyword) return nullptr;
    if (!b.HoldsText(keyword)) {
      KvalFault();
      return nullptr;
    }
    if (visit(pair)) return pair;
  }
}

// The first pair whose keyword equals keyword ignoring case (and, when
// needValue, that has a value); its value checked. Null when none.
KeywordVal* KvalMatch(spInstance* host, pKeywordVal pkv, const CHAR* keyword, bool needValue) {
  if (!pkv || !keyword) return nullptr;
  KvalBlock b;
  if (!KvalOpen(host, pkv, &b)) return nullptr;
  KeywordVal* pair = KvalWalk(
      b, [&](KeywordVal* p) { return KvalSameNoCase(p->keyword, keyword) && (!needValue || p->value); });
  if (pair && pair->value && !b.HoldsText(pair->value)) {
    KvalFault();
    return nullptr;
  }
  return pair;
}

// The first tail pair (keyword beginning with ';', or '#' as well when
// hidden), its value checked; null when none.
KeywordVal* KvalTailPair(const KvalBlock& b, BOOL hidden) {
  KeywordVal* pair = KvalWalk(b, [&](KeywordVal* p) {
    CHAR first = p->keyword.get()[0];
    return first == ';' || (hidden && first == '#');
  });
  if (pair && pair->value && !b.HoldsText(pair->value)) {
    KvalFault();
    return nullptr;
  }
  return pair;
}

// A record that failed to parse goes back to its pool.
pKeywordVal KvalDrop(Pool* pool, void* block) {
  pool->vtbl->ReleaseBlock(pool, block);
  return nullptr;
}

// A block of size bytes (computed wide, so that a huge text cannot wrap it)
// from pool with the text tag; null when it raised.
void* KvalAlloc(Pool* pool, uint64_t size) {
  if (size > mmMaxBlockSize) {
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  return AllocOrRaise(pool, static_cast<UINT32>(size), kStrTag);
}

// Parses the text area in place into the table of pairs (slots of them, the
// last kept for the end pair). False when the command does not parse.
bool KvalParsePairs(KeywordVal* table, UINT32 slots, CHAR* p) {
  for (UINT32 i = 0;; ++i) {
    p = KvalSkipSpace(p);
    if (*p == 0) return true;
    // Only the end pair's slot is left: the table is full. The table is
    // sized by every '=' of the text, so a parse never gets here; the check
    // keeps a pair from ever being written past the table.
    if (i + 1 >= slots) return false;
    KeywordVal* pair = table + i;
    if (*p == ';') {
      pair->keyword = p;
      pair->value = p + 1;
      return true;
    }
    CHAR* keyword = p;
    for (; !KvalEndsWord(*p); ++p) *p = KvalLower(*p);
    if (*p == 0) return false;
    if (*p == '=') {
      *p++ = 0;
    } else {
      *p = 0;
      p = KvalSkipSpace(p + 1);
      if (*p != '=') return false;
      ++p;
    }
    p = KvalSkipSpace(p);
    if (*p == 0 || *p == ';') return false;
    CHAR* value;
    if (*p == '"' || *p == '\'') {
      CHAR quote = *p++;
      value = p;
      for (; *p != quote; ++p) {
        if (*p == 0) return false;
        if (*p == '\\' && *++p == 0) return false;
      }
      *p++ = 0;
    } else {
      value = p;
      while (!KvalEndsWord(*p)) ++p;
      if (*p == ';') {
        // The ';' stays for the tail pair, one character on: over the white
        // space after it, or the rest of the text moves right by one.
        if (KvalIsSpace(p[1]))
          p[1] = ';';
        else
          std::memmove(p + 1, p, std::strlen(p) + 1);
        *p++ = 0;
      } else if (*p != 0) {
        *p++ = 0;
      }
    }
    pair->keyword = keyword;
    pair->value = value;
  }
}

}  // namespace

pKeywordVal KvalParse(Pool* thePool, const CHAR* command) {
  if (!command || !thePool) return nullptr;
  while (KvalIsSpace(*command)) ++command;
  const uint64_t length = std::strlen(command);

  if (*command == ';') {
    // Only a continuation: ("cmd", the text), (the text, the text after the
    // ';'), the end pair, then "cmd" and the text.
    void* block = KvalAlloc(thePool, length + 30);
    if (!block) return nullptr;
    std::memset(block, 0, static_cast<size_t>(length + 30));
    auto* table = static_cast<KeywordVal*>(block);
    CHAR* cmd = reinterpret_cast<CHAR*>(table + 3);
    std::memcpy(cmd, "cmd", 4);
    CHAR* text = cmd + 4;
    std::memcpy(text, command, static_cast<size_t>(length + 1));
    table[0] = {cmd, text};
    table[1] = {text, text + 1};
    return table;
  }

  // Every '=' counts, quoted or not: keywords do not know quotes, so a quoted
  // '=' may still end a keyword, and each pair but "cmd" and the tail takes
  // one '=' of the text. This bounds the pairs; "cmd", the tail and the end
  // pair take the 3 more slots.
  uint64_t equals = 0;
  for (const CHAR* c = command; *c; ++c) equals += *c == '=';
  const uint64_t size = length + 8 * equals + 30;
  void* block = KvalAlloc(thePool, size);
  if (!block) return nullptr;
  std::memset(block, 0, static_cast<size_t>(size));
  auto* table = static_cast<KeywordVal*>(block);
  const UINT32 slots = static_cast<UINT32>(equals + 3);
  CHAR* text = reinterpret_cast<CHAR*>(table + slots);
  std::memcpy(text, "cmd=", 4);
  std::memcpy(text + 4, command, static_cast<size_t>(length + 1));
  if (!KvalParsePairs(table, slots, text)) return KvalDrop(thePool, table);
  return table;
}

CHAR* KvalFind(spInstance* host, pKeywordVal pkv, const CHAR* keyword) {
  KeywordVal* pair = KvalMatch(host, pkv, keyword, false);
  return pair ? pair->value.get() : nullptr;
}

BOOL KvalFindBool(spInstance* host, pKeywordVal pkv, const CHAR* keyword, BOOL def) {
  KeywordVal* pair = KvalMatch(host, pkv, keyword, false);
  const CHAR* value = pair ? pair->value.get() : nullptr;
  if (!value) return def;
  switch (*value) {
    case 'F':
    case 'N':
    case 'f':
    case 'n':
      return FALSE;
    case 'T':
    case 'Y':
    case 't':
    case 'y':
      return TRUE;
    default:
      return def;
  }
}

INT32 KvalFindInt(spInstance* host, pKeywordVal pkv, const CHAR* keyword, INT32 def) {
  KeywordVal* pair = KvalMatch(host, pkv, keyword, true);
  if (!pair) return def;
  // Decimal with an optional sign, wrapping as 32-bit words do.
  const CHAR* p = pair->value;
  while (KvalIsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  UINT32 n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = n * 10u + static_cast<UINT32>(*p - '0');
  return static_cast<INT32>(negative ? 0u - n : n);
}

float KvalFindReal(spInstance* host, pKeywordVal pkv, const CHAR* keyword, float def) {
  KeywordVal* pair = KvalMatch(host, pkv, keyword, true);
  return pair ? DoubleToReal(StrToDoubleC(pair->value)) : def;  // as StrToReal reads, in any locale
}

void KvalHideTail(spInstance* host, pKeywordVal pkv) {
  if (!pkv) return;
  KvalBlock b;
  if (!KvalOpen(host, pkv, &b)) return;
  KeywordVal* pair = KvalWalk(b, [](KeywordVal* p) { return p->keyword.get()[0] == ';'; });
  if (pair) pair->keyword.get()[0] = '#';
}

CHAR* KvalFindTail(spInstance* host, pKeywordVal pkv, BOOL hidden) {
  if (!pkv) return nullptr;
  KvalBlock b;
  if (!KvalOpen(host, pkv, &b)) return nullptr;
  KeywordVal* pair = KvalTailPair(b, hidden);
  return pair ? pair->value.get() : nullptr;
}

pKeywordVal KvalAppend(spInstance* host, pKeywordVal pkv1, const CHAR* cmd) {
  if (!pkv1 || !cmd) return nullptr;
  KvalBlock b;
  if (!KvalOpen(host, pkv1, &b)) return nullptr;
  // Every pointer is checked before anything is copied: the copy moves them
  // by block distances, which only makes sense for texts inside the block.
  UINT32 pairs = 0;
  bool valuesInside = true;
  KvalWalk(b, [&](KeywordVal* p) {
    ++pairs;
    if (p->value && !b.HoldsText(p->value)) valuesInside = false;
    return false;
  });
  if (!valuesInside || !b.HasPair(pairs)) {
    KvalFault();
    return nullptr;
  }
  KeywordVal* tail = KvalTailPair(b, TRUE);
  Pool* pool = host->vtbl->GetPool(host);
  const uint64_t cmdLength = std::strlen(cmd);

  if (tail) {
    // The same layout, the continuation's value extended by ";" and cmd. Its
    // text is the last of the block, so the extension runs into the room
    // added at the end.
    const uint64_t size = uint64_t{b.size} + cmdLength + 1;
    auto* fresh = static_cast<UINT8*>(KvalAlloc(pool, size));
    if (!fresh) return nullptr;
    std::memset(fresh, 0, static_cast<size_t>(size));
    std::memcpy(fresh, b.base, b.size);
    auto* table = reinterpret_cast<KeywordVal*>(fresh);
    auto moved = [&](CHAR* p) {
      return p ? reinterpret_cast<CHAR*>(fresh + (reinterpret_cast<UINT8*>(p) - b.base)) : nullptr;
    };
    for (UINT32 i = 0; i < pairs; ++i) table[i] = {moved(table[i].keyword), moved(table[i].value)};
    CHAR* value = table[tail - b.Pair(0)].value;
    if (!value) return table;
    CHAR* end = value + std::strlen(value);
    // The value ends inside the old block, so ";" and cmd fit in the room
    // added, up to the new block's end.
    *end = ';';
    std::memcpy(end + 1, cmd, static_cast<size_t>(cmdLength + 1));
    return table;
  }

  // No continuation: the pairs, then a new tail pair, the end pair and the
  // old text area (from the old end pair on) one pair further; ";" and cmd
  // after the old block's bytes.
  const uint64_t size = uint64_t{b.size} + cmdLength + 10;
  auto* fresh = static_cast<UINT8*>(KvalAlloc(pool, size));
  if (!fresh) return nullptr;
  std::memset(fresh, 0, static_cast<size_t>(size));
  const UINT32 tableBytes = pairs * kvalPairBytes;
  std::memcpy(fresh, b.base, tableBytes);
  std::memcpy(fresh + tableBytes + kvalPairBytes, b.base + tableBytes, b.size - tableBytes);
  auto moved = [&](CHAR* p) -> CHAR* {
    if (!p) return nullptr;
    UINT32 offset = static_cast<UINT32>(reinterpret_cast<UINT8*>(p) - b.base);
    return reinterpret_cast<CHAR*>(fresh + offset + (offset >= tableBytes ? kvalPairBytes : 0));
  };
  auto* table = reinterpret_cast<KeywordVal*>(fresh);
  for (UINT32 i = 0; i < pairs; ++i) table[i] = {moved(table[i].keyword), moved(table[i].value)};
  CHAR* semicolon = reinterpret_cast<CHAR*>(fresh + b.size + kvalPairBytes);
  *semicolon = ';';
  std::memcpy(semicolon + 1, cmd, static_cast<size_t>(cmdLength + 1));
  table[pairs] = {semicolon, semicolon + 1};
  table[pairs + 1] = {nullptr, nullptr};
  return table;
}

BOOL KvalCheck(spInstance* host, pKeywordVal pkv) {
  KvalBlock b;
  return KvalOpen(host, pkv, &b) ? TRUE : FALSE;
}
