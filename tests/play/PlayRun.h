// Runs the kemra-play program as a child process for the play tests: its
// arguments, extra environment (and variables taken away), its exit status
// and what it printed. A run that outlasts its limit is killed (status -1).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/SpawnProgram.h"

namespace playtest {

struct PlayRun {
  int status = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

using testspawn::ReadText;

inline PlayRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::vector<std::string>& removed, const std::filesystem::path& scratch,
                          int limitSeconds = 240) {
  PlayRun run;
  std::filesystem::create_directories(scratch);
  const std::string outPath = (scratch / "stdout.txt").string(), errPath = (scratch / "stderr.txt").string();
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  const pid_t pid = testspawn::Spawn(args, environment, outPath, errPath, removed);
  if (pid < 0) return run;
  run.status = testspawn::WaitFor(pid, limitSeconds * 1000);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace playtest
