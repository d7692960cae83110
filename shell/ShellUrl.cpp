// URL texts of the shells (ShellUrl.h).
#include "shell/ShellUrl.h"

#include <cctype>
#include <cstring>

namespace {

// Converts URL texts between the forms the shells use, by plain string work without shared state,
// so the calls need no order. UnescapeShellUrl decodes a text byte by byte with the digit helper
// here, and PathOfFileUrl runs it before looking for a drive. One prefix test decides what counts
// as a local file for path conversion, request permission and resolution alike. Resolution only
// joins texts: it neither unescapes them nor folds ".." segments.
int UrlHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool UrlStartsNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string UnescapeShellUrl(const char* text) {
  std::string out;
  if (!text) return out;
  bool query = false;
  for (const char* p = text; *p;) {
    const char c = *p;
    if (c == '%') {
      const int high = UrlHexValue(p[1]);
      if (high < 0) break;  // a zero byte: the text ends here
      // Reading p[2] stays inside the text because p[1] was a digit, not the terminator. "%4G"
      // gives byte 4 and then 'G' as text.
      const int low = UrlHexValue(p[2]);
      const int byte = low < 0 ? high : high * 16 + low;
      if (byte == 0) break;
      out += static_cast<char>(byte);
      p += low < 0 ? 2 : 3;
      continue;
    }
    // Only a literal '?' gets here, as an escaped "%3F" took the branch above: "a+b?c+d" becomes
    // "a+b?c d".
    if (c == '?') query = true;
    out += c == '\\' ? '/' : (query && c == '+') ? ' ' : c;
    ++p;
  }
  return out;
}

std::string FileUrlOfPath(const std::string& enginePath) {
  std::string url = "file:///";
  for (char c : enginePath) url += c == '\\' ? '/' : c;
  return url;
}

bool PathOfFileUrl(const std::string& url, std::string* enginePath) {
  if (!UrlStartsNoCase(url, "file:")) return false;
  std::string rest = UnescapeShellUrl(url.c_str() + 5);
  size_t at = 0;
  while (at < rest.size() && rest[at] == '/') ++at;
  rest.erase(0, at);
  if (rest.size() < 2 || !std::isalpha(static_cast<unsigned char>(rest[0])) ||
      (rest[1] != ':' && rest[1] != '|'))
    return false;
  rest[1] = ':';
  for (char& c : rest)
    if (c == '/') c = '\\';
  *enginePath = rest;
  return true;
}

bool MayRequestUrl(const char* page, const char* url) {
  if (!url) return false;
  if (!UrlStartsNoCase(url, "file:")) return true;
  return page && UrlStartsNoCase(page, "file:");
}

bool HasUrlScheme(const std::string& url) { return url.find("://") != std::string::npos; }

std::string ResolveShellUrl(const std::string& page, const std::string& url) {
  if (HasUrlScheme(url) || UrlStartsNoCase(url, "file:")) return url;
  // The page's location without its query and fragment.
  std::string base = page.substr(0, page.find_first_of("?#"));
  const size_t scheme = base.find("://");
  const size_t pathStart = scheme == std::string::npos ? 0 : base.find('/', scheme + 3);
  if (!url.empty() && url[0] == '/') {
    if (UrlStartsNoCase(base, "file:")) return "file://" + url;
    return (pathStart == std::string::npos ? base : base.substr(0, pathStart)) + url;
  }
  if (pathStart == std::string::npos) return base + "/" + url;
  // Without any '/', rfind gives npos, and adding 1 wraps to 0, so the URL comes back unchanged.
  return base.substr(0, base.rfind('/') + 1) + url;
}
