// The player's user settings in "core.prf" (key=value lines in the host
// site's folder) and the answers of the dialogs that are not built yet.
#pragma once

#include <cstddef>

#include "generic/Types.h"

struct PlayerInstance;
struct ProfileSettings;

// Resets the settings (all zero, Hardware 2) and the throttle rate (0), then
// reads "core.prf" from the site's folder when it can be opened.
void PlayerReadCoreProfile(PlayerInstance* p);
// Writes the settings to "core.prf" (created or truncated); nothing when it
// cannot be opened.
void PlayerWriteCoreProfile(PlayerInstance* p);
// Whether the user lets the content post to `url`'s host: the host becomes
// the dialog text and the POST permission prompt asks (PlayerDialogs.cpp).
BOOL PlayerAskPostPermission(PlayerInstance* p, const CHAR* url);

// The site's folder joined with "core.prf" (out: 260 bytes): the shared
// folder below site version 4, else the user folder. FALSE without a site
// or a folder, or when the name does not fit.
BOOL PlayerCoreProfilePath(PlayerInstance* p, CHAR* out);

// Reads profile text into settings and the throttle rate (the caller has
// set the defaults). Lines end at '\n' (a '\r' before it is dropped); a
// line longer than kProfileLineBytes, its line end counted, is skipped
// whole; lines without '=' and unknown keys are ignored.
class ProfileReader {
 public:
  static constexpr size_t kProfileLineBytes = 256;
  ProfileReader(ProfileSettings* settings, INT32* rate) : settings_(settings), rate_(rate) {}
  void Feed(const CHAR* data, size_t length);
  void Finish();  // the last line, when the text does not end with a line end

 private:
  void Line(const CHAR* text);
  ProfileSettings* settings_;
  INT32* rate_;
  CHAR line_[kProfileLineBytes + 1] = {};
  size_t used_ = 0;
  bool overlong_ = false;
};

// The profile text of the settings and rate, in the order the file keeps
// (out: at least 128 bytes); answers its length.
INT32 FormatCoreProfile(const ProfileSettings* settings, INT32 rate, CHAR* out, size_t size);
