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
#include "platform/win/WindowMessages.h"

namespace platform {

struct ListEntry {
  std::string text;
  uint32_t data = 0;
};

// The entries of one control, addressed by index. Each entry lives on its
// own; the blocks hold pointers, so an insertion moves at most a block of
// pointers.
class ListEntries {
 public:
  ListEntries() = default;
  ListEntries(const ListEntries&) = delete;
  ListEntries& operator=(const ListEntries&) = delete;
  ~ListEntries() { Clear(); }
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
  // A block's slot: the entry, and the first eight bytes of its text with
  // the letters folded, big-endian, so that most comparisons of a sorted
  // insertion are decided without reading the entry itself.
  struct Slot {
    uint64_t key;
    ListEntry* entry;
  };
  Place Locate(int32_t index) const;
  void InsertAt(Place place, const char* text);

  std::vector<std::vector<Slot>> blocks_;
  int32_t count_ = 0;
  // The block last found and the index of its first entry, so that the
  // entry just inserted (its data set next) or the rows drawn one after
  // another are found without walking the blocks; -1 when unknown.
  mutable int32_t cacheBlock_ = -1;
  mutable int32_t cacheStart_ = 0;
};

// The questions about entries that the list box and the combo box answer
// alike (LB_ and CB_ messages of the same name): the text (copied whole,
// with its zero, to lParam), its length, the data, setting the data (0),
// the count, and the searches (wParam the entry to start after, lParam
// the text). -1 (LB_ERR, CB_ERR) for an entry that is not there.
enum class ListAsk { kText, kTextLength, kData, kSetData, kCount, kFindPrefix, kFindExact };
LRESULT AnswerListAsk(ListEntries& entries, ListAsk ask, WPARAM wParam, LPARAM lParam);

// The sorting order of sorted lists: bytes compared with the letters of
// both cases (ASCII and the Latin-1 range of code page 1252) taken alike.
// Negative, zero or positive as strcmp.
int32_t ListTextOrder(const char* a, const char* b);

// How rows are drawn: the font, the row height and the tab stops.
struct ListLook {
  HFONT font = 0;
  int32_t rowHeight = 12;
  int32_t averageWidth = 6;       // the font's average advance
  bool useTabs = false;           // LBS_USETABSTOPS
  std::vector<int32_t> tabStops;  // in dialog units (4 to the average advance); none: every 32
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

// A press handed to a control twice in a row: the framework's subclass
// passes a mouse message to the control's procedure itself and then lets
// it through as well. A real press never comes twice alike without its
// release between (the second would be a double click), so the repeat is
// dropped. True for the repeat; releases clear the memory.
class ListPressRepeat {
 public:
  bool IsRepeat(uint32_t message, LPARAM lParam) {
    const bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
                       message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
    if (!press) {
      if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) last_ = 0;
      return false;
    }
    if (last_ == message && point_ == lParam) return true;
    last_ = message;
    point_ = lParam;
    return false;
  }

 private:
  uint32_t last_ = 0;
  LPARAM point_ = 0;
};

// Filled in by ListBox.cpp and ComboBox.cpp for the driver's read-back
// (ListBox.h): each answers false for a window not of its class.
struct ListControlShown;
bool ReadListBoxShown(HWND window, ListControlShown* out);
bool ReadComboBoxShown(HWND window, ListControlShown* out);

}  // namespace platform
