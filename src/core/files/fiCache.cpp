// The content cache: the index kept in one 'cach' block, reread whenever the
// file on disk is another than the one last read or written, saved through
// a temporary file renamed over "cache.dir", and every operation run under
// the process's handle of the named mutex.
#include "core/files/fiCache.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "core/objects/uArray.h"
#include "core/text/spString.h"
#include "platform/win/Files.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

namespace {

// The process's handle of "KemraPlayerCacheMutex", made by its first cache
// service and closed when its last one goes (closing it at any one
// service's end would leave the others running unlocked), and the number of
// times the process holds it.
struct ProcessMutex {
  std::mutex lock;
  HANDLE handle = 0;
  INT32 services = 0;
  INT32 holds = 0;
};

ProcessMutex& CacheMutex() {
  static ProcessMutex m;
  return m;
}

// Holds the lock for one operation; taken() is false when the mutex stayed
// busy for 5000 ms (or the wait failed). Without a handle it runs unlocked.
// What the operation writes (entry files and the index, named by the cache
// inside its folder) are the engine's own writes, also when a script's call
// made the cache store a download.
class CacheLock {
 public:
  CacheLock() {
    ProcessMutex& m = CacheMutex();
    {
      std::lock_guard<std::mutex> g(m.lock);
      handle_ = m.handle;
    }
    if (!handle_) return;
    UINT32 r = WaitForSingleObject(handle_, kCacheWaitMs);
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;  // an abandoned mutex counts as taken
    taken_ = held_;
    if (held_) {
      std::lock_guard<std::mutex> g(m.lock);
      ++m.holds;
    }
  }
  ~CacheLock() {
    if (!held_) return;
    ProcessMutex& m = CacheMutex();
    std::lock_guard<std::mutex> g(m.lock);
    if (m.handle == handle_ && ReleaseMutex(handle_)) --m.holds;
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
  bool taken() const { return taken_; }

 private:
  fiEngineWrites own_;
  HANDLE handle_ = 0;
  bool held_ = false;
  bool taken_ = true;
};

// Runs body under an error frame: whether it ended without a raise.
template <class Body>
BOOL Guarded(Body&& body) {
  BOOL ok = FALSE;
  exTRY {
    body();
    ok = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  return ok;
}

fiSys* Files(fiCache* self) { return spService::GetInst(self)->GetFiSys(); }

fiCacheHeader* Header(fiCache* self) { return reinterpret_cast<fiCacheHeader*>(self->index.get()); }

fiCacheEntry* EntryAt(fiCache* self, INT32 offset) {
  return reinterpret_cast<fiCacheEntry*>(self->index.get() + offset);
}

void FreeBlock(void* data) {
  Pool* pool = PoolOf(data);
  pool->vtbl->ReleaseBlock(pool, data);
}

void FreeIndex(fiCache* self) {
  if (UINT8* block = self->index) {
    self->index = nullptr;
    FreeBlock(block);
  }
  self->indexSize = 0;
  std::memset(self->indexStamp, 0, sizeof self->indexStamp);
}

void StampWords(const platform::FileStamp& s, UINT32* words) {
  const uint64_t parts[3] = {static_cast<uint64_t>(s.modified), s.device, s.file};
  for (INT32 i = 0; i < 3; ++i) {
    words[2 * i] = static_cast<UINT32>(parts[i]);
    words[2 * i + 1] = static_cast<UINT32>(parts[i] >> 32);
  }
}

// The file name part of a path (after the last "\" or "/").
const CHAR* BaseName(const CHAR* path) {
  const CHAR* name = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

BOOL IsHexDigit(CHAR c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads the index file whole when it is not the one in memory; whether a
// sound index is in memory afterwards.
BOOL LoadIndex(fiCache* self) {
  platform::FileStamp stamp;
  if (!self->indexPath[0] || !platform::GetFileStamp(self->indexPath, &stamp)) {
    FreeIndex(self);
    return FALSE;
  }
  UINT32 words[6];
  StampWords(stamp, words);
  if (self->index && stamp.size == self->indexSize && std::memcmp(words, self->indexStamp, sizeof words) == 0)
    return TRUE;
  FreeIndex(self);
  if (stamp.size < kCacheHeaderSize || stamp.size > 0x7FFFFFF0) return FALSE;
  const INT32 size = static_cast<INT32>(stamp.size);
  fiSys* fs = Files(self);
  fiFile* file = fs->Ops()->OpenFile(fs, self->indexPath, fiModeRead, 0);
  if (!file) return FALSE;
  UINT8* block = nullptr;
  BOOL read = FALSE;
  Guarded([&] {
    Pool* pool = spService::GetInst(self)->pool;
    block = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(size), kCacheIndexMagic));
    INT32 done = 0;
    read = file->vtbl->Read(file, block, size, &done) && done == size;
  });
  file->vtbl->Release(file);
  if (!block) return FALSE;
  if (!read || CacheIndexFault(block, size)) {
    FreeBlock(block);
    return FALSE;
  }
  self->index = block;
  self->indexSize = size;
  std::memcpy(self->indexStamp, words, sizeof words);
  return TRUE;
}

// Writes the index through a temporary file renamed over "cache.dir", so no
// reader ever sees half an index. The write's result; on failure the index
// in memory is freed.
INT32 SaveIndex(fiCache* self) {
  if (!self->index) return 0;
  fiSys* fs = Files(self);
  CHAR temp[256];
  fs->Ops()->JoinPath(fs, temp, self->folder, "cache.new");
  const INT32 used = Header(self)->used;
  BOOL ok = FALSE;
  // The stream's block may not be had: the save fails like a write, so a
  // caller holding a data file open closes it instead of being unwound.
  fiFile* file = nullptr;
  Guarded([&] { file = fs->Ops()->OpenFile(fs, temp, fiModeWrite, 0); });
  if (file) {
    INT32 done = 0;
    ok = file->vtbl->Write(file, self->index.get(), used, &done) && done == used;
    ok = file->vtbl->Flush(file) && ok;
    file->vtbl->Release(file);
    ok = ok && MoveFileExA(temp, self->indexPath, MOVEFILE_REPLACE_EXISTING);
    if (!ok) fs->Ops()->DeleteFile(fs, temp);
  }
  platform::FileStamp stamp;
  if (!ok || !platform::GetFileStamp(self->indexPath, &stamp) || stamp.size != used) {
    FreeIndex(self);
    return 0;
  }
  self->indexSize = used;
  StampWords(stamp, self->indexStamp);
  return 1;
}

void RemoveAt(fiCache* self, INT32 offset) {
  fiCacheHeader* h = Header(self);
  const INT32 length = EntryAt(self, offset)->length;
  std::memmove(self->index.get() + offset, self->index.get() + offset + length,
               static_cast<size_t>(h->used - offset - length));
  h->used -= length;
}

// Moves the entry to the end of the list (most recently used) through a
// 'Cent' copy; false (the list unchanged) when the copy cannot be made.
BOOL MoveToEnd(fiCache* self, INT32 offset) {
  return Guarded([&] {
    Pool* pool = spService::GetInst(self)->pool;
    const INT32 length = EntryAt(self, offset)->length;
    void* copy = pool->vtbl->Alloc(pool, static_cast<UINT32>(length), kCacheEntryTag);
    std::memcpy(copy, EntryAt(self, offset), static_cast<size_t>(length));
    RemoveAt(self, offset);
    fiCacheHeader* h = Header(self);
    std::memcpy(self->index.get() + h->used, copy, static_cast<size_t>(length));
    h->used += length;
    FreeBlock(copy);
  });
}

template <class Match>
INT32 FindOffset(fiCache* self, Match match) {
  const fiCacheHeader* h = Header(self);
  for (INT32 at = h->firstEntry; at < h->used; at += EntryAt(self, at)->length)
    if (match(EntryAt(self, at))) return at;
  return -1;
}

// Names differ in their last digits: those are compared first.
INT32 FindByName(fiCache* self, const CHAR* name) {
  const INT32 length = StrLength(name);
  if (length < 1 || length > 15) return -1;
  const INT32 tail = length < 5 ? length : 5;
  return FindOffset(self, [=](const fiCacheEntry* e) {
    return e->name[length] == 0 && StrCmpNoCaseN(e->name + length - tail, name + length - tail, tail) == 0 &&
           StrCmpNoCase(e->name, name) == 0;
  });
}

// Keys are URLs that share long beginnings: an entry is compared only when
// its key has the same length (its entry length first, then its end), and
// from its last characters on, where URLs differ, before the whole key.
INT32 FindByKey(fiCache* self, const CHAR* key) {
  const INT32 length = StrLength(key);
  const INT32 entryLength = CacheEntryLength(length);
  const INT32 tail = length < 8 ? length : 8;
  return FindOffset(self, [=](const fiCacheEntry* e) {
    const CHAR* k = e->Key();
    return e->length == entryLength && k[length] == 0 && (length == 0 || k[length - 1] != 0) &&
           StrCmpNoCaseN(k + length - tail, key + length - tail, tail) == 0 && StrCmpNoCase(k, key) == 0;
  });
}

void DeleteDataFile(fiCache* self, const CHAR* name) {
  if (!IsCacheDataName(name)) return;  // never a file outside the folder
  fiSys* fs = Files(self);
  CHAR path[256];
  fs->Ops()->JoinPath(fs, path, self->folder, name);
  fs->Ops()->DeleteFile(fs, path);
}

// Adds an entry at the end after making room for its size.
BOOL AddEntry(fiCache* self, const CHAR* key, const CHAR* name, INT32 size, UINT32 flags) {
  const INT32 keyLength = StrLength(key);
  if (keyLength > 0xFFFF || !fiCache::MakeRoom(self, size) || !self->index) return FALSE;
  const INT32 length = CacheEntryLength(keyLength);
  return Guarded([&] {
    Pool* pool = spService::GetInst(self)->pool;
    const INT32 used = Header(self)->used;
    // The block grows by half again when full, so adding entries one by one
    // does not copy the whole index each time; the file holds the used length.
    if (BlockHeader(self->index.get())->size < static_cast<UINT32>(used + length)) {
      const UINT32 room = static_cast<UINT32>(used + length) + static_cast<UINT32>(used / 2);
      self->index = static_cast<UINT8*>(pool->vtbl->ResizeBlock(pool, self->index, room));
    }
    fiCacheEntry* e = EntryAt(self, used);
    std::memset(e, 0, static_cast<size_t>(length));
    e->length = length;
    e->size = size;
    e->flags = flags;
    std::memcpy(e->name, name, static_cast<size_t>(StrLength(name) < 15 ? StrLength(name) : 15));
    std::memcpy(self->index.get() + used + kCacheEntryFixed, key, static_cast<size_t>(keyLength));
    Header(self)->used = used + length;
  });
}

// The number of a data file name (its hex digits).
UINT32 NameNumber(const CHAR* name) {
  UINT32 v = 0;
  for (INT32 i = 0; i < 8 && IsHexDigit(name[i]); ++i) {
    const CHAR c = name[i];
    v = v << 4 | static_cast<UINT32>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// A free data file name: the bit pattern of the engine time in hexadecimal.
// When that name is taken (a file or an entry has it), the name is formed
// again from the next number after the highest the index holds, not by
// waiting for the clock: the engine time's bits change only every few
// milliseconds (or never, on a stopped clock), and names made in between
// fill the numbers that follow. A bounded number of tries.
BOOL NewDataName(fiCache* self, CHAR* name, CHAR* path) {
  spInstance* host = spService::GetInst(self);
  REAL now = 0;
  if (spTime* time = host->GetSpTime()) now = time->Ops()->GetTime(time);
  UINT32 bits;
  std::memcpy(&bits, &now, sizeof bits);
  fiSys* fs = Files(self);
  for (INT32 tries = 0; tries < 64; ++tries) {
    std::snprintf(name, 16, "%x.kwc", bits);
    fs->Ops()->JoinPath(fs, path, self->folder, name);
    if (FindByName(self, name) < 0 && !fs->Ops()->PathExists(fs, path)) return TRUE;
    if (tries == 0) {
      const fiCacheHeader* h = Header(self);
      for (INT32 at = h->firstEntry; at < h->used; at += EntryAt(self, at)->length) {
        const UINT32 number = NameNumber(EntryAt(self, at)->name);
        if (number > bits && number != 0xFFFFFFFFu) bits = number;
      }
    }
    ++bits;
  }
  return FALSE;
}

// Deletes every ".kwc" file of the folder that no entry names. Lists the
// folder by its full path; the current folder is left alone.
void CleanUp(fiCache* self) {
  if (!LoadIndex(self)) return;
  fiSys* fs = Files(self);
  uArray* list = nullptr;
  Guarded([&] {
    list = NewArray(uArrayClassDesc(), spService::GetInst(self)->pool, 16, sizeof(FILENAME), 0);
    fs->Ops()->EnumFiles(fs, &list, self->folder, FourCC(".kwc"));
    for (INT32 i = 0; i < list->GetNumElements(); ++i) {
      const CHAR* name = static_cast<const CHAR*>(list->Ops()->GetElemPtr(list, i));
      if (FindByName(self, name) < 0) DeleteDataFile(self, name);
    }
  });
  if (list) list->vtbl->Release(list);
}

void CopyText(CHAR* out, const CHAR* text) {
  std::strncpy(out, text ? text : "", 255);
  out[255] = 0;
}

}  // namespace

BOOL IsCacheDataName(const CHAR* name) {
  INT32 digits = 0;
  while (IsHexDigit(name[digits])) ++digits;
  return digits > 0 && digits <= 8 && StrCmpNoCase(name + digits, ".kwc") == 0;
}

const char* CacheIndexFault(const UINT8* image, int64_t length) {
  if (length < kCacheHeaderSize) return "shorter than its header";
  fiCacheHeader h;
  std::memcpy(&h, image, sizeof h);
  if (h.magic != kCacheIndexMagic) return "wrong magic";
  if (h.firstEntry != kCacheHeaderSize) return "first entry is not 16";
  if (h.used < kCacheHeaderSize || h.used != length) return "used length is not the file's size";
  for (INT32 at = kCacheHeaderSize; at < h.used;) {
    if (h.used - at < kCacheEntryFixed) return "entry header runs past the end";
    fiCacheEntry e;
    std::memcpy(&e, image + at, sizeof e);
    if (e.length < kCacheEntryFixed || (e.length & 3) != 0 || e.length > h.used - at)
      return "entry length is wrong";
    if (!std::memchr(image + at + kCacheEntryFixed, 0, static_cast<size_t>(e.length - kCacheEntryFixed)))
      return "key runs past its entry";
    if (e.size < 0) return "negative size";
    if (!std::memchr(e.name, 0, sizeof e.name) || !IsCacheDataName(e.name)) return "bad data file name";
    at += e.length;
  }
  return nullptr;
}

BOOL fiCache::MakeRoom(fiCache* self, INT32 extra) {
  if (!self->index) return FALSE;
  int64_t total = extra;
  for (INT32 at = Header(self)->firstEntry; at < Header(self)->used; at += EntryAt(self, at)->length)
    total += EntryAt(self, at)->size;
  BOOL removed = FALSE;
  for (INT32 at = Header(self)->firstEntry; at < Header(self)->used && total >= Header(self)->limit;) {
    fiCacheEntry* e = EntryAt(self, at);
    if (e->flags & kCacheEntryLocked) {
      at += e->length;
      continue;
    }
    total -= e->size;
    DeleteDataFile(self, e->name);
    RemoveAt(self, at);
    removed = TRUE;
  }
  const INT32 limit = Header(self)->limit;
  if (removed && !SaveIndex(self)) return FALSE;
  return limit >= total;
}

UINT32 fiCache::Release(spService* base) {
  auto* self = static_cast<fiCache*>(base);
  if (self->refCount == 1) {
    FreeIndex(self);
    ProcessMutex& m = CacheMutex();
    std::lock_guard<std::mutex> g(m.lock);
    if (--m.services == 0 && m.handle) {
      for (; m.holds > 0; --m.holds) ReleaseMutex(m.handle);
      CloseHandle(m.handle);
      m.handle = 0;
    }
  }
  return spService::Release(base);
}

INT32 fiCache::AttachFolder(fiCache* self, const CHAR* folder) {
  FreeIndex(self);
  CopyText(self->folder, folder);
  self->indexPath[0] = 0;
  fiSys* fs = Files(self);
  if (!fs || !self->folder[0]) return 0;
  fs->Ops()->JoinPath(fs, self->indexPath, self->folder, "cache.dir");
  CacheLock lock;
  if (!lock.taken()) return 0;
  INT32 result = 0;
  BOOL saved = FALSE;
  if (LoadIndex(self)) {
    BOOL removed = FALSE;
    for (INT32 at = Header(self)->firstEntry; at < Header(self)->used;) {
      CHAR path[256];
      fs->Ops()->JoinPath(fs, path, self->folder, EntryAt(self, at)->name);
      if (fs->Ops()->IsFile(fs, path)) {
        at += EntryAt(self, at)->length;
      } else {
        RemoveAt(self, at);
        removed = TRUE;
      }
    }
    if (removed) saved = result = SaveIndex(self);
  } else {
    fs->Ops()->CreateFolders(fs, self->folder);
    Guarded([&] {
      Pool* pool = spService::GetInst(self)->pool;
      self->index = static_cast<UINT8*>(pool->vtbl->Alloc(pool, kCacheHeaderSize, kCacheIndexMagic));
      *Header(self) = fiCacheHeader{kCacheIndexMagic, kCacheHeaderSize, kCacheHeaderSize, kCacheDefaultLimit};
    });
    saved = result = SaveIndex(self);
  }
  if (saved) CleanUp(self);
  return result;
}

fiFile* fiCache::CreateEntry(fiCache* self, const CHAR* key) {
  if (!key) return nullptr;
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return nullptr;
  CHAR name[16], path[256];
  if (!NewDataName(self, name, path)) return nullptr;
  fiSys* fs = Files(self);
  fiFile* file = fs->Ops()->OpenFile(fs, path, fiModeWrite, 0);
  if (!file) return nullptr;
  if (AddEntry(self, key, name, 0, kCacheEntryLocked) && SaveIndex(self)) return file;
  file->vtbl->Release(file);
  fs->Ops()->DeleteFile(fs, path);
  return nullptr;
}

INT32 fiCache::CloseEntry(fiCache* self, fiFile* file, BOOL keep) {
  if (!file) return 0;
  const INT32 size = file->vtbl->GetLength(file);
  CHAR path[256];
  if (!file->vtbl->GetName(file, path)) path[0] = 0;
  file->vtbl->Release(file);
  CHAR name[16];
  std::strncpy(name, BaseName(path), 15);
  name[15] = 0;
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  if (keep && size >= 0 && FindByName(self, name) >= 0 && MakeRoom(self, size)) {
    INT32 at = FindByName(self, name);  // eviction may have moved it
    if (at >= 0) {
      fiCacheEntry* e = EntryAt(self, at);
      e->flags &= ~kCacheEntryLocked;
      e->size = size;
      MoveToEnd(self, at);
      return SaveIndex(self);
    }
  }
  if (!self->index) {  // a failed save lost the index: the file goes, its entry with the next attach
    DeleteDataFile(self, name);
    return 0;
  }
  INT32 at = FindByName(self, name);
  if (at >= 0) RemoveAt(self, at);
  SaveIndex(self);
  DeleteDataFile(self, name);
  return 0;
}

INT32 fiCache::FindEntry(fiCache* self, const CHAR* key, CHAR* path) {
  if (path) path[0] = 0;
  if (!key || !path) return 0;
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  INT32 at = FindByKey(self, key);
  if (at < 0) return 0;
  fiCacheEntry* e = EntryAt(self, at);
  e->flags |= kCacheEntryLocked;
  fiSys* fs = Files(self);
  fs->Ops()->JoinPath(fs, path, self->folder, e->name);
  MoveToEnd(self, at);
  return SaveIndex(self);
}

INT32 fiCache::UnlockEntry(fiCache* self, const CHAR* path) {
  if (!path) return 0;
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  INT32 at = FindByName(self, BaseName(path));
  if (at < 0) return 0;
  EntryAt(self, at)->flags &= ~kCacheEntryLocked;
  MoveToEnd(self, at);
  return SaveIndex(self);
}

INT32 fiCache::RemoveEntry(fiCache* self, const CHAR* path) {
  if (!path) return 0;
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  INT32 at = FindByName(self, BaseName(path));
  if (at < 0) return 0;
  CHAR name[16];
  std::memcpy(name, EntryAt(self, at)->name, sizeof name);
  RemoveAt(self, at);
  DeleteDataFile(self, name);
  SaveIndex(self);
  return 0;
}

INT32 fiCache::GetLimit(fiCache* self) {
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  return Header(self)->limit;
}

INT32 fiCache::SetLimit(fiCache* self, INT32 bytes) {
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  Header(self)->limit = bytes;
  if (!MakeRoom(self, 0)) return 0;
  return SaveIndex(self);
}

INT32 fiCache::Clear(fiCache* self) {
  CacheLock lock;
  if (!lock.taken() || !LoadIndex(self)) return 0;
  return MakeRoom(self, Header(self)->limit);
}

const fiCacheMethods* fiCache::Methods() {
  static const fiCacheMethods* table = [] {
    fiCacheMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = Release;
    m.AttachFolder = AttachFolder;
    m.CreateEntry = CreateEntry;
    m.CloseEntry = CloseEntry;
    m.FindEntry = FindEntry;
    m.UnlockEntry = UnlockEntry;
    m.RemoveEntry = RemoveEntry;
    m.GetLimit = GetLimit;
    m.SetLimit = SetLimit;
    m.Clear = Clear;
    return MakeStaticTable(m);
  }();
  return table;
}

INT32 CreateFiCache(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<fiCache*>(NewService(host, sizeof(fiCache), fiCache::Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, sizeof(fiCache) - sizeof(spService));
  ProcessMutex& m = CacheMutex();
  {
    std::lock_guard<std::mutex> g(m.lock);
    if (m.services++ == 0 && !m.handle) m.handle = CreateMutexA(nullptr, FALSE, "KemraPlayerCacheMutex");
  }
  *out = self;
  return 0;
}
