// Shell links in the shape the engine's platform service calls them: the
// shell's question whether a path is a link, and the shell-link object that
// loads a link, resolves it and tells its target. A symbolic link stands for
// a link file: the link is the file, what it leads to is the target. Paths
// are engine paths (platform/Paths.h).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>

#include "platform/win/Files.h"

constexpr uint32_t SHGFI_ATTRIBUTES = 0x800;
constexpr uint32_t SHGFI_ATTR_SPECIFIED = 0x20000;
constexpr uint32_t SFGAO_LINK = 0x10000;

struct SHFILEINFOA {
  uint32_t hIcon;  // not filled: there are no icons
  int32_t iIcon;
  uint32_t dwAttributes;
  char szDisplayName[MAX_PATH];
  char szTypeName[80];
};

// With SHGFI_ATTRIBUTES, fills info->dwAttributes (SFGAO_LINK for a symbolic
// link; with SHGFI_ATTR_SPECIFIED only the attributes info->dwAttributes asks
// for). Nonzero when the path names something; 0 otherwise. The file
// attributes argument is not used.
uint32_t SHGetFileInfoA(const char* path, uint32_t fileAttributes, SHFILEINFOA* info, uint32_t infoSize,
                        uint32_t flags);

// Flags of ShellLink::Resolve and ShellLink::GetPath.
constexpr uint32_t SLR_NO_UI = 0x1;
constexpr uint32_t SLR_ANY_MATCH = 0x2;
constexpr uint32_t SLGP_SHORTPATH = 0x1;

namespace platform {

// The shell-link object with what its link and file interfaces offer. The
// methods answer 0 on success and E_FAIL (0x80004005) otherwise.
class ShellLink {
 public:
  // Loads the link at `path`: fails unless it names a symbolic link. The
  // mode is not used.
  int32_t Load(const char* path, uint32_t mode);
  // Checks that the target exists; nothing is searched for a target that has
  // moved and no window is shown, whatever the owner and flags.
  int32_t Resolve(uint32_t ownerWindow, uint32_t flags);
  // The target as a full engine path (there are no short forms) in `out` of
  // `size` bytes; fails when nothing is loaded or the path does not fit.
  int32_t GetPath(char* out, int32_t size, uint32_t flags) const;

 private:
  bool loaded_ = false;
  std::string target_;  // Linux path of the target, made absolute from the link's folder
};

}  // namespace platform

KEMRA_PLATFORM_API_END
