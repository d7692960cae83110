// The field list: two columns of name and value fields, several lines to
// an entry, and the label edit over one field at a time.
#include "framework/frFieldList.h"

#include <algorithm>
#include <cstring>

#include "core/kernel/exSys.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frEdit.h"

namespace {

// Lays out, draws, hit-tests and edits rows made of name and value lines on top of the tree
// control. Row height, drawing, hit testing and the placing of the edit share one line height, one
// column width and one-based field codes, so a change to one must be matched in the others. A
// double click runs from OnEntryEvent through BeginFieldEdit to EditField, which records
// currentField and opens the tree's label edit. EndLabelEdit takes the text back and gives it to
// SetFieldText with the edited entry and field.
constexpr ctColor kFieldSelectedFill{192, 192, 192, 255};
constexpr ctColor kFieldGreyText{128, 128, 128, 255};

// The text of the field, null when it is empty; whether it can be edited.
bool FieldListText(frFieldList* list, frTreeEntry* entry, INT32 field, CHAR* buffer, BOOL* editable) {
  // An override that writes nothing then counts as an empty field.
  buffer[0] = 0;
  *editable = list->GetFieldText(entry, field, buffer);
  // Ends a text that fills the whole buffer, so that the callers' strlen stops inside it.
  buffer[kFieldTextBytes - 1] = 0;
  return buffer[0] != 0;
}

}  // namespace

frFieldList::frFieldList(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : frTree(parent, bounds, windowFlags) {}

frFieldList::frFieldList(frLink* parent) : frTree(parent) {}

UINT32 frFieldList::GetTag() { return kTagFldL; }

BOOL frFieldList::IsKindOf(UINT32 tag) { return tag == kTagFldL || frTree::IsKindOf(tag); }

INT32 frFieldList::GetFieldCount(frTreeEntry*) { return 1; }

BOOL frFieldList::GetFieldText(frTreeEntry*, INT32, CHAR* buffer) {
  if (buffer) buffer[0] = 0;
  return FALSE;
}

void frFieldList::SetFieldText(frTreeEntry*, INT32, const CHAR*) {}

INT32 frFieldList::GetRowHeight(osDevice* context, frTreeEntry* entry) {
  // Three field lines at a font row height of 16 give 48; an entry that reports no lines still
  // takes the height of one.
  return frTree::GetRowHeight(context, entry) * std::max<INT32>(1, GetFieldCount(entry));
}

INT32 frFieldList::GetLabelWidth(osDevice* context, frTreeEntry* entry) {
  if (!context || !entry || entry == root) return 0;
  const INT32 column = GetColumnWidth(GetClientWidth());
  const INT32 lines = GetFieldCount(entry);
  INT32 widest = 0;
  INT32 shift = 0;
  CHAR text[kFieldTextBytes];
  for (INT32 line = 1; line <= lines; ++line) {
    BOOL editable = FALSE;
    if (FieldListText(this, entry, FieldName(line), text, &editable))
      widest = std::max(
          widest, shift + context->vtbl->TextWidth(context, text, static_cast<INT32>(std::strlen(text))));
    if (FieldListText(this, entry, FieldValue(line), text, &editable))
      widest = std::max(
          widest,
          shift + column + context->vtbl->TextWidth(context, text, static_cast<INT32>(std::strlen(text))));
    shift = indent;
  }
  return widest;
}

void frFieldList::DrawField(osDevice* context, frTreeEntry* entry, INT32 field, INT32 x, INT32 baseline) {
  if (!context) return;
  CHAR text[kFieldTextBytes];
  BOOL editable = FALSE;
  if (!FieldListText(this, entry, field, text, &editable)) return;
  ctColor previous{};
  // The old colour is kept in previous and put back after the text, so the grey does not carry
  // over to the next field.
  if (!editable) context->vtbl->ForeColor(context, &kFieldGreyText, &previous);
  context->vtbl->MoveTo(context, x, baseline);
  context->vtbl->TextOut(context, text, static_cast<INT32>(std::strlen(text)));
  if (!editable) context->vtbl->ForeColor(context, &previous, nullptr);
}

void frFieldList::DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) {
  if (!context || !entry) return;
  if (IsSelected(entry)) {
    // The device's fill takes in the right and bottom edges: the row's
    // rectangle ends one pixel before them.
    const INT32 r[4] = {row.left, row.top, row.right - 1, row.bottom - 1};
    context->vtbl->PaintRect(context, r, &kFieldSelectedFill);
  }
  const INT32 lineHeight = GetLineHeight(context, entry);
  const INT32 column = GetColumnWidth(row.right);
  const INT32 lines = GetFieldCount(entry);
  INT32 x = row.left;
  for (INT32 line = 1; line <= lines; ++line) {
    const INT32 baseline = row.top + line * lineHeight - fontDescent;
    DrawField(context, entry, FieldName(line), x, baseline);
    DrawField(context, entry, FieldValue(line), column, baseline);
    // Only the names step in, and only once; the values stay at the column on each line.
    if (line == 1) x += indent;
  }
}

BOOL frFieldList::RefineHit(osDevice* context, frTreeHit* hit) {
  if (!hit) return TRUE;
  if (hit->point.x >= hit->row.left) {
    const INT32 lineHeight = std::max<INT32>(1, GetLineHeight(context, hit->entry));
    const INT32 kind = hit->point.x < GetColumnWidth(hit->row.right) ? kFieldName : kFieldValue;
    hit->subPart = kind + 1 + (hit->point.y - hit->row.top) / lineHeight;
  } else {
    hit->subPart = kHitRow;
  }
  return TRUE;
}

void frFieldList::OnEntryEvent(frTreeHit* hit) {
  if (!hit) return;
  if (hit->part != kHitRow) {
    frTree::OnEntryEvent(hit);
    return;
  }
  if (!labelEdit) BeginFieldEdit(hit);
}

void frFieldList::BeginFieldEdit(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  CHAR text[kFieldTextBytes];
  text[0] = 0;
  // Asked directly, not through FieldListText, whose result is false for an empty text: an empty
  // field can still be opened for editing.
  if (!GetFieldText(hit->entry, hit->subPart, text)) return;
  text[kFieldTextBytes - 1] = 0;
  EditField(hit, text);
}

void frFieldList::EditField(frTreeHit* hit, const CHAR* text) {
  if (!hit || !hit->entry) return;
  // An open edit ends first (committing), so that its field is its own.
  if (labelEdit && !EndLabelEdit(FALSE)) return;
  const INT32 field = hit->subPart;
  const INT32 line = std::max<INT32>(1, field & kFieldLineMask);
  const INT32 lineHeight = GetLineHeight(nullptr, hit->entry);
  frRect r = hit->row;
  const INT32 column = GetColumnWidth(r.right);
  if ((field & kFieldKindMask) == kFieldName) {
    // The edit covers the name from where its line is drawn, indent included, up to the value
    // column.
    r.left = hit->labelX + (line > 1 ? indent : 0);
    r.right = column;
  } else {
    r.left = column;
  }
  r.top += (line - 1) * lineHeight;
  r.bottom = r.top + lineHeight;
  currentField = field;
  EditLabel(hit->entry, r, text);
  // With no edit open, the field code must not stay behind, as 0 stands for no field being edited.
  if (!labelEdit) currentField = 0;
}

BOOL frFieldList::EndLabelEdit(BOOL cancel) {
  CHAR* copied = nullptr;
  frEdit* edit = labelEdit;
  // An edit already being destroyed is neither read nor destroyed again; the entry and field are
  // still cleared below.
  if (edit && !edit->IsDying()) {
    if (!cancel) {
      const INT32 length = std::max<INT32>(0, edit->GetTextLength());
      copied = new CHAR[static_cast<size_t>(length) + 1];
      edit->GetText(copied, length + 1);
      copied[length] = 0;
    }
    // Forgotten first: the focus leaving the edit as it goes must not end
    // the edit a second time.
    labelEdit = nullptr;
    edit->Destroy(1);
    Activate();
  }
  frTreeEntry* entry = editedEntry;
  const INT32 field = currentField;
  // Null after a cancel, or when there was no live edit to read, and then SetFieldText is not
  // called.
  if (copied) {
    exTRY {
      SetFieldText(entry, field, copied);
    }
    exCATCH {
      // The error goes on to the caller once the edit is cleaned up.
      exMarkRethrow();
    }
    exEND
    delete[] copied;
    editedEntry = nullptr;
    currentField = 0;
    // A marked error leaves from here, so this comes last: the buffer and both members have to be
    // cleared before it.
    exPopTry(FALSE);
  }
  editedEntry = nullptr;
  currentField = 0;
  return TRUE;
}
