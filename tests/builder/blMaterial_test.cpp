// The material item's file names as the material unit reaches them through
// the frame's builder access: one name per map, entry 0 following the
// item's file name, names inserted and removed by position, and the check
// value summed from the files' times; an item of another kind has no names.
#include "builder/blMaterial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "frame/frBuilderAccess.h"

namespace {

class MaterialItemTest : public BuilderItemFixture {
 protected:
  // An item of a material kind with the material's fields, on blObject's
  // table (the item kinds' own come later).
  blObject* Material(const CHAR* name) {
    static spClass* cls =
        MakeTestClass("blMaterial", blObjectClass(), sizeof(blMaterial), {}, blObject::Methods());
    return NewBuilderItem(cls, PoolOf(doc_), name, package_);
  }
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

}  // namespace
