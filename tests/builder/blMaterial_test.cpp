// The material item: its file names as the material unit reaches them
// through the frame's builder access (one name per map, entry 0 following
// the item's file name, names inserted and removed by position, the check
// value summed from the files' times; an item of another kind has none), a
// missing name answered from the file name numbered, the extension of new
// pictures, the renaming that renumbers its pictures, and its build from a
// picture and the numbered pictures after it.
#include "builder/blMaterial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "frame/auMaterial.h"
#include "frame/frBuilderAccess.h"

namespace {

class MaterialItemTest : public BuilderItemFixture {
 protected:
  blObject* Material(const CHAR* name) {
    return NewBuilderItem(blMaterialClass(), PoolOf(doc_), name, package_);
  }
  static blMaterial* Mat(blObject* item) { return static_cast<blMaterial*>(item); }
  static std::vector<std::string> Names(blObject* item) {
    const frBuilderAccess& access = FrameBuilderAccess();
    std::vector<std::string> names;
    for (INT32 i = 0; i < access.MaterialFileCount(item); ++i) {
      CHAR name[260];
      access.GetMaterialFile(item, i, name);
      names.emplace_back(name);
    }
    return names;
  }
};

TEST_F(MaterialItemTest, NamesByPositionWithTheFirstAsTheItemsFile) {
  const frBuilderAccess& access = FrameBuilderAccess();
  blObject* item = Material("Brick");
  ASSERT_TRUE(blMaterial::IsMaterialItem(item));
  EXPECT_TRUE(Names(item).empty());
  EXPECT_STREQ(access.MaterialExtension(item), ".pic");

  access.SetMaterialFile(item, 1, "K:\\b.bmp");  // the list grows to two, entry 0 empty
  EXPECT_EQ(Names(item), (std::vector<std::string>{"", "K:\\b.bmp"}));
  access.InsertMaterialFile(item, 0, "K:\\a.bmp");
  access.InsertMaterialFile(item, 9, "K:\\c.bmp");  // beyond the list: at its end
  EXPECT_EQ(Names(item), (std::vector<std::string>{"K:\\a.bmp", "", "K:\\b.bmp", "K:\\c.bmp"}));
  EXPECT_EQ(File(item), "K:\\a.bmp");
  EXPECT_EQ(blMaterial::FindFile(static_cast<blMaterial*>(item), "k:\\C.BMP"), 3);
  EXPECT_EQ(blMaterial::FindFile(static_cast<blMaterial*>(item), "K:\\d.bmp"), -1);

  access.RemoveMaterialFile(item, 1);
  access.RemoveMaterialFile(item, 0);
  EXPECT_EQ(Names(item), (std::vector<std::string>{"K:\\b.bmp", "K:\\c.bmp"}));
  EXPECT_EQ(File(item), "K:\\b.bmp");
  access.RemoveMaterialFile(item, 5);  // nothing there
  EXPECT_EQ(Names(item).size(), 2u);

  // Another kind of item has no names and takes none; nor has a material
  // kind whose block is only blObject's (its list would lie beyond it).
  for (blObject* other : {Item("Cube"), Item("Short", "blMaterial")}) {
    access.SetMaterialFile(other, 0, "K:\\a.bmp");
    EXPECT_EQ(access.MaterialFileCount(other), 0);
    EXPECT_EQ(access.MaterialCRC(other), 0u);
  }
}

TEST_F(MaterialItemTest, TheCheckValueFollowsThePicturesTimes) {
  const frBuilderAccess& access = FrameBuilderAccess();
  blObject* item = Material("Brick");
  EXPECT_EQ(access.MaterialCRC(item), 0u);
  Put("a.bmp", "one");
  Put("b.bmp", "two");
  access.SetMaterialFile(item, 0, "K:\\a.bmp");
  access.SetMaterialFile(item, 1, "K:\\b.bmp");
  const UINT32 both = access.MaterialCRC(item);
  EXPECT_NE(both, 0u);
  access.RemoveMaterialFile(item, 1);
  const UINT32 one = access.MaterialCRC(item);
  EXPECT_NE(one, both);
  access.SetMaterialFile(item, 1, "K:\\missing.bmp");  // a file that is not there adds nothing
  EXPECT_EQ(access.MaterialCRC(item), one);
}

TEST_F(MaterialItemTest, ANewItemTakesTheDefaultsAndCountsItsPicturesTimes) {
  blMaterial* item = Mat(Material("Brick"));
  EXPECT_STREQ(item->extension, ".pic");
  const rnCompressOptions& c = item->compressOptions;
  EXPECT_EQ((std::vector<INT32>{c.type, c.grayscale, c.jpegBits, c.jpegScale, c.jpegQuality}),
            (std::vector<INT32>{0, 0, 5, 1, 95}));
  EXPECT_STREQ(item->BlOps()->GetFolderName(item), "Materials");
  Put("a.bmp", "one");
  item->MatOps()->SetNthFile(item, 0, "K:\\a.bmp");
  EXPECT_NE(item->Ops()->GetCRC(item), 0u);
  EXPECT_EQ(item->Ops()->GetCRC(item), FrameBuilderAccess().MaterialCRC(item));
}

// An empty entry answers the item's file name, numbered after the first.
TEST_F(MaterialItemTest, AMissingNameIsTheFileNameNumbered) {
  const struct {
    const char* file;
    INT32 n;
    const char* name;
  } cases[] = {
      {"K:\\w\\wood.bmp", 2, "K:\\w\\wood2.bmp"}, {"K:\\w\\tex1.bmp", 2, "K:\\w\\tex1_2.bmp"},
      {"K:\\w\\wood.bmp", 0, "K:\\w\\wood.bmp"},  {"K:\\w\\wood", 3, "K:\\w\\wood3"},
      {"K:\\w.1\\wood", 1, "K:\\w.1\\wood1"},     {"K:\\w\\b.x.tga", 12, "K:\\w\\b.x12.tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    blMaterial* item = Mat(Material("Wood"));
    item->Ops()->SetFilename(item, c.file);
    item->MatOps()->SetNthFile(item, c.n + 1, "K:\\later.bmp");  // the entries before stay empty
    CHAR name[260];
    item->MatOps()->GetNthFile(item, c.n, name);
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(MaterialItemTest, AnExtensionKeepsItsDotOrBecomesPic) {
  const struct {
    const char* text;
    const char* extension;
  } cases[] = {{"bmp", ".pic"}, {".bmp", ".bmp"}, {"", ".pic"}, {".targa99", ".targa9"}, {nullptr, ".pic"}};
  for (const auto& c : cases) {
    blMaterial* item = Mat(Material("Brick"));
    item->MatOps()->SetExtension(item, c.text);
    EXPECT_STREQ(item->BlOps()->GetFileExtension(item), c.extension) << (c.text ? c.text : "null");
  }
}

// Renamed, a material of several pictures asks first: its file alone takes
// the new name, or every picture is renumbered after it in its own folder;
// any other answer leaves everything as it was.
TEST_F(MaterialItemTest, RenamingRenumbersThePicturesWhenAsked) {
  static INT32 answer = 0;
  SetMaterialRenumberQuery([](blObject*) { return answer; });
  struct Case {
    INT32 answer;
    const char* name;
    std::vector<std::string> files;
    std::string file;
  };
  const Case cases[] = {
      {3,
       "Brick",
       {"K:\\a\\Brick001.bmp", "K:\\b\\Brick002.tga", "K:\\a\\Brick003.bmp"},
       "K:\\a\\Brick001.bmp"},
      {3,
       "Wall2",
       {"K:\\a\\Wall2_001.bmp", "K:\\b\\Wall2_002.tga", "K:\\a\\Wall2_003.bmp"},
       "K:\\a\\Wall2_001.bmp"},
      {1, "Brick", {"K:\\a\\Brick.bmp", "K:\\b\\t2.tga", "K:\\a\\t3.bmp"}, "K:\\a\\Brick.bmp"},
      {2, "Old", {"K:\\a\\t1.bmp", "K:\\b\\t2.tga", "K:\\a\\t3.bmp"}, "K:\\a\\t1.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    answer = c.answer;
    blObject* item = Material("Old");
    for (const char* file : {"K:\\a\\t1.bmp", "K:\\b\\t2.tga", "K:\\a\\t3.bmp"})
      Mat(item)->MatOps()->InsertFile(Mat(item), 99, file);
    item->Ops()->UISetName(item, c.name);
    EXPECT_EQ(Name(item), c.name);
    EXPECT_EQ(Names(item), c.files);
    EXPECT_EQ(File(item), c.file);
  }
  // One picture: renamed without asking, a file without extension taking ".bmp".
  answer = 2;
  blObject* single = Material("Old");
  single->Ops()->SetFilename(single, "K:\\a\\plain");
  single->Ops()->UISetName(single, "Stone");
  EXPECT_EQ(Name(single), "Stone");
  EXPECT_EQ(File(single), "K:\\a\\Stone.bmp");
  SetMaterialRenumberQuery(nullptr);
}

// A picture builds a material of it and of the numbered pictures after it,
// their names the item's entries, the unit named after the item and given
// its compression settings.
TEST_F(MaterialItemTest, APictureBuildsAMaterialOfItAndItsNumberedFollowers) {
  host_->Ops()->ReloadClasses(host_);
  std::ifstream in(
      std::filesystem::path(__FILE__).parent_path() / "../data/revuriz/project/media/picture.bmp",
      std::ios::binary);
  const std::string bmp{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(bmp.empty());
  for (const char* name : {"proj/tex1.bmp", "proj/tex2.bmp", "proj/tex3.bmp"}) Put(name, bmp);
  Put("proj/notes.txt", "not a picture");

  blMaterial* item = Mat(Material("Brick"));
  item->compressOptions.jpegQuality = 60;
  item->Ops()->SetFilename(item, "K:\\proj\\tex1.bmp");
  spHandle* material = item->BlOps()->Build(item);
  ASSERT_NE(material, nullptr);
  EXPECT_STREQ(material->GetClass()->className.get(), "Material");
  EXPECT_EQ(Names(item),
            (std::vector<std::string>{"K:\\proj\\tex1.bmp", "K:\\proj\\tex2.bmp", "K:\\proj\\tex3.bmp"}));
  auto* unit = static_cast<auMaterial*>(item->BlOps()->GetAuObject(item));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->MatOps()->GetNumMaps(unit), 3);
  EXPECT_EQ(Name(unit), "Brick");
  EXPECT_EQ(unit->compressOptions.jpegQuality, 60);
  EXPECT_FALSE(unit->IsDirty());

  blObject* text = Material("Notes");
  text->Ops()->SetFilename(text, "K:\\proj\\notes.txt");
  EXPECT_EQ(text->BlOps()->Build(text), nullptr);
}

}  // namespace
