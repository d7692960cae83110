// Windows-1252 conversions (CodePages.h).
#include "platform/win/CodePages.h"

#include <cstddef>

#include "platform/win/LastError.h"

namespace platform {
namespace {

// The characters of bytes 0x80 to 0x9F; an empty place holds its own number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Both numbers mean the one page served here; the two converters refuse the rest before touching
// their buffers.
bool KnownCodePage(uint32_t codePage) { return codePage == CP_ACP || codePage == CP_1252; }

}  // namespace

// 0x80 is the first table place, so byte 0x99 reads index 25 and gives 0x2122. A byte outside the
// table's range is its own unit.
char16_t Cp1252ToWide(uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte; }

// On false *out is left untouched; WideToAnsi in Com.cpp relies on this to keep its preset '?'.
bool WideToCp1252(char16_t unit, uint8_t* out) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *out = static_cast<uint8_t>(unit);
    return true;
  }
  // The index is the byte less 0x80: 0x20AC is found at 0 and gives 0x80, 0x0178 at 31 and gives
  // 0x9F.
  for (uint8_t i = 0; i < 32; ++i)
    if (kCp1252High[i] == unit && unit > 0xFF) {  // the empty places are not characters of the page
      *out = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  return false;
}

}  // namespace platform

int32_t WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* wide, int32_t wideCount, char* out,
                            int32_t outSize, const char* defaultChar, int32_t* usedDefault) {
  if (!platform::KnownCodePage(codePage) || !wide || wideCount < -1 || wideCount == 0 || outSize < 0 ||
      (outSize > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With an explicit count the units are taken as they are: zeros inside are converted and no
  // terminator is added.
  std::size_t count = static_cast<std::size_t>(wideCount);
  if (wideCount == -1) {
    count = 0;
    while (wide[count] != 0) ++count;
    ++count;  // the terminating zero
  }
  if (usedDefault) *usedDefault = 0;
  const char fallback = defaultChar ? defaultChar[0] : '?';
  // A size query returns before the loop, so *usedDefault stays 0 even if a character would need
  // the default.
  if (outSize == 0) return static_cast<int32_t>(count);  // one byte per unit in a single-byte page
  for (std::size_t i = 0; i < count; ++i) {
    // Tested before each write: three units into two bytes write two, then fail with 0.
    if (i >= static_cast<std::size_t>(outSize)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    uint8_t byte;
    if (!platform::WideToCp1252(wide[i], &byte)) {
      byte = static_cast<uint8_t>(fallback);
      if (usedDefault) *usedDefault = 1;
    }
    out[i] = static_cast<char>(byte);
  }
  return static_cast<int32_t>(count);
}

int32_t MultiByteToWideChar(uint32_t codePage, uint32_t, const char* text, int32_t count, char16_t* out,
                            int32_t outCount) {
  if (!platform::KnownCodePage(codePage) || !text || count < -1 || count == 0 || outCount < 0 ||
      (outCount > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = static_cast<std::size_t>(count);
  if (count == -1) {
    n = 0;
    while (text[n] != 0) ++n;
    ++n;
  }
  // Each byte gives exactly one unit, so the byte count is also the answer in units.
  if (outCount == 0) return static_cast<int32_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= static_cast<std::size_t>(outCount)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    out[i] = platform::Cp1252ToWide(static_cast<uint8_t>(text[i]));
  }
  return static_cast<int32_t>(n);
}
