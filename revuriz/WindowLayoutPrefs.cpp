// The preferences' window layout access over the application's lists (see
// the header).
#include "revuriz/WindowLayoutPrefs.h"

#include "core/prefs/DigiPrefs.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"

namespace {

// The application whose host is host, or null.
frApp* AppOfHost(spInstance* host) {
  frApp* app = frApp::Current();
  return app && host && app->GetHost() == host ? app : nullptr;
}

BOOL ReadLayoutsForHost(spInstance* host, trStruct* in) {
  frApp* app = AppOfHost(host);
  if (!app || !app->defaultLayouts || !app->currentLayouts) return FALSE;
  ReadWindowLayoutsInto(app->defaultLayouts, app->currentLayouts, in);
  return TRUE;
}

BOOL WriteLayoutsForHost(spInstance* host, trStruct* out, BOOL saveWindows) {
  frApp* app = AppOfHost(host);
  if (!app || !app->defaultLayouts) return FALSE;
  WriteWindowLayoutsFrom(app->defaultLayouts, app->currentLayouts, out, saveWindows);
  return TRUE;
}

}  // namespace

void InstallWindowLayoutPrefs() {
  static const DigiPrefsLayoutAccess access{.Read = ReadLayoutsForHost, .Write = WriteLayoutsForHost};
  SetDigiPrefsLayoutAccess(&access);
}
