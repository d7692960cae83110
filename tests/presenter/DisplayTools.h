// Programs the display tests start (no shell): the X tools (xdotool,
// ImageMagick's import) and kemra-play, with extra environment and their
// output in files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/SpawnProgram.h"

namespace displaytest {

using testspawn::ReadText;
using testspawn::Spawn;
using testspawn::WaitFor;

// Runs a tool to its end (at most 30 s): its exit status.
inline int RunTool(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  return pid < 0 ? -1 : WaitFor(pid, 30000);
}

// Runs a tool to its end; what it printed (empty when it failed). `scratch`
// holds its output file.
inline std::string ToolOutput(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  const pid_t pid = Spawn(args, {}, scratch / "tool.out");
  if (pid < 0 || WaitFor(pid, 30000) != 0) return "";
  return ReadText(scratch / "tool.out");
}

}  // namespace displaytest
