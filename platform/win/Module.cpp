// The program file: /proc/self/exe in drive form, unless a name was set
// (or KEMRA_PROGRAM_FOLDER puts it in another folder).
#include "platform/win/Module.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/Library.h"

namespace platform {
namespace {

struct ModuleName {
  std::mutex lock;
  bool set = false;
  std::string path;
};

ModuleName& Override() {
  static ModuleName m;
  return m;
}

}  // namespace

void SetModuleFileName(const char* enginePath) {
  std::lock_guard<std::mutex> g(Override().lock);
  Override().set = enginePath != nullptr;
  Override().path = enginePath ? enginePath : "";
}

}  // namespace platform

uint32_t GetModuleFileNameA(uint32_t module, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  std::string path;
  bool program = true;
  if (module != 0) {
    std::string library;
    if (!platform::RegisteredModuleFile(module, &library, &program)) return 0;
    if (!program) path = platform::EnginePath(library.c_str());
  }
  if (program) {
    std::lock_guard<std::mutex> g(platform::Override().lock);
    path = platform::Override().path;
    if (!platform::Override().set) {
      std::vector<char> exe(4096);
      ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
      if (n <= 0) return 0;
      std::string file(exe.data(), static_cast<size_t>(n));
      // A child that a test starts can be given a program folder of its own
      // (its files then live there; its preferences go to the user's
      // settings folder, as every program's do).
      const char* folder = std::getenv("KEMRA_PROGRAM_FOLDER");
      if (folder && folder[0] == '/') {
        size_t slash = file.rfind('/');
        file = std::string(folder) + "/" + file.substr(slash == std::string::npos ? 0 : slash + 1);
      }
      path = platform::EnginePath(file.c_str());
    }
  }
  uint32_t length = static_cast<uint32_t>(path.size());
  uint32_t copied = length < size ? length : size - 1;
  std::memcpy(out, path.data(), copied);
  out[copied] = 0;
  return length < size ? length : size;
}
