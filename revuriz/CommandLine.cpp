// The program's own options, and the rest of its arguments into the
// command-line text.
#include "revuriz/CommandLine.h"

#include "core/kernel/spInstance.h"
#include "generic/ProgramInfo.h"

// The text is a string literal that lives as long as the program, so callers must not free it.
const char* RevurizUsage() {
  return "usage: revuriz [--window] [--screenshot FILE] [--desktop NAME] [FILE...]\n"
         "       revuriz --help | -h | --version\n"
         "  --window             show the main window, else the tool runs headless\n"
         "  --screenshot FILE    write the main window as PNG at the first idle, then exit\n"
         "  --desktop NAME       the desktop whose running copy a second start hands its files to\n";
}

// Only supplies the program's name, usage text and version; AnswerProgramInfo does the matching
// and printing.
bool AnswerRevurizInfo(int argc, char** argv) {
  return AnswerProgramInfo(argc, argv, "revuriz", RevurizUsage(), kEngineVersion);
}

// Adds no options of its own: what the shared parser accepts is what this program accepts.
bool ParseRevurizArgs(const std::vector<std::string>& args, RevurizOptions* out, std::string* error) {
  return platform::ParseStartArgs(args, out, error);
}
