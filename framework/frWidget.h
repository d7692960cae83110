// frWidget ('Widg'): the base of every control. A window object with the
// control's id (its item number in a dialog template, 0 for controls made
// in code), an object the control shows or edits, the control flags and a
// tip text. A control tells its owner of a user change only by NotifyOwner
// (an frNOTIFY whose value is the control); resting the mouse on it opens a
// tip window with its tip text.
#pragma once

#include "framework/frWindow.h"

// Control flags.
constexpr INT32 kWidgetOk = 0x1;      // the dialog's OK button
constexpr INT32 kWidgetCancel = 0x2;  // the dialog's Cancel button
constexpr INT32 kWidgetQuiet = 0x4;   // change notifications are suppressed

// A tip text from the string table: at most 64 characters.
constexpr INT32 kWidgetTipResourceChars = 64;
// The buffer the tip text is copied into on frTIP (64 bytes with the NUL).
constexpr INT32 kWidgetTipBytes = 64;
// A drawn control's text as GetTextLength reads it.
constexpr INT32 kWidgetTextBytes = 1024;

class frWidget : public frWindow {
 public:
  // A control with a child pane of its own (platform kind 0) and a copy of
  // the tip text (null: none).
  frWidget(frLink* parent, const frRect& bounds, INT32 windowFlags, const CHAR* tipText);
  // The same without tip text: drawn controls.
  frWidget(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // Without a platform window: native controls create their own native
  // child window afterwards.
  explicit frWidget(frLink* parent);
  // Frees the tip text.
  ~frWidget() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // frTIP opens a tip window with the tip text; the rest is the window's.
  INT32 HandleEvent(frEvent* event) override;
  // The control's native text, set with the quiet flag held so that the
  // control sends no change notification meanwhile.
  void SetText(const CHAR* text) override;
  // The native text (buffer of size bytes, always terminated).
  void GetText(CHAR* buffer, INT32 size) override;

  // Operation table after frWindow's, in order.
  // Stores the child object and repaints the control.
  virtual void SetChild(void* child);
  virtual void* GetChild();
  // An empty hook: nothing relies on it.
  virtual void EmptyHook();
  // Tells the parent window that the control changed: an frNOTIFY whose
  // value is the control, delivered at once to the parent window's focus
  // target. Nothing without a parent window or with the quiet flag set.
  virtual void NotifyOwner();
  // Copies the tip text (empty without one) into buffer (size bytes).
  virtual void GetTipText(CHAR* buffer, INT32 size);
  // The string-table entry (at most 64 characters) becomes the tip text;
  // a missing or empty entry leaves the old one.
  virtual void SetTipTextFromResource(UINT32 stringId);
  // Replaces the tip text with a copy (null: none).
  virtual void SetTipText(const CHAR* text);

  // The length of the native text.
  INT32 GetTextLength();

  INT32 GetId() const { return controlId; }
  void SetId(INT32 id) { controlId = id; }
  INT32 GetControlFlags() const { return controlFlags; }
  void SetControlFlags(INT32 flags) { controlFlags = flags; }

  // Fields, in order.
  INT32 controlId = 0;
  void* child = nullptr;  // not owned
  INT32 controlFlags = 0;
  CHAR* tipText = nullptr;  // owned, from the heap
};

// The window-system service's call for a native control's command notice
// (BN_CLICKED and the like): the widget's NotifyOwner; nothing for a window
// that is no widget. The framework's configuration installs it
// (FrameworkConfiguration.h).
void frWidgetNotifyOwner(frWindow* window);
