// Listings of folders that a reader keeps while it asks whether many files
// are there, so that a folder of many files is read once instead of each
// file's status being asked for. A listing is taken when a folder is first
// asked about and answers from then on: the owner keeps it only as long as
// the folder cannot be expected to change (one project read) and clears it
// when it might have.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform {

class FolderListings {
 public:
  // True when the listing of the folder of the engine path `path` (taken
  // now when it has none yet) holds a plain file of that name: a file that
  // GetFileAttributesA finds, and not as a folder. False says nothing: the
  // name was not listed as a plain file (missing, a folder, a link, a user's
  // copy, a folder that cannot be listed or entered), so the caller asks
  // the file itself.
  bool HasFile(const char* path);

  // Forgets every listing.
  void Clear() {
    folders_.clear();
    last_ = nullptr;
  }

 private:
  using Listing = std::pair<const std::string, std::unordered_set<std::string>>;
  // The plain files of each Linux folder listed, and the folder asked about
  // last (a reader asks about many files of one folder in a row).
  std::unordered_map<std::string, std::unordered_set<std::string>> folders_;
  Listing* last_ = nullptr;
};

}  // namespace platform

KEMRA_PLATFORM_API_END
