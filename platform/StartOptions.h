// The desktop programs' start (the authoring tool, the script editor and the
// debugger share it): their own options taken out of the program's
// arguments, and the rest written as the one command-line text the program
// reads as a Windows program reads its command line, each argument by the
// rules below (Linux paths in drive form, made full, blanks quoted).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <string>
#include <vector>

namespace platform {

struct StartOptions {
  bool window = false;      // --window: show the main window through the presenter
  std::string screenshot;   // --screenshot FILE: the main window as PNG at the first idle, then exit
  std::string desktop;      // --desktop NAME: the desktop whose windows the program sees
  std::string commandLine;  // the rest, as one text
};

// One argument as the command line writes it: "--name" becomes "/name"; a
// '/' with a name (no further '/' and no '.') stays a switch; a text holding
// '=' stays as it is; anything else is a path, made full against the
// current folder in drive form ("x.bld" → "Z:\\home\\u\\x.bld"); an
// argument with a blank or a tab (or an empty one) is quoted.
std::string CommandLineArgument(const std::string& arg);

// Takes --window, --screenshot FILE and --desktop NAME out of the arguments
// (after the program's name) and writes the others into the command-line
// text. False (with the reason) for an option without its value.
bool ParseStartArgs(const std::vector<std::string>& args, StartOptions* out, std::string* error);

}  // namespace platform

KEMRA_PLATFORM_API_END
