// frOutputWindow ('Outw'): a docked panel holding one output view that fills
// it below a 20-pixel band: Page Up and Page Down scroll the view by a
// page, command 40005 saves its text under the window's title, and Printf
// formats a message into it. The most recently made output window is the
// program's current one until it ends.
#pragma once

#include "framework/frDock.h"

class frOutputView;

constexpr UINT32 kTagOutw = MakeTag("Outw");
// The save command and what Printf formats at most, the NUL included.
constexpr UINT32 kCmdSaveOutput = 40005;
constexpr INT32 kOutputPrintfBytes = 2048;
// The save name offers this much of the title, then ".txt".
constexpr INT32 kOutputSaveTitleChars = 58;

class frOutputWindow : public frDock {
 public:
  // A panel with the flags 0x23 (system menu, resizable, created hidden)
  // under the layout kind and key, titled, with its output view.
  frOutputWindow(frLink* parent, const frRect& bounds, const CHAR* title, UINT32 layoutKind, INT32 layoutKey);
  // Stops being the current output window.
  ~frOutputWindow() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;

  frOutputView* GetView() const { return view; }

  // Formats into kOutputPrintfBytes (longer texts are cut), prints into the
  // window's view and, with show, shows the window. A null window means
  // the current output window; nothing without one.
  static void Printf(frOutputWindow* window, BOOL show, const CHAR* format, ...)
      __attribute__((format(printf, 3, 4)));
  static frOutputWindow* Current();

  frOutputView* view = nullptr;
};
