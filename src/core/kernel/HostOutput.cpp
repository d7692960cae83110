// The host's message output, its hook and the quiet flag.
#include "core/kernel/HostOutput.h"

#include "core/kernel/AuthoringAccess.h"

namespace {

// Passes a text first to an optional hook, then to an authoring host, whose result is returned.
HostOutputHook gHostOutputHook = nullptr;
void* gHostOutputUser = nullptr;
BOOL gHostOutputQuiet = FALSE;

}  // namespace

INT32 HostOutput(spInstance* host, const CHAR* text) {
  if (!text) return 0;
  if (gHostOutputHook) gHostOutputHook(host, text, gHostOutputUser);
  INT32 result = 0;
  if (Authoring().IsAuthoringHost(host)) result = Authoring().SendMessage(host, text);
  // Cleared after the hook and SendMessage, so both can still read the flag; a null text returns
  // earlier and leaves it set.
  gHostOutputQuiet = FALSE;
  return result;
}

void QuietNextMessage() { gHostOutputQuiet = TRUE; }

BOOL IsNextMessageQuiet() { return gHostOutputQuiet; }

void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser) {
  // The old pair is read out before it is overwritten, so a caller can reinstall it later.
  if (previous) *previous = gHostOutputHook;
  if (previousUser) *previousUser = gHostOutputUser;
  gHostOutputHook = hook;
  gHostOutputUser = user;
}
