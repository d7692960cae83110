// The authoring tool's command line: the desktop programs' start options
// taken out of the program's arguments (platform/StartOptions.h), the rest
// becoming the one command-line text the window-system service reads (framework/osCommandLine.h: how each
// argument is written and how the text splits into items).
#pragma once

#include <string>
#include <vector>

#include "framework/osCommandLine.h"
#include "platform/StartOptions.h"

// The desktop programs' shared start options (--window, --screenshot FILE,
// --desktop NAME) and the rest as one command-line text.
using RevurizOptions = platform::StartOptions;

// The usage text, --help's answer.
const char* RevurizUsage();
// Answers --help, -h and --version on standard output before anything
// starts (generic/ProgramInfo.h): true when the program ends now, with 0.
bool AnswerRevurizInfo(int argc, char** argv);

// False (with the reason) for an option without its value.
bool ParseRevurizArgs(const std::vector<std::string>& args, RevurizOptions* out, std::string* error);
