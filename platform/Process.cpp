#include "platform/Process.h"

#include <unistd.h>

#include <cstring>

namespace platform {

void AbnormalEnd(const char* text) {
  // Nothing may run after a fault of this kind: no destructors, no atexit.
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  ignored = write(STDERR_FILENO, "\n", 1);
  (void)ignored;
  _exit(3);
}

}  // namespace platform
