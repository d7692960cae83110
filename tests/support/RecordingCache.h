// A content-cache service for the stream reader's tests, put into the
// host's slot 29 until the cache service exists: each entry is a memory
// stream; CloseEntry records the key, the bytes written and the keep flag.
#pragma once

#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spInstance.h"
#include "player/InetCacheSlots.h"

struct RecordedCacheEntry {
  std::string key;
  std::vector<UINT8> bytes;
  bool kept = false;
};

struct RecordingCache : spService {
  static std::vector<RecordedCacheEntry>& Closed() {
    static std::vector<RecordedCacheEntry> log;
    return log;
  }
  static std::vector<std::pair<fiFile*, std::string>>& Open() {
    static std::vector<std::pair<fiFile*, std::string>> open;
    return open;
  }

  static fiFile* CreateEntry(spService* self, const CHAR* key) {
    fiSys* fi = spService::GetInst(self)->GetFiSys();
    fiFile* file = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeWrite);
    if (file) Open().push_back({file, key ? key : ""});
    return file;
  }
  static INT32 CloseEntry(spService*, fiFile* file, BOOL keep) {
    RecordedCacheEntry e;
    for (auto it = Open().begin(); it != Open().end(); ++it)
      if (it->first == file) {
        e.key = it->second;
        Open().erase(it);
        break;
      }
    auto* memory = static_cast<fiMemoryStream*>(file);
    e.bytes.assign(memory->data.get(), memory->data.get() + memory->length);
    e.kept = keep != FALSE;
    Closed().push_back(e);
    file->vtbl->Release(file);
    return keep;
  }

  static const InetCacheMethods* Methods() {
    static const InetCacheMethods* table = [] {
      InetCacheMethods t{};
      static_cast<spServiceMethods&>(t) = spService::BaseMethods();
      t.AttachFolder = [](spService*, const CHAR*) -> INT32 { return 1; };
      t.CreateEntry = CreateEntry;
      t.CloseEntry = CloseEntry;
      t.FindEntry = [](spService*, const CHAR*, CHAR*) -> INT32 { return 0; };
      t.UnlockEntry = [](spService*, const CHAR*) -> INT32 { return 0; };
      t.RemoveEntry = [](spService*, const CHAR*) -> INT32 { return 0; };
      t.GetLimit = [](spService*) -> INT32 { return 0; };
      t.SetLimit = [](spService*, INT32) -> INT32 { return 0; };
      t.Clear = [](spService*) -> INT32 { return 0; };
      return MakeStaticTable(t);
    }();
    return table;
  }

  // Puts a recording cache into the host's slot 29 (the slot must be empty).
  static void Install(spInstance* host) {
    Closed().clear();
    spService* self = NewService(host, sizeof(RecordingCache), Methods());
    host->SetService(spSvcCACHE, self);
  }
};
