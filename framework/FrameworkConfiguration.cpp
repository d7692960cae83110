// The window framework's installs, in the order of the layers that reach up.
#include "framework/FrameworkConfiguration.h"

#include "frame/frObject.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/frWidget.h"
#include "framework/frWindowMenu.h"
#include "framework/osWinSvc.h"

void InstallFrameworkConfiguration() {
  frObject::SetUpdateSink(frAppUpdateSink);  // frame: unit notices to the application's broadcast
  InstallPopupMenuAccess();                  // frame: a popup menu's host, bitmaps and enable queries
  // framework: the service's window calls (a drag's end and a palette's pin
  // stay none: no window class of the framework has them).
  static const osWindowCalls calls{
      .activeWindow = frFrameActiveWindowOf,
      .focusWindow = frFrameFocusWindowOf,
      .setFocusWindow = frFrameSetFocusWindowOf,
      .dragEnded = nullptr,
      .notifyOwner = frWidgetNotifyOwner,
      .pin = nullptr,
      .isPinned = nullptr,
  };
  osWinSvcSetWindowCalls(&calls);
}
