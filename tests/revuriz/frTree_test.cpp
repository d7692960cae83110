// The tree control: its geometry by flags and parents, hit testing, the
// iterator's walks, DetachAll and RestoreExpansion, the row-height cache
// against a plain walk, deletion of subtrees, the end of the scroll range,
// rows past 16-bit coordinates, and its pictures against tree_ref.py's.
#include "framework/frTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/render/GdiDrawDevice.h"
#include "tests/revuriz/ControlsFixture.h"
#include "tests/support/LabelTree.h"
#include "tests/support/PngReader.h"
#include "tests/support/TestPictures.h"

namespace {

// The sample tree of tree_ref.py: Alpha (Beta, Gamma (Delta), Epsilon
// expandable), Zeta (Eta), Theta; data 1 to 9 in that order.
struct Sample {
  LabelEntry *alpha, *beta, *gamma, *delta, *epsilon, *zeta, *eta, *theta;
};

// Adds the eight entries in reading order and opens the root. With expanded set, Alpha and Gamma
// open as well, but Zeta stays collapsed and Eta stays hidden, so seven rows show under a hidden
// root: 7 * 15 = 105 pixels. With it clear, only Alpha, Zeta and Theta show.
Sample BuildSample(LabelTree* t, BOOL expanded) {
  Sample s{};
  auto data = [](intptr_t n) { return reinterpret_cast<void*>(n); };
  s.alpha = t->Add(nullptr, "Alpha", data(1));
  s.beta = t->Add(s.alpha, "Beta", data(2));
  s.gamma = t->Add(s.alpha, "Gamma", data(3));
  s.delta = t->Add(s.gamma, "Delta", data(4));
  s.epsilon = t->Add(s.alpha, "Epsilon", data(5));
  // Epsilon has no children; the flag alone gives it an expand box and lets ExpandBelow open it.
  s.epsilon->flags |= kEntryExpandable;
  s.zeta = t->Add(nullptr, "Zeta", data(6));
  s.eta = t->Add(s.zeta, "Eta", data(7));
  s.theta = t->Add(nullptr, "Theta", data(8));
  t->root->flags |= kEntryExpanded;
  if (expanded) {
    s.alpha->flags |= kEntryExpanded;
    s.gamma->flags |= kEntryExpanded;
    // The two flags above were written straight into the entries, behind the tree's back, so the
    // tree has to be told that everything under the root may have a new height.
    t->RedrawSubtree(t->root);
  }
  return s;
}

std::string Golden(const std::string& name) {
  return std::string(KEMRA_TEST_DATA) + "/revuriz/tree/" + name + ".png";
}

class frTreeTest : public ControlsFixture {
 protected:
  // The member keeps just the latest tree, so a test that makes trees in a loop destroys each one
  // before calling this again. The flags are set before any entry is added.
  LabelTree* MakeTree(INT32 flags, INT32 width = 200, INT32 height = 150) {
    tree = new LabelTree(panel, frRect{0, 0, width, height}, 0);
    tree->treeFlags = flags;
    return tree;
  }
  // Paints the tree at once.
  void Paint() {
    tree->Refresh();
    tree->UpdateNow();
  }
  // The tree's pixels (it sits at the panel's top left) against a golden
  // picture, also written for a look.
  void ExpectPicture(const std::string& name) {
    const frRect area = tree->GetLocalRect();
    const std::vector<UINT32> got = PixelsOf(area);
    // Saved before the checks, so that a missing golden file or a mismatch still leaves the drawn
    // picture to look at.
    SaveTestPicture("frTree", name, area.right, area.bottom, got);
    PngImage want;
    // A failed ASSERT returns from this helper and not from the calling test, which goes on with
    // its next case.
    ASSERT_TRUE(ReadPng(Golden(name), &want)) << name;
    // Both sizes must agree before the loop: the index below is built from the golden picture's
    // width and is used on both pixel arrays.
    ASSERT_EQ(want.width, area.right);
    ASSERT_EQ(want.height, area.bottom);
    INT32 wrong = 0, firstX = -1, firstY = -1;
    for (INT32 y = 0; y < want.height; ++y)
      for (INT32 x = 0; x < want.width; ++x) {
        const size_t i = static_cast<size_t>(y * want.width + x);
        // Packs the three PNG bytes as 0x00RRGGBB to match the form of PixelsOf: bytes 0x12, 0x34,
        // 0x56 become 0x123456.
        const UINT32 w = static_cast<UINT32>(want.rgb[i * 3]) << 16 |
                         static_cast<UINT32>(want.rgb[i * 3 + 1]) << 8 | want.rgb[i * 3 + 2];
        // The increment sits behind the &&, so it runs for differing pixels alone; the test
        // against 0 keeps the position of the first one while the count goes on.
        if (got[i] != w && wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    EXPECT_EQ(wrong, 0) << name << ": first at (" << firstX << ", " << firstY << ")";
  }
  LabelTree* tree = nullptr;
};

// ---------------------------------------------------------------------------
// Construction

TEST_F(frTreeTest, BothConstructorsSetTheDefaults) {
  MakeTree(kTreeDefaultFlags);
  frTree* bare = frTreeInWindow(panel);
  for (frTree* t : {static_cast<frTree*>(tree), bare}) {
    SCOPED_TRACE(t == bare ? "without a window" : "with its pane");
    EXPECT_TRUE(t->IsKindOf(kTagTree));
    EXPECT_TRUE(t->IsKindOf(kTagWidg));
    ASSERT_NE(t->root, nullptr);
    EXPECT_TRUE(t->root->IsKindOf(kTagTent));
    EXPECT_EQ(t->root->flags, 0);
    EXPECT_EQ(t->root->data, nullptr);
    EXPECT_EQ(t->indent, 16);
    // MakeTree assigned kTreeDefaultFlags to the first tree, so there this pins the constant's
    // value; for the bare tree it pins what the constructor sets.
    EXPECT_EQ(t->treeFlags, 0x800A0);
    EXPECT_EQ(static_cast<INT32>(t->updateCounter), 1);
    EXPECT_EQ(t->labelEdit, nullptr);
    EXPECT_EQ(t->anchor, nullptr);
    EXPECT_EQ(t->fontFace, 1u);  // Arial
    EXPECT_EQ(t->fontPoints, 9);
  }
  EXPECT_EQ(bare->platformWindow.get(), nullptr);
  EXPECT_NE(tree->platformWindow.get(), nullptr);
  // Arial 9 points: ascent 12 + descent 3, measured once.
  EXPECT_EQ(tree->GetRowHeight(nullptr, tree->root), 15);
  EXPECT_EQ(tree->fontDescent, 3);
  tree->SetFont(nullptr, 1, 0, 12);
  // Zero means not measured yet: a font change drops the cached height, and the next GetRowHeight
  // measures the new font.
  EXPECT_EQ(tree->rowHeight, 0);
  EXPECT_GT(tree->GetRowHeight(nullptr, tree->root), 15);
  bare->Destroy(1);
}

// ---------------------------------------------------------------------------
// Geometry

struct GeometryCase {
  const char* what;
  INT32 flags;
  const char* entry;  // "Root" or a sample label
  INT32 labelOffset;  // GetLabelOffset
  // Differs from labelOffset in one case, the plain root: its row still begins at 22, but its
  // label is drawn at 2, where the icon would have been.
  INT32 drawnLabel;   // the hit record's label x
  INT32 boxX;         // -1: no box hit there
  INT32 iconX;        // -1: no icon hit there
};

// Without icons each level adds the indent of 16: labels at 2, 18, 34, or at 17, 33 once boxes or
// lines are on, with the box 11 pixels left of the label unless boxes are kept at the left edge.
// Icons widen the step, and by a different amount under a hidden root (22 to 56) than under a
// shown one (22 to 40).
const GeometryCase kGeometry[] = {
    {"default flags, top level", kTreeDefaultFlags, "Alpha", 2, 2, -1, -1},
    {"default flags, depth 1", kTreeDefaultFlags, "Beta", 18, 18, -1, -1},
    {"default flags, depth 2", kTreeDefaultFlags, "Delta", 34, 34, -1, -1},
    {"boxes, top level", kTreeBoxes, "Alpha", 17, 17, 6, -1},
    {"boxes, depth 1", kTreeBoxes, "Gamma", 33, 33, 22, -1},
    {"boxes, no children", kTreeBoxes, "Beta", 33, 33, -1, -1},
    {"boxes, expandable flag", kTreeBoxes, "Epsilon", 33, 33, 22, -1},
    {"lines, top level", kTreeLines, "Alpha", 17, 17, -1, -1},
    {"boxes at the left edge", kTreeBoxes | kTreeBoxesAtLeft, "Gamma", 33, 33, 2, -1},
    {"icons, top level", kTreeIcons, "Alpha", 22, 22, -1, 2},
    {"icons, depth 1", kTreeIcons, "Beta", 56, 56, -1, 34},
    {"shown root and boxes: its child", kTreeShowRoot | kTreeBoxes, "Alpha", 33, 33, 22, -1},
    {"shown root and boxes: the root", kTreeShowRoot | kTreeBoxes, "Root", 17, 17, -1, -1},
    {"shown root and icons: its child", kTreeShowRoot | kTreeIcons, "Alpha", 40, 40, -1, 18},
    {"shown root and icons: the root", kTreeShowRoot | kTreeIcons, "Root", 22, 22, -1, 2},
    {"plain root", kTreeShowRoot | kTreeIcons | kTreePlainRoot, "Root", 22, 2, -1, -1},
    {"plain root: its child", kTreeShowRoot | kTreeIcons | kTreePlainRoot, "Alpha", 40, 40, -1, 18},
};

// Finds an entry by label whether or not it is shown, since kIterAll also goes into collapsed
// entries. The root is matched by name here and is not part of the walk. Gives null when no label
// fits.
frTreeEntry* ByLabel(LabelTree* t, const std::string& label) {
  if (label == "Root") return t->root;
  frTreeIterator it(t, t->root->FirstChildEntry(), kIterAll);
  while (frTreeEntry* e = it.Next())
    if (LabelTree::LabelOf(e) == label) return e;
  return nullptr;
}

TEST_F(frTreeTest, GeometryAndHitsFollowTheFlagsAndParents) {
  for (const GeometryCase& c : kGeometry) {
    SCOPED_TRACE(c.what);
    MakeTree(c.flags);
    BuildSample(tree, TRUE);
    frTreeEntry* e = ByLabel(tree, c.entry);
    ASSERT_NE(e, nullptr);
    frRect r{};
    // Succeeds for shown entries only, which is why the sample is built expanded: Delta needs both
    // Alpha and Gamma open.
    ASSERT_TRUE(tree->GetEntryRect(e, &r));
    EXPECT_EQ(r.left, c.labelOffset);
    EXPECT_EQ(r.bottom - r.top, 15);
    EXPECT_EQ(r.right, 200);
    const INT32 top = r.top;
    // Tests one point against a fresh, zeroed record, so nothing is left over from an earlier hit.
    // Points are in content coordinates, which equal view coordinates here because the tree is not
    // scrolled.
    auto hit = [&](INT32 x, INT32 y) {
      frTreeHit h{};
      h.point = frPoint{x, y};
      tree->HitTest(&h);
      return h;
    };
    // The label area is the row.
    frTreeHit row = hit(c.labelOffset + 30, top + 7);
    EXPECT_EQ(row.entry, e);
    EXPECT_EQ(row.part, kHitRow);
    EXPECT_EQ(row.subPart, 0);
    EXPECT_EQ(row.labelX, c.drawnLabel);
    EXPECT_EQ(row.row.left, c.labelOffset);
    EXPECT_EQ(row.row.top, top);
    EXPECT_EQ(row.row.bottom, top + 15);
    // The box: 9 x 9 from (x, middle - 4), middle = top + 7.
    if (c.boxX >= 0) {
      EXPECT_EQ(hit(c.boxX, top + 3).part, kHitBox);
      EXPECT_EQ(hit(c.boxX + 8, top + 11).part, kHitBox);
      EXPECT_NE(hit(c.boxX + 9, top + 11).part, kHitBox);
      EXPECT_NE(hit(c.boxX, top + 2).part, kHitBox);
    } else if (!(c.flags & kTreeIcons)) {
      // With neither box nor icon, every pixel left of the label must still count as the row.
      for (INT32 x = 0; x < c.labelOffset; ++x) EXPECT_EQ(hit(x, top + 7).part, kHitRow) << x;
    }
    // The icon: 16 x 16 from the row top.
    if (c.iconX >= 0) {
      EXPECT_EQ(hit(c.iconX, top).part, kHitIcon);
      // The icon is 16 high but the row is 15, so top + 14 is the last line that can hit it; the
      // line below belongs to the next row.
      EXPECT_EQ(hit(c.iconX + 15, top + 14).part, kHitIcon);
      EXPECT_EQ(hit(c.iconX + 16, top + 7).part, kHitRow);
    } else if (c.flags & kTreeIcons) {
      // The plain root is the one case that gets here. Its row starts at 22, so x = 12 lies where
      // a normal root's icon would be, and it must hit the row instead.
      EXPECT_EQ(hit(c.labelOffset - 10, top + 7).part, kHitRow);
    }
    // Nothing below the last row; the last row's bottom pixel is its own.
    const INT32 height = tree->GetContentHeight();
    EXPECT_EQ(hit(50, height - 1).entry, ByLabel(tree, "Theta"));
    EXPECT_EQ(hit(50, height).entry, nullptr);
    EXPECT_EQ(hit(50, height).part, kHitNone);
    tree->Destroy(1);
  }
}

TEST_F(frTreeTest, HiddenRootPutsTopLevelLabelsAtTwo) {
  MakeTree(kTreeDefaultFlags);
  Sample s = BuildSample(tree, FALSE);
  frRect r{};
  // A hidden root takes no row, so it has no rectangle even though its children are shown.
  EXPECT_FALSE(tree->GetEntryRect(tree->root, &r));
  ASSERT_TRUE(tree->GetEntryRect(s.alpha, &r));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 0);
  EXPECT_FALSE(tree->GetEntryRect(s.beta, &r));  // Alpha is collapsed
  EXPECT_EQ(tree->GetContentHeight(), 3 * 15);
  tree->ToggleExpand(s.alpha);
  // Opening Alpha adds Beta, Gamma and Epsilon. Gamma is still collapsed, so Delta adds nothing,
  // and Zeta comes after four rows at 60.
  EXPECT_EQ(tree->GetContentHeight(), 6 * 15);
  ASSERT_TRUE(tree->GetEntryRect(s.zeta, &r));
  EXPECT_EQ(r.top, 4 * 15);
}

// ---------------------------------------------------------------------------
// Pictures

struct PictureCase {
  const char* name;
  INT32 flags;
  BOOL expanded;
  const char* selected;
  // A nonzero origin also makes the test open Zeta before it scrolls.
  INT32 origin = 0;
};

const PictureCase kPictures[] = {
    {"default", kTreeDefaultFlags, TRUE, nullptr},
    {"root_shown_expanded", kTreeShowRoot | kTreeIcons | kTreeLines | kTreeBoxes, TRUE, nullptr},
    {"root_shown_collapsed", kTreeShowRoot | kTreeIcons | kTreeLines | kTreeBoxes, FALSE, nullptr},
    {"root_hidden_expanded", kTreeIcons | kTreeLines | kTreeBoxes, TRUE, nullptr},
    {"root_hidden_collapsed", kTreeIcons | kTreeLines | kTreeBoxes, FALSE, nullptr},
    {"selected", kTreeLines | kTreeBoxes, TRUE, "Gamma"},
    {"root_shown_scrolled", kTreeShowRoot | kTreeIcons | kTreeLines | kTreeBoxes, TRUE, nullptr, 15},
};

TEST_F(frTreeTest, PicturesMatchTheReference) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.name);
    MakeTree(c.flags, 160, 120);
    BuildSample(tree, c.expanded);
    if (c.selected) tree->SetSelected(ByLabel(tree, c.selected), FALSE, FALSE);
    if (c.origin) {
      // Zeta expanded too, so that the tree is a row taller than the view.
      tree->ToggleExpand(ByLabel(tree, "Zeta"));
      // With the root shown, the expanded sample is 8 rows, 120 pixels, exactly the view's height,
      // and could not scroll. Eta makes it 135, so 15 is the largest possible origin and is
      // reached exactly.
      EXPECT_TRUE(tree->ScrollTo(c.origin));
    }
    Paint();
    ExpectPicture(c.name);
    tree->Destroy(1);
  }
}

// Rows far below 32,767 pixels draw and hit-test where they belong: 70,000
// rows under a shown root are 1,050,015 pixels.
TEST_F(frTreeTest, RowsPastSixteenBitsDrawAndHitRight) {
  MakeTree(kTreeShowRoot | kTreeLines | kTreeBoxes, 160, 120);
  // A counter of 0 holds back the tree's updating during the bulk insert. Setting it back to 1,
  // the value the constructor leaves, must make the tree give correct heights again.
  tree->updateCounter = 0;
  std::vector<LabelEntry*> rows;
  for (INT32 i = 0; i < 70000; ++i) rows.push_back(tree->Add(nullptr, "Row " + std::to_string(i)));
  // A shown root hides its children unless it is expanded; without this flag the content would be
  // a single row.
  tree->root->flags |= kEntryExpanded;
  tree->updateCounter = 1;
  EXPECT_EQ(tree->GetContentHeight(), 70001 * 15);
  // Neither origin is a multiple of 15: both cut 10 pixels off the first visible row (40000 = 2666
  // * 15 + 10), so the pictures also cover a partly scrolled row.
  for (INT32 origin : {40000, 1000000}) {
    SCOPED_TRACE(origin);
    EXPECT_TRUE(tree->ScrollTo(origin));
    EXPECT_EQ(tree->GetOrigin().y, origin);
    Paint();
    ExpectPicture("far_" + std::to_string(origin));
    frTreeHit h{};
    h.point = frPoint{60, origin + 7};
    tree->HitTest(&h);
    // Row 0 is the root, hence the - 1. For origin 40000, 40007 / 15 = 2667, so the hit entry is
    // rows[2666] and its top is 2667 * 15 = 40005.
    const INT32 index = (origin + 7) / 15 - 1;
    ASSERT_NE(h.entry, nullptr);
    EXPECT_EQ(h.entry, rows[static_cast<size_t>(index)]);
    EXPECT_EQ(h.row.top, (index + 1) * 15);
    frRect r{};
    ASSERT_TRUE(tree->GetEntryRect(rows[69999], &r));
    EXPECT_EQ(r.top, 70000 * 15);
  }
}

// ---------------------------------------------------------------------------
// Scrolling

// The last page starts at content height - client height, however tall the
// tree: 10,000 rows are 150,000 pixels, well past the old fixed 100000.
TEST_F(frTreeTest, ScrollToEndReachesTheLastPage) {
  MakeTree(kTreeDefaultFlags, 200, 150);
  tree->updateCounter = 0;
  for (INT32 i = 0; i < 10000; ++i) tree->Add(nullptr, "Row " + std::to_string(i));
  tree->updateCounter = 1;
  EXPECT_EQ(tree->GetMaxScroll(), 10000 * 15 - 150);
  // A target past the end is limited to the last page, and one below zero to 0. The result tells
  // whether the origin moved, so the same call made again answers FALSE.
  EXPECT_TRUE(tree->ScrollTo(0x7FFFFFFF));
  EXPECT_EQ(tree->GetOrigin().y, 10000 * 15 - 150);
  EXPECT_FALSE(tree->ScrollTo(0x7FFFFFFF));
  EXPECT_TRUE(tree->ScrollTo(-5));
  EXPECT_EQ(tree->GetOrigin().y, 0);
}

TEST_F(frTreeTest, EnsureVisibleExpandsAndCentres) {
  MakeTree(kTreeDefaultFlags, 200, 150);
  tree->updateCounter = 0;
  std::vector<LabelEntry*> parents;
  for (INT32 i = 0; i < 100; ++i) {
    parents.push_back(tree->Add(nullptr, "P" + std::to_string(i)));
    for (INT32 j = 0; j < 10; ++j) tree->Add(parents.back(), "C" + std::to_string(j));
  }
  tree->updateCounter = 1;
  frTreeEntry* target = parents[50]->FirstChildEntry()->NextEntry();  // C1 of P50
  frRect r{};
  EXPECT_FALSE(tree->GetEntryRect(target, &r));
  // Opens the collapsed parent first, since the target has no row until then. Rows 0 to 50 are P0
  // to P50 and C0 is row 51, so C1 is row 52 with its top at 780; the origin becomes 780 - 75 =
  // 705.
  tree->EnsureVisible(target);
  EXPECT_TRUE(parents[50]->IsExpanded());
  ASSERT_TRUE(tree->GetEntryRect(target, &r));
  EXPECT_EQ(r.top, 52 * 15);
  // The row's top half a client height below the view's top.
  EXPECT_EQ(tree->GetOrigin().y, 52 * 15 - 75);
  // Already inside: no scroll.
  tree->EnsureVisible(parents[50]);
  // P50 covers 750 to 765, inside the view's 705 to 855.
  EXPECT_EQ(tree->GetOrigin().y, 52 * 15 - 75);
  // Near the top: limited to 0.
  tree->EnsureVisible(parents[0]);
  // Centring would give 0 - 75, which is below the scroll range.
  EXPECT_EQ(tree->GetOrigin().y, 0);
}

// ---------------------------------------------------------------------------
// Iterator

struct IteratorCase {
  const char* start;  // null: frTreeIteratorAtRoot
  INT32 mode;
  BOOL backwards;
  const char* walk;
};

// Alpha expanded, Gamma and Zeta collapsed; Beta, Delta and Zeta selected.
const IteratorCase kIterators[] = {
    {nullptr, kIterSiblings, FALSE, "Root"},
    {nullptr, kIterAll, FALSE, "Root Alpha Beta Gamma Delta Epsilon Zeta Eta Theta"},
    {nullptr, kIterShown, FALSE, "Root Alpha Beta Gamma Epsilon Zeta Theta"},
    {nullptr, kIterSelected, FALSE, "Beta Delta Zeta"},
    {"Beta", kIterSiblings, FALSE, "Beta Gamma Epsilon"},
    {"Beta", kIterAll, FALSE, "Beta Gamma Delta Epsilon"},
    {"Beta", kIterShown, FALSE, "Beta Gamma Epsilon"},
    {"Beta", kIterSelected, FALSE, "Beta Delta"},
    {"Gamma", kIterSelected, FALSE, "Delta"},  // not selected: skipped at once
    {"Theta", kIterSiblings, TRUE, "Theta Zeta Alpha"},
    {"Theta", kIterAll, TRUE, "Theta Eta Zeta Epsilon Delta Gamma Beta Alpha"},
    {"Theta", kIterShown, TRUE, "Theta Zeta Epsilon Gamma Beta Alpha"},
    {"Zeta", kIterSelected, TRUE, "Zeta Delta Beta"},
};

TEST_F(frTreeTest, IteratorWalksEachModeBothWays) {
  MakeTree(kTreeDefaultFlags);
  Sample s = BuildSample(tree, FALSE);
  s.alpha->flags |= kEntryExpanded;
  for (frTreeEntry* e : {static_cast<frTreeEntry*>(s.beta), static_cast<frTreeEntry*>(s.delta),
                         static_cast<frTreeEntry*>(s.zeta)})
    e->flags |= kEntrySelected;
  for (const IteratorCase& c : kIterators) {
    SCOPED_TRACE(std::string(c.start ? c.start : "root") + " mode " + std::to_string(c.mode) +
                 (c.backwards ? " backwards" : ""));
    frTreeIterator it = c.start
                            ? (c.backwards ? frTreeIterator(tree, tree->root, ByLabel(tree, c.start), c.mode)
                                           : frTreeIterator(tree, ByLabel(tree, c.start), c.mode))
                            : frTreeIteratorAtRoot(tree, c.mode);
    std::string walk;
    // Next and Previous both return null at the end of the walk, which ends the loop.
    while (frTreeEntry* e = c.backwards ? it.Previous() : it.Next()) {
      if (!walk.empty()) walk += " ";
      walk += e == tree->root ? "Root" : LabelTree::LabelOf(e);
    }
    EXPECT_EQ(walk, c.walk);
  }
}

// ---------------------------------------------------------------------------
// Detaching and restoring the expansion

TEST_F(frTreeTest, DetachAllAndRestoreExpansionKeepTheExpansion) {
  MakeTree(kTreeDefaultFlags);
  Sample old = BuildSample(tree, TRUE);
  tree->anchor = old.delta;
  // Must be fetched before DetachAll: afterwards the root no longer points to the chain, and this
  // pointer is the test's way back to it.
  frTreeEntry* first = tree->root->FirstChildEntry();
  tree->DetachAll();
  EXPECT_EQ(tree->root->FirstChild(), nullptr);
  EXPECT_EQ(tree->anchor, nullptr);  // it lay in a detached subtree
  EXPECT_EQ(tree->GetContentHeight(), 0);
  // The detached entries stay chained, with their expansion.
  EXPECT_EQ(first, old.alpha);
  EXPECT_EQ(first->Next(), old.zeta);
  EXPECT_EQ(old.zeta->Next(), old.theta);
  EXPECT_EQ(old.gamma->Parent(), old.alpha);
  // The owner builds its entries again, all collapsed, and restores.
  Sample fresh = BuildSample(tree, FALSE);
  EXPECT_EQ(tree->GetContentHeight(), 3 * 15);
  // The fresh entries are different objects with the same labels, data and places, so expansion
  // has to be carried over by matching and not by pointer. Zeta was collapsed in the old chain and
  // stays so, which leaves Eta hidden and seven rows shown.
  tree->RestoreExpansion(first);
  EXPECT_TRUE(fresh.alpha->IsExpanded());
  EXPECT_TRUE(fresh.gamma->IsExpanded());
  EXPECT_FALSE(fresh.zeta->IsExpanded());
  EXPECT_EQ(tree->GetContentHeight(), 7 * 15);
  frRect r{};
  ASSERT_TRUE(tree->GetEntryRect(fresh.delta, &r));
  EXPECT_EQ(r.top, 3 * 15);
  // A detached chain belongs to the caller. It may be deleted only now, because RestoreExpansion
  // reads the old entries.
  frLink::DeleteChain(first);
}

// ---------------------------------------------------------------------------
// Deleting

class CountedEntry : public LabelEntry {
 public:
  CountedEntry(const std::string& label, INT32* gone) : LabelEntry(label), gone_(gone) {}
  ~CountedEntry() override { ++*gone_; }

 private:
  // Not owned; the counter must outlive the entry, whose destructor writes to it.
  INT32* gone_;
};

TEST_F(frTreeTest, DeleteEntryDestroysTheWholeSubtreeAndForgetsIt) {
  MakeTree(kTreeDefaultFlags);
  INT32 gone = 0;
  auto* parent = new CountedEntry("Parent", &gone);
  tree->Append(parent, tree->root);
  auto* child = new CountedEntry("Child", &gone);
  tree->Append(child, parent);
  auto* grandchild = new CountedEntry("Grandchild", &gone);
  tree->Append(grandchild, child);
  LabelEntry* other = tree->Add(nullptr, "Other");
  // Opening Parent makes Child visible, so the deletion has to take two rows out of the height: 45
  // pixels fall to the 15 of Other.
  tree->ToggleExpand(parent);
  tree->anchor = grandchild;
  // The two remembered pointers lie at different depths below the deleted entry, so clearing them
  // takes a check of the whole subtree and not just of the entry itself.
  tree->clickHit.entry = child;
  tree->DeleteEntry(parent);
  EXPECT_EQ(gone, 3);
  EXPECT_EQ(tree->anchor, nullptr);
  EXPECT_EQ(tree->clickHit.entry, nullptr);
  EXPECT_EQ(tree->root->FirstChild(), other);
  EXPECT_EQ(tree->GetContentHeight(), 15);
  // Entries outside the deleted subtree stay remembered.
  tree->anchor = other;
  // Deleting null or the root does nothing, so the anchor set just above survives. Clear, by
  // contrast, empties the tree but keeps the root object.
  tree->DeleteEntry(nullptr);
  tree->DeleteEntry(tree->root);  // the root stays
  EXPECT_EQ(tree->anchor, other);
  tree->Clear();
  EXPECT_EQ(tree->anchor, nullptr);
  EXPECT_EQ(tree->root->FirstChild(), nullptr);
}

TEST_F(frTreeTest, FindsBySelectionAndData) {
  MakeTree(kTreeDefaultFlags);
  Sample s = BuildSample(tree, FALSE);
  EXPECT_EQ(tree->FindByData(reinterpret_cast<void*>(4)), s.delta);
  EXPECT_EQ(tree->FindByData(nullptr), tree->root);  // the root's data is null
  EXPECT_EQ(tree->FindByData(reinterpret_cast<void*>(99)), nullptr);
  LabelEntry probe("probe");
  probe.data = reinterpret_cast<void*>(7);
  // The probe is not in the tree and its label matches nothing; Find goes by the data pointer.
  EXPECT_EQ(tree->Find(&probe), s.eta);
  EXPECT_EQ(tree->CountSelected(), 0);
  EXPECT_EQ(tree->GetSingleSelection(), nullptr);
  // SetFlags works on the entry, its descendants and its later siblings, as a kIterAll walk from
  // it would, and stops before Zeta. Delta and Epsilon have neither children nor later siblings,
  // so each ClearFlags below changes one entry.
  tree->SetFlags(s.gamma, kEntrySelected);  // Gamma, Delta, Epsilon
  EXPECT_EQ(tree->CountSelected(), 3);
  tree->ClearFlags(s.delta, kEntrySelected);
  tree->ClearFlags(s.epsilon, kEntrySelected);
  EXPECT_EQ(tree->GetSingleSelection(), s.gamma);
  tree->ExpandBelow(tree->root);
  EXPECT_TRUE(s.alpha->IsExpanded());
  EXPECT_TRUE(s.epsilon->IsExpanded());  // expandable
  EXPECT_FALSE(s.beta->IsExpanded());
  EXPECT_EQ(tree->GetContentHeight(), 8 * 15);
}

// ---------------------------------------------------------------------------
// The row-height cache against a plain walk

// A tree whose entries are `lines` rows high; a subclass changing heights
// and reporting them with RedrawEntry.
class VarEntry : public LabelEntry {
 public:
  explicit VarEntry(const std::string& label, INT32 n) : LabelEntry(label), lines(n) {}
  // The tree cannot see a write to this field; whoever changes it must report it, or do so while
  // the update counter is 0.
  INT32 lines;
};

class VarTree : public LabelTree {
 public:
  using LabelTree::LabelTree;
  INT32 GetEntryHeight(osDevice* context, frTreeEntry* entry) override {
    const INT32 row = GetRowHeight(context, entry);
    // The tree makes its root itself, so the root is no VarEntry and must not be cast. Every other
    // entry put into this tree has to be one.
    return entry == root ? row : row * static_cast<VarEntry*>(entry)->lines;
  }
};

// The rules walked plainly: each shown row's top and height, and the sum.
struct PlainRow {
  frTreeEntry* entry;
  INT32 top, height, label;
};

// Works out the expected layout from the links, flags and entry heights alone, without asking for
// any position the tree may have cached. Rows come in display order and total receives the sum of
// their heights.
std::vector<PlainRow> PlainWalk(VarTree* t, INT32* total) {
  std::vector<PlainRow> rows;
  INT32 y = 0;
  const BOOL shownRoot = (t->treeFlags & kTreeShowRoot) != 0;
  std::vector<frTreeEntry*> stack{t->root};
  while (!stack.empty()) {
    frTreeEntry* e = stack.back();
    stack.pop_back();
    if (e != t->root || shownRoot) {
      const INT32 h = t->GetEntryHeight(nullptr, e);
      frRect r{0, 0, 0, 0};
      t->GetLabelOffset(e, &r);
      rows.push_back(PlainRow{e, y, h, r.left});
      y += h;
    }
    // A hidden root counts as open whatever its flag says; a shown one has to be expanded like any
    // other entry.
    if (e->IsExpanded() || (e == t->root && !shownRoot)) {
      std::vector<frTreeEntry*> kids;
      for (frTreeEntry* c = e->FirstChildEntry(); c; c = c->NextEntry()) kids.push_back(c);
      // Children go on the stack last first, so the first child is popped next and its whole
      // subtree is listed before its sibling.
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }
  *total = y;
  return rows;
}

// Each step makes one random change, then compares every row, the total, the selection and the
// hidden entries with a plain walk. Checking after each step ties a failure to the single
// operation named in the message.
TEST_F(frTreeTest, CacheMatchesAPlainWalkThroughRandomOperations) {
  auto* t = new VarTree(panel, frRect{0, 0, 200, 150}, 0);
  tree = t;
  t->treeFlags = kTreeDefaultFlags | kTreeBoxes;
  // The fixed seed repeats the same run, so a reported step number can be reached again.
  std::mt19937 rng(20261216);
  // Gives 0 to n - 1; n must be above zero, so callers check for an empty list first.
  auto pick = [&rng](INT32 n) { return static_cast<INT32>(rng() % static_cast<UINT32>(n)); };
  std::vector<frTreeEntry*> all;  // every entry in the tree but the root
  // Run after every step because a deletion frees whole subtrees: the next pick must not come from
  // a list that still holds them.
  auto refreshAll = [&]() {
    all.clear();
    frTreeIterator it(t, t->root, t->root, kIterAll);
    while (frTreeEntry* e = it.Next())
      if (e != t->root) all.push_back(e);
  };
  INT32 serial = 0;
  size_t mostRows = 0;
  const INT32 kPoints[] = {8, 9, 10, 12};
  for (INT32 step = 0; step < 2000; ++step) {
    const INT32 op = pick(100);
    frTreeEntry* any = all.empty() ? nullptr : all[static_cast<size_t>(pick(static_cast<INT32>(all.size())))];
    // Three times in four the new parent is a random entry and otherwise the root, which gives
    // both depth and breadth.
    frTreeEntry* parent = any && pick(4) ? any : t->root;
    std::string what;
    // With fewer than five entries the step is forced to insert, so the branches below can use any
    // without a null check.
    if (op < 30 || all.size() < 5) {
      auto* e = new VarEntry("E" + std::to_string(serial++), 1 + pick(3));
      const INT32 how = pick(3);
      if (how == 0 || !any)
        t->Append(e, parent);
      else if (how == 1)
        t->InsertFirst(e, parent);
      else
        t->InsertAfter(e, any);
      what = "insert";
    } else if (op < 40) {
      t->DeleteEntry(any);
      what = "delete";
    } else if (op < 60) {
      t->ToggleExpand(any);
      what = "toggle";
    } else if (op < 63) {
      if (pick(3) == 0) {
        // Changes the base row height, and with it every cached height at once.
        t->SetFont(nullptr, 1, 0, kPoints[pick(4)]);
        what = "font";
      } else {
        t->SetSelected(any, pick(2), pick(2));
        what = "select";
      }
    } else if (op < 78) {
      static_cast<VarEntry*>(any)->lines = 1 + pick(4);
      t->RedrawEntry(any);
      what = "height";
    } else if (op < 83) {
      // As these calls reach later siblings too, one step can open or close many entries, some of
      // them without children.
      if (pick(2))
        t->SetFlags(any, kEntryExpanded);
      else
        t->ClearFlags(any, kEntryExpanded);
      what = "flags";
    } else if (op < 90) {
      t->EnsureVisible(any);
      what = "ensure";
    } else if (op < 93) {
      // A bulk change with the counter at 0: heights changed silently.
      t->updateCounter = 0;
      for (INT32 k = 0; k < 5 && !all.empty(); ++k)
        static_cast<VarEntry*>(all[static_cast<size_t>(pick(static_cast<INT32>(all.size())))])->lines =
            1 + pick(4);
      // No entry was reported while the counter was 0, so the heights read next are right only if
      // the tree measures again by itself.
      t->updateCounter = 1;
      what = "bulk";
    } else if (op < 95) {
      static_cast<VarEntry*>(any)->lines = 1 + pick(4);
      // One entry changed, but the report is made through the root, which must cover everything
      // below it.
      t->RedrawSubtree(t->root);
      what = "subtree";
    } else if (op < 97) {
      t->treeFlags ^= kTreeShowRoot;
      // The flag is flipped directly, and it moves every row by the root's height, so the report
      // starts at the root.
      t->RedrawFrom(t->root);
      what = "root";
    } else if (all.size() > 300) {
      // Clearing waits until there are more than 300 entries; otherwise the tree would seldom grow
      // large enough for the row count checked at the end.
      t->Clear();
      what = "clear";
    } else {
      t->ExpandBelow(parent);
      what = "expand below";
    }
    refreshAll();
    INT32 total = 0;
    const std::vector<PlainRow> rows = PlainWalk(t, &total);
    ASSERT_EQ(t->GetContentHeight(), total) << "step " << step << " " << what;
    mostRows = std::max(mostRows, rows.size());
    for (const PlainRow& row : rows) {
      frRect r{};
      ASSERT_TRUE(t->GetEntryRect(row.entry, &r)) << "step " << step;
      ASSERT_EQ(r.top, row.top) << "step " << step << " " << what;
      ASSERT_EQ(r.bottom, row.top + row.height) << "step " << step << " " << what;
      ASSERT_EQ(r.left, row.label) << "step " << step;
      INT32 top = -1;
      // Asks for the row's last pixel, where an error of one would already give the next entry.
      // For a row at 30 that is 45 high this is y = 74.
      ASSERT_EQ(t->EntryAtY(row.top + row.height - 1, &top), row.entry) << "step " << step << " " << what;
      ASSERT_EQ(top, row.top);
    }
    ASSERT_EQ(t->EntryAtY(total, nullptr), nullptr);
    // The selection list against a walk.
    frTreeIterator selected = frTreeIteratorAtRoot(t, kIterSelected);
    frTreeEntry* first = selected.Next();
    INT32 count = first ? 1 : 0;
    while (selected.Next()) ++count;
    ASSERT_EQ(t->FirstSelectedEntry(), first) << "step " << step << " " << what;
    ASSERT_EQ(t->CountSelected(), count) << "step " << step << " " << what;
    // Hidden entries have no row.
    for (frTreeEntry* e : all) {
      // Shown entries were compared above; the rest must be refused a rectangle and not given a
      // stale one.
      if (t->IsShown(e)) continue;
      frRect r{};
      ASSERT_FALSE(t->GetEntryRect(e, &r)) << "step " << step;
    }
  }
  EXPECT_GT(mostRows, 100u);  // the walk met a sizeable tree
}

}  // namespace
