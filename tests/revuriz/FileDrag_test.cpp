// The file browser list's drag start rule, its payload of blFile records,
// and the tips of its file rows on pictures ImageMagick made, scripts
// written here and a sound.
#include "revuriz/project/FileDrag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/blFile.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "framework/frImageTip.h"
#include "framework/frWidget.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/support/EngineProbes.h"
#include "tests/support/SpawnProgram.h"
#include "tests/support/TestPictures.h"

namespace fs = std::filesystem;

namespace {

TEST(FileDragStart, DistanceRowsAndTime) {
  struct Case {
    INT32 dx, dy;
    REAL elapsed;
    INT32 rowHeight;
    BOOL starts;
  };
  const Case cases[] = {
      {0, 0, 0.0f, 16, FALSE},   {100, 0, 0.5f, 16, FALSE},
      {101, 0, 0.5f, 16, TRUE},  {-100, 0, 0.5f, 16, FALSE},
      {-101, 0, 0.5f, 16, TRUE}, {0, 24, 0.5f, 16, FALSE},  // one and a half rows exactly
      {0, 25, 0.5f, 16, TRUE},   {0, -25, 0.5f, 16, TRUE},
      {0, 22, 0.5f, 15, FALSE},  // 22.5 rounds to neither side
      {0, 23, 0.5f, 15, TRUE},   {100, 24, 1.0f, 16, FALSE},
      {1, 0, 1.01f, 16, TRUE},  // any move after a second
      {0, 0, 1.5f, 16, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " after " + std::to_string(c.elapsed) +
                 "s, rows of " + std::to_string(c.rowHeight));
    const REAL press = 40.0f;
    EXPECT_EQ(FileDrag::ShouldStart(200, 300, press, 200 + c.dx, 300 + c.dy, press + c.elapsed, c.rowHeight),
              c.starts);
  }
}

class FileDragTest : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    dir_ = fs::temp_directory_path() / ("kemra-filedrag-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "locked.ksc", fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
    ControlsFixture::TearDown();
  }

  static std::string EngineOf(const fs::path& p) {
    std::string s = "Z:" + p.string();
    for (CHAR& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  // Runs ImageMagick's convert with the arguments; true on exit status 0.
  static bool Convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = testspawn::Spawn(argv);
    return pid > 0 && testspawn::WaitFor(pid, 20000) == 0;
  }
  // The texts of a payload's records, in order.
  static std::vector<std::string> Paths(PtrList* payload) {
    std::vector<std::string> out;
    for (PtrListNode* n = payload ? payload->head.get() : nullptr; n; n = n->next.get()) {
      auto* record = static_cast<spHandle*>(n->item.get());
      EXPECT_TRUE(record->IsClass(blFileClass()));
      CHAR text[300] = "";
      PoolStringText(PoolOf(record), static_cast<blFile*>(record)->filename, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  frWidget* Owner() { return new frWidget(panel, frRect{10, 10, 60, 30}, 0, nullptr); }

  fs::path dir_;
};

TEST_F(FileDragTest, PayloadKeepsKnownTypesPressedFirstAndReleasesItsRecords) {
  mmSys* mm = host->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  ASSERT_NE(pool, nullptr);
  const UINT32 fileTag = LowWord(blFileClass());
  const std::string longPath = "K:\\" + std::string(260, 'a') + ".wav";
  const CHAR* const paths[] = {
      "K:\\media\\press.WAV",   // the pressed entry's file
      "K:\\media\\notes.txt",   // not in the table
      "K:\\media\\photo.jpeg",  // four characters compared: ".jpe"
      "K:\\media\\brick.bmp",  "K:\\scripts\\walk.ksc", "", nullptr, longPath.c_str(),
  };
  INT32 afterFirst = 0;
  for (INT32 round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    PtrList* payload = FileDrag::MakePayload(pool, paths, 8);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(Paths(payload), (std::vector<std::string>{"K:\\media\\press.WAV", "K:\\media\\brick.bmp",
                                                        "K:\\scripts\\walk.ksc"}));
    for (PtrListNode* n = payload->head.get(); n; n = n->next.get()) EXPECT_EQ(PoolOf(n->item.get()), pool);
    EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 3);
    FileDrag::ReleasePayload(payload);
    EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 0);
    // The names stay in the pool's string table, once; a second drag of
    // the same files leaves nothing more behind.
    if (round == 0) afterFirst = LiveBlockCount(mm);
    if (round == 1) EXPECT_EQ(LiveBlockCount(mm), afterFirst);
  }

  // Only unknown types, or nothing: no drag.
  const CHAR* const unknown[] = {"K:\\a\\photo.jpeg", "K:\\a\\readme", "K:\\a\\shortcut.lnk"};
  EXPECT_EQ(FileDrag::MakePayload(pool, unknown, 3), nullptr);
  EXPECT_EQ(FileDrag::MakePayload(pool, paths, 0), nullptr);
  EXPECT_EQ(LiveBlocksTagged(mm, fileTag), 0);
  FileDrag::ReleasePayload(nullptr);
  pool->vtbl->Release(pool);
}

TEST_F(FileDragTest, TipsOfPicturesScriptsAndOtherFiles) {
  // Pictures: ImageMagick draws a PNG of one colour and turns it into a
  // JPEG named in upper case and a 24-bit BMP.
  const fs::path png = dir_ / "source.png";
  ASSERT_TRUE(Convert({"-size", "48x24", "xc:#3080C0", png.string()}));
  ASSERT_TRUE(Convert({png.string(), (dir_ / "photo.JPG").string()}));
  ASSERT_TRUE(Convert({png.string(), "-type", "TrueColor", "BMP3:" + (dir_ / "brick.bmp").string()}));
  // Scripts: one with a class comment, one without, one that cannot be
  // read (a folder of a script's name, a missing file and, unless the
  // tests run as root, a file without read permission).
  Write(dir_ / "walker.ksc",
        "// Where the walker starts.\n"
        "int speed;\n"
        "// Walks the path.\n"
        "class Walker : BeScript {\n"
        "  int step;\n"
        "}\n");
  Write(dir_ / "bare.TAV", "class Bare : BeScript { }\n");
  fs::create_directories(dir_ / "folder.ksc");
  Write(dir_ / "locked.ksc", "// Hidden.\nclass Locked : BeScript { }\n");
  fs::permissions(dir_ / "locked.ksc", fs::perms::none);
  fs::copy_file(fs::path(KEMRA_TEST_DATA) / "sound" / "avi_pcm_twin.wav", dir_ / "tune.wav");

  struct Case {
    std::string name;
    bool image;
    std::string comment;  // after the path and a line break; empty: the path alone
  };
  const Case cases[] = {
      {"photo.JPG", true, ""},
      {"brick.bmp", true, ""},
      {"walker.ksc", false, " Walks the path."},
      {"bare.TAV", false, ""},
      {"folder.ksc", false, ""},
      {"missing.ksc", false, ""},
      {"locked.ksc", false, ""},
      {"tune.wav", false, ""},
      {"source.png", false, ""},  // not in the type table: the path
  };
  Pool* pool = host->pool.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "locked.ksc" && geteuid() == 0) continue;  // root reads it anyway
    const std::string path = EngineOf(dir_ / c.name);
    const FileDrag::TipContent content = FileDrag::TipFor(path.c_str(), pool);
    EXPECT_EQ(content.kind, c.image ? FileDrag::TipKind::kImage : FileDrag::TipKind::kText);
    const std::string expected = c.comment.empty() ? path : path + "\n" + c.comment;
    EXPECT_EQ(content.text, expected);

    frTip* tip = nullptr;
    const auto raised = RaisedWithMessage([&] {
      tip = FileDrag::ShowTip(Owner(), path.c_str(), frPoint{5, 5}, pool);
    });
    EXPECT_EQ(raised.first, 0) << raised.second;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->IsKindOf(kTagFimt) != 0, c.image);
    EXPECT_TRUE(IsWindowVisible(svc->tipWindow));
    if (c.image) {
      auto* image = static_cast<frImageTip*>(tip);
      EXPECT_STREQ(tip->GetTipText(), path.c_str());
      ASSERT_NE(image->picture, nullptr);
      // 48 x 24 is doubled to reach 32 pixels on its short side.
      EXPECT_EQ(image->pictureWidth, 96);
      EXPECT_EQ(image->pictureHeight, 48);
      tip->Draw();
      platform::WindowPixelsView view{};
      ASSERT_TRUE(platform::WindowPixels(svc->tipWindow, &view));
      std::vector<UINT32> pixels;
      for (INT32 y = 0; y < view.height; ++y)
        for (INT32 x = 0; x < view.width; ++x) {
          UINT32 px = 0;
          std::memcpy(&px, view.bits + y * view.rowBytes + x * 4, 4);
          pixels.push_back(px & 0xFFFFFF);
        }
      SaveTestPicture("revuriz", "file_tip_" + c.name, view.width, view.height, pixels);
      // The middle of the picture is ImageMagick's colour (JPEG within a
      // few levels).
      const frRect r = image->GetPictureRect();
      const UINT32 middle = pixels[((r.top + r.bottom) / 2) * view.width + (r.left + r.right) / 2];
      const INT32 want[3] = {0x30, 0x80, 0xC0};
      for (INT32 k = 0; k < 3; ++k)
        EXPECT_NEAR(static_cast<INT32>((middle >> (16 - 8 * k)) & 0xFF), want[k], 4) << "channel " << k;
    } else {
      EXPECT_EQ(std::string(tip->GetTipText()), expected);
    }
    tip->Close();
    EXPECT_EQ(svc->tipWindow, 0u);
  }
}

}  // namespace
