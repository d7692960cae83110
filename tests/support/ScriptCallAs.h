// A native call made as a script's call instruction makes it: a script
// method is on the thread's list of running methods (so the argument gate
// checks the words, as it does for every script), and a raise is caught.
#pragma once

#include "core/kernel/ScriptRuns.h"
#include "script/scMachine.h"
#include "tests/support/TestHost.h"

struct ScriptCallOutcome {
  scStatus status;
  INT32 raised;  // the error code a raise carried, or 0
};

inline ScriptCallOutcome CallAsScript(spInstance* host, UINT32 target, UINT32* args, UINT32 argWords,
                                      scCallRecord* record, UINT32 slot) {
  ScriptRun run{scRunningMethods.innermost, target, nullptr, FALSE};
  scRunningMethods.innermost = &run;
  scStatus status = scFailed;
  const INT32 raised = RaisedCode(
      [&] { status = scInvokeMethod(host, target, args, argWords, record, slot, nullptr, nullptr); });
  scRunningMethods.innermost = run.outer;
  return {status, raised};
}
