// The script machine's budget words of the fuzz build, which targets set
// around the script code they run (the fuzz build's machine stops a script
// whose budget is spent and refuses its native calls). The normal build's
// machine reads neither, so a replay program defines them for the targets
// to set: their seeds end by themselves.
#include <cstdint>

#include "script/scMachine.h"

thread_local int64_t scInstructionBudget = INT64_MAX;
thread_local bool scNativeCallsAllowed = true;
