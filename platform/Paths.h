// Engine paths keep the Windows form (drive letters, "\" separators); the
// file system is Linux. This maps one form to the other: each drive letter
// stands for a Linux folder ("Z:" is "/", others are configured), and "/"
// is accepted as a separator wherever "\" is.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <string>

namespace platform {

// Makes `drive` (a letter of either case) stand for the Linux folder `folder`;
// a null or empty folder removes the drive. "Z:" is "/" until changed.
void SetDriveFolder(char drive, const char* folder);

// The Linux path of an engine path: "C:\a\b" becomes the folder of C: joined
// with "a/b", its "." and ".." resolved and never above the drive's root
// ("C:\..\x" is "C:\x"); "\a" is on the drive of the current folder; a relative path
// stays relative with "/" separators. False for an unmapped drive, a
// network path ("\\server\share") or null.
bool HostPath(const char* enginePath, std::string* out);

// The engine path of a Linux path: an absolute path lies on the drive whose
// folder holds it most closely, else on "Z:"; a relative path keeps being
// relative with "\" separators.
std::string EnginePath(const char* hostPath);

// Creates the Linux folder `folder` and any missing folder above it, each new
// one with mode 0700 (settings, caches and locks are private to the user),
// and checks that the folder can be relied on: it is a folder (never a
// link) that belongs to the user and that no other user may change (nor
// read or enter, unless `othersMayRead`); each folder above belongs to the
// user or to the system, and one that others may write is sticky. A refused
// folder is reported on stderr and answers false with errno EACCES.
bool MakePrivateFolders(const std::string& folder, bool othersMayRead = true);

// The user's own folder in the shared temporary folder ("/tmp/kemra-<uid>"),
// standing in for the home folder when HOME is not set; callers make it
// with MakePrivateFolders.
std::string UserFallbackFolder();

}  // namespace platform

KEMRA_PLATFORM_API_END
