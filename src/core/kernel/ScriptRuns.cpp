// The running script methods of each thread.
#include "core/kernel/ScriptRuns.h"

#include "core/kernel/spHandle.h"

// Both queries walk this thread's chain of records from innermost outward through outer, and the
// hold is noted in the record itself, so asking again takes no second reference.
constinit thread_local ScriptRuns scRunningMethods = {nullptr, 0, {}};

bool ScriptRunsCode(const Bytecode* code) {
  for (const ScriptRun* r = scRunningMethods.innermost; r; r = r->outer)
    if (r->code == code) return true;
  return false;
}

bool ScriptRunHold(spHandle* object) {
  const UINT32 word = LowWord(object);
  ScriptRun* outermost = nullptr;
  // No early exit: the last match is the outermost.
  for (ScriptRun* r = scRunningMethods.innermost; r; r = r->outer)
    if (r->objectWord == word) outermost = r;
  if (!outermost) return false;
  if (!outermost->held) {
    object->vtbl->AddRef(object);
    outermost->held = TRUE;
  }
  return true;
}
