// The one place a pointer that does not fit a 32-bit field is reported.
#include "generic/ptr32.h"

#include <cstdio>

void ptr32Overflow(const void* p) {
  std::fprintf(stderr, "engine pointer %p lies above 2 GiB\n", p);
  std::abort();
}
