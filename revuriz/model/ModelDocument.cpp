// ModelDocument: the edited unit, the title and the document's end.
#include "revuriz/model/ModelDocument.h"

#include <cstdio>

#include "authoring/undo/UndoHistory.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "frame/auModel.h"
#include "frame/auObject.h"
#include "frame/auUnitOps.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ModelUnits.h"

namespace {

constexpr INT32 kDocUpdNameChanged = 6;
constexpr INT32 kDocUpdRemoved = 12;

// The unit's engine-side facts are read only of a unit that is an engine
// object: the application's tests open documents on plain words too.
BOOL DocIsRealUnit(frObject* unit) { return unit && auObject::IsUnit(unit); }

// Writes into a buffer the caller must make large enough. An engine object names itself through
// its own operations; any other non-null handle goes through the GetObjectName hook when one is
// set. Otherwise the name stays empty.
void UnitName(frObject* unit, CHAR* name) {
  name[0] = 0;
  if (DocIsRealUnit(unit)) {
    unit->Ops()->GetName(unit, name);
  } else if (unit && GetAuUnitOps().GetObjectName) {
    GetAuUnitOps().GetObjectName(unit, name);
  }
}

void PackageName(frObject* unit, CHAR* name) {
  name[0] = 0;
  if (!DocIsRealUnit(unit)) return;
  auto* u = static_cast<auObject*>(unit);
  blPackage* package = u->UnitOps()->GetBlPackage(u);
  if (package) package->Ops()->GetName(package, name);
}

}  // namespace

ModelDocument::ModelDocument(BuilderApp* app, frLink* parent, const frRect& bounds, UINT32 style,
                             frObject* unit)
    : ModelPanel(app, parent, bounds, style, unit) {
  // The base constructor set model to the enclosing model; from here it is the edited unit itself,
  // while the list stays rooted at the enclosing model. SetFullTitle reads model, so this comes
  // first.
  model = unit;
  SetOpenDocument(unit, this);
  SetFullTitle(FALSE);
}

ModelDocument::~ModelDocument() {
  frObject* unit = model;
  // Cleared before the update goes out: if reason 12 comes back to Notify, the source no longer
  // matches and the panel does not call Close while it is being destroyed.
  model = nullptr;
  if (!unit) return;
  if (DocIsRealUnit(unit)) unit->Ops()->SendUpdate(unit, kDocUpdRemoved, 0);
  if (frApp* a = frApp::Current())
    if (UndoHistory* undo = a->GetUndoHistory()) undo->Clear();
  // The unit is still needed here, so the pointer is cleared before HDispose.
  SetOpenDocument(unit, nullptr);
  if (DocIsRealUnit(unit)) unit->Ops()->HDispose(unit);
}

UINT32 ModelDocument::GetTag() { return kTagModelDocumentWindow; }

BOOL ModelDocument::IsKindOf(UINT32 tag) {
  return tag == kTagModelDocumentWindow || ModelPanel::IsKindOf(tag);
}

INT32 ModelDocument::DocumentHook(frEvent*) { return 0; }

void ModelDocument::SetOpenDocument(frObject* unit, frView* document) {
  if (!DocIsRealUnit(unit)) return;
  if (auModel* m = auModel::AsModel(unit)) m->SetDocument(document);
}

void ModelDocument::SetFullTitle(BOOL starred) {
  CHAR package[blNameSize], name[blNameSize];
  PackageName(model, package);
  UnitName(model, name);
  // Room for both names plus 8 bytes, of which ": ", " *" and the terminator take 5.
  CHAR title[2 * blNameSize + 8];
  std::snprintf(title, sizeof title, "%s: %s%s", package, name, starred ? " *" : "");
  SetText(title);
  bareTitle = FALSE;
}

// A rename is handled first and then passed on, because the panel's Notify refreshes the list and
// may close the window for other types.
void ModelDocument::Notify(void* source, INT32 type, void* data) {
  if (type == kDocUpdNameChanged && source == model && model) {
    CHAR name[blNameSize];
    UnitName(model, name);
    SetText(name);
    bareTitle = TRUE;
  }
  ModelPanel::Notify(source, type, data);
}
