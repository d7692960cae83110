// The property list: rows from the engine's declarations and the tests' own,
// values as text and back, edits through the test driver undone by Ctrl+Z,
// dynamic arrays, and the mends of rows that read past their blocks or
// outlive their objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "platform/win/Dialogs.h"
#include "support/PngReader.h"
#include "support/TestPictures.h"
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
      "hName",        "hPrev",     "hNext",        "hChild",    "hParent",   "flags",
      "itsAuObj",     "id",        "patchObject",  // Object
      "hBehaveState", "relCenter", "relCube",      "relRadius", "absRadius", "planeCenter",
      "relNormal",    "absNormal", "absOffset",    "relMat",    "absMat",    "geomFlags",
      "objectId",     "level",     "textureIndex", "wireColor", "task",      "patchGeometry",  // Geometry
      "lightModel",   "Light Map", "patchCamera"};                                             // Camera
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

// A REAL reads as the C library's "%f" of it: six decimals rounded to
// nearest with ties to even (1/128 is 0.0078125), the sign of a negative
// zero kept, and the library's text for the infinite and the very large.
TEST_F(frPropListTest, ARealReadsAsTheLibrarysFixedText) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  frPropEntry* row = Row("ratio");
  ASSERT_NE(row, nullptr);
  REAL& field = Field<REAL>(probe, OffsetOf("PropProbe", "ratio"));
  std::vector<REAL> values = {0.0f,
                              -0.0f,
                              1.0f / 128,
                              3.0f / 128,
                              -5.0f / 128,
                              2.5e-7f,
                              5e-7f,
                              -4e-7f,
                              1e-30f,
                              1e10f,
                              123456.789f,
                              -98765.4321f,
                              16777215.0f,
                              3e13f,
                              1e38f,
                              std::numeric_limits<REAL>::denorm_min(),
                              std::numeric_limits<REAL>::infinity(),
                              -std::numeric_limits<REAL>::infinity()};
  UINT32 bits = 0x3C000000u;  // a walk over many exponents and mantissas
  for (INT32 i = 0; i < 2000; ++i, bits = bits * 1664525u + 1013904223u) {
    REAL v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  for (REAL v : values) {
    field = v;
    CHAR want[512];
    std::snprintf(want, sizeof want, "%f", static_cast<double>(v));
    want[kPropTextBytes - 1] = 0;
    EXPECT_STREQ(row->FormatValue(FALSE), want) << v;
  }
}

// The facts a row is built with (its member's attributes and its type's
// facts, each read once a rebuild) and those a field reads through its
// type's are the facts one walk of the row's symbol reads.
TEST_F(frPropListTest, RowsAreBuiltWithTheFactsTheirSymbolsRead) {
  auto same = [](const frPropValueFacts& a, const frPropValueFacts& b) {
    return a.valueType == b.valueType && a.enumType == b.enumType && a.size == b.size && a.kind == b.kind &&
           a.shift == b.shift && a.uiChar == b.uiChar && a.fileName == b.fileName && a.objRef == b.objRef;
  };
  for (const CHAR* shown : {"Camera", "Behavior", "PropProbe"}) {
    SCOPED_TRACE(shown);
    list->SetObject(unit, std::strcmp(shown, "PropProbe") == 0 ? NewProbe() : NewEngine<Object>(shown));
    INT32 rows = 0, references = 0, shifted = 0;
    frTreeIterator it(list, list->root->FirstChildEntry(), kIterAll);
    while (frTreeEntry* e = it.Next()) {
      auto* row = static_cast<frPropEntry*>(e);
      if (!row->symbol) continue;
      SCOPED_TRACE(row->nameText);
      const BOOL element = row->elementIndex >= 0;
      const frPropValueFacts read = ReadPropValueFacts(types, row->symbol, element);
      ASSERT_TRUE(row->HasFacts());
      EXPECT_TRUE(same(row->Facts(), read));
      if (!element) {
        const frPropTypeFacts t =
            ReadPropTypeFacts(types, types->GetDeclaredType(row->symbol), kPropAttrChainSteps - 1);
        EXPECT_TRUE(same(ReadPropFieldFacts(types, row->symbol, t), read));
      }
      ++rows;
      references += read.objRef ? 1 : 0;
      shifted += read.shift != 0 || read.uiChar ? 1 : 0;
    }
    EXPECT_GT(rows, 10);
    if (std::strcmp(shown, "Camera") == 0) EXPECT_GT(references, 0);
    if (std::strcmp(shown, "PropProbe") == 0) EXPECT_GT(shifted, 0);
  }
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

  static spClass* unitClass = MakeTestClass("PropUnit", unit->GetClass()->superClass,
                                            DeclaredSize("PropUnit"), {}, auObject::Methods());
  auto* propUnit = static_cast<auObject*>(unitClass->vtbl->New(unitClass, pool));
  made.push_back(propUnit);
  propUnit->itsMdObj = probe;
  probe->vtbl->AddRef(probe);  // the unit's own reference, which it releases
  probe->itsAuObj = propUnit;
  list->SetObject(unit, probe);
  names = Names();
  // The unit is no Camera: the field goes.
  EXPECT_EQ(std::find(names.begin(), names.end(), "cameraOnly"), names.end());
  const auto separator = std::find(names.begin(), names.end(), "----");
  ASSERT_NE(separator, names.end());
  EXPECT_EQ(std::vector<std::string>(separator + 1, names.end()),
            (std::vector<std::string>{"shown", "frozen", "place", "caption", "track"}));
  EXPECT_EQ(Names(Row("place")), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Row("shown")->dataBlock, static_cast<void*>(propUnit));
  probe->itsAuObj = nullptr;
}

// The last notice of an update, or null.
const PropNotice* LastOf(const std::vector<PropNotice>& all, INT32 update) {
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->update == update) return &*it;
  return nullptr;
}

// A double click on an integer's value opens the in-place editor with its
// text; "12" and Return store it through the edit target as one undo step
// with update 15 (the descriptor naming the field); Ctrl+Z through the
// application's loop takes it back.
TEST_F(frPropListTest, AnIntegerEditedInPlaceIsOneUndoStep) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  const UINT32 at = OffsetOf("PropProbe", "count");
  Field<INT32>(probe, at) = 3;
  frPropEntry* count = Row("count");
  ListDoubleClick(ValuePoint(count));
  ASSERT_NE(list->labelEdit, nullptr);
  EXPECT_EQ(list->editedEntry, count);
  CHAR text[64] = {};
  list->labelEdit->GetText(text, sizeof text);
  EXPECT_STREQ(text, "3");
  list->labelEdit->SetText("");
  Type("12");
  notices->notices.clear();
  Key(VK_RETURN);
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(Field<INT32>(probe, at), 12);
  const PropNotice* changed = LastOf(notices->notices, 15);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->source, static_cast<void*>(unit));
  EXPECT_EQ(changed->id.handle.get(), static_cast<void*>(probe));
  EXPECT_EQ(changed->id.offset, at);
  EXPECT_EQ(changed->id.size, 4u);
  EXPECT_EQ(changed->id.type, moptSimple);
  EXPECT_TRUE(unit->IsDirty());
  CtrlZ();
  EXPECT_EQ(Field<INT32>(probe, at), 3);
}

// A chosen enumerator is stored; a checked flag clears its bit and an
// unchecked one sets it, the other bits kept; each is one undo step. The
// menus list the shown enumerators by name or uiName.
TEST_F(frPropListTest, ChoiceMenusStoreEnumeratorsAndToggleFlags) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  const UINT32 modeAt = OffsetOf("PropProbe", "mode"), bitsAt = OffsetOf("PropProbe", "bits");
  platform::QueuePopupMenuAnswer(3);  // the third item
  ListClick(ValuePoint(Row("Mode")));
  EXPECT_EQ(platform::LastPopupMenu().items, (std::vector<std::string>{"pmOff", "Half Way", "pmFull"}));
  EXPECT_EQ(Field<INT32>(probe, modeAt), 2);
  Field<UINT32>(probe, bitsAt) = 5;   // A and C
  platform::QueuePopupMenuAnswer(3);  // C, checked: cleared
  ListClick(ValuePoint(Row("Bits")));
  EXPECT_EQ(platform::LastPopupMenu().items, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Field<UINT32>(probe, bitsAt), 1u);
  platform::QueuePopupMenuAnswer(2);  // B, unchecked: set
  ListClick(ValuePoint(Row("Bits")));
  EXPECT_EQ(Field<UINT32>(probe, bitsAt), 3u);
  platform::QueuePopupMenuAnswer(0);  // no choice
  ListClick(ValuePoint(Row("Bits")));
  EXPECT_EQ(Field<UINT32>(probe, bitsAt), 3u);
  // A truth value: "Yes" and "No".
  platform::QueuePopupMenuAnswer(1);
  ListClick(ValuePoint(Row("enabled")));
  EXPECT_EQ(platform::LastPopupMenu().items, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(Field<INT32>(probe, OffsetOf("PropProbe", "enabled")), 1);
  CtrlZ();
  EXPECT_EQ(Field<INT32>(probe, OffsetOf("PropProbe", "enabled")), 0);
  CtrlZ();
  EXPECT_EQ(Field<UINT32>(probe, bitsAt), 1u);
  CtrlZ();
  EXPECT_EQ(Field<UINT32>(probe, bitsAt), 5u);
  CtrlZ();
  EXPECT_EQ(Field<INT32>(probe, modeAt), 0);
  // Return on a selected enumeration opens no editor.
  ListClick(NamePoint(Row("Mode")));
  Key(VK_RETURN);
  EXPECT_EQ(list->labelEdit, nullptr);
}

// An edit target whose UISetProp raises 4: the editor closes, the field
// keeps its value and the application reports the error once.
TEST_F(frPropListTest, ATargetRaisingClosesTheEditorAndIsReportedOnce) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  const UINT32 at = OffsetOf("PropProbe", "count");
  static INT32 calls = 0;
  calls = 0;
  // The unit's table with a UISetProp of its own that raises.
  static const auObjectMethods* raising = [] {
    auObjectMethods t = *auObject::Methods();
    t.UISetProp = [](frObject*, moPropId*, const void*, INT32) {
      ++calls;
      exThrow(exErrInvalidParam, exNoWhere);
    };
    return MakeStaticTable(t);
  }();
  const auto* own = unit->vtbl.get();
  unit->vtbl = raising;
  platform::ClearMessageBoxes();
  app->pumpWait = FALSE;
  ListDoubleClick(ValuePoint(Row("count")));
  ASSERT_NE(list->labelEdit, nullptr);
  list->labelEdit->SetText("");
  platform::InjectText("7");
  platform::InjectKey(VK_RETURN, true);
  platform::InjectKey(VK_RETURN, false);
  app->PumpOnce();
  app->PumpOnce();
  unit->vtbl = own;
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(list->editedEntry, nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Field<INT32>(probe, at), 0);
  EXPECT_EQ(platform::MessageBoxesShown().size(), 1u);
  platform::ClearMessageBoxes();
}

// Dynamic arrays: insert on the empty array's row makes the array (elements
// of the "Base" type's size) with its first element; insert on an element
// row puts a zero element after it; an element row stores through a
// descriptor whose arrayOffset is the array field's offset in the object;
// undo removes the element and update 14 rebuilds the rows, keeping open
// rows open; the remove button takes an element out.
TEST_F(frPropListTest, DynamicArrayInsertUndoAndRemove) {
  Object* probe = NewProbe();
  list->SetObject(unit, probe);
  const UINT32 at = OffsetOf("PropProbe", "points");
  auto array = [&] { return Field<ptr32<uArray>>(probe, at).get(); };
  frPropEntry* points = Row("points");
  EXPECT_TRUE(points->CanInsert());
  EXPECT_FALSE(points->CanRemove());
  EXPECT_FALSE(points->HasChildren());
  ListClick(NamePoint(points));
  ListClick(ValuePoint(points, 5));  // the insert button
  ASSERT_NE(array(), nullptr);
  EXPECT_EQ(array()->numElems, 1);
  EXPECT_EQ(array()->elemSize, 8);
  EXPECT_EQ(array()->elemAlloc, 4096 / 8);
  const PropNotice* inserted = LastOf(notices->notices, 13);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->id.handle.get(), static_cast<void*>(probe));
  EXPECT_EQ(inserted->id.arrayOffset, at);
  EXPECT_EQ(inserted->id.size, 8u);
  points = Row("points");
  ASSERT_EQ(Names(points), (std::vector<std::string>{"[0]"}));
  list->ToggleExpand(points);
  static_cast<REAL*>(uArray::GetElemPtr(array(), 0))[0] = 2.5f;
  frPropEntry* first = Row("[0]", points);
  EXPECT_TRUE(first->CanInsert());
  EXPECT_TRUE(first->CanRemove());
  ListClick(NamePoint(first));
  ListClick(ValuePoint(first, 5));
  ASSERT_EQ(array()->numElems, 2);
  EXPECT_EQ(static_cast<REAL*>(uArray::GetElemPtr(array(), 0))[0], 2.5f);
  EXPECT_EQ(static_cast<REAL*>(uArray::GetElemPtr(array(), 1))[0], 0.0f);
  points = Row("points");
  EXPECT_TRUE(points->IsExpanded());
  ASSERT_EQ(Names(points), (std::vector<std::string>{"[0]", "[1]"}));
  // The second element's x through the list.
  notices->notices.clear();
  Row("x", Row("[1]", points))->SetValueFromText("4");
  EXPECT_EQ(static_cast<REAL*>(uArray::GetElemPtr(array(), 1))[0], 4.0f);
  const PropNotice* stored = LastOf(notices->notices, 15);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->id.handle.get(), static_cast<void*>(probe));
  EXPECT_EQ(stored->id.arrayOffset, at);
  EXPECT_EQ(stored->id.offset, array()->GetClass()->instanceSize + 8);
  CtrlZ();
  EXPECT_EQ(static_cast<REAL*>(uArray::GetElemPtr(array(), 1))[0], 0.0f);
  notices->notices.clear();
  CtrlZ();
  EXPECT_EQ(array()->numElems, 1);
  EXPECT_NE(LastOf(notices->notices, 14), nullptr);
  points = Row("points");
  EXPECT_TRUE(points->IsExpanded());
  EXPECT_EQ(Names(points), (std::vector<std::string>{"[0]"}));
  // The remove button of the element row.
  first = Row("[0]", points);
  ListClick(NamePoint(first));
  ListClick(ValuePoint(first, kPropButtonStep + 5));
  EXPECT_EQ(array()->numElems, 0);
  EXPECT_FALSE(Row("points")->HasChildren());
}

// Rows that would read past their blocks are not made: a dynamic array
// whose element size is not its declared element type's, and an array
// that holds itself (listed once along a path).
TEST_F(frPropListTest, RowsNeverReachPastTheirBlocks) {
  Object* probe = NewProbe();
  uArray* wrong = NewArray(uArrayClassDesc(), pool, 4, 4, 0);
  wrong = uArray::SetNumElements(wrong, 3);
  Field<ptr32<uArray>>(probe, OffsetOf("PropProbe", "points")) = wrong;
  uArray* nodes = NewArray(uArrayClassDesc(), pool, 4, static_cast<INT32>(DeclaredSize("PropNode")), 0);
  nodes = uArray::SetNumElements(nodes, 1);
  auto* node = static_cast<UINT8*>(uArray::GetElemPtr(nodes, 0));
  *reinterpret_cast<INT32*>(node) = 9;
  *reinterpret_cast<ptr32<uArray>*>(node + 4) = nodes;
  Field<ptr32<uArray>>(probe, OffsetOf("PropProbe", "nodes")) = nodes;
  list->SetObject(unit, probe);
  EXPECT_FALSE(Row("points")->HasChildren());
  frPropEntry* element = Row("[0]", Row("nodes"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(Names(element), (std::vector<std::string>{"value", "children"}));
  EXPECT_STREQ(Row("value", element)->FormatValue(FALSE), "9");
  EXPECT_FALSE(Row("children", element)->HasChildren());
  Field<ptr32<uArray>>(probe, OffsetOf("PropProbe", "points")) = nullptr;
  Field<ptr32<uArray>>(probe, OffsetOf("PropProbe", "nodes")) = nullptr;
  list->Forget();
  wrong->Ops()->Release(wrong);
  nodes->Ops()->Release(nodes);
}

// A list whose edit target leaves its tree (update 12 from an ancestor) or
// is disposed (update 2) empties instead of keeping rows into freed memory.
TEST_F(frPropListTest, AGoneTargetEmptiesTheList) {
  Object* probe = NewProbe();
  TestFrameUnit* parent = NewUnit();
  frObject::AttachChild(parent, unit, nullptr);
  list->SetObject(unit, probe);
  ASSERT_TRUE(list->root->HasChildren());
  frObject::SendUpdate(NewUnit(), 12, 0);  // another tree: nothing
  EXPECT_TRUE(list->root->HasChildren());
  frObject::SendUpdate(parent, 12, 0);
  EXPECT_FALSE(list->root->HasChildren());
  EXPECT_EQ(list->editTarget, nullptr);
  EXPECT_EQ(list->shownObject, nullptr);
  list->SetObject(unit, probe);
  ASSERT_TRUE(list->root->HasChildren());
  frObject::SendUpdate(unit, 2, 0);
  EXPECT_FALSE(list->root->HasChildren());
  frObject::Detach(unit, nullptr);
}

// A list of a typed block (the structure editor's) lists it again when an
// array insert or remove rebuilds it, instead of going blank.
TEST_F(frPropListTest, ATypedBlockListRebuildsFromItsBlock) {
  void* block = pool->vtbl->Alloc(pool, DeclaredSize("PropPoint"), 0);
  std::memset(block, 0, DeclaredSize("PropPoint"));
  static_cast<REAL*>(block)[1] = 3.0f;
  list->SetObjectWithType(unit, block, types->FindTypeByName("PropPoint"));
  const std::vector<std::string> want = {"0:PropPoint=", "1:x=0.000000", "1:y=3.000000"};
  EXPECT_EQ(Rows(), want);
  EXPECT_TRUE(Row("PropPoint")->IsExpanded());
  list->Notify(unit, 13, nullptr);
  EXPECT_EQ(Rows(), want);
  list->Forget();
  pool->vtbl->ReleaseBlock(pool, block);
}

// A Camera's list with its unit's marked fields after the separator, drawn
// against tests/data/revuriz/proplist_camera.png (tests/tools/proplist_ref.py
// draws it from the row rules): expand boxes, the colour patch of
// wireColor, a grey (locked) row, the browse button of a string field, the
// selected dynamic-array row with its insert button. The drop highlight
// drawn twice leaves the pixels as they were.
TEST_F(frPropListTest, ACamerasListMatchesTheReferencePicture) {
  const INT32 rect[4] = {40, 40, 340, 600};
  auto* tall = new TestPanel(app->GetFrameWindow(), rect);
  constexpr frRect kBounds{10, 10, 290, 550};
  list->Destroy(1);
  list = new frPropList(tall, kBounds, 0, types);
  notices->list = list;
  auto* camera = NewEngine<Object>("Camera");
  static spClass* unitClass = MakeTestClass("PropUnit", unit->GetClass()->superClass,
                                            DeclaredSize("PropUnit"), {}, auObject::Methods());
  auto* propUnit = static_cast<auObject*>(unitClass->vtbl->New(unitClass, pool));
  made.push_back(propUnit);
  propUnit->itsMdObj = camera;
  camera->vtbl->AddRef(camera);  // the unit's own reference, which it releases
  camera->itsAuObj = propUnit;
  Field<INT32>(camera, OffsetOf("Object", "id")) = 7;
  Field<UINT32>(camera, OffsetOf("Object", "flags")) = 0;
  const UINT8 wire[4] = {200, 60, 20, 0};
  std::memcpy(static_cast<UINT8*>(static_cast<void*>(camera)) + OffsetOf("Geometry", "wireColor"), wire, 4);
  Field<INT32>(propUnit, OffsetOf("PropUnit", "shown")) = 5;
  Field<INT32>(propUnit, OffsetOf("PropUnit", "frozen")) = 9;
  list->SetObject(unit, camera);
  list->SetSelected(Row("track"), FALSE, FALSE);
  list->Draw();
  DrainMessages();
  const INT32 w = kBounds.right - kBounds.left, h = kBounds.bottom - kBounds.top;
  auto pixels = [&] {
    INT32 pw = 0, ph = 0;
    const std::vector<UINT32> all = WindowRgbPixels(tall->Native(), &pw, &ph);
    std::vector<UINT32> out;
    for (INT32 y = kBounds.top; y < kBounds.bottom; ++y)
      for (INT32 x = kBounds.left; x < kBounds.right; ++x)
        out.push_back(all[static_cast<size_t>(y * pw + x)]);
    return out;
  };
  const std::vector<UINT32> got = pixels();
  SaveTestPicture("proplist", "camera", w, h, got);
  PngImage golden;
  ASSERT_TRUE(ReadPng(std::string(KEMRA_TEST_DATA) + "/revuriz/proplist_camera.png", &golden));
  ASSERT_EQ(golden.width, w);
  ASSERT_EQ(golden.height, h);
  INT32 differ = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const UINT32 want = UINT32{golden.rgb[3 * i]} << 16 | golden.rgb[3 * i + 1] << 8 | golden.rgb[3 * i + 2];
    if (got[i] != want && differ++ < 5)
      ADD_FAILURE() << "pixel " << i % static_cast<size_t>(w) << ", " << i / static_cast<size_t>(w) << ": "
                    << std::hex << got[i] << " not " << want;
  }
  EXPECT_EQ(differ, 0);
  // The drop highlight: changed pixels once, the same pixels twice.
  list->dropTarget = Row("task");
  list->ToggleDropHighlight();
  EXPECT_NE(pixels(), got);
  list->ToggleDropHighlight();
  EXPECT_EQ(pixels(), got);
  list->dropTarget = nullptr;
  camera->itsAuObj = nullptr;
  notices->list = nullptr;
  list->Destroy(1);
  list = nullptr;
  tall->Destroy(1);
}

}  // namespace
