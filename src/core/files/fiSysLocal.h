// Helpers shared by the platform service's source files: bounded path
// copies and the absolute form of a folder that searches work from.
#pragma once

#include "core/files/fiSys.h"

namespace fiLocal {

// Whether text is a path of at most 255 characters (a null text is not).
bool Fits(const CHAR* text);
// Copies text into a 256-byte out (which may overlap it) when it fits;
// otherwise out becomes empty and the answer is false.
bool CopyPath(CHAR* out, const CHAR* text);
// The full path of path in out, without a trailing separator unless it is
// a root ("C:\"). Searches start from it, so they never depend on the
// current folder while they run.
bool AbsolutePath(const CHAR* path, CHAR* out);
// folder, "\" unless folder already ends in one, and name, when it fits.
bool ChildPath(const CHAR* folder, const CHAR* name, CHAR* out);
// Whether the name's extension (its text from the last ".") is ".lnk", in any case.
bool HasLinkExtension(const CHAR* name);
// The write side's gate (fiSys.h): true when self may change the file
// system at path now; otherwise the path is the error message, 17 is raised
// and, when the raise returns, the answer is false.
bool WriteAllowed(fiSys* self, const CHAR* path);

}  // namespace fiLocal
