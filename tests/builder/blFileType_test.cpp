// DetectFileType on the test project's media (pictures ImageMagick wrote,
// sounds of sox and lame, an INI file of git, the sound fixtures' MIDI and
// AVI files), its hand-written text items and the engine's own files,
// copied under names that match their contents or not, and on cut files.
#include "builder/blFileType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/FileTestHost.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;

const fs::path kData = fs::path(__FILE__).parent_path() / "../data";
const fs::path kMedia = kData / "revuriz/project/media";

// A dotted extension's code; 0 for an empty text.
trFileType Code(const char* extension) {
  trFileType code = 0;
  if (extension[0]) std::memcpy(&code, extension, 4);
  return code;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileTypeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = NewTempFolder("filetype-");
    fs::create_directories(dir_ / "bin");
    platform::SetDriveFolder('K', dir_.c_str());
    platform::SetModuleFileName("K:\\bin\\prog.exe");
    host_ = OpenBuilderHost(0);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (host_) CloseBuilderHost(host_);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder('K', nullptr);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes bytes as K:\name and answers its type.
  trFileType TypeOf(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return DetectFileType(host_, ("K:\\" + name).c_str());
  }

  fs::path dir_;
  BuilderHost* host_ = nullptr;
};

}  // namespace

TEST_F(FileTypeTest, EachFileItsKind) {
  struct Case {
    std::string_view source;  // under tests/data; the bytes themselves after a '='
    const char* name;         // the name it is detected under
    const char* type;         // the code, "" for unknown
  };
  const Case cases[] = {
      // the project's text items, under their names and others
      {"revuriz/project/media/cube.mdl", "cube.mdl", ".mdl"},
      {"revuriz/project/media/cube.mdl", "cube.txt", ".mdl"},
      {"revuriz/project/media/spin.bvr", "spin.bvr", ".bvr"},
      {"revuriz/project/media/guard.tsk", "guard.tsk", ".tsk"},
      {"=File Phoneme\r\n{\r\n\tfileVersion 201;\r\n\tversion { 5, 0} ;\r\n\tauthor \"\";\r\n\tcopyright \"\";\r\n};\r\n"sv,
       "mouth.phn", ".phn"},
      {"fuzz/project/saved.bld", "game.bld", ".bld"},
      {"core/prefs/builder-every-key.prf", "Builder.prf", ".prf"},
      // scripts by their extension alone, whatever they hold
      {"revuriz/project/media/Turner.ksc", "Turner.ksc", ".ksc"},
      {"revuriz/project/media/Turner.ksc", "Turner.TAV", ".ksc"},
      {"revuriz/project/media/Turner.ksc", "Turner", ""},
      {"revuriz/project/media/Turner.ksc", "Turner.txt", ""},
      {"revuriz/project/media/picture.bmp", "picture.ksc", ".ksc"},
      {"revuriz/project/media/cube.mdl", "cube.sym", ".ksc"},
      // pictures, whatever their names
      {"revuriz/project/media/picture.bmp", "picture.bmp", ".ras"},
      {"revuriz/project/media/picture.tga", "picture.tga", ".ras"},
      {"revuriz/project/media/picture.jpg", "picture.jpg", ".ras"},
      {"revuriz/project/media/picture.pct", "picture.pct", ".ras"},
      {"revuriz/project/media/picture.jpg", "picture.mdl", ".ras"},
      // binary kinds: the WAVE probe comes before the AVI probe
      {"package/sample.kep", "sample.kep", ".kep"},
      {"revuriz/project/media/voice8k.aif", "voice8k.aif", ".aif"},
      {"revuriz/project/media/music22k.aif", "music22k.aif", ".aif"},
      {"revuriz/project/media/voice8k.wav", "voice8k.wav", ".wav"},
      {"revuriz/project/media/music22k.wav", "music22k.wav", ".wav"},
      {"revuriz/project/media/voice8k.wav", "voice8k.avi", ".wav"},
      {"revuriz/project/media/song.mp3", "song.mp3", ".mp3"},
      {"revuriz/project/media/tune.mid", "tune.mid", ".mid"},
      {"=\0\0\0\x10mdat01234567\0\0\0\x08moov"sv, "clip.mov", ".mov"},
      {"revuriz/project/media/video.avi", "video.avi", ".avi"},
      {"revuriz/project/media/video.avi", "video.wav", ".avi"},
      // other tools' text files: an INI file of git, preferences of other kinds
      {"revuriz/project/media/tool.ini", "tool.ini", ""},
      {"revuriz/project/media/painter.prf", "painter.prf", ""},
      {"core/prefs/builder-other-kind.prf", "digi.prf", ""},
  };
  for (const Case& c : cases) {
    const bool written = c.source.front() == '=';
    const std::string bytes(written ? std::string(c.source.substr(1)) : Bytes(kData / c.source));
    if (!written) ASSERT_FALSE(bytes.empty()) << c.source;
    EXPECT_EQ(TypeOf(c.name, bytes), Code(c.type)) << c.source << " as " << c.name;
  }
}

// A file cut short is of no kind, unless what is left still holds a whole
// header: the kind is told by the header alone, the rest is read by the
// item's build.
TEST_F(FileTypeTest, CutFiles) {
  const std::string model = Bytes(kMedia / "cube.mdl");
  const size_t headerEnd = model.find("};") + 4;
  struct Case {
    const char* file;
    size_t keep;  // bytes kept from the start
    const char* type;
  };
  const Case cases[] = {
      {"cube.mdl", 0, ""},     {"cube.mdl", 10, ""},
      {"cube.mdl", 40, ""},    {"cube.mdl", headerEnd, ".mdl"},
      {"guard.tsk", 20, ""},   {"voice8k.wav", 11, ""},
      {"voice8k.aif", 11, ""}, {"tune.mid", 3, ""},
      {"picture.bmp", 20, ""}, {"picture.tga", 10, ""},
      {"picture.jpg", 8, ""},  {"picture.pct", 520, ""},
      {"video.avi", 11, ""},
  };
  for (const Case& c : cases) {
    const std::string bytes = Bytes(kMedia / c.file).substr(0, c.keep);
    EXPECT_EQ(TypeOf(c.file, bytes), Code(c.type)) << c.file << " cut to " << c.keep;
  }
  EXPECT_EQ(DetectFileType(host_, "K:\\missing.mdl"), 0u);
  EXPECT_EQ(DetectFileType(host_, "K:\\bin"), 0u);  // a folder
}
