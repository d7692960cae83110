// ObjectBrowser: stand-in (see the header).
#include "revuriz/project/ObjectBrowser.h"

#include "framework/WindowLayout.h"
#include "revuriz/BuilderApp.h"

ObjectBrowser::ObjectBrowser(BuilderApp* application, const frRect& bounds, INT32 layoutKey)
    : frFloat(application->GetFrameWindow(), bounds, 35, kTagObjectBrowser, layoutKey), app(application) {
  for (INT32 i = 0; i < kBrowserTabCount; ++i) tabs.emplace_back(BrowserTabName(i));
  currentTab = tabs.front();
  SetText("Browser");
  WindowLayoutList* layouts = app->currentLayouts;
  if (!layouts || layouts->GetVisible(kTagObjectBrowser, layoutKey, TRUE)) Show(TRUE);
}

UINT32 ObjectBrowser::GetTag() { return kTagObjectBrowser; }

BOOL ObjectBrowser::IsKindOf(UINT32 t) {
  return t == kTagObjectBrowser || t == kTagTabbedPalette || t == kTagStandIn || frFloat::IsKindOf(t);
}

void ObjectBrowser::SetTarget(frObject* object) { target = object; }

void ObjectBrowser::ShowSelection(INT32 newMode, void* shown) {
  mode = newMode;
  selection = shown;
  selectionModes.push_back(newMode);
}

void ObjectBrowser::SelectTab(const CHAR* name) {
  if (name && IsTabShown(name)) currentTab = name;
}

BOOL ObjectBrowser::IsTabShown(const CHAR* name) {
  for (const std::string& t : tabs)
    if (name && t == name) return TRUE;
  return FALSE;
}
