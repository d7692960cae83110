// Writing a file or a folder through to the disk.
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Paths.h"

bool platform::FlushToDisk(const char* enginePath) {
  std::string host;
  if (!HostPath(enginePath, &host) || host.empty()) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  close(fd);
  return result == 0;
}
