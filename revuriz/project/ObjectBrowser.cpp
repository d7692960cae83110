// ObjectBrowser: stand-in (see the header).
#include "revuriz/project/ObjectBrowser.h"

#include <cstring>

#include "core/kernel/frEvent.h"
#include "frame/frObject.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/PropertiesPane.h"
#include "revuriz/UndoCommands.h"

namespace {

// The tabs whose panel is the properties pane.
BOOL IsPaneTab(const std::string& tab) { return tab == "Props" || tab == "Package" || tab == "Project"; }

// Fills the links as parent, first child, right, left. Notify compares two such arrays byte by
// byte, so both must be filled by this function, in this order.
void TreeLinksOf(frObject* o, frObject* links[4]) {
  links[0] = o->Ops()->GetUpObj(o);
  links[1] = o->Ops()->GetDownObj(o);
  links[2] = o->Ops()->GetRightObj(o);
  links[3] = o->Ops()->GetLeftObj(o);
}

}  // namespace

ObjectBrowser::ObjectBrowser(BuilderApp* application, const frRect& bounds, INT32 layoutKey)
    : frFloat(application->GetFrameWindow(), bounds, 35, kTagObjectBrowser, layoutKey), app(application) {
  for (INT32 i = 0; i < kBrowserTabCount; ++i) tabs.emplace_back(BrowserTabName(i));
  currentTab = tabs.front();
  SetText("Browser");
  // Without a layout list there is no record to say hidden, so the window is shown.
  WindowLayoutList* layouts = app->currentLayouts;
  if (!layouts || layouts->GetVisible(kTagObjectBrowser, layoutKey, TRUE)) Show(TRUE);
}

UINT32 ObjectBrowser::GetTag() { return kTagObjectBrowser; }

BOOL ObjectBrowser::IsKindOf(UINT32 t) {
  return t == kTagObjectBrowser || t == kTagTabbedPalette || t == kTagStandIn || frFloat::IsKindOf(t);
}

INT32 ObjectBrowser::HandleEvent(frEvent* event) {
  // The qualified call runs frApp's own OnEvent and passes by any override in BuilderApp.
  if (IsUndoCommand(event)) return app->frApp::OnEvent(event);
  return frFloat::HandleEvent(event);
}

void ObjectBrowser::SetTarget(frObject* object) {
  target = object;
  leaving_ = nullptr;
  ShowPanel();
}

// On a tab that is not a pane tab this does nothing, and a pane made earlier is not told. A null
// target creates no pane, but an existing pane is handed the null so that it stops showing the old
// object.
void ObjectBrowser::ShowPanel() {
  if (!IsPaneTab(currentTab)) return;
  if (!pane) {
    if (!target) return;
    pane = new PropertiesPane(this, GetLocalRect(), 0, 0);
    if (!pane) return;
  }
  pane->ShowPanel(target, currentTab.c_str());
}

void ObjectBrowser::Notify(void* source, INT32 type, void* data) {
  frFloat::Notify(source, type, data);
  if (source && source == target && type == frUpdDisposing) {
    SetTarget(nullptr);
  } else if (source && source == target && type == frUpdDetaching) {
    // The links must be read now, while the target is still in the tree. The later attach notice
    // is matched against them.
    leaving_ = target;
    TreeLinksOf(target, leavingLinks_);
  } else if (leaving_ && type == frUpdAttached && source && source != leaving_ &&
             auObject::IsUnit(static_cast<frObject*>(source))) {
    frObject* links[4];
    TreeLinksOf(static_cast<frObject*>(source), links);
    if (std::memcmp(links, leavingLinks_, sizeof links) == 0) SetTarget(static_cast<frObject*>(source));
  }
  // The pane hears the notice last, after the target may already have changed.
  if (pane) pane->Notify(source, type, data);
}

void ObjectBrowser::ShowSelection(INT32 newMode, void* shown) {
  mode = newMode;
  selection = shown;
  selectionModes.push_back(newMode);
}

void ObjectBrowser::SelectTab(const CHAR* name) {
  if (!name || !IsTabShown(name)) return;
  currentTab = name;
  ShowPanel();
}

BOOL ObjectBrowser::IsTabShown(const CHAR* name) {
  for (const std::string& t : tabs)
    if (name && t == name) return TRUE;
  return FALSE;
}
