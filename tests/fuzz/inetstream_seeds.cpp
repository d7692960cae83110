// The seeds of inetstream_fuzz: files of the framing writer (web files of
// versions 223 and 224, with and without a component list, seekable and
// linear streams with records for the recording objects, a component file)
// and bare captures, each behind its mode byte and a piece-size byte.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/blWebFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "fuzz/SeedFiles.h"
#include "support/AddTestClasses.h"
#include "support/StreamRecorder.h"

namespace {

std::vector<UINT8> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<UINT8>(std::istreambuf_iterator<char>(in), {});
}

// Writes one file with the framing writer and answers its bytes.
// With recorders the pool holds the objects the slice records name (the
// fuzz target registers their class); without, any engine reads it.
std::vector<UINT8> Written(spInstance* host, const std::string& path, UINT32 version, int kind,
                           const char* components, bool recorders) {
  Pool* pool = recorders ? NewRecorderContentPool(host->GetMmSys(), "payload of the seed")
                         : NewPayloadPool(host->GetMmSys(), "payload of the seed");
  if (kind == 2) {
    auto* raw = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 64, FourCC("comp")));
    for (int i = 0; i < 64; ++i) raw[i] = static_cast<UINT8>(i * 5);
    pool->root3 = reinterpret_cast<scSymbol*>(raw);
    pool->flags |= kPoolRawData;
  }
  fiSys* fi = host->GetFiSys();
  // Written as the authoring tool writes it: the player's own file streams
  // write plain bytes, never a compressed section.
  fiFile* out = fiSys::OpenFile(fi, path.c_str(), fiModeWrite, 0);
  if (kind == 1 || kind == 3) {
    blStreamFileArgs args{};
    args.version = version;
    args.seekable = kind == 1;
    args.durationMs = 4500;
    args.components = components;
    args.writeBlock = WriteRecords;
    blWriteStreamFile(out, pool, &args);
  } else {
    blWebFileArgs args{version, FALSE, kind == 2, components};
    blWriteWebFile(out, pool, &args);
  }
  out->vtbl->Release(out);
  pool->vtbl->Release(pool);
  return ReadAll(path);
}

// The seed: mode byte, piece byte, the file.
void Seed(const std::string& folder, const char* name, UINT8 mode, UINT8 piece,
          const std::vector<UINT8>& file) {
  std::vector<UINT8> bytes{mode, piece};
  bytes.insert(bytes.end(), file.begin(), file.end());
  SeedWriteFile(folder, name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  return SeedMain(argc, argv, "inetstream_seeds", [](const std::string& folder) {
    return SeedWithHost([&](spInstance* host) {
      AddTestClasses(host, {RecorderClass()});
      const std::string tmp = (std::filesystem::temp_directory_path() / "inetstream_seed.bin").string();
      // clang-format off
      const struct { const char* name; UINT8 mode; UINT32 version; int kind; const char* components; } kFiles[] = {
          // name               mode version kind components (kind: 0 web, 1 seekable, 2 component, 3 linear)
          {"kwc223",            0,   223,    0,   nullptr},
          {"kwc224",            0,   224,    0,   nullptr},
          {"kwc224_depd",       0,   224,    0,   "render.hw"},
          {"kws224_seekable",   1,   224,    1,   nullptr},
          {"kws223_seekable",   1,   223,    1,   nullptr},
          {"kws224_linear",     1,   224,    3,   nullptr},
          {"kwn224",            2,   224,    2,   nullptr},
      };
      // clang-format on
      UINT8 piece = 0;
      for (const auto& f : kFiles) {
        const std::vector<UINT8> file = Written(host, tmp, f.version, f.kind, f.components, true);
        Seed(folder, f.name, f.mode, piece++, file);
        static const char* const kExtensions[] = {".kwc", ".kws", ".kwn", ".kws"};
        SeedWriteFile(folder, std::string(f.name) + kExtensions[f.kind],
                      Written(host, tmp, f.version, f.kind, f.components, false));
        if (f.kind == 0)
          Seed(folder, (std::string(f.name) + "_bare").c_str(), f.mode, 2,
               std::vector<UINT8>(file.begin() + 20, file.end()));
      }
      std::vector<UINT8> jpeg(3000);
      for (size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<UINT8>(i * 13);
      Seed(folder, "raw_jpg", 3, 1, jpeg);
      Seed(folder, "mp3", 4, 8, jpeg);
      std::remove(tmp.c_str());
    });
  });
}
