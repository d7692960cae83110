// The authoring tool's command line: how the program's arguments become the
// one command-line text the window-system service reads (our own options
// taken out, blanks quoted, Linux paths in drive form, "--name" as "/name"),
// and how that text splits into items. The splitting is a pure function, so
// the hand-over's fuzz target drives it as the service does.
#pragma once

#include <string>
#include <vector>

struct RevurizOptions {
  bool window = false;      // --window: show the frame through the presenter
  std::string screenshot;   // --screenshot FILE: the frame as PNG at the first idle, then Exit
  std::string desktop;      // --desktop NAME: the desktop whose windows the tool sees
  std::string commandLine;  // the rest, as one text
};

// False (with the reason) for an option without its value.
bool ParseRevurizArgs(const std::vector<std::string>& args, RevurizOptions* out, std::string* error);

// One argument as the command line writes it: "--name" becomes "/name"; a
// '/' with a name (no further '/' and no '.') stays a switch; a text holding
// '=' stays as it is; anything else is a path, made full against the
// current folder in drive form ("x.bld" → "Z:\\home\\u\\x.bld"); an
// argument with a blank or a tab (or an empty one) is quoted.
std::string CommandLineArgument(const std::string& arg);

// What a command-line text holds. A text with '=' is one setting record
// (name, NUL, value; its length counts the final NUL) and nothing else;
// otherwise items split at white space, a '"' item running to the next
// '"'; items starting with '/' are switches, the rest paths, in order.
struct CommandLineItems {
  bool isSetting = false;
  std::string setting;  // name '\0' value
  unsigned settingLength = 0;
  std::vector<std::string> paths;
  std::vector<std::string> switches;
};
CommandLineItems SplitCommandLine(const char* line);

// The text of a kind-1 hand-over (WM_COPYDATA with dwData 1) as a fixed
// global block of cbData + 1 bytes, terminated after the bytes sent (the
// sender's NUL is not trusted to be there); null for no data (cbData 0).
char* CopyHandedOverLine(const void* data, unsigned cbData);
void FreeHandedOverLine(char* line);

// True when the line holds '/' followed by the name (any case) up to its end.
bool CommandLineHasSwitch(const char* line, const char* name);
