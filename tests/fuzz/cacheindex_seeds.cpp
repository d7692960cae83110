// Writes the seed inputs of cacheindex_fuzz into the folder given: indexes
// our cache writes (empty, a few entries with one locked, keys of several
// lengths) and hand-damaged copies of them (magic, lengths, an unterminated
// key, a negative size, names that leave the folder).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "SeedFiles.h"
#include "core/files/fiCache.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spTime.h"
#include "platform/Paths.h"
#include "platform/win/Sync.h"
#include "support/TestHost.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, since the stream's iterators then compare
// equal at once.
std::vector<UINT8> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<UINT8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Add(spInstance* host, INT32 index, spServiceFactory factory) {
  void* svc = nullptr;
  factory(host, &svc);
  host->SetService(index, svc);
}

int Write(const std::string& out) {
  // The process id in the name keeps runs at the same time out of each other's scratch folder.
  fs::path scratch = fs::temp_directory_path() / ("cacheindex-seeds-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "locks");
  fs::permissions(scratch / "locks", fs::perms::owner_all);
  platform::SetLockFolder((scratch / "locks").c_str());
  TestHost host;
  Add(host.host(), spSvcTIME, CreateSpTime);
  Add(host.host(), spSvcFILE, CreateFiSys);
  Add(host.host(), spSvcCACHE, CreateFiCache);
  fiCache* c = host.host()->GetCache();
  const std::string folder = platform::EnginePath((scratch / "Cache").c_str());
  c->Ops()->AttachFolder(c, folder.c_str());
  const fs::path index = scratch / "Cache" / "cache.dir";
  SeedWriteFile(out, "empty", ReadAll(index));
  const char* keys[] = {"http://host/a.kwn", "http://host/some/longer/path/b.kwc", "c"};
  for (const char* key : keys) {
    fiFile* f = c->Ops()->CreateEntry(c, key);
    if (!f) return 1;
    // Each entry's content is its own key without the closing zero, so "c" makes a one-byte file.
    f->vtbl->Write(f, key, static_cast<INT32>(std::strlen(key)), nullptr);
    c->Ops()->CloseEntry(c, f, TRUE);
  }
  // Taken before the lookup below, so the damaged copies start from the index as it was before
  // that lock and move.
  const std::vector<UINT8> three = ReadAll(index);
  SeedWriteFile(out, "three", three);
  CHAR path[256];
  c->Ops()->FindEntry(c, keys[1], path);  // locked, moved to the end
  SeedWriteFile(out, "locked", ReadAll(index));

  struct Damage {
    const char* name;
    size_t at;
    std::vector<UINT8> bytes;
  } damages[] = {
      {"bad_magic", 0, {'C'}},
      {"first_entry_20", 4, {20}},
      {"used_short", 8, {8}},
      {"entry_length_24", 16, {24}},
      {"entry_length_odd", 16, {30}},
      {"entry_past_end", 16, {0xFC, 0x7F}},
      {"negative_size", 23, {0x80}},
      {"name_dotdot", 28, {'.', '.', '\\', 'x', '.', 'k', 'w', 'c', 0}},
      {"name_not_hex", 28, {'z', 'z'}},
      {"key_unterminated", 44, {'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k',
                                'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k', 'k'}},
  };
  for (const Damage& d : damages) {
    std::vector<UINT8> bytes = three;
    // The second bound clips a patch at the end of the index, so damage never changes the file's
    // length.
    for (size_t i = 0; i < d.bytes.size() && d.at + i < bytes.size(); ++i) bytes[d.at + i] = d.bytes[i];
    SeedWriteFile(out, d.name, bytes);
  }
  std::vector<UINT8> longer = three;
  // Only the file grows; the header still gives the old length.
  longer.insert(longer.end(), {0, 0, 0, 0});
  SeedWriteFile(out, "longer_than_used", longer);
  // The host's slot is emptied before the cache is released, so the host keeps no pointer to it.
  host.host()->SetService(spSvcCACHE, nullptr);
  c->vtbl->Release(c);
  platform::SetLockFolder(nullptr);
  std::error_code ignored;
  // With an error code remove_all does not throw on a file it cannot delete, so a failed cleanup
  // leaves the result at 0.
  fs::remove_all(scratch, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "cacheindex_seeds", Write); }
