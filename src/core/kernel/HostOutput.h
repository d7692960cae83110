// The host's message output, to which OutputPrintf (HostMessages.h) hands
// its texts: for the authoring host its message callback (the tools'
// messages window), for other hosts nowhere. A hook lets tests read every
// text as well.
#pragma once

#include "generic/Types.h"

struct spInstance;

// Gives one message text (taken literally, never as a format) to the
// authoring host's message callback and clears the quiet flag of
// QuietNextMessage. Answers the callback's result: 0 for any other host and
// while no callback is set.
INT32 HostOutput(spInstance* host, const CHAR* text);

// Lets the next message be appended to the messages window without bringing
// the window forward: a one-shot flag that HostOutput clears once it has
// given the message out. The callback reads it with IsNextMessageQuiet.
void QuietNextMessage();
// TRUE while the flag is set.
BOOL IsNextMessageQuiet();

// What a hook receives: every text HostOutput is given, with its host.
typedef void (*HostOutputHook)(spInstance* host, const CHAR* text, void* user);
// Sets the hook (null: none) and answers the one it replaces through
// *previous and *previousUser when they are given. Engine thread only.
void SetHostOutputHook(HostOutputHook hook, void* user, HostOutputHook* previous, void** previousUser);
