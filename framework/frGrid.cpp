// The grid control: construction, the entry list and its position index,
// queries, geometry, hit testing, drawing, selection, scrolling to an entry
// and repainting cells.
#include "framework/frGrid.h"

#include <algorithm>
#include <cstdint>

#include "core/render/GdiDrawDevice.h"
#include "framework/frCellEditor.h"
#include "framework/frEdit.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/ClipBoxes.h"

namespace {

// Drawing moves the viewport by whole bands so that no coordinate handed to
// the device leaves 16 bits.
constexpr INT32 kGridBand = 16384;

}  // namespace

frGrid::frGrid(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWidget(parent, bounds, windowFlags) {}

frGrid::frGrid(frLink* parent) : frWidget(parent) {}

frGrid* frGridInWindow(frLink* parent) { return new frGrid(parent); }

frGrid::~frGrid() {
  // An open editor is a child window: it goes with the window's children.
  editor = nullptr;
  // These point into the entry list, so they are dropped before DeleteEntries destroys the
  // entries.
  editedEntry = nullptr;
  anchor = nullptr;
  press = frGridHit{};
  DeleteEntries();
}

// Leaves an empty list whose index and selection list both count as valid, so the next query
// rebuilds nothing. Callers clear anchor, press and editedEntry first, since they are not touched
// here.
void frGrid::DeleteEntries() {
  for (frGridEntry* e = firstEntry; e;) {
    // Read before Destroy, after which the entry's links can no longer be used.
    frGridEntry* next = e->next;
    e->Destroy(1);
    e = next;
  }
  firstEntry = nullptr;
  index_.clear();
  indexValid_ = TRUE;
  selected_.clear();
  selectionValid_ = TRUE;
}

UINT32 frGrid::GetTag() { return kTagGrid; }

BOOL frGrid::IsKindOf(UINT32 tag) { return tag == kTagGrid || frWidget::IsKindOf(tag); }

// ---------------------------------------------------------------------------
// The position index and the selection list

void frGrid::IndexRefresh() {
  // List changes only mark the index stale, and the first query afterwards rebuilds it in one
  // walk. Code that reads index_ directly must first call this or a method that does, such as
  // GetCount or IndexOf.
  if (indexValid_) return;
  index_.clear();
  for (frGridEntry* e = firstEntry; e; e = e->next) {
    // Must match the entry's slot in index_, because IndexOf compares the two.
    e->position_ = static_cast<INT32>(index_.size());
    index_.push_back(e);
  }
  indexValid_ = TRUE;
}

void frGrid::NoteSelected(frGridEntry* entry) {
  // noted_ mirrors membership in selected_, so an entry is listed once without a search.
  if (!entry || entry->noted_) return;
  entry->noted_ = TRUE;
  selected_.push_back(entry);
}

void frGrid::SelectedEntries(std::vector<frGridEntry*>* out) {
  // The entries' flags decide and selected_ only caches them. A flag set by hand shows up here
  // once the entry has passed through NoteSelected or RedrawEntry, or after selectionValid_ is
  // cleared. The order is that of noting, or list order after a rebuild.
  if (!selectionValid_) {
    // Without this reset NoteSelected would skip the entries that were listed before.
    for (frGridEntry* e : selected_) e->noted_ = FALSE;
    selected_.clear();
    for (frGridEntry* e = firstEntry; e; e = e->next)
      if (e->flags & kGridEntrySelected) NoteSelected(e);
    selectionValid_ = TRUE;
  } else {
    // Entries deselected by hand since leave the list.
    size_t kept = 0;
    // Compacts in place: of A, B and C with B deselected, A and C end up in slots 0 and 1 and the
    // list shrinks to 2.
    for (frGridEntry* e : selected_) {
      if (e->flags & kGridEntrySelected)
        selected_[kept++] = e;
      else
        e->noted_ = FALSE;
    }
    selected_.resize(kept);
  }
  // The caller gets a copy, so it can change the selection while walking it.
  if (out) *out = selected_;
}

void frGrid::ForgetEntry(frGridEntry* entry) {
  if (entry == anchor) anchor = nullptr;
  if (entry == press.entry) press = frGridHit{};
  // The edit ends while the entry is still linked and alive.
  if (entry == editedEntry) EndLabelEdit(TRUE);
  if (entry->noted_) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), entry), selected_.end());
    entry->noted_ = FALSE;
  }
}

// ---------------------------------------------------------------------------
// List operations

void frGrid::AddEntry(frGridEntry* entry) {
  if (!entry) return;
  entry->prev = nullptr;
  entry->next = firstEntry;
  if (firstEntry) firstEntry->prev = entry;
  firstEntry = entry;
  // A new first entry moves the others up by one position; marking the index stale lets many such
  // insertions share a single rebuild.
  indexValid_ = FALSE;
  if (entry->flags & kGridEntrySelected) NoteSelected(entry);
  if (repaintCounter > 0) Refresh();
}

void frGrid::AppendEntry(frGridEntry* entry) {
  if (!entry) return;
  // The refreshed index supplies the last entry without walking the list, so a run of appends
  // stays cheap.
  IndexRefresh();
  frGridEntry* last = index_.empty() ? nullptr : index_.back();
  entry->prev = last;
  entry->next = nullptr;
  if (last)
    last->next = entry;
  else
    firstEntry = entry;
  // The index stays valid: the entry takes the next position.
  entry->position_ = static_cast<INT32>(index_.size());
  index_.push_back(entry);
  if (entry->flags & kGridEntrySelected) NoteSelected(entry);
  if (repaintCounter > 0) Refresh();
}

void frGrid::RemoveEntry(frGridEntry* entry) {
  // An entry that is not in this grid is ignored, as unlinking it would disturb links that belong
  // elsewhere.
  if (!entry || IndexOf(entry) < 0) return;
  // The anchor, the press record and the edited entry must not outlive it.
  ForgetEntry(entry);
  if (entry->prev) entry->prev->next = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  if (entry == firstEntry) firstEntry = entry->next;
  // Taking out the last entry moves no other. Of five entries, removing position 4 leaves 0 to 3
  // correct, while removing position 1 leaves the later ones one too high and needs a rebuild.
  if (indexValid_ && !index_.empty() && index_.back() == entry)
    index_.pop_back();
  else
    indexValid_ = FALSE;
  entry->prev = entry->next = nullptr;
  entry->Destroy(1);
  if (repaintCounter > 0) Refresh();
}

void frGrid::Clear() {
  // Ended before DeleteEntries, while the edited entry still exists.
  if (editor) EndLabelEdit(TRUE);
  editedEntry = nullptr;
  anchor = nullptr;
  press = frGridHit{};
  DeleteEntries();
  if (repaintCounter > 0) Refresh();
}

// ---------------------------------------------------------------------------
// Queries

INT32 frGrid::GetCount() {
  IndexRefresh();
  return static_cast<INT32>(index_.size());
}

INT32 frGrid::IndexOf(frGridEntry* entry) {
  // Finds the position without a search. The stored position_ is only a claim: the slot it names
  // must hold this very entry, which turns away entries that were never added here.
  if (!entry) return -1;
  IndexRefresh();
  const INT32 at = entry->position_;
  if (at < 0 || at >= static_cast<INT32>(index_.size()) || index_[static_cast<size_t>(at)] != entry)
    return -1;
  return at;
}

frGridEntry* frGrid::EntryAt(INT32 n) {
  // Zero and negative positions both give the first entry, or null in an empty grid, so a caller
  // for whom a negative position means nothing must test it beforehand, as HitTest does.
  if (n <= 0) return firstEntry;
  IndexRefresh();
  if (n >= static_cast<INT32>(index_.size())) return nullptr;
  return index_[static_cast<size_t>(n)];
}

frGridEntry* frGrid::EntryAtCell(INT32 row, INT32 column) {
  const INT32 columns = GetColumns();
  // A column past the last would otherwise wrap into the next row. With 4 columns, row 2 and
  // column 1 give position 2 * 4 + 1 = 9.
  if (column >= columns) return nullptr;
  // Far rows past 32-bit positions reach nothing rather than wrap.
  const int64_t n = static_cast<int64_t>(column) + static_cast<int64_t>(row) * columns;
  if (n > INT32_MAX) return nullptr;
  return EntryAt(static_cast<INT32>(std::max<int64_t>(n, INT32_MIN)));
}

frGridEntry* frGrid::FindEntry(void* object) {
  for (frGridEntry* e = firstEntry; e; e = e->next)
    if (e->object == object) return e;
  return nullptr;
}

// Looks for the lowest position because the selection list is in the order of noting: with
// position 7 selected before position 2, the entry at 2 is returned.
frGridEntry* frGrid::GetFirstSelected() {
  std::vector<frGridEntry*> selected;
  SelectedEntries(&selected);
  frGridEntry* first = nullptr;
  INT32 firstAt = INT32_MAX;
  for (frGridEntry* e : selected) {
    const INT32 at = IndexOf(e);
    if (at >= 0 && at < firstAt) {
      first = e;
      firstAt = at;
    }
  }
  return first;
}

INT32 frGrid::CountSelected() {
  // Called for its effect on selected_: deselected entries leave it before the count is taken.
  SelectedEntries(nullptr);
  return static_cast<INT32>(selected_.size());
}

frGridEntry* frGrid::GetSingleSelection() {
  SelectedEntries(nullptr);
  return selected_.size() == 1 ? selected_.front() : nullptr;
}

void frGrid::ClearFlags(INT32 bits) {
  for (frGridEntry* e = firstEntry; e; e = e->next) e->flags &= ~bits;
  // The flags changed without selected_ or noted_ following, so the next SelectedEntries rebuilds
  // from the list. No repaint happens here; that is left to the caller.
  if (bits & kGridEntrySelected) selectionValid_ = FALSE;
}

void frGrid::SetFlags(INT32 bits) {
  for (frGridEntry* e = firstEntry; e; e = e->next) e->flags |= bits;
  if (bits & kGridEntrySelected) selectionValid_ = FALSE;
}

// ---------------------------------------------------------------------------
// Geometry

INT32 frGrid::GetViewWidth() { return GetLocalRect().right; }

INT32 frGrid::GetViewHeight() { return GetLocalRect().bottom; }

INT32 frGrid::GetColumns() {
  const INT32 width = std::max(cellWidth, 1);
  const INT32 columns = (GetViewWidth() - 2 * margin - frScrollBarWidth()) / width;
  // A view narrower than one cell still has one column, which keeps the divisions by the column
  // count valid.
  return std::max(columns, 1);
}

INT32 frGrid::GetContentHeight() {
  const INT32 columns = GetColumns();
  // Rounds up to whole rows: 10 entries in 4 columns give (10 + 3) / 4 = 3. The product is formed
  // in 64 bits and capped, so a huge list cannot overflow the height.
  const int64_t rows = (static_cast<int64_t>(GetCount()) + columns - 1) / columns;
  return static_cast<INT32>(std::min<int64_t>(rows * cellHeight, INT32_MAX));
}

frRect frGrid::GetCellRect(INT32 index) {
  // IndexOf's -1 lands here and becomes an empty rectangle. There is no upper check, so a position
  // past the end gives the cell it would occupy.
  if (index < 0) return frRect{0, 0, 0, 0};
  const INT32 columns = GetColumns();
  // The margin applies to the left only. With 4 columns, cells of 100 by 80 and a margin of 5,
  // position 6 is column 2 of row 1: left 205, top 80.
  const INT32 left = margin + (index % columns) * cellWidth;
  const INT32 top = (index / columns) * cellHeight;
  return frRect{left, top, left + cellWidth, top + cellHeight};
}

frRect frGrid::GetEntryRect(frGridEntry* entry) { return GetCellRect(IndexOf(entry)); }

void frGrid::SetCellSize(INT32 width, INT32 height) {
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  if (width == cellWidth && height == cellHeight) return;
  cellWidth = width;
  cellHeight = height;
  // The content height is not updated here; Draw does that through UpdateContentSize.
  Refresh();
}

INT32 frGrid::GetDropIndex(frGridHit* hit) {
  if (!hit) return -1;
  const INT32 at = IndexOf(hit->entry);
  if (at < 0) return at;
  const frRect cell = GetCellRect(at);
  // The right half of a cell means after it: with cells 100 wide, a point 60 into cell 3 gives 4,
  // one 50 into it gives 3. The result can equal the count, which is the place behind the last
  // entry.
  return hit->point.x - cell.left > cellWidth / 2 ? at + 1 : at;
}

// ---------------------------------------------------------------------------
// Hit testing

BOOL frGrid::HitCell(osDevice*, frGridHit* hit) {
  if (hit) hit->part = 0;
  return TRUE;
}

void frGrid::HitTest(frGridHit* hit) {
  if (!hit) return;
  hit->entry = nullptr;
  hit->hit = 0;
  hit->part = 0;
  hit->cell = frRect{0, 0, 0, 0};
  const INT32 columns = GetColumns();
  const INT32 width = std::max(cellWidth, 1);
  const INT32 height = std::max(cellHeight, 1);
  // Points right of the last column count as that column: with 4 columns of 100 and a margin of 5,
  // x = 450 gives 445 / 100 = 4, cut to 3.
  const INT32 column = std::min((hit->point.x - margin) / width, columns - 1);
  const int64_t index64 = column + static_cast<int64_t>(columns) * (hit->point.y / height);
  const INT32 count = GetCount();
  // Clamped before the cast so that it fits 32 bits; -1 and count both stand for no cell.
  INT32 index = static_cast<INT32>(std::clamp<int64_t>(index64, -1, count));
  if (index >= count) {
    // A drag or drop below the last cell reaches the last entry.
    if (hit->event.type != frDROP && hit->event.type != frDROP_DRAG) return;
    // In an empty grid this gives -1, which the next test turns away.
    index = count - 1;
  }
  // A point left of the cells (a drag outside) hits nothing.
  if (index < 0) return;
  frGridEntry* entry = EntryAt(index);
  if (!entry) return;
  hit->entry = entry;
  hit->cell = GetCellRect(index);
  hit->hit = 1;
  osDevice* dc = GetDrawContext();
  // An override can refuse the cell by answering false, and the hit is then withdrawn. It is
  // called even when there is no drawing context, so it has to cope with null.
  if (!HitCell(dc, hit)) {
    hit->entry = nullptr;
    hit->hit = 0;
  }
  if (dc) ReleaseDrawContext(dc);
}

// ---------------------------------------------------------------------------
// Drawing

void frGrid::UpdateContentSize() {
  const INT32 height = GetContentHeight();
  // Sets the size only when the height differs, which lets Draw and ScrollToEntry call this each
  // time.
  if (height != contentHeight) SetContentSize(GetViewWidth(), height);
}

void frGrid::Draw() {
  UpdateContentSize();
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  const frPoint o = GetOrigin();
  const INT32 viewWidth = GetViewWidth();
  const INT32 viewHeight = GetViewHeight();
  // Content y less the band is what the device is given: the viewport moves
  // down by the band for the time of the drawing.
  const INT32 band = o.y >= 0 ? (o.y / kGridBand) * kGridBand : 0;
  // With an origin of 40000 the band is 2 * 16384 = 32768, so the visible top is handed to the
  // device as 7232.
  if (band) OffsetViewportOrgEx(dc->dc, 0, band, nullptr);
  // The device's fill includes the right and bottom edges, hence the - 1.
  const INT32 white[4] = {o.x, o.y - band, o.x + viewWidth - 1, o.y - band + viewHeight - 1};
  const ctColor whiteColor{255, 255, 255, 255};
  dc->vtbl->PaintRect(dc, white, &whiteColor);
  const INT32 columns = GetColumns();
  const INT32 height = std::max(cellHeight, 1);
  // The first row whose bottom is not above the visible top.
  const INT32 firstRow = std::max(0, o.y / height - (o.y % height == 0 ? 1 : 0));
  // Also refreshes index_, which the loop reads directly.
  const INT32 count = GetCount();
  // Rows are counted in 64 bits so that the top of a far row cannot overflow before the tests
  // below end the loop.
  for (int64_t row = firstRow;; ++row) {
    const int64_t top = row * height;
    if (top > static_cast<int64_t>(o.y) + viewHeight) break;
    const int64_t start = row * columns;
    if (start >= count) break;
    for (INT32 c = 0; c < columns && start + c < count; ++c) {
      const INT32 at = static_cast<INT32>(start + c);
      const INT32 left = margin + c * cellWidth;
      const INT32 y = static_cast<INT32>(top) - band;
      DrawCell(dc, index_[static_cast<size_t>(at)], frRect{left, y, left + cellWidth, y + cellHeight});
    }
  }
  // The shift is relative, so the opposite one restores the viewport before the context is given
  // back.
  if (band) OffsetViewportOrgEx(dc->dc, 0, -band, nullptr);
  ReleaseDrawContext(dc);
}

void frGrid::DrawCell(osDevice*, frGridEntry*, const frRect&) {}

// ---------------------------------------------------------------------------
// Repainting

void frGrid::InvalidateContent(const frRect& r) {
  osPlatformWindow* record = platformWindow;
  if (!record) return;
  INT32 area[4];
  frRectToInts(r, area);
  record->vtbl->Invalidate(record, area);
}

// Batches nest, and each needs its BatchEnd: until the outermost one ends, RedrawEntry only
// collects positions.
void frGrid::BatchBegin() { ++batchDepth_; }

void frGrid::BatchEnd() {
  // Only the outermost end repaints: DeselectAll's batch inside SetSelected merely lowers the
  // depth from 2 to 1. batchFirst_ stays negative when no cell was collected.
  if (--batchDepth_ > 0 || batchFirst_ < 0) return;
  // The rows from the first to the last cell repainted, over the whole
  // width: the platform window clips what is not visible.
  const INT32 columns = GetColumns();
  // With 4 columns, collected positions 2 and 9 repaint rows 0 to 2, including cells that did not
  // change.
  const frRect first = GetCellRect(batchFirst_);
  const frRect last = GetCellRect(batchLast_);
  const INT32 right = margin + columns * std::max(cellWidth, 1);
  batchFirst_ = batchLast_ = -1;
  InvalidateContent(frRect{margin, first.top, right, last.bottom});
}

void frGrid::RedrawEntry(frGridEntry* entry) {
  if (!entry) return;
  // SetSelected and SelectRange only set the flag; this is where their entries join the selection
  // list, batch or not.
  if (entry->flags & kGridEntrySelected) NoteSelected(entry);
  const INT32 at = IndexOf(entry);
  if (at < 0) return;
  if (batchDepth_ > 0) {
    // Many cells at once: only the first and last positions are kept.
    batchFirst_ = batchFirst_ < 0 ? at : std::min(batchFirst_, at);
    // Starting from -1 needs no special case, since at is never negative here.
    batchLast_ = std::max(batchLast_, at);
    return;
  }
  InvalidateContent(GetCellRect(at));
}

void frGrid::ScrollToEntry(frGridEntry* entry) {
  // Entries added since the last drawing may have made the content taller, and the scrolling below
  // relies on its size.
  UpdateContentSize();
  const INT32 at = IndexOf(entry);
  if (at < 0) return;
  const frRect cell = GetCellRect(at);
  const frPoint o = GetOrigin();
  const INT32 viewHeight = GetViewHeight();
  // A partly visible cell causes no scrolling.
  if (cell.top < o.y + viewHeight && cell.bottom > o.y) return;
  // Puts the cell's top in the middle of the view, within the content: a top of 1000 in a view 400
  // high gives 800, but 700 when the content is 1100 high. Content shorter than the view gives 0.
  const INT32 y = std::clamp(cell.top - viewHeight / 2, 0, std::max(0, GetContentHeight() - viewHeight));
  SetOrigin(frPoint{o.x, y});
  UpdateScrollBars();
  Refresh();
}

// ---------------------------------------------------------------------------
// Selection

BOOL frGrid::IsSelected(frGridEntry* entry) { return entry && (entry->flags & kGridEntrySelected) != 0; }

void frGrid::SetSelected(frGridEntry* entry, BOOL toggle, BOOL keep) {
  if (!entry) return;
  BatchBegin();
  // Runs before the flag changes: toggling without keep selects an entry that was already
  // selected, because DeselectAll has just cleared it.
  if (!keep) DeselectAll();
  if (toggle)
    entry->flags ^= kGridEntrySelected;
  else
    entry->flags |= kGridEntrySelected;
  RedrawEntry(entry);
  BatchEnd();
}

void frGrid::DeselectAll() {
  // When the open edit does not end, the selection stays as it was.
  if (editor && !EndLabelEdit(FALSE)) return;
  std::vector<frGridEntry*> selected;
  SelectedEntries(&selected);
  BatchBegin();
  for (frGridEntry* e : selected) {
    // The entry stays in selected_ for now; the next SelectedEntries drops it.
    e->flags &= ~kGridEntrySelected;
    RedrawEntry(e);
  }
  BatchEnd();
}

void frGrid::SelectRange(frGridEntry* entry, frGridEntry* other) {
  const INT32 a = IndexOf(entry);
  const INT32 b = IndexOf(other);
  // Both ends must be in the grid, else nothing changes. They are included and may come in either
  // order: positions 7 and 3 select 3 to 7. Entries selected elsewhere stay selected.
  if (a < 0 || b < 0) return;
  BatchBegin();
  for (INT32 i = std::min(a, b); i <= std::max(a, b); ++i) {
    // Direct reading is valid because the IndexOf calls above refreshed the index.
    frGridEntry* e = index_[static_cast<size_t>(i)];
    e->flags |= kGridEntrySelected;
    RedrawEntry(e);
  }
  BatchEnd();
}
