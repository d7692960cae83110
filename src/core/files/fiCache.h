// The content cache fiCache (service 29, player configuration only): content
// packages kept on disk in the folder "Cache" under the host's folder, so a
// page visited again loads from there. One index file "cache.dir" and one
// data file per entry, shared by every player of every process under the
// named mutex "KemraPlayerCacheMutex"; entries are evicted oldest first to
// keep the total below a limit, and locked entries (being written or read)
// are never evicted.
//
// "cache.dir" (int32 words, little-endian; the file is exactly the used length):
//   0   magic        'cach'
//   4   first entry  16
//   8   used length  header and entries; the file's size
//   12  limit        bytes; 10000000 in a new index
//   16  entries      back to back, least recently used first
// Entry:
//   0   entry length  28 + (key length + 1) rounded up to 4
//   4   size          bytes of the data file
//   8   flags         bit 0: locked
//   12  name          16 bytes: "%x.kwc", zero-terminated
//   28  key           the content URL, zero-terminated, padded to the length
#pragma once

#include <cstdint>

#include "core/kernel/spService.h"

struct fiCache;
struct fiFile;
struct KepFile;
struct oftPreloadRec;

constexpr UINT32 kCacheIndexMagic = FourCC("cach");
constexpr UINT32 kCacheEntryTag = FourCC("Cent");  // the moving entry's copy
constexpr INT32 kCacheHeaderSize = 16;
constexpr INT32 kCacheEntryFixed = 28;  // entry bytes before the key
constexpr INT32 kCacheDefaultLimit = 10000000;
constexpr UINT32 kCacheEntryLocked = 1;
constexpr UINT32 kCacheWaitMs = 5000;

struct fiCacheHeader {
  UINT32 magic;
  INT32 firstEntry;
  INT32 used;
  INT32 limit;
};
static_assert(sizeof(fiCacheHeader) == kCacheHeaderSize);

struct fiCacheEntry {
  INT32 length;
  INT32 size;
  UINT32 flags;
  CHAR name[16];
  // the key follows
  const CHAR* Key() const { return reinterpret_cast<const CHAR*>(this) + kCacheEntryFixed; }
};
static_assert(sizeof(fiCacheEntry) == kCacheEntryFixed);

// The length of an entry holding a key of n characters.
constexpr INT32 CacheEntryLength(INT32 keyLength) { return (kCacheEntryFixed + keyLength + 1 + 3) & ~3; }
static_assert(CacheEntryLength(40) == 72);

// Operations after the 18 of spService, in slot order.
struct fiCacheMethods : spServiceMethods {
  INT32 (*AttachFolder)(fiCache* self, const CHAR* folder);
  fiFile* (*CreateEntry)(fiCache* self, const CHAR* key);
  INT32 (*CloseEntry)(fiCache* self, fiFile* file, BOOL keep);
  INT32 (*FindEntry)(fiCache* self, const CHAR* key, CHAR* path);  // path: 256 bytes
  INT32 (*UnlockEntry)(fiCache* self, const CHAR* path);
  INT32 (*RemoveEntry)(fiCache* self, const CHAR* path);
  INT32 (*GetLimit)(fiCache* self);
  INT32 (*SetLimit)(fiCache* self, INT32 bytes);
  INT32 (*Clear)(fiCache* self);
};
SP_SLOT_LIST(fiCacheMethods, spServiceMethods, AttachFolder, CreateEntry, CloseEntry, FindEntry, UnlockEntry,
             RemoveEntry, GetLimit, SetLimit, Clear);
constexpr INT32 fiCacheNumMethods = spServiceNumMethods + 9;
static_assert(sizeof(fiCacheMethods) == fiCacheNumMethods * 8);

struct fiCache : spService {
  CHAR folder[256];
  CHAR indexPath[256];  // folder joined with "cache.dir"
  INT32 indexSize;      // the index file's size last read or written
  ptr32<UINT8> index;   // the whole file image, a block tagged 'cach', or none
  // The rest of what tells the index file last read or written from a later
  // one: modification time (nanoseconds) and file identity, low word first.
  UINT32 indexStamp[6];

  const fiCacheMethods* Ops() const { return static_cast<const fiCacheMethods*>(vtbl.get()); }

  static UINT32 Release(spService* self);
  static INT32 AttachFolder(fiCache* self, const CHAR* folder);
  static fiFile* CreateEntry(fiCache* self, const CHAR* key);
  static INT32 CloseEntry(fiCache* self, fiFile* file, BOOL keep);
  static INT32 FindEntry(fiCache* self, const CHAR* key, CHAR* path);
  static INT32 UnlockEntry(fiCache* self, const CHAR* path);
  static INT32 RemoveEntry(fiCache* self, const CHAR* path);
  static INT32 GetLimit(fiCache* self);
  static INT32 SetLimit(fiCache* self, INT32 bytes);
  static INT32 Clear(fiCache* self);

  // Not slots: evicts unlocked entries, oldest first, until the total with
  // `extra` bytes more is below the limit; whether it then fits. Called with
  // the lock held and an index loaded.
  static BOOL MakeRoom(fiCache* self, INT32 extra);

  static const fiCacheMethods* Methods();
};
static_assert(sizeof(fiCache) == 12 + 512 + 8 + 24);

// The factory of service 29: the service with one reference, no folder yet;
// the process's first one creates the named mutex.
INT32 CreateFiCache(spInstance* host, void** out);

// The index validator shared by the cache, kdump and the fuzz target: a
// "cache.dir" image of `length` bytes is sound when its header is (magic,
// first entry 16, used length at least 16 and equal to the length) and every
// entry is: length at least 28, a multiple of 4 and inside the used length,
// its key terminated inside it, its size not negative, and its name hex
// digits followed by ".kwc" (so no name leaves the folder). Null when sound,
// else what is wrong.
const char* CacheIndexFault(const UINT8* image, int64_t length);
// Whether a data file name is the cache's own: hex digits then ".kwc".
BOOL IsCacheDataName(const CHAR* name);

// The URL preload's cache branch (fiCachePreload.cpp): when the request has
// a cache key and the cache holds an entry for it, the entry's file is read
// into the request (KepFile::PreloadStreamFile) with the request's third
// completion callback held back during the read. Read: the entry is
// unlocked, the held callback (when set) is called with the request, TRUE.
// Not read (a damaged file raises inside): the entry is removed, the
// request's done flag cleared, FALSE, and the caller fetches the URL
// instead. No key, no cache or no entry: FALSE.
BOOL CachePreloadUrl(fiCache* cache, KepFile* file, oftPreloadRec* request, const CHAR* cacheKey);
