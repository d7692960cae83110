// ScriptParser: the parser's stacks. The grammar and ParseScript are in
// ScriptGrammar.y.
#include "script/ScriptParser.h"

#include "core/kernel/exSys.h"
#include "platform/LowMemory.h"

ScriptParser::ScriptParser(INT32 newDepth) {
  if (newDepth < kMinDepth) {
    exTHROW(exErrInvalidParam);
    return;
  }
  // One slot more than the depth, so that index newDepth is still inside both arrays.
  states = static_cast<INT16*>(platform::LowAlloc(sizeof(INT16) * (static_cast<size_t>(newDepth) + 1)));
  values = static_cast<UINT32*>(platform::LowAlloc(sizeof(UINT32) * (static_cast<size_t>(newDepth) + 1)));
  if (!states || !values) {
    // One allocation may have succeeded, so both are released and the pointers cleared before the
    // error is raised.
    platform::LowFree(states);
    platform::LowFree(values);
    states = nullptr;
    values = nullptr;
    exTHROW(exErrOutOfMemory);
    return;
  }
  ownsStacks = TRUE;
  depth = newDepth;
}

ScriptParser::~ScriptParser() {
  if (!ownsStacks) return;
  platform::LowFree(states);
  platform::LowFree(values);
}

void ScriptParser::UseStacks(INT32 newDepth, INT16* newStates, UINT32* newValues) {
  if (newDepth < kMinDepth || !newStates || !newValues) {
    exTHROW(exErrInvalidParam);
    return;
  }
  // The arguments are checked before this point, so a refused call leaves the old stacks in place.
  // The new arrays stay the caller's and must outlive their use here.
  if (ownsStacks) {
    platform::LowFree(states);
    platform::LowFree(values);
  }
  ownsStacks = FALSE;
  depth = newDepth;
  states = newStates;
  values = newValues;
}
