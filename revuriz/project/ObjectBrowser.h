// ObjectBrowser ('fbpl', a tabbed palette 'ftpl'): stand-in for the object
// Browser until the real window comes: a floating palette of its tag,
// rectangle and flags 35 with the Browser's tabs by name, the object it
// shows (its target), a pinned flag, an optional fixed target, and a mode
// (0 plain; ShowSelection sets another and records the selection). On the
// tabs "Props", "Package" and "Project" it shows its target in its
// properties pane, made when first needed; when the target is replaced by
// another unit in its place (a class change, its undo), the Browser follows
// and shows the unit now in the tree, and Edit > Undo given to it takes the
// change back.
#pragma once

#include <string>
#include <vector>

#include "framework/frFloat.h"
#include "revuriz/StandInPanel.h"

struct frObject;
class BuilderApp;
class PropertiesPane;

constexpr UINT32 kTagTabbedPalette = MakeTag("ftpl");

class ObjectBrowser : public frFloat {
 public:
  // Shown unless its layout record says hidden.
  ObjectBrowser(BuilderApp* app, const frRect& bounds, INT32 layoutKey);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Follows a replacement of the target (update 12 from it, then update 11
  // from the unit that took its place), lets go of a target being disposed
  // (update 2), and hands every notice to the pane.
  void Notify(void* source, INT32 type, void* data) override;
  // Toggle Undo, Undo and Redo (40009 to 40011) and their queries belong
  // to the focused window alone: until the document windows that answer them
  // come, the Browser answers them for its pane as the application base
  // does, on the host's undo history. The rest as the floating palette's.
  INT32 HandleEvent(frEvent* event) override;

  // The object shown, also in the pane on a panel tab.
  void SetTarget(frObject* object);
  // Sets the mode and rebuilds the list from the selection.
  void ShowSelection(INT32 mode, void* selection);
  // TabbedPalette's: the tab of the name becomes the current one; whether
  // a tab of the name is shown.
  void SelectTab(const CHAR* name);
  BOOL IsTabShown(const CHAR* name);

  BuilderApp* app = nullptr;
  frObject* target = nullptr;
  frObject* fixedTarget = nullptr;  // none: the Browser follows SetTarget
  BOOL pinned = FALSE;
  INT32 mode = 0;
  void* selection = nullptr;
  std::vector<std::string> tabs;  // the tabs shown, by name
  std::string currentTab;
  std::vector<INT32> selectionModes;  // each ShowSelection's mode
  PropertiesPane* pane = nullptr;     // a child window, made for the first panel shown

 private:
  // On a panel tab the pane (made when there is a target) shows the target.
  void ShowPanel();

  // The target while it is being taken out of the tree, and its tree links
  // then (parent, first child, right and left neighbour): a unit told
  // update 11 with the same links took its place.
  frObject* leaving_ = nullptr;
  frObject* leavingLinks_[4] = {};
};
