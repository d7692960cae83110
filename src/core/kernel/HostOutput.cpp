// The stand-in for the host's message output, its hook and the quiet flag.
#include "core/kernel/HostOutput.h"

namespace {

HostOutputHook gHostOutputHook = nullptr;
void* gHostOutputUser = nullptr;
BOOL gHostOutputQuiet = FALSE;

}  // namespace

INT32 HostOutput(spInstance* host, const CHAR* text) {
  if (gHostOutputHook && text) gHostOutputHook(host, text, gHostOutputUser);
  gHostOutputQuiet = FALSE;
  return 0;
}

void QuietNextMessage() { gHostOutputQuiet = TRUE; }

BOOL IsNextMessageQuiet() { return gHostOutputQuiet; }

void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser) {
  if (previous) *previous = gHostOutputHook;
  if (previousUser) *previousUser = gHostOutputUser;
  gHostOutputHook = hook;
  gHostOutputUser = user;
}
