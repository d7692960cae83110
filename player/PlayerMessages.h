// The player's message boxes and the maker's page: texts from the core
// library's string table, every box captioned with string 64 and owned by
// no window.
#pragma once

#include "generic/Types.h"

constexpr UINT32 kPlayerMakerPageString = 17;  // the maker's web page
constexpr UINT32 kPlayerTitleString = 64;      // "Kemra Player", every message box's caption

// String `id` of the core library (cut to size - 1 bytes); answers its
// length, 0 when it is missing.
INT32 PlayerLoadString(UINT32 id, CHAR* buffer, INT32 size);
struct spInstance;
// The script system module's Navigate of the host (PlayerScript.cpp): the
// URL resolved against the base, then the page's navigation.
void PlayerScriptNavigate(spInstance* host, const CHAR* url, const CHAR* target);

// A message box with the text and an OK button.
void ShowMessage(const CHAR* text);
// The same with string `id` as the text; nothing when the string is missing.
void ShowMessageById(UINT32 id);
