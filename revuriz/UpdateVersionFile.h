// The version file the tool's update check downloads, read as outside
// input, and the rule of the daily check.
//
// The version file is outside input: line 1 is the newest version (a
// dotted four-part number, maybe after white space), line 2 the address of
// its download page. Lines end with CR, LF or both. Only the first 63
// characters of line 1 count; line 2 counts only when it is a whole http or
// https address of at most 255 characters, and is otherwise taken as empty,
// so nothing but a web page is ever offered or opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "generic/Types.h"

// How much of a downloaded version file is read: its two short lines are at
// its start, and a first line that runs past this leaves no second one.
constexpr size_t kUpdateFileReadBytes = 64 * 1024;

// A day in seconds: the start-up check runs when the last one is older.
constexpr int64_t kUpdateCheckInterval = 86400;

// The two lines of a downloaded version file.
struct UpdateVersionFile {
  CHAR version[64];  // line 1 without leading white space, cut at its end
  CHAR page[256];    // line 2 when it is an http or https address, else empty
};
// Reads the lines from the file's bytes (as described above).
void ParseUpdateVersionFile(const uint8_t* data, size_t size, UpdateVersionFile* out);
// Whether the text names a version newer than the tool's: it starts with a
// digit and the engine's version compares lower, field by field.
BOOL IsNewerVersion(const CHAR* version);
// Whether a check last done at `last` is due at `now` (both the settings'
// unsigned second counts): more than a day between them, counted in 64
// bits, so neither a wrapped nor a future stamp misleads it.
BOOL UpdateCheckDue(UINT32 now, UINT32 last);
