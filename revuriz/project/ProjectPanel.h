// ProjectPanel ('bPnl'): the project window, the docked panel through which
// the user works on the open project: six toolbar buttons above the tree of
// the project's builder objects (ProjectList). It holds the project
// document, keeps its caption (name, " *" when changed, " <checking>"
// while the items' status is checked), routes each menu event and enable
// query once to the project commands (ProjectCommands.cpp), adds files to
// the project, and asks to save before the project closes.
#pragma once

#include "framework/frDock.h"

struct blDoc;
struct blObject;
struct blPackage;
struct frEvent;
struct PtrList;
class BuilderApp;
class ProjectList;

// One toolbar button: its command, up and down bitmaps and tip string, and
// the gap to the previous button (-1: the pair shares one pixel of border).
struct ProjectToolButton {
  UINT32 command;
  UINT32 upBitmap;
  UINT32 downBitmap;
  UINT32 tipString;
  INT32 gap;
};
constexpr INT32 kProjectToolButtonCount = 6;
extern const ProjectToolButton kProjectToolButtons[kProjectToolButtonCount];
// The commands whose buttons get a sunken frame, and its width.
constexpr UINT32 kProjectFramedCommands[2] = {40200, 40254};
constexpr INT32 kProjectButtonFrameWidth = 2;
// The commands a toolbar click may send (a button does what its command does).
constexpr UINT32 kProjectToolbarCommands[7] = {40004, 40200, 40254, 40264, 40282, 40325, 40434};

// The panel's construction flags when the application opens a project.
constexpr UINT32 kProjectPanelFlags = 3;

// AddFile's modes.
enum ProjectAddMode : INT32 {
  kAddToSelected = 0,   // the selected package
  kAddToMain = 1,       // the main package
  kAddToNew = 2,        // a new package
  kAddToNewStream = 3,  // a new stream package
};

// The notice kind the application's state changes come with, and the
// sub-kind that asks for a status check of the project's items.
constexpr INT32 kNoticeStatusCheck = 4;

class ProjectPanel : public frDock {
 public:
  // The project window of the document under the application's frame; the
  // panel holds the document from now on and closes it when it goes.
  ProjectPanel(BuilderApp* app, blDoc* document, const frRect& bounds, UINT32 flags = kProjectPanelFlags);
  // Leaves the application's lists and closes the project document.
  ~ProjectPanel() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;
  void Notify(void* source, INT32 kind, void* data) override;
  void Draw() override;
  void SetBounds(const frRect& r) override;
  // Closing the window closes the project (CloseProject).
  void Close() override;

  // The panel's own operation after the base table: adds one file to the
  // project in the mode, into the package after the previous object (the
  // package null: chosen as for the selection); answers the added object,
  // null when nothing was added.
  virtual blObject* AddFile(const CHAR* path, INT32 mode, blPackage* package, blObject* previous);

  // The added object of a file added as the user's selection asks.
  blObject* AddFile(const CHAR* path) { return AddFile(path, kAddToSelected, nullptr, nullptr); }
  // The multiple-selection file dialog's list (folder, NUL, names each
  // ended by a NUL, an empty name) in the mode, as one undo group inside
  // one build log bracket.
  void AddFileList(const CHAR* list, INT32 mode);
  // The file browser's blFile records, each after the previous.
  void AddFiles(PtrList* files, INT32 mode, blPackage* package, blObject* previous);

  // Asks to save (dialog 159) or to save the web files (dialog 253); FALSE
  // when the project must stay open. Raises 24 while a build runs.
  BOOL QuerySave();
  // QuerySave, then the project's documents close and the panel with them;
  // FALSE (nothing changed) when QuerySave refused.
  BOOL CloseProject();
  // Saves the project (collecting: "Collect Project As"); FALSE when nothing
  // was saved.
  BOOL SaveProject(BOOL collect);
  // A new package after the target (null: first), shown in the tree; null
  // when none was made. Unless record is FALSE its insertion is recorded
  // for undo at once; else the caller records it (RecordInsert) after what
  // it adds to the package in the same undo group, so that deleting the
  // group (its commands oldest first) deletes the items before the package
  // that holds their pool.
  blPackage* NewPackageAfter(blPackage* target, BOOL record = TRUE);
  static void RecordInsert(blPackage* made);
  // A new geometry item in the merge package of the selected item; the undo
  // history is cleared.
  void NewGeometry();
  // The file name, " *" when changed, " <checking>" while checking; the
  // main window's caption from the full path.
  void RefreshCaption();
  // Sets the checking state (the caption follows a change).
  void SetChecking(BOOL on);
  // Routes a menu event or enable query once (by the event stamp) to the
  // command or update handler; TRUE when handled.
  INT32 RouteCommand(frEvent* event);

  // The project commands (ProjectCommands.cpp): the enable query of a menu
  // item (TRUE when it answered it) and the menu event (TRUE when handled).
  BOOL UpdateCommand(frEvent* event);
  BOOL DoCommand(frEvent* event);
  // Saves the project's web files (ProjectCommands.cpp): the status check
  // ends, the scripts in use are marked, and the web save runs with the
  // stream package (null: none) written seekable. FALSE when it failed.
  BOOL SaveWebFiles(blPackage* streamPackage);
  // The builder object of the single selected whole-object entry, or null.
  blObject* GetSelectedItem();
  // The package new things go into, or null.
  blPackage* GetTargetPackage();

  blDoc* GetDocument() const { return project; }
  ProjectList* GetList() const { return itemTree; }
  BuilderApp* GetApp() const { return app_; }

  // Fields, in order.
  ProjectList* itemTree = nullptr;  // a child window
  blDoc* project = nullptr;         // held; closed with the panel
  BOOL checking = FALSE;
  UINT32 lastEventStamp = 0;
  BOOL refreshPending = FALSE;

 private:
  // The target of an addition in the mode; a package made for it is
  // answered in *made (its insertion not recorded yet).
  void ChooseTarget(INT32 mode, blPackage** package, blObject** previous, blPackage** made);
  void ToolbarClick(UINT32 command);
  BuilderApp* app_ = nullptr;
};

// The project window of the application, or null.
ProjectPanel* FindProjectPanel(BuilderApp* app);
