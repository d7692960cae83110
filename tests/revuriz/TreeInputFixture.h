// The tree tests' fixture for a user's input: a LabelTree in the control
// panel, its rows found by label, presses, double clicks and keys injected
// through the driver at the rows' screen points, and the selection and
// expansion read back as label lists.
#pragma once

#include <string>
#include <vector>

#include "framework/frEdit.h"
#include "framework/frTree.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/support/InjectedClicks.h"
#include "tests/support/LabelTree.h"

// A LabelTree that records the entries it opens and the drop hooks it
// gets; with `editable` off its labels cannot be edited, so a double click
// reaches the tree's own handling; with `refuseCommit` an edit does not end
// committing.
class InputTree : public LabelTree {
 public:
  InputTree(frLink* parent, const frRect& bounds) : LabelTree(parent, bounds, 0) {}
  const CHAR* GetLabelText(frTreeEntry* entry) override {
    return editable ? LabelTree::GetLabelText(entry) : nullptr;
  }
  void OpenEntry(frTreeEntry* entry) override {
    if (entry) opened.push_back(LabelOf(entry));
    LabelTree::OpenEntry(entry);
  }
  void OnDrop(frTreeHit* hit, void* payload) override {
    dropped.push_back(hit && hit->entry ? LabelOf(hit->entry) : std::string("-"));
    LabelTree::OnDrop(hit, payload);
  }
  void OnDrag(frTreeHit* hit) override {
    dragged.push_back(hit && hit->entry ? LabelOf(hit->entry) : std::string("-"));
  }
  void OnDropExit(void* payload) override {
    ++dropExits;
    LabelTree::OnDropExit(payload);
  }
  // With refuseCommit set an edit will not end committing.
  BOOL EndLabelEdit(BOOL cancel) override {
    if (!cancel && refuseCommit && labelEdit) return FALSE;
    return LabelTree::EndLabelEdit(cancel);
  }
  bool editable = true;
  bool refuseCommit = false;
  std::vector<std::string> opened;
  std::vector<std::string> dropped;
  std::vector<std::string> dragged;
  INT32 dropExits = 0;
};

class TreeInputFixture : public ControlsFixture {
 public:
  // The tree's place in the panel: 200 x 160 at (10, 10).
  static constexpr frRect kTreeBounds{10, 10, 210, 170};

  void SetUp() override {
    ControlsFixture::SetUp();
    platform::InputReset();
    tree = new InputTree(panel, kTreeBounds);
  }
  void TearDown() override {
    platform::InputReset();
    ControlsFixture::TearDown();
  }

  // Entries under the parent (the root when null), one per label.
  std::vector<LabelEntry*> AddAll(frTreeEntry* parent, const std::vector<std::string>& labels) {
    std::vector<LabelEntry*> out;
    for (const std::string& l : labels) out.push_back(tree->Add(parent, l));
    return out;
  }
  // The first entry with the label, in pre-order.
  frTreeEntry* Entry(const std::string& label) {
    frTreeIterator it = frTreeIteratorAtRoot(tree, kIterAll);
    while (frTreeEntry* e = it.Next())
      if (e != tree->root && LabelTree::LabelOf(e) == label) return e;
    ADD_FAILURE() << "no entry " << label;
    return nullptr;
  }
  std::vector<std::string> Labels(INT32 mode) {
    std::vector<std::string> out;
    frTreeIterator it = frTreeIteratorAtRoot(tree, mode);
    while (frTreeEntry* e = it.Next())
      if (e != tree->root) out.push_back(LabelTree::LabelOf(e));
    return out;
  }
  std::vector<std::string> Selected() { return Labels(kIterSelected); }
  std::vector<std::string> Expanded() {
    std::vector<std::string> out;
    frTreeIterator it = frTreeIteratorAtRoot(tree, kIterAll);
    while (frTreeEntry* e = it.Next())
      if (e != tree->root && e->IsExpanded()) out.push_back(LabelTree::LabelOf(e));
    return out;
  }

  // Paints the tree so that its rows are measured and its content size set.
  void Paint() {
    tree->Draw();
    DrainMessages();
  }
  INT32 RowHeight() {
    if (tree->rowHeight <= 0) Paint();
    return tree->rowHeight;
  }
  // A point of the tree's content on the screen.
  POINT ScreenOf(INT32 x, INT32 y) {
    const frPoint o = tree->GetOrigin();
    POINT p{kTreeBounds.left + x - o.x, kTreeBounds.top + y - o.y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  // The content point a little right of the entry's label, half a line down.
  frPoint LabelPoint(frTreeEntry* e) {
    frRect r{};
    EXPECT_TRUE(tree->GetEntryRect(e, &r));
    return frPoint{r.left + 4, r.top + RowHeight() / 2};
  }
  // Keys: MK_SHIFT and MK_CONTROL; Alt is held through the keyboard.
  void Press(frPoint content, UINT32 keys = 0, bool alt = false, UINT32 button = WM_LBUTTONDOWN) {
    const POINT p = ScreenOf(content.x, content.y);
    if (keys & MK_SHIFT) platform::InputSetKey(VK_SHIFT, true);
    if (keys & MK_CONTROL) platform::InputSetKey(VK_CONTROL, true);
    if (alt) platform::InputSetKey(VK_MENU, true);
    const UINT32 down = button == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON;
    platform::InjectMouse(button, p.x, p.y, keys | down);
    DrainMessages();
    platform::InjectMouse(button == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP, p.x, p.y, keys);
    DrainMessages();
    if (keys & MK_SHIFT) platform::InputSetKey(VK_SHIFT, false);
    if (keys & MK_CONTROL) platform::InputSetKey(VK_CONTROL, false);
    if (alt) platform::InputSetKey(VK_MENU, false);
  }
  // A click: its press and release, then time enough that the next press
  // is not a double click.
  void Click(frPoint content, UINT32 keys = 0, bool alt = false) {
    Press(content, keys, alt);
    platform::AdvanceFakeClock(2000);
  }
  void Click(frTreeEntry* e, UINT32 keys = 0) { Click(LabelPoint(e), keys); }
  void DoubleClick(frPoint content) {
    Press(content);
    platform::AdvanceFakeClock(50);
    Press(content);
    platform::AdvanceFakeClock(2000);
  }
  void Key(INT32 vk, bool shift = false) {
    if (shift) platform::InjectKey(VK_SHIFT, true);
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
    if (shift) platform::InjectKey(VK_SHIFT, false);
    DrainMessages();
  }
  void Type(const char* text) {
    platform::InjectText(text);
    DrainMessages();
  }
  // The label edit's rectangle in the tree's content coordinates.
  frRect EditRect() {
    EXPECT_NE(tree->labelEdit, nullptr);
    if (!tree->labelEdit) return frRect{};
    const frRect b = tree->labelEdit->GetBounds();
    const frPoint s = tree->ScrollOffset();
    return frRect{b.left + s.x, b.top + s.y, b.right + s.x, b.bottom + s.y};
  }
  std::string EditText() {
    CHAR text[256] = {};
    if (tree->labelEdit) tree->labelEdit->GetText(text, sizeof text);
    return text;
  }

  InputTree* tree = nullptr;
};
