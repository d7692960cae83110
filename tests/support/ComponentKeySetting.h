#pragma once

#include <cstdint>
#include <cstring>

#include "platform/win/Registry.h"

// Names `hex` (64 hex digits, or any text a test wants the reader to
// refuse) as the components' public key in the current settings store, as a
// site that signs its own libraries would. False when the store refuses it.
inline bool WriteComponentKeySetting(const char* hex) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Components", 0, nullptr, 0,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool written = RegSetValueExA(key, "PublicKey", 0, REG_SZ, reinterpret_cast<const uint8_t*>(hex),
                                      static_cast<uint32_t>(std::strlen(hex) + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}
