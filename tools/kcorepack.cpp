// kcorepack: packs a core library as the core package the shells download,
// with its detached signature beside it.
//
//   kcorepack --keygen SECRET
//       writes a new Ed25519 secret key (64 bytes) to SECRET and prints its
//       public key as 64 hex digits (the value of the components' key setting)
//   kcorepack [--plain] [--trailer N] [--length L] --key SECRET LIBRARY PACKAGE
//       writes PACKAGE and PACKAGE.sig (the 64-byte signature of the
//       library's bytes). Without --plain the package is "KWN2": a version-224
//       web package written by the builder's web file writer, whose body is
//       the word L, the library and, with --trailer, a further length word
//       and N bytes. With --plain it is the old "KWN " layout: magic, the
//       content version, the compressed length and the zlib stream of the
//       library. --length writes L instead of the library's length (a
//       damaged package, for tests and fuzzing seeds).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/blWebFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"
#include "engine/EngineConfiguration.h"
#include "generic/ProgramInfo.h"
#include "platform/Signature.h"
#include "tools/ToolHost.h"

namespace {

constexpr UINT32 kPackageVersion = 224;

constexpr const char* kKcorepackUsage =
    "usage: kcorepack --keygen SECRET\n"
    "       kcorepack [--plain] [--trailer N] [--length L] --key SECRET LIBRARY PACKAGE\n"
    "       kcorepack --help | -h | --version\n";

int Usage() {
  std::fputs(kKcorepackUsage, stderr);
  return 2;
}

bool ReadFileBytes(const char* path, std::vector<UINT8>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool WriteFileBytes(const std::string& path, const UINT8* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

void PutWord(std::vector<UINT8>* out, UINT32 w) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<UINT8>(w >> (8 * i)));
}

int KeyGen(const char* secretPath) {
  uint8_t publicKey[platform::kSignaturePublicKeyBytes], secretKey[platform::kSignatureSecretKeyBytes];
  if (!platform::GenerateSigningKeys(publicKey, secretKey)) return std::fprintf(stderr, "no key\n"), 1;
  if (!WriteFileBytes(secretPath, secretKey, sizeof secretKey))
    return std::fprintf(stderr, "cannot write %s\n", secretPath), 1;
  for (uint8_t b : publicKey) std::printf("%02x", b);
  std::printf("\n");
  return 0;
}

// "KWN ": magic, content version, compressed length, the zlib stream.
bool WritePlain(const std::vector<UINT8>& library, const char* path) {
  uLongf packed = compressBound(static_cast<uLong>(library.size()));
  std::vector<UINT8> body(packed);
  if (compress2(body.data(), &packed, library.data(), static_cast<uLong>(library.size()), 9) != Z_OK)
    return false;
  std::vector<UINT8> out;
  PutWord(&out, FourCC("KWN "));
  PutWord(&out, kPackageVersion);
  PutWord(&out, static_cast<UINT32>(packed));
  out.insert(out.end(), body.begin(), body.begin() + static_cast<long>(packed));
  return WriteFileBytes(path, out.data(), out.size());
}

// "KWN2" through the web file writer: a raw-data pool whose block is the body.
bool WriteScrambled(const std::vector<UINT8>& body, const char* path) {
  spInstance* host = NewToolHost();
  if (!host) return false;
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  auto* raw = static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(body.size()), FourCC("core")));
  if (!raw) return false;
  std::memcpy(raw, body.data(), body.size());
  pool->root3 = reinterpret_cast<scSymbol*>(raw);  // the raw data block: kPoolRawData says so
  pool->flags |= kPoolRawData;
  fiFile* out = fiSys::OpenFile(host->GetFiSys(), path, fiModeWrite, 0);
  if (!out) return false;
  blWebFileArgs args{kPackageVersion, FALSE, TRUE, nullptr};
  const INT32 size = blWriteWebFile(out, pool, &args);
  out->vtbl->Release(out);
  pool->vtbl->Release(pool);
  return size > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerProgramInfo(argc, argv, "kcorepack", kKcorepackUsage, kEngineVersion)) return 0;
  InstallEngineConfiguration();  // the tool's composition root: the engine's part alone
  if (argc == 3 && std::strcmp(argv[1], "--keygen") == 0) return KeyGen(argv[2]);
  bool plain = false;
  long trailer = -1;
  bool hasLength = false;
  UINT32 length = 0;
  const char* keyPath = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "--plain") {
      plain = true;
    } else if (option == "--trailer" && i + 1 < argc) {
      trailer = std::strtol(argv[++i], nullptr, 10);
    } else if (option == "--length" && i + 1 < argc) {
      hasLength = true;
      length = static_cast<UINT32>(std::strtoul(argv[++i], nullptr, 10));
    } else if (option == "--key" && i + 1 < argc) {
      keyPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!keyPath || argc - i != 2 || trailer > (1 << 20)) return Usage();
  const char* libraryPath = argv[i];
  const char* packagePath = argv[i + 1];
  std::vector<UINT8> library, secretKey;
  if (!ReadFileBytes(libraryPath, &library)) return std::fprintf(stderr, "cannot read %s\n", libraryPath), 1;
  if (!ReadFileBytes(keyPath, &secretKey) || secretKey.size() != platform::kSignatureSecretKeyBytes)
    return std::fprintf(stderr, "%s is no secret key\n", keyPath), 1;

  uint8_t signature[platform::kSignatureBytes];
  if (!platform::SignDetached(library.data(), library.size(), secretKey.data(), signature))
    return std::fprintf(stderr, "cannot sign\n"), 1;

  bool written;
  if (plain) {
    written = WritePlain(library, packagePath);
  } else {
    std::vector<UINT8> body;
    PutWord(&body, hasLength ? length : static_cast<UINT32>(library.size()));
    body.insert(body.end(), library.begin(), library.end());
    if (trailer >= 0) {
      PutWord(&body, static_cast<UINT32>(trailer));
      for (long k = 0; k < trailer; ++k) body.push_back(static_cast<UINT8>(k * 7 + 1));
    }
    written = WriteScrambled(body, packagePath);
  }
  if (!written) return std::fprintf(stderr, "cannot write %s\n", packagePath), 1;
  if (!WriteFileBytes(std::string(packagePath) + ".sig", signature, sizeof signature))
    return std::fprintf(stderr, "cannot write %s.sig\n", packagePath), 1;
  return 0;
}
