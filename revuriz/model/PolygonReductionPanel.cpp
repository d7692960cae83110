// PolygonReductionPanel: stand-in (see the header).
#include "revuriz/model/PolygonReductionPanel.h"

#include <cstdio>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "frame/DigiModel.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "framework/frOsButton.h"
#include "framework/frRealEdit.h"
#include "revuriz/BuilderApp.h"

namespace {

constexpr INT32 kReduceWaitCursor = 4;
constexpr INT32 kReduceArrowCursor = 1;

BOOL IsVertexOf(const frSelect* n, const frObject* mesh) {
  return n->entry.kind == kPartVertex && n->entry.object.get() == mesh;
}

osSupSvc* SupOf(BuilderApp* app) {
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

}  // namespace

PolygonReductionPanel::PolygonReductionPanel(BuilderApp* application, const frRect& bounds, INT32 style,
                                             auModel* model)
    : StandInPanel(application, kTagPolygonReduction, model, bounds, style) {
  threshold = new frRealEdit(this, frRect{100, 120, 160, 140}, 0, 0.0f);
  threshold->SetId(kReduceThresholdId);
  reduce = new frOsButton(this, frRect{40, 160, 120, 184}, "Reduce", TRUE);
  reduce->SetId(kReduceButtonId);
  threshold->SetValue(0.0f);
  Show(TRUE);
  RefreshTexts();
  RefreshThreshold();
}

auModel* PolygonReductionPanel::Model() const { return static_cast<auModel*>(object); }

auPoly* PolygonReductionPanel::FindMesh() const {
  auModel* model = Model();
  frSelect* head = model ? model->ModelOps()->GetSelectList(model) : nullptr;
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
    if (auPoly::IsPoly(n->entry.object)) return static_cast<auPoly*>(n->entry.object.get());
  return nullptr;
}

INT32 PolygonReductionPanel::SelectedVertexCount(auPoly* mesh) const {
  auModel* model = Model();
  frSelect* head = model && mesh ? model->ModelOps()->GetSelectList(model) : nullptr;
  INT32 count = 0;
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
    if (IsVertexOf(n, mesh)) ++count;
  return count;
}

void PolygonReductionPanel::RefreshTexts() {
  auPoly* mesh = FindMesh();
  if (!mesh) {
    std::snprintf(objectName, sizeof objectName, "none");
    std::snprintf(numVerts, sizeof numVerts, "0");
    std::snprintf(numPolys, sizeof numPolys, "0");
    return;
  }
  CHAR name[kIdentSize] = "";
  mesh->Ops()->GetName(mesh, name);
  std::snprintf(objectName, sizeof objectName, "%s", name);
  std::snprintf(numVerts, sizeof numVerts, "%d", mesh->PolyOps()->GetNumVerts(mesh));
  std::snprintf(numPolys, sizeof numPolys, "%d", mesh->PolyOps()->GetNumPolys(mesh));
  std::snprintf(numSelVerts, sizeof numSelVerts, "%d", SelectedVertexCount(mesh));
}

void PolygonReductionPanel::RefreshThreshold() {
  threshold->SetValue(static_cast<float>(static_cast<INT32>(SelectedVertexCount(FindMesh()) * 0.75f)));
}

void PolygonReductionPanel::Reduce() {
  const REAL t = threshold->GetValue();
  auPoly* mesh = FindMesh();
  auModel* model = Model();
  frSelect* head = model ? model->ModelOps()->GetSelectList(model) : nullptr;
  if (!mesh || !head) return;
  // The first vertex entry names the mesh whose vertex entries stay.
  frObject* named = nullptr;
  for (frSelect* n = head->Next(); n && !named; n = n->Next())
    if (n->entry.kind == kPartVertex && auPoly::IsPoly(n->entry.object)) named = n->entry.object;
  if (!named) return;
  for (frSelect* n = head->Next(); n;) {
    frSelect* next = n->Next();
    if (!IsVertexOf(n, named)) delete n;
    n = next;
  }
  const INT32 selected = SelectedVertexCount(mesh);
  if (static_cast<REAL>(mesh->PolyOps()->GetNumVerts(mesh)) <= t) {
    threshold->SetValue(static_cast<float>(selected - 1));
    if (osSupSvc* sup = SupOf(app)) sup->Ops()->PlayDefaultSound(sup);
    return;
  }
  osSupSvc* sup = SupOf(app);
  if (sup) sup->Ops()->SetCursorShape(sup, kReduceWaitCursor);
  UndoHistory* undo = app->GetUndoHistory();
  if (undo) undo->BeginGroup();
  exTRY {
    auObject::UIMarkChange(mesh);
    mesh->MeshOps()->GradeSelectList(mesh, head);
    REAL c = static_cast<REAL>(selected);
    BOOL removed = FALSE;
    do {
      REAL least = 0.0f;
      removed = mesh->MeshOps()->ReduceVertSelectList(mesh, head, TRUE, &least, FALSE);
      RefreshTexts();
      Refresh();
      c -= 1.0f;
    } while (removed && c + 1.0f > t);
    exPopTry(FALSE);
  }
  exCATCH {
    // The error is reported by the frame; the group and the cursor are
    // restored below.
    exPopTry(FALSE);
  }
  exEND
  if (undo) undo->EndGroup();
  if (sup) sup->Ops()->SetCursorShape(sup, kReduceArrowCursor);
}

INT32 PolygonReductionPanel::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frNOTIFY:
      RefreshTexts();
      if (event->value == LowWord(reduce)) Reduce();
      return 1;
    case frNULL:
    case frIDLE:
      return 1;
    case frSELECT:
      RefreshTexts();
      return 1;
    default:
      // Offered first to the editors of a world model (its document keeps
      // the undo commands), then to the framework.
      if (DigiModel::Of(object) && app->RouteToEditors(object, event)) return 1;
      return StandInPanel::HandleEvent(event);
  }
}
