// Where the file functions keep what a program writes for its user, as
// Windows keeps a program's writes into its own installed folder in a
// per-user store:
//
//   settings, profile and log files ("*.prf", "*.log") directly in the
//   program's folder (that of GetModuleFileNameA(0)): written to the user's
//   settings folder (the folder of platform::SettingsFilePath,
//   $XDG_CONFIG_HOME/kemra), read from there when the user has one, else
//   from beside the program (the shipped defaults). Files in the folders
//   below the program's, and other files beside it, are not redirected;
//   a folder search of the program's folder lists what lies there.
//
//   the content cache, the folder "Kemra\Cache" in the local application
//   data folder that "shfolder.dll" hands out: kept in the user's cache
//   folder as "content" ($XDG_CACHE_HOME/kemra/content).
//
// Nothing is written beside an installed program: its folder may not be
// writable, and two users would share one file.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <string>

namespace platform {

// What a file function does with the file it names.
enum class StoreUse {
  Read,    // reads it or asks about it: the user's copy when there is one
  Write,   // creates it or replaces its content: the user's copy, its folder made
  Update,  // writes without replacing it: the user's copy, the shipped file copied there first
  Remove,  // deletes, moves away or changes it: the user's copy alone
};

// The Linux path a file function touches for the engine path `path`: the
// answer of HostPath, or the user's copy that stands for it. False when
// HostPath refuses the path, or a write's folder cannot be made.
bool StoredPath(const char* path, StoreUse use, std::string* out);

// The user's settings folder and cache folder (Linux paths, no final "/").
std::string UserSettingsFolder();
std::string UserCacheFolder();

// The content cache's folder inside the Linux folder `localAppData` (as
// "shfolder.dll" answers it) is kept in the user's cache folder from now on.
void KeepContentCacheOf(const std::string& localAppData);

}  // namespace platform

KEMRA_PLATFORM_API_END
