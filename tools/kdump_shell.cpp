// kdump on what the player shells read: a content file's header as the
// shells take it (217 as 219, the flags, the required core version dotted),
// a "shell.prf" profile, and with --core a core library's string 10 (read
// as data: none of its code runs).
#include <cstdio>
#include <vector>

#include "kdump.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "shell/ShellObject.h"

void PrintShellHeader(const std::vector<UINT8>& b) {
  ShellSite site{};
  if (!ParseContentHeader(&site, b.data(), static_cast<INT32>(b.size() < 132 ? b.size() : 132))) {
    std::printf("as the shells read it: refused (magic)\n");
    return;
  }
  CHAR required[32];
  RequiredVersionText(&site, nullptr, required);
  const UINT32 length = b.size() >= 12 ? WordAt(b, 8) : 0;
  std::printf("as the shells read it:\n");
  std::printf("  content version  %d%s\n", site.contentVersion,
              b.size() >= 8 && WordAt(b, 4) == 217 ? " (217)" : "");
  if (length > 80)
    std::printf("  flags            0x%08X\n", site.headerFlags);
  else
    std::printf("  flags            not in the header\n");
  std::printf("  required core    %s\n",
              required[0] ? required : (length > 84 ? "none" : "not in the header"));
}

int DumpShellProfile(const std::vector<UINT8>& b) {
  std::printf("shell profile: %zu bytes\n", b.size());
  if (b.size() < 8) return Fail(12, "a profile holds 8 bytes");
  const INT32 mode = static_cast<INT32>(WordAt(b, 4));
  std::printf("  size           %d\n", static_cast<INT32>(WordAt(b, 0)));
  std::printf("  download mode  %d (%s)\n", mode,
              mode == 0   ? "ask before a download"
              : mode == 1 ? "download without asking"
                          : "unknown");
  return 0;
}

int DumpCoreLibrary(const char* path) {
  HMODULE data = LoadLibraryExA(path, 0, LOAD_LIBRARY_AS_DATAFILE);
  if (!data) return Fail(10, path);
  CHAR text[261] = {};
  LoadStringA(data, 10, text, sizeof text);
  FreeLibrary(data);
  std::printf("core library: string 10 \"%s\"\n", text);
  CoreVersionLine line;
  if (!SplitCoreVersionLine(text, &line)) return Fail(12, "no version line: the shells skip this core");
  std::printf("  file version   %s\n", line.fileVersion);
  std::printf("  plays content  %d to %d\n", line.lowest, line.highest);
  return 0;
}
