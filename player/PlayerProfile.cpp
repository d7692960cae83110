// The core profile "core.prf": read and written through the engine's file
// service in the host site's folder, one "key=value" line per setting.
#include "player/PlayerProfile.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/text/spString.h"
#include "player/PlayerInstance.h"
#include "shell/ShellSite.h"

namespace {

// Turns key=value text into the instance's settings and throttle rate, and back. Reading sets
// defaults, then feeds the file in chunks to a ProfileReader, which joins lines across chunk
// borders and stores known keys straight into the live records. Writing formats those records into
// one buffer and sends it in a single call.
constexpr size_t kProfilePathBytes = 260;
constexpr const CHAR* kProfileName = "core.prf";

BOOL KeyIs(const CHAR* key, const CHAR* name) { return CompareNoCase(key, name) == 0; }

}  // namespace

void ProfileReader::Feed(const CHAR* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const CHAR c = data[i];
    if (c == '\n') {
      if (!overlong_) {
        if (used_ > 0 && line_[used_ - 1] == '\r') --used_;
        line_[used_] = 0;
        Line(line_);
      }
      used_ = 0;
      overlong_ = false;
      continue;
    }
    // The line end takes one of the line's bytes.
    if (used_ + 1 >= kProfileLineBytes) {
      // At most 255 characters are kept, leaving room for the terminator. The 256th sets the flag,
      // and since used_ stays at 255, the rest is dropped up to the '\n'.
      overlong_ = true;
      continue;
    }
    if (!overlong_) line_[used_++] = c;
  }
}

void ProfileReader::Finish() {
  if (!overlong_ && used_ > 0) {
    if (line_[used_ - 1] == '\r') --used_;
    line_[used_] = 0;
    Line(line_);
  }
  used_ = 0;
  overlong_ = false;
}

void ProfileReader::Line(const CHAR* text) {
  const CHAR* eq = std::strchr(text, '=');
  if (!eq) return;
  CHAR key[kProfileLineBytes];
  const size_t n = static_cast<size_t>(eq - text);
  // The key fits, as Feed passes on at most 255 characters. Spaces are not trimmed from it.
  std::memcpy(key, text, n);
  key[n] = 0;
  const CHAR* value = eq + 1;
  ProfileSettings* s = settings_;
  if (KeyIs(key, "Hardware")) {
    s->Hardware = ParseInt(value);
  } else if (KeyIs(key, "Bandwidth")) {
    // Bits per second into bytes per second, toward zero. A negative limit
    // would grant negative byte counts: it means no limit.
    const INT32 rate = ParseInt(value) / 10;
    *rate_ = rate > 0 ? rate : 0;
  } else if (KeyIs(key, "Trace")) {
    if (value[0] == 'a' || value[0] == 'A')
      s->Trace = 2;
    else if (value[0] == 'r' || value[0] == 'R')
      s->Trace = 1;
  } else if (KeyIs(key, "Security")) {
    const INT32 v = ParseInt(value);
    // A value outside 0 to 2 becomes 0, the setting that asks before a post.
    s->Security = (v >= 0 && v <= 2) ? v : 0;
  } else if (KeyIs(key, "ForceUpdate")) {
    s->ForceUpdate = ParseInt(value);
  } else if (KeyIs(key, "Test")) {
    s->Test = ParseInt(value);
  }
}

INT32 FormatCoreProfile(const ProfileSettings* s, INT32 rate, CHAR* out, size_t size) {
  size_t n = 0;
  auto add = [&](const char* format, auto value) {
    if (n < size) {
      const int w = std::snprintf(out + n, size - n, format, value);
      // snprintf answers the length it wanted, so a cut line pushes n to size or beyond; that
      // stops later lines and is clamped below.
      if (w > 0) n += static_cast<size_t>(w);
    }
  };
  // Written even at 0, because a missing line would read back as the default 2. The other keys
  // default to 0 and are left out then.
  add("Hardware=%d\n", s->Hardware);
  // Bandwidth=56005 is stored as 5600 and written back as 56000.
  if (rate != 0) add("Bandwidth=%d\n", rate * 10);
  if (s->Trace != 0) add("Trace=%s\n", s->Trace == 2 ? "a" : "r");
  if (s->Security != 0) add("Security=%d\n", s->Security);
  if (s->ForceUpdate != 0) add("ForceUpdate=%d\n", 1);
  if (s->Test != 0) add("Test=%d\n", s->Test);
  if (n >= size) n = size - 1;
  return static_cast<INT32>(n);
}

BOOL PlayerCoreProfilePath(PlayerInstance* p, CHAR* out) {
  out[0] = 0;
  IShellSite* site = p->site;
  if (!site) return FALSE;
  const CHAR* folder = site->vtbl->GetSiteVersion(site) < 4 ? site->vtbl->GetSharedFolder(site)
                                                            : site->vtbl->GetUserFolder(site);
  if (!folder) return FALSE;
  const size_t length = std::strlen(folder);
  // No separator is added between folder and name. With 8 characters of name and the terminator,
  // the folder may have up to 251.
  if (length + std::strlen(kProfileName) + 1 > kProfilePathBytes) return FALSE;
  std::memcpy(out, folder, length);
  std::strcpy(out + length, kProfileName);
  return TRUE;
}

void PlayerReadCoreProfile(PlayerInstance* p) {
  // Defaults come before anything that can fail, so a missing site or file still leaves defined
  // settings.
  std::memset(p->settings.get(), 0, sizeof(ProfileSettings));
  p->settings->Hardware = 2;
  p->throttle->rate = 0;
  CHAR path[kProfilePathBytes];
  fiSys* fs = p->GetFiSys();
  if (!fs || !PlayerCoreProfilePath(p, path)) return;
  fiFile* file = fs->Ops()->OpenFile(fs, path, fiModeRead, 0);
  if (!file) return;
  ProfileReader reader(p->settings, &p->throttle->rate);
  CHAR chunk[1024];
  for (;;) {
    INT32 done = 0;
    if (!file->vtbl->Read(file, chunk, sizeof chunk, &done) && done <= 0) break;
    // The byte count decides, not the answer: bytes from a failing read are still parsed, and a
    // short chunk ends the loop.
    if (done <= 0) break;
    reader.Feed(chunk, static_cast<size_t>(done));
    if (done < static_cast<INT32>(sizeof chunk)) break;
  }
  reader.Finish();
  file->vtbl->Release(file);
}

void PlayerWriteCoreProfile(PlayerInstance* p) {
  CHAR path[kProfilePathBytes];
  fiSys* fs = p->GetFiSys();
  if (!fs || !PlayerCoreProfilePath(p, path)) return;
  fiFile* file = fs->Ops()->OpenFile(fs, path, fiModeWrite, 0);
  if (!file) return;
  CHAR text[256];
  const INT32 n = FormatCoreProfile(p->settings, p->throttle->rate, text, sizeof text);
  file->vtbl->Write(file, text, n, nullptr);
  file->vtbl->Release(file);
}
