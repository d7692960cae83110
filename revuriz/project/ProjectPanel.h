// ProjectPanel ('bPnl'): the stand-in for the project panel until the
// project windows come. It owns the project document it shows: closing the
// project asks whether to save a changed document (Yes, No, Cancel; a batch
// run saves unasked), then releases the document and clears the host's and
// the application's project. New geometry items and files added to the
// project are recorded, so callers can be seen; an added file becomes the
// document's item.
#pragma once

#include <string>
#include <vector>

#include "revuriz/StandInPanel.h"

struct blDoc;
struct blObject;
struct blPackage;
struct frEvent;

class ProjectPanel : public StandInPanel {
 public:
  // The panel of the document under the application's frame; it owns the
  // document from now on.
  ProjectPanel(BuilderApp* app, blDoc* document, const frRect& bounds);
  // Releases a document still owned.
  ~ProjectPanel() override;

  // Asks whether to save a changed document (dialog 159; batch: Yes
  // unasked), saves it on Yes, releases it and closes the panel. FALSE
  // when the user cancels (nothing is closed then).
  BOOL CloseProject();
  // Toggle Undo, Undo and Redo (and their menu queries) are the
  // application's history's; the rest goes to the dock.
  INT32 HandleEvent(frEvent* event) override;
  // Commands of the project panel; the stand-in handles none.
  INT32 RouteCommand(frEvent* event);
  // Adds a new geometry item to the project (recorded).
  void NewGeometry();
  // Adds the file to the project (recorded) through blDoc::AddFile, into the
  // selected package (or the selected item's, after it; else the first
  // package); answers the new item, null when nothing was added.
  void* AddFile(const CHAR* path);

  // The project commands (ProjectCommands.cpp): the enable query of a menu
  // item (TRUE when it answered it) and the menu event (TRUE when handled).
  BOOL UpdateCommand(frEvent* event);
  BOOL DoCommand(frEvent* event);
  // The builder object of the single selected whole-object entry, or null.
  blObject* GetSelectedItem();
  // The package new things go into, or null.
  blPackage* GetTargetPackage();
  // Sets the checking state (" <checking>" in the caption).
  void SetChecking(BOOL on);
  // Saves the project (collecting: "Collect Project As"); FALSE when nothing
  // was saved.
  BOOL SaveProject(BOOL collect);

  blDoc* GetDocument() const { return document; }

  blDoc* document = nullptr;
  INT32 newGeometries = 0;              // NewGeometry calls
  std::vector<std::string> addedFiles;  // AddFile's paths, in order
  INT32 saves = 0;                      // saves CloseProject made
};

// The project panel of the application, or null.
ProjectPanel* FindProjectPanel(BuilderApp* app);
