// Folder listings over POSIX directories: one readdir per folder, with the
// entry kinds the directory reports (no status asked for per entry).
#include "platform/win/FolderListings.h"

#include <dirent.h>
#include <unistd.h>

#include "platform/win/UserStore.h"

namespace platform {
namespace {

// The plain files of a Linux folder; none when it cannot be read or entered
// (a file in a folder that can be read but not entered has no status).
std::unordered_set<std::string> PlainFilesOf(const std::string& folder) {
  std::unordered_set<std::string> files;
  if (access(folder.c_str(), X_OK) != 0) return files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (const struct dirent* e = readdir(dir))
    if (e->d_type == DT_REG) files.emplace(e->d_name);
  closedir(dir);
  return files;
}

}  // namespace

bool FolderListings::HasFile(const char* path) {
  // The Linux path that GetFileAttributesA asks about.
  std::string host;
  if (!path || !StoredPath(path, StoreUse::Read, &host) || host.empty() || host[0] != '/') return false;
  const size_t slash = host.rfind('/');
  const std::string name = host.substr(slash + 1);
  if (name.empty()) return false;
  const std::string folder = slash == 0 ? "/" : host.substr(0, slash);
  if (!last_ || last_->first != folder) {
    auto listing = folders_.find(folder);
    if (listing == folders_.end()) listing = folders_.emplace(folder, PlainFilesOf(folder)).first;
    last_ = &*listing;
  }
  return last_->second.count(name) != 0;
}

}  // namespace platform
