// libFuzzer target for the update check's reader of the downloaded version
// file: the input is the file's bytes. The reader may look at nothing past
// them; line 1 comes back terminated within its 64 bytes and line 2 within
// its 256, and line 2 is either empty or a whole http or https address of
// printable characters without blanks (never anything else to open). The
// version comparison runs on whatever line 1 holds.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "revuriz/BuilderAppWeb.h"

namespace {

bool IsOfferable(const char* page) {
  size_t n = strnlen(page, 256);
  if (n == 256) return false;
  if (n == 0) return true;
  if (strncasecmp(page, "http://", 7) != 0 && strncasecmp(page, "https://", 8) != 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(page[i]) <= 0x20 || static_cast<unsigned char>(page[i]) >= 0x7F)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  UpdateVersionFile lines;
  std::memset(&lines, 0x5A, sizeof lines);
  ParseUpdateVersionFile(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &lines);
  if (strnlen(lines.version, sizeof lines.version) == sizeof lines.version) std::abort();
  if (!IsOfferable(lines.page)) std::abort();
  // Line 1 never holds a line end, and a leading blank was skipped.
  if (std::strpbrk(lines.version, "\r\n") || lines.version[0] == ' ' || lines.version[0] == '\t')
    std::abort();
  (void)IsNewerVersion(lines.version);
  (void)UpdateCheckDue(static_cast<UINT32>(size), lines.version[0] ? 0xFFFFFFFFu : 0u);
  return 0;
}
