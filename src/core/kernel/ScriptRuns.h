// The script methods running on a thread, as engine code outside the
// machine asks about them. The machine links one record per running method,
// innermost first, for as long as the method runs (an error passing through
// unlinks it too), so that an operation can tell whether a method of an
// object or of a compiled class is under way, and keep the object alive.
#pragma once

#include "generic/Types.h"

struct Bytecode;
struct spHandle;

// One running method; it lives in the machine's native frame of the method.
struct ScriptRun {
  ScriptRun* outer;   // the method running when this one started, or null
  UINT32 objectWord;  // the object it runs on
  Bytecode* code;     // the compiled class it belongs to
  BOOL held;          // it holds a reference on its object (ScriptRunHold)
};

// What the argument gate remembers on a thread (scDispatch.cpp): the words
// a slot's plan of engine objects and records last passed with, valid while
// no block has been freed or changed since. Kept with the running methods,
// which the machine's calls hold already, so that a call that passes again
// looks nothing up of its thread.
struct ScriptGateMemo {
  const void* plan;  // the slot's plan (spArgPlan), or null
  UINT32 freed;      // mmBlocksFreed when remembered
  UINT8 at[4];       // the argument of each word compared (kRememberedChecks)
  UINT32 words[4];   // the words that passed
};
constexpr UINT32 kScriptGateMemos = 32;

// Per thread. The budget is the machine's: taken jumps and method starts
// that the running script entry may still make (the outermost method's
// start sets it).
struct ScriptRuns {
  ScriptRun* innermost;
  INT32 budget;
  ScriptGateMemo gate[kScriptGateMemos];
  // Whether a script method runs on this thread.
  explicit operator bool() const { return innermost != nullptr; }
};
// Constant-initialised, so that code elsewhere reads it without a call that
// would first run its initialiser.
extern thread_local constinit ScriptRuns scRunningMethods;

// Whether a method of code runs on this thread.
bool ScriptRunsCode(const Bytecode* code);
// When script methods of this thread run on object, the outermost of them
// takes a reference on it (once), which it gives back when it leaves: a
// release of the object meanwhile cannot free it under the method. Answers
// whether one runs.
bool ScriptRunHold(spHandle* object);
