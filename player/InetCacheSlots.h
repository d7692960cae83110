// The content cache service (the host's service 29) as the stream reader
// calls it: its operations after the 18 of spService, in the service's slot
// order. The service itself lives apart; this is only the shape of its table.
#pragma once

#include "core/kernel/spInstance.h"
#include "core/kernel/spService.h"

struct fiFile;

struct InetCacheMethods : spServiceMethods {
  INT32 (*AttachFolder)(spService* self, const CHAR* folder);
  fiFile* (*CreateEntry)(spService* self, const CHAR* key);  // a file open for writing, or none
  INT32 (*CloseEntry)(spService* self, fiFile* file, BOOL keep);
  INT32 (*FindEntry)(spService* self, const CHAR* key, CHAR* path);
  INT32 (*UnlockEntry)(spService* self, const CHAR* path);
  INT32 (*RemoveEntry)(spService* self, const CHAR* path);
  INT32 (*GetLimit)(spService* self);
  INT32 (*SetLimit)(spService* self, INT32 bytes);
  INT32 (*Clear)(spService* self);
};
static_assert(sizeof(InetCacheMethods) == (18 + 9) * 8);

// The cache service of the host, or null when it has none.
inline spService* InetCacheOf(spInstance* host) {
  return host ? static_cast<spService*>(host->GetService(spSvcCACHE)) : nullptr;
}
inline const InetCacheMethods* InetCacheOps(spService* cache) {
  return static_cast<const InetCacheMethods*>(static_cast<const void*>(cache->vtbl.get()));
}
