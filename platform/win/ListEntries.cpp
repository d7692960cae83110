// The entries, order, searches and row drawing of the list controls
// (ListEntries.h).
#include "platform/win/ListEntries.h"

#include <algorithm>
#include <cstring>

#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// A block splits in two when it reaches this many entries.
constexpr size_t kListBlockMax = 128;
constexpr int32_t kListTextMargin = 2;
constexpr int32_t kListDefaultTabUnits = 32;

// The letters of both cases alike: ASCII, and the Latin-1 letters of code
// page 1252 (0xC0 to 0xDE but the multiplication sign), through a table.
struct ListFoldTable {
  uint8_t to[256];
  ListFoldTable() {
    for (int32_t c = 0; c < 256; ++c) {
      const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
      // The distance 32 serves both ranges: 0x41 becomes 0x61 and 0xC0 becomes 0xE0. The highest
      // letter, 0xDE, gives 0xFE, so the sum still fits a byte.
      to[c] = static_cast<uint8_t>(upper ? c + 32 : c);
    }
  }
};
const ListFoldTable kListFold;
inline uint8_t ListFold(uint8_t c) { return kListFold.to[c]; }

// Whether `text` begins with `prefix` (exact: equals it), case not counting.
bool ListTextMatches(const std::string& text, const char* prefix, size_t prefixLength, bool exact) {
  // The length test comes first so that the loop never reads past the text. An empty prefix
  // matches every text, or with `exact` only an empty one.
  if (text.size() < prefixLength || (exact && text.size() != prefixLength)) return false;
  for (size_t i = 0; i < prefixLength; ++i)
    if (ListFold(static_cast<uint8_t>(text[i])) != ListFold(static_cast<uint8_t>(prefix[i]))) return false;
  return true;
}

// The first eight bytes of a text, letters folded, big-endian; zeros past
// its end. Keys in order mean texts in ListTextOrder's order, equal keys
// leave it open.
uint64_t ListSortKey(const char* text) {
  uint64_t key = 0;
  int32_t i = 0;
  for (; i < 8 && text[i]; ++i) key = key << 8 | ListFold(static_cast<uint8_t>(text[i]));
  // Moves a short text's bytes to the top, so that comparing two keys as numbers compares the
  // texts byte by byte from the first. "Ab" gives 0x6162 after two steps, then 0x6162000000000000;
  // the zeros below sort it before "Abc", as the terminating zero does in ListTextOrder.
  return i == 8 ? key : key << (8 * (8 - i));
}

}  // namespace

// Answers -1, 0 or 1. Folded bytes are compared unsigned, so an accented letter sorts after "z". A
// text that is the start of the other comes first, because its terminating zero is compared with a
// letter: "ab" before "ABC".
int32_t ListTextOrder(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const uint8_t x = ListFold(static_cast<uint8_t>(*a)), y = ListFold(static_cast<uint8_t>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Turns a list index into a block and an offset in it. The cache holds the block last found and
// the list index of its first entry, and is true only while no block changes size, so InsertAt,
// Erase and Clear drop it. The index must not be negative; callers check that.
ListEntries::Place ListEntries::Locate(int32_t index) const {
  if (cacheBlock_ >= 0) {
    const auto b = static_cast<size_t>(cacheBlock_);
    if (index >= cacheStart_ && index < cacheStart_ + static_cast<int32_t>(blocks_[b].size()))
      return Place{b, static_cast<size_t>(index - cacheStart_)};
    // The next block: rows are drawn in order.
    const int32_t next = cacheStart_ + static_cast<int32_t>(blocks_[b].size());
    if (b + 1 < blocks_.size() && index >= next &&
        index < next + static_cast<int32_t>(blocks_[b + 1].size())) {
      cacheBlock_ = static_cast<int32_t>(b + 1);
      cacheStart_ = next;
      return Place{b + 1, static_cast<size_t>(index - next)};
    }
  }
  // Otherwise walks from the front, adding up sizes: with blocks of 64, 64 and 100 entries, index
  // 130 passes 128 entries and lands in block 2 at offset 2.
  int32_t start = 0;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    const auto size = static_cast<int32_t>(blocks_[b].size());
    if (index < start + size) {
      cacheBlock_ = static_cast<int32_t>(b);
      cacheStart_ = start;
      return Place{b, static_cast<size_t>(index - start)};
    }
    start += size;
  }
  // An index equal to the count ends here, one block past the last. Insert relies on this to
  // recognise the end.
  return Place{blocks_.size(), 0};
}

// Null for an index out of range. Slots hold pointers, so the entry stays where it is when blocks
// split or move, and the answer holds until Erase or Clear deletes it.
ListEntry* ListEntries::At(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  const Place p = Locate(index);
  return blocks_[p.block][p.offset].entry;
}

const ListEntry* ListEntries::At(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  const Place p = Locate(index);
  return blocks_[p.block][p.offset].entry;
}

// Puts the entry at the place (a block and an offset up to its size); a
// block that fills splits in two.
void ListEntries::InsertAt(Place place, const char* text) {
  cacheBlock_ = -1;
  if (blocks_.empty()) {
    blocks_.emplace_back();
    place = Place{0, 0};
  }
  std::vector<Slot>& block = blocks_[place.block];
  // The key is taken from the text only here, so changing an entry's text later through At would
  // leave the two out of step. The slot owns the new entry.
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(place.offset),
               Slot{ListSortKey(text), new ListEntry{text, 0}});
  ++count_;
  // At 128 entries the block becomes two of 64, so between calls each block holds 1 to 127
  // entries.
  if (block.size() < kListBlockMax) return;
  const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
  std::vector<Slot> upper(half, block.end());
  block.erase(half, block.end());
  // This may move all the blocks in memory, so the reference `block` must not be used after it.
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, std::move(upper));
}

int32_t ListEntries::Insert(int32_t index, const char* text) {
  if (index < 0) index = count_;
  if (index > count_) return -1;
  // An index on the border of two blocks gives offset 0 of the later one. For the end, the place
  // past the last block is turned into the end of the last block; in an empty list InsertAt makes
  // the first block itself.
  Place p = Locate(index);
  if (p.block == blocks_.size() && !blocks_.empty())
    p = Place{blocks_.size() - 1, blocks_.back().size()};  // the end
  InsertAt(p, text ? text : "");
  return index;
}

int32_t ListEntries::InsertSorted(const char* text) {
  if (!text) text = "";
  // The first block whose last entry sorts after the text (by halving),
  // then the first entry in it that does: the text goes before that one.
  const uint64_t key = ListSortKey(text);
  // Whether the text sorts before the slot's entry: by the keys, and by the
  // whole texts where the keys are equal.
  const auto sortsBefore = [&](const Slot& slot) {
    return key != slot.key ? key < slot.key : ListTextOrder(text, slot.entry->text.c_str()) < 0;
  };
  // The searched value 0 is ignored; the lambda alone decides, which makes upper_bound find the
  // first block that passes. That requires entries already in order, and no empty block, since
  // back() is read. Adding "pear" to "apple", "Pear", "plum" passes the equal "Pear" and stops at
  // "plum", giving index 2.
  const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), 0,
                                      [&](int, const std::vector<Slot>& b) { return sortsBefore(b.back()); });
  // No entry sorts after the text, or the list is empty: append.
  if (block == blocks_.end()) return Insert(count_, text);
  int32_t before = 0;
  for (auto b = blocks_.begin(); b != block; ++b) before += static_cast<int32_t>(b->size());
  const auto at = std::upper_bound(block->begin(), block->end(), 0,
                                   [&](int, const Slot& slot) { return sortsBefore(slot); });
  // The place is kept as numbers, because InsertAt may reallocate and leave the iterators `block`
  // and `at` invalid.
  const auto offset = static_cast<size_t>(at - block->begin());
  const auto b = static_cast<size_t>(block - blocks_.begin());
  InsertAt(Place{b, offset}, text);
  // The entry's block is known (the lower half when it split).
  if (offset < blocks_[b].size()) {
    // InsertAt dropped the cache; setting it again spares the next At for this entry, for instance
    // to store its data, a walk over the blocks. After a split an offset of 64 or more lies in the
    // upper half, and the cache stays empty.
    cacheBlock_ = static_cast<int32_t>(b);
    cacheStart_ = before;
  }
  return before + static_cast<int32_t>(offset);
}

bool ListEntries::Erase(int32_t index) {
  if (index < 0 || index >= count_) return false;
  const Place p = Locate(index);
  std::vector<Slot>& block = blocks_[p.block];
  // Must follow Locate, which has just set the cache.
  cacheBlock_ = -1;
  delete block[p.offset].entry;
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(p.offset));
  // Empty blocks are removed because InsertSorted reads the last entry of the blocks it tests.
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block));
  --count_;
  return true;
}

void ListEntries::Clear() {
  for (std::vector<Slot>& block : blocks_)
    for (Slot& slot : block) delete slot.entry;
  blocks_.clear();
  count_ = 0;
  cacheBlock_ = -1;
}

int32_t ListEntries::Find(int32_t after, const char* text, bool exact) const {
  if (!text || count_ == 0) return -1;
  const size_t length = std::strlen(text);
  // The entry at `after` is thus tried last: with 5 entries and `after` 2, the order is 3, 4, 0,
  // 1, 2. When `after` is the last entry, start equals the count, the first pass skips every block
  // and the second tries the whole list.
  const int32_t start = after < 0 || after >= count_ ? 0 : after + 1;
  // From start to the end, then from the first up to start.
  int32_t index = 0;
  for (const std::vector<Slot>& block : blocks_) {
    if (index + static_cast<int32_t>(block.size()) <= start) {
      index += static_cast<int32_t>(block.size());
      continue;
    }
    // Only the block that contains start begins partway; for later ones the difference is negative
    // and the search begins at 0.
    for (size_t i = static_cast<size_t>(std::max(0, start - index)); i < block.size(); ++i)
      if (ListTextMatches(block[i].entry->text, text, length, exact)) return index + static_cast<int32_t>(i);
    index += static_cast<int32_t>(block.size());
  }
  index = 0;
  for (const std::vector<Slot>& block : blocks_) {
    for (size_t i = 0; i < block.size() && index < start; ++i, ++index)
      if (ListTextMatches(block[i].entry->text, text, length, exact)) return index;
    if (index >= start) break;
  }
  return -1;
}

LRESULT AnswerListAsk(ListEntries& entries, ListAsk ask, WPARAM wParam, LPARAM lParam) {
  const auto index = static_cast<int32_t>(wParam);
  switch (ask) {
    case ListAsk::kCount:
      return entries.Count();
    case ListAsk::kFindPrefix:
    case ListAsk::kFindExact:
      return entries.Find(index, reinterpret_cast<const char*>(lParam), ask == ListAsk::kFindExact);
    default:
      break;
  }
  // The remaining asks need an existing entry, unlike the count and the searches above, where an
  // index of -1 is meaningful.
  ListEntry* e = entries.At(index);
  if (!e) return -1;
  switch (ask) {
    case ListAsk::kText:
      // A null buffer copies nothing and still gets the length.
      if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), e->text.c_str(), e->text.size() + 1);
      return static_cast<LRESULT>(e->text.size());
    case ListAsk::kTextLength:
      return static_cast<LRESULT>(e->text.size());
    case ListAsk::kData:
      return static_cast<LRESULT>(e->data);
    case ListAsk::kSetData:
      e->data = static_cast<uint32_t>(lParam);
      return 0;
    default:
      return -1;
  }
}

void MeasureListFont(ListLook* look, HFONT font) {
  look->font = font;
  HDC dc = CreateCompatibleDC(0);
  // Without a context the new font is kept but the former measures stay.
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The zeroed metrics and the minimum of 1 keep the row height and width positive, so that
  // painting moves down with each row.
  look->rowHeight = std::max<int32_t>(1, tm.tmHeight);
  look->averageWidth = std::max<int32_t>(1, tm.tmAveCharWidth);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
}

namespace {

// The x of the first tab stop past `x` (pixels from the text's start).
int32_t ListNextTab(const ListLook& look, int32_t x) {
  const auto pixels = [&](int32_t units) { return units * look.averageWidth / 4; };
  if (look.tabStops.size() > 1) {
    // Takes the first stop in list order that lies past x, so the stops should ascend. Past the
    // last one the default spacing takes over: at average width 6, stops 20 and 40 lie at 30 and
    // 60 pixels, and x 70 moves on to 96.
    for (int32_t stop : look.tabStops)
      if (pixels(stop) > x) return pixels(stop);
  }
  // The minimum of 1 prevents a division by zero for a stop of zero. Text ending exactly on a stop
  // goes to the next: with spacing 48, x 48 gives 96.
  const int32_t spacing =
      std::max<int32_t>(1, pixels(look.tabStops.size() == 1 ? look.tabStops[0] : kListDefaultTabUnits));
  return (x / spacing + 1) * spacing;
}

void ListRowText(HDC dc, const ListLook& look, const std::string& text, int32_t left, int32_t top) {
  if (!look.useTabs || text.find('\t') == std::string::npos) {
    TextOutA(dc, left, top, text.c_str(), static_cast<int32_t>(text.size()));
    return;
  }
  // Positions count from the text's start, not from the window's edge, so the margin does not
  // shift the stops. Each piece is drawn, measured, and then x jumps to the next stop.
  int32_t x = 0;
  size_t from = 0;
  for (;;) {
    const size_t tab = text.find('\t', from);
    const size_t end = tab == std::string::npos ? text.size() : tab;
    const auto length = static_cast<int32_t>(end - from);
    TextOutA(dc, left + x, top, text.c_str() + from, length);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text.c_str() + from, length, &extent);
    x += extent.cx;
    if (tab == std::string::npos) return;
    x = ListNextTab(look, x);
    from = tab + 1;
  }
}

}  // namespace

void PaintListRows(HDC dc, const ListEntries& entries, const ListLook& look, const RECT& area, int32_t first,
                   int32_t lit, int32_t framed, bool enabled, HBRUSH background) {
  FillRect(dc, &area, background);
  HGDIOBJ oldFont =
      SelectObject(dc, look.font ? static_cast<HGDIOBJ>(look.font) : GetStockObject(SYSTEM_FONT));
  // Text must not paint its own background, or it would cover the highlight and the parent's
  // brush.
  SetBkMode(dc, TRANSPARENT);
  const COLORREF textColour = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  int32_t top = area.top;
  // A last row that fits only partly is drawn too: 100 pixels with rows of 16 show seven, the last
  // filled for 4 pixels. Going up by one index lets Locate answer from its cache.
  for (int32_t i = std::max(0, first); i < entries.Count() && top < area.bottom; ++i, top += look.rowHeight) {
    const ListEntry* entry = entries.At(i);
    const RECT row{area.left, top, area.right, std::min(area.bottom, top + look.rowHeight)};
    if (i == lit) {
      FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, textColour);
    }
    ListRowText(dc, look, entry->text, area.left + kListTextMargin, top);
  }
  // Drawn after the rows so that their fills do not cover it. A negative `framed` means no frame.
  // It is not compared with the count, so an empty list can still show a frame on its first row.
  if (framed >= first && framed >= 0) {
    const int32_t frameTop = area.top + (framed - first) * look.rowHeight;
    if (frameTop < area.bottom) {
      HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ oldPen = SelectObject(dc, dots);
      // Rectangle fills its inside with the current brush; the null brush leaves the row's text
      // visible.
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, area.left, frameTop, area.right, std::min(area.bottom, frameTop + look.rowHeight));
      SelectObject(dc, oldBrush);
      // The pen must be out of the context before it is deleted.
      SelectObject(dc, oldPen);
      DeleteObject(dots);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace platform
