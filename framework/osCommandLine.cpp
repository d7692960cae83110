// The command-line text into its items, and the text another copy hands
// over.
#include "framework/osCommandLine.h"

#include <strings.h>

#include <cstring>

#include "platform/win/GlobalMemory.h"

// Splits a command line into one setting or into paths and switches, and copies a handed-over line
// for FreeHandedOverLine to free.
CommandLineItems SplitCommandLine(const char* line) {
  CommandLineItems items;
  if (!line) return items;
  // One '=' anywhere, even inside quotes, makes the whole line a setting: a=b gives a, NUL, b and
  // settingLength 4.
  if (const char* eq = std::strchr(line, '=')) {
    items.isSetting = true;
    items.settingLength = static_cast<unsigned>(std::strlen(line) + 1);
    items.setting.assign(line, static_cast<size_t>(eq - line));
    items.setting += '\0';
    items.setting += eq + 1;
    return items;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* p = line;
  for (;;) {
    while (blank(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    if (*p == '"') {
      start = ++p;
      while (*p && *p != '"') ++p;
    } else {
      while (*p && !blank(*p)) ++p;
    }
    std::string item(start, static_cast<size_t>(p - start));
    // Steps over the closing quote or blank, but not past the final NUL.
    if (*p) ++p;
    // Empty quotes give no item, so item[0] below is a real character.
    if (item.empty()) continue;
    (item[0] == '/' ? items.switches : items.paths).push_back(item);
  }
  return items;
}

bool CommandLineHasSwitch(const char* line, const char* name) {
  if (!line || !name) return false;
  const size_t n = std::strlen(name);
  // The name must end the line: /a /b has the switch b but not a.
  for (const char* p = std::strchr(line, '/'); p; p = std::strchr(p + 1, '/'))
    if (std::strlen(p + 1) == n && strncasecmp(p + 1, name, n) == 0) return true;
  return false;
}

char* CopyHandedOverLine(const void* data, unsigned cbData) {
  if (cbData == 0 || !data) return nullptr;
  auto* copy = static_cast<char*>(GlobalLock(GlobalAlloc(GMEM_FIXED, static_cast<size_t>(cbData) + 1)));
  if (!copy) return nullptr;
  std::memcpy(copy, data, cbData);
  copy[cbData] = 0;
  return copy;
}

void FreeHandedOverLine(char* line) {
  // A fixed block's handle is its address, so the pointer serves as the handle.
  if (line) GlobalFree(static_cast<HGLOBAL>(reinterpret_cast<uintptr_t>(line)));
}
