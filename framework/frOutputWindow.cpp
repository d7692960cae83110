// The output window: its output view, its keys and save command, and Printf.
#include "framework/frOutputWindow.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "framework/frMenuItem.h"
#include "framework/frOutputView.h"

namespace {

// Puts an output view in a docked panel and routes text and input to it: the events the panel
// knows become calls on the view, and the others go on to frWindow. Construction makes the window
// the shared g_currentOutput, which Printf falls back on when it is given no window. Destruction
// clears that pointer just when it still names this window, so of two windows made in turn, ending
// the first leaves the second current.
constexpr UINT32 kOutputWindowFlags = 0x23;  // system menu, resizable, created hidden
constexpr INT32 kOutputBandHeight = 20;      // the band above the view
constexpr UINT32 kOutputViewFlags = 0x18;    // both scroll bars

frOutputWindow* g_currentOutput = nullptr;

}  // namespace

frOutputWindow::frOutputWindow(frLink* parent, const frRect& bounds, const CHAR* title, UINT32 layoutKind,
                               INT32 layoutKey)
    : frDock(parent, bounds, kOutputWindowFlags, layoutKind, layoutKey) {
  SetText(title ? title : "");
  frRect area = GetLocalRect();
  area.top += kOutputBandHeight;
  view = new frOutputView(this, area, kOutputViewFlags);
  // Or-ed into the present flags, so what the view already has set stays.
  view->SetFlags(view->Flags() | kAnchorBits);
  g_currentOutput = this;
}

frOutputWindow::~frOutputWindow() {
  if (g_currentOutput == this) g_currentOutput = nullptr;
}

frOutputWindow* frOutputWindow::Current() { return g_currentOutput; }

UINT32 frOutputWindow::GetTag() { return kTagOutw; }

BOOL frOutputWindow::IsKindOf(UINT32 tag) { return tag == kTagOutw || frDock::IsKindOf(tag); }

INT32 frOutputWindow::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frKEY:
      if (view && event->value == K_PREV) {
        view->ScrollPages(-1);
        return 1;
      }
      if (view && event->value == K_NEXT) {
        view->ScrollPages(1);
        return 1;
      }
      break;
    case frNULL:
    case frIDLE:
      return 1;
    case frMENU:
      if (event->value == kCmdSaveOutput && view) {
        // The title cut to 58 characters, then ".txt".
        CHAR title[256] = {};
        GetText(title, sizeof title);
        CHAR name[kOutputSaveTitleChars + 5];
        // 58 characters, the 4 of the extension and the terminator fill the 63 bytes exactly, so
        // the extension is not cut off.
        std::snprintf(name, sizeof name, "%.*s.txt", kOutputSaveTitleChars, title);
        view->SaveAsText(name);
        return 1;
      }
      break;
    case frMENUINIT:
      if (auto* item = FromLowWord<frMenuItem>(event->value); item && item->id == kCmdSaveOutput) {
        item->Enable(TRUE);
        return 1;
      }
      break;
    default:
      break;
  }
  return frWindow::HandleEvent(event);
}

void frOutputWindow::Printf(frOutputWindow* window, BOOL show, const CHAR* format, ...) {
  if (!window) window = g_currentOutput;
  if (!window || !format) return;
  CHAR text[kOutputPrintfBytes];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 2047 characters and still terminated. The cut also loses a final
  // line end, so the next print continues that line.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (window->view) window->view->Print(text);
  if (show) window->Show(TRUE);
}
