// argv_recorder: a program that tests start in place of an editor, a
// browser or the desktop's opener. It writes its argument vector, argv[0]
// first, each element followed by a NUL byte, to the file named by
// KEMRA_ARGV_RECORD; when KEMRA_ARGV_FDS names a file, it also writes there
// the numbers of the descriptors it was started with, one per line. Each
// file is written beside its place and renamed into it, so a reader that
// sees the file sees all of it. Exit code 0, or 1 when a file could not be
// written.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteWhole(const char* path, const std::string& bytes) {
  std::string temporary = std::string(path) + ".part";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) return false;
  return std::rename(temporary.c_str(), path) == 0;
}

// The open descriptors, read before this program opens anything of its own.
std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<int> fds = OpenDescriptors();
  int code = 0;
  if (const char* record = std::getenv("KEMRA_ARGV_RECORD")) {
    std::string bytes;
    for (int i = 0; i < argc; ++i) {
      bytes += argv[i];
      bytes += '\0';
    }
    if (!WriteWhole(record, bytes)) code = 1;
  }
  if (const char* fdFile = std::getenv("KEMRA_ARGV_FDS")) {
    std::string text;
    for (int fd : fds) text += std::to_string(fd) + "\n";
    if (!WriteWhole(fdFile, text)) code = 1;
  }
  return code;
}
