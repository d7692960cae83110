// ProjectPanel: the project window's toolbar, caption, routing, closing and
// the adding of files.
#include "revuriz/project/ProjectPanel.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/RecentMenuList.h"
#include "builder/blBehavior.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "builder/blWebSave.h"
#include "core/files/fiSys.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/StrTable.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/render/GdiDrawDevice.h"
#include "frame/auWaitCursor.h"
#include "frame/frSelect.h"
#include "framework/frWidget.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SaveWebFilesDialog.h"
#include "revuriz/project/ProjectList.h"

// The toolbar, left to right: a button of a pair shares one pixel of border
// with the previous one (gap -1); pairs stand 6 pixels apart.
const ProjectToolButton kProjectToolButtons[kProjectToolButtonCount] = {
    // command  up   down  tip    gap
    {40004, 558, 556, 40421, 0},   // Save Project
    {40200, 548, 546, 40422, -1},  // Collect Project
    {40264, 551, 549, 40423, 6},   // New Package
    {40254, 545, 561, 40424, -1},  // Add File(s)
    {40325, 543, 559, 40425, 6},   // Save Web Files
    {40282, 555, 553, 40426, -1},  // Run Web Files
};

namespace {

constexpr const CHAR* kCollectTitle = "Collect Project As";
constexpr const CHAR* kCheckingSuffix = " <checking>";
constexpr const CHAR* kDirtySuffix = " *";
// Put behind the name of the first thing a new package holds, so an item named Door gives the
// package DoorPkg. AddFile keeps room for these three characters and the terminator; a longer
// suffix needs its length limit changed too.
constexpr const CHAR* kPackageSuffix = "Pkg";
// The document flag of a changed project.
constexpr UINT32 kDocumentDirtyFlag = 4;

BuilderHost* HostOfPanel(BuilderApp* app) { return AsBuilderHost(app ? app->GetHost() : nullptr); }

// Null without an application or builder host, so the callers test the result before they clear
// the history or open a group.
UndoHistory* PanelUndo(BuilderApp* app) {
  BuilderHost* bh = HostOfPanel(app);
  return bh ? bh->undoHistory : nullptr;
}

// While this is true, ToolbarClick drops commands and QuerySave refuses to let the project go.
BOOL PanelBuilding(BuilderApp* app) {
  BuilderHost* bh = HostOfPanel(app);
  return bh && bh->building;
}

BOOL IsDirtyProject(blDoc* doc) { return doc && (doc->frameFlags & kDocumentDirtyFlag) != 0; }

// Climbs the up links starting with the object itself, so a package yields itself. Items and
// groups are passed through; an object of another kind, or the end of the chain, gives null.
blPackage* NearestPackage(frObject* object) {
  for (frObject* o = object; o; o = static_cast<blObject*>(o)->up.get()) {
    if (blPackage::IsPackage(o)) return static_cast<blPackage*>(o);
    if (!blObject::IsItem(o) && !blPackage::IsPackage(o) && !blGroup::IsGroup(o)) return nullptr;
  }
  return nullptr;
}

// Holds the tree's painting and measuring while a list of files is added:
// the entries still come with every item (each selected and brought into
// view), but the rows are not painted, nor the width measured, item by item;
// the tree is measured and painted once when the list is done.
class ProjectTreeBatch {
 public:
  // Both values are counters, not flags. buildSuppression starts at 1, so one batch brings it to
  // 0, below the level at which the tree measures and redraws, and a nested batch would bring it
  // to -1. A null tree makes the batch do nothing.
  explicit ProjectTreeBatch(ProjectList* tree) : tree_(tree) {
    if (!tree_) return;
    --tree_->buildSuppression;
    --tree_->updateCounter;
  }
  ~ProjectTreeBatch() { End(); }
  ProjectTreeBatch(const ProjectTreeBatch&) = delete;
  ProjectTreeBatch& operator=(const ProjectTreeBatch&) = delete;

  // Clears tree_ first, so the destructor's call after an explicit End returns at once and the
  // counters are raised just once per batch.
  void End() {
    ProjectList* tree = tree_;
    if (!tree) return;
    tree_ = nullptr;
    ++tree->updateCounter;
    ++tree->buildSuppression;
    // Must follow the increments: with buildSuppression still below 1 the tree would neither
    // measure its width nor redraw.
    tree->StructureChanged();
    tree->UpdateNow();
  }

 private:
  ProjectList* tree_;
};

}  // namespace

// Takes over the document: the destructor releases it. The application must not be null, since its
// frame window is asked for before the body runs. A null document is accepted and leaves the tree
// empty and the caption unset.
ProjectPanel::ProjectPanel(BuilderApp* application, blDoc* document, const frRect& bounds, UINT32 flags)
    : frDock(application->GetFrameWindow(), bounds, flags, kTagProjectPanel, 0),
      project(document),
      app_(application) {
  // The toolbar: bitmap push buttons sized by their bitmaps.
  INT32 right = 0;
  INT32 bottom = 0;
  for (INT32 i = 0; i < kProjectToolButtonCount; ++i) {
    const ProjectToolButton& b = kProjectToolButtons[i];
    // Positions chain from the previous button's right edge. If Save Project ended at 24, Collect
    // Project would start at 23 and share a border column; if that one ended at 47, New Package
    // would start at 53.
    const INT32 left = i == 0 ? 0 : right + b.gap;
    frWindow* button = CreateBitmapButton(this, frRect{left, 0, left, 0}, static_cast<INT32>(b.command),
                                          b.upBitmap, b.downBitmap, b.tipString);
    // The button was created with an empty rectangle and takes its size from its bitmap, so the
    // real edges have to be read back before the next button can be placed.
    const frRect placed = button->GetBounds();
    right = placed.right;
    bottom = std::max(bottom, placed.bottom);
  }
  // The tree below the buttons follows the panel on all four sides.
  const frRect local = GetLocalRect();
  itemTree = new ProjectList(this, frRect{0, bottom + 1, local.right, local.bottom}, 0);
  itemTree->frView::SetFlags(itemTree->Flags() | kAnchorTop | kAnchorLeft | kAnchorRight | kAnchorBottom);
  // The idle events drive the package status check in HandleEvent. Both registrations are undone
  // in the destructor, which has to stay in step with any listener added here.
  application->AddIdleListener(this);
  application->AddCommandListener(this);
  application->SetCurrentObject(nullptr);
  itemTree->SetDocument(project);
  RefreshCaption();
}

// The members are cleared before the document is released, because closing it sends notices that
// can come back to Notify. With project null, RefreshCaption returns at once; the local pointer
// keeps the document for the release at the end.
ProjectPanel::~ProjectPanel() {
  blDoc* owned = project;
  project = nullptr;
  // The tree may have gone with its platform window already; the notices
  // the closing document sends are not passed on to it any more.
  itemTree = nullptr;
  // The panel may go with the frame while the application is being
  // destroyed, down to its frApp part: the lists and the host are asked of
  // that part.
  frApp* base = app_;
  if (base) {
    base->RemoveIdleListener(this);
    base->RemoveCommandListener(this);
  }
  if (!owned) return;
  if (BuilderHost* bh = AsBuilderHost(base ? base->GetHost() : nullptr)) {
    // Cleared only if it still names this document, so a project the host has switched to
    // meanwhile keeps its pointer.
    if (bh->project == owned) bh->project = nullptr;
  }
  blDoc::Release(owned);
}

UINT32 ProjectPanel::GetTag() { return kTagProjectPanel; }

BOOL ProjectPanel::IsKindOf(UINT32 tag) { return tag == kTagProjectPanel || frDock::IsKindOf(tag); }

void ProjectPanel::SetBounds(const frRect& r) { frDock::SetBounds(r); }

// Sends a window close through the save questions. CloseProject then calls frDock::Close directly;
// calling this override from there would recurse without end.
void ProjectPanel::Close() { CloseProject(); }

// ---------------------------------------------------------------------------
// Events

void ProjectPanel::ToolbarClick(UINT32 command) {
  if (PanelBuilding(app_)) return;
  const UINT32* end = kProjectToolbarCommands + std::size(kProjectToolbarCommands);
  // A child widget's id is taken as a command by HandleEvent, so ids outside the toolbar's table
  // are dropped here.
  if (std::find(kProjectToolbarCommands, end, command) == end) return;
  // Ends an open name editor with its text kept, not cancelled. If the tree refuses to end the
  // edit, the command is dropped and the editor stays open.
  if (itemTree && itemTree->labelEdit && !itemTree->EndLabelEdit(FALSE)) return;
  osWinSvcFull* svc = app_->GetService();
  if (!svc) return;
  // The click is delivered as a menu event rather than run here, so it takes the same path through
  // HandleEvent and RouteCommand as a menu choice of that command.
  frEvent menu{};
  menu.type = frMENU;
  menu.value = command;
  svc->Ops()->DeliverEvent(svc, this, &menu);
}

INT32 ProjectPanel::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frNULL:
    case frIDLE:
      // One step of the status check runs per idle event, which keeps the window responsive. When
      // UpdateOneStatus returns zero, the checking mark leaves the caption and the reload is
      // finished.
      if (checking && project) {
        if (!project->DocOps()->UpdateOneStatus(project)) {
          SetChecking(FALSE);
          blDoc::FinishReload(project);
        }
      } else {
        refreshPending = FALSE;
      }
      return frDock::HandleEvent(event);
    case frMENU:
    case frMENUINIT:
      // The panel's own commands come first, then the editors, then the dock; the first to return
      // nonzero ends the routing.
      if (RouteCommand(event)) return 1;
      if (app_->RouteToEditors(nullptr, event)) return 1;
      return frDock::HandleEvent(event);
    case frNOTIFY: {
      auto* from = FromLowWord<frWindow>(event->value);
      // Only widgets directly below the panel count as toolbar buttons. Each was created with its
      // command as its id, so the id can go straight to ToolbarClick. The notice counts as handled
      // even when the command is dropped.
      if (from && from->Parent() == this && from->IsKindOf(kTagWidg)) {
        ToolbarClick(static_cast<UINT32>(static_cast<frWidget*>(from)->GetId()));
        return 1;
      }
      return frDock::HandleEvent(event);
    }
    default:
      if (app_->RouteToEditors(nullptr, event)) return 1;
      return frDock::HandleEvent(event);
  }
}

// Handles an event at most once although it can arrive by more than one route. With serials 41,
// 41, 42 the second call returns 0 and the other two are acted on. The serial is stored before the
// dispatch, so a repeat arriving while the command still runs is refused as well.
INT32 ProjectPanel::RouteCommand(frEvent* event) {
  if (!event) return 0;
  osWinSvcFull* svc = app_ ? app_->GetService() : nullptr;
  const UINT32 stamp = svc ? svc->Ops()->GetEventSerial(svc) : 0;
  if (stamp == lastEventStamp) return 0;
  lastEventStamp = stamp;
  if (event->type == frMENU) return DoCommand(event);
  if (event->type == frMENUINIT) return UpdateCommand(event);
  return 0;
}

void ProjectPanel::Notify(void* source, INT32 kind, void* data) {
  if ((kind == frUpdWritten || kind == frUpdDirtyChanged) && source == project) RefreshCaption();
  // A status check request marks the packages unchecked and only switches the checking state on;
  // the work itself is done later, step by step, in the idle branch of HandleEvent.
  if (kind == kNotifyAppState && data && static_cast<AppStateNotice*>(data)->what == kNoticeStatusCheck &&
      project) {
    project->DocOps()->UncheckPackages(project);
    SetChecking(TRUE);
  }
  // The tree receives every notice, including those the panel has acted on, until the destructor
  // clears itemTree.
  if (itemTree) itemTree->Notify(source, kind, data);
  refreshPending = TRUE;
}

void ProjectPanel::Draw() {
  frDock::Draw();
  osDevice* dc = GetDrawContext();
  if (!dc) return;
  // A sunken frame around the buttons of Collect and Add File(s): dark on
  // the top and left, white on the bottom and right.
  static const ctColor dark{128, 128, 128, 255};
  static const ctColor light{255, 255, 255, 255};
  for (UINT32 command : kProjectFramedCommands) {
    frWindow* button = FindChild(static_cast<INT32>(command));
    if (!button) continue;
    const frRect b = button->GetBounds();
    // Draws rings outward from the button. The right and bottom bounds lie one past the last
    // pixel, hence the - 1: a button at left 50, top 2, right 74, bottom 24 gets its first ring at
    // 49, 1, 74, 24.
    for (INT32 i = 1; i <= kProjectButtonFrameWidth; ++i) {
      const INT32 l = b.left - i, t = b.top - i, r = b.right + i - 1, btm = b.bottom + i - 1;
      dc->vtbl->ForeColor(dc, &dark, nullptr);
      dc->vtbl->MoveTo(dc, l, btm);
      dc->vtbl->LineTo(dc, l, t);
      dc->vtbl->LineTo(dc, r, t);
      // The light lines go on from the corner where the dark ones ended, so the colour changes
      // without a new MoveTo. Reordering the LineTo calls would break the ring.
      dc->vtbl->ForeColor(dc, &light, nullptr);
      dc->vtbl->LineTo(dc, r, btm);
      dc->vtbl->LineTo(dc, l, btm);
    }
  }
  ReleaseDrawContext(dc);
}

// ---------------------------------------------------------------------------
// Caption and state

void ProjectPanel::RefreshCaption() {
  if (!project) return;
  CHAR path[blPathSize] = "";
  project->Ops()->GetFilename(project, path);
  CHAR folder[blPathSize] = "";
  CHAR name[blPathSize] = "";
  // Without a file service the path can't be split, and the caption shows it whole.
  fiSys* fi = app_->GetHost() ? app_->GetHost()->GetFiSys() : nullptr;
  if (fi) {
    fi->Ops()->SplitPath(fi, path, folder, name);
  } else {
    std::snprintf(name, sizeof name, "%s", path);
  }
  // The extra 24 characters hold both suffixes, 2 and 11 characters long. A changed project under
  // check reads like "Demo * <checking>".
  CHAR caption[blPathSize + 24];
  std::snprintf(caption, sizeof caption, "%s%s%s", name, IsDirtyProject(project) ? kDirtySuffix : "",
                checking ? kCheckingSuffix : "");
  SetText(caption);
  app_->UpdateTitle(path);
}

void ProjectPanel::SetChecking(BOOL on) {
  // Any nonzero value becomes TRUE, so the comparison below recognises an unchanged state and the
  // caption is not rewritten for nothing.
  on = on ? TRUE : FALSE;
  if (on == checking) return;
  checking = on;
  RefreshCaption();
}

// ---------------------------------------------------------------------------
// Selection

blObject* ProjectPanel::GetSelectedItem() {
  if (!project || !project->selected) return nullptr;
  blObject* found = nullptr;
  // Starts behind the list's head. Entries that are no builder objects are ignored, and the same
  // object selected twice still counts as one; two different objects give null, so a null result
  // means none or several.
  for (frSelect* n = project->selected->Next(); n; n = n->Next()) {
    frObject* o = n->entry.object.get();
    if (n->entry.kind != blSelectObject || !o || !o->IsAFast(blObjectClass())) continue;
    if (found && found != o) return nullptr;
    found = static_cast<blObject*>(o);
  }
  return found;
}

blPackage* ProjectPanel::GetTargetPackage() {
  if (!project) return nullptr;
  // A selection of builder objects decides alone: if it is several objects or a group, the result
  // is null and the search for a sole package below is not tried.
  if (project->DocOps()->GetFirstSelectedObj(project, blObjectClass())) {
    blObject* item = GetSelectedItem();
    if (!item || blGroup::IsGroup(item)) return nullptr;
    if (blPackage::IsPackage(item)) return static_cast<blPackage*>(item);
    return NearestPackage(item);
  }
  // No builder object selected: the project's only package.
  blPackage* only = nullptr;
  // Walks siblings through right and keeps the children of groups on a stack, so packages in
  // nested groups are found. Packages are not entered. A second package makes the choice ambiguous
  // and returns null; an empty project pushes a null that ends its loop at once.
  std::vector<frObject*> pending{project->down.get()};
  while (!pending.empty()) {
    frObject* o = pending.back();
    pending.pop_back();
    for (; o; o = static_cast<blObject*>(o)->right.get()) {
      if (blPackage::IsPackage(o)) {
        if (only) return nullptr;
        only = static_cast<blPackage*>(o);
      } else if (blGroup::IsGroup(o)) {
        pending.push_back(static_cast<blObject*>(o)->down.get());
      }
    }
  }
  return only;
}

// ---------------------------------------------------------------------------
// Closing and saving

BOOL ProjectPanel::QuerySave() {
  // TRUE means the project may be closed. Batch runs are never asked.
  if (app_->batch || !project) return TRUE;
  if (PanelBuilding(app_)) {
    exSetErrorMessage("");
    exThrow(exErrCancelled, exNoWhere);
    return FALSE;
  }
  if (IsDirtyProject(project)) {
    CHAR name[blPathSize] = "";
    project->Ops()->GetFilename(project, name);
    auto* ask = new SaveChangesDialog(name);
    const INT32 answer = ask->RunModal(nullptr);
    delete ask;
    if (answer == kQuestionYes) return SaveProject(FALSE);
    // An answer other than yes or no returns FALSE and keeps the project open. On yes, the result
    // of SaveProject decides, so cancelling its file dialog also stops the close.
    return answer == kQuestionNo;
  }
  // Reached only by a project without unsaved changes.
  if (project->needsWebSave) {
    auto* ask = new SaveWebFilesDialog();
    const INT32 answer = ask->RunModal(nullptr);
    delete ask;
    if (answer == kQuestionYes) {
      blSaveWebParms parms{};
      return project->DocOps()->SaveAsWeb(project, &parms);
    }
    return answer == kQuestionNo;
  }
  return TRUE;
}

BOOL ProjectPanel::CloseProject() {
  // Nothing is touched before the user agrees, so a refusal leaves the current object, title and
  // window as they were.
  if (!QuerySave()) return FALSE;
  app_->SetCurrentObject(nullptr);
  app_->UpdateTitle(nullptr);
  frDock::Close();
  return TRUE;
}

BOOL ProjectPanel::SaveProject(BOOL collect) {
  if (!project) return FALSE;
  // A plain save of a project that already has a file needs no dialog. An untitled project falls
  // through to the Collect dialog even when collect is FALSE.
  if (!collect && !project->untitled) {
    blDoc::SaveProject(project, nullptr, blSaveAll);
    return TRUE;
  }
  if (UndoHistory* undo = PanelUndo(app_)) undo->Clear();
  spStdFile* files = app_->GetHost() ? app_->GetHost()->GetStdFile() : nullptr;
  if (!files) return FALSE;
  BuilderHost* bh = HostOfPanel(app_);
  BuilderPrefs* prefs = bh ? bh->builderPrefs : nullptr;
  CHAR current[blPathSize] = "";
  project->Ops()->GetFilename(project, current);
  const UINT32 types[] = {StdFileType(".bld")};
  spStdFileResult result{};
  // The preference presets the dialog's option; the dialog gets its address, and the value it
  // leaves decides whether blScriptCollect is added to the flags.
  BOOL scripts = prefs ? prefs->scriptCollect : FALSE;
  if (!files->Ops()->SaveFileWithOption(files, 1, types, kCollectTitle, current, "bld", &result, &scripts,
                                        nullptr))
    return FALSE;
  const UINT32 flags = blSaveCollect | (scripts ? blScriptCollect : 0);
  // Compared without regard to case, so picking the current file again under other capitals saves
  // in place. A different path also renames the project and enters the recent files menu.
  if (strcasecmp(result.path, current) != 0) {
    CHAR name[blPathSize] = "";
    std::snprintf(name, sizeof name, "%s", result.title[0] ? result.title : result.path);
    // Cuts at the last dot only: "Level.v2.bld" becomes "Level.v2".
    if (CHAR* dot = std::strrchr(name, '.')) *dot = 0;
    project->Ops()->SetName(project, name);
    if (prefs && prefs->recentmenu) prefs->recentmenu->Add(result.path, 1);
    blDoc::SaveProject(project, result.path, flags);
  } else {
    blDoc::SaveProject(project, nullptr, flags);
  }
  RefreshCaption();
  return TRUE;
}

blPackage* ProjectPanel::NewPackageAfter(blPackage* target, BOOL record) {
  if (!project) return nullptr;
  blPackage* made = project->DocOps()->NewPackage(project, target, nullptr);
  if (!made) return nullptr;
  // The document attaches it silently: the tree is told here.
  made->Ops()->SendUpdate(made, frUpdAttached, 0);
  // Callers that fill the package first pass FALSE and call RecordInsert themselves once the files
  // are in.
  if (record) RecordInsert(made);
  return made;
}

void ProjectPanel::RecordInsert(blPackage* made) {
  // Accepts null, so the adding methods can pass their made pointer whether or not a package was
  // created.
  if (made) frObject::RecordMemo(made, std::make_unique<ObjectInsertCommand>(made));
}

void ProjectPanel::NewGeometry() {
  if (!project) return;
  blPackage* package = project->DocOps()->GetMergePackage(project, GetSelectedItem());
  if (!package) return;
  package->PkgOps()->UINewGeometry(package);
  if (UndoHistory* undo = PanelUndo(app_)) undo->Clear();
}

// ---------------------------------------------------------------------------
// Adding files

void ProjectPanel::ChooseTarget(INT32 mode, blPackage** package, blObject** previous, blPackage** made) {
  // Turns the mode and the selection into a package and the item to insert behind; a null previous
  // names no such item. It sets made only when it creates a package, which tells the caller to
  // record that insertion.
  blObject* selected = GetSelectedItem();
  // The document's own row stands for no item.
  if (selected == project) selected = nullptr;
  // Only a plain item can have something inserted behind it inside a package; the document,
  // packages and groups can't.
  const auto canPrecede = [this](blObject* o) {
    return o && o != project && !blPackage::IsPackage(o) && !blGroup::IsGroup(o);
  };
  if (mode == kAddToMain) {
    *package = project->DocOps()->FindMainPackage(project);
    *previous = canPrecede(selected) && NearestPackage(selected) == *package ? selected : nullptr;
    return;
  }
  if (mode == kAddToNew || mode == kAddToNewStream) {
    // A package already supplied is kept. Otherwise the new one goes to both package and made,
    // unrecorded for now.
    if (!*package) *package = *made = NewPackageAfter(GetTargetPackage(), FALSE);
    *previous = nullptr;
    return;
  }
  // A selected package is the target itself; for anything else, or no selection, the document
  // chooses.
  if (selected && blPackage::IsPackage(selected)) {
    *package = static_cast<blPackage*>(selected);
  } else {
    *package = project->DocOps()->GetMergePackage(project, selected);
  }
  *previous = canPrecede(selected) ? selected : nullptr;
}

blObject* ProjectPanel::AddFile(const CHAR* path, INT32 mode, blPackage* package, blObject* previous) {
  if (!project || !path || !path[0]) return nullptr;
  UndoHistory* undo = PanelUndo(app_);
  blObject* added = nullptr;
  app_->BeginBuildLog();
  // The group and the build log opened here must be closed on every way out, so add no early
  // return between here and the code after exEND.
  if (undo) undo->BeginGroup();
  blPackage* made = nullptr;
  exTRY {
    auWaitCursor busy(project);
    if (!package) ChooseTarget(mode, &package, &previous, &made);
    added = package ? project->DocOps()->AddFile(project, path, package, previous) : nullptr;
    if (added && (mode == kAddToNew || mode == kAddToNewStream) && package->down.get() == added &&
        !added->right.get()) {
      // The new package is named after the first thing it holds.
      CHAR name[blNameSize] = "";
      // Only the first and sole item of the package names it, so later files of a list leave the
      // name alone. A behavior item lends the name of its loaded unit, if there is one, rather
      // than its own.
      frObject* named = added;
      if (blBehavior::IsBehaviorItem(added)) {
        if (auObject* unit = added->BlOps()->LoadAuObject(added)) named = reinterpret_cast<frObject*>(unit);
      }
      named->Ops()->GetName(named, name);
      CHAR packageName[blNameSize];
      // blNameSize - 4 leaves room for "Pkg" and the terminator, so a long name loses its own end
      // and not the suffix.
      std::snprintf(packageName, sizeof packageName, "%.*s%s", blNameSize - 4, name, kPackageSuffix);
      package->Ops()->UISetName(package, packageName);
      // The call toggles, so a package that already streams must be skipped or it would be
      // switched back.
      if (mode == kAddToNewStream && !(package->pkgFlags & blPkgfStream))
        package->PkgOps()->UIToggleStream(package);
    }
    if (added) {
      if (itemTree) itemTree->ShowEntry(itemTree->FindObjectEntry(added));
      if (blGeometry::IsGeometryItem(added)) {
        auto* geometry = static_cast<blGeometry*>(added);
        geometry->GeomOps()->AddToViewer(geometry);
      }
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  RecordInsert(made);
  // Stands after exEND and before exPopTry, so the group is closed after a failure too. The new
  // package is recorded just before, while the group is still open, so that both undo together.
  if (undo) undo->EndGroup();
  app_->EndBuildLog();
  exPopTry(FALSE);
  return added;
}

// The list is a folder followed by file names, each ended by a zero, with an empty name closing
// it. The folder C:\Art with a.gif and b.gif adds C:\Art\a.gif, then C:\Art\b.gif. A folder
// without names adds nothing, but the closing empty name must still be there.
void ProjectPanel::AddFileList(const CHAR* list, INT32 mode) {
  if (!project || !list || !list[0]) return;
  UndoHistory* undo = PanelUndo(app_);
  app_->BeginBuildLog();
  // AddFile opens its own group for each file; this outer one spans the whole list.
  if (undo) undo->BeginGroup();
  blPackage* made = nullptr;
  ProjectTreeBatch batch(itemTree);
  exTRY {
    blPackage* package = nullptr;
    blObject* previous = nullptr;
    ChooseTarget(mode, &package, &previous, &made);
    const CHAR* folder = list;
    for (const CHAR* name = folder + std::strlen(folder) + 1; *name; name += std::strlen(name) + 1) {
      CHAR path[blPathSize];
      const size_t length = std::strlen(folder);
      const bool separated = length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/');
      std::snprintf(path, sizeof path, "%s%s%s", folder, separated ? "" : "\\", name);
      // Each added file becomes the one the next is placed behind, which keeps the list's order. A
      // file that yields no item leaves previous unchanged, so the next follows the last one that
      // went in.
      if (blObject* added = AddFile(path, mode, package, previous)) previous = added;
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  batch.End();
  RecordInsert(made);
  if (undo) undo->EndGroup();
  app_->EndBuildLog();
  exPopTry(FALSE);
}

// Adds the blFile records of a list and skips entries of other classes. It opens no undo group or
// build log itself; AddFile does so per file. A null package leaves the choice of target to
// AddFile, separately for each file.
void ProjectPanel::AddFiles(PtrList* files, INT32 mode, blPackage* package, blObject* previous) {
  if (!files || !project) return;
  ProjectTreeBatch batch(itemTree);
  exTRY {
    for (PtrListNode* n = files->head.get(); n; n = n->next.get()) {
      auto* record = static_cast<spHandle*>(n->item.get());
      if (!record || !record->IsAFast(blFileClass())) continue;
      CHAR path[blPathSize] = "";
      PoolStringText(PoolOf(record), static_cast<blFile*>(record)->filename, path, blPathSize);
      if (blObject* added = AddFile(path, mode, package, previous)) previous = added;
    }
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  batch.End();
  exPopTry(FALSE);
}

ProjectPanel* FindProjectPanel(BuilderApp* app) {
  frWindow* panel = app ? app->GetProjectPanel() : nullptr;
  // The tag is tested before the cast, so another kind of window in that place gives null.
  return panel && panel->IsKindOf(kTagProjectPanel) ? static_cast<ProjectPanel*>(panel) : nullptr;
}
