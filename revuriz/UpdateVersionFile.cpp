// The version file's reader and the daily rule.
#include "revuriz/UpdateVersionFile.h"

#include <cstring>

#include "core/kernel/spInstance.h"
#include "core/text/spString.h"

namespace versionfile {

BOOL IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }
BOOL IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Copies the line at data[at] (up to its CR, LF or the end) into out when it
// fits (size - 1 characters); a longer line is cut there when `cut`, else
// left empty. Answers where the next line starts.
size_t TakeLine(const uint8_t* data, size_t size, size_t at, CHAR* out, size_t outSize, BOOL cut) {
  size_t end = at;
  while (end < size && !IsLineEnd(data[end])) ++end;
  size_t length = end - at;
  if (length >= outSize) length = cut ? outSize - 1 : 0;
  if (length > 0) std::memcpy(out, data + at, length);
  out[length] = 0;
  // CR LF ends one line; a lone CR or LF ends one too.
  if (end < size && data[end] == '\r') ++end;
  if (end < size && data[end] == '\n') ++end;
  return end;
}

BOOL StartsWithNoCase(const CHAR* text, const CHAR* prefix) {
  for (; *prefix; ++text, ++prefix) {
    CHAR c = *text >= 'A' && *text <= 'Z' ? static_cast<CHAR>(*text + 32) : *text;
    if (c != *prefix) return FALSE;
  }
  return TRUE;
}

// A whole http or https address: the scheme, a host, and nothing but
// printable characters without blanks, so it opens as one address.
BOOL IsWebPageAddress(const CHAR* text) {
  const CHAR* rest = nullptr;
  if (StartsWithNoCase(text, "http://")) rest = text + 7;
  if (StartsWithNoCase(text, "https://")) rest = text + 8;
  if (!rest || *rest == 0 || *rest == '/') return FALSE;
  for (const CHAR* p = text; *p; ++p) {
    const auto c = static_cast<UINT8>(*p);
    if (c <= 0x20 || c >= 0x7F) return FALSE;
  }
  return TRUE;
}

}  // namespace versionfile

void ParseUpdateVersionFile(const uint8_t* data, size_t size, UpdateVersionFile* out) {
  out->version[0] = 0;
  out->page[0] = 0;
  if (!data) size = 0;
  size_t at = 0;
  while (at < size && versionfile::IsBlank(data[at])) ++at;
  at = versionfile::TakeLine(data, size, at, out->version, sizeof out->version, TRUE);
  versionfile::TakeLine(data, size, at, out->page, sizeof out->page, FALSE);
  // Trailing blanks are no part of the address.
  size_t n = std::strlen(out->page);
  while (n > 0 && versionfile::IsBlank(static_cast<uint8_t>(out->page[n - 1]))) out->page[--n] = 0;
  if (!versionfile::IsWebPageAddress(out->page)) out->page[0] = 0;
}

BOOL IsNewerVersion(const CHAR* version) {
  return version[0] >= '0' && version[0] <= '9' && CompareVersions(kEngineVersion, version) < 0;
}

BOOL UpdateCheckDue(UINT32 now, UINT32 last) {
  return static_cast<int64_t>(now) - static_cast<int64_t>(last) > kUpdateCheckInterval;
}
