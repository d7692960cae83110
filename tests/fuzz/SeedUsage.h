// The arguments of a seed writer and test helper program: --help or -h
// print its usage line on standard output and --version the tree's
// version, both ending the program with 0, as every program built here
// does; other wrong arguments print the usage on standard error and end it
// with 2.
#pragma once

#include <cstdio>
#include <string>

#include "generic/ProgramInfo.h"

// The status the program ends with, or -1 when it goes on with its work.
// operands: what follows the program's name in the usage line; argumentsOk:
// whether the count of arguments is one the program takes.
inline int SeedArguments(int argc, char** argv, const char* program, const char* operands, bool argumentsOk) {
  const std::string usage = std::string("usage: ") + program + " " + operands + "\n       " + program +
                            " --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, program, usage.c_str())) return 0;
  if (argumentsOk) return -1;
  std::fputs(usage.c_str(), stderr);
  return 2;
}
