// The Mesa peer the raster benchmarks measure against, run as its own process
// so its driver settings reach only it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Runs the Mesa peer with the driver's environment over `frames` frames in
// `mode`; its milliseconds per frame, or 0 when it cannot run.
inline double PeerMsPerFrame(const std::vector<std::string>& settings, const char* mode, int frames) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& s : settings) replaced |= std::strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = KEMRA_RASTER_PEER, count = std::to_string(frames), fill = mode;
  char* argv[] = {program.data(), count.data(), fill.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = 0;
  const size_t at = text.find("ms_per_frame ");
  if (at != std::string::npos) ms = std::atof(text.c_str() + at + 13);
  return ms;
}
