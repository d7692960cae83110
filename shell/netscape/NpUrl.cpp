// The plug-in's URL texts (NpUrl.h).
#include "shell/netscape/NpUrl.h"

#include <cctype>
#include <cstring>

namespace {

// The URL without its query or fragment.
std::string PathPart(const std::string& url) {
  const size_t end = url.find_first_of("?#");
  return end == std::string::npos ? url : url.substr(0, end);
}

// Where the path of a URL begins: after "scheme://host", else 0.
size_t RootEnd(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return 0;
  const size_t slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url.size() : slash + 1;
}

}  // namespace

std::string NpUrlTail(const std::string& url) {
  std::string path = PathPart(url);
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NpUrlHasExtension(const std::string& url, const char* extension) {
  const std::string path = PathPart(url);
  const size_t n = std::strlen(extension);
  if (path.size() < n + 1 || path[path.size() - n - 1] != '.') return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i]) return false;
  return true;
}

std::string NpDerivePageUrl(const std::string& streamUrl, const std::string& src) {
  std::string page = PathPart(streamUrl);
  const size_t root = RootEnd(page);
  const size_t last = page.find_last_of('/');
  page = last == std::string::npos || last + 1 < root ? page.substr(0, root) : page.substr(0, last + 1);
  if (page.size() < root) page.resize(root);
  if (root > 0 && page.size() == root && page.back() != '/') page += '/';
  // The folders of a relative src: one folder off the page's end for each.
  if (src.find("://") != std::string::npos || (!src.empty() && src[0] == '/')) return page;
  const std::string folders = PathPart(src);
  const size_t end = folders.find_last_of('/');
  if (end == std::string::npos) return page;
  size_t at = 0;
  while (at <= end) {
    size_t next = folders.find('/', at);
    if (next == std::string::npos || next > end) break;
    const std::string name = folders.substr(at, next - at);
    at = next + 1;
    if (name.empty() || name == ".") continue;
    // A named folder and "../" alike take one folder off, never past the root.
    if (page.size() <= root) continue;
    const size_t cut = page.find_last_of('/', page.size() - 2);
    if (cut == std::string::npos || cut + 1 < root) {
      page.resize(root);
    } else {
      page.resize(cut + 1);
    }
  }
  return page;
}
