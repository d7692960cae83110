// The player's forms of the world's command operations: DoCommand (parse,
// the linear-stream rule, the package through the player instance with the
// progress choice), OnPreload (the verb, then the rest of the line) and
// OnCommand (the verb table with the player's own verbs). Installed into
// the world's operations by the player configuration; a world of another
// host keeps the authoring bodies.
#pragma once

#include "generic/Types.h"

struct World;
struct KeywordVal;

void PlayerInstallWorldCommands();

// The progress choice of a command line: the yes/no value of "progress",
// else of "prg"; without either, yes for "play" and no for every other verb.
BOOL PlayerCommandShowsProgress(World* world, KeywordVal* list, const CHAR* cmd);
