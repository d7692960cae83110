// Text between UTF-16 and the ANSI code page, Windows-1252 (CP_ACP is
// 1252): bytes 0x00 to 0x7F and 0xA0 to 0xFF are the characters of the
// same number; 0x80 to 0x9F hold the euro sign, typographic quotes, dashes
// and the other characters of the 1252 table, and five of them (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) hold none.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_1252 = 1252;

// Converts `wideCount` UTF-16 units (-1: up to and with the terminating
// zero) into the code page: a character the page lacks becomes the
// default character (`defaultChar`'s first byte, '?' when null) and sets
// *usedDefault (when given) nonzero. With `outSize` 0 only the bytes needed
// are answered; otherwise the bytes written, or 0 with last error
// ERROR_INSUFFICIENT_BUFFER when they do not fit (what fits is written).
// 0 with ERROR_INVALID_PARAMETER for another code page, a null text or a
// negative size other than -1. `flags` are not used.
int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* wide, int32_t wideCount,
                            char* out, int32_t outSize, const char* defaultChar, int32_t* usedDefault);
// Converts `count` bytes of the code page (-1: up to and with the
// terminating zero) into UTF-16 units, the same way round; a byte of the
// page's five empty places becomes the unit of its own number. With
// `outCount` 0 only the units needed are answered.
int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int32_t count, char16_t* out,
                            int32_t outCount);

namespace platform {

// The UTF-16 unit of a code page 1252 byte.
char16_t Cp1252ToWide(uint8_t byte);
// The 1252 byte of a UTF-16 unit; false when the page lacks it.
bool WideToCp1252(char16_t unit, uint8_t* out);

}  // namespace platform

KEMRA_PLATFORM_API_END
