// The URL preload's cache branch: a package request whose URL the content
// cache holds is read from the cached file instead of being fetched.
#include "core/files/KepFile.h"
#include "core/files/fiCache.h"
#include "core/files/fiRequest.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spCallbackRegistry.h"

BOOL CachePreloadUrl(fiCache* cache, KepFile* file, oftPreloadRec* request, const CHAR* cacheKey) {
  if (!cache || !file || !request || !cacheKey || !*cacheKey) return FALSE;
  CHAR path[256];
  if (!cache->Ops()->FindEntry(cache, cacheKey, path)) return FALSE;
  const spCallbackHandle held = request->callerCallback;
  request->callerCallback = 0;
  BOOL read = FALSE;
  // A damaged file raises: that is a failed read.
  exTRY {
    read = file->vtbl->PreloadStreamFile(file, request, path);
    exPopTry(FALSE);
  }
  exCATCH {
    read = FALSE;
    exPopTry(FALSE);
  }
  exEND
  request->callerCallback = held;
  if (read) {
    cache->Ops()->UnlockEntry(cache, path);
    if (held) spCallbackRegistry::Call<oftPreloadCallback>(held, request);
    return TRUE;
  }
  cache->Ops()->RemoveEntry(cache, path);
  request->flags = static_cast<UINT8>(request->flags & ~frqDone);
  return FALSE;
}
