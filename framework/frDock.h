// frDock ('fdok'): a document window inside the frame with its own kind-2
// platform window, placed by the application's window layout lists under
// its layout kind and key. Its local bounds start at (0, 0); the platform
// window carries the position. Activating a document window makes it the
// application's current panel and the frame's active window and gives its
// content the keyboard focus; deactivating the current panel leaves the
// application without one and merges the current layout list into the
// defaults, so the placements recorded so far are kept.
#pragma once

#include "framework/frWindow.h"

constexpr UINT32 kTagFdok = MakeTag("fdok");

class frDock : public frWindow {
 public:
  // Without a platform window (the tip window and windows that make their
  // own).
  explicit frDock(frLink* parent);
  // A document window: placed by its layout record when one is saved,
  // else at the bounds (in the frame's client coordinates), which are then
  // recorded for the kind and key. Without a layout kind the window is not
  // kept in the layouts (flag 0x40).
  frDock(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey);
  // Deactivate, then the window's destructor.
  ~frDock() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Local bounds (0, 0, width, height); the platform window moves to the
  // rectangle.
  void SetBounds(const frRect& r) override;
  // The current panel, the active bit, the focus to the content (or the
  // window itself), the frame's active window, the newest entry of the
  // service's activation stack.
  void Activate() override;
  // When the window is the current panel: no current panel any more and
  // the current layout list merged into the defaults; then the window's
  // Deactivate clears the active bit.
  void Deactivate() override;

  // The first child window of the content class, else the window itself.
  frWindow* GetContent();
  // Builds the panel's controls from its dialog resource and places the
  // panel by its layout record (frDockContents.cpp, with the dialog
  // parser).
  void BuildContents(UINT32 dialogId, BOOL place, BOOL createControls, UINT32 kind, INT32 key);

  UINT32 contentTag = 0;  // 0: the window is its own content

 protected:
  // The creation steps for a platform window of the kind (2 document, 3
  // floating palette).
  frDock(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey,
         INT32 platformKind);

 private:
  void Create(const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey, INT32 platformKind);
};
