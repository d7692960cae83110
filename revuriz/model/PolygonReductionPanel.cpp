// PolygonReductionPanel: the panel's controls, texts and the Reduce loop.
#include "revuriz/model/PolygonReductionPanel.h"

#include <cstdio>

#include "authoring/undo/UndoHistory.h"
#include "core/kernel/exSys.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "frame/DigiModel.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auPoly.h"
#include "frame/frSelect.h"
#include "framework/frOsButton.h"
#include "framework/frRealEdit.h"
#include "framework/frText.h"
#include "revuriz/BuilderApp.h"

namespace {

constexpr INT32 kReduceArrowCursor = 1;
constexpr INT32 kReduceWaitCursor = 4;

// The update reasons the panel follows.
constexpr INT32 kReduceUpdRemovedModel = 2;
constexpr INT32 kReduceUpdChanged = 3;
constexpr INT32 kReduceUpdNameChanged = 6;
constexpr INT32 kReduceUpdDisplay = 7;
constexpr INT32 kReduceUpdSelected = 9;
constexpr INT32 kReduceUpdAdded = 11;
constexpr INT32 kReduceUpdRemoved = 12;
constexpr INT32 kReduceUpdClosing = 31;

// The views repaint at most this often while a reduction runs (seconds).
constexpr float kReduceFrameTime = 1.0f / 60.0f;

// Looks a control up by item number and casts it only after its tag is checked. A dialog without
// the item, or with another kind of control there, yields null, so users of the panel's control
// pointers test them first.
template <class T>
T* ReduceControl(frWindow* panel, INT32 item, UINT32 tag) {
  frWindow* w = panel->FindChild(item);
  return w && w->IsKindOf(tag) ? static_cast<T*>(w) : nullptr;
}

void ReduceSetText(frText* label, const CHAR* text) {
  if (label) label->SetText(text);
}

// The longest INT32 text, "-2147483648", takes 11 characters and a terminator, so 16 bytes hold
// any count.
void ReduceSetNumber(frText* label, INT32 n) {
  CHAR text[16];
  std::snprintf(text, sizeof text, "%d", n);
  ReduceSetText(label, text);
}

// Returns the head of the selection list. The head is no entry itself: walks start at its Next(),
// and a null model gives null.
frSelect* ReduceSelection(auModel* model) {
  return model ? model->ModelOps()->GetSelectList(model) : nullptr;
}

osSupSvc* ReduceSupport() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  return host ? host->GetOsSup() : nullptr;
}

}  // namespace

PolygonReductionPanel::PolygonReductionPanel(frLink* parent, const frRect& bounds, INT32 style, auModel* unit)
    : frDock(parent, bounds, static_cast<UINT32>(style), kTagPolygonReduction, 0), model(unit) {
  // The dialog's controls must exist before the lookups below can find them as children.
  BuildContents(kPolygonReductionDialogId, FALSE, TRUE, kTagPolygonReduction, 0);
  objectName = ReduceControl<frText>(this, kReduceObjectNameItem, kTagText);
  numVerts = ReduceControl<frText>(this, kReduceNumVertsItem, kTagText);
  numPolys = ReduceControl<frText>(this, kReduceNumPolysItem, kTagText);
  numSelVerts = ReduceControl<frText>(this, kReduceNumSelVertsItem, kTagText);
  threshold = ReduceControl<frRealEdit>(this, kReduceThresholdItem, kTagRealEdit);
  reduce = ReduceControl<frOsButton>(this, kReduceButtonItem, kTagFosb);
  if (threshold) threshold->SetValue(0.0f);
  // Paired with the removal in the destructor, so the application does not keep a pointer to a
  // destroyed panel.
  if (frApp* app = frApp::Current()) app->AddIdleListener(this);
  Show(TRUE);
  RefreshTexts();
  // Replaces the 0 set above with a value worked out from the current selection.
  RefreshThreshold();
}

PolygonReductionPanel::~PolygonReductionPanel() {
  if (frApp* app = frApp::Current()) app->RemoveIdleListener(this);
}

UINT32 PolygonReductionPanel::GetTag() { return kTagPolygonReduction; }

BOOL PolygonReductionPanel::IsKindOf(UINT32 tag) {
  return tag == kTagPolygonReduction || frDock::IsKindOf(tag);
}

// Searches the selection afresh on each call and keeps no mesh pointer, so a changed selection or
// a deleted mesh leaves nothing stale in the panel.
auPoly* PolygonReductionPanel::FindMesh() const {
  frSelect* head = ReduceSelection(model);
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
    if (auPoly::IsPoly(n->entry.object)) return static_cast<auPoly*>(n->entry.object.get());
  return nullptr;
}

// Counts only vertex entries that belong to this mesh; faces, whole objects and other meshes'
// vertices are passed over. A null mesh gives a null head and so 0.
INT32 PolygonReductionPanel::SelectedVertexCount(auPoly* mesh) const {
  frSelect* head = mesh ? ReduceSelection(model) : nullptr;
  INT32 count = 0;
  for (frSelect* n = head ? head->Next() : nullptr; n; n = n->Next())
    if (n->entry.kind == kPartVertex && n->entry.object.get() == mesh) ++count;
  return count;
}

void PolygonReductionPanel::RefreshTexts() {
  auPoly* mesh = FindMesh();
  if (!mesh) {
    ReduceSetText(objectName, "none");
    ReduceSetText(numVerts, "0");
    ReduceSetText(numPolys, "0");
    return;
  }
  // Starts as an empty string, so the label gets valid text even if GetName writes nothing.
  CHAR name[kIdentSize] = "";
  mesh->Ops()->GetName(mesh, name);
  ReduceSetText(objectName, name);
  ReduceSetNumber(numVerts, mesh->PolyOps()->GetNumVerts(mesh));
  ReduceSetNumber(numPolys, mesh->PolyOps()->GetNumPolys(mesh));
  ReduceSetNumber(numSelVerts, SelectedVertexCount(mesh));
}

void PolygonReductionPanel::RefreshThreshold() {
  if (!threshold) return;
  // Ten selected vertices give 7.5, cut to 7; no mesh gives 0. A value typed into the field is
  // overwritten, which is why Notify calls this only for the selection reason.
  threshold->SetValue(static_cast<float>(static_cast<INT32>(SelectedVertexCount(FindMesh()) * 0.75f)));
}

void PolygonReductionPanel::RedrawViews() {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spTime* clock = host ? host->GetSpTime() : nullptr;
  const float now = clock ? clock->Ops()->GetRealTime(clock) : 0.0f;
  // A negative lastViewRedraw_ means nothing was painted yet in this run, so the first call
  // passes. After a repaint at 2.000 s, a call at 2.010 s is skipped and one at 2.020 s paints. A
  // clock that has gone backwards also paints, as otherwise the views could stay still until it
  // caught up.
  if (lastViewRedraw_ >= 0.0f && now - lastViewRedraw_ < kReduceFrameTime && now >= lastViewRedraw_) return;
  lastViewRedraw_ = now;
  frWindow* frame = app ? app->GetFrameWindow() : nullptr;
  // Only direct children of the frame window are visited.
  for (frLink* c = frame ? frame->FirstChild() : nullptr; c; c = c->Next())
    if (c->IsKindOf(kTagViewWindow)) static_cast<frWindow*>(c)->UpdateNow();
}

// Narrows the selection to one mesh's vertices, then removes vertices one per pass inside a single
// undo group, repainting as it goes. The early returns all come before the wait cursor and the
// undo group, so whatever is opened there is closed at the end.
void PolygonReductionPanel::Reduce() {
  if (!threshold) return;
  const float t = threshold->GetValue();
  auPoly* mesh = FindMesh();
  frSelect* head = ReduceSelection(model);
  if (!mesh || !head) return;
  // The first vertex entry of a mesh names the mesh whose vertex entries
  // stay; every other entry leaves the selection.
  frObject* named = nullptr;
  for (frSelect* n = head->Next(); n && !named; n = n->Next())
    if (n->entry.kind == kPartVertex && auPoly::IsPoly(n->entry.object)) named = n->entry.object;
  // With no vertex entry the method leaves before the loop below, so the selection is not touched.
  if (!named) return;
  for (frSelect* n = head->Next(); n;) {
    // The successor is read first because n may be deleted in the next statement.
    frSelect* next = n->Next();
    if (n->entry.kind != kPartVertex || n->entry.object.get() != named) delete n;
    n = next;
  }
  // Counted after the pruning, as this number starts the countdown in the loop.
  const INT32 selected = SelectedVertexCount(mesh);
  osSupSvc* sup = ReduceSupport();
  // The whole mesh's vertex count is compared here, not the selected count. A mesh of 8 vertices
  // with a threshold of 8 is refused: the field is set to one less than the selected count and the
  // sound is played.
  if (static_cast<float>(mesh->PolyOps()->GetNumVerts(mesh)) <= t) {
    threshold->SetValue(static_cast<float>(selected - 1));
    if (sup) sup->Ops()->PlayDefaultSound(sup);
    return;
  }
  if (sup) sup->Ops()->SetCursorShape(sup, kReduceWaitCursor);
  frApp* app = frApp::Current();
  UndoHistory* undo = app ? app->GetUndoHistory() : nullptr;
  if (undo) undo->BeginGroup();
  // Resets the frame limit so that the first pass repaints at once, however recently an earlier
  // run painted.
  lastViewRedraw_ = -1.0f;
  exTRY {
    auObject::UIMarkChange(mesh);
    mesh->MeshOps()->GradeSelectList(mesh, head);
    float c = static_cast<float>(selected);
    BOOL removed = FALSE;
    BOOL above = FALSE;
    do {
      float least = 0.0f;
      // FALSE means that no vertex was removed, which ends the loop even while the count is still
      // above the threshold.
      removed = mesh->MeshOps()->ReduceVertSelectList(mesh, head, TRUE, &least, FALSE);
      // The loop does not return to the event loop between passes, so the new texts are painted
      // directly by the UpdateNow calls that follow.
      RefreshTexts();
      if (numVerts) numVerts->UpdateNow();
      if (numPolys) numPolys->UpdateNow();
      RedrawViews();
      // Tested before the decrement, so the pass where c equals t is the last. With 10 selected
      // and t = 7 the passes see c = 10, 9, 8 and 7.
      above = c > t;
      c -= 1.0f;
    } while (removed && above);
    exPopTry(FALSE);
  }
  exCATCH {
    // The group keeps what was removed before the error; the cursor and
    // the group are put right below.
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
      // The button is recognised by the low word of its pointer, which the event value is compared
      // with. The null test keeps a missing button from matching.
      if (reduce && event->value == LowWord(reduce)) Reduce();
      return 1;
    case frNULL:
    case frIDLE:
      return 1;
    case frSELECT:
      RefreshTexts();
      return 1;
    default: {
      BuilderApp* app = BuilderApp::Current();
      if (app && DigiModel::Of(model) && app->RouteToEditors(model, event)) return 1;
      return frDock::HandleEvent(event);
    }
  }
}

void PolygonReductionPanel::Notify(void* source, INT32 type, void* data) {
  switch (type) {
    case kReduceUpdClosing:
      Close();
      return;
    case kReduceUpdRemovedModel:
    case kReduceUpdRemoved:
      // The same reasons about another source break out of the switch and go to the base class.
      if (source && source == model) {
        Close();
        return;
      }
      break;
    case kReduceUpdChanged:
    case kReduceUpdNameChanged:
    case kReduceUpdDisplay:
    case kReduceUpdAdded:
    case kReduceUpdSelected: {
      // Units send these with themselves as the source.
      auto* object = static_cast<frObject*>(source);
      if (!auGeometry::IsGeometry(object)) break;
      auto* unit = static_cast<auGeometry*>(object);
      // Units of other models do not touch the panel's texts; their notices go on to the base
      // class.
      if (unit->GeoOps()->GetModel(unit) != model) break;
      if (type == kReduceUpdSelected) RefreshThreshold();
      RefreshTexts();
      return;
    }
    default:
      break;
  }
  frDock::Notify(source, type, data);
}
