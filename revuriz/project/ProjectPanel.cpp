// ProjectPanel: the stand-in project panel that owns the project document.
#include "revuriz/project/ProjectPanel.h"

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/UndoCommands.h"

namespace {

// The panel's flags: a document window of the frame.
constexpr INT32 kProjectPanelFlags = 0;

}  // namespace

ProjectPanel::ProjectPanel(BuilderApp* application, blDoc* shown, const frRect& bounds)
    : StandInPanel(application, kTagProjectPanel, shown, bounds, kProjectPanelFlags), document(shown) {
  if (document) {
    CHAR name[blNameSize] = "";
    document->Ops()->GetName(document, name);
    SetText(name);
  }
}

ProjectPanel::~ProjectPanel() {
  blDoc* owned = document;
  document = nullptr;
  object = nullptr;
  if (!owned) return;
  // The panel may go with the frame while the application is being
  // destroyed, down to its frApp part: the host is asked of that part.
  frApp* base = app;
  if (BuilderHost* bh = AsBuilderHost(base ? base->GetHost() : nullptr)) {
    if (bh->project == owned) bh->project = nullptr;
  }
  blDoc::Release(owned);
}

BOOL ProjectPanel::CloseProject() {
  if (document && document->IsDirty()) {
    INT32 answer = kQuestionYes;
    if (!app->batch) {
      CHAR name[blNameSize] = "";
      document->Ops()->GetName(document, name);
      auto* ask = new SaveChangesDialog(name);
      answer = ask->RunModal(nullptr);
      delete ask;
    }
    if (answer == kQuestionCancel) return FALSE;
    if (answer == kQuestionYes) {
      blDoc::SaveProject(document, nullptr, 0);
      ++saves;
    }
  }
  app->UpdateTitle(nullptr);
  Close();
  return TRUE;
}

INT32 ProjectPanel::HandleEvent(frEvent* event) {
  if (IsUndoCommand(event)) return app->frApp::OnEvent(event);
  return StandInPanel::HandleEvent(event);
}

INT32 ProjectPanel::RouteCommand(frEvent*) { return 0; }

void ProjectPanel::NewGeometry() { ++newGeometries; }

blObject* ProjectPanel::GetSelectedItem() { return nullptr; }

blPackage* ProjectPanel::GetTargetPackage() { return nullptr; }

void ProjectPanel::SetChecking(BOOL) {}

BOOL ProjectPanel::SaveProject(BOOL) { return document && blDoc::SaveProject(document, nullptr, 0); }

void* ProjectPanel::AddFile(const CHAR* path) {
  addedFiles.emplace_back(path ? path : "");
  if (!document || !path || !path[0]) return nullptr;
  // The target as for the selected package: the selected package itself,
  // else the package the selected object lies in (a group's first package),
  // else the project's first package; an item selected is the previous one.
  frObject* selected = document->DocOps()->GetFirstSelectedObj(document, blObjectClass());
  blObject* previous = nullptr;
  blPackage* package = nullptr;
  if (selected && blPackage::IsPackage(selected)) {
    package = static_cast<blPackage*>(selected);
  } else {
    auto* item = selected && selected != document ? static_cast<blObject*>(selected) : nullptr;
    package = document->DocOps()->GetMergePackage(document, item);
    if (item && !blGroup::IsGroup(item)) previous = item;
  }
  return document->DocOps()->AddFile(document, path, package, previous);
}

ProjectPanel* FindProjectPanel(BuilderApp* app) {
  frWindow* panel = app ? app->GetProjectPanel() : nullptr;
  return panel && panel->IsKindOf(kTagStandIn) ? static_cast<ProjectPanel*>(panel) : nullptr;
}
