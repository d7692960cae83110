// libFuzzer target for the core package, the code a shell downloads: the
// bytes as a package through UnpackCorePackage into a temporary core folder.
// The first byte chooses how the package is read (even: from its file; odd:
// through a reader handing out pieces of the second byte's size, 1 to 256),
// the rest is the package. The signature is the test key's signature of
// nothing, so no library may ever take the core file's name, and the
// temporary file must always be gone again.
// Seeds (corepackage_seeds.sh): kcorepack's packages of a small library, in
// both layouts and with a trailer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Paths.h"
#include "shell/CorePackage.h"
#include "shell/ShellObject.h"

namespace {

namespace fs = std::filesystem;

struct Pieces {
  const uint8_t* at;
  size_t left;
  size_t piece;
};

INT32 ReadPieces(void* source, void* buffer, INT32 count) {
  auto* p = static_cast<Pieces*>(source);
  size_t n = p->left < p->piece ? p->left : p->piece;
  if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
  std::memcpy(buffer, p->at, n);
  p->at += n;
  p->left -= n;
  return static_cast<INT32>(n);
}

const fs::path& Root() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("corepackage_fuzz-" + std::to_string(getpid()));
    fs::create_directories(r / "Kemra" / "core");
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool fromFile = (data[0] & 1) == 0;
  const size_t piece = static_cast<size_t>(data[1]) + 1;
  data += 2;
  size -= 2;
  const fs::path shared = Root() / "Kemra";
  ShellSite site{};
  site.contentVersion = 224;
  std::snprintf(site.sharedFolder, sizeof site.sharedFolder, "%s\\",
                platform::EnginePath(shared.c_str()).c_str());
  std::snprintf(site.coreFile, sizeof site.coreFile, "%s",
                platform::EnginePath((shared / "core" / "rudo224.dll").c_str()).c_str());
  const UINT8 signature[64] = {};
  INT32 result;
  if (fromFile) {
    const fs::path package = Root() / "package.kwn";
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    result = UnpackCorePackage(&site, platform::EnginePath(package.c_str()).c_str(), nullptr, nullptr,
                               signature, sizeof signature);
  } else {
    Pieces source{data, size, piece};
    result = UnpackCorePackage(&site, nullptr, ReadPieces, &source, signature, sizeof signature);
  }
  // No signature verifies: nothing is written under the core's name, and
  // the temporary file is gone.
  if (result != 0 || !fs::is_empty(shared / "core")) std::abort();
  return 0;
}
