// The script editor's colour table in the settings (section "TokenInfo" of
// its key) and the one window background of every source view.
#pragma once

#include <cstddef>
#include <vector>

#include "editor/component/SourceViewMfc.h"
#include "platform/mfc/WinApp.h"

constexpr const char* kTokenInfoSection = "TokenInfo";
// At most this many entries are read back: a longer run of stored entries
// is a damaged or hostile settings file.
constexpr size_t kMaxStoredColourEntries = 256;
// The editor's token classes reach 34; a shorter table takes the first-run colours.
constexpr size_t kEditorColourEntries = 35;
constexpr int32_t kTokenClassEngineType = 32;
constexpr int32_t kTokenClassHtmlTag = 33;
constexpr COLORREF kEngineTypeColour = 0x0000FF;
constexpr COLORREF kHtmlTagColour = 0xFF0000;
// System colour choices: the window colour and the window-text colour.
constexpr COLORREF kSystemWindowColour = kSourceSystemColour | COLOR_WINDOW;
constexpr COLORREF kSystemTextColour = kSourceSystemColour | COLOR_WINDOWTEXT;

// Reads the stored entries over the component's table, from entry 0 until
// the first entry without its "ForeDef", "BackDef" or "StyleDef" value. A
// value of the wrong type or out of range leaves the entry's default.
// Answers the number of entries read.
size_t LoadColourTable(CWinApp& app);
// Writes every entry of the component's table, screen then print values.
void SaveColourTable(CWinApp& app);
// A table shorter than 35 entries grows to 35, engine type names red and
// HTML tags blue.
void GiveFirstRunColours();

// The window background: kSystemWindowColour (or another system colour)
// for the system's brush, else a colour whose solid brush the views fill with.
COLORREF GetWindowBackground();
void SetWindowBackground(COLORREF colour);
HBRUSH GetWindowBackgroundBrush();

// A colour value the table can hold: an RGB colour or a system colour index.
bool IsColourValue(uint32_t value);
