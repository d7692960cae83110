// The built-in "shfolder.dll" and the Windows folder.
#include "platform/win/ShFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/UserStore.h"

namespace platform {
namespace {

constexpr int32_t kShFolderOk = 0;
// Every failing path of ShFolderGetFolderPath answers this one value (E_FAIL, negative as an
// int32_t), so a caller cannot tell a missing folder from an unknown id or a path that is too
// long.
constexpr int32_t kShFolderFail = static_cast<int32_t>(0x80004005u);

// The lock guards the other fields. windowsSet is kept apart from windows so that an empty string
// given to SetWindowsFolder still counts as set.
struct ShFolderConfig {
  std::mutex lock;
  bool absent = false;
  bool windowsSet = false;
  std::string windows;
};

ShFolderConfig& ShFolderSettings() {
  static ShFolderConfig c;
  return c;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsShellFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder above the program's folder: a program in "<root>/bin" finds
// its program files folder at "<root>".
std::string ProgramFilesFolder() {
  // Only an absolute path overrides; a relative or empty value falls through to the program's own
  // place.
  const char* set = std::getenv("KEMRA_PROGRAM_FILES");
  if (set && set[0] == '/') return set;
  char program[4096];
  uint32_t n = GetModuleFileNameA(0, program, sizeof program);
  std::string host;
  if (n == 0 || n >= sizeof program || !HostPath(program, &host)) return "";
  size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  host.resize(slash);  // the program's folder
  slash = host.rfind('/');
  if (slash == std::string::npos) return "";
  // "/opt/game/bin/app" is cut to "/opt/game/bin" and gives "/opt/game"; "/bin/app" is cut to
  // "/bin", whose only slash is at 0, and gives "/" rather than an empty string.
  return slash == 0 ? "/" : host.substr(0, slash);
}

std::string LocalAppDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  return (home && home[0] ? std::string(home) : UserFallbackFolder()) + "/.local/share";
}

int32_t ShFolderGetFolderPath(uint32_t /*window: no owner for any message*/, int32_t folder,
                              HANDLE /*token: the user*/, uint32_t /*flags: the current path*/, char* path) {
  if (!path) return kShFolderFail;
  // Emptied before anything can fail, so a caller that ignores the result reads an empty string
  // and not old bytes.
  path[0] = 0;
  std::string host;
  bool made = false;
  // The create flag is masked off to pick the folder, then tested in each case: without it a
  // folder that does not exist is a failure, with it the folder is made.
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_PROGRAM_FILES:
      host = ProgramFilesFolder();
      made = !host.empty() &&
             (IsShellFolder(host) || ((folder & CSIDL_FLAG_CREATE) && MakePrivateFolders(host)));
      break;
    case CSIDL_LOCAL_APPDATA:
      host = LocalAppDataFolder();
      made = IsShellFolder(host) || ((folder & CSIDL_FLAG_CREATE) && MakePrivateFolders(host, false));
      if (made) KeepContentCacheOf(host);
      break;
    default:
      return kShFolderFail;
  }
  if (!made) return kShFolderFail;
  std::string engine = EnginePath(host.c_str());
  while (engine.size() > 3 && engine.back() == '\\') engine.pop_back();
  // A path of MAX_PATH characters would leave no room for the ending zero in a buffer of MAX_PATH
  // bytes.
  if (engine.size() >= MAX_PATH) return kShFolderFail;
  std::memcpy(path, engine.c_str(), engine.size() + 1);
  return kShFolderOk;
}

}  // namespace

void (*ShFolderExport(const char* name))() {
  if (name && std::strcmp(name, "SHGetFolderPathA") == 0)
    return reinterpret_cast<void (*)()>(static_cast<SHGetFolderPathAProc>(&ShFolderGetFolderPath));
  return nullptr;
}

bool ShFolderPresent() {
  std::lock_guard<std::mutex> g(ShFolderSettings().lock);
  return !ShFolderSettings().absent;
}

void SetShFolderAbsent(bool absent) {
  std::lock_guard<std::mutex> g(ShFolderSettings().lock);
  ShFolderSettings().absent = absent;
}

// Null drops the set folder, and GetWindowsDirectoryA goes back to the environment or the default.
void SetWindowsFolder(const char* folder) {
  std::lock_guard<std::mutex> g(ShFolderSettings().lock);
  ShFolderSettings().windowsSet = folder != nullptr;
  ShFolderSettings().windows = folder ? folder : "";
}

}  // namespace platform

uint32_t GetWindowsDirectoryA(char* buffer, uint32_t size) {
  std::string host;
  {
    std::lock_guard<std::mutex> g(platform::ShFolderSettings().lock);
    host = platform::ShFolderSettings().windows;
    // The order is the set folder, then an absolute KEMRA_WINDOWS_FOLDER, then "windows" beside
    // the settings file: "/a/b/settings" gives "/a/b/windows".
    if (!platform::ShFolderSettings().windowsSet) {
      const char* set = std::getenv("KEMRA_WINDOWS_FOLDER");
      if (set && set[0] == '/') {
        host = set;
      } else {
        host = platform::SettingsFilePath();
        host.resize(host.rfind('/') + 1);
        host += "windows";
      }
    }
  }
  std::string engine = platform::EnginePath(host.c_str());
  while (engine.size() > 3 && engine.back() == '\\') engine.pop_back();
  uint32_t length = static_cast<uint32_t>(engine.size());
  // The two answers count differently: a null or short buffer is left untouched and gets the size
  // needed with the ending zero, success the length without it. For "C:\windows" (10 characters)
  // size 10 answers 11, and size 11 copies and answers 10.
  if (!buffer || length >= size) return length + 1;
  std::memcpy(buffer, engine.c_str(), length + 1);
  return length;
}
