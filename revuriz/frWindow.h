// The framework window object as the window-system service reaches it: a
// view bound to a platform window record. Until the full window class
// arrives this stand-in declares what the service calls of a window (Move,
// Close, Activate, drawing and the floating palette's pin) and records each
// call, so the program and its tests see what the service told its windows.
#pragma once

#include "core/kernel/piCom.h"
#include "revuriz/frView.h"

struct frWindow;
struct osDevice;
struct osPlatformWindow;
struct Pool;

constexpr UINT32 kTagEdit = MakeTag("Edit");
constexpr UINT32 kTagFrame = MakeTag("Fram");
constexpr UINT32 kTagAuth = MakeTag("Auth");

// The service's calls into a window object as a table of functions, each
// passing on to the window's own operation. Kept while the service still
// calls windows through it; a test can swap one window's table to make a
// call fail.
struct frWindowMethods {
  UINT32 (*GetTag)(frWindow* self);
  // The window's new client rectangle (left, top, right, bottom) after a
  // native move or resize; the window updates its scroll bars.
  void (*Move)(frWindow* self, const INT32* rect);
  void (*Close)(frWindow* self);
  void (*Activate)(frWindow* self);
  // Draws the window and its views into the service's paint port.
  void (*Draw)(frWindow* self, osDevice* port);
  // A click on a floating palette's pin box: flips the pinned flag.
  void (*Pin)(frWindow* self);
};
static_assert(sizeof(frWindowMethods) == 6 * 8);

struct frWindow : frView {
  // A window of the tag under the parent; the tag answers GetTag and
  // IsKindOf besides 'fwin' and the view's tags. A parent that is a window
  // is remembered as the parent window.
  frWindow(frLink* parent, const frRect& bounds, UINT32 tag);
  // ReleaseContents.
  ~frWindow() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Counts the move and remembers the rectangle, then the view's Move.
  void Move(const frRect& r) override;
  void Draw() override;

  // Operation table after frView's, in order (the stand-in's part of it).
  virtual void Close();
  // Deletes the child chain and releases the platform window.
  virtual void ReleaseContents();
  virtual void Activate();
  // The floating palette's pin operation.
  virtual void Pin();

  static const frWindowMethods* Methods();

  frWindow* parentWindow = nullptr;        // the enclosing window given at construction
  ptr32<const frWindowMethods> vtbl;       // the service's call table
  ptr32<osPlatformWindow> platformWindow;  // set by CreatePlatformWindow
  UINT32 tag;
  BOOL pinned = FALSE;
  // What the window was told.
  INT32 moves = 0;
  INT32 movedTo[4] = {};
  INT32 closes = 0;
  INT32 activations = 0;
  INT32 draws = 0;
  INT32 pins = 0;
};

// A new stand-in window of the tag without a parent, or null. The window
// comes from the low heap like every framework object; the pool is the one
// its callers hand over and is only checked for being there.
frWindow* NewStandInWindow(Pool* pool, UINT32 tag);
// Releases the window's record (destroying its native window) and the window.
void DestroyStandInWindow(frWindow* window);
