// ProjectPanel: the stand-in project panel that owns the project document.
#include "revuriz/project/ProjectPanel.h"

#include "authoring/host/BuilderHost.h"
#include "builder/blDoc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/SaveChangesDialog.h"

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

INT32 ProjectPanel::RouteCommand(frEvent*) { return 0; }

void ProjectPanel::NewGeometry() { ++newGeometries; }

void* ProjectPanel::AddFile(const CHAR* path) {
  addedFiles.emplace_back(path ? path : "");
  return nullptr;
}

ProjectPanel* FindProjectPanel(BuilderApp* app) {
  frWindow* panel = app ? app->GetProjectPanel() : nullptr;
  return panel && panel->IsKindOf(kTagStandIn) ? static_cast<ProjectPanel*>(panel) : nullptr;
}
