// What the "LISTBOX" and "COMBOBOX" controls share: their entries, kept in
// blocks so that an insertion moves one block rather than the whole list,
// the sorting order, the searches, and the drawing of visible rows.
// Inside the platform library only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Gdi.h"
#include "platform/win/User.h"

namespace platform {

struct ListEntry {
  std::string text;
  uint32_t data = 0;
};

// The entries of one control, addressed by index.
class ListEntries {
 public:
  int32_t Count() const { return count_; }
  // The entry at an index, null outside 0 .. Count() - 1.
  ListEntry* At(int32_t index);
  const ListEntry* At(int32_t index) const;
  // Inserts before `index` (-1 or Count(): at the end); answers the index,
  // -1 for an index past the end.
  int32_t Insert(int32_t index, const char* text);
  // Inserts after the last entry that does not sort after the text
  // (ListTextOrder); answers its index.
  int32_t InsertSorted(const char* text);
  bool Erase(int32_t index);
  void Clear();
  // The first entry after `after` (-1: from the first), searching round to
  // the start, whose text begins with (or, exact, equals) the text with
  // letters compared without case; -1 for none.
  int32_t Find(int32_t after, const char* text, bool exact) const;

 private:
  struct Place {
    size_t block;
    size_t offset;
  };
  Place Locate(int32_t index) const;
  void SplitIfFull(size_t block);

  std::vector<std::vector<ListEntry>> blocks_;
  int32_t count_ = 0;
};

// The sorting order of sorted lists: bytes compared with the letters of
// both cases (ASCII and the Latin-1 range of code page 1252) taken alike.
// Negative, zero or positive as strcmp.
int32_t ListTextOrder(const char* a, const char* b);

// How rows are drawn: the font, the row height and the tab stops.
struct ListLook {
  HFONT font = 0;
  int32_t rowHeight = 12;
  int32_t averageWidth = 6;          // the font's average advance
  bool useTabs = false;              // LBS_USETABSTOPS
  std::vector<int32_t> tabStops;     // in dialog units (4 to the average advance); none: every 32
};
// Measures the font (the system font for 0): row height and average width.
void MeasureListFont(ListLook* look, HFONT font);
// Draws rows `first` onwards of the entries into `area` (client
// coordinates), one row of rowHeight each, until the area is full: the
// background brush behind them, the row `lit` in COLOR_HIGHLIGHT with
// COLOR_HIGHLIGHTTEXT, a dotted frame around row `framed` (-1 none), text
// in COLOR_WINDOWTEXT (COLOR_GRAYTEXT when `enabled` is false).
void PaintListRows(HDC dc, const ListEntries& entries, const ListLook& look, const RECT& area, int32_t first,
                   int32_t lit, int32_t framed, bool enabled, HBRUSH background);

// Per-window state of a control class, kept apart from the window tree.
template <typename State>
class ListStates {
 public:
  std::shared_ptr<State> Of(HWND window) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = byWindow_.find(window);
    return it == byWindow_.end() ? nullptr : it->second;
  }
  void Set(HWND window, std::shared_ptr<State> state) {
    std::lock_guard<std::mutex> g(lock_);
    byWindow_[window] = std::move(state);
  }
  void Drop(HWND window) {
    std::lock_guard<std::mutex> g(lock_);
    byWindow_.erase(window);
  }

 private:
  std::mutex lock_;
  std::map<HWND, std::shared_ptr<State>> byWindow_;
};

// The signed client point of a mouse message's lParam.
inline POINT ListPointOf(LPARAM lParam) {
  return POINT{static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// Filled in by ListBox.cpp and ComboBox.cpp for the driver's read-back
// (ListBox.h): each answers false for a window not of its class.
struct ListControlShown;
bool ReadListBoxShown(HWND window, ListControlShown* out);
bool ReadComboBoxShown(HWND window, ListControlShown* out);

}  // namespace platform
