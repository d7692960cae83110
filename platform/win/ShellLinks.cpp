// Shell links over symbolic links: loading reads the link, resolving checks
// that its target is there, and the target's Linux path is given back in
// drive form.
#include "platform/win/ShellLinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Folders.h"

namespace {
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
}

uint32_t SHGetFileInfoA(const char* path, uint32_t /*fileAttributes: unused*/, SHFILEINFOA* info,
                        uint32_t infoSize, uint32_t flags) {
  std::string host;
  struct stat st;
  if (!info || infoSize < sizeof(SHFILEINFOA) || !platform::HostPath(path, &host) || host.empty() ||
      lstat(host.c_str(), &st) != 0)
    return 0;
  if (flags & SHGFI_ATTRIBUTES) {
    uint32_t attributes = S_ISLNK(st.st_mode) ? SFGAO_LINK : 0;
    info->dwAttributes = (flags & SHGFI_ATTR_SPECIFIED) ? attributes & info->dwAttributes : attributes;
  }
  return 1;
}

namespace platform {

int32_t ShellLink::Load(const char* path, uint32_t /*mode: unused*/) {
  loaded_ = false;
  std::string host;
  struct stat st;
  if (!HostPath(path, &host) || host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    return kFail;
  std::vector<char> text(4096);
  ssize_t n = readlink(host.c_str(), text.data(), text.size() - 1);
  if (n <= 0) return kFail;
  target_.assign(text.data(), static_cast<size_t>(n));
  if (target_[0] != '/') {
    // A relative target is relative to the link's own folder.
    size_t slash = host.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : host.substr(0, slash + 1);
    if (folder[0] != '/') {
      std::vector<char> cwd(4096);
      if (!getcwd(cwd.data(), cwd.size())) return kFail;
      folder = std::string(cwd.data()) + "/" + folder;
    }
    if (folder.back() != '/') folder += '/';
    target_ = folder + target_;
  }
  loaded_ = true;
  return 0;
}

int32_t ShellLink::Resolve(uint32_t /*ownerWindow: no window is shown*/, uint32_t /*flags*/) {
  struct stat st;
  return loaded_ && stat(target_.c_str(), &st) == 0 ? 0 : kFail;
}

int32_t ShellLink::GetPath(char* out, int32_t size, uint32_t /*flags: there are no short forms*/) const {
  if (!loaded_ || !out || size <= 0) return kFail;
  std::string engine = EnginePath(target_.c_str());
  uint32_t n = GetFullPathNameA(engine.c_str(), static_cast<uint32_t>(size), out, nullptr);
  return n > 0 && n < static_cast<uint32_t>(size) ? 0 : kFail;
}

}  // namespace platform
