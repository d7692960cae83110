// WindowLayout and WindowLayoutList: where each kind of window of the tool
// was, whether it was shown and two values of its own, kept by layout kind
// (a FourCC) and key. The application holds two lists: the default list,
// which is what Revuriz.prf holds, and the current list, which the windows
// update while the tool runs (closing, showing, moving). Windows opening
// take their placement from the lists (PlaceWindow, RestoreWindow).
//
// In Revuriz.prf the default list is the block 'wifo':
//   wifo I0
//   {
//   	tlwn I0
//   	{
//   		Bounds { 10, 20, 310, 220} ;
//   		Visible TRUE;
//   		Resizeable FALSE;
//   		User2 1;
//   	};
//   };
// one block per record in list order, named by the kind's four characters
// with the value I<key>; User1 and User2 are written only when not 0.
#pragma once

#include "core/kernel/PtrList.h"
#include "framework/frView.h"

struct trStruct;
struct spInstance;
class frApp;

// One remembered placement, fields in order.
struct WindowLayout {
  UINT32 kind;       // the window's layout kind, bytes in memory order like class tags
  INT32 key;         // tells several windows of one kind apart; 0 for a single one
  INT32 bounds[4];   // left, top, right, bottom in the frame's client coordinates
  INT32 visible;     // boolean
  INT32 resizeable;  // boolean: when clear only the position is restored
  INT32 user1;       // the window kind's own value
  INT32 user2;       // docked panels: 1 once the panel was placed
};
static_assert(sizeof(WindowLayout) == 40);

// A list of WindowLayout records (owned, from the low heap), at most one per
// (kind, key), in the order they were first set.
class WindowLayoutList : public PtrList {
 public:
  WindowLayoutList() : PtrList{} {}
  // Deletes every record (Clear).
  virtual ~WindowLayoutList();

  // Clears the list and reads the block 'wifo'. A malformed block raises 9
  // through the stream; the records read before it stay. A later record of
  // the same kind and key replaces an earlier one.
  virtual void Read(trStruct* in);
  // Writes the block 'wifo' with one block per record.
  virtual void Write(trStruct* out);
  // Clears the other list and sets every record of this one into it.
  virtual void CopyTo(WindowLayoutList* other);
  // Sets every record of this list into the other; the other's records of
  // kinds and keys not here stay.
  virtual void MergeInto(WindowLayoutList* other);

  // The record of kind and key, or null.
  virtual WindowLayout* Find(UINT32 kind, INT32 key);
  // Find; when this is the application's current list and it has none, the
  // record of the application's default list.
  virtual WindowLayout* FindWithDefault(UINT32 kind, INT32 key);
  // Copies the record over the existing one of kind and key, or appends a
  // copy; the copy carries kind and key whatever the record says. Answers
  // the list's record (null when memory ran out).
  virtual WindowLayout* SetRecord(UINT32 kind, INT32 key, const WindowLayout& record);
  // A record of these values with User1 and User2 0, through SetRecord.
  virtual WindowLayout* Set(UINT32 kind, INT32 key, const INT32* bounds, BOOL resizeable, BOOL visible);
  // Change one field of an existing record; FALSE (nothing changed) when
  // there is none.
  virtual BOOL SetBounds(UINT32 kind, INT32 key, const INT32* bounds);
  virtual BOOL SetVisible(UINT32 kind, INT32 key, BOOL value);
  virtual BOOL SetUser1(UINT32 kind, INT32 key, INT32 value);
  virtual BOOL SetUser2(UINT32 kind, INT32 key, INT32 value);
  // The record's Visible, else fallback.
  virtual BOOL GetVisible(UINT32 kind, INT32 key, BOOL fallback);
  // The record's value, 0 when there is none.
  virtual INT32 GetUser1(UINT32 kind, INT32 key);
  virtual INT32 GetUser2(UINT32 kind, INT32 key);
  // For a window (an frWindow) with a layout kind and a platform window:
  // SetBounds its platform window's rectangle under its own kind and key.
  // FALSE when it is none of these or no record exists.
  virtual BOOL SaveBounds(frView* window);
  // The placement of a window about to open. rect starts as the window's
  // platform window rectangle when it has one, else as the caller gave it
  // (frame client coordinates), and ends as the placement (PlacementRule).
  // FALSE when neither this list nor the defaults hold a record, or the
  // result is empty.
  virtual BOOL PlaceWindow(frView* window, UINT32 kind, INT32 key, frRect* rect);
  // Moves an open frWindow to its saved placement (this list only), keeps it
  // inside the frame, updates its scroll bars. FALSE for no record or a
  // window that is no frWindow.
  virtual BOOL RestoreWindow(UINT32 kind, INT32 key, frView* window);
  // Deletes every record.
  virtual void Clear();

  // The records in list order (i-th; null past the end).
  WindowLayout* At(INT32 index) const;
};

// The placement of a record for a window whose current rectangle is rect:
// the saved bounds (resizeable) or the saved top-left with rect's size;
// kept inside the frame's client area; then moved by (10, 20) while another
// window directly inside the frame has the same layout kind and its top-left
// there. window is the one being placed (skipped in the cascade; may be
// null); app gives the frame (none: no keeping inside, no cascade).
void WindowLayoutPlacement(frApp* app, frView* window, const WindowLayout& record, INT32* rect);

// The key of a record block's value: the decimal number after a leading
// 'I', else 0. FALSE when the digits do not fit 32 bits.
BOOL WindowLayoutKeyFromValue(const CHAR* value, INT32* key);

// The preferences' work on an application's two lists: reading the block
// into the defaults and copying them into the current list (also when a
// malformed block raises, whose error then goes on); writing, after merging
// the current list into the defaults when saveWindows is set, the defaults.
void ReadWindowLayoutsInto(WindowLayoutList* defaults, WindowLayoutList* current, trStruct* in);
void WriteWindowLayoutsFrom(WindowLayoutList* defaults, WindowLayoutList* current, trStruct* out,
                            BOOL saveWindows);
