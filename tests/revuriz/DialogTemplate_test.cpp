// The dialog-template parser on the test templates of DialogTemplate_test.krc
// (made by krc as the program's own are) and on hand-made bytes given
// through the resource finder: caption, font and base units, placement,
// the class table and item numbers, the OK and Cancel flags, init data in
// the real list and combo boxes, and templates whose counts and texts
// overrun their bytes.
#include "framework/DialogTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frCheckBox.h"
#include "framework/frDock.h"
#include "framework/frEdit.h"
#include "framework/frOsButton.h"
#include "framework/frProgress.h"
#include "framework/frRadioButton.h"
#include "framework/frTabs.h"
#include "framework/frText.h"
#include "framework/frWidget.h"
#include "platform/win/ListBox.h"
#include "platform/win/WindowPlace.h"
#include "tests/revuriz/PlatformWindowFixture.h"

namespace {

// Little-endian template bytes written by hand, for the cases krc does not
// make (overruns, init data reaching the end).
struct DlgTemplateBytes {
  std::vector<UINT8> b;
  void U16(UINT32 v) {
    b.push_back(static_cast<UINT8>(v));
    b.push_back(static_cast<UINT8>(v >> 8));
  }
  void U32(UINT32 v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Wide(const char* text) {
    for (; *text; ++text) U16(static_cast<UINT8>(*text));
    U16(0);
  }
  void Align() {
    while (b.size() % 4) b.push_back(0);
  }
  // A header without font, of the count and box, and the title.
  void Header(UINT32 style, UINT32 count, const char* title) {
    U32(style);
    U32(0);
    U16(count);
    for (int i = 0; i < 4; ++i) U16(i < 2 ? 0 : 40);
    U16(0);
    U16(0);
    Wide(title);
  }
  // An item of a predefined class atom with the title.
  void Item(UINT32 style, UINT32 id, UINT32 atom, const char* title) {
    Align();
    U32(style | 0x50000000u);
    U32(0);
    U16(4);
    U16(4);
    U16(40);
    U16(12);
    U16(id);
    U16(0xFFFF);
    U16(atom);
    Wide(title);
    U16(0);
  }
};

// The resources the hand-made tests give the parser, by type and number.
struct DlgFakeResource {
  UINT32 type;
  UINT32 id;
  std::vector<UINT8> bytes;
};
std::vector<DlgFakeResource> g_dlgFakeResources;

const UINT8* FindDlgFake(UINT32 type, UINT32 id, UINT32* size) {
  for (const DlgFakeResource& r : g_dlgFakeResources)
    if (r.type == type && r.id == id) {
      *size = static_cast<UINT32>(r.bytes.size());
      return r.bytes.data();
    }
  return nullptr;
}

class DialogTemplateTest : public PlatformWindowFixture {
 protected:
  void SetUp() override { PlatformWindowFixture::SetUp(); }
  void TearDown() override {
    SetDialogResourceFinder(nullptr);
    g_dlgFakeResources.clear();
    PlatformWindowFixture::TearDown();
  }
  // The window's controls in item order.
  static std::vector<frWidget*> Controls(frWindow* w) {
    std::vector<frWidget*> out;
    for (frLink* c = w->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagWidg)) out.push_back(static_cast<frWidget*>(c));
    std::stable_sort(out.begin(), out.end(),
                     [](frWidget* a, frWidget* b) { return a->controlId < b->controlId; });
    return out;
  }
  // The entries of a list or combo box as the driver reads them.
  static std::vector<std::string> Strings(frWidget* w) {
    platform::ListControlShown shown;
    EXPECT_TRUE(platform::ReadListControl(Rec(w)->window, &shown));
    return shown.entries;
  }
  // A modeless dialog window (kind 5) to build into, optionally inside a
  // parent window.
  RecordingWindow* Dialog(frWindow* parent = nullptr, INT32 left = 100, INT32 top = 100) {
    const INT32 rect[4] = {left, top, left + 50, top + 30};
    return Make(parent, osKindModelessDialog, rect, 0, "Before");
  }
  static std::string Caption(frWindow* w) {
    CHAR text[256] = {};
    GetWindowTextA(Rec(w)->window, text, sizeof text);
    return text;
  }
  // The font and base units the service gives a face at a point size.
  static void FontUnits(const CHAR* face, INT32 points, INT32* w, INT32* h) {
    osWinSvcFull* s = osWinSvcLive();
    HFONT font = face ? s->Ops()->CreateFontFace(s, face, points) : s->Ops()->GetDefaultFont(s);
    s->Ops()->GetFontMetrics(s, font, w, h);
  }
};

// DS_SETFONT "MS Sans Serif" 8: the service makes DejaVu Sans Bold at 10
// pixels (8 points at 96 dots an inch). The font table states its 'x' as
// advancing 7 pixels (1321/2048 em, hinted), and its ascent and descent as
// the face's 1901/2048 and 483/2048 em rounded up (10 and 3): a cell 13
// high.
TEST_F(DialogTemplateTest, UnitsComeFromTheTemplateFont) {
  INT32 w = 0, h = 0;
  FontUnits("MS Sans Serif", 8, &w, &h);
  ASSERT_EQ(w, 7);
  ASSERT_EQ(h, 13);
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 500, TRUE, TRUE);
  EXPECT_EQ(DialogBaseUnits.width, w);
  EXPECT_EQ(DialogBaseUnits.height, h);
  const frRect r = DialogUnitsToPixels(7, 7, 50, 14);
  EXPECT_EQ(r.left, (w + 1) * 7 / 4);
  EXPECT_EQ(r.top, h * 7 / 8);
  EXPECT_EQ(r.right, (w + 1) * 57 / 4);
  EXPECT_EQ(r.bottom, h * 21 / 8);
  EXPECT_EQ(Caption(d), "Units");
  // The window's own size: 200 by 100 dialog units.
  const frRect b = d->GetBounds();
  EXPECT_EQ(b.right - b.left, (w + 1) * 200 / 4);
  EXPECT_EQ(b.bottom - b.top, h * 100 / 8);
}

// Without DS_SETFONT the service's default font gives the units.
TEST_F(DialogTemplateTest, DefaultFontWithoutSetFont) {
  INT32 w = 0, h = 0;
  FontUnits(nullptr, 0, &w, &h);
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 501, FALSE, FALSE);
  EXPECT_EQ(DialogBaseUnits.width, w);
  EXPECT_EQ(DialogBaseUnits.height, h);
  EXPECT_EQ(Caption(d), "Default font");
}

// Create-controls 0 sets caption, font and size only; a missing resource
// changes nothing at all.
TEST_F(DialogTemplateTest, WithoutControlsAndMissing) {
  RecordingWindow* d = Dialog();
  const frRect before = d->GetBounds();
  BuildDialogControls(d, 4242, TRUE, TRUE);
  EXPECT_EQ(Caption(d), "Before");
  EXPECT_EQ(d->GetBounds().right, before.right);
  EXPECT_EQ(d->GetBounds().bottom, before.bottom);
  EXPECT_EQ(d->FirstChild(), nullptr);

  BuildDialogControls(d, 502, TRUE, FALSE);
  EXPECT_EQ(Caption(d), "Gaps");
  EXPECT_EQ(d->FirstChild(), nullptr);
  const frRect b = d->GetBounds();
  EXPECT_EQ(b.right - b.left, (DialogBaseUnits.width + 1) * 160 / 4);
  // The window records the dialog font for the native controls made later.
  INT32 w = 0, h = 0;
  svc->Ops()->GetFontMetrics(svc, svc->Ops()->GetWindowFont(svc, Rec(d)->window), &w, &h);
  EXPECT_EQ(w, DialogBaseUnits.width);
  EXPECT_EQ(h, DialogBaseUnits.height);
}

// A dialog with a parent window is centred on the parent's screen
// rectangle; near the screen's top-left corner the centre would lie above
// and left of it, and left and top clamp to 0.
TEST_F(DialogTemplateTest, CentringOnTheParent) {
  const INT32 big[4] = {200, 150, 800, 550};
  RecordingWindow* parent = Make(nullptr, osKindModelessDialog, big, 0, "Parent");
  RECT p{};
  GetWindowRect(Rec(parent)->window, &p);
  RecordingWindow* d = Dialog(parent);
  BuildDialogControls(d, 501, TRUE, FALSE);
  const frRect conv = DialogUnitsToPixels(0, 0, 80, 40);
  RECT client{};
  GetClientRect(Rec(d)->window, &client);
  POINT corner{0, 0};
  ClientToScreen(Rec(d)->window, &corner);
  EXPECT_EQ(corner.x, (p.left + p.right) / 2 - (conv.left + conv.right) / 2);
  EXPECT_EQ(corner.y, (p.top + p.bottom) / 2 - (conv.top + conv.bottom) / 2);
  EXPECT_EQ(client.right, conv.right);
  EXPECT_EQ(client.bottom, conv.bottom);

  const INT32 small[4] = {0, 0, 40, 30};
  RecordingWindow* cornerParent = Make(nullptr, osKindModelessDialog, small, 0, "Corner");
  RecordingWindow* e = Dialog(cornerParent);
  BuildDialogControls(e, 500, TRUE, FALSE);
  POINT at{0, 0};
  ClientToScreen(Rec(e)->window, &at);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
}

// A child pane keeps its corner and takes the template's size.
TEST_F(DialogTemplateTest, ChildPaneKeepsItsCorner) {
  const INT32 outer[4] = {10, 10, 600, 400};
  RecordingWindow* parent = Make(nullptr, osKindModelessDialog, outer, 0, "Parent");
  const INT32 pane[4] = {30, 40, 60, 70};
  RecordingWindow* p = Make(parent, osKindAttached, pane);
  BuildDialogControls(p, 501, TRUE, FALSE);
  const frRect b = p->GetBounds();
  const frRect conv = DialogUnitsToPixels(0, 0, 80, 40);
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.top, 40);
  EXPECT_EQ(b.right, 30 + conv.right);
  EXPECT_EQ(b.bottom, 40 + conv.bottom);
}

// Items that make no control still use up their numbers: the edits around
// a group box, an icon and a scroll bar are items 1 and 5.
TEST_F(DialogTemplateTest, ItemNumbersCountEveryItem) {
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 502, TRUE, TRUE);
  std::vector<frWidget*> made = Controls(d);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->controlId, 1);
  EXPECT_EQ(made[1]->controlId, 5);
  EXPECT_TRUE(made[0]->IsKindOf(kTagEdit));
  EXPECT_TRUE(made[1]->IsKindOf(kTagEdit));
  CHAR text[32] = {};
  made[1]->GetText(text, sizeof text);
  EXPECT_STREQ(text, "fifth");
  // Each control's pixel rectangle is its item's: (4, 84, 60, 12) units.
  const frRect r = made[1]->GetBounds();
  const frRect want = DialogUnitsToPixels(4, 84, 60, 12);
  EXPECT_EQ(r.left, want.left);
  EXPECT_EQ(r.top, want.top);
  EXPECT_EQ(r.right, want.right);
  EXPECT_EQ(r.bottom, want.bottom);
}

// OK and Cancel come from the resource ids 1 and 2 and from the default
// style, whatever the item numbers; tips from dialog x 100 + item.
TEST_F(DialogTemplateTest, ButtonFlagsAndTips) {
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 503, TRUE, TRUE);
  std::vector<frWidget*> b = Controls(d);
  ASSERT_EQ(b.size(), 4u);
  struct Want {
    INT32 number;
    INT32 flags;
    const char* tip;
  };
  const Want want[] = {
      {1, 0, "Other's tip"}, {2, kWidgetCancel, ""}, {3, kWidgetOk, "OK's tip"}, {4, kWidgetOk, ""}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(b[i]->IsKindOf(kTagFosb));
    EXPECT_EQ(b[i]->controlId, want[i].number);
    EXPECT_EQ(b[i]->controlFlags & (kWidgetOk | kWidgetCancel), want[i].flags) << i;
    CHAR tip[64] = {};
    b[i]->GetTipText(tip, sizeof tip);
    EXPECT_STREQ(tip, want[i].tip) << i;
  }
}

// Every row makes its class; WS_GROUP and the dialog font reach the native
// windows; nothing else of the item's style is carried over.
TEST_F(DialogTemplateTest, RowsMakeTheirClasses) {
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 504, TRUE, TRUE);
  std::vector<frWidget*> c = Controls(d);
  struct Want {
    INT32 number;
    UINT32 tag;
  };
  // Item 16, an owner-drawn button, makes none.
  const Want want[] = {
      {1, kTagChek},     {2, kTagChek},      {3, kTagChek},  {4, kTagChek},      {5, kTagRado},
      {6, kTagRado},     {7, kTagText},      {8, kTagEdit},  {9, kTagEdit},      {10, kTagEdit},
      {11, kTagListBox}, {12, kTagComboBox}, {13, kTagTabs}, {14, kTagProgress}, {15, kTagText},
  };
  ASSERT_EQ(c.size(), std::size(want));
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i]->controlId, want[i].number);
    EXPECT_TRUE(c[i]->IsKindOf(want[i].tag)) << i;
  }
  // The number fields show their value 0 in their own forms.
  CHAR text[32] = {};
  c[8]->GetText(text, sizeof text);
  EXPECT_STREQ(text, "0.0000");
  c[9]->GetText(text, sizeof text);
  EXPECT_STREQ(text, "0");
  // The radio button of item 5 has GROUP; item 6 has not.
  HWND radio5 = Rec(c[4])->vtbl->GetNativeWindow(Rec(c[4]));
  HWND radio6 = Rec(c[5])->vtbl->GetNativeWindow(Rec(c[5]));
  EXPECT_NE(static_cast<UINT32>(GetWindowLongA(radio5, GWL_STYLE)) & kWsGroup, 0u);
  EXPECT_EQ(static_cast<UINT32>(GetWindowLongA(radio6, GWL_STYLE)) & kWsGroup, 0u);
  HFONT dialogFont = svc->Ops()->GetWindowFont(svc, Rec(d)->window);
  EXPECT_EQ(static_cast<HFONT>(SendMessageA(radio5, WM_GETFONT, 0, 0)), dialogFont);
}

// Init data fills lists and combos in order and stops at the first record
// it cannot apply: a resource id no item has, or a control of another class.
TEST_F(DialogTemplateTest, InitDataStops) {
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 505, TRUE, TRUE);
  std::vector<frWidget*> c = Controls(d);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(Strings(c[0]), std::vector<std::string>{"beta"});
  EXPECT_EQ(Strings(c[1]), (std::vector<std::string>{"alpha", "gamma"}));
  EXPECT_TRUE(Strings(c[3]).empty());

  RecordingWindow* e = Dialog();
  BuildDialogControls(e, 506, TRUE, TRUE);
  c = Controls(e);
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(Strings(c[3]), std::vector<std::string>{"first"});
  EXPECT_TRUE(Strings(c[0]).empty());
}

// Hand-made init data: a record whose data reaches the end of the resource
// is not applied; a length near 2^32 stops the walk instead of wrapping;
// a string without its zero is cut at the record's end.
TEST_F(DialogTemplateTest, InitDataAtTheEnd) {
  DlgTemplateBytes t;
  t.Header(0, 1, "Lists");
  t.Item(0, 40, 0x83, "");
  struct Case {
    const char* name;
    std::vector<UINT8> data;
    std::vector<std::string> want;
  };
  auto record = [](UINT32 id, UINT32 length, const std::string& text) {
    DlgTemplateBytes r;
    r.U16(id);
    r.U16(0x180);
    r.U32(length);
    for (char ch : text) r.b.push_back(static_cast<UINT8>(ch));
    return r.b;
  };
  auto join = [](std::vector<UINT8> a, const std::vector<UINT8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<UINT8> end2 = {0, 0};
  const Case cases[] = {
      {"ends before the end", join(record(40, 3, std::string("ab\0", 3)), end2), {"ab"}},
      {"reaches the end", record(40, 3, std::string("ab\0", 3)), {}},
      {"second reaches the end",
       join(record(40, 2, std::string("a\0", 2)), record(40, 2, std::string("b\0", 2))),
       {"a"}},
      {"length wraps",
       join(join(record(40, 2, std::string("a\0", 2)), record(40, 0xFFFFFFF8u, "")), end2),
       {"a"}},
      {"no zero", join(record(40, 3, "xyz"), end2), {"xyz"}},
      {"header cut", {40, 0, 0x80, 1, 3}, {}},
  };
  for (const Case& k : cases) {
    g_dlgFakeResources = {{kDialogResourceType, 700, t.b}, {kDialogInitResourceType, 700, k.data}};
    SetDialogResourceFinder(FindDlgFake);
    RecordingWindow* d = Dialog();
    BuildDialogControls(d, 700, FALSE, TRUE);
    std::vector<frWidget*> c = Controls(d);
    ASSERT_EQ(c.size(), 1u) << k.name;
    EXPECT_EQ(Strings(c[0]), k.want) << k.name;
  }
}

// A template whose item count overruns its bytes keeps the items made
// before the cut; one whose texts have no end within the bytes makes none
// of the cut item.
TEST_F(DialogTemplateTest, OverrunningTemplatesKeepWhatWasMade) {
  DlgTemplateBytes t;
  t.Header(0, 60000, "Many");
  t.Item(0, 10, 0x82, "one");
  t.Item(0, 11, 0x82, "two");
  const size_t whole = t.b.size();
  t.Item(0, 12, 0x82, "three");
  t.b.resize(t.b.size() - 3);  // the third item's title has no end
  g_dlgFakeResources = {{kDialogResourceType, 701, t.b}};
  SetDialogResourceFinder(FindDlgFake);
  RecordingWindow* d = Dialog();
  BuildDialogControls(d, 701, FALSE, TRUE);
  EXPECT_EQ(Caption(d), "Many");
  EXPECT_EQ(Controls(d).size(), 2u);
  // Cut inside the title of the template: nothing changes, not even the caption.
  g_dlgFakeResources[0].bytes.resize(22);
  RecordingWindow* e = Dialog();
  BuildDialogControls(e, 701, TRUE, TRUE);
  EXPECT_EQ(Caption(e), "Before");
  EXPECT_LT(22u, whole);
}

// The class table, row by row.
TEST(DialogRows, ClassTable) {
  struct Case {
    INT32 atom;
    const char* name;
    UINT32 style;
    UINT16 id;
    DialogControlRow row;
  };
  // clang-format off
  const Case cases[] = {
      // atom  name                  style  id    row
      {0x80, "",                    0x0,   1,    kRowPushButton},
      {0x80, "",                    0x1,   5,    kRowPushButton},
      {0x80, "",                    0x2,   5,    kRowCheckBox},
      {0x80, "",                    0x3,   5,    kRowCheckBox},
      {0x80, "",                    0x4,   5,    kRowRadioButton},
      {0x80, "",                    0x5,   5,    kRowCheckBox3},
      {0x80, "",                    0x6,   5,    kRowCheckBox3},
      {0x80, "",                    0x7,   5,    kRowNone},        // group box
      {0x80, "",                    0x8,   5,    kRowNone},        // user button
      {0x80, "",                    0x9,   5,    kRowRadioButton},
      {0x80, "",                    0xA,   5,    kRowNone},
      {0x80, "",                    0xB,   5,    kRowNone},        // owner-drawn
      {0x80, "",                    0x10009, 5,  kRowRadioButton}, // only the low byte counts
      {0x81, "",                    0x0,   1999, kRowEdit},
      {0x81, "",                    0x0,   2000, kRowRealEdit},
      {0x81, "",                    0x0,   2021, kRowRealEdit},
      {0x81, "",                    0x0,   2022, kRowEdit},
      {0x81, "",                    0x0,   2040, kRowIntEdit},
      {0x81, "",                    0x0,   2059, kRowIntEdit},
      {0x81, "",                    0x0,   2060, kRowEdit},
      {0x82, "",                    0x0,   5,    kRowText},
      {0x82, "",                    0x3,   5,    kRowNone},        // icon
      {0x82, "",                    0x103, 5,    kRowNone},
      {0x83, "",                    0x2,   5,    kRowListBox},
      {0x84, "",                    0x0,   5,    kRowNone},        // scroll bar
      {0x85, "",                    0x3,   5,    kRowComboBox},
      {0x86, "",                    0x0,   5,    kRowNone},        // no predefined class
      {-1,   "SysTabControl32",     0x0,   5,    kRowTabs},
      {-1,   "msctls_progress32",   0x0,   5,    kRowProgress},
      {-1,   "systabcontrol32",     0x0,   5,    kRowPlaceholder}, // names compare exactly
      {-1,   "RichEdit20A",         0x0,   5,    kRowPlaceholder},
  };
  // clang-format on
  for (const Case& c : cases) {
    DialogItem item{};
    item.classAtom = c.atom;
    std::strcpy(item.className, c.name);
    item.style = c.style;
    item.id = c.id;
    EXPECT_EQ(DialogRowOf(item), c.row) << c.atom << " " << c.name << " " << c.style << " " << c.id;
  }
}

TEST(DialogRows, EditOptions) {
  struct Case {
    UINT32 style;
    UINT32 options;
  };
  // clang-format off
  const Case cases[] = {
      {0x0,              0x0},
      {0x800,            0x100},           // read-only
      {0x4,              0x200},           // multi-line
      {0x4 | 0x200000,   0x208},           // multi-line with a vertical scroll bar
      {0x200000,         0x0},             // the scroll bar counts only when multi-line
      {0x804 | 0x200000, 0x308},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(DialogEditOptions(c.style), c.options) << c.style;
}

// The reader never reads past the resource: every cut of a template stops
// where its bytes end, and texts are cut at 255 bytes and terminated.
TEST(DialogReader, CutsAndLongTexts) {
  DlgTemplateBytes t;
  t.Header(0, 1, "Title");
  t.Item(0, 10, 0x82, "Label");
  for (size_t cut = 0; cut < t.b.size(); ++cut) {
    DialogTemplateReader r(t.b.data(), static_cast<UINT32>(cut));
    UINT32 v = 0;
    UINT16 s = 0;
    bool ok = r.Read32(&v) && r.Read32(&v) && r.Read16(&s);
    for (int i = 0; ok && i < 4; ++i) ok = r.Read16(&s);
    ok = ok && r.ReadNameOrOrdinal(nullptr, nullptr) && r.ReadNameOrOrdinal(nullptr, nullptr);
    CHAR title[kDialogTextBytes];
    ok = ok && r.ReadText(title);
    DialogItem item;
    ok = ok && ReadDialogItem(&r, &item);
    EXPECT_FALSE(ok) << cut;
    EXPECT_LE(r.pos, r.end);
  }
  std::string longText(600, 'a');
  longText[299] = 'b';
  DlgTemplateBytes l;
  l.Wide(longText.c_str());
  DialogTemplateReader r(l.b.data(), static_cast<UINT32>(l.b.size()));
  CHAR text[kDialogTextBytes];
  ASSERT_TRUE(r.ReadText(text));
  EXPECT_EQ(std::strlen(text), 255u);
  EXPECT_EQ(r.pos, r.end);  // the rest of the text is skipped, not left for the next field

  // Texts come in code page 1252: the euro sign is 0x80, a character the
  // page lacks is '?'.
  DlgTemplateBytes w;
  for (UINT32 unit : {0x41u, 0x20ACu, 0xE9u, 0x4E00u, 0u}) w.U16(unit);
  DialogTemplateReader wr(w.b.data(), static_cast<UINT32>(w.b.size()));
  ASSERT_TRUE(wr.ReadText(text));
  EXPECT_STREQ(text, "A\x80\xE9?");
}

}  // namespace
