// The player's own forms of engine services whose work differs in the player:
// the low-level allocator on the host's allocator, the time service on the
// host's clock, and a file service without a read worker (every read is
// carried out at once), with names copied unchanged as full paths and file
// streams that write bytes as they are, and a file table that opens content
// files as main files. The engine is not compiled twice:
// these replace slots of the kernel's tables.
#pragma once

#include "generic/Types.h"

struct spInstance;

// The factories of services 0 (mmLow), 10 (spTime) and 6 (fiSys) of the
// player configuration. The host is a PlayerInstance whose site, when set,
// is asked for its allocator and clock companions.
INT32 CreatePlayerMmLow(spInstance* host, void** out);
INT32 CreatePlayerSpTime(spInstance* host, void** out);
INT32 CreatePlayerFiSys(spInstance* host, void** out);
// The factory of service 7 (FileTable) of the player configuration: the
// engine's file table whose ReadPackageHeader opens a content file ('KENC')
// from disk or from a memory image as the main file, and a package file on
// disk as before.
INT32 CreatePlayerFileTable(spInstance* host, void** out);
