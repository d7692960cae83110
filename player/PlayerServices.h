// The player's own forms of engine services whose work differs in the player:
// the low-level allocator on the host's allocator, the time service on the
// host's clock, and a file service without a read worker (every read is
// carried out at once), with names copied unchanged as full paths and file
// streams that write bytes as they are. Also the URL preload's cache branch,
// which serves a package request from the content cache. The engine is not
// compiled twice: these replace slots of the kernel's tables.
#pragma once

#include "generic/Types.h"

struct spInstance;
struct fiCache;
struct KepFile;
struct oftPreloadRec;

// The factories of services 0 (mmLow), 10 (spTime) and 6 (fiSys) of the
// player configuration. The host is a PlayerInstance whose site, when set,
// is asked for its allocator and clock companions.
INT32 CreatePlayerMmLow(spInstance* host, void** out);
INT32 CreatePlayerSpTime(spInstance* host, void** out);
INT32 CreatePlayerFiSys(spInstance* host, void** out);

// The URL preload's cache branch: when the request has a cache key and the
// cache holds an entry for it, the entry's file is read into the request
// (KepFile::PreloadStreamFile) with the request's third completion callback
// held back during the read. Read: the entry is unlocked, the held callback
// (when set) is called with the request, TRUE. Not read: the entry is
// removed, the request's done flag cleared, FALSE, and the caller fetches
// the URL instead. No key, no cache or no entry: FALSE.
BOOL PlayerPreloadFromCache(fiCache* cache, KepFile* file, oftPreloadRec* request, const CHAR* cacheKey);
