// The window-system service's command line: how a program's arguments
// become the one command-line text the service reads (blanks quoted, Linux
// paths in drive form, "--name" as "/name"), how that text splits into
// items, and the text another copy of the program hands over. The
// splitting is a pure function, so the hand-over's fuzz target drives it as
// the service does.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/StartOptions.h"

// The kinds of hand-over message (WM_COPYDATA's dwData) the service knows:
// kind 1 carries a command line; a command line holding '=' goes to the
// application as one setting record of the kind 'OCtx'.
constexpr UINT32 kToolKindCommandLine = 1;
constexpr UINT32 kToolKindSetting = FourCC("OCtx");

// One argument as the command line writes it: the desktop programs' rules
// (platform/StartOptions.h).
using platform::CommandLineArgument;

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
