// Settings in the shape the engine and its tools read the registry: keys
// under a few root keys, opened or created by path, holding named string and
// 32-bit values. The store is one text file, "settings.reg", in a folder of
// our own in the user's configuration folder ($XDG_CONFIG_HOME/kemra, else
// ~/.config/kemra, created with mode 0700 when first written).
//
// Every call reads the file afresh; every change rewrites it through a
// temporary file and a rename, so a reader never sees half a file. Calls
// from several threads of one process are serialised. Key and value names
// compare without regard to case, as the registry's do.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

#include "platform/win/LastError.h"

// An open key: a 32-bit word. The root keys are predefined; others come from
// RegOpenKeyExA or RegCreateKeyExA and are closed with RegCloseKey.
typedef uint32_t HKEY;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Results of the calls: the system error codes of LastError.h.

// Value types.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;  // a zero-terminated text
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;  // a 32-bit number, little-endian

// Access rights are accepted and not checked: the file belongs to the user.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens the key `subKey` (folders separated by "\"; null or empty is `key`
// itself) below an open key. ERROR_FILE_NOT_FOUND when it does not exist.
// `options` and `access` are not used.
int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* out);
// Opens the key, creating it and every missing key above it first. The
// class, options, access and security record are not used; `disposition`
// (may be null) tells whether the key was new.
int32_t RegCreateKeyExA(HKEY key, const char* subKey, uint32_t reserved, char* keyClass, uint32_t options,
                        uint32_t access, void* security, HKEY* out, uint32_t* disposition);
// Closing a root key does nothing and succeeds.
int32_t RegCloseKey(HKEY key);

// Reads the value `name` (null or empty: the key's unnamed value). `type`,
// `data` and `size` may each be null. With `data`, *size is the buffer's
// size in and the bytes stored out; a buffer too small gives ERROR_MORE_DATA
// and the size needed. A REG_SZ value comes with its terminator.
int32_t RegQueryValueExA(HKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                         uint32_t* size);
// Stores `size` bytes of `data` as the value `name` of the given type,
// replacing any earlier value. A REG_SZ text is kept up to its first zero
// byte; a REG_DWORD value must be 4 bytes.
int32_t RegSetValueExA(HKEY key, const char* name, uint32_t reserved, uint32_t type, const uint8_t* data,
                       uint32_t size);

// Deletes the key `subKey` below an open key with every key and value below
// it. ERROR_FILE_NOT_FOUND when it does not exist; a root key cannot be
// deleted (ERROR_ACCESS_DENIED).
int32_t RegDeleteTreeA(HKEY key, const char* subKey);

namespace platform {

// Makes `folder` (a Linux path) the settings folder instead of the user's
// configuration folder; null or empty goes back to the user's. Tests point
// it at a folder of their own, so they never touch the real settings.
void SetSettingsFolder(const char* folder);
// The Linux path of the settings file in use.
std::string SettingsFilePath();

}  // namespace platform

KEMRA_PLATFORM_API_END
