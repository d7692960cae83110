// ObjectBrowser ('fbpl', a tabbed palette 'ftpl'): stand-in for the object
// Browser until the real window comes: a floating palette of its tag,
// rectangle and flags 35 with the Browser's tabs by name, the object it
// shows (its target), a pinned flag, an optional fixed target, and a mode
// (0 plain; ShowSelection sets another and records the selection).
#pragma once

#include <string>
#include <vector>

#include "framework/frFloat.h"
#include "revuriz/StandInPanel.h"

struct frObject;
class BuilderApp;

constexpr UINT32 kTagTabbedPalette = MakeTag("ftpl");

class ObjectBrowser : public frFloat {
 public:
  // Shown unless its layout record says hidden.
  ObjectBrowser(BuilderApp* app, const frRect& bounds, INT32 layoutKey);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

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
};
