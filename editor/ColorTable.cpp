// The colour table's settings form and the views' window background.
#include "editor/ColorTable.h"

#include <cstdio>
#include <string>

#include "platform/win/Registry.h"
#include "platform/win/WindowTree.h"

namespace {

// The stored values of one look, named by prefix ("" for the screen, "Pr"
// for printing) and entry number.
std::string Name(const char* prefix, const char* value, size_t entry) {
  // The number is not padded: prefix "Pr", value "ForeClr" and entry 12 give "PrForeClr12".
  return std::string(prefix) + value + std::to_string(entry);
}

// A 32-bit value of the section: false when it is missing.
bool Read(HKEY key, const std::string& name, bool& present, uint32_t& value) {
  uint32_t type = 0, size = sizeof value;
  uint32_t data = 0;
  const int32_t status =
      RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<uint8_t*>(&data), &size);
  // A value too large for the buffer still counts as present, though it is not read.
  // LoadColourTable can so tell a bad value, which keeps its default, from a missing one, which
  // ends the run.
  present = status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  value = data;
  return true;
}

bool IsFlag(uint32_t value) { return value <= 1; }
// The comparison is unsigned, so a stored 0xFFFFFFFF is refused rather than becoming style -1 in
// the cast.
bool IsStyle(uint32_t value) { return value <= static_cast<uint32_t>(kStyleItalic); }

// One look read over its defaults: each value that is missing, of another
// type or out of range keeps the default.
void ReadLook(HKEY key, const char* prefix, size_t entry, CSourceColour::Look& look) {
  // Required by Read but not used here: a missing value and a bad one both leave the look as it
  // was.
  bool present = false;
  uint32_t value = 0;
  if (Read(key, Name(prefix, "ForeDef", entry), present, value) && IsFlag(value)) look.foreSet = value != 0;
  if (Read(key, Name(prefix, "ForeClr", entry), present, value) && IsColourValue(value)) look.fore = value;
  if (Read(key, Name(prefix, "BackDef", entry), present, value) && IsFlag(value)) look.backSet = value != 0;
  if (Read(key, Name(prefix, "BackClr", entry), present, value) && IsColourValue(value)) look.back = value;
  if (Read(key, Name(prefix, "StyleDef", entry), present, value) && IsFlag(value)) look.styleSet = value != 0;
  if (Read(key, Name(prefix, "Style", entry), present, value) && IsStyle(value))
    look.style = static_cast<int32_t>(value);
}

void Write(HKEY key, const std::string& name, uint32_t value) {
  RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

void WriteLook(HKEY key, const char* prefix, size_t entry, const CSourceColour::Look& look) {
  Write(key, Name(prefix, "ForeDef", entry), look.foreSet ? 1 : 0);
  Write(key, Name(prefix, "ForeClr", entry), look.fore);
  Write(key, Name(prefix, "BackDef", entry), look.backSet ? 1 : 0);
  Write(key, Name(prefix, "BackClr", entry), look.back);
  Write(key, Name(prefix, "StyleDef", entry), look.styleSet ? 1 : 0);
  Write(key, Name(prefix, "Style", entry), static_cast<uint32_t>(look.style));
}

// The solid brush is owned here and exists only for a plain RGB colour; it stays 0 while a system
// colour is chosen.
struct Background {
  COLORREF colour = kSystemWindowColour;
  HBRUSH solid = 0;
};
Background& TheBackground() {
  static Background background;
  return background;
}

}  // namespace

bool IsColourValue(uint32_t value) {
  // With the flag masked off, the rest must be a system colour index: kSystemWindowColour leaves
  // COLOR_WINDOW, 5, which is within the limit of COLOR_INFOBK, 24.
  if ((value & kSourceSystemColour) != 0)
    return (value & ~kSourceSystemColour) <= static_cast<uint32_t>(COLOR_INFOBK);
  return value <= 0xFFFFFF;
}

size_t LoadColourTable(CWinApp& app) {
  std::vector<CSourceColour>& table = CSourceViewMfc::ColourTable();
  // The defaults of the entries the component knows; later entries are unset.
  const std::vector<CSourceColour> kept = table;
  // The defaults can only be had by resetting the shared table, so its contents are set aside and
  // put back. The early returns below then leave the table as it was.
  CSourceViewMfc::ResetColourTable();
  const std::vector<CSourceColour> defaults = table;
  table = kept;
  HKEY app_key = app.GetAppRegistryKey();
  if (!app_key) return 0;
  HKEY key = 0;
  const int32_t opened = RegOpenKeyExA(app_key, kTokenInfoSection, 0, KEY_READ, &key);
  // The section's handle stays valid without its parent, so the parent is closed before the result
  // is checked.
  RegCloseKey(app_key);
  if (opened != ERROR_SUCCESS) return 0;
  size_t entry = 0;
  for (; entry < kMaxStoredColourEntries; ++entry) {
    bool present = false, all = true;
    uint32_t ignored = 0;
    for (const char* name : {"ForeDef", "BackDef", "StyleDef"}) {
      // Only presence matters, and only the screen names are asked for; missing printing values do
      // not end the run.
      Read(key, Name("", name, entry), present, ignored);
      all = all && present;
    }
    if (!all) break;
    // Starts from the default and not from the table's current entry, so a value that cannot be
    // read falls back to the default.
    CSourceColour colour = entry < defaults.size() ? defaults[entry] : CSourceColour{};
    ReadLook(key, "", entry, colour.screen);
    ReadLook(key, "Pr", entry, colour.print);
    if (table.size() <= entry) table.resize(entry + 1);
    table[entry] = colour;
  }
  RegCloseKey(key);
  // The index where the run ended is also the number of entries read. Table entries from there on
  // keep what they held before the call.
  return entry;
}

void SaveColourTable(CWinApp& app) {
  const HKEY key = app.GetSectionKey(kTokenInfoSection);
  if (!key) return;
  const std::vector<CSourceColour>& table = CSourceViewMfc::ColourTable();
  for (size_t entry = 0; entry < table.size(); ++entry) {
    WriteLook(key, "", entry, table[entry].screen);
    WriteLook(key, "Pr", entry, table[entry].print);
  }
  RegCloseKey(key);
}

void GiveFirstRunColours() {
  std::vector<CSourceColour>& table = CSourceViewMfc::ColourTable();
  // A table that is already long enough is left alone, so colours loaded for the two classes below
  // are not overwritten.
  if (table.size() >= kEditorColourEntries) return;
  table.resize(kEditorColourEntries);
  table[kTokenClassEngineType].screen.foreSet = true;
  // A COLORREF keeps red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
  table[kTokenClassEngineType].screen.fore = kEngineTypeColour;
  table[kTokenClassHtmlTag].screen.foreSet = true;
  table[kTokenClassHtmlTag].screen.fore = kHtmlTagColour;
}

COLORREF GetWindowBackground() { return TheBackground().colour; }

void SetWindowBackground(COLORREF colour) {
  Background& background = TheBackground();
  // A handle given out earlier by GetWindowBackgroundBrush may be this brush, so it must not be
  // used after this call.
  if (background.solid) DeleteObject(background.solid);
  background.solid = 0;
  background.colour = colour;
  if ((colour & kSourceSystemColour) == 0) background.solid = CreateSolidBrush(colour);
}

HBRUSH GetWindowBackgroundBrush() {
  const Background& background = TheBackground();
  if (background.solid) return background.solid;
  // The low byte is the system colour index. Callers must not delete either kind of brush: this
  // one belongs to the system, the solid one to the record above.
  return GetSysColorBrush(static_cast<int32_t>(background.colour & 0xFF));
}
