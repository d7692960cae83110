// The content header as the shells read it and the core locator: which
// installed core library plays the content (its string 10 declares the
// range of content versions it plays), found by reading each candidate as
// data, never running its code; and the loading of the chosen one.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "shell/ShellObject.h"

namespace {

constexpr INT32 kCoreVersionString = 10;
constexpr INT32 kCoreVersionChars = 260;

// "%s%s..." into a fixed buffer, or false when it does not fit: a path is
// never cut into another name.
template <class... Args>
bool Format(CHAR* out, size_t size, const char* format, Args... args) {
  int n = std::snprintf(out, size, format, args...);
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}

}  // namespace

INT32 ReadDecimal(const CHAR* text) {
  bool negative = *text == '-';
  if (negative) ++text;
  UINT32 value = 0;  // wraps as a 32-bit word does
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<UINT32>(*text - '0');
  return static_cast<INT32>(negative ? 0u - value : value);
}

INT32 ShellSite::CompareVersions(const CHAR* a, const CHAR* b) {
  const CHAR* p[2] = {a, b};
  for (int part = 0; part < 4; ++part) {
    int64_t values[2];
    for (int i = 0; i < 2; ++i) {
      values[i] = p[i] ? ReadDecimal(p[i]) : 0;
      if (p[i]) {
        const CHAR* dot = std::strchr(p[i], '.');
        p[i] = dot ? dot + 1 : nullptr;  // missing parts count as 0
      }
    }
    int64_t d = values[0] - values[1];
    if (d != 0) return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<INT32>(d);
  }
  return 0;
}

bool SplitCoreVersionLine(const CHAR* text, CoreVersionLine* out) {
  const CHAR* first = std::strchr(text, ';');
  if (!first) return false;
  const CHAR* second = std::strchr(first + 1, ';');
  if (!second) return false;
  size_t length = static_cast<size_t>(first - text);
  if (length >= sizeof out->fileVersion) return false;
  std::memcpy(out->fileVersion, text, length);
  out->fileVersion[length] = 0;
  out->lowest = ReadDecimal(first + 1);
  out->highest = ReadDecimal(second + 1);
  return true;
}

BOOL ParseContentHeader(ShellSite* site, const UINT8* bytes, INT32 size) {
  // Bytes the file does not hold count as 0.
  UINT8 header[kContentHeaderBytes] = {};
  if (size > 0) std::memcpy(header, bytes, size < kContentHeaderBytes ? size : kContentHeaderBytes);
  if (ShellLoadWord(header) != kShellContentMagic) return 0;
  INT32 version = static_cast<INT32>(ShellLoadWord(header + 4));
  site->contentVersion = version == 217 ? 219 : version;
  UINT32 length = ShellLoadWord(header + 8);
  if (length > 84) site->requiredCoreVersion = ShellLoadWord(header + 84);
  if (length > 80) site->headerFlags = ShellLoadWord(header + 80);
  return 1;
}

BOOL ReadContentHeaderFile(ShellSite* site, const CHAR* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  UINT8 header[kContentHeaderBytes] = {};
  uint32_t done = 0;
  if (!ReadFile(h, header, sizeof header, &done, nullptr)) done = 0;
  CloseHandle(h);
  return ParseContentHeader(site, header, static_cast<INT32>(done));
}

void RequiredVersionText(ShellSite* site, const CHAR* pageVersion, CHAR* out) {
  out[0] = 0;
  if (pageVersion && pageVersion[0]) {
    std::snprintf(out, 32, "%.31s", pageVersion);
  } else if (UINT32 v = site->requiredCoreVersion) {
    std::snprintf(out, 32, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
}

BOOL FindCoreModule(ShellSite* site, const CHAR* folder, const CHAR* prefix, const CHAR* required) {
  Format(site->coreName, sizeof site->coreName, "%s%d", prefix, site->contentVersion);
  site->coreFile[0] = 0;
  CHAR best[kCoreVersionChars + 1] = {};
  bool found = false;
  CHAR pattern[kShellPathSize];
  if (Format(pattern, sizeof pattern, "%score\\%s*.dll", folder, prefix)) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &entry) != 0) {
      CHAR path[kShellPathSize];
      if (!Format(path, sizeof path, "%score\\%s", folder, entry.cFileName)) continue;
      HMODULE data = LoadLibraryExA(path, 0, LOAD_LIBRARY_AS_DATAFILE);
      if (!data) continue;
      CHAR text[kCoreVersionChars + 1] = {};
      LoadStringA(data, kCoreVersionString, text, sizeof text);
      FreeLibrary(data);
      CoreVersionLine line;
      if (!SplitCoreVersionLine(text, &line)) continue;
      if (required && required[0] && ShellSite::CompareVersions(required, line.fileVersion) > 0) continue;
      if (site->contentVersion < line.lowest || site->contentVersion > line.highest) continue;
      if (ShellSite::CompareVersions(line.fileVersion, best) <= 0) continue;
      std::strcpy(best, line.fileVersion);
      std::strcpy(site->coreFile, path);
      found = true;
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
  if (found) return 1;
  // Where a downloaded core will be stored.
  Format(site->coreFile, sizeof site->coreFile, "%score\\%s%d.dll", folder, prefix, site->contentVersion);
  return 0;
}

BOOL FindCoreInFolders(ShellSite* site, const CHAR* prefix, const CHAR* required) {
  if (FindCoreModule(site, site->sharedFolder, prefix, required)) return 1;
  CHAR sharedChoice[kShellPathSize];
  std::memcpy(sharedChoice, site->coreFile, sizeof sharedChoice);
  for (const ptr32<CHAR>& folder : {site->windowsFolder, site->moduleFolder})
    if (folder && FindCoreModule(site, folder, prefix, required)) return 1;
  std::memcpy(site->coreFile, sharedChoice, sizeof sharedChoice);
  return 0;
}

BOOL SelectCoreModule(ShellSite* site, const CHAR* required) {
  return FindCoreModule(site, site->sharedFolder, "rudo", required);
}

void* LoadCoreLibrary(ShellSite* site, const CHAR* exportName) {
  if (site->downloadMode == shellNoProfileYet) {
    // The first core after installation comes without asking; later ones ask.
    site->downloadMode = shellAskBeforeDownload;
    SaveShellProfile(site);
  }
  if (!site->coreFile[0]) return nullptr;
  HMODULE module = LoadLibraryA(site->coreFile);
  if (!module) return nullptr;
  if (site->coreModule) FreeLibrary(site->coreModule);
  site->coreModule = module;
  return reinterpret_cast<void*>(GetProcAddress(module, exportName));
}

const CHAR* ChooseCore(ShellSite* site, ShellKind kind, const CHAR* required) {
  // The choice tables of both shells: the old cores by their own prefix in
  // every core folder, version-4.3 and version-5 cores under "rudo" in the
  // shared folder.
  struct Choice {
    const CHAR* prefix;
    const CHAR* createExport;
  };
  static const Choice kOld[] = {
      // clang-format off
      // prefix      create export              shell
      {"AKemr",      "AXKemraCreateInstance"},  // the control
      {"NPKemr",     "NPKemraCreateInstance"},  // the plug-in
      // clang-format on
  };
  if (site->contentVersion >= kFirstRudoContentVersion)
    return SelectCoreModule(site, required) ? "KemraCreateInstance" : nullptr;
  const Choice& c = kOld[kind == shellPlugin ? 1 : 0];
  return FindCoreInFolders(site, c.prefix, required) ? c.createExport : nullptr;
}
