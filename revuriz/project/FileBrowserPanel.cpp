// FileBrowserPanel and BuilderFileList: the panel's tabs, caption and its
// handling of menu 612; the list's presses, context menu, double clicks,
// drags, tips, additions to the project and change of folder.
#include "revuriz/project/FileBrowserPanel.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "builder/blMaterial.h"
#include "builder/blScript.h"
#include "builder/blSound.h"
#include "core/files/fiSys.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/kernel/spTime.h"
#include "core/prefs/BuilderPrefs.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "framework/frTabs.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/project/FileDrag.h"
#include "revuriz/project/ProjectPanel.h"

// clang-format off
const FileBrowserTab kFileBrowserTabs[kFileBrowserTabCount] = {
  // title     file types
  {"All",      ".dxf.mdl.pic.pct.bmp.jpg.tga.wav.aif.mid.mp3.bvr.ksc.tav.tsk.phn"},
  {"Script",   ".ksc.tav"},
  {"Image",    ".pic.pct.bmp.jpg.tga"},
  {"Geom",     ".dxf.mdl"},
  {"Bvr",      ".bvr"},
  {"Snd",      ".wav.aif.mid.mp3"},
  {"Task",     ".tsk"},
};

// The action is the mode handed to AddToProject. The negative one marks the command that changes
// the folder, which MenuCommand tests for before it adds anything.
const FileBrowserCommand kFileBrowserCommands[kFileBrowserCommandCount] = {
  // id                        enabled when              action
  {kCmdChangeFolder,          kEnableAlwaysUnanswered,  -1},
  {kCmdAddToSelectedPackage,  kEnableSelectionProject,  kAddToSelected},
  {kCmdAddToMainPackage,      kEnableSelectionProject,  kAddToMain},
  {kCmdAddToNewPackage,       kEnableSelectionProject,  kAddToNew},
  {kCmdAddToNewStream,        kEnableSelectionProject,  kAddToNewStream},
};
// clang-format on

const FileBrowserCommand* FindFileBrowserCommand(UINT32 id) {
  for (const FileBrowserCommand& c : kFileBrowserCommands)
    if (c.id == id) return &c;
  // MenuCommand and EnableQuery turn null into -1, which lets the event travel on past the panel.
  return nullptr;
}

namespace FileBrowserLocal {

// The editor program's document type of the files a builder class makes;
// 0 for the files a double click leaves alone.
UINT32 EditorKindOf(const CHAR* path) {
  spClass* cls = FileTypeClass(path);
  if (!cls) return 0;
  if (cls == blSoundClass()) return kEditorKindWave;
  if (cls == blMaterialClass()) return kEditorKindMaterial;
  if (cls == blScriptClass()) return kEditorKindScript;
  return 0;
}

BuilderApp* App() { return BuilderApp::Current(); }

// Without an application, host or clock the time is 0, so a press and the drag test after it then
// read the same time.
REAL Clock() {
  BuilderApp* app = App();
  spTime* clock = app && app->GetHost() ? app->GetHost()->GetSpTime() : nullptr;
  return clock ? clock->Ops()->GetRealTime(clock) : 0.0f;
}

// Only the bits of M_COMMAND outside K_MODIFIER count, so a bit that both masks share does not by
// itself read as a right press.
bool RightButton(UINT32 modifiers) { return (modifiers & M_COMMAND & ~K_MODIFIER) != 0; }

// A file entry that stands for a file: no children, not the root.
FileEntry* FileOf(frTree* tree, frTreeEntry* entry) {
  if (!entry || entry == tree->root || entry->HasChildren()) return nullptr;
  return FileEntry::Of(entry);
}

// The folder goes to the head of the recently browsed folders.
void RememberFolder(const CHAR* folder) {
  BuilderApp* app = App();
  BuilderHost* host = app ? AsBuilderHost(app->GetHost()) : nullptr;
  BuilderPrefs* prefs = host ? host->builderPrefs : nullptr;
  if (prefs && prefs->browseRecent) prefs->browseRecent->Add(folder, 1);
}

void DragEndedCall(frView* source, INT32 kind);
// The drag-end callback that was in place before this one, or null. DragEndedCall passes every end
// on to it, so its owner goes on hearing of drags.
void (*g_previousDragEnded)(frView* source, INT32 kind) = nullptr;

void DragEndedCall(frView* source, INT32 kind) {
  if (source && source->IsKindOf(kTagBuilderFileList)) static_cast<BuilderFileList*>(source)->DragEnded(kind);
  if (g_previousDragEnded) g_previousDragEnded(source, kind);
}

}  // namespace FileBrowserLocal

// Takes a copy of the window service's calls, replaces the one entry and sets the whole set back,
// which keeps the other callbacks as they were.
void InstallFileBrowserDragEnd() {
  osWindowCalls calls = osWinSvcWindowCalls();
  // A second install must stop here: it would save DragEndedCall as its own predecessor, and the
  // first drag to end would then recurse without end.
  if (calls.dragEnded == &FileBrowserLocal::DragEndedCall) return;
  FileBrowserLocal::g_previousDragEnded = calls.dragEnded;
  calls.dragEnded = &FileBrowserLocal::DragEndedCall;
  osWinSvcSetWindowCalls(&calls);
}

// ---------------------------------------------------------------------------
// BuilderFileList

BuilderFileList::BuilderFileList(frLink* parent, const frRect& bounds, INT32 windowFlags)
    : FileList(parent, bounds, windowFlags) {}

BuilderFileList::~BuilderFileList() {
  PtrList* payload = dragPayload_;
  if (!payload) return;
  // A drag still running ends with the list: no drop may be handed records
  // that are gone.
  osWinSvcFull* svc = osWinSvcLive();
  // A drag is known by the low 32 bits of its payload's address, so a drag begun by another source
  // is left running.
  if (svc && svc->dragKind == static_cast<INT32>(reinterpret_cast<uintptr_t>(payload))) osWinSvcEndDrag(svc);
  // Read again because ending the drag can come back through DragEndedCall to DragEnded, which
  // releases the payload and clears the field. The older copy would then be released a second
  // time.
  payload = dragPayload_;
  dragPayload_ = nullptr;
  FileDrag::ReleasePayload(payload);
}

UINT32 BuilderFileList::GetTag() { return kTagBuilderFileList; }

BOOL BuilderFileList::IsKindOf(UINT32 tag) { return tag == kTagBuilderFileList || FileList::IsKindOf(tag); }

INT32 BuilderFileList::HandleEvent(frEvent* event) {
  // The press is recorded before the base class sees the event, since ClickEntry and OnDrag work
  // from these fields. Clearing dragStarted_ allows one new drag for each press.
  if (event && event->type == frCLICK) {
    pressX = event->mouseX;
    pressY = event->mouseY;
    pressTime = FileBrowserLocal::Clock();
    dragStarted_ = FALSE;
  }
  return FileList::HandleEvent(event);
}

void BuilderFileList::ClickEntry(frTreeHit* hit) {
  FileList::ClickEntry(hit);
  if (hit && FileBrowserLocal::RightButton(hit->event.modifiers))
    ShowContextMenu(WindowToContent(frPoint{pressX, pressY}));
}

void BuilderFileList::OnBackgroundClick(frEvent* event) {
  if (event) ShowContextMenu(WindowToContent(frPoint{event->mouseX, event->mouseY}));
}

// The menu's commands are carried out by FileBrowserPanel::HandleEvent, so the panel is the target
// when it is the parent. Under another parent the list itself receives them.
void BuilderFileList::ShowContextMenu(frPoint at) {
  frLink* parent = Parent();
  frEventNode* target = parent && parent->IsKindOf(kTagFileBrowserPanel)
                            ? static_cast<frEventNode*>(static_cast<FileBrowserPanel*>(parent))
                            : this;
  TrackContextMenu(target, at, static_cast<INT32>(kMenuFileBrowser), kFileBrowserPopup);
}

// Acts by the kind of entry: the root asks for another folder, an entry that FileOf does not take
// for a file goes to the base class, and a file opens in the editor program for its type.
void BuilderFileList::OnEntryEvent(frTreeHit* hit) {
  if (!hit || !hit->entry) return;
  if (hit->entry == root) {
    ChangeFolder();
    return;
  }
  FileEntry* file = FileBrowserLocal::FileOf(this, hit->entry);
  if (!file) {
    FileList::OnEntryEvent(hit);
    return;
  }
  const UINT32 kind = FileBrowserLocal::EditorKindOf(file->path);
  BuilderApp* app = FileBrowserLocal::App();
  EditorProgramList* programs = app ? EditorProgramsOf(app->GetHost()) : nullptr;
  if (!kind || !programs) return;
  // The handler only captures the error and sets this flag. The report waits until the exception
  // frame is popped and the block has ended.
  BOOL failed = FALSE;
  exTRY {
    programs->OpenWith(kind, file->path);
    exPopTry(FALSE);
  }
  exCATCH {
    failed = TRUE;
    CaptureLastError();
    exPopTry(FALSE);
  }
  exEND
  if (failed && app) app->ReportError();
}

// Lists the pressed file first, selected or not, then the other selected files. With A, B and C
// selected and B pressed, the result is B, A, C; with null for the pressed file it is just the
// selection. The pointers lead into the entries' own path fields, so they must be used before the
// list is filled again.
void BuilderFileList::SelectedPaths(FileEntry* pressed, std::vector<const CHAR*>* paths) {
  if (pressed) paths->push_back(pressed->path);
  frTreeIterator it = frTreeIteratorAtRoot(this, kIterSelected);
  while (frTreeEntry* e = it.Next()) {
    FileEntry* file = FileBrowserLocal::FileOf(this, e);
    if (file && file != pressed) paths->push_back(file->path);
  }
}

// Runs while the pointer moves with an entry pressed. Nothing happens once this press has started
// a drag, or while an earlier payload is still held, because dragPayload_ has room for one only.
void BuilderFileList::OnDrag(frTreeHit* hit) {
  if (!hit || !hit->entry || dragStarted_ || dragPayload_) return;
  const REAL now = FileBrowserLocal::Clock();
  if (!FileDrag::ShouldStart(pressX, pressY, pressTime, dragEvent.mouseX, dragEvent.mouseY, now,
                             GetRowHeight(nullptr, hit->entry)))
    return;
  // Set before the payload is made, so if that fails the same press does not try again on each
  // further move; the next frCLICK clears it.
  dragStarted_ = TRUE;
  BuilderApp* app = FileBrowserLocal::App();
  std::vector<const CHAR*> paths;
  SelectedPaths(FileBrowserLocal::FileOf(this, hit->entry), &paths);
  PtrList* payload =
      app ? FileDrag::MakePayload(app->pool, paths.data(), static_cast<INT32>(paths.size())) : nullptr;
  if (!payload) return;
  // The list owns the payload from here until DragEnded or the destructor releases it. It is
  // stored before BeginDrag so that a drag ending within that call already finds it.
  dragPayload_ = payload;
  BeginDrag(payload);
}

// The kind is the payload's address cut to 32 bits: a payload at 0x123456780 has the kind
// 0x23456780. The end of a drag with another kind leaves this payload alone.
void BuilderFileList::DragEnded(INT32 kind) {
  PtrList* payload = dragPayload_;
  if (!payload || kind != static_cast<INT32>(reinterpret_cast<uintptr_t>(payload))) return;
  dragPayload_ = nullptr;
  FileDrag::ReleasePayload(payload);
}

void BuilderFileList::OnTip(frTreeHit* hit) {
  FileEntry* file = FileBrowserLocal::FileOf(this, hit ? hit->entry : nullptr);
  BuilderApp* app = FileBrowserLocal::App();
  if (!file || !app) return;
  // The row's corner is in content coordinates, which move with scrolling, while the tip is placed
  // in window coordinates.
  const frPoint at = ContentToWindow(frPoint{hit->row.left, hit->row.top});
  exTRY {
    FileDrag::ShowTip(this, file->path, at, app->pool);
    exPopTry(FALSE);
  }
  exCATCH {
    // A picture that cannot be read shows no tip.
    exPopTry(FALSE);
  }
  exEND
}

// Adds the selected files to the project in the given mode. The payload belongs to this call and
// is released here whether the adding succeeds or fails; no drag is involved, so dragPayload_
// stays untouched.
void BuilderFileList::AddToProject(INT32 mode) {
  BuilderApp* app = FileBrowserLocal::App();
  ProjectPanel* panel = app ? FindProjectPanel(app) : nullptr;
  if (!panel) return;
  std::vector<const CHAR*> paths;
  SelectedPaths(nullptr, &paths);
  PtrList* payload = FileDrag::MakePayload(app->pool, paths.data(), static_cast<INT32>(paths.size()));
  if (!payload) return;
  // Neither branch pops the exception frame, unlike the other blocks in this class. Both therefore
  // reach the release below, and a failure marked for rethrow leaves only after the payload has
  // been given back.
  exTRY {
    panel->AddFiles(payload, mode, nullptr, nullptr);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  FileDrag::ReleasePayload(payload);
  exPopTry(FALSE);
}

void BuilderFileList::ChangeFolder() {
  BuilderApp* app = FileBrowserLocal::App();
  spStdFile* dialogs = app && app->GetHost() ? app->GetHost()->GetStdFile() : nullptr;
  if (!dialogs) return;
  CHAR folder[kFileEntryPathSize];
  // The buffer goes in holding the present root and comes back holding the choice, so it must be a
  // copy and not the list's own text.
  std::snprintf(folder, sizeof folder, "%s", GetFolder());
  // The dialog opens in the file service's current folder: the root for
  // the time of the question.
  fiSys* files = app->GetHost()->GetFiSys();
  FILENAME current = "";
  if (files) {
    files->Ops()->GetCurrentFolder(files, current);
    if (folder[0]) files->Ops()->SetCurrentFolder(files, folder);
  }
  const BOOL chosen = dialogs->Ops()->ChooseFolder(dialogs, kFileBrowserPrompt, folder, nullptr);
  // Put back before the result is looked at, so that a cancelled question also leaves the
  // service's current folder as it was.
  if (files && current[0]) files->Ops()->SetCurrentFolder(files, current);
  if (!chosen) return;
  // The list takes the folder first because UpdateCaption reads it back from there.
  SetFolder(folder);
  FileBrowserLocal::RememberFolder(folder);
  frLink* parent = Parent();
  if (parent && parent->IsKindOf(kTagFileBrowserPanel))
    static_cast<FileBrowserPanel*>(parent)->UpdateCaption();
}

// ---------------------------------------------------------------------------
// FileBrowserPanel

FileBrowserPanel::FileBrowserPanel(frLink* parent, const frRect& bounds, UINT32 flags, const CHAR* folder,
                                   INT32 tabIndex)
    : frDock(parent, bounds, flags, kTagFileBrowserPanel, 0) {
  // The controls exist only after this call, so the search for the tab strip has to follow it.
  BuildContents(kDlgFileBrowser, FALSE, TRUE, kTagFileBrowserPanel, 0);
  const frRect local = GetLocalRect();
  INT32 tabsBottom = 0;
  frWindow* strip = FindChild(kFileBrowserTabsItem);
  // If the template gives no tab strip, tabs stays unset and tabsBottom stays 0, and the list then
  // takes the whole panel.
  if (strip && strip->IsKindOf(kTagTabs)) {
    tabs = static_cast<frTabs*>(strip);
    // The strip spans the panel's width at the top and follows its sides
    // and top.
    const frRect made = tabs->GetBounds();
    // Only the strip's height is kept from the template. Made from 4 to 26, it is 22 high, so it
    // is moved to 0 through 22 and the list begins at 22.
    tabsBottom = made.bottom - made.top;
    tabs->SetBounds(frRect{0, 0, local.right, tabsBottom});
    tabs->frView::SetFlags(tabs->Flags() | kAnchorTop | kAnchorLeft | kAnchorRight);
    // Each tab carries its row in kFileBrowserTabs as its data, which OnTabChange reads back to
    // find the file types.
    for (INT32 i = 0; i < kFileBrowserTabCount; ++i)
      tabs->AddTab(kFileBrowserTabs[i].title, static_cast<UINT32>(i));
  }
  // An index outside the table falls back to row 0, "All". This must come before the index is used
  // for the strip and for the filter.
  if (tabIndex < 0 || tabIndex >= kFileBrowserTabCount) tabIndex = 0;
  if (tabs) tabs->SetCurSel(tabIndex);
  // The list fills the rest and follows all four edges.
  fileList = new BuilderFileList(this, frRect{0, tabsBottom, local.right, local.bottom}, kWinVScroll);
  fileList->frView::SetFlags(fileList->Flags() | kAnchorTop | kAnchorLeft | kAnchorRight | kAnchorBottom);
  contentTag = kTagBuilderFileList;
  // The filter is in place before the list gets its folder, and the caption comes last because it
  // takes the folder from the list.
  fileList->SetFilter(kFileBrowserTabs[tabIndex].types);
  fileList->SetFolder(folder);
  UpdateCaption();
}

UINT32 FileBrowserPanel::GetTag() { return kTagFileBrowserPanel; }

BOOL FileBrowserPanel::IsKindOf(UINT32 tag) { return tag == kTagFileBrowserPanel || frDock::IsKindOf(tag); }

// The caller's buffer must hold kFileBrowserPathSize characters; a longer path is cut to fit and
// still terminated.
void FileBrowserPanel::GetFolder(CHAR* out) const {
  std::snprintf(out, kFileBrowserPathSize, "%s", Folder());
}

const CHAR* FileBrowserPanel::Folder() const { return fileList ? fileList->GetFolder() : ""; }

void FileBrowserPanel::UpdateCaption() {
  // The extra 16 characters leave room for the caption's own words around the path; a longer
  // result is cut.
  CHAR caption[kFileBrowserPathSize + 16];
  std::snprintf(caption, sizeof caption, kFileBrowserCaption, Folder());
  SetText(caption);
}

void FileBrowserPanel::Notify(void* source, INT32 type, void* data) {
  if (fileList) fileList->Notify(source, type, data);
}

void FileBrowserPanel::OnTabChange() {
  if (!tabs || !fileList) return;
  const UINT32 row = tabs->GetTabData(tabs->currentTab);
  // The row is checked before it indexes the table, so a strip with no current tab changes
  // nothing. Row 2, for example, is "Image" and leaves the picture types.
  if (tabs->currentTab < 0 || row >= static_cast<UINT32>(kFileBrowserTabCount)) return;
  fileList->SetFilter(kFileBrowserTabs[row].types);
  fileList->RefreshFiles();
}

// Answers -1 for a command that is not in the table, which HandleEvent takes as leave to pass the
// event on. Both 0, for the change of folder, and 1, for the additions, end the handling there.
INT32 FileBrowserPanel::MenuCommand(frEvent* event) {
  const FileBrowserCommand* command = FindFileBrowserCommand(event->value);
  if (!command || !fileList) return -1;
  if (command->addMode < 0) {
    fileList->ChangeFolder();
    return 0;
  }
  fileList->AddToProject(command->addMode);
  return 1;
}

// Sets the item's state for the table's commands and answers as MenuCommand does, with -1 for
// items of other menus.
INT32 FileBrowserPanel::EnableQuery(frEvent* event) {
  auto* item = FromLowWord<frMenuItem>(event->value);
  const FileBrowserCommand* command = item ? FindFileBrowserCommand(static_cast<UINT32>(item->id)) : nullptr;
  if (!command) return -1;
  if (command->enable == kEnableAlwaysUnanswered) {
    item->Enable(TRUE);
    return 0;
  }
  BuilderApp* app = FileBrowserLocal::App();
  // Adding needs both a selected entry to add and a project panel to receive it, since
  // AddToProject does nothing without the panel.
  item->Enable(fileList && fileList->GetFirstSelected() && app && FindProjectPanel(app));
  return 1;
}

INT32 FileBrowserPanel::HandleEvent(frEvent* event) {
  if (!event) return 0;
  INT32 answer = -1;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      return 1;
    case frMENU:
      answer = MenuCommand(event);
      break;
    case frMENUINIT:
      answer = EnableQuery(event);
      break;
    case frNOTIFY:
      // The sender is known by the low word of its pointer. Notices from other senders go on to
      // the editors and the base class.
      if (tabs && event->value == LowWord(tabs)) {
        OnTabChange();
        return 1;
      }
      break;
    default:
      break;
  }
  // Menu 612's own commands and queries stop here, handled or not.
  if (answer >= 0) return answer;
  BuilderApp* app = FileBrowserLocal::App();
  // What the panel did not answer is offered to the editors first, and reaches the dock's own
  // handling only if they decline it.
  if (app && app->RouteToEditors(nullptr, event)) return 1;
  return frDock::HandleEvent(event);
}
