// The entries, order, searches and row drawing of the list controls
// (ListEntries.h).
#include "platform/win/ListEntries.h"

#include <algorithm>
#include <cstring>

#include "platform/win/WindowTree.h"

namespace platform {
namespace {

// A block splits in two when it reaches this many entries.
constexpr size_t kListBlockMax = 256;
constexpr int32_t kListTextMargin = 2;
constexpr int32_t kListDefaultTabUnits = 32;

// The letters of both cases alike: ASCII, and the Latin-1 letters of code
// page 1252 (0xC0 to 0xDE but the multiplication sign).
uint8_t ListFold(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 32);
  return c;
}

// Whether `text` begins with `prefix` (exact: equals it), case not counting.
bool ListTextMatches(const std::string& text, const char* prefix, size_t prefixLength, bool exact) {
  if (text.size() < prefixLength || (exact && text.size() != prefixLength)) return false;
  for (size_t i = 0; i < prefixLength; ++i)
    if (ListFold(static_cast<uint8_t>(text[i])) != ListFold(static_cast<uint8_t>(prefix[i]))) return false;
  return true;
}

}  // namespace

int32_t ListTextOrder(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const uint8_t x = ListFold(static_cast<uint8_t>(*a)), y = ListFold(static_cast<uint8_t>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

ListEntries::Place ListEntries::Locate(int32_t index) const {
  size_t left = static_cast<size_t>(index);
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (left < blocks_[b].size()) return Place{b, left};
    left -= blocks_[b].size();
  }
  return Place{blocks_.size(), 0};
}

ListEntry* ListEntries::At(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  const Place p = Locate(index);
  return &blocks_[p.block][p.offset];
}

const ListEntry* ListEntries::At(int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  const Place p = Locate(index);
  return &blocks_[p.block][p.offset];
}

void ListEntries::SplitIfFull(size_t block) {
  std::vector<ListEntry>& full = blocks_[block];
  if (full.size() < kListBlockMax) return;
  const auto half = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
  std::vector<ListEntry> upper(std::make_move_iterator(half), std::make_move_iterator(full.end()));
  full.erase(half, full.end());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
}

int32_t ListEntries::Insert(int32_t index, const char* text) {
  if (index < 0) index = count_;
  if (index > count_) return -1;
  ListEntry entry{text ? text : "", 0};
  if (blocks_.empty()) blocks_.emplace_back();
  Place p = Locate(index);
  if (p.block == blocks_.size()) p = Place{blocks_.size() - 1, blocks_.back().size()};  // the end
  std::vector<ListEntry>& block = blocks_[p.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(p.offset), std::move(entry));
  ++count_;
  SplitIfFull(p.block);
  return index;
}

int32_t ListEntries::InsertSorted(const char* text) {
  if (!text) text = "";
  // The first block whose last entry sorts after the text, then the first
  // entry in it that does: the text goes before that one.
  int32_t before = 0;
  size_t b = 0;
  for (; b < blocks_.size(); ++b) {
    if (!blocks_[b].empty() && ListTextOrder(blocks_[b].back().text.c_str(), text) > 0) break;
    before += static_cast<int32_t>(blocks_[b].size());
  }
  if (b == blocks_.size()) return Insert(count_, text);
  const std::vector<ListEntry>& block = blocks_[b];
  const auto at = std::upper_bound(block.begin(), block.end(), text, [](const char* t, const ListEntry& e) {
    return ListTextOrder(t, e.text.c_str()) < 0;
  });
  return Insert(before + static_cast<int32_t>(at - block.begin()), text);
}

bool ListEntries::Erase(int32_t index) {
  if (index < 0 || index >= count_) return false;
  const Place p = Locate(index);
  std::vector<ListEntry>& block = blocks_[p.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(p.offset));
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block));
  --count_;
  return true;
}

void ListEntries::Clear() {
  blocks_.clear();
  count_ = 0;
}

int32_t ListEntries::Find(int32_t after, const char* text, bool exact) const {
  if (!text || count_ == 0) return -1;
  const size_t length = std::strlen(text);
  const int32_t start = after < 0 || after >= count_ ? 0 : after + 1;
  // From start to the end, then from the first up to start.
  int32_t index = 0;
  for (const std::vector<ListEntry>& block : blocks_) {
    if (index + static_cast<int32_t>(block.size()) <= start) {
      index += static_cast<int32_t>(block.size());
      continue;
    }
    for (size_t i = static_cast<size_t>(std::max(0, start - index)); i < block.size(); ++i)
      if (ListTextMatches(block[i].text, text, length, exact)) return index + static_cast<int32_t>(i);
    index += static_cast<int32_t>(block.size());
  }
  index = 0;
  for (const std::vector<ListEntry>& block : blocks_) {
    for (size_t i = 0; i < block.size() && index < start; ++i, ++index)
      if (ListTextMatches(block[i].text, text, length, exact)) return index;
    if (index >= start) break;
  }
  return -1;
}

void MeasureListFont(ListLook* look, HFONT font) {
  look->font = font;
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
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
    for (int32_t stop : look.tabStops)
      if (pixels(stop) > x) return pixels(stop);
  }
  const int32_t spacing =
      std::max<int32_t>(1, pixels(look.tabStops.size() == 1 ? look.tabStops[0] : kListDefaultTabUnits));
  return (x / spacing + 1) * spacing;
}

void ListRowText(HDC dc, const ListLook& look, const std::string& text, int32_t left, int32_t top) {
  if (!look.useTabs || text.find('\t') == std::string::npos) {
    TextOutA(dc, left, top, text.c_str(), static_cast<int32_t>(text.size()));
    return;
  }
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
  HGDIOBJ oldFont = SelectObject(dc, look.font ? static_cast<HGDIOBJ>(look.font) : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  const COLORREF textColour = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  int32_t top = area.top;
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
  if (framed >= first && framed >= 0) {
    const int32_t frameTop = area.top + (framed - first) * look.rowHeight;
    if (frameTop < area.bottom) {
      HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ oldPen = SelectObject(dc, dots);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, area.left, frameTop, area.right, std::min(area.bottom, frameTop + look.rowHeight));
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(dots);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace platform
