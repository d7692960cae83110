// The authoring tool's command line: its own options taken out of the
// program's arguments, the rest becoming the one command-line text the
// window-system service reads (framework/osCommandLine.h: how each argument
// is written and how the text splits into items).
#pragma once

#include <string>
#include <vector>

#include "framework/osCommandLine.h"

struct RevurizOptions {
  bool window = false;      // --window: show the frame through the presenter
  std::string screenshot;   // --screenshot FILE: the frame as PNG at the first idle, then Exit
  std::string desktop;      // --desktop NAME: the desktop whose windows the tool sees
  std::string commandLine;  // the rest, as one text
};

// The usage text, --help's answer.
const char* RevurizUsage();
// Answers --help, -h and --version on standard output before anything
// starts (generic/ProgramInfo.h): true when the program ends now, with 0.
bool AnswerRevurizInfo(int argc, char** argv);

// False (with the reason) for an option without its value.
bool ParseRevurizArgs(const std::vector<std::string>& args, RevurizOptions* out, std::string* error);
