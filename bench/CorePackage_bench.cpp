// Unpacking a downloaded core: UnpackCorePackage of a 4 MiB library packed
// as "KWN2" by the web file writer (descrambling, inflating, the signature
// check, the temporary file and its rename) over zlib inflating the same
// deflate stream alone into memory. One run (BM_CorePackageUnpack, one
// iteration) prints both times, the best of five each, and their ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "builder/blWebFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/spScrambler.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Registry.h"
#include "shell/CorePackage.h"
#include "shell/ShellObject.h"

namespace {

namespace fs = std::filesystem;

// 4 << 20 is 4,194,304 bytes. A run counts as good only when UnpackCorePackage returns exactly
// this length, which fits its INT32 answer.
constexpr size_t kCorePackBenchLibrary = size_t(4) << 20;

// Bytes that compress about as a program does: runs of a small alphabet
// between stretches of noise.
std::vector<UINT8> CorePackBenchLibrary() {
  std::vector<UINT8> b(kCorePackBenchLibrary);
  // A fixed seed makes the same bytes in every run, so the packed size and the times can be
  // compared between runs.
  UINT32 s = 12345;
  for (size_t i = 0; i < b.size(); ++i) {
    // The product wraps modulo 2^32, as unsigned arithmetic does. The next line takes the upper
    // half because the low bits of such a generator repeat after short periods.
    s = s * 1103515245u + 12345u;
    const UINT32 r = s >> 16;
    // The pattern repeats every 192 bytes: offsets 0 to 63 are noise, 64 to 191 are drawn from
    // eight values, and 192 starts noise again. The mask keeps the index within 0 to 7.
    b[i] = (i / 64) % 3 == 0 ? static_cast<UINT8>(r)
                             : static_cast<UINT8>("\x8b\x45\x08\x89\xe5\x55\xc3\x00"[r & 7]);
  }
  return b;
}

double CorePackBenchSeconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_CorePackageUnpack(benchmark::State& state) {
  // The folder's name is fixed, so what an interrupted run left there is removed before anything
  // is written.
  const fs::path root = fs::temp_directory_path() / "corepackage_bench";
  fs::remove_all(root);
  fs::create_directories(root / "Kemra" / "core");
  platform::SetSettingsFolder((root / "settings").c_str());

  // The library, its signature under a test key named in the setting.
  const std::vector<UINT8> library = CorePackBenchLibrary();
  uint8_t publicKey[platform::kSignaturePublicKeyBytes], secretKey[platform::kSignatureSecretKeyBytes];
  uint8_t signature[platform::kSignatureBytes];
  // The pair is new on each run, so the signature and the public key stored below must both come
  // from it. The signature covers the unpacked library, not the package.
  platform::GenerateSigningKeys(publicKey, secretKey);
  platform::SignDetached(library.data(), library.size(), secretKey, signature);
  std::string hex;
  // Two lower-case digits for each byte, with the leading zero kept: 10 becomes "0a". The third
  // char holds the terminator.
  for (uint8_t v : publicKey) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", v);
    hex += two;
  }
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Components", 0, nullptr, 0, 0, nullptr,
                  &key, nullptr);
  // The length given for a REG_SZ value counts the terminating zero, hence the + 1.
  RegSetValueExA(key, "PublicKey", 0, REG_SZ, reinterpret_cast<const uint8_t*>(hex.c_str()),
                 static_cast<uint32_t>(hex.size() + 1));
  RegCloseKey(key);

  // The package, written by the web file writer from a raw-data pool.
  BenchHost& b = TheBenchHost();
  mmSys* mm = b.host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  // The block is a 4-byte length followed by the library's bytes, so it is 4 bytes longer than the
  // library.
  auto* raw =
      static_cast<UINT8*>(pool->vtbl->Alloc(pool, static_cast<UINT32>(library.size() + 4), FourCC("core")));
  const UINT32 length = static_cast<UINT32>(library.size());
  std::memcpy(raw, &length, 4);
  std::memcpy(raw + 4, library.data(), library.size());
  // The cast only fits the field's type: root3 points at raw bytes here, and the flag set next
  // marks the pool as holding raw data.
  pool->root3 = reinterpret_cast<scSymbol*>(raw);
  pool->flags |= kPoolRawData;
  const fs::path packagePath = root / "rudo224.kwn";
  fiFile* out = fiSys::OpenFile(b.host->GetFiSys(), packagePath.c_str(), fiModeWrite, 0);
  // The same 224 goes into the site's contentVersion and the file names below; keep them in step.
  blWebFileArgs args{224, FALSE, TRUE, nullptr};
  blWriteWebFile(out, pool, &args);
  // The file is released before it is read back, and the pool only after the writer has used it.
  out->vtbl->Release(out);
  pool->vtbl->Release(pool);
  std::ifstream in(packagePath, std::ios::binary);
  const std::vector<UINT8> package((std::istreambuf_iterator<char>(in)), {});

  // The deflate stream alone: the body unscrambled once, outside the timing.
  CHAR text[kScramblerKeyMax + 1];
  // The scrambler is seeded twice. The key text with the header value opens the four bytes at
  // offset 24; those bytes, hashed with the same text, give the seed for the body. The second
  // seeding must come before the stream is decrypted.
  ScramblerKey(text);
  ScramblerState scrambler;
  ScramblerSeed(&scrambler, ScramblerHash(text, ScramblerHeaderValue()));
  UINT8 seed[4];
  std::memcpy(seed, package.data() + 24, 4);
  ScramblerDecrypt(&scrambler, seed, 4);
  ScramblerSeed(&scrambler, ScramblerHash(text, ShellLoadWord(seed)));
  std::vector<UINT8> stream(package.begin() + kCorePackageScrambledHead, package.end());
  ScramblerDecrypt(&scrambler, stream.data(), static_cast<INT32>(stream.size()));
  std::vector<UINT8> inflated(library.size() + 64);

  // LPTR zeroes the block, so every field not set below is zero.
  auto* site = static_cast<ShellSite*>(LocalAlloc(LPTR, sizeof(ShellSite)));
  site->contentVersion = 224;
  std::snprintf(site->sharedFolder, sizeof site->sharedFolder, "%s\\",
                platform::EnginePath((root / "Kemra").c_str()).c_str());
  std::snprintf(site->coreFile, sizeof site->coreFile, "%s",
                platform::EnginePath((root / "Kemra" / "core" / "rudo224.dll").c_str()).c_str());
  const std::string packageFile = platform::EnginePath(packagePath.c_str());

  // Both start far above any expected time, so the first run replaces them.
  double unpack = 1e9, zlibAlone = 1e9;
  bool ok = true;
  for (auto _ : state) {
    // The two sides take turns, so a change in the machine's load tends to touch both.
    for (int run = 0; run < 5; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      // uncompress reads the buffer's capacity from size and writes the inflated length back, so
      // it is set anew for each run.
      uLongf size = static_cast<uLongf>(inflated.size());
      ok = ok && uncompress(inflated.data(), &size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK;
      zlibAlone = std::min(zlibAlone, CorePackBenchSeconds(t0));
      t0 = std::chrono::steady_clock::now();
      // Once ok is false, && skips both calls in later runs, and the benchmark is reported as an
      // error after the loop.
      ok = ok && UnpackCorePackage(site, packageFile.c_str(), nullptr, nullptr, signature,
                                   sizeof signature) == static_cast<INT32>(library.size());
      unpack = std::min(unpack, CorePackBenchSeconds(t0));
    }
  }
  if (!ok) state.SkipWithError("the package did not unpack");
  state.counters["unpack ms"] = unpack * 1e3;
  state.counters["zlib alone ms"] = zlibAlone * 1e3;
  state.counters["ratio"] = unpack / zlibAlone;
  std::printf("core package of %zu bytes (%zu packed): unpack %.2f ms, zlib alone %.2f ms, ratio %.2f\n",
              library.size(), package.size(), unpack * 1e3, zlibAlone * 1e3, unpack / zlibAlone);
  LocalFree(site);
  platform::SetSettingsFolder(nullptr);
  fs::remove_all(root);
}
// One iteration is enough because the loop body repeats five times itself. The framework's own
// time covers all five pairs; the counters hold the separate results.
BENCHMARK(BM_CorePackageUnpack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
