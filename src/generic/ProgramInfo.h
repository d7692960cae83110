// What every program and tool answers before it looks at its other
// arguments: --help or -h prints its usage on standard output, --version
// its own version (and the engine's, for a program that carries the
// engine); either way the program ends with status 0.
#pragma once

#include <cstdio>
#include <cstring>

// The version of the programs and tools built from this tree.
constexpr const char* kProgramVersion = "5.0.1.3749";

enum class ProgramInfoRequest { kNone, kHelp, kVersion };

// The first --help, -h or --version among the arguments after the program's
// name; an argument "--" ends the search (what follows is no option).
inline ProgramInfoRequest FindProgramInfoRequest(int argc, char** argv) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) break;
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) return ProgramInfoRequest::kHelp;
    if (std::strcmp(a, "--version") == 0) return ProgramInfoRequest::kVersion;
  }
  return ProgramInfoRequest::kNone;
}

// Prints what the arguments ask for on standard output: the usage text as it
// stands, or "PROGRAM VERSION" and, when engineVersion is given, "engine
// VERSION". True when something was asked (the caller then exits with 0).
inline bool AnswerProgramInfo(int argc, char** argv, const char* program, const char* usage,
                              const char* engineVersion = nullptr) {
  switch (FindProgramInfoRequest(argc, argv)) {
    case ProgramInfoRequest::kHelp:
      std::fputs(usage, stdout);
      return true;
    case ProgramInfoRequest::kVersion:
      std::printf("%s %s\n", program, kProgramVersion);
      if (engineVersion) std::printf("engine %s\n", engineVersion);
      return true;
    case ProgramInfoRequest::kNone:
      break;
  }
  return false;
}
