// FileBrowserPanel ('blfp'): the file browser, a docked panel built from
// dialog 354 that shows the media and source files of one folder tree in
// its file list, filtered by the file types of the tab chosen above it
// ("All", "Script", "Image", ...). The list is a BuilderFileList ('blfl'):
// clicks select, a drag hands its files to the project window as blFile
// records, a double click changes the folder (on the root) or opens a
// picture, sound or script in the editor program set for its type, a hover
// shows a preview or description, and the context menu (612) adds the
// selected files to the project or changes the folder. Several browsers
// may be open, one per folder.
#pragma once

#include <vector>

#include "framework/frDock.h"
#include "revuriz/project/FileList.h"

struct PtrList;
class BuilderApp;
class frTabs;

constexpr UINT32 kTagFileBrowserPanel = MakeTag("blfp");
constexpr UINT32 kTagBuilderFileList = MakeTag("blfl");
constexpr INT32 kFileBrowserPathSize = kFileEntryPathSize;

// Dialog 354 "Browser": the tab strip (control 1028) is its only control.
constexpr UINT32 kDlgFileBrowser = 354;
constexpr INT32 kFileBrowserTabsItem = 1;
// The caption: the folder's path.
constexpr const CHAR* kFileBrowserCaption = "Browse - %s";
// The folder dialog's prompt, of the application's browse command too.
constexpr const CHAR* kFileBrowserPrompt = "Select a folder to browse";

// The tabs, in order: the title and the file type codes the list shows
// under it (consecutive four-character codes). A tab's data word is its
// row here.
struct FileBrowserTab {
  const CHAR* title;
  const CHAR* types;
};
constexpr INT32 kFileBrowserTabCount = 7;
extern const FileBrowserTab kFileBrowserTabs[kFileBrowserTabCount];
// The tab of the script folder's browser.
constexpr INT32 kFileBrowserScriptTab = 1;

// Menu 612, popup 0 "Empty": the list's context menu.
constexpr UINT32 kMenuFileBrowser = 612;
constexpr INT32 kFileBrowserPopup = 0;
constexpr UINT32 kCmdChangeFolder = 40445;
constexpr UINT32 kCmdAddToSelectedPackage = 40444;
constexpr UINT32 kCmdAddToMainPackage = 40449;
constexpr UINT32 kCmdAddToNewPackage = 40447;
constexpr UINT32 kCmdAddToNewStream = 40448;

// How the panel answers menu 612: the enable rule and the action of each
// command.
enum FileBrowserEnable : INT32 {
  kEnableAlwaysUnanswered,  // enabled, the query left unhandled
  kEnableSelectionProject,  // an entry selected and a project window open
};
struct FileBrowserCommand {
  UINT32 id;
  FileBrowserEnable enable;
  INT32 addMode;  // ProjectPanel's add mode; -1: Change Folder (the event left unhandled)
};
constexpr INT32 kFileBrowserCommandCount = 5;
extern const FileBrowserCommand kFileBrowserCommands[kFileBrowserCommandCount];
const FileBrowserCommand* FindFileBrowserCommand(UINT32 id);

class BuilderFileList : public FileList {
 public:
  BuilderFileList(frLink* parent, const frRect& bounds, INT32 windowFlags);
  // A payload of a drag still running is released.
  ~BuilderFileList() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // A press remembers its point and time before the tree's rules.
  INT32 HandleEvent(frEvent* event) override;
  // The tree's click rules; with the right button popup 0 of menu 612.
  void ClickEntry(frTreeHit* hit) override;
  // A context request off the entries: the same popup.
  void OnBackgroundClick(frEvent* event) override;
  // Double clicks: the root changes the folder; a sound, picture or script
  // opens in its editor program.
  void OnEntryEvent(frTreeHit* hit) override;
  // Starts the drag of the pressed and selected files once the move goes
  // far or long enough.
  void OnDrag(frTreeHit* hit) override;
  // A file's tip: a picture's preview, a script's path and class comment,
  // another file's path.
  void OnTip(frTreeHit* hit) override;

  // Adds the selected files to the project window's project in the mode
  // (ProjectAddMode); nothing without a project window.
  void AddToProject(INT32 mode);
  // Asks for a new root folder, starting at the current one.
  void ChangeFolder();
  // The drag of the payload ended: its records are released.
  void DragEnded(INT32 kind);

  // Fields after the file list's, in order.
  INT32 pressX = 0;
  INT32 pressY = 0;
  REAL pressTime = 0;  // seconds from the clock service

 private:
  void ShowContextMenu(frPoint at);
  // The files of the selected entries, the pressed one first.
  void SelectedPaths(FileEntry* pressed, std::vector<const CHAR*>* paths);
  BOOL dragStarted_ = FALSE;  // once per press
  PtrList* dragPayload_ = nullptr;
};

class FileBrowserPanel : public frDock {
 public:
  // The panel of the folder under the parent (the main frame), at the
  // bounds, with the tab of the index chosen (0 "All").
  FileBrowserPanel(frLink* parent, const frRect& bounds, UINT32 flags, const CHAR* folder, INT32 tabIndex);

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // Menu 612 by its table, null and idle consumed, a tab change, the rest
  // to the application's editors and then the base.
  INT32 HandleEvent(frEvent* event) override;
  // The list hears the application's notices.
  void Notify(void* source, INT32 type, void* data) override;

  // FileBrowserPanel's own operation after the base table: the chosen
  // tab's file types become the list's filter and the list is rescanned.
  virtual void OnTabChange();

  // The root folder's path into out (kFileBrowserPathSize bytes).
  void GetFolder(CHAR* out) const;
  const CHAR* Folder() const;
  // "Browse - <folder>".
  void UpdateCaption();

  // Fields, in order.
  frTabs* tabs = nullptr;               // a control of the panel
  BuilderFileList* fileList = nullptr;  // a child window

 private:
  INT32 MenuCommand(frEvent* event);
  INT32 EnableQuery(frEvent* event);
};

// The drag's end reaches the file list that started it; the tool's
// configuration installs it with the window-system service's calls.
void InstallFileBrowserDragEnd();
