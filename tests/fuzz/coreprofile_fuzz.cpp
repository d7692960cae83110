// libFuzzer target for the core profile reader: the bytes are a "core.prf"
// fed in two parts split where the first byte says. Every setting read lies
// in its range, and the text written from the settings reads back to the
// same settings.
#include <cstdint>
#include <cstring>

#include "player/PlayerInstance.h"
#include "player/PlayerProfile.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {

void ReadProfile(const CHAR* data, size_t size, size_t split, ProfileSettings* s, INT32* rate) {
  std::memset(s, 0, sizeof *s);
  s->Hardware = 2;
  *rate = 0;
  ProfileReader reader(s, rate);
  if (split > size) split = size;
  reader.Feed(data, split);
  reader.Feed(data + split, size - split);
  reader.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t split = data[0] * size / 256;
  const auto* text = reinterpret_cast<const CHAR*>(data + 1);
  ProfileSettings s{};
  INT32 rate = 0;
  ReadProfile(text, size - 1, split, &s, &rate);
  FuzzCheck(s.Security >= 0 && s.Security <= 2, "security in range");
  FuzzCheck(s.Trace >= 0 && s.Trace <= 2, "trace in range");
  FuzzCheck(rate >= 0 && rate <= 0x7FFFFFFF / 10, "rate in range");
  CHAR written[256];
  const INT32 n = FormatCoreProfile(&s, rate, written, sizeof written);
  FuzzCheck(n > 0 && n < static_cast<INT32>(sizeof written), "profile text fits");
  ProfileSettings again{};
  INT32 rateAgain = 0;
  ReadProfile(written, static_cast<size_t>(n), static_cast<size_t>(n) / 2, &again, &rateAgain);
  FuzzCheck(again.Hardware == s.Hardware && again.Trace == s.Trace && again.Security == s.Security &&
                (again.ForceUpdate != 0) == (s.ForceUpdate != 0) && again.Test == s.Test && rateAgain == rate,
            "written profile reads back");
  return 0;
}
