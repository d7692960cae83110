// The stand-in for the host's message output and its hook.
#include "core/kernel/HostOutput.h"

namespace {

HostOutputHook gHostOutputHook = nullptr;
void* gHostOutputUser = nullptr;

}  // namespace

void HostOutput(spInstance* host, const CHAR* text) {
  if (gHostOutputHook && text) gHostOutputHook(host, text, gHostOutputUser);
}

void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser) {
  if (previous) *previous = gHostOutputHook;
  if (previousUser) *previousUser = gHostOutputUser;
  gHostOutputHook = hook;
  gHostOutputUser = user;
}
