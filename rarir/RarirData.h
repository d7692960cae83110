// The data tree, the main frame's left-hand pane: while the engine is
// stopped it shows the object that runs the stopped method ("this"), the
// method's arguments and the stopped block's locals with their values.
// Arrays, structs and pointers open on demand. At a stop in the same frame
// the rows are re-read in place and only those whose values changed get new
// text; a stop in another frame or block rebuilds the tree. The rows live
// in a tree view control ("SysTreeView32") that fills the view; each row's
// item data is its WatchItem record, taken in order from 4096 records
// allocated once.
#pragma once

#include <memory>

#include "generic/Types.h"
#include "platform/mfc/View.h"
#include "platform/win/TreeView.h"
#include "rarir/FrameRarir.h"

// The value kinds the tree reads and shows (the symbol base types, and the
// `this` row's kThisKind).
constexpr INT32 kKindBool = 1;
constexpr INT32 kKindInt8 = 2;
constexpr INT32 kKindUInt8 = 3;
constexpr INT32 kKindInt16 = 4;
constexpr INT32 kKindUInt16 = 5;
constexpr INT32 kKindInt32 = 6;
constexpr INT32 kKindUInt32 = 7;
constexpr INT32 kKindFloat = 8;
constexpr INT32 kKindEnum = 9;
constexpr INT32 kKindArray = 10;
constexpr INT32 kKindStruct = 11;
constexpr INT32 kKindClass = 12;
constexpr INT32 kKindPointer = 13;
constexpr INT32 kKindStringId = 15;

constexpr INT32 kWatchItemCapacity = 4096;
constexpr UINT32 kWatchTextChars = 256;
constexpr const CHAR* kPlaceholderText = "<unavailable>";
// The tree control's styles beyond WS_CHILD, WS_VISIBLE and WS_BORDER:
// buttons, lines, lines at the root, no dragging (0x17).
constexpr UINT32 kDataTreeStyles = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP;

// One row of the tree.
struct WatchItem {
  HTREEITEM treeItem;
  SymTok symbol;        // the field, argument or local; an element's type; 0 for a placeholder
  INT32 kind;           // the value's base type, kThisKind for "this", 0 for none
  INT32 elementNumber;  // 1-based for an array element, else 0
  UINT32 address;       // where the value lives
  UINT32 value;         // the value read there (the address itself for arrays, structs, classes)
  INT32 changed;        // the value or address changed in the current refresh
  UINT32 previousValue;
  UINT32 previousAddress;
};

class CRarirData : public CView {
  DECLARE_DYNCREATE(CRarirData)
 public:
  // Takes the 4096 records (none when that fails).
  CRarirData();
  ~CRarirData() override;

  // Clears the frame and the records, then an update with hint 0.
  void OnInitialUpdate() override;
  // Hint 2: rebuild or refresh from the stopped control; hint 5: empty.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  // The tree control paints; the view draws nothing.
  void OnDraw(CDC*) override {}

  // A row about to expand: fills its placeholder; TRUE refuses.
  BOOL ExpandRow(HTREEITEM row);

  HWND Tree() const { return tree; }
  INT32 ItemCount() const { return itemCount; }
  const WatchItem* Items() const { return items.get(); }
  const FrameRarir& Frame() const { return frameRarir; }
  // Rebuilds or refreshes from a frame as a stop would (for the tests and
  // the benchmark, which stop no engine).
  void Rebuild(const FrameRarir& frame);
  void Refresh();

 protected:
  afx_msg int32_t OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnSize(UINT nType, int32_t cx, int32_t cy);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  DECLARE_MESSAGE_MAP()

 private:
  WatchItem* NewRecord();
  WatchItem* RecordOf(HTREEITEM row) const;
  WatchItem* ParentRecord(const WatchItem* record) const;
  HTREEITEM InsertRow(HTREEITEM parent, const CHAR* text, WatchItem* record, const WatchItem* parentRecord);
  void SetRowText(HTREEITEM row, const CHAR* text);
  void AddPlaceholder(HTREEITEM parent, const WatchItem* parentRecord);
  void Clear();
  // Members of a scope, under the parent row, at base; the first reuses the placeholder when given.
  void AddMembers(SymTok scope, HTREEITEM parent, UINT32 base, WatchItem* placeholder);
  void AddElements(SymTok array, HTREEITEM parent, UINT32 base, WatchItem* placeholder);
  // Reads the value; true when it or its address changed.
  bool Read(WatchItem* record, bool parentStep);
  void Format(const WatchItem* record, CHAR* text) const;
  void QuotedText(UINT32 address, CHAR* out) const;

  FrameRarir frameRarir;
  std::unique_ptr<WatchItem[]> items;
  INT32 itemCount = 0;
  INT32 itemCapacity = kWatchItemCapacity;
  HWND tree = 0;
  // Beside the records, allocated with them: each record's parent (index
  // + 1, 0 at the root), and the refresh that last read it, so a refresh
  // reads each parent once however many rows it has.
  std::unique_ptr<INT32[]> parents;
  std::unique_ptr<UINT32[]> readIn;
  UINT32 refreshNumber = 0;
};
