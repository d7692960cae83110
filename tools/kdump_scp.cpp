// kdump on the debugger's document (a ".scp" file, told by its name): a
// class-library archive of the page, the script folder, the debug frame's
// rectangle, the script paths and the breakpoints, listed as far as it
// reads; a count the bytes left cannot hold, a breakpoint naming a script
// outside the file's list or an archive ending early is an error, as the
// debugger refuses the file then.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kernel/exCodes.h"
#include "kdump.h"
#include "platform/mfc/Archive.h"

namespace {

// The text with every byte outside printable ASCII as \xNN (the file's
// characters are in the ANSI code page).
std::string Shown(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

}  // namespace

bool IsScpFileName(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".scp") == 0;
}

int DumpScpFile(const std::vector<UINT8>& b) {
  CArchive ar(b.data(), b.size());
  try {
    std::string page, folder;
    ar >> page;
    std::printf("page \"%s\" (%zu characters)\n", Shown(page).c_str(), page.size());
    ar >> folder;
    std::printf("scriptFolder \"%s\" (%zu characters)\n", Shown(folder).c_str(), folder.size());
    INT32 left, top, right, bottom;
    ar >> left >> top >> right >> bottom;
    std::printf("window %d %d %d %d\n", left, top, right, bottom);
    INT32 scripts;
    ar >> scripts;
    std::printf("scripts %d\n", scripts);
    if (scripts < 0 || static_cast<UINT32>(scripts) > ar.BytesLeft())
      return Fail(exErrFileCorrupt, "more scripts than bytes left");
    for (INT32 i = 0; i < scripts; ++i) {
      std::string path;
      ar >> path;
      std::printf("  %d \"%s\"\n", i, Shown(path).c_str());
    }
    INT32 breakpoints;
    ar >> breakpoints;
    std::printf("breakpoints %d\n", breakpoints);
    if (breakpoints < 0 || static_cast<UINT32>(breakpoints) > ar.BytesLeft() / 12)
      return Fail(exErrFileCorrupt, "more breakpoints than bytes left");
    for (INT32 i = 0; i < breakpoints; ++i) {
      INT32 script, line, state;
      ar >> script >> line >> state;
      std::printf("  script %d line %d %s\n", script, line,
                  state == 1   ? "enabled"
                  : state == 0 ? "disabled"
                               : "state ?");
      if (script < 0 || script >= scripts)
        return Fail(exErrFileCorrupt, "a breakpoint names no script of the file");
    }
    if (ar.BytesLeft()) std::printf("%zu bytes after the breakpoints\n", ar.BytesLeft());
  } catch (const CArchiveException&) {
    return Fail(exErrFileCorrupt, "the archive ends early");
  }
  return 0;
}
