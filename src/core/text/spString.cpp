// The byte, string, number, version and URL functions. Engine words are
// 32-bit: every accumulation wraps (or saturates) in unsigned 32-bit
// arithmetic, never in a wider or signed type that could overflow.
#include "core/text/spString.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

CHAR LowerAscii(CHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<CHAR>(c - 'A' + 'a') : c; }

// The C library's folding; the byte goes in unsigned, as tolower requires.
int LowerLocale(CHAR c) { return std::tolower(static_cast<unsigned char>(c)); }

bool InSet(CHAR c, const CHAR* set) { return c != 0 && FindChar(set, c) != nullptr; }

// Whether text begins with part (exact case); stops at text's terminator.
bool StartsWith(const CHAR* text, const CHAR* part) {
  while (*part)
    if (*text++ != *part++) return false;
  return true;
}

// The conversion of a 32-bit C library: blanks, a sign, digits of the base
// (after an optional "0x" in base 16). The magnitude is kept saturated just
// above 32 bits so that out-of-range values can be told.
struct Magnitude {
  UINT32 value;
  bool overflow;
  bool negative;
};
Magnitude ReadMagnitude(const CHAR* text, INT32 base) {
  Magnitude m{0, false, false};
  const CHAR* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '-' || *p == '+') m.negative = *p++ == '-';
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
  for (INT32 d; (d = HexDigit(*p)) >= 0 && d < base; ++p) {
    if (m.value > (0xFFFFFFFFu - static_cast<UINT32>(d)) / static_cast<UINT32>(base)) m.overflow = true;
    m.value = m.value * static_cast<UINT32>(base) + static_cast<UINT32>(d);
  }
  return m;
}
INT32 BaseOf(const CHAR* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10; }

}  // namespace

INT32 HexDigit(CHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void MemFill(void* buffer, INT32 n, INT32 byte) {
  UINT8* p = static_cast<UINT8*>(buffer);
  for (INT32 i = 0; i < n; ++i) p[i] = static_cast<UINT8>(byte);
}

void MemCopy(void* destination, const void* source, INT32 n) {
  UINT8* d = static_cast<UINT8*>(destination);
  const UINT8* s = static_cast<const UINT8*>(source);
  for (INT32 i = 0; i < n; ++i) d[i] = s[i];
}

INT32 MemCompare(const void* a, const void* b, INT32 n) {
  const INT8* p = static_cast<const INT8*>(a);
  const INT8* q = static_cast<const INT8*>(b);
  for (INT32 i = 0; i < n; ++i)
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  return 0;
}

CHAR* StrCopy(CHAR* destination, const CHAR* source) {
  CHAR* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

CHAR* StrAppend(CHAR* destination, const CHAR* text) {
  CHAR* d = destination + StrLength(destination);
  while ((*d = *text++) != 0) ++d;
  return d;
}

INT32 StrLength(const CHAR* text) {
  INT32 n = 0;
  while (text[n]) ++n;
  return n;
}

CHAR* FindChar(const CHAR* text, CHAR c) {
  if (c == 0) return nullptr;
  for (; *text; ++text)
    if (*text == c) return const_cast<CHAR*>(text);
  return nullptr;
}

CHAR* FindLastChar(const CHAR* text, CHAR c) {
  const CHAR* last = nullptr;
  if (c == 0) return nullptr;
  for (; *text; ++text)
    if (*text == c) last = text;
  return const_cast<CHAR*>(last);
}

CHAR* FindSubstring(const CHAR* text, const CHAR* part) {
  for (; *text; ++text) {
    INT32 i = 0;
    while (part[i] && text[i] == part[i]) ++i;
    if (!part[i]) return const_cast<CHAR*>(text);
  }
  return nullptr;
}

CHAR ToUpperAscii(CHAR c) { return c >= 'a' && c <= 'z' ? static_cast<CHAR>(c - 'a' + 'A') : c; }

INT32 CompareNoCase(const CHAR* a, const CHAR* b) { return CompareNoCaseN(a, b, 0x7FFFFFFF); }

INT32 CompareNoCaseN(const CHAR* a, const CHAR* b, INT32 n) {
  for (INT32 i = 0; i < n; ++i) {
    INT8 x = static_cast<INT8>(LowerAscii(a[i]));
    INT8 y = static_cast<INT8>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

INT32 StrCmpNoCase(const CHAR* a, const CHAR* b) { return StrCmpNoCaseN(a, b, 0x7FFFFFFF); }

INT32 StrCmpNoCaseN(const CHAR* a, const CHAR* b, INT32 n) {
  for (INT32 i = 0; i < n; ++i) {
    int x = LowerLocale(a[i]);
    int y = LowerLocale(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

void StrCatFit(CHAR* destination, INT32 size, const CHAR* text) {
  if (size <= 0) return;
  INT32 length = StrLength(text);
  INT32 keep = size - length - 1;
  if (keep < 0) {
    // The text alone does not fit: callers never ask this; keep its start.
    MemCopy(destination, text, size - 1);
    destination[size - 1] = 0;
    return;
  }
  if (StrLength(destination) > keep) destination[keep] = 0;
  StrAppend(destination, text);
}

void StrTrimChars(CHAR* text, const CHAR* set) {
  INT32 start = 0;
  while (InSet(text[start], set)) ++start;
  INT32 end = start + StrLength(text + start);
  while (end > start && InSet(text[end - 1], set)) --end;
  MemCopy(text, text + start, end - start);
  text[end - start] = 0;
}

BOOL StrStripAffixes(CHAR* text, const CHAR* prefix, const CHAR* suffix) {
  BOOL result = TRUE;
  if (prefix && *prefix) {
    INT32 n = StrLength(prefix);
    if (StartsWith(text, prefix)) {
      MemCopy(text, text + n, StrLength(text + n) + 1);
    } else {
      result = FALSE;
    }
  }
  if (suffix && *suffix) {
    INT32 n = StrLength(suffix);
    INT32 length = StrLength(text);
    if (length < n || !StartsWith(text + length - n, suffix)) return FALSE;
    text[length - n] = 0;
  }
  return result;
}

INT32 ParseDecimal(const CHAR* text) {
  bool negative = *text == '-';
  if (negative) ++text;
  UINT32 v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10u + static_cast<UINT32>(*text - '0');
  return static_cast<INT32>(negative ? 0u - v : v);
}

UINT32 ParseHex(const CHAR* text) {
  UINT32 v = 0;
  for (INT32 d; (d = HexDigit(*text)) >= 0; ++text) v = v << 4 | static_cast<UINT32>(d);
  return v;
}

INT32 ParseInt(const CHAR* text) {
  Magnitude m = ReadMagnitude(text, BaseOf(text));
  if (m.negative) {
    if (m.overflow || m.value > 0x80000000u) return INT32_MIN;
    return static_cast<INT32>(0u - m.value);
  }
  if (m.overflow || m.value > 0x7FFFFFFFu) return INT32_MAX;
  return static_cast<INT32>(m.value);
}

UINT32 ParseUint(const CHAR* text) {
  Magnitude m = ReadMagnitude(text, BaseOf(text));
  if (m.overflow) return 0xFFFFFFFFu;
  return m.negative ? 0u - m.value : m.value;
}

void FormatDecimal(INT32 value, CHAR* out) {
  UINT32 v = static_cast<UINT32>(value);
  if (value < 0) {
    *out++ = '-';
    v = 0u - v;
  }
  UintToStrBase(v, out, 10);
}

void UintToStrBase(UINT32 value, CHAR* out, INT32 base) {
  static const CHAR kDigits[] = "0123456789ABCDEF";
  if (base < 2 || base > 16) return;
  CHAR reversed[33];  // 32 binary digits at most
  INT32 n = 0;
  do {
    reversed[n++] = kDigits[value % static_cast<UINT32>(base)];
    value /= static_cast<UINT32>(base);
  } while (value);
  while (n > 0) *out++ = reversed[--n];
  *out = 0;
}

INT32 CompareVersions(const CHAR* a, const CHAR* b) {
  constexpr INT32 kMaxText = 39;
  CHAR text[2][kMaxText + 1];
  INT32 fields[2][4] = {};
  const CHAR* source[2] = {a, b};
  for (INT32 t = 0; t < 2; ++t) {
    INT32 n = 0;
    while (n < kMaxText && source[t][n]) ++n;
    MemCopy(text[t], source[t], n);
    text[t][n] = 0;
    const CHAR* p = text[t];
    for (INT32 f = 0; f < 4 && p; ++f) {
      fields[t][f] = ParseDecimal(p);
      p = FindChar(p, '.');
      if (p) ++p;
    }
  }
  for (INT32 f = 0; f < 4; ++f) {
    // The difference of two 32-bit fields can pass the 32-bit range: keep its sign.
    int64_t d = static_cast<int64_t>(fields[0][f]) - fields[1][f];
    if (d != 0) return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<INT32>(d);
  }
  return 0;
}

void UnescapeUrl(const CHAR* text, CHAR* out, INT32 size) {
  if (size <= 0) return;
  bool query = false;
  CHAR* last = out + size - 1;  // room for the terminator
  while (*text && out < last) {
    CHAR c = *text++;
    if (c == '\\') {
      c = '/';
    } else if (c == '?') {
      query = true;
    } else if (c == '+' && query) {
      c = ' ';
    } else if (c == '%') {
      UINT32 v = 0;
      for (INT32 i = 0, d; i < 2 && (d = HexDigit(*text)) >= 0; ++i, ++text)
        v = v << 4 | static_cast<UINT32>(d);
      c = static_cast<CHAR>(v);
    }
    *out++ = c;
  }
  *out = 0;
}

BOOL EscapeUrl(const CHAR* text, CHAR* out, INT32 size, BOOL afterQuery) {
  static const CHAR kHex[] = "0123456789abcdef";
  if (size <= 0) return FALSE;
  INT32 used = 0;
  for (; *text; ++text) {
    UINT8 c = static_cast<UINT8>(*text);
    CHAR piece[3];
    INT32 n = 1;
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c >= 0x21 && c <= 0x24) || (c >= 0x26 && c <= 0x2F) || c == 0x3A || c == 0x3B || c == 0x3D ||
                c == 0x40 || c == 0x5F || c == '?';
    if (c == '?') afterQuery = TRUE;
    if (kept) {
      piece[0] = static_cast<CHAR>(c);
    } else if (c == ' ' && afterQuery) {
      piece[0] = '+';
    } else {
      piece[0] = '%';
      piece[1] = kHex[c >> 4];
      piece[2] = kHex[c & 15];
      n = 3;
    }
    if (used + n > size - 1) {
      out[used] = 0;
      return FALSE;
    }
    MemCopy(out + used, piece, n);
    used += n;
  }
  out[used] = 0;
  return TRUE;
}

INT32 CountMatchingHostLabels(const CHAR* a, const CHAR* b) {
  INT32 la = 0, lb = 0;
  while (a[la] && a[la] != '/') ++la;
  while (b[lb] && b[lb] != '/') ++lb;
  // Walk back over the common tail; a label counts once the walk has taken
  // all of it and, in both names, a dot or the start lies just before.
  INT32 count = 0;
  for (INT32 k = 1; k <= la && k <= lb && a[la - k] == b[lb - k]; ++k) {
    if (a[la - k] == '.') continue;
    bool wholeInA = la - k == 0 || a[la - k - 1] == '.';
    bool wholeInB = lb - k == 0 || b[lb - k - 1] == '.';
    if (wholeInA && wholeInB) ++count;
  }
  return count;
}

namespace {

// Whether an out-of-range number (the digits and exponent from p to end,
// sign and "0x" already passed) was too large rather than too small. Out of
// range lies hundreds of decades from 1, so where the first non-zero digit
// stands, moved by the exponent, tells the two apart.
bool StrNumberTooLarge(const CHAR* p, const CHAR* end, bool hex) {
  int64_t magnitude = 0;  // integer digits from the first non-zero one, or minus the leading fraction zeros
  bool point = false, nonZero = false;
  const CHAR exponentMark = hex ? 'p' : 'e';
  for (; p < end && (*p | 0x20) != exponentMark; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!point) {
      if (nonZero || *p != '0') {
        nonZero = true;
        ++magnitude;
      }
    } else if (!nonZero) {
      if (*p != '0')
        nonZero = true;
      else
        --magnitude;
    }
  }
  int64_t exponent = 0;
  bool negative = false;
  if (p < end) {
    ++p;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
  }
  return (hex ? 4 * magnitude : magnitude) + (negative ? -exponent : exponent) > 0;
}

}  // namespace

// The C library's text-to-double in the C locale: white space, a sign, then
// a decimal number, a hexadecimal one after "0x", inf, infinity or nan; 0
// when none begins the text. Out of range it answers HUGE_VAL or 0 as C does.
double StrToDoubleC(const CHAR* text) {
  const CHAR* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p == '-' || *p == '+') return 0;  // from_chars would take a second sign
  const CHAR* end = p + std::strlen(p);
  double d = 0;
  bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && p[2] != '-';
  std::from_chars_result r{p, std::errc::invalid_argument};
  if (hex) r = std::from_chars(p + 2, end, d, std::chars_format::hex);
  if (r.ec == std::errc::invalid_argument) {
    hex = false;  // "0x" with no hexadecimal number after it reads as 0
    r = std::from_chars(p, end, d, std::chars_format::general);
  }
  if (r.ec == std::errc::invalid_argument) return 0;
  if (r.ec == std::errc::result_out_of_range)
    d = StrNumberTooLarge(hex ? p + 2 : p, r.ptr, hex) ? HUGE_VAL : 0.0;
  return negative ? -d : d;
}

// A double rounded to REAL; from half a unit above the largest REAL on, the
// rounding gives infinity (C++ leaves that conversion undefined).
REAL DoubleToReal(double d) {
  if (std::fabs(d) >= 0x1.ffffffp127) return std::copysign(std::numeric_limits<REAL>::infinity(), d);
  return static_cast<REAL>(d);
}
