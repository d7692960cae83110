// The player forms of the script system module's host operations (service
// 21): posting to the content's own site, the post permissions, the cursor,
// trace lines, the object tree dump and the update priority of a scripted
// object. The module's other operations keep their bodies.
#pragma once

#include "generic/Types.h"

struct spInstance;
struct Object;

// The factory of service 21 in the player configuration.
INT32 CreatePlayerScSystem(spInstance* host, void** out);

// The update-task priority of SetUpdatePriority's p: 0x10000 for p read as
// an unsigned number from 0x7FFF0000 on (every negative p among them), else
// p + 0x10000, at most 0x1FFFF.
UINT32 PlayerUpdatePriority(INT32 p);
