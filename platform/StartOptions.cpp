// The shared start options and the command-line text's argument rules.
#include "platform/StartOptions.h"

#include "platform/Paths.h"
#include "platform/win/Folders.h"

namespace platform {

std::string CommandLineArgument(const std::string& arg) {
  std::string s = arg;
  if (s.size() > 2 && s[0] == '-' && s[1] == '-') {
    s = "/" + s.substr(2);
  } else if (!s.empty() && s.find('=') == std::string::npos) {
    const bool switchLike =
        s[0] == '/' && s.find('/', 1) == std::string::npos && s.find('.') == std::string::npos;
    if (!switchLike) {
      // A path of the starting process's folder: full, so that the running
      // copy it may be handed to finds it from its own folder.
      const std::string engine = EnginePath(s.c_str());
      char full[4096];
      const uint32_t n = GetFullPathNameA(engine.c_str(), sizeof full, full, nullptr);
      s = n > 0 && n < sizeof full ? std::string(full, n) : engine;
    }
  }
  if (s.empty() || s.find_first_of(" \t") != std::string::npos) s = "\"" + s + "\"";
  return s;
}

bool ParseStartArgs(const std::vector<std::string>& args, StartOptions* out, std::string* error) {
  *out = StartOptions{};
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--window") {
      out->window = true;
      continue;
    }
    if (a == "--screenshot" || a == "--desktop") {
      if (i + 1 >= args.size()) {
        if (error) *error = a + " needs a value";
        return false;
      }
      (a == "--screenshot" ? out->screenshot : out->desktop) = args[++i];
      continue;
    }
    if (!line.empty()) line += ' ';
    line += CommandLineArgument(a);
  }
  out->commandLine = line;
  return true;
}

}  // namespace platform
