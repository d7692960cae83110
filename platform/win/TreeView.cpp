// The tree view "SysTreeView32" (TreeView.h): items linked under their
// parents and named by handles checked on every use, the visible rows laid
// out on demand, expansion and the caret with the parent's notices, mouse,
// keys, scrolling, drawing and the driver's read-back.
#include "platform/win/TreeView.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/win/CommonControlsShared.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Input.h"
#include "platform/win/ListEntries.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// Keeps one TreeState per window, made at WM_NCCREATE and dropped at WM_NCDESTROY, and runs the
// control's messages against it through TreeProc. The map in that state owns the items, while
// their links, the caret and the row list are plain pointers into it. Changes to the tree mark the
// rows stale; Rows rebuilds them at the next use, and drawing, hit testing, keys and the read-back
// share that list. Notices reach the parent synchronously and may change the tree before they
// return, so code that continues after one looks its item up again by id.
constexpr int32_t kIndent = 19;  // a level's cell width
constexpr int32_t kMinRowHeight = 16;
constexpr int32_t kLabelPad = 2;    // text inside its label
constexpr int32_t kButtonHalf = 4;  // the button box is 2 x 4 + 1 square
constexpr int32_t kSignHalf = 2;    // the minus and upright are 2 x 2 + 1 long
constexpr int32_t kWheelRows = 3;
// Kept apart from 0, 1 and I_CHILDRENCALLBACK (-1), so that an item inserted without TVIF_CHILDREN
// differs from one whose flag was set to any of these.
constexpr int32_t kChildrenAuto = -2;  // no TVIF_CHILDREN given: follow the children

// Siblings form a doubly linked list whose ends the parent holds; items at the root have a null
// parent and use the ends in TreeState. The links own nothing, so an item must be unlinked before
// it leaves the map.
struct Node {
  uintptr_t id = 0;  // the handle's value
  Node* parent = nullptr;
  Node* prev = nullptr;
  Node* next = nullptr;
  Node* first = nullptr;
  Node* last = nullptr;
  std::string text;
  LPARAM data = 0;
  uint32_t state = 0;
  int32_t childrenFlag = kChildrenAuto;
  int32_t image = 0, selectedImage = 0;
};

struct Row {
  Node* node;
  int32_t depth;
};

// What one window remembers. Several fields depend on each other: top must stay within MaxTop,
// which follows from the rows and the page, so a change to either is followed by Relayout.
struct TreeState {
  // The only owner of the items. Each sits in its own allocation, so pointers to items stay good
  // when the map grows and end only when the entry is erased.
  std::unordered_map<uintptr_t, std::unique_ptr<Node>> nodes;
  Node* first = nullptr;  // the root's children
  Node* last = nullptr;
  // Starts at 1 because id 0 would give the null handle. It only counts up, even when all items
  // are deleted, so an old handle cannot come to name a newer item.
  uintptr_t nextId = 1;
  Node* caret = nullptr;
  int32_t top = 0;  // the first row shown
  // Holds item pointers that dangle once an item is erased; whoever erases items must set
  // rowsStale before the list is read again.
  std::vector<Row> rows;
  bool rowsStale = true;
  HFONT font = 0;
  int32_t rowHeight = kMinRowHeight;
  int32_t fontHeight = 12;
  // Whole rows that fit the client height, at least 1 even in a window too low for one row.
  int32_t page = 1;
  uint64_t textSets = 0;
  ListPressRepeat repeat;
};

// Allocated once and never freed, so no destructor runs for it at exit while windows may still
// look up their state.
ListStates<TreeState>& TreeStates() {
  static auto* s = new ListStates<TreeState>;
  return *s;
}

uint32_t TreeStyle(HWND window) { return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)); }

// The id is shifted up four bits: id 3 becomes handle 0x30. The low four bits are therefore zero
// in every real handle, which NodeOf uses to refuse other values.
HTREEITEM HandleOf(const Node* n) { return n ? reinterpret_cast<HTREEITEM>(n->id << 4) : nullptr; }

// The item a handle names, or null for any other value.
Node* NodeOf(TreeState& s, HTREEITEM h) {
  const auto value = reinterpret_cast<uintptr_t>(h);
  // Turns away null and values such as 0x31, including TVI_FIRST, TVI_LAST and TVI_SORT, whose low
  // bits are 1, 2 and 3. TVI_ROOT has zero low bits and fails in the lookup below instead, so
  // callers that accept it test IsRootHandle first.
  if (value == 0 || (value & 0xF) != 0) return nullptr;
  auto it = s.nodes.find(value >> 4);
  return it == s.nodes.end() ? nullptr : it->second.get();
}

bool IsRootHandle(HTREEITEM h) { return h == nullptr || h == TVI_ROOT; }

// A nonzero flag gives a button to an item without children, which lets the parent add them when
// it is asked about the opening.
bool HasButton(const Node& n) {
  return n.childrenFlag == kChildrenAuto ? n.first != nullptr : n.childrenFlag != 0;
}

// Rebuilds the list only when it is stale. The reference is to the state's own vector, so its
// elements must not be used across anything that can change the tree and lay it out again.
const std::vector<Row>& Rows(TreeState& s) {
  if (!s.rowsStale) return s.rows;
  s.rows.clear();
  // Depth first through the open items, without recursion.
  Node* n = s.first;
  int32_t depth = 0;
  while (n) {
    s.rows.push_back(Row{n, depth});
    if ((n->state & TVIS_EXPANDED) && n->first) {
      n = n->first;
      ++depth;
      continue;
    }
    // Climbs until an item has a following sibling. With A holding B, B holding C, and D after A,
    // leaving C climbs two levels to A, depth goes from 2 to 0, and D comes next. Climbing past a
    // root item leaves null and ends the walk.
    while (n && !n->next) {
      n = n->parent;
      --depth;
    }
    if (n) n = n->next;
  }
  s.rowsStale = false;
  return s.rows;
}

// Searches the laid out rows one by one; -1 means the item lies under a closed ancestor or is
// null.
int32_t RowOf(TreeState& s, const Node* n) {
  const std::vector<Row>& rows = Rows(s);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].node == n) return static_cast<int32_t>(i);
  return -1;
}

// Derives row height and page from the font and the client area. A font height of 13 gives max(16,
// 15) = 16, and a client area 100 high then holds 100 / 16 = 6 rows. Callers run Relayout
// afterwards, because a new page changes how far the view may scroll.
void MeasureTree(HWND window, TreeState& s) {
  ListLook look;
  MeasureListFont(&look, s.font);
  s.fontHeight = look.rowHeight;
  s.rowHeight = std::max(kMinRowHeight, look.rowHeight + 2);
  RECT r{};
  GetClientRect(window, &r);
  s.page = std::max<int32_t>(1, (r.bottom - r.top) / s.rowHeight);
}

// The largest top that still fills the page: 20 rows with a page of 6 give 14, and 0 when
// everything fits.
int32_t MaxTop(TreeState& s) { return std::max<int32_t>(0, static_cast<int32_t>(Rows(s).size()) - s.page); }

// The range ends at count - 1 because Windows counts it inclusively. With 20 rows and a page of 6
// the bar stops at 19 - 6 + 1 = 14, the same limit as MaxTop.
void UpdateBar(HWND window, TreeState& s) {
  const auto count = static_cast<int32_t>(Rows(s).size());
  SCROLLINFO info{sizeof(SCROLLINFO),
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, count - 1),
                  static_cast<uint32_t>(s.page),
                  s.top,
                  0};
  SetScrollInfo(window, SB_VERT, &info, 1);
}

// The rows changed: the view keeps its place, the bar follows.
void Relayout(HWND window, TreeState& s) {
  // Has to come first: MaxTop reads the rows, and would otherwise clamp against the old list.
  s.rowsStale = true;
  s.top = std::clamp(s.top, 0, MaxTop(s));
  UpdateBar(window, s);
  InvalidateRect(window, nullptr, 1);
}

void ScrollTo(HWND window, TreeState& s, int32_t top) {
  top = std::clamp(top, 0, MaxTop(s));
  if (top == s.top) return;
  s.top = top;
  UpdateBar(window, s);
  InvalidateRect(window, nullptr, 1);
}

// Scrolls the row into view; true when it scrolled.
bool ShowRow(HWND window, TreeState& s, int32_t row) {
  // A row below the page is brought to its last whole line: with top 0 and page 6, row 9 moves top
  // to 9 - 6 + 1 = 4, showing rows 4 to 9.
  const int32_t before = s.top;
  if (row < s.top)
    ScrollTo(window, s, row);
  else if (row >= s.top + s.page)
    ScrollTo(window, s, row - s.page + 1);
  return s.top != before;
}

// Copies the fields, so the record does not depend on the item living on. Null gives an all-zero
// record with mask 0, which is how a notice says that there is no old or new item.
TVITEMA NoticeItem(const Node* n) {
  TVITEMA item{};
  if (!n) return item;
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  item.hItem = HandleOf(n);
  item.state = n->state;
  item.stateMask = 0xFFFF;
  item.lParam = n->data;
  return item;
}

// Sends and waits, so the parent's handler has finished, with whatever it did to this tree, when
// this returns. Without a parent the answer is 0, which the callers take as consent.
LRESULT Tell(HWND window, NMHDR* header, uint32_t code) {
  header->hwndFrom = window;
  // Going through 16 bits keeps a negative control id from being sign-extended: -1 is sent as
  // 0xFFFF.
  header->idFrom = static_cast<uintptr_t>(static_cast<uint16_t>(GetDlgCtrlID(window)));
  header->code = code;
  const HWND parent = GetParent(window);
  return parent ? SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
}

LRESULT TellPlain(HWND window, uint32_t code) {
  NMHDR header{};
  return Tell(window, &header, code);
}

// NMHDR is the first member of the record, so the parent can read the whole NMTREEVIEWA from the
// header's address that Tell passes.
LRESULT TellTree(HWND window, uint32_t code, uint32_t action, const Node* before, const Node* after) {
  NMTREEVIEWA notice{};
  notice.action = action;
  notice.itemOld = NoticeItem(before);
  notice.itemNew = NoticeItem(after);
  return Tell(window, &notice.hdr, code);
}

// Strict: an item is not under itself, so closing the caret item leaves the caret as it is.
bool IsUnder(const Node* n, const Node* ancestor) {
  for (const Node* p = n ? n->parent : nullptr; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

// Makes the item (null: none) the caret and tells the parent. The state may
// change under the notice, so nothing is read after it.
void SetCaret(HWND window, TreeState& s, Node* n, uint32_t cause) {
  // Selecting the present caret again changes nothing and sends no notice.
  if (n == s.caret) return;
  Node* before = s.caret;
  if (before) before->state &= ~TVIS_SELECTED;
  s.caret = n;
  if (n) n->state |= TVIS_SELECTED;
  InvalidateRect(window, nullptr, 1);
  // Comes last, with both state bits and s.caret already changed, so a parent that queries the
  // tree from its handler finds the new caret.
  TellTree(window, TVN_SELCHANGEDA, cause, before, n);
}

// Sends no notice and lays nothing out; the caller follows with Relayout.
void DeleteNode(TreeState& s, Node* n) {
  // Unlink, then drop the item and everything under it.
  (n->prev ? n->prev->next : (n->parent ? n->parent->first : s.first)) = n->next;
  (n->next ? n->next->prev : (n->parent ? n->parent->last : s.last)) = n->prev;
  std::vector<Node*> doomed{n};
  // The list grows while it is walked, which gathers the whole subtree without recursion. The
  // index stays valid when push_back moves the storage, and nothing is erased yet because the
  // children's links are still being read.
  for (size_t i = 0; i < doomed.size(); ++i)
    for (Node* c = doomed[i]->first; c; c = c->next) doomed.push_back(c);
  for (Node* d : doomed) {
    if (d == s.caret) s.caret = nullptr;
    s.nodes.erase(d->id);
  }
  s.rowsStale = true;
}

void DeleteChildren(TreeState& s, Node* n) {
  while (n->first) DeleteNode(s, n->first);
}

// Opens or closes an item as TVM_EXPAND says; `byUser` tells the parent
// every time. Answers what TVM_EXPAND answers.
LRESULT Expand(HWND window, const std::shared_ptr<TreeState>& keep, Node* n, uint32_t action, bool byUser) {
  TreeState& s = *keep;
  // Remembered because the parent may delete the item during the notice, after which the pointer
  // cannot even be compared.
  const uintptr_t id = n->id;
  const bool open = (n->state & TVIS_EXPANDED) != 0;
  // TVE_TOGGLE (3) is both direction bits together, so it also serves as the mask: 0x8001, a
  // collapse with reset, gives kind 1.
  const uint32_t kind = action & TVE_TOGGLE;
  if (kind == 0) return 0;
  const bool expanding = kind == TVE_EXPAND || (kind == TVE_TOGGLE && !open);
  if (expanding && open) return 1;
  if (!expanding && !open) return 0;
  if (expanding && !HasButton(*n) && !n->first) return 0;
  const uint32_t told = expanding ? TVE_EXPAND : TVE_COLLAPSE;
  // In code the parent is asked only before TVIS_EXPANDEDONCE is set; the same answer decides
  // whether it hears TVN_ITEMEXPANDEDA afterwards.
  const bool ask = byUser || !(n->state & TVIS_EXPANDEDONCE);
  if (ask) {
    if (TellTree(window, TVN_ITEMEXPANDINGA, told, nullptr, n) != 0) return 0;
    auto it = s.nodes.find(id);
    n = it == s.nodes.end() ? nullptr : it->second.get();
    if (!n) return 0;
  }
  // Taken after the notice, which may have moved the caret, and before DeleteChildren, which may
  // erase the caret item and leave s.caret null.
  const bool caretUnder = IsUnder(s.caret, n);
  if (expanding) {
    // The parent had its chance to add children. An item still empty stays closed without
    // TVIS_EXPANDEDONCE, so the next attempt asks again.
    if (!n->first) return 0;
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~TVIS_EXPANDED;
    if (action & TVE_COLLAPSERESET) {
      // Forgetting the first opening makes the next one ask the parent again, which can then
      // refill the emptied branch.
      n->state &= ~TVIS_EXPANDEDONCE;
      DeleteChildren(s, n);
    }
  }
  Relayout(window, s);
  if (!expanding && caretUnder) SetCaret(window, s, n, TVC_UNKNOWN);
  // SetCaret has just told the parent, which may have deleted the item, so it is looked up once
  // more before the last notice.
  auto it = s.nodes.find(id);
  if (ask && it != s.nodes.end()) TellTree(window, TVN_ITEMEXPANDEDA, told, nullptr, it->second.get());
  return 1;
}

// Opens every closed ancestor (in code); true when one was opened.
bool OpenAncestors(HWND window, const std::shared_ptr<TreeState>& keep, Node* n) {
  // Ids instead of pointers, since each Expand can let the parent delete items. They are gathered
  // from the inside out and opened in reverse, outermost first.
  std::vector<uintptr_t> chain;
  for (Node* p = n->parent; p; p = p->parent) chain.push_back(p->id);
  bool opened = false;
  for (auto i = chain.rbegin(); i != chain.rend(); ++i) {
    auto it = keep->nodes.find(*i);
    if (it == keep->nodes.end()) return opened;
    Node* p = it->second.get();
    // Expand stands to the left of the || so that it runs for each closed ancestor even when an
    // earlier one was already opened.
    if (!(p->state & TVIS_EXPANDED)) opened = Expand(window, keep, p, TVE_EXPAND, false) != 0 || opened;
  }
  return opened;
}

// Both handles are checked before anything is linked, so a refused insert leaves the tree
// untouched and answers null.
Node* Insert(TreeState& s, const TVINSERTSTRUCTA& request) {
  Node* parent = nullptr;
  if (!IsRootHandle(request.hParent)) {
    parent = NodeOf(s, request.hParent);
    if (!parent) return nullptr;
  }
  // References to the ends of the right sibling list let the linking below serve root items and
  // children alike.
  Node*& first = parent ? parent->first : s.first;
  Node*& last = parent ? parent->last : s.last;
  const TVITEMA& item = request.item;
  const char* text = (item.mask & TVIF_TEXT) && item.pszText ? item.pszText : "";
  Node* after = nullptr;  // the sibling it follows; null: first
  if (request.hInsertAfter == TVI_FIRST) {
    after = nullptr;
  } else if (request.hInsertAfter == TVI_LAST || request.hInsertAfter == nullptr) {
    after = last;
  } else if (request.hInsertAfter == TVI_SORT) {
    // Stops at the first greater text, so it counts on siblings already in order. Between "Apple"
    // and "cherry", "Banana" lands after "Apple"; an equal text goes after the ones already there.
    for (Node* c = first; c && strcasecmp(c->text.c_str(), text) <= 0; c = c->next) after = c;
  } else {
    after = NodeOf(s, request.hInsertAfter);
    if (!after || after->parent != parent) return nullptr;
  }
  auto made = std::make_unique<Node>();
  Node* n = made.get();
  n->id = s.nextId++;
  n->parent = parent;
  n->text = text;
  if (item.mask & TVIF_PARAM) n->data = item.lParam;
  if (item.mask & TVIF_CHILDREN) n->childrenFlag = item.cChildren;
  // TVIS_SELECTED is left out of the accepted bits, because only SetCaret may hand it out.
  if (item.mask & TVIF_STATE)
    n->state = item.state & item.stateMask & (TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_BOLD);
  if (item.mask & TVIF_IMAGE) n->image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) n->selectedImage = item.iSelectedImage;
  n->prev = after;
  // Read before the neighbours are changed: the lines below overwrite after->next or first, where
  // the following sibling is still found.
  n->next = after ? after->next : first;
  (n->next ? n->next->prev : last) = n;
  (after ? after->next : first) = n;
  s.nodes.emplace(n->id, std::move(made));
  // Under a closed item the rows stay as they are (filling a closed branch
  // lays nothing out again).
  bool shown = true;
  // One closed ancestor is enough to hide the new item; a root item has none and always shows.
  for (const Node* p = parent; p && shown; p = p->parent) shown = (p->state & TVIS_EXPANDED) != 0;
  if (shown) s.rowsStale = true;
  return n;
}

// Cuts to fit and always ends with a zero: "Folder" into a buffer of 5 gives "Fold". A null buffer
// or a size of 0 or less writes nothing.
void CopyText(const std::string& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(buffer, n);
  buffer[n] = 0;
}

LRESULT GetItem(TreeState& s, TVITEMA* item) {
  Node* n = item ? NodeOf(s, item->hItem) : nullptr;
  if (!n) return 0;
  if (item->mask & TVIF_TEXT) CopyText(n->text, item->pszText, item->cchTextMax);
  if (item->mask & TVIF_PARAM) item->lParam = n->data;
  if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
  // The automatic setting is answered as 1 or 0 from the actual children, so the internal -2 is
  // not passed out for it.
  if (item->mask & TVIF_CHILDREN)
    item->cChildren = n->childrenFlag == kChildrenAuto ? (n->first ? 1 : 0) : n->childrenFlag;
  if (item->mask & TVIF_IMAGE) item->iImage = n->image;
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selectedImage;
  return 1;
}

LRESULT SetItem(HWND window, TreeState& s, const TVITEMA* item) {
  Node* n = item ? NodeOf(s, item->hItem) : nullptr;
  if (!n) return 0;
  if (item->mask & TVIF_TEXT) {
    n->text = item->pszText ? item->pszText : "";
    ++s.textSets;
  }
  if (item->mask & TVIF_PARAM) n->data = item->lParam;
  if (item->mask & TVIF_CHILDREN) n->childrenFlag = item->cChildren;
  if (item->mask & TVIF_IMAGE) n->image = item->iImage;
  if (item->mask & TVIF_SELECTEDIMAGE) n->selectedImage = item->iSelectedImage;
  if (item->mask & TVIF_STATE) {
    const uint32_t changeable = item->stateMask & (TVIS_EXPANDED | TVIS_EXPANDEDONCE | TVIS_BOLD);
    // Bits outside the changeable mask keep their value. State 0x22 with stateMask 0x60 and new
    // state 0x40 gives 0x02 | 0x40 = 0x42: closed, expanded once, still selected.
    const uint32_t state = (n->state & ~changeable) | (item->state & changeable);
    if ((state ^ n->state) & TVIS_EXPANDED) s.rowsStale = true;
    n->state = state;
  }
  if (s.rowsStale)
    Relayout(window, s);
  else
    InvalidateRect(window, nullptr, 1);
  return 1;
}

Node* NextItem(TreeState& s, uint32_t which, HTREEITEM h) {
  if (which == TVGN_ROOT) return s.first;
  if (which == TVGN_CARET) return s.caret;
  if (which == TVGN_FIRSTVISIBLE) {
    const std::vector<Row>& rows = Rows(s);
    return s.top < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(s.top)].node : nullptr;
  }
  // Only the child query accepts the root; for the others below, null and TVI_ROOT name no item
  // and answer null.
  if (which == TVGN_CHILD && IsRootHandle(h)) return s.first;
  Node* n = NodeOf(s, h);
  if (!n) return nullptr;
  switch (which) {
    case TVGN_NEXT:
      return n->next;
    case TVGN_PREVIOUS:
      return n->prev;
    case TVGN_PARENT:
      return n->parent;
    case TVGN_CHILD:
      return n->first;
    default:
      return nullptr;
  }
}

// Where a row's parts stand, in client coordinates.
struct RowPlace {
  int32_t top, bottom;
  int32_t cellLeft;  // the button's cell; < 0 when the row has none
  int32_t labelLeft, labelRight;
};

// Uses the same font choice as PaintTree, so the label's box, its click area and the drawn text
// agree. Answers 0 when no device context is to be had.
int32_t TextWidth(HWND window, TreeState& s, const std::string& text) {
  HDC dc = GetDC(window);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetStockObject(SYSTEM_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

// The row must be a valid index. With TVS_LINESATROOT, depth 2 makes 3 levels: label at 57, cell
// at 38. Rows above the view get negative positions, for example row 2 with top 5 and height 16 at
// -48.
RowPlace PlaceOf(HWND window, TreeState& s, int32_t row) {
  const Row& r = Rows(s)[static_cast<size_t>(row)];
  const int32_t levels = r.depth + ((TreeStyle(window) & TVS_LINESATROOT) ? 1 : 0);
  RowPlace p{};
  p.top = (row - s.top) * s.rowHeight;
  p.bottom = p.top + s.rowHeight;
  p.labelLeft = levels * kIndent;
  p.cellLeft = levels > 0 ? p.labelLeft - kIndent : -1;
  p.labelRight = p.labelLeft + TextWidth(window, s, r.node->text) + 2 * kLabelPad;
  return p;
}

void HitTest(HWND window, TreeState& s, TVHITTESTINFO* info) {
  info->hItem = nullptr;
  RECT client{};
  GetClientRect(window, &client);
  const POINT pt = info->pt;
  info->flags = 0;
  // Sides combine: a point left of and above the client area gets both flags, and the early return
  // leaves the item null.
  if (pt.y < 0) info->flags |= TVHT_ABOVE;
  if (pt.y >= client.bottom) info->flags |= TVHT_BELOW;
  if (pt.x < 0) info->flags |= TVHT_TOLEFT;
  if (pt.x >= client.right) info->flags |= TVHT_TORIGHT;
  if (info->flags) return;
  // The y is known to be non-negative here. With top 3 and rows 16 high, y = 40 falls in row 3 + 2
  // = 5.
  const int32_t row = s.top + pt.y / s.rowHeight;
  if (row >= static_cast<int32_t>(Rows(s).size())) {
    info->flags = TVHT_NOWHERE;
    return;
  }
  const RowPlace p = PlaceOf(window, s, row);
  Node* n = Rows(s)[static_cast<size_t>(row)].node;
  info->hItem = HandleOf(n);
  const bool buttons = (TreeStyle(window) & TVS_HASBUTTONS) && HasButton(*n);
  // Tested from right to left, so each branch needs only its left edge. The whole cell counts as
  // the button, not just the drawn box.
  if (pt.x >= p.labelRight)
    info->flags = TVHT_ONITEMRIGHT;
  else if (pt.x >= p.labelLeft)
    info->flags = TVHT_ONITEMLABEL;
  else if (buttons && p.cellLeft >= 0 && pt.x >= p.cellLeft)
    info->flags = TVHT_ONITEMBUTTON;
  else
    info->flags = TVHT_ONITEMINDENT;
}

// LineTo leaves out the end point, so callers add 1 where the last pixel matters: from cx - 2 to
// cx + 3 draws the five pixels of a sign.
void Line(HDC dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void PaintTree(HWND window, TreeState& s, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  // Covers the whole client area, because WM_ERASEBKGND reports the background as done without
  // painting it.
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const uint32_t style = TreeStyle(window);
  const bool focused = GetFocus() == window;
  const bool enabled = IsWindowEnabled(window) != 0;
  HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : GetStockObject(SYSTEM_FONT));
  HPEN linePen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN signPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ oldPen = SelectObject(dc, linePen);
  SetBkMode(dc, TRANSPARENT);
  const std::vector<Row>& rows = Rows(s);
  // One row beyond the page, so that a row only partly visible at the bottom is drawn too.
  const int32_t end = std::min<int32_t>(static_cast<int32_t>(rows.size()), s.top + s.page + 1);
  for (int32_t row = s.top; row < end; ++row) {
    const Node* n = rows[static_cast<size_t>(row)].node;
    const RowPlace p = PlaceOf(window, s, row);
    const int32_t cy = p.top + s.rowHeight / 2;
    if (style & TVS_HASLINES) {
      SelectObject(dc, linePen);
      if (p.cellLeft >= 0) {
        const int32_t cx = p.cellLeft + kIndent / 2;
        Line(dc, cx, cy, p.labelLeft, cy);
        if (n->prev || n->parent) Line(dc, cx, p.top, cx, cy);
        if (n->next) Line(dc, cx, cy, cx, p.bottom);
      }
      // Each ancestor's cell lies 19 pixels further left: from a cell at 38 the parent's is at 19
      // and the next at 0. Below 0 there is no cell, which is where root items without
      // TVS_LINESATROOT end the walk.
      int32_t cell = p.cellLeft - kIndent;
      for (const Node* a = n->parent; a && cell >= 0; a = a->parent, cell -= kIndent)
        if (a->next) Line(dc, cell + kIndent / 2, p.top, cell + kIndent / 2, p.bottom);
    }
    if ((style & TVS_HASBUTTONS) && p.cellLeft >= 0 && HasButton(*n)) {
      const int32_t cx = p.cellLeft + kIndent / 2;
      DrawFramedBox(dc, RECT{cx - kButtonHalf, cy - kButtonHalf, cx + kButtonHalf + 1, cy + kButtonHalf + 1},
                    GetSysColorBrush(COLOR_WINDOW), GetSysColor(COLOR_BTNSHADOW));
      SelectObject(dc, signPen);
      Line(dc, cx - kSignHalf, cy, cx + kSignHalf + 1, cy);
      if (!(n->state & TVIS_EXPANDED)) Line(dc, cx, cy - kSignHalf, cx, cy + kSignHalf + 1);
    }
    COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const RECT label{p.labelLeft, p.top, p.labelRight, p.bottom};
    if (n == s.caret && focused) {
      FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
      ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (n == s.caret && (style & TVS_SHOWSELALWAYS)) {
      FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    }
    SetTextColor(dc, ink);
    TextOutA(dc, p.labelLeft + kLabelPad, p.top + (s.rowHeight - s.fontHeight) / 2, n->text.c_str(),
             static_cast<int32_t>(n->text.size()));
  }
  // The old pen and font go back first, since a pen must not be deleted while it is selected into
  // a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(linePen);
  DeleteObject(signPen);
}

void Key(HWND window, const std::shared_ptr<TreeState>& keep, int32_t key) {
  TreeState& s = *keep;
  const std::vector<Row>& rows = Rows(s);
  if (rows.empty()) return;
  Node* c = s.caret;
  // -1 stands for no caret or one hidden under a closed item; both Up and Down then work out to
  // row 0.
  const int32_t row = c ? RowOf(s, c) : -1;
  Node* to = nullptr;
  switch (key) {
    case VK_UP:
      to = rows[static_cast<size_t>(std::max(0, row - 1))].node;
      break;
    case VK_DOWN:
      to = rows[static_cast<size_t>(std::min<int32_t>(static_cast<int32_t>(rows.size()) - 1, row + 1))].node;
      break;
    case VK_LEFT:
      if (c && (c->state & TVIS_EXPANDED) && c->first) {
        Expand(window, keep, c, TVE_COLLAPSE, true);
        return;
      }
      // A root item has a null parent, so Left on it ends at the check below without moving.
      to = c ? c->parent : rows[0].node;
      break;
    case VK_RIGHT:
      if (c && !(c->state & TVIS_EXPANDED) && (HasButton(*c) || c->first)) {
        Expand(window, keep, c, TVE_EXPAND, true);
        return;
      }
      to = c ? c->first : rows[0].node;
      if (c && !(c->state & TVIS_EXPANDED)) to = nullptr;
      break;
    case VK_ADD:
      if (c) Expand(window, keep, c, TVE_EXPAND, true);
      return;
    case VK_SUBTRACT:
      if (c) Expand(window, keep, c, TVE_COLLAPSE, true);
      return;
    case VK_RETURN:
      TellPlain(window, NM_RETURN);
      return;
    default:
      return;
  }
  if (!to) return;
  const uintptr_t id = to->id;
  SetCaret(window, s, to, TVC_BYKEYBOARD);
  auto it = s.nodes.find(id);
  // The notice may have deleted the item or moved the caret elsewhere; the view follows only if
  // the item is still the caret.
  if (it != s.nodes.end() && it->second.get() == s.caret) ShowRow(window, s, RowOf(s, s.caret));
}

void Press(HWND window, const std::shared_ptr<TreeState>& keep, LPARAM lParam, bool doubled) {
  TreeState& s = *keep;
  // Focus is taken before the hit test, because the focus change runs other handlers that could
  // alter the tree.
  if (GetFocus() != window) SetFocus(window);
  TVHITTESTINFO hit{ListPointOf(lParam), 0, nullptr};
  HitTest(window, s, &hit);
  Node* n = NodeOf(s, hit.hItem);
  if (n && hit.flags == TVHT_ONITEMBUTTON) {
    // The second press of a quick pair arrives as a double click and toggles again here, so fast
    // clicks on a button each count.
    Expand(window, keep, n, TVE_TOGGLE, true);
  } else if (n && hit.flags == TVHT_ONITEMLABEL) {
    const uintptr_t id = n->id;
    SetCaret(window, s, n, TVC_BYMOUSE);
    if (doubled) {
      // A nonzero answer keeps the item as it is. The return further down also skips the general
      // notice, so NM_DBLCLK is sent once.
      if (TellPlain(window, NM_DBLCLK) != 0) return;
      auto it = s.nodes.find(id);
      if (it != s.nodes.end()) Expand(window, keep, it->second.get(), TVE_TOGGLE, true);
      return;
    }
  }
  TellPlain(window, doubled ? NM_DBLCLK : NM_CLICK);
}

LRESULT TreeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    TreeStates().Set(window, std::make_shared<TreeState>());
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    TreeStates().Drop(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // Holding a share keeps the state alive for the whole message, even if the parent destroys this
  // window during a notice and WM_NCDESTROY drops the stored one.
  const std::shared_ptr<TreeState> keep = TreeStates().Of(window);
  if (!keep) return DefWindowProcA(window, message, wParam, lParam);
  TreeState& s = *keep;
  if (s.repeat.IsRepeat(message, lParam)) return 0;
  switch (message) {
    case WM_CREATE:
    case WM_SIZE:
      MeasureTree(window, s);
      Relayout(window, s);
      return 0;
    case WM_SETFONT:
      // The font is only borrowed: it is stored and never deleted here, and 0 means the system
      // font.
      s.font = static_cast<HFONT>(wParam);
      MeasureTree(window, s);
      Relayout(window, s);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(s.font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      if (HDC dc = BeginPaint(window, &ps)) PaintTree(window, s, dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(window, nullptr, 1);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      Key(window, keep, static_cast<int32_t>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Press(window, keep, lParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEWHEEL:
      // The high word is a signed distance: 120, one notch, moves top by -3 and -240 by +6. Whole
      // notches only, since 60 / 120 is 0.
      ScrollTo(window, s, s.top - static_cast<int16_t>(wParam >> 16) / WHEEL_DELTA * kWheelRows);
      return 0;
    case WM_VSCROLL:
      switch (wParam & 0xFFFF) {
        case SB_LINEUP:
          ScrollTo(window, s, s.top - 1);
          break;
        case SB_LINEDOWN:
          ScrollTo(window, s, s.top + 1);
          break;
        case SB_PAGEUP:
          ScrollTo(window, s, s.top - s.page);
          break;
        case SB_PAGEDOWN:
          ScrollTo(window, s, s.top + s.page);
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          ScrollTo(window, s, static_cast<int16_t>(wParam >> 16));
          break;
        case SB_TOP:
          ScrollTo(window, s, 0);
          break;
        case SB_BOTTOM:
          ScrollTo(window, s, MaxTop(s));
          break;
        default:
          break;
      }
      return 0;
    case TVM_INSERTITEMA: {
      const auto* request = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
      Node* n = request ? Insert(s, *request) : nullptr;
      // A hidden insert still repaints, because a closed parent may have gained its first child
      // and with it a button.
      if (n && s.rowsStale)
        Relayout(window, s);
      else if (n)
        InvalidateRect(window, nullptr, 1);
      return reinterpret_cast<LRESULT>(HandleOf(n));
    }
    case TVM_DELETEITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lParam);
      if (IsRootHandle(h)) {
        s.nodes.clear();
        s.first = s.last = s.caret = nullptr;
        s.top = 0;
      } else {
        Node* n = NodeOf(s, h);
        if (!n) return 0;
        Node* parent = n->parent;
        DeleteNode(s, n);
        // Without this, an item emptied while open would show later children at once; now it has
        // to be opened again.
        if (parent && !parent->first) parent->state &= ~TVIS_EXPANDED;
      }
      Relayout(window, s);
      return 1;
    }
    case TVM_EXPAND: {
      Node* n = NodeOf(s, reinterpret_cast<HTREEITEM>(lParam));
      return n ? Expand(window, keep, n, static_cast<uint32_t>(wParam), false) : 0;
    }
    case TVM_GETCOUNT:
      return static_cast<LRESULT>(s.nodes.size());
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(
          HandleOf(NextItem(s, static_cast<uint32_t>(wParam), reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_SELECTITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lParam);
      Node* n = NodeOf(s, h);
      if (wParam == TVGN_FIRSTVISIBLE) {
        if (!n) return 0;
        const uintptr_t id = n->id;
        OpenAncestors(window, keep, n);
        auto it = s.nodes.find(id);
        if (it == s.nodes.end()) return 0;
        ScrollTo(window, s, RowOf(s, it->second.get()));
        return 1;
      }
      // Null clears the caret, but any other value that names no item is refused, TVI_ROOT
      // included.
      if (wParam != TVGN_CARET || (!n && h)) return 0;
      if (n) {
        const uintptr_t id = n->id;
        OpenAncestors(window, keep, n);
        auto it = s.nodes.find(id);
        if (it == s.nodes.end()) return 0;
        n = it->second.get();
        // Scrolls before the caret changes, because the notice from SetCaret may delete the item.
        ShowRow(window, s, RowOf(s, n));
      }
      SetCaret(window, s, n, TVC_UNKNOWN);
      return 1;
    }
    case TVM_GETITEMA:
      return GetItem(s, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
      return SetItem(window, s, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      HitTest(window, s, info);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = NodeOf(s, reinterpret_cast<HTREEITEM>(lParam));
      if (!n) return 0;
      const uintptr_t id = n->id;
      const bool opened = OpenAncestors(window, keep, n);
      auto it = s.nodes.find(id);
      if (it == s.nodes.end()) return 0;
      const bool scrolled = ShowRow(window, s, RowOf(s, it->second.get()));
      return scrolled && !opened ? 1 : 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool IsTreeView(HWND window) { return IsControlOfClass(window, WC_TREEVIEWA); }

}  // namespace

void RegisterTreeViewClass() {
  WNDCLASSA c{};
  // Windows sends WM_LBUTTONDBLCLK only to classes with this style; otherwise the second press
  // would come as a plain one.
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = TreeProc;
  c.lpszClassName = WC_TREEVIEWA;
  RegisterClassA(&c);
}

bool ReadTreeView(HWND window, TreeViewShown* out) {
  if (!out || !IsTreeView(window)) return false;
  const std::shared_ptr<TreeState> keep = TreeStates().Of(window);
  if (!keep) return false;
  TreeState& s = *keep;
  *out = TreeViewShown{};
  POINT origin{0, 0};
  // Turns the client area's corner into screen coordinates, the offset added to each label below.
  ClientToScreen(window, &origin);
  const std::vector<Row>& rows = Rows(s);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Covers the scrolled-off rows as well, whose rectangles then lie above or below the window's
    // client area.
    const RowPlace p = PlaceOf(window, s, static_cast<int32_t>(i));
    const Node& n = *rows[i].node;
    out->rows.push_back(TreeViewShown::Row{
        HandleOf(&n), n.text, rows[i].depth, (n.state & TVIS_EXPANDED) != 0, HasButton(n),
        RECT{origin.x + p.labelLeft, origin.y + p.top, origin.x + p.labelRight, origin.y + p.bottom}});
  }
  out->caret = HandleOf(s.caret);
  out->top = s.top;
  out->rowHeight = s.rowHeight;
  out->textSets = s.textSets;
  return true;
}

}  // namespace platform
