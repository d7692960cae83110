// Shared by the package file tests (KepFile_test, KepContent_test): a whole host with the authoring classes,
// a temporary folder, chunk pools that carry a payload block as their fifth
// root, and helpers over file bytes.
#pragma once

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/Document.h"
#include "core/files/FileTable.h"
#include "core/files/Package.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "platform/Paths.h"
#include "support/TestBytes.h"
#include "support/TestHost.h"

namespace pkgtest {

namespace fs = std::filesystem;

constexpr UINT32 kPayloadTag = FourCC("Payl");

// Every built-in service (the file table and the request worker among
// them) with the authoring classes registered.
class Host {
 public:
  Host() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
  }
  ~Host() { host_->vtbl->Release(host_); }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  spInstance* host() const { return host_; }
  mmSys* mm() const { return host_->GetMmSys(); }
  fiSys* fi() const { return host_->GetFiSys(); }
  FileTable* oft() const { return host_->GetFiletbl(); }

  // A directory pool with its own string table and a Document.
  Pool* NewDirectoryPool(Document** doc) const {
    Pool* pool = mm()->vtbl->NewPool(mm());
    spClass* strings = StrTableClassDesc();
    strings->vtbl->New(strings, pool);
    spClass* cls = DocumentClass();
    *doc = static_cast<Document*>(cls->vtbl->New(cls, pool));
    return pool;
  }

  // A chunk pool of the file whose fifth root is a block holding the text.
  static Pool* NewChunkPool(KepFile* kep, const std::string& payload) {
    Pool* pool = KepFile::NewPool(kep);
    auto* block =
        static_cast<CHAR*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(payload.size() + 1), kPayloadTag));
    std::memcpy(block, payload.c_str(), payload.size() + 1);
    pool->root4 = block;
    return pool;
  }

 private:
  spInstance* host_;
};

inline std::string Payload(Pool* pool) {
  return pool && pool->root4 ? std::string(static_cast<const CHAR*>(pool->root4.get()))
                             : std::string("<none>");
}

class TempDir {
 public:
  TempDir() {
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("kep-" + std::to_string(tick));
    fs::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path HostPath(const char* name) const { return dir_ / name; }
  std::string Path(const char* name) const { return platform::EnginePath((dir_ / name).c_str()); }

 private:
  fs::path dir_;
};

inline std::vector<UINT8> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const fs::path& path, const std::vector<UINT8>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline UINT32 Word(const std::vector<UINT8>& b, size_t at) {
  UINT32 w = 0;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

// Recomputes the checksum of the pool image at `at` (its version word); the
// image is totalSize bytes from that word.
inline void FixImageChecksum(std::vector<UINT8>& b, size_t at) {
  SetWord(b, at + 8, 0);
  const UINT32 n = Word(b, at + 4);
  UINT32 sum = 0;
  for (UINT32 i = 0; i + 4 <= n; i += 4) sum += Word(b, at + i);
  SetWord(b, at + 8, sum);
}

}  // namespace pkgtest
