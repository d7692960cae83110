// The selection list view: construction, the cache of shown rows and their
// tops, metrics, drawing, hit testing, events, selection, scrolling to a
// row and the in-place editor.
#include "framework/frListView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"
#include "framework/frCellEditor.h"
#include "framework/frEdit.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/ClipBoxes.h"

namespace {

// Drawing moves the viewport by whole bands so that no coordinate handed to
// the device leaves 16 bits.
constexpr INT32 kListBand = 16384;
// The text starts this far right of the row's left edge.
constexpr INT32 kListTextInset = 2;
// Line and baseline add this to the font's measures.
constexpr INT32 kListLineExtra = 2;
// An object's name, as its GetName writes it.
constexpr INT32 kListNameBytes = 256;

const ctColor kListLineGrey{160, 160, 160, 255};
const ctColor kListSelectedGrey{192, 192, 192, 255};
const ctColor kListWhite{255, 255, 255, 255};

// Null when there is no current application, host or support service; the modifier test below then
// answers that no key is held.
osSupSvc* ListSupport() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

// Shift or Ctrl as the input service reads them at this moment.
bool ListShiftOrControlDown() {
  osSupSvc* sup = ListSupport();
  return sup && (sup->Ops()->IsShiftDown(sup) || sup->Ops()->IsControlDown(sup));
}

// A row is shown when its entry has an object.
bool ListShown(const frSelect* row) { return row && row->entry.object.get() != nullptr; }

}  // namespace

// The default 0x5F leaves out kListNotifyOpen, so a double click tells the owner nothing until
// that bit is set.
frListView::frListView(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frWidget(parent, bounds, windowFlags) {
  InitView(kListDefaultOptions);
}

// 0x50 is kListNotifySelect with kListMultiSelect and has no text bits, so RowText gives an empty
// string until the owner or a subclass changes that.
frListView::frListView(frLink* parent) : frWidget(parent) { InitView(kListInWindowOptions); }

frListView* frListViewInWindow(frLink* parent) { return new frListView(parent); }

void frListView::InitView(INT32 viewOptions) {
  // This node is only the head of the list: the entries begin at rows->Next(), which is where the
  // loops over all rows start.
  rows = new frSelect();
  options = viewOptions;
}

frListView::~frListView() {
  // An open editor is a child window: it goes with the window's children.
  editor = nullptr;
  editedRow = nullptr;
  frSelect::DeleteChain(rows);
  rows = nullptr;
}

UINT32 frListView::GetTag() { return kTagSlvw; }

BOOL frListView::IsKindOf(UINT32 tag) { return tag == kTagSlvw || frWidget::IsKindOf(tag); }

// Zero makes GetLineHeight measure again. The row tops are sums of the old heights, so the cache
// must go as well, even though the list itself has not changed.
void frListView::SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) {
  lineHeight = 0;
  baselineOffset = 0;
  cacheValid_ = FALSE;
  frWidget::SetFont(context, face, style, points);
}

// ---------------------------------------------------------------------------
// Metrics and the row cache

INT32 frListView::GetContentWidth() { return GetLocalRect().right; }

INT32 frListView::GetViewHeight() { return GetLocalRect().bottom; }

// Every row is one line high here. An override may answer a different height for each row, since
// CacheRefresh adds them up one by one.
INT32 frListView::GetRowHeight(osDevice* context, frSelect*) { return GetLineHeight(context); }

// Measures once and keeps the result until SetFont clears it. A null context makes it borrow one
// of the view's own; if there is none either, the answer is 0 and the next call tries again.
INT32 frListView::GetLineHeight(osDevice* context) {
  if (lineHeight) return lineHeight;
  osDevice* own = context ? nullptr : GetDrawContext();
  osDevice* dc = context ? context : own;
  if (dc) {
    INT32 ascent = 0, descent = 0, leading = 0;
    dc->vtbl->TextMetrics(dc, &ascent, &descent, &leading);
    // The baseline is counted upward from the row's bottom. With ascent 12, descent 3 and leading
    // 1, the offset is 5 and the line height 18.
    baselineOffset = descent + kListLineExtra;
    lineHeight = ascent + descent + leading + kListLineExtra;
  }
  // Only a context obtained here is released; one passed in still belongs to the caller.
  if (own) ReleaseDrawContext(own);
  return lineHeight;
}

void frListView::CacheRefresh(osDevice* context) {
  if (!rows) return;
  // The list's change count stands for its shape: while it equals the stored one, the rows and
  // tops are reused, which keeps repeated calls cheap.
  if (cacheValid_ && cacheChanges_ == rows->Changes()) return;
  shown_.clear();
  tops_.clear();
  positions_.clear();
  INT32 top = 0;
  for (frSelect* row = rows->Next(); row; row = row->Next()) {
    // Entries without an object take no place and no height, so an index into shown_ is not a
    // position in the list.
    if (!ListShown(row)) continue;
    positions_[row] = static_cast<INT32>(shown_.size());
    shown_.push_back(row);
    tops_.push_back(top);
    top += GetRowHeight(context, row);
  }
  // One extra top closes the last row, so tops_[i + 1] is valid for each shown row. Three rows of
  // 18 give 0, 18, 36, 54; an empty list gives just 0.
  tops_.push_back(top);
  cacheChanges_ = rows->Changes();
  cacheValid_ = TRUE;
  // The owner replaced the entries: a row being edited that is no longer
  // there is forgotten (its node may be gone; only its address and serial
  // number are compared).
  if (editedRow && (CacheIndexOf(editedRow) < 0 || editedRow->Serial() != editedSerial_)) {
    // The lookup comes first in the test, so Serial() is called only on a node that is in the list
    // now. A known address with another serial is a new node in the old one's place. The editor
    // itself stays open; only its tie to the row is dropped.
    editedRow = nullptr;
    editedSerial_ = 0;
  }
}

// Compares the address without reading through it, so it can be asked about a node that no longer
// exists. It does not refresh the cache; callers do that first.
INT32 frListView::CacheIndexOf(frSelect* row) {
  auto it = positions_.find(row);
  return it == positions_.end() ? -1 : it->second;
}

// A row covers its top but not its bottom. The search finds the first top beyond y, and the row
// before it holds y: with tops 0, 18, 36, 54, y = 18 gives row 1, while y = 54 lands on the
// closing top and gives -1.
INT32 frListView::CacheRowAt(INT32 y) {
  if (tops_.size() < 2 || y < 0) return -1;
  const auto at = std::upper_bound(tops_.begin(), tops_.end(), y);
  const INT32 i = static_cast<INT32>(at - tops_.begin()) - 1;
  if (i < 0 || i >= static_cast<INT32>(shown_.size())) return -1;
  return i;
}

INT32 frListView::GetContentHeight() {
  CacheRefresh(nullptr);
  return tops_.empty() ? 0 : tops_.back();
}

// On FALSE the output is left untouched. The bottom equals the next row's top, so neighbouring
// rectangles share no pixel.
BOOL frListView::GetRowRect(frSelect* row, frRect* out) {
  if (!row || !out) return FALSE;
  CacheRefresh(nullptr);
  const INT32 i = CacheIndexOf(row);
  if (i < 0) return FALSE;
  *out = frRect{0, tops_[static_cast<size_t>(i)], GetContentWidth(), tops_[static_cast<size_t>(i) + 1]};
  return TRUE;
}

// ---------------------------------------------------------------------------
// Drawing

void frListView::Draw() {
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  CacheRefresh(dc);
  const INT32 height = tops_.empty() ? 0 : tops_.back();
  const INT32 width = GetContentWidth();
  // The content size has to be right before the origin is read below, and the rows are then drawn
  // through a context obtained after the change.
  if (height != contentHeight || width != contentWidth) {
    SetContentSize(width, height);
    ReleaseDrawContext(dc);
    dc = GetDrawContext();
    if (!dc) return;
  }
  const frPoint o = GetOrigin();
  const INT32 viewWidth = GetLocalRect().right;
  const INT32 viewHeight = GetViewHeight();
  // Content y less the band is what the device is given: the viewport moves
  // down by the band for the time of the drawing.
  const INT32 band = o.y >= 0 ? (o.y / kListBand) * kListBand : 0;
  // With the view's top at 40000 the band is 32768, so the device sees 7232 instead. Everything
  // drawn from here on must have the band subtracted.
  if (band) OffsetViewportOrgEx(dc->dc, 0, band, nullptr);
  // PaintRect is given the last pixel inside, hence the - 1; the frRect values used for rows have
  // exclusive right and bottom edges.
  const INT32 white[4] = {o.x, o.y - band, o.x + viewWidth - 1, o.y - band + viewHeight - 1};
  dc->vtbl->PaintRect(dc, white, &kListWhite);
  const INT32 bottom = o.y + viewHeight;
  // Starts at the row under the view's top edge. The outer max turns a miss (-1) into row 0, and
  // for an empty list the size test then ends the loop at once.
  for (INT32 i = std::max(0, CacheRowAt(std::max(0, o.y))); i >= 0 && i < static_cast<INT32>(shown_.size());
       ++i) {
    const INT32 top = tops_[static_cast<size_t>(i)];
    if (top >= bottom) break;
    const frRect r{0, top - band, viewWidth, tops_[static_cast<size_t>(i) + 1] - band};
    // The line takes the row's last pixel line and is drawn before DrawRow, whose grey fill for a
    // selected row covers it. The old colour is put back so that the row's text does not come out
    // grey.
    if (options & kListLines) {
      ctColor old{};
      dc->vtbl->ForeColor(dc, &kListLineGrey, &old);
      dc->vtbl->MoveTo(dc, r.left, r.bottom - 1);
      dc->vtbl->LineTo(dc, r.right, r.bottom - 1);
      dc->vtbl->ForeColor(dc, &old, nullptr);
    }
    DrawRow(dc, shown_[static_cast<size_t>(i)], r);
  }
  // The shift must be undone before the context is released, or it would remain on the device
  // context for whoever draws with it next.
  if (band) OffsetViewportOrgEx(dc->dc, 0, -band, nullptr);
  ReleaseDrawContext(dc);
}

void frListView::DrawRow(osDevice* context, frSelect* row, const frRect& r) {
  if (!context || !ListShown(row)) return;
  if (IsSelected(row)) {
    const INT32 fill[4] = {r.left, r.top, r.right - 1, r.bottom - 1};
    context->vtbl->PaintRect(context, fill, &kListSelectedGrey);
  }
  const std::string text = RowText(row);
  // Called for its side effect: it fills in baselineOffset if nothing has measured the font yet,
  // as can happen when an override of GetRowHeight does not ask for the line height.
  GetLineHeight(context);
  context->vtbl->MoveTo(context, r.left + kListTextInset, r.bottom - baselineOffset);
  context->vtbl->TextOut(context, text.c_str(), static_cast<INT32>(text.size()));
}

// Name and kind each bring a trailing space, the index does not: with only kListShowName, an
// object named Box gives "Box " with the space at the end.
std::string frListView::RowText(frSelect* row) {
  std::string text;
  if (!ListShown(row)) return text;
  if (options & kListShowName) {
    CHAR name[kListNameBytes] = {};
    frObject* object = row->entry.object;
    object->Ops()->GetName(object, name);
    name[kListNameBytes - 1] = 0;
    text += name;
    text += ' ';
  }
  if (options & kListShowKind) {
    text += frSelect::GetPartKindName(row->entry.kind);
    text += ' ';
  }
  if (options & kListShowIndex) {
    CHAR number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(row->entry.index));
    text += number;
  }
  return text;
}

void frListView::InvalidateContent(INT32 top, INT32 bottom) {
  osPlatformWindow* record = platformWindow;
  if (!record) return;
  const INT32 r[4] = {0, top, GetContentWidth(), bottom};
  record->vtbl->Invalidate(record, r);
}

void frListView::RedrawRow(frSelect* row) {
  frRect r{};
  if (!GetRowRect(row, &r)) return;
  InvalidateContent(r.top, r.bottom);
}

void frListView::ScrollToRow(frSelect* row) {
  frRect r{};
  if (!GetRowRect(row, &r)) return;
  const INT32 height = GetContentHeight();
  // The list may have changed since the last drawing; the content size is brought up to date
  // before an origin computed from the new height is set.
  if (height != contentHeight) SetContentSize(GetContentWidth(), height);
  const frPoint o = GetOrigin();
  const INT32 viewHeight = GetViewHeight();
  // A row that is wholly visible causes no scrolling, so the view does not jump while moving among
  // visible rows.
  if (r.top >= o.y && r.bottom <= o.y + viewHeight) return;
  // Puts the row's top at mid-view, kept within the content. With a view of 100 and a content of
  // 1000, a top of 500 gives 450, 20 gives 0 and 990 gives 900. The inner max keeps the upper
  // limit from dropping below 0, which std::clamp requires.
  const INT32 y = std::clamp(r.top - viewHeight / 2, 0, std::max(0, height - viewHeight));
  SetOrigin(frPoint{o.x, y});
  UpdateScrollBars();
  Refresh();
}

// ---------------------------------------------------------------------------
// Hit testing

BOOL frListView::HitRow(osDevice*, frListHit* hit) {
  if (hit) hit->part = 0;
  return TRUE;
}

// The caller sets point beforehand; point and event are left alone and the other members are
// reset, so a miss reads as a null row with hit 0.
void frListView::HitTest(frListHit* hit) {
  if (!hit) return;
  hit->row = nullptr;
  hit->hit = 0;
  hit->part = 0;
  hit->rect = frRect{0, 0, 0, 0};
  osDevice* dc = GetDrawContext();
  CacheRefresh(dc);
  const frPoint p = hit->point;
  const INT32 i = CacheRowAt(p.y);
  const INT32 width = GetContentWidth();
  if (i >= 0 && p.x >= 0 && p.x < width) {
    hit->row = shown_[static_cast<size_t>(i)];
    hit->rect = frRect{0, tops_[static_cast<size_t>(i)], width, tops_[static_cast<size_t>(i) + 1]};
    hit->hit = 1;
    // An override of HitRow can set the part, or answer FALSE to turn the hit into a miss. The
    // context it gets may be null.
    if (!HitRow(dc, hit)) {
      hit->row = nullptr;
      hit->hit = 0;
    }
  }
  if (dc) ReleaseDrawContext(dc);
}

// ---------------------------------------------------------------------------
// Events

INT32 frListView::HandleEvent(frEvent* event) {
  if (!event) return 0;
  // Entries the owner replaced since are seen before anything else.
  CacheRefresh(nullptr);
  // This first switch settles what an open editor claims and what needs no row; only mouse events
  // that get past it reach the hit test and the second switch.
  switch (event->type) {
    case frNULL:
    case frIDLE:
      return 1;
    case frCLICK:
      // A click ends the open edit before the row is looked up. If an override of EndLabelEdit
      // refuses, the click is swallowed and the editor stays.
      if (editor && !EndLabelEdit(FALSE)) return 1;
      break;
    case frTIP:
      if (editor) return 1;
      break;
    case frKEY:
      if (editor) {
        if (event->value == K_RETURN) {
          EndLabelEdit(FALSE);
          return 1;
        }
        // Tab is consumed while an editor is open even though the two methods are empty here; a
        // subclass overrides them to move the edit.
        if (event->value == K_TAB) {
          // The key event carries the modifiers held when it was typed.
          if (event->modifiers & M_SHIFT & ~K_MODIFIER)
            EditPrevious();
          else
            EditNext();
          return 1;
        }
      }
      return frWidget::HandleEvent(event);
    case frUNCLICK:
    case frDRAG:
    case frDOUBLE:
      break;
    default:
      return frWidget::HandleEvent(event);
  }
  frListHit hit{};
  hit.point = WindowToContent(frPoint{event->mouseX, event->mouseY});
  // The whole event is copied so that the row methods can read it from the hit record alone.
  hit.event = *event;
  HitTest(&hit);
  switch (event->type) {
    case frCLICK:
      if (hit.row) {
        ClickRow(&hit);
      } else if (!((options & kListMultiSelect) &&
                   ((options & kListFreeToggle) || ListShiftOrControlDown()))) {
        // Reached by a click beside the rows. In multi-selection mode a held Shift or Ctrl, or
        // kListFreeToggle, keeps the selection instead. The owner is notified even if nothing was
        // selected before.
        DeselectAll();
        if (options & kListNotifySelect) NotifyOwner();
      }
      break;
    case frUNCLICK:
      if (hit.row) ReleaseRow(&hit);
      break;
    case frDOUBLE:
      if (hit.row) OpenRow(&hit);
      break;
    case frTIP:
      if (hit.row) ShowRowTip(&hit);
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Selection

BOOL frListView::IsSelected(frSelect* row) { return row && (row->entry.flags & kRowSelected) != 0; }

// Changes a copy of the entry and hands it back through SetEntry. It neither repaints nor
// notifies; ClickRow does both afterwards.
void frListView::SetRowSelected(frSelect* row, BOOL on) {
  if (!row) return;
  SelectKey key = row->entry;
  if (on)
    key.flags |= kRowSelected;
  else
    key.flags &= ~kRowSelected;
  row->SetEntry(key);
}

void frListView::DeselectAll() {
  if (editor && !EndLabelEdit(FALSE)) return;
  if (!rows) return;
  // Clears the flag directly, without SetRowSelected, and also on entries that are not shown. If
  // an open editor refused to end, this line is not reached and the selection stays.
  for (frSelect* row = rows->Next(); row; row = row->Next()) row->entry.flags &= ~kRowSelected;
  Refresh();
}

// A toggle flips this row and leaves the others; a plain click makes it the only one selected, and
// clicking it again keeps it selected.
void frListView::ClickRow(frListHit* hit) {
  if (!hit || !hit->row) return;
  frSelect* row = hit->row;
  const bool toggle =
      (options & kListMultiSelect) && ((options & kListFreeToggle) || ListShiftOrControlDown());
  if (toggle) {
    SetRowSelected(row, !IsSelected(row));
  } else {
    DeselectAll();
    SetRowSelected(row, TRUE);
  }
  RedrawRow(row);
  // Comes last so that the owner sees the finished selection. DeselectAll does not notify, so one
  // click gives one notice.
  if (options & kListNotifySelect) NotifyOwner();
}

void frListView::ReleaseRow(frListHit*) {}

void frListView::OpenRow(frListHit*) {
  if (options & kListNotifyOpen) NotifyOwner();
}

void frListView::ShowRowTip(frListHit*) {}

frSelect* frListView::FindRow(const SelectKey& entry) { return rows ? rows->Find(entry) : nullptr; }

// Selected entries without an object are passed over here and in the two methods below, since
// DeselectAll is not the only way flags get set.
frSelect* frListView::GetFirstSelected() {
  for (frSelect* row = rows ? rows->Next() : nullptr; row; row = row->Next())
    if (ListShown(row) && IsSelected(row)) return row;
  return nullptr;
}

INT32 frListView::CountSelected() {
  INT32 n = 0;
  for (frSelect* row = rows ? rows->Next() : nullptr; row; row = row->Next())
    if (ListShown(row) && IsSelected(row)) ++n;
  return n;
}

// Null means either none or more than one; CountSelected tells the two apart. The walk stops at
// the second selected row.
frSelect* frListView::GetSingleSelection() {
  frSelect* single = nullptr;
  for (frSelect* row = rows ? rows->Next() : nullptr; row; row = row->Next()) {
    if (!ListShown(row) || !IsSelected(row)) continue;
    if (single) return nullptr;
    single = row;
  }
  return single;
}

// Starts with the given row itself, so pass Rows()->Next() to reach all entries; passing Rows()
// would touch the head node too. Nothing is repainted, here or in SetFlags.
void frListView::ClearFlags(frSelect* row, INT32 bits) {
  for (; row; row = row->Next()) row->entry.flags &= ~bits;
}

void frListView::SetFlags(frSelect* row, INT32 bits) {
  for (; row; row = row->Next()) row->entry.flags |= bits;
}

// ---------------------------------------------------------------------------
// The in-place editor

void frListView::EditPrevious() {}

void frListView::EditNext() {}

void frListView::EditLabel(frSelect* row, const frRect& r, const CHAR* text) {
  if (!row) return;
  // One editor at a time: an open one ends first.
  if (editor && !EndLabelEdit(FALSE)) return;
  editedRow = row;
  // The serial is kept beside the address so that CacheRefresh can notice when the owner has
  // replaced the entry during the edit.
  editedSerial_ = row->Serial();
  editor = frOpenCellEditor(this, r, text, FALSE);
  // If no editor opened, the row must not stay marked as being edited.
  if (!editor) {
    editedRow = nullptr;
    editedSerial_ = 0;
  }
}

// The base view ignores the cancel argument, stores no text and answers TRUE. An override that
// wants the typed text has to read it from the editor before calling this.
BOOL frListView::EndLabelEdit(BOOL) {
  frEdit* edit = editor;
  // Forgotten first: the focus leaving the editor as it goes must not end
  // the edit a second time.
  editor = nullptr;
  editedRow = nullptr;
  editedSerial_ = 0;
  frCloseCellEditor(this, edit);
  return TRUE;
}
