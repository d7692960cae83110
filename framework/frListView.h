// frListView ('slvw'): a view of a selection list (frSelect), one row per
// entry showing the entry's object name, part kind and part index as the
// options ask. Rows are selected by clicks (Ctrl or Shift toggle in
// multi-selection mode) and kept in bit 0 of the entries' flags; a double
// click opens a row; an in-place editor can be placed over a row. The
// owner fills the list (Rows()) and reacts to the notifications.
//
// Speed: the view caches its shown rows and their tops (rebuilt when the
// list's shape changes, see frSelect.h, or the font does), so that drawing,
// hit tests and scrolling cost per visible row. Drawing coordinates are
// banded as the grid's and the tree's are: content y less a multiple of
// 16384 at or above the view's top, so that no coordinate handed to the
// 16-bit device leaves its range; DrawRow gets its rectangle in the
// context's coordinates, GetRowRect and hit records speak content ones.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/kernel/frEvent.h"
#include "frame/frSelect.h"
#include "framework/frWidget.h"

class frEdit;
struct osDevice;

constexpr UINT32 kTagSlvw = MakeTag("slvw");  // frListView

// Option bits.
constexpr INT32 kListLines = 0x01;         // a grey line under each row
constexpr INT32 kListShowName = 0x02;      // the object's name
constexpr INT32 kListShowKind = 0x04;      // the part kind's name
constexpr INT32 kListShowIndex = 0x08;     // the part index
constexpr INT32 kListNotifySelect = 0x10;  // notify the owner when the selection changes
constexpr INT32 kListNotifyOpen = 0x20;    // notify the owner when a row is opened
constexpr INT32 kListMultiSelect = 0x40;   // several rows may be selected
constexpr INT32 kListFreeToggle = 0x80;    // with 0x40: Ctrl or Shift not needed to toggle
constexpr INT32 kListDefaultOptions = 0x5F;
constexpr INT32 kListInWindowOptions = 0x50;

// Row selection: bit 0 of the entry's flags.
constexpr INT32 kRowSelected = 0x1;

// The hit record of a point over the view.
struct frListHit {
  frSelect* row;
  INT32 hit;      // 1 when a row was hit
  INT32 part;     // set by HitRow (0 for the base view)
  frRect rect;    // the row's rectangle, content coordinates
  frPoint point;  // content coordinates
  frEvent event;
};

class frListView : public frWidget {
 public:
  // A view with its own child pane, options 0x5F.
  frListView(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // The view as the content of an existing window, options 0x50
  // (frListViewInWindow).
  explicit frListView(frLink* parent);
  // Deletes the selection list; an open editor goes with the children.
  ~frListView() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  void Draw() override;
  using frWidget::SetFont;
  // Clears the cached line height and baseline offset, then sets the font.
  void SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) override;

  // Operation table after frWidget's, in order.
  /* 1 */ virtual INT32 GetContentWidth();
  /* 2 */ virtual INT32 GetRowHeight(osDevice* context, frSelect* row);
  /* 3 */ virtual INT32 GetLineHeight(osDevice* context);
  /* 4 */ virtual void DrawRow(osDevice* context, frSelect* row, const frRect& r);
  /* 5 */ virtual BOOL HitRow(osDevice* context, frListHit* hit);
  /* 6 */ virtual void DeselectAll();
  /* 7 */ virtual void ClickRow(frListHit* hit);
  /* 8 */ virtual void ReleaseRow(frListHit* hit);
  /* 9 */ virtual void OpenRow(frListHit* hit);
  /* 10 */ virtual void ShowRowTip(frListHit* hit);
  /* 11 */ virtual BOOL IsSelected(frSelect* row);
  /* 12 */ virtual void EditLabel(frSelect* row, const frRect& r, const CHAR* text);
  /* 13 */ virtual BOOL EndLabelEdit(BOOL cancel);
  /* 14 */ virtual void EditPrevious();
  /* 15 */ virtual void EditNext();
  /* 16 */ virtual void SetRowSelected(frSelect* row, BOOL on);

  // The row's rectangle in content coordinates; false when it is not shown.
  BOOL GetRowRect(frSelect* row, frRect* out);
  // Repaints the row's rectangle from x = 0.
  void RedrawRow(frSelect* row);
  void ScrollToRow(frSelect* row);
  // The row whose entry has exactly the entry's object, kind and index.
  frSelect* FindRow(const SelectKey& entry);
  frSelect* GetFirstSelected();
  INT32 CountSelected();
  frSelect* GetSingleSelection();
  // On the row and every row after it.
  void ClearFlags(frSelect* row, INT32 bits);
  void SetFlags(frSelect* row, INT32 bits);
  // Fills the hit record for hit->point (content coordinates).
  void HitTest(frListHit* hit);
  // The text DrawRow writes for the row, as the options ask.
  std::string RowText(frSelect* row);
  // The sum of the shown rows' heights.
  INT32 GetContentHeight();
  INT32 GetViewHeight();

  // The list the view shows (its head node).
  frSelect* Rows() const { return rows; }

  // Fields after the widget's, in order.
  frSelect* rows = nullptr;  // owned head node
  INT32 options = kListDefaultOptions;
  INT32 lineHeight = 0;  // 0: not measured yet
  INT32 baselineOffset = 0;
  frEdit* editor = nullptr;
  frSelect* editedRow = nullptr;

 private:
  void InitView(INT32 viewOptions);
  // The shown rows and their tops, rebuilt when the list's shape changed.
  void CacheRefresh(osDevice* context);
  // The index of the shown row containing content y, or -1.
  INT32 CacheRowAt(INT32 y);
  INT32 CacheIndexOf(frSelect* row);
  void InvalidateContent(INT32 top, INT32 bottom);

  std::vector<frSelect*> shown_;
  std::vector<INT32> tops_;  // tops_[i] the top of shown_[i]; one more: the content height
  std::unordered_map<frSelect*, INT32> positions_;  // shown row -> its place in shown_
  UINT32 cacheChanges_ = 0;
  BOOL cacheValid_ = FALSE;
  UINT32 editedSerial_ = 0;
};

// The view as the content of an existing window.
frListView* frListViewInWindow(frLink* parent);
