// The player stays free of FFmpeg's libraries (only the authoring tool's
// movies use them, loaded when it opens one): kemra-play, while it plays
// the sample, maps none of them, and no file of the player — the program,
// the core, the render components, the shells, the platform library —
// names one as needed or leaves one of their functions to be found at load
// (its ELF dynamic section and dynamic symbols read here).
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

// Whether a library file name (a soname or a path's last part) is one of
// FFmpeg's.
bool IsFfmpegLibrary(const std::string& file) {
  static const char* const kNames[] = {"libavcodec", "libavdevice", "libavfilter", "libavformat",
                                       "libavutil",  "libpostproc", "libswscale",  "libswresample"};
  for (const char* name : kNames)
    if (file.rfind(std::string(name) + ".so", 0) == 0) return true;
  return false;
}

// Whether a symbol is one of FFmpeg's functions by its prefix.
bool IsFfmpegFunction(const std::string& symbol) {
  static const char* const kPrefixes[] = {"av_",     "avcodec_",  "avformat_",  "avio_",
                                          "avutil_", "avfilter_", "avdevice_",  "sws_",
                                          "swr_",    "swscale_",  "swresample_"};
  for (const char* prefix : kPrefixes)
    if (symbol.rfind(prefix, 0) == 0) return true;
  return false;
}

// What an ELF file asks of the dynamic linker: the libraries its dynamic
// section names (DT_NEEDED) and the symbols its dynamic symbol table leaves
// undefined.
struct DynamicLinks {
  bool read = false;
  std::vector<std::string> needed;
  std::vector<std::string> undefined;
};

DynamicLinks ReadDynamicLinks(const fs::path& path) {
  DynamicLinks links;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) return links;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
    return links;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  auto inside = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size <= bytes.size(); };
  auto text = [&](const Elf64_Shdr& table, uint64_t at) {
    if (at >= table.sh_size) return std::string();
    const char* start = bytes.data() + table.sh_offset + at;
    return std::string(start, strnlen(start, table.sh_size - at));
  };
  for (const Elf64_Shdr& s : sections) {
    if ((s.sh_type != SHT_DYNAMIC && s.sh_type != SHT_DYNSYM) || !inside(s) || s.sh_link >= sections.size() ||
        !inside(sections[s.sh_link]))
      continue;
    const Elf64_Shdr& strings = sections[s.sh_link];
    if (s.sh_type == SHT_DYNAMIC) {
      for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= s.sh_size; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, bytes.data() + s.sh_offset + at, sizeof entry);
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_NEEDED) links.needed.push_back(text(strings, entry.d_un.d_val));
      }
    } else {
      for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        std::memcpy(&symbol, bytes.data() + s.sh_offset + at, sizeof symbol);
        if (symbol.st_shndx == SHN_UNDEF) links.undefined.push_back(text(strings, symbol.st_name));
      }
    }
  }
  links.read = true;
  return links;
}

fs::path BuildFolder() { return fs::path(KEMRA_PLAY_PROGRAM).parent_path().parent_path(); }

TEST(PlayLibraries, NoFileOfThePlayerNeedsFfmpeg) {
  // Every library of the player's folders (the core and the platform in
  // lib/, the components and the installed layout's copies), and the
  // program; the files named must be among them.
  std::vector<fs::path> files = {KEMRA_PLAY_PROGRAM};
  for (const char* folder : {"lib", "bin/components", "Kemra"}) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(BuildFolder() / folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".dll" || extension == ".so"))
        files.push_back(entry.path());
    }
  }
  std::set<std::string> seen;
  for (const fs::path& file : files) seen.insert(file.filename().string());
  for (const char* name : {"kemra-play", "libkemra-platform.so", "rudo224.dll", "AxKemra5.dll", "NPKemra.dll",
                           "softrender.dll", "openglrender.dll", "directrender.dll"})
    EXPECT_TRUE(seen.count(name)) << name << " not built under " << BuildFolder();

  for (const fs::path& file : files) {
    const DynamicLinks links = ReadDynamicLinks(file);
    ASSERT_TRUE(links.read) << file;
    // The reader finds what the program and the core do need.
    const std::string name = file.filename().string();
    if (name == "kemra-play" || name == "rudo224.dll")
      EXPECT_NE(std::find(links.needed.begin(), links.needed.end(), "libkemra-platform.so"),
                links.needed.end())
          << file;
    for (const std::string& library : links.needed)
      EXPECT_FALSE(IsFfmpegLibrary(library)) << file << ": " << library;
    for (const std::string& symbol : links.undefined)
      EXPECT_FALSE(IsFfmpegFunction(symbol)) << file << ": " << symbol;
  }
}

TEST(PlayLibraries, KemraPlayMapsNoFfmpegLibraryWhilePlayingTheSample) {
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path root = fs::temp_directory_path() / ("play-libraries-" + std::to_string(tick));
  for (const char* d : {"tmp", "data", "runtime", "frames"}) fs::create_directories(root / d);
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // Far more frames than the test waits for: the player is stopped (and
  // then killed) while it plays, once its tenth frame is written.
  const pid_t pid =
      testspawn::Spawn({KEMRA_PLAY_PROGRAM, std::string(KEMRA_SAMPLE_DIR) + "/sample.kwc", "--frames",
                        "100000", "--out", (root / "frames").string()},
                       {{"TMPDIR", (root / "tmp").string()},
                        {"XDG_DATA_HOME", (root / "data").string()},
                        {"XDG_RUNTIME_DIR", (root / "runtime").string()}},
                       root / "out.txt", root / "err.txt", {"KEMRA_PROGRAM_FILES", "KEMRA_WAV_DIR"});
  ASSERT_GT(pid, 0);
  const bool playing = WaitForFile((root / "frames" / "frame-0010.png").string(), 120 * 1000);
  kill(pid, SIGSTOP);
  std::vector<std::string> mapped;
  {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
      if (line.find('/') != std::string::npos) mapped.push_back(line.substr(line.find_last_of('/') + 1));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(playing) << testspawn::ReadText(root / "out.txt") << testspawn::ReadText(root / "err.txt");
  EXPECT_EQ(testspawn::ReadText(root / "out.txt").rfind("Load Main\n", 0), 0u);
  // The core and the software component are mapped: the maps are those of
  // the sample playing.
  EXPECT_NE(std::find(mapped.begin(), mapped.end(), "rudo224.dll"), mapped.end());
  EXPECT_NE(std::find(mapped.begin(), mapped.end(), "softrender.dll"), mapped.end());
  for (const std::string& file : mapped) EXPECT_FALSE(IsFfmpegLibrary(file)) << file;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
