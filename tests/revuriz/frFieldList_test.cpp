// The field list: rows of name and value fields, several lines to an
// entry; its layout and hit codes, the picture against the reference of
// tests/tools/fieldlist_ref.py, and field editing driven as a user drives
// it: a double click opens the edit over the field, a grey field stays
// shut, Escape keeps the old text, and an error of SetFieldText reaches the
// application's report once with the edit gone.
#include "framework/frFieldList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frEdit.h"
#include "platform/win/Input.h"
#include "platform/win/User.h"
#include "revuriz/AuthApp.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/support/InjectedClicks.h"
#include "tests/support/PngReader.h"
#include "tests/support/TestPictures.h"

namespace {

struct FieldLine {
  std::string name, value;
  bool editable;
};

class FieldEntry : public frTreeEntry {
 public:
  explicit FieldEntry(std::vector<FieldLine> lines) : lines(std::move(lines)) {}
  std::vector<FieldLine> lines;
};

struct SetCall {
  frTreeEntry* entry;
  INT32 field;
  std::string text;
};

// Names are always shown read-only; a value is editable by its line's flag.
class TestFieldList : public frFieldList {
 public:
  TestFieldList(frLink* parent, const frRect& bounds) : frFieldList(parent, bounds, 0) {}
  FieldEntry* Add(std::vector<FieldLine> lines) {
    auto* e = new FieldEntry(std::move(lines));
    Append(e, root);
    return e;
  }
  INT32 GetFieldCount(frTreeEntry* entry) override {
    return entry == root ? 1 : static_cast<INT32>(static_cast<FieldEntry*>(entry)->lines.size());
  }
  BOOL GetFieldText(frTreeEntry* entry, INT32 field, CHAR* buffer) override {
    buffer[0] = 0;
    if (!entry || entry == root) return FALSE;
    const auto& lines = static_cast<FieldEntry*>(entry)->lines;
    const INT32 line = field & kFieldLineMask;
    if (line < 1 || line > static_cast<INT32>(lines.size())) return FALSE;
    const FieldLine& l = lines[static_cast<size_t>(line - 1)];
    const bool name = (field & kFieldKindMask) == kFieldName;
    std::snprintf(buffer, kFieldTextBytes, "%s", (name ? l.name : l.value).c_str());
    return name ? nameEditable : l.editable;
  }
  void SetFieldText(frTreeEntry* entry, INT32 field, const CHAR* text) override {
    calls.push_back(SetCall{entry, field, text});
    if (raise) exThrow(raise, exNoWhere);
    auto& lines = static_cast<FieldEntry*>(entry)->lines;
    FieldLine& l = lines[static_cast<size_t>((field & kFieldLineMask) - 1)];
    ((field & kFieldKindMask) == kFieldName ? l.name : l.value) = text;
  }
  bool nameEditable = true;
  INT32 raise = 0;
  std::vector<SetCall> calls;
};

class frFieldListTest : public ControlsFixture {
 public:
  static constexpr frRect kBounds{10, 10, 250, 110};  // 240 x 100

  void SetUp() override {
    ControlsFixture::SetUp();
    platform::InputReset();
    list = new TestFieldList(panel, kBounds);
    size = list->Add({{"Size", "12", true}});
    position = list->Add({{"Position", "", false}, {"x", "1.5", true}, {"y", "-2", true}});
    kind = list->Add({{"Kind", "Mesh", false}});
    list->Draw();
    DrainMessages();
    rh = list->rowHeight;
    ASSERT_GT(rh, 0);
  }
  void TearDown() override {
    platform::InputReset();
    ControlsFixture::TearDown();
  }
  frRect Row(frTreeEntry* e) {
    frRect r{};
    EXPECT_TRUE(list->GetEntryRect(e, &r));
    return r;
  }
  POINT Screen(INT32 x, INT32 y) {
    POINT p{kBounds.left + x, kBounds.top + y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  void Press(INT32 x, INT32 y) {
    const POINT p = Screen(x, y);
    platform::InjectMouse(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    DrainMessages();
    platform::InjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    DrainMessages();
  }
  void DoubleClick(INT32 x, INT32 y) {
    Press(x, y);
    platform::AdvanceFakeClock(50);
    Press(x, y);
    platform::AdvanceFakeClock(2000);
  }
  void Key(INT32 vk) {
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
    DrainMessages();
  }
  frRect EditBounds() {
    EXPECT_NE(list->labelEdit, nullptr);
    return list->labelEdit ? list->labelEdit->GetBounds() : frRect{};
  }
  INT32 Middle() { return list->GetClientWidth() / 2; }

  TestFieldList* list = nullptr;
  FieldEntry* size = nullptr;
  FieldEntry* position = nullptr;
  FieldEntry* kind = nullptr;
  INT32 rh = 0;
};

TEST_F(frFieldListTest, RowsAreAsHighAsTheirLinesAndHitsNameTheField) {
  EXPECT_EQ(Row(size).top, 0);
  EXPECT_EQ(Row(position).top, rh);
  EXPECT_EQ(Row(position).bottom - Row(position).top, 3 * rh);
  EXPECT_EQ(Row(kind).top, 4 * rh);
  EXPECT_EQ(list->GetContentHeight(), 5 * rh);
  struct Case {
    INT32 x, y;
    frTreeEntry* entry;
    INT32 subPart;
  };
  const INT32 mid = Middle();
  const Case cases[] = {
      {3, 1, size, 0x10001},
      {mid - 1, rh - 1, size, 0x10001},
      {mid, 0, size, 0x20001},
      {3, rh + 1, position, 0x10001},
      {20, 2 * rh, position, 0x10002},
      {mid + 5, 3 * rh + 2, position, 0x20003},
      {mid + 5, 4 * rh, kind, 0x20001},
      {5, 5 * rh, nullptr, 0},  // below the last row
  };
  for (const Case& c : cases) {
    frTreeHit hit{};
    hit.point = frPoint{c.x, c.y};
    list->HitTest(&hit);
    EXPECT_EQ(hit.entry, c.entry) << c.x << "," << c.y;
    if (c.entry) {
      EXPECT_EQ(hit.part, kHitRow);
      EXPECT_EQ(hit.subPart, c.subPart) << std::hex << c.x << "," << c.y;
    }
  }
}

TEST_F(frFieldListTest, TheLabelWidthIsTheWidestNameOrColumnPlusValue) {
  osDevice* dc = list->GetDrawContext();
  ASSERT_NE(dc, nullptr);
  const INT32 mid = Middle();
  auto width = [&](const char* t) { return dc->vtbl->TextWidth(dc, t, static_cast<INT32>(std::strlen(t))); };
  EXPECT_EQ(list->GetLabelWidth(dc, list->root), 0);
  EXPECT_EQ(list->GetLabelWidth(dc, size), std::max(width("Size"), mid + width("12")));
  // Lines after the first add one indent to both.
  EXPECT_EQ(list->GetLabelWidth(dc, position),
            std::max({width("Position"), 16 + width("x"), 16 + mid + width("1.5"), 16 + mid + width("-2")}));
  list->ReleaseDrawContext(dc);
}

TEST_F(frFieldListTest, ADoubleClickOnLineTwosNameOpensTheEditThereOneIndentIn) {
  DoubleClick(20, 2 * rh + 2);  // the name "x" on line 2 of Position
  ASSERT_NE(list->labelEdit, nullptr);
  EXPECT_EQ(list->currentField, 0x10002);
  EXPECT_EQ(list->editedEntry, position);
  // From label offset (2) plus one indent to the middle, one row down;
  // grown by 4 to the left and 3 elsewhere.
  const frRect want{2 + 16 - 4, rh - 3 + rh, Middle() + 3, rh + 2 * rh + 3};
  const frRect got = EditBounds();
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
  CHAR text[64] = {};
  list->labelEdit->GetText(text, sizeof text);
  EXPECT_STREQ(text, "x");
  Key(VK_ESCAPE);
}

TEST_F(frFieldListTest, ReturnStoresTheFieldEscapeDoesNotAndAGreyFieldStaysShut) {
  // The value of line 3: from the middle to the row's right edge.
  DoubleClick(Middle() + 4, 3 * rh + 2);
  ASSERT_NE(list->labelEdit, nullptr);
  EXPECT_EQ(list->currentField, 0x20003);
  EXPECT_EQ(EditBounds().left, Middle() - 4);
  platform::InjectText("7");
  DrainMessages();
  Key(VK_RETURN);
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(list->currentField, 0);
  EXPECT_EQ(list->editedEntry, nullptr);
  ASSERT_EQ(list->calls.size(), 1u);
  EXPECT_EQ(list->calls[0].entry, position);
  EXPECT_EQ(list->calls[0].field, 0x20003);
  EXPECT_EQ(list->calls[0].text, "7");
  EXPECT_EQ(position->lines[2].value, "7");

  DoubleClick(Middle() + 4, 1);  // Size's value
  ASSERT_NE(list->labelEdit, nullptr);
  platform::InjectText("99");
  DrainMessages();
  Key(VK_ESCAPE);
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(list->calls.size(), 1u) << "Escape does not store";
  EXPECT_EQ(size->lines[0].value, "12");

  DoubleClick(Middle() + 4, 4 * rh + 2);  // Kind's grey value
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(list->currentField, 0);
}

TEST_F(frFieldListTest, AnErrorOfSetFieldTextReachesTheReportOnceAndLeavesNoEdit) {
  platform::ClearMessageBoxes();
  app->pumpWait = FALSE;
  list->raise = exErrReadFailed;
  DoubleClick(Middle() + 4, 1);
  ASSERT_NE(list->labelEdit, nullptr);
  platform::InjectText("5");
  platform::InjectKey(VK_RETURN, true);
  platform::InjectKey(VK_RETURN, false);
  // The application's loop runs what is posted and reports what it raised.
  app->PumpOnce();
  app->PumpOnce();
  EXPECT_EQ(list->labelEdit, nullptr);
  EXPECT_EQ(list->editedEntry, nullptr);
  EXPECT_EQ(list->currentField, 0);
  ASSERT_EQ(list->calls.size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(size->lines[0].value, "12");
  platform::ClearMessageBoxes();
}

// The field list's pixels against the reference picture: a one-line entry,
// a three-line entry with a grey (not editable) first value, and the
// selected one-line entry whose value is grey.
TEST_F(frFieldListTest, PictureMatchesTheReference) {
  list->SetSelected(kind, FALSE, FALSE);
  list->Draw();
  DrainMessages();
  const frRect area{kBounds.left, kBounds.top, kBounds.right, kBounds.bottom};
  const std::vector<UINT32> got = PixelsOf(area);
  const INT32 w = kBounds.right - kBounds.left, h = kBounds.bottom - kBounds.top;
  SaveTestPicture("fieldlist", "fieldlist", w, h, got);
  PngImage golden;
  ASSERT_TRUE(ReadPng(std::string(KEMRA_TEST_DATA) + "/revuriz/fieldlist.png", &golden));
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
}

}  // namespace
