// The file browser's type table and folder scan, on a folder tree made at
// test time from pictures, sounds and models other programs wrote, with
// symbolic links standing for shell links.
#include "revuriz/project/FileScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blGeometry.h"
#include "builder/blMaterial.h"
#include "builder/blPhoneme.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "core/spHandleTestKit.h"
#include "support/FileTestHost.h"

namespace fs = std::filesystem;

TEST(FileScanTypes, ExtensionGivesTheBuilderClass) {
  struct Case {
    const CHAR* name;
    spClass* (*builderClass)();
  };
  const Case cases[] = {
      {"K:\\m\\cube.dxf", blGeometryClass},
      {"cube.MDL", blGeometryClass},
      {"a.pic", blMaterialClass},
      {"a.pct", blMaterialClass},
      {"a.bmp", blMaterialClass},
      {"photo.JPG", blMaterialClass},
      {"a.Tga", blMaterialClass},
      {"a.wav", blSoundClass},
      {"a.aif", blSoundClass},
      {"a.mid", blSoundClass},
      {"a.mp3", blSoundClass},
      {"a.bvr", blBehaviorClass},
      {"a.tav", blScriptClass},
      {"a.ksc", blScriptClass},
      {"a.tsk", blBeTaskClass},
      {"a.phn", blPhonemeClass},
      {"photo.jpeg", nullptr},
      {"a.jp", nullptr},
      {"a.txt", nullptr},
      {"noext", nullptr},
      {"K:\\x.bmp\\readme", nullptr},
      {"a.wav.lnk", nullptr},
  };
  for (const Case& c : cases) {
    spClass* expected = c.builderClass ? c.builderClass() : nullptr;
    EXPECT_EQ(FileTypeClass(c.name), expected) << c.name;
  }
  INT32 rows = 0;
  while (kFileTypes[rows].builderClass) ++rows;
  EXPECT_EQ(rows + 1, 17);
}

class FileScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scan moves the current folder, as the list's refresh restores it.
    previousFolder_ = fs::current_path();
    files_ = NewFiSys(host_.host());
    dir_ = NewTempFolder("kemra-filescan-");
    root_ = EngineOf(dir_ / "tree");
    const fs::path data = fs::path(KEMRA_TEST_DATA);
    const fs::path tree = dir_ / "tree";
    // The only match three folders deep.
    Copy(data / "sound" / "avi_pcm_twin.wav", tree / "a" / "b" / "c" / "deep.wav");
    // A folder of other types only.
    Copy(data / "mesh" / "cube.txt", tree / "other" / "notes.txt");
    Copy(data / "mesh" / "make_dxf.py", tree / "other" / "make.py");
    // Pictures under a link, outside the browsed tree.
    Copy(data / "mesh" / "brick001.bmp", dir_ / "elsewhere" / "pictures" / "brick001.bmp");
    Copy(data / "mesh" / "brick.pic", dir_ / "elsewhere" / "pictures" / "brick.pic");
    fs::create_directory_symlink(dir_ / "elsewhere" / "pictures", tree / "pics.lnk");
    Copy(data / "mesh" / "brick002.bmp", tree / "photo.JPG");
    Copy(data / "mesh" / "brick002.bmp", tree / "photo.jpeg");
    Copy(data / "mesh" / "cube.dxf", tree / "cube.dxf");
    fs::create_symlink(dir_ / "nowhere.bmp", tree / "broken.lnk");
    // A folder with a link back to the browsed folder.
    Copy(data / "mesh" / "wall100x64.tga", tree / "loop" / "wall.tga");
    Copy(data / "mesh" / "brick003.bmp", tree / "loop" / "brick.bmp");
    fs::create_directory_symlink(tree, tree / "loop" / "up.lnk");
    // A folder whose path fits, holding one file whose path does not.
    std::string longFolder = "long";
    while (root_.size() + 1 + longFolder.size() + 1 + 8 < 250) longFolder += "x";
    Copy(data / "sound" / "avi_pcm_twin.wav", tree / longFolder / "fits.wav");
    Copy(data / "sound" / "avi_pcm_twin.wav", tree / longFolder / "this-name-runs-past-the-end.wav");
    longFolder_ = root_ + "\\" + longFolder;
  }
  void TearDown() override {
    fs::current_path(previousFolder_);
    files_->vtbl->Release(files_);
    fs::remove_all(dir_);
  }

  static std::string EngineOf(const fs::path& p) {
    std::string s = "Z:" + p.string();
    for (CHAR& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  static void Copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to);
  }

  // The tree as the list shows it: one line per row, two spaces of indent a
  // level, the label below the parent.
  static void Render(const FileScanEntry& parent, INT32 depth, std::string* out) {
    for (const FileScanEntry& e : parent.children) {
      *out += std::string(static_cast<size_t>(depth) * 2, ' ') + FileScan::Label(e.path, &parent.path) + "\n";
      Render(e, depth + 1, out);
    }
  }

  HandleHost host_;
  fiSys* files_ = nullptr;
  fs::path dir_, previousFolder_;
  std::string root_, longFolder_;
};

// One scan per tab. The only match three folders deep shows under the root
// with its path below it; the folder of other types is absent; the linked
// picture folder shows like a subfolder; photo.JPG is listed and photo.jpeg
// not; the broken link and the link back to the root are left out (the scan
// ends); the file whose path would not fit is left out, so its folder's one
// other file moves up.
TEST_F(FileScanTree, TabsShowTheTreeCollapsedAndOrdered) {
  const std::string fits = longFolder_.substr(root_.size() + 1) + "\\fits.wav\n";
  struct Case {
    const CHAR* tab;
    const CHAR* types;
    std::string rows;
  };
  const Case cases[] = {
      {"All", ".dxf.mdl.pic.pct.bmp.jpg.tga.wav.aif.mid.mp3.bvr.ksc.tav.tsk.phn",
       "elsewhere\\pictures\n"
       "  brick.pic\n"
       "  brick001.bmp\n"
       "loop\n"
       "  brick.bmp\n"
       "  wall.tga\n"
       "a\\b\\c\\deep.wav\n"
       "cube.dxf\n" +
           fits + "photo.JPG\n"},
      {"Image", ".pic.pct.bmp.jpg.tga",
       "elsewhere\\pictures\n"
       "  brick.pic\n"
       "  brick001.bmp\n"
       "loop\n"
       "  brick.bmp\n"
       "  wall.tga\n"
       "photo.JPG\n"},
      {"Snd", ".wav.aif.mid.mp3", "a\\b\\c\\deep.wav\n" + fits},
      {"Geom", ".dxf.mdl", "cube.dxf\n"},
      {"Task", ".tsk", ""},
  };
  for (const Case& c : cases) {
    FileTypeFilter filter;
    filter.SetFromText(c.types);
    FileScanEntry root{root_, {}};
    ASSERT_TRUE(FileScan::ScanFolder(files_, filter, &root, root_.c_str())) << c.tab;
    std::string rows;
    Render(root, 0, &rows);
    EXPECT_EQ(rows, c.rows) << c.tab;
  }
}

TEST_F(FileScanTree, AFolderThatCannotBeEnteredGivesNoEntries) {
  FileTypeFilter filter;
  filter.SetFromText(".wav");
  const std::string missing = root_ + "\\missing";
  FileScanEntry root{missing, {}};
  EXPECT_FALSE(FileScan::ScanFolder(files_, filter, &root, missing.c_str()));
  EXPECT_TRUE(root.children.empty());
}
