// frFieldList ('FldL'): a tree whose rows show fields as name and value
// pairs in two columns. An entry may carry several field lines in its row,
// the lines after the first indented by one level. A double click on a
// field that can be edited opens the tree's label edit over it, and the
// edited text goes back to the subclass when the edit ends. Subclasses
// decide what the fields are through GetFieldCount, GetFieldText and
// SetFieldText (and may draw a field their own way with DrawField).
#pragma once

#include "framework/frTree.h"

constexpr UINT32 kTagFldL = MakeTag("FldL");

// Field codes: the name or the value on line n of an entry (from 1).
constexpr INT32 kFieldName = 0x10000;
constexpr INT32 kFieldValue = 0x20000;
constexpr INT32 kFieldKindMask = 0x7FFF0000;
constexpr INT32 kFieldLineMask = 0xFFFF;
constexpr INT32 FieldName(INT32 line) { return kFieldName + line; }
constexpr INT32 FieldValue(INT32 line) { return kFieldValue + line; }

// GetFieldText's buffer.
constexpr INT32 kFieldTextBytes = 256;

class frFieldList : public frTree {
 public:
  frFieldList(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // Without a platform window of its own, as frTreeInWindow.
  explicit frFieldList(frLink* parent);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  // frTree's operations that the list replaces.
  // 0 for the root; else the widest of each line's name and of the column
  // plus its value, with the indent of the lines after the first.
  INT32 GetLabelWidth(osDevice* context, frTreeEntry* entry) override;
  // The font's row height times the entry's field lines.
  INT32 GetRowHeight(osDevice* context, frTreeEntry* entry) override;
  // A selected row filled grey, then every line's name and value.
  void DrawEntry(osDevice* context, frTreeEntry* entry, const frRect& row) override;
  // The sub-part becomes the field code under the point (3 left of the row).
  BOOL RefineHit(osDevice* context, frTreeHit* hit) override;
  // A double click on a row begins a field edit (none while one is open);
  // the box and icon keep the tree's handling.
  void OnEntryEvent(frTreeHit* hit) override;
  // Ends the edit; unless cancelled hands the text to SetFieldText, whose
  // error passes on to the caller once the edit is gone.
  BOOL EndLabelEdit(BOOL cancel) override;

  // Operation table after frTree's, in order.
  // The number of field lines of the entry; 1.
  virtual INT32 GetFieldCount(frTreeEntry* entry);
  // Draws the field's text at (x, baseline): grey when it cannot be edited,
  // nothing when it is empty.
  virtual void DrawField(osDevice* context, frTreeEntry* entry, INT32 field, INT32 x, INT32 baseline);
  // Fills buffer (kFieldTextBytes) with the field's text and answers whether
  // it can be edited; the base answers an empty text and no.
  virtual BOOL GetFieldText(frTreeEntry* entry, INT32 field, CHAR* buffer);
  // Stores an edited text; nothing in the base.
  virtual void SetFieldText(frTreeEntry* entry, INT32 field, const CHAR* text);
  // EditField with the field's text when it can be edited.
  virtual void BeginFieldEdit(frTreeHit* hit);
  // Opens the label edit over the hit's field.
  virtual void EditField(frTreeHit* hit, const CHAR* text);

  // The column width for a row reaching to `right`.
  INT32 GetColumnWidth(INT32 right) const { return columnCount > 0 ? right / columnCount : right; }
  // The height of one field line: the font's row height.
  INT32 GetLineHeight(osDevice* context, frTreeEntry* entry) { return frTree::GetRowHeight(context, entry); }

  // Fields, in order.
  INT32 currentField = 0;  // the field being edited, 0 when none
  INT32 columnCount = 2;
};
