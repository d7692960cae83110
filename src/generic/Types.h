// The engine's word types. Engine data is laid out in 4-byte words as on the
// 32-bit machines the formats were made for: these names keep that width
// explicit wherever engine code reads or writes such data.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t BOOL;  // 4 bytes in every engine structure
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef float REAL;  // the engine's REAL is single precision
typedef char CHAR;
typedef char* STRING;
typedef void* pVOID;
typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// A class or interface identifier, 16 bytes as COM lays it out.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// {00000000-0000-0000-C000-000000000046}
constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A four-character code whose bytes in memory read as the four letters
// (allocation tags, chunk magics): 'Pool' is stored as 'P','o','o','l'.
constexpr uint32_t FourCC(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}
