// The shell's "open" over posix_spawn: programs get an argument vector,
// documents and addresses go to the desktop's opener.
#include "platform/win/ShellExecute.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Paths.h"
#include "platform/win/Desktop.h"
#include "platform/win/LastError.h"
#include "platform/win/Registry.h"

extern char** environ;

// File-local helpers, named apart from other files of a unity batch.
namespace shellstart {

std::mutex g_openerLock;
std::string g_opener;  // set by SetDocumentOpener; empty: the environment's or the default
std::atomic<uint32_t> g_started{0};

constexpr const char* kDefaultOpener = "xdg-open";

bool HasFolderPart(const std::string& name) { return name.find('/') != std::string::npos; }

// An engine path written with a drive letter ("C:\..." or "C:/...").
bool IsDrivePath(const char* text) {
  return std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

// "scheme:rest" with a scheme of two or more characters: an address, not a
// file (a drive letter is one character).
bool IsAddress(const char* text) {
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  size_t i = 1;
  while (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
         text[i] == '.')
    ++i;
  return i >= 2 && text[i] == ':';
}

// The Linux form of a file or folder argument: engine paths (a drive letter,
// or backslash separators) are mapped; anything else stands as it is.
bool LinuxPath(const char* text, std::string* out) {
  if (IsDrivePath(text) || std::strchr(text, '\\')) return platform::HostPath(text, out);
  *out = text;
  return true;
}

// A parameter: an engine path with a drive letter becomes a Linux path;
// every other text goes as it stands.
std::string LinuxParameter(const std::string& text) {
  std::string path;
  if (IsDrivePath(text.c_str()) && platform::HostPath(text.c_str(), &path)) return path;
  return text;
}

bool IsRunnableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program named without a folder, looked up on PATH; empty when none.
std::string SearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    if (IsRunnableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

std::string CurrentOpener() {
  {
    std::lock_guard<std::mutex> hold(g_openerLock);
    if (!g_opener.empty()) return g_opener;
  }
  const char* set = std::getenv("KEMRA_OPENER");
  return set && *set ? set : kDefaultOpener;
}

// Waits for the child so that it leaves no zombie; the waiter is a thread of
// its own, so the caller never blocks on the program.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to be had: the child is reaped when this process ends.
  }
}

// This process's environment for a program it starts, with KEMRA_DESKTOP
// naming this process's desktop (whether "--desktop" or the environment
// chose it): the program runs on the same desktop, where a hand-over to or
// from it finds the windows of the program that started it.
std::vector<std::string> ChildEnvironment() {
  constexpr const char* kDesktopVariable = "KEMRA_DESKTOP=";
  const size_t variableLength = std::strlen(kDesktopVariable);
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry)
    if (std::strncmp(*entry, kDesktopVariable, variableLength) != 0) environment.emplace_back(*entry);
  environment.push_back(kDesktopVariable + platform::DesktopName());
  return environment;
}

// Starts `program` (a Linux path) with the argument vector; the shell's
// result. With `exitCode` the call waits for the program's end and stores
// its exit status (-1 for one a signal ended); else a thread reaps it.
intptr_t Spawn(const std::string& program, const std::vector<std::string>& args, const char* directory,
               int* exitCode = nullptr) {
  if (exitCode) *exitCode = -1;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return SE_ERR_ACCESSDENIED;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return SE_ERR_ACCESSDENIED;
  }
  int failed = 0;
  // Standard input from /dev/null, standard output and error shared, every
  // other descriptor closed whatever its close-on-exec flag says.
  failed |= posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  failed |= posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string folder;
  if (directory && *directory) {
    if (!LinuxPath(directory, &folder))
      failed = 1;
    else
      failed |= posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  // A clean signal state and a session of its own: the program outlives the
  // tool and does not share its terminal's signals.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  failed |= posix_spawnattr_setsigmask(&attr, &none);
  failed |= posix_spawnattr_setsigdefault(&attr, &all);
  failed |=
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  intptr_t result = SE_ERR_ACCESSDENIED;
  if (!failed) {
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    if (error == 0) {
      ++g_started;
      if (exitCode) {
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited == pid && WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
      } else {
        ReapLater(pid);
      }
      result = kShellStarted;
    } else {
      result = error == ENOENT || error == ENOTDIR ? SE_ERR_FNF : SE_ERR_ACCESSDENIED;
    }
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

intptr_t OpenWithOpener(const std::string& target) {
  std::string opener = CurrentOpener();
  std::string program;
  if (HasFolderPart(opener)) {
    if (IsRunnableFile(opener)) program = opener;
  } else {
    program = SearchPath(opener);
  }
  if (program.empty()) return SE_ERR_NOASSOC;
  return Spawn(program, {opener, target}, nullptr);
}

// The Windows tools that have a stand-in here: the name, the setting that
// may name another program, and the default.
struct ToolProgram {
  const char* name;
  const char* fallback;
};
constexpr ToolProgram kToolPrograms[] = {
    {"jar.exe", "fastjar"},
};
constexpr const char* kProgramsKey = "Software\\Kemra Entertainment\\Programs";

// Shared by ShellStart and ShellRun.
intptr_t Start(const char* file, const std::vector<std::string>& parameters, const char* directory,
               int* exitCode);

}  // namespace shellstart

namespace platform {

std::string ProgramFor(const char* name) {
  if (!name) return std::string();
  for (const shellstart::ToolProgram& tool : shellstart::kToolPrograms) {
    if (strcasecmp(name, tool.name) != 0) continue;
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, shellstart::kProgramsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      char value[1024];
      uint32_t size = sizeof value, type = 0;
      const int32_t read =
          RegQueryValueExA(key, tool.name, nullptr, &type, reinterpret_cast<uint8_t*>(value), &size);
      RegCloseKey(key);
      if (read == ERROR_SUCCESS && type == REG_SZ && size > 1)
        return std::string(value, strnlen(value, size));
    }
    return tool.fallback;
  }
  return name;
}

std::vector<std::string> SplitParameters(const char* parameters) {
  std::vector<std::string> parts;
  if (!parameters) return parts;
  const char* p = parameters;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string part;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\' && p[1] == '"') {
        part += '"';
        p += 2;
      } else if (*p == '"') {
        quoted = !quoted;
        ++p;
      } else {
        part += *p++;
      }
    }
    parts.push_back(part);
  }
  return parts;
}

intptr_t ShellStart(const char* file, const std::vector<std::string>& parameters, const char* directory) {
  return shellstart::Start(file, parameters, directory, nullptr);
}

intptr_t ShellRun(const char* file, const std::vector<std::string>& parameters, const char* directory,
                  int* exitCode) {
  int ignored = -1;
  return shellstart::Start(file, parameters, directory, exitCode ? exitCode : &ignored);
}

}  // namespace platform

intptr_t shellstart::Start(const char* file, const std::vector<std::string>& parameters,
                           const char* directory, int* exitCode) {
  if (exitCode) *exitCode = -1;
  if (!file || !*file) return SE_ERR_FNF;
  // A Windows tool named alone is the program that stands in for it.
  std::string tool;
  if (!std::strpbrk(file, "/\\:")) {
    tool = platform::ProgramFor(file);
    file = tool.c_str();
  }
  if (shellstart::IsAddress(file)) {
    if (!parameters.empty()) return SE_ERR_NOASSOC;
    return shellstart::OpenWithOpener(file);
  }
  std::string path;
  if (!shellstart::LinuxPath(file, &path)) return SE_ERR_FNF;
  struct stat st;
  std::string program;
  if (stat(path.c_str(), &st) == 0) {
    if (shellstart::IsRunnableFile(path)) {
      program = path;
    } else if (!parameters.empty()) {
      // Named as a program but not one: nothing else is started in its place.
      return SE_ERR_ACCESSDENIED;
    } else {
      return shellstart::OpenWithOpener(path);
    }
  } else if (!shellstart::HasFolderPart(path)) {
    program = shellstart::SearchPath(path);
    if (program.empty()) return SE_ERR_FNF;
  } else {
    return SE_ERR_FNF;
  }
  std::vector<std::string> args;
  args.reserve(parameters.size() + 1);
  args.push_back(path);
  for (const std::string& p : parameters) args.push_back(shellstart::LinuxParameter(p));
  return shellstart::Spawn(program, args, directory, exitCode);
}

namespace platform {

intptr_t OpenWithSystem(const char* documentOrAddress) {
  return ::ShellExecuteA(0, "open", documentOrAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

void SetDocumentOpener(const char* program) {
  std::lock_guard<std::mutex> hold(shellstart::g_openerLock);
  shellstart::g_opener = program ? program : "";
}

uint32_t StartedProgramCount() { return shellstart::g_started.load(); }

}  // namespace platform

intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters,
                       const char* directory, int32_t) {
  if (verb && *verb && std::strcmp(verb, "open") != 0) return SE_ERR_NOASSOC;
  // A file name wholly in double quotes is the name inside them, as the
  // shell takes it.
  std::string unquoted;
  if (file) {
    const size_t n = std::strlen(file);
    if (n >= 2 && file[0] == '"' && file[n - 1] == '"' && !std::memchr(file + 1, '"', n - 2)) {
      unquoted.assign(file + 1, n - 2);
      file = unquoted.c_str();
    }
  }
  return platform::ShellStart(file, platform::SplitParameters(parameters), directory);
}

uint32_t WinExec(const char* commandLine, uint32_t) {
  std::vector<std::string> parts = platform::SplitParameters(commandLine);
  if (parts.empty() || parts[0].empty()) return ERROR_FILE_NOT_FOUND;
  const std::string& name = parts[0];
  std::string path;
  if (!shellstart::LinuxPath(name.c_str(), &path)) return ERROR_FILE_NOT_FOUND;
  std::string program = path;
  if (!shellstart::HasFolderPart(path)) {
    program = shellstart::SearchPath(path);
    if (program.empty()) return ERROR_FILE_NOT_FOUND;
  } else {
    struct stat st;
    if (stat(program.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
    if (!shellstart::IsRunnableFile(program)) return ERROR_BAD_FORMAT;
  }
  std::vector<std::string> args;
  args.reserve(parts.size());
  args.push_back(path);
  for (size_t i = 1; i < parts.size(); ++i) args.push_back(shellstart::LinuxParameter(parts[i]));
  const intptr_t result = shellstart::Spawn(program, args, nullptr);
  if (result > 32) return static_cast<uint32_t>(result);
  return result == SE_ERR_FNF ? ERROR_FILE_NOT_FOUND : ERROR_BAD_FORMAT;
}
