// What tests put in place of the machine around the tool: the program's
// strings, the connected state, the calendar, a settings key the store
// refuses, and, for a child process a test starts, its program folder. Each
// call changes only this process; null or 0 goes back to the machine's own.
//
// A child reads two of them from its environment: KEMRA_PROGRAM_FOLDER (a
// Linux folder) makes GetModuleFileNameA answer the program's file name in
// that folder, and KEMRA_INTERNET_STATE ("connected" or "disconnected")
// stands for the connected state until a call sets one.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

namespace platform {

// Makes LoadStringA answer `text` for the program's string `id` instead of
// its string table's (null: the table's again). Tests point the program's
// addresses at servers of their own this way.
void SetProgramString(uint32_t id, const char* text);

// Makes InternetQueryOptionA answer `state` (INTERNET_STATE_CONNECTED or
// INTERNET_STATE_DISCONNECTED) instead of the machine's own; 0 goes back to
// the machine's.
void SetConnectedState(uint32_t state);
// The state set (or read from the environment); 0 for none.
uint32_t ForcedConnectedState();

// Makes SecondsSince1970 answer `seconds` until it is set again;
// ClearFakeCalendar goes back to the real clock.
void SetFakeCalendar(uint32_t seconds);
void ClearFakeCalendar();

// Makes RegCreateKeyExA refuse (ERROR_ACCESS_DENIED) to create or open the
// key at `path` ("HKEY_CLASSES_ROOT\\Kemra.Model") and every key below it, as
// a store whose key is locked would; null refuses none again.
void RefuseSettingsKey(const char* path);

}  // namespace platform

KEMRA_PLATFORM_API_END
