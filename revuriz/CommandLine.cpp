// The program's own options, and the rest of its arguments into the
// command-line text.
#include "revuriz/CommandLine.h"

#include "core/kernel/spInstance.h"
#include "generic/ProgramInfo.h"

const char* RevurizUsage() {
  return "usage: revuriz [--window] [--screenshot FILE] [--desktop NAME] [FILE...]\n"
         "       revuriz --help | -h | --version\n"
         "  --window             show the main window, else the tool runs headless\n"
         "  --screenshot FILE    write the main window as PNG at the first idle, then exit\n"
         "  --desktop NAME       the desktop whose running copy a second start hands its files to\n";
}

bool AnswerRevurizInfo(int argc, char** argv) {
  return AnswerProgramInfo(argc, argv, "revuriz", RevurizUsage(), kEngineVersion);
}

bool ParseRevurizArgs(const std::vector<std::string>& args, RevurizOptions* out, std::string* error) {
  *out = RevurizOptions{};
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
