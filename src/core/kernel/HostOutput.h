// The host's message output, to which OutputPrintf (HostMessages.h) hands
// its texts. It stands in for the authoring host's message callback, which
// is not part of the kernel yet: until it is, texts go nowhere, except to a
// hook that tests set to read them.
#pragma once

#include "generic/Types.h"

struct spInstance;

// Prints one message text (taken literally, never as a format) and clears
// the quiet flag of QuietNextMessage. Answers the output's result: 0 while
// no message callback exists.
INT32 HostOutput(spInstance* host, const CHAR* text);

// Lets the next message be appended to the messages window without bringing
// the window forward: a one-shot flag that HostOutput clears once it has
// given the message out.
void QuietNextMessage();
// TRUE while the flag is set; a hook reads it for the message it receives.
BOOL IsNextMessageQuiet();

// What a hook receives: every text HostOutput is given, with its host.
typedef void (*HostOutputHook)(spInstance* host, const CHAR* text, void* user);
// Sets the hook (null: none) and answers the one it replaces through
// *previous and *previousUser when they are given. Engine thread only.
void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser);
