// The file table service FileTable (service 7): owns the engine's package
// files. It embeds four file contexts (KepFile.h): context 0 is bound at
// start-up to the host's own pool and never has a stream; contexts 1 to 3
// serve package files. It opens, creates and probes packages, finds an open
// one by name, and reads tagged records and writes dependency records.
#pragma once

#include "core/files/KepFile.h"
#include "core/kernel/spService.h"

struct FileTable;
struct mmSys;

constexpr INT32 kFileContexts = 4;

// The operations after the 18 of spService, in slot order.
struct FileTableMethods : spServiceMethods {
  KepFile* (*ReadPackageHeader)(FileTable* self, const CHAR* name, const void* image, UINT32 length,
                                BOOL readOnly);
  void (*Unused1)(FileTable* self, void* a, void* b, void* c);
  void* (*FindTaggedRecord)(FileTable* self, void* buffer, UINT32 length, UINT32 tag);
  KepFile* (*CreatePackage)(FileTable* self, const CHAR* name, Pool* directoryPool);
  BOOL (*IsPackageFile)(FileTable* self, fiFile* stream);
  KepFile* (*FindOpenFile)(FileTable* self, const CHAR* name);
  BOOL (*WriteDependencyRecord)(FileTable* self, fiFile* stream, const CHAR* name);
};
static_assert(sizeof(FileTableMethods) == (spServiceNumMethods + 7) * 8);
SP_SLOT_LIST(FileTableMethods, spServiceMethods, ReadPackageHeader, Unused1, FindTaggedRecord, CreatePackage,
             IsPackageFile, FindOpenFile, WriteDependencyRecord);

// The service block (468 bytes: the spService words, the contexts' method
// table, four contexts, the memory manager). It lives in the host's scratch
// pool and is never saved.
struct FileTable : spService {
  ptr32<const KepFileMethods> kepMethods;
  KepFile contexts[kFileContexts];
  ptr32<mmSys> manager;

  const FileTableMethods* Ops() const { return static_cast<const FileTableMethods*>(vtbl.get()); }

  // Operations in slot order (after spService's, of which Release is overridden).
  static UINT32 Release(spService* self);
  // Opens a package for reading (read-only) or update. Only a file name is
  // accepted: the memory-image form raises 4.
  static KepFile* ReadPackageHeader(FileTable* self, const CHAR* name, const void* image, UINT32 length,
                                    BOOL readOnly);
  static void Unused1(FileTable* self, void* a, void* b, void* c);
  static void* FindTaggedRecord(FileTable* self, void* buffer, UINT32 length, UINT32 tag);
  static KepFile* CreatePackage(FileTable* self, const CHAR* name, Pool* directoryPool);
  static BOOL IsPackageFile(FileTable* self, fiFile* stream);
  static KepFile* FindOpenFile(FileTable* self, const CHAR* name);
  static BOOL WriteDependencyRecord(FileTable* self, fiFile* stream, const CHAR* name);

  // Internal operations.
  static BOOL Init(FileTable* self, spInstance* host);
  // A free context of 1 to 3; raises 4 when the name is open, 1 when none is free.
  static KepFile* AllocContext(FileTable* self, const CHAR* name);

  // Opens a content file ('KENC', as WritePackageFile writes it) read-only
  // as a main file: from disk by name, or from a memory image when no name
  // is given. The context gets the header's words and strings 1 to 7, the
  // content pool as its directory pool and the pool's document; it holds no
  // chunks. Raises 10 when the named file cannot be opened, 12 when the
  // header or pool is damaged, 16 for a content version outside 217 to 224.
  static KepFile* ReadContentFile(FileTable* self, const CHAR* name, const void* image, UINT32 length);

  // The context 0 of the host (bound to its own pool), or null without the service.
  static KepFile* HostContext(spInstance* host);

  static const FileTableMethods* Methods();
};
static_assert(sizeof(FileTable) == 468);

// The factory of service 7 (FileTable::FileTable): the service block from
// the host's pool, the method tables, one reference, Init.
INT32 CreateFileTable(spInstance* host, void** out);
