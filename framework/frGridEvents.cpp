// The grid's event handling: clicks, releases, drags, double clicks, tips,
// the framework's drag and drop and the keys; selection by click, range and
// toggle; opening entries; and the in-place editor.
#include <algorithm>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "framework/frApp.h"
#include "framework/frCellEditor.h"
#include "framework/frEdit.h"
#include "framework/frGrid.h"

namespace {

osSupSvc* GridSupport() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

// Shift and Ctrl as the input service reads them at this moment.
bool GridShiftDown() {
  osSupSvc* sup = GridSupport();
  return sup && sup->Ops()->IsShiftDown(sup);
}
bool GridControlDown() {
  osSupSvc* sup = GridSupport();
  return sup && sup->Ops()->IsControlDown(sup);
}
bool GridSecondaryDown() {
  osSupSvc* sup = GridSupport();
  return sup && sup->Ops()->IsSecondaryButtonDown(sup);
}

// Return opens the cell hit this far inside its top-left corner.
constexpr INT32 kGridOpenInset = 2;

// A hit record for the event's point: the point in content coordinates,
// the event kept, then HitTest.
frGridHit GridHitOfEvent(frGrid* grid, const frEvent* event) {
  frGridHit hit{};
  hit.point = grid->WindowToContent(frPoint{event->mouseX, event->mouseY});
  hit.event = *event;
  grid->HitTest(&hit);
  return hit;
}

// Several entries kept without Shift or Ctrl, or with them held.
bool GridKeepsSelection(const frGrid* grid) {
  return (grid->options & kGridMultiSelect) &&
         ((grid->options & kGridFreeSelect) || GridShiftDown() || GridControlDown());
}

INT32 GridKey(frGrid* grid, frEvent* event);

}  // namespace

INT32 frGrid::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      return 1;
    case frCLICK: {
      if (editor && !EndLabelEdit(FALSE)) return 1;
      frGridHit hit = GridHitOfEvent(this, event);
      if (hit.entry) {
        press = hit;
        ClickEntry(&hit);
      } else if (GridSecondaryDown()) {
        ContextClick(event);
      } else {
        press = frGridHit{};
        if (!GridKeepsSelection(this)) {
          DeselectAll();
          if (options & kGridNotifySelect) NotifyOwner();
        }
      }
      return 1;
    }
    case frUNCLICK: {
      frGridHit hit = GridHitOfEvent(this, event);
      if (hit.entry) SelectOnRelease(&hit);
      return 1;
    }
    case frDRAG:
      if (press.entry) {
        const frPoint p = WindowToContent(frPoint{event->mouseX, event->mouseY});
        press.event = *event;
        press.point = frPoint{p.x - press.cell.left, p.y - press.cell.top};
        BeginDragEntry(&press);
      }
      return 1;
    case frDOUBLE: {
      frGridHit hit = GridHitOfEvent(this, event);
      if (hit.entry) OpenEntry(&hit);
      return 1;
    }
    case frTIP: {
      if (editor) return 1;
      frGridHit hit = GridHitOfEvent(this, event);
      if (hit.entry) ShowEntryTip(&hit);
      return 1;
    }
    case frDROP_DRAG: {
      frGridHit hit = GridHitOfEvent(this, event);
      DragOverGrid(&hit, FromLowWord<void>(event->value));
      return 1;
    }
    case frDROP_EXIT:
      DragExitGrid(FromLowWord<void>(event->value));
      return 1;
    case frDROP: {
      frGridHit hit = GridHitOfEvent(this, event);
      DropOnGrid(&hit, FromLowWord<void>(event->value));
      return 1;
    }
    case frKEY:
      return GridKey(this, event);
    default:
      return frWidget::HandleEvent(event);
  }
}

namespace {

// The keys: with an editor open Return, Tab and Escape end or move it;
// otherwise the arrows move the selection by cells and Return opens.
INT32 GridKey(frGrid* grid, frEvent* event) {
  if (grid->editor) {
    switch (event->value) {
      case K_RETURN:
        grid->EndLabelEdit(FALSE);
        return 1;
      case K_TAB:
        // The key event carries the modifiers held when it was typed.
        if (event->modifiers & M_SHIFT & ~K_MODIFIER)
          grid->EditPrevious();
        else
          grid->EditNext();
        return 1;
      case K_ESCAPE:
        grid->EndLabelEdit(TRUE);
        return 1;
      default:
        return grid->frWidget::HandleEvent(event);
    }
  }
  frGridEntry* first = grid->GetFirstSelected();
  if (!first) return grid->frWidget::HandleEvent(event);
  const INT32 columns = grid->GetColumns();
  const INT32 at = grid->IndexOf(first);
  INT32 row = at / columns;
  INT32 column = at % columns;
  switch (event->value) {
    case K_UP:
      --row;
      break;
    case K_DOWN:
      ++row;
      break;
    case K_LEFT:
      --column;
      break;
    case K_RIGHT:
      if (++column >= columns) {
        column = 0;
        ++row;
      }
      break;
    case K_RETURN: {
      const frRect cell = grid->GetCellRect(at);
      frGridHit hit{};
      hit.point = frPoint{cell.left + kGridOpenInset, cell.top + kGridOpenInset};
      hit.event = *event;
      grid->HitTest(&hit);
      if (hit.entry) grid->OpenEntry(&hit);
      return 1;
    }
    default:
      return grid->frWidget::HandleEvent(event);
  }
  frGridEntry* to = grid->EntryAtCell(row, column);
  if (!to) return grid->frWidget::HandleEvent(event);
  grid->SetSelected(to, FALSE, FALSE);
  grid->ScrollToEntry(to);
  return 1;
}

}  // namespace

void frGrid::ClickEntry(frGridHit* hit) {
  if (!hit || !hit->entry) return;
  frGridEntry* entry = hit->entry;
  const bool multi = (options & kGridMultiSelect) && !(options & kGridFreeSelect);
  if (multi && GridShiftDown()) {
    // A range needs an earlier click: without an anchor nothing is selected.
    if (anchor) SelectRange(entry, anchor);
  } else if (multi && GridControlDown()) {
    SetSelected(entry, TRUE, TRUE);
  } else if (!IsSelected(entry)) {
    // A press on a selected entry keeps the selection, so that several
    // entries can be dragged; the release makes it single.
    SetSelected(entry, FALSE, FALSE);
  }
  anchor = entry;
  if (options & kGridNotifySelect) NotifyOwner();
}

void frGrid::SelectOnRelease(frGridHit* hit) {
  if (!hit || !hit->entry) return;
  if (GridKeepsSelection(this)) return;
  if (IsSelected(hit->entry) && CountSelected() > 1) SetSelected(hit->entry, FALSE, FALSE);
}

void frGrid::OpenEntry(frGridHit*) {
  if (options & kGridNotifyOpen) NotifyOwner();
}

void frGrid::BeginDragEntry(frGridHit*) {}

void frGrid::ShowEntryTip(frGridHit*) {}

void frGrid::DragOverGrid(frGridHit*, void*) {
  if (osSupSvc* sup = GridSupport()) sup->Ops()->SetCursorShape(sup, kCursorDrop);
}

void frGrid::DropOnGrid(frGridHit*, void* dragData) { DragExitGrid(dragData); }

void frGrid::DragExitGrid(void*) {}

void frGrid::ContextClick(frEvent*) {}

void frGrid::EditPrevious() {}

void frGrid::EditNext() {}

void frGrid::EditLabel(frGridEntry* entry, const frRect& r, const CHAR* text) {
  if (!entry) return;
  // One editor at a time: an open one ends first.
  if (editor && !EndLabelEdit(FALSE)) return;
  // Remembered first: the editor takes the focus as it opens.
  editedEntry = entry;
  editor = frOpenCellEditor(this, r, text, TRUE);
  if (!editor) editedEntry = nullptr;
}

BOOL frGrid::EndLabelEdit(BOOL) {
  frEdit* edit = editor;
  // Forgotten first: the focus leaving the editor as it goes must not end
  // the edit a second time.
  editor = nullptr;
  editedEntry = nullptr;
  frCloseCellEditor(this, edit);
  return TRUE;
}
