// The property list: rows from the engine's declarations and the tests' own,
// values as text and back, edits through the test driver undone by Ctrl+Z,
// dynamic arrays, and the mends of rows that read past their blocks or
// outlive their objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "platform/win/Dialogs.h"
#include "tests/revuriz/PropListFixture.h"

namespace {

class frPropListTest : public PropListFixture {};

// A Camera lists Object's, Geometry's and Camera's fields in declaration
// order, base-most first: uiName replaces the name ("Light Map"), the aHide
// field (attributes) is left out, array fields hold "[i]" rows, structures
// their members, and task is an object reference shown by its name.
TEST_F(frPropListTest, ACameraListsItsClassChainInOrder) {
  auto* camera = NewEngine<Object>("Camera");
  list->SetObject(unit, camera);
  const std::vector<std::string> want = {
      "hName", "hPrev", "hNext", "hChild", "hParent", "flags", "itsAuObj", "id", "patchObject",  // Object
      "hBehaveState", "relCenter", "relCube", "relRadius", "absRadius", "planeCenter", "relNormal",
      "absNormal", "absOffset", "relMat", "absMat", "geomFlags", "objectId", "level", "textureIndex",
      "wireColor", "task", "patchGeometry",               // Geometry
      "lightModel", "Light Map", "patchCamera"};         // Camera
  EXPECT_EQ(Names(), want);
  EXPECT_TRUE(list->root->IsExpanded());
  EXPECT_EQ(Names(Row("relCenter")), (std::vector<std::string>{"[0]", "[1]", "[2]"}));
  EXPECT_EQ(Names(Row("wireColor")), (std::vector<std::string>{"red", "green", "blue", "alpha"}));
  EXPECT_EQ(Names(Row("fogBounds", Row("lightModel"))), (std::vector<std::string>{"[0]", "[1]"}));

  frPropEntry* task = Row("task");
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->IsObjRef());
  EXPECT_STREQ(task->FormatValue(FALSE), "");
  spObjRefTable* refs = ObjRefTableOfPool(pool);
  const spObjRef ref = refs->Ops()->NewRefEx(refs, camera, "Door", "BeTask", 0, nullptr);
  Field<spObjRef>(camera, OffsetOf("Geometry", "task")) = ref;
  EXPECT_STREQ(task->FormatValue(FALSE), "Door");
  EXPECT_STREQ(task->FormatValue(TRUE), "Door");
  // A row's place is the field's offset in the object; an element's the
  // element's own.
  EXPECT_EQ(Row("relRadius")->offset, OffsetOf("Geometry", "relRadius"));
  EXPECT_EQ(static_cast<frPropEntry*>(Row("relCenter")->FirstChildEntry()->NextEntry())->offset,
            OffsetOf("Geometry", "relCenter") + 4);
}

// A Behavior's beFlags reads through BehaveFlagsEnum's names (uiName where
// it has one); its aLock rows are read-only: no text for editing, no
// editor on Return, grey.
TEST_F(frPropListTest, ABehaviorShowsItsFlagNamesAndLocksItsLockedRows) {
  auto* behavior = NewEngine<Object>("Behavior");
  list->SetObject(unit, behavior);
  const UINT32 at = OffsetOf("Behavior", "beFlags");
  frPropEntry* flags = Row("Behavior Options");
  ASSERT_NE(flags, nullptr);
  const struct {
    UINT32 value;
    const char* text;
  } cases[] = {{4, "Interpolate"}, {1, "3D Sound"}, {2, "BF_CURVE"}, {5, "5"}};
  for (const auto& c : cases) {
    Field<UINT32>(behavior, at) = c.value;
    EXPECT_STREQ(flags->FormatValue(FALSE), c.text) << c.value;
    EXPECT_EQ(flags->FormatValue(TRUE), nullptr);
  }
  for (const char* name : {"Name", "Geom Name", "Duration"}) {
    frPropEntry* row = Row(name);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->readOnly) << name;
    EXPECT_EQ(row->FormatValue(TRUE), nullptr) << name;
  }
  EXPECT_FALSE(flags->readOnly);
  PaintList();
  ListClick(NamePoint(Row("Duration")));
  Key(VK_RETURN);
  EXPECT_EQ(list->labelEdit, nullptr);
}

// One row per kind: the shown text, the text for editing (none where it
// cannot be parsed back), and every text for editing parses back to the
// bytes it came from.
TEST_F(frPropListTest, EachKindReadsAsItsTextAndParsesBack) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  StrTable* strings = StrTableOfPool(pool);
  strHandle hello = 0;
  strings->Ops()->Add(strings, "hello there", &hello);
  struct Case {
    const char* row;
    const char* member;
    std::vector<UINT8> bytes;
    const char* shown;
    const char* editing;  // null: none
  };
  auto le32 = [](UINT32 v) {
    return std::vector<UINT8>{UINT8(v), UINT8(v >> 8), UINT8(v >> 16), UINT8(v >> 24)};
  };
  REAL ratio = 1.5f;
  std::vector<UINT8> ratioBytes(4);
  std::memcpy(ratioBytes.data(), &ratio, 4);
  const std::vector<Case> cases = {
      {"Bits", "bits", le32(5), "A+C", nullptr},
      {"Bits", "bits", le32(2), "B", nullptr},
      {"Bits", "bits", le32(0), "", nullptr},
      {"Mode", "mode", le32(1), "Half Way", nullptr},
      {"Mode", "mode", le32(2), "pmFull", nullptr},
      {"Mode", "mode", le32(3), "", nullptr},  // aHide enumerator
      {"Mode", "mode", le32(7), "7", nullptr},
      {"letter", "letter", {65}, " 65  'A'", "65"},
      {"letter", "letter", {7}, "7", "7"},
      {"letter", "letter", {0xF6}, "-10", "-10"},
      {"shifted", "shifted", {64}, " 65  'A'", "65"},  // uiOffset 1
      {"ubyte", "ubyte", {66}, " 66  'B'", "66"},
      {"ubyte", "ubyte", {200}, "200", "200"},
      {"short16", "short16", {0xFB, 0xFF}, "5", "5"},  // -5 + uiOffset 10
      {"ushort16", "ushort16", {0xFF, 0xFF}, "65535", "65535"},
      {"count", "count", le32(UINT32(-12)), "-12", "-12"},
      {"big", "big", le32(4000000000u), "4000000000", "4000000000"},
      {"ratio", "ratio", ratioBytes, "1.500000", "1.500000"},
      {"enabled", "enabled", le32(1), "Yes", "Yes"},
      {"enabled", "enabled", le32(0), "No", "No"},
      {"label", "label", {'a', 'b', 1, 'c', 0, 'z', 'z', 'z'}, "ab.c", nullptr},
      {"label", "label", {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}, "xxxxxxxx", nullptr},
      {"note", "note", le32(hello), "hello there", "hello there"},
      {"note", "note", le32(0), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.shown);
    frPropEntry* row = Row(c.row);
    ASSERT_NE(row, nullptr);
    UINT8* field = static_cast<UINT8*>(static_cast<void*>(probe)) + OffsetOf("PropProbe", c.member);
    std::memcpy(field, c.bytes.data(), c.bytes.size());
    EXPECT_STREQ(row->FormatValue(FALSE), c.shown);
    const CHAR* editing = row->FormatValue(TRUE);
    if (!c.editing) {
      EXPECT_EQ(editing, nullptr);
      continue;
    }
    ASSERT_NE(editing, nullptr);
    EXPECT_STREQ(editing, c.editing);
    const std::string text = editing;
    std::vector<UINT8> parsed(c.bytes.size(), 0xAA);
    row->ParseValue(text.c_str(), parsed.data());
    EXPECT_EQ(parsed, c.bytes);
  }
  // A character array parses from text: cut at its size, its last byte 0.
  std::vector<UINT8> label(8, 0xAA);
  Row("label")->ParseValue("  abcdefghij", label.data());
  EXPECT_EQ(label, (std::vector<UINT8>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}));
  // A reference parses to a copy of the held one under the new name, or
  // to a new reference of the class refClass names.
  spObjRefTable* refs = ObjRefTableOfPool(pool);
  frPropEntry* target = Row("target");
  spObjRef made = 0;
  target->ParseValue("Door", &made);
  ASSERT_NE(made, 0);
  CHAR name[64] = {};
  refs->Ops()->GetRefName(refs, made, name, sizeof name);
  EXPECT_STREQ(name, "Door");
  CHAR cls[64] = {};
  PoolStringText(pool, refs->Ops()->GetRefPtr(refs, made)->itsClass, cls, sizeof cls);
  EXPECT_STREQ(cls, "Geometry");
  spObjRef none = 7;
  target->ParseValue("", &none);
  EXPECT_EQ(none, 0);
}

// uiDisplayClass: a field shows for an engine object of that class, or an
// Object without a unit or whose unit derives from it; an unknown class
// hides it. An object with a unit lists, after a separator, the unit's
// fields that carry aShow (the members of such a field without needing it).
TEST_F(frPropListTest, DisplayClassesAndTheUnitsMarkedFields) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  std::vector<std::string> names = Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "cameraOnly"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "nowhere"), names.end());
  EXPECT_TRUE(Row("locked")->readOnly);
  EXPECT_TRUE(Row("x", Row("locked"))->readOnly);

  static spClass* unitClass = MakeTestClass("PropUnit", unit->GetClass()->superClass, DeclaredSize("PropUnit"), {},
                                            auObject::Methods());
  auto* propUnit = static_cast<auObject*>(unitClass->vtbl->New(unitClass, pool));
  made.push_back(propUnit);
  propUnit->itsMdObj = probe;
  probe->itsAuObj = propUnit;
  list->SetObject(unit, probe);
  names = Names();
  // The unit is no Camera: the field goes.
  EXPECT_EQ(std::find(names.begin(), names.end(), "cameraOnly"), names.end());
  const auto separator = std::find(names.begin(), names.end(), "----");
  ASSERT_NE(separator, names.end());
  EXPECT_EQ(std::vector<std::string>(separator + 1, names.end()), (std::vector<std::string>{"shown", "place"}));
  EXPECT_EQ(Names(Row("place")), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Row("shown")->dataBlock, static_cast<void*>(propUnit));
  probe->itsAuObj = nullptr;
}

}  // namespace
