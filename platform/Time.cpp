// The calendar clock from CLOCK_REALTIME.
#include "platform/Time.h"

#include <time.h>

namespace platform {

uint32_t SecondsSince1970() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_sec);
}

}  // namespace platform
