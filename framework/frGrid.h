// frGrid ('Grid'): a control that shows a list of objects as equal cells in
// rows, as many columns as fit its width. It handles the selection (single,
// Shift range, Ctrl toggle), the arrow keys, scrolling, an in-place text
// editor and the drag-and-drop events that reach it; it draws no cell
// content itself: subclasses draw each cell (DrawCell) and react to clicks,
// opening, tips and drops through the operations below.
//
// Speed: the grid keeps an index of its entries by position, rebuilt when
// the list changes (AddEntry, AppendEntry, RemoveEntry, Clear), so that
// EntryAt, IndexOf, EntryAtCell, drawing, hit tests, keys and scrolling
// cost per visible cell, not per entry. Selecting or deselecting many cells
// invalidates the visible part of their union once.
//
// Drawing coordinates: the drawing context draws in content coordinates
// less a band, a multiple of 16384 pixels at or above the view's top, so
// that no coordinate handed to the 16-bit device leaves its range however
// tall the grid; DrawCell gets its rectangle in the context's coordinates,
// everything else (GetCellRect, hit records) speaks content coordinates.
#pragma once

#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frGridEntry.h"
#include "framework/frWidget.h"

class frEdit;
struct osDevice;

constexpr UINT32 kTagGrid = MakeTag("Grid");  // frGrid

// Option bits (5 at construction).
constexpr INT32 kGridNotifySelect = 0x1;  // notify the owner when the selection changes
constexpr INT32 kGridNotifyOpen = 0x2;    // notify the owner when an entry is opened
constexpr INT32 kGridMultiSelect = 0x4;   // several entries may be selected
constexpr INT32 kGridFreeSelect = 0x8;    // with 0x4: Shift and Ctrl are not needed to keep a selection
constexpr INT32 kGridDefaultOptions = 5;

constexpr INT32 kGridDefaultCell = 20;
constexpr INT32 kGridDefaultMargin = 4;

// The hit record of a point over the grid, and the press record of the last
// press on an entry.
struct frGridHit {
  frGridEntry* entry;
  INT32 hit;      // 1 when an entry was hit
  INT32 part;     // set by HitCell (0 for the base grid)
  frRect cell;    // content coordinates
  frPoint point;  // content coordinates; for a drag, the offset from the cell's top-left corner
  frEvent event;
};

class frGrid : public frWidget {
 public:
  // A grid with its own child pane: options 5, cells 20 by 20, margin 4,
  // repaint counter 1, no entries.
  frGrid(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // The same as the content of an existing window (frGridInWindow).
  explicit frGrid(frLink* parent);
  // Deletes all entries; an open editor goes with the window's children.
  ~frGrid() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  void Draw() override;

  // Operation table after frWidget's, in order.
  /* 1 */ virtual void DrawCell(osDevice* context, frGridEntry* entry, const frRect& cell);
  /* 2 */ virtual BOOL HitCell(osDevice* context, frGridHit* hit);
  /* 3 */ virtual void DeselectAll();
  /* 4 */ virtual void ClickEntry(frGridHit* hit);
  /* 5 */ virtual void SelectOnRelease(frGridHit* hit);
  /* 6 */ virtual void OpenEntry(frGridHit* hit);
  /* 7 */ virtual void BeginDragEntry(frGridHit* press);
  /* 8 */ virtual void ShowEntryTip(frGridHit* hit);
  /* 9 */ virtual void DragOverGrid(frGridHit* hit, void* dragData);
  /* 10 */ virtual void DropOnGrid(frGridHit* hit, void* dragData);
  /* 11 */ virtual void DragExitGrid(void* dragData);
  /* 12 */ virtual BOOL IsSelected(frGridEntry* entry);
  /* 13 */ virtual void SetSelected(frGridEntry* entry, BOOL toggle, BOOL keep);
  /* 14 */ virtual void SelectRange(frGridEntry* entry, frGridEntry* anchor);
  /* 15 */ virtual void EditLabel(frGridEntry* entry, const frRect& r, const CHAR* text);
  /* 16 */ virtual BOOL EndLabelEdit(BOOL cancel);
  /* 17 */ virtual void EditPrevious();
  /* 18 */ virtual void EditNext();
  /* 19 */ virtual void RedrawEntry(frGridEntry* entry);
  /* 20 */ virtual void ScrollToEntry(frGridEntry* entry);
  /* 21 */ virtual void ContextClick(frEvent* event);

  // List operations; each repaints while the repaint counter is positive.
  void AddEntry(frGridEntry* entry);     // at the front
  void AppendEntry(frGridEntry* entry);  // at the end
  void RemoveEntry(frGridEntry* entry);  // unlinks and deletes
  void Clear();                          // deletes all

  // Queries.
  INT32 GetCount();
  INT32 IndexOf(frGridEntry* entry);  // -1 when absent
  frGridEntry* EntryAt(INT32 n);      // the first for n <= 0, none past the end
  frGridEntry* EntryAtCell(INT32 row, INT32 column);
  frGridEntry* FindEntry(void* object);
  frGridEntry* GetFirstSelected();
  INT32 CountSelected();
  frGridEntry* GetSingleSelection();
  void ClearFlags(INT32 bits);
  void SetFlags(INT32 bits);

  // Geometry (content coordinates).
  INT32 GetColumns();
  INT32 GetContentHeight();
  frRect GetCellRect(INT32 index);
  frRect GetEntryRect(frGridEntry* entry);
  void SetCellSize(INT32 width, INT32 height);
  INT32 GetDropIndex(frGridHit* hit);

  // Fills the hit record for hit->point (content coordinates); the event
  // type in hit->event decides the drop rule.
  void HitTest(frGridHit* hit);

  // The selection list: the grid keeps the entries it saw selected (by
  // SetSelected, SelectRange, RedrawEntry of a selected entry, and by
  // adding a selected entry), so that finding and clearing the selection
  // costs per selected entry; SetFlags and ClearFlags of bit 0 make it walk
  // the entries afresh. An entry selected by hand is reported with
  // RedrawEntry. The selected entries, in no particular order.
  void SelectedEntries(std::vector<frGridEntry*>* out);
  void NoteSelected(frGridEntry* entry);

  // The view's height and width (the local rectangle).
  INT32 GetViewHeight();
  INT32 GetViewWidth();

  frGridEntry* FirstEntry() const { return firstEntry; }

  // Fields after the widget's, in order.
  frGridEntry* firstEntry = nullptr;  // owned, display order
  INT32 options = kGridDefaultOptions;
  INT32 cellWidth = kGridDefaultCell;
  INT32 cellHeight = kGridDefaultCell;
  INT32 repaintCounter = 1;
  INT32 margin = kGridDefaultMargin;
  frEdit* editor = nullptr;
  frGridEntry* editedEntry = nullptr;
  frGridHit press{};
  frGridEntry* anchor = nullptr;

 private:
  // The position index: every entry in display order.
  void IndexDrop() { indexValid_ = FALSE; }
  void IndexRefresh();
  // Brings the content size up to date as drawing does.
  void UpdateContentSize();
  void InvalidateContent(const frRect& r);
  // Gathers the repaints of many cells into one invalidation of the rows
  // they span, from BatchBegin to the outermost BatchEnd.
  void BatchBegin();
  void BatchEnd();
  // Deletes every entry; the lists become empty.
  void DeleteEntries();
  // Clears whatever remembers the entry before it leaves the list.
  void ForgetEntry(frGridEntry* entry);

  std::vector<frGridEntry*> index_;
  BOOL indexValid_ = FALSE;
  INT32 batchDepth_ = 0;
  INT32 batchFirst_ = -1;  // the first and last positions repainted meanwhile
  INT32 batchLast_ = -1;
  std::vector<frGridEntry*> selected_;
  BOOL selectionValid_ = TRUE;
};

// The grid as the content of an existing window (no platform window of its
// own).
frGrid* frGridInWindow(frLink* parent);
