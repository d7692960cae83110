// The property editor's actions under the driver, on the property list
// tests' fixture (the host's model with the tests' declarations, objects
// of the engine's and the tests' classes, a unit as the edit target): modal
// dialogs run in a loop that does not wait and are answered by the dialog
// script, and the builder calls the actions reach are the test's.
#pragma once

#include <string>

#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "framework/PropEditAccess.h"
#include "framework/frDialogScript.h"
#include "tests/revuriz/PropListFixture.h"

class PropEditFixture : public PropListFixture {
 public:
  void SetUp() override {
    PropListFixture::SetUp();
    // The tool's installed access and update sink, which tests replace.
    savedAccess = GetPropEditAccess();
    savedSink = frObject::GetUpdateSink();
    app->pumpWait = FALSE;
    ClearFrameworkDialogScript();
    SetFrameworkDialogScript(TRUE);
  }
  void TearDown() override {
    SetPropEditAccess(&savedAccess);
    frObject::SetUpdateSink(savedSink);
    frObject::SetEditHistory(nullptr);
    ClearFrameworkDialogScript();
    PropListFixture::TearDown();
  }

  // Lists an object for the unit.
  void Show(spHandle* object) {
    list->SetObject(unit, object);
    PaintList();
  }
  // A text of the pool's string table.
  std::string Text(strHandle h) {
    CHAR text[kPropTextBytes] = {};
    PoolStringText(pool, h, text, sizeof text);
    return text;
  }
  strHandle AddText(const char* text) {
    strHandle h = 0;
    StrTable::Add(StrTableOfPool(pool), text, &h);
    return h;
  }
  spObjRefTable* Refs() { return ObjRefTableOfPool(pool); }
  ObjRefRec* Rec(spObjRef ref) { return ref ? Refs()->Ops()->GetRefPtr(Refs(), ref) : nullptr; }
  // The number of undo steps kept.
  INT32 UndoSteps() {
    INT32 n = 0;
    for (frSlistNode* g = history()->undoStack.head; g; g = g->next) ++n;
    return n;
  }
  spClass* ClassNamed(const char* name) {
    spClassTable* table = host->GetSpClassTable();
    return table->Ops()->FindClassByName(table, name);
  }

  PropEditAccess savedAccess{};
  frUpdateSink savedSink = nullptr;
};
