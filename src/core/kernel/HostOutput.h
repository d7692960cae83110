// The host's message output, OutputPrintf (host, "%s", text) of the
// authoring framework, which is not part of the kernel yet: until it is,
// texts go nowhere, except to a hook that tests set to read them.
#pragma once

#include "generic/Types.h"

struct spInstance;

// Prints one message text (taken literally, never as a format).
void HostOutput(spInstance* host, const CHAR* text);

// What a hook receives: every text HostOutput is given, with its host.
typedef void (*HostOutputHook)(spInstance* host, const CHAR* text, void* user);
// Sets the hook (null: none) and answers the one it replaces through
// *previous and *previousUser when they are given. Engine thread only.
void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser);
