// The property editor's actions under the driver: the tool's application on
// the fake clock with the dialog script, the host's undo history keeping
// every step, update notices broadcast to the windows as the tool does,
// and the test declarations (tests/data/revuriz/PropEditFields.sym) parsed
// over the engine's into a model of a pool of their own. A block of that
// pool holds the fields, listed by a property list whose changes go to a
// test unit of the same pool.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "frame/frObject.h"
#include "platform/Paths.h"
#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"
#include "revuriz/osPlatformWindow.h"
#include "revuriz/osWinSvc.h"
#include "revuriz/frApp.h"
#include "revuriz/frFrameWindow.h"
#include "revuriz/frPropList.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "core/spHandleTestKit.h"
#include "support/TestFrameUnit.h"
#include "tests/revuriz/DialogScriptFixture.h"

// The C++ mirror of PropEditFields (checked against the declarations).
struct PropEditFieldsRecord {
  INT32 geometry;
  INT32 anything;
  INT32 behaviour;
  strHandle path;
  strHandle note;
  UINT8 colour[4];
  REAL matrix[12];
  INT32 point[2];
  UINT8 label[16];
  UINT8 file[64];
};
static_assert(sizeof(PropEditFieldsRecord) == 160);

// A floating window over the frame that holds the list (or a pane) and
// passes the application's update notices on to the windows inside it, as
// the Browser does for its panels.
class PropEditPanel : public frWindow {
 public:
  PropEditPanel(frLink* parent, const INT32* rect) : frWindow(parent) {
    bounds_ = frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    osWinSvcFull* svc = osWinSvcLive();
    svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, 3, 0, "Properties");
  }
  void Notify(void* source, INT32 type, void* data) override {
    for (frLink* c = FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagView)) static_cast<frView*>(c)->Notify(source, type, data);
  }
};

class PropEditFixture : public DialogScriptFixture {
 protected:
  void SetUp() override {
    DialogScriptFixture::SetUp();
    builder = static_cast<BuilderHost*>(host);
    if (!builder->typeModel) builder->Ops()->LoadScriptTypes(builder, builder->pool);
    ASSERT_NE(builder->undoHistory, nullptr);
    builder->undoHistory->SetLimit(-1);
    frObject::SetUpdateSink([](frObject* object, INT32 reason, INT32 parm) {
      if (frApp* a = frApp::Current()) a->Broadcast(object, reason, FromLowWord<void>(static_cast<UINT32>(parm)));
    });
    pool = host->GetMmSys()->vtbl->NewPool(host->GetMmSys());
    ASSERT_NE(pool, nullptr);
    StrTableOfPool(pool);
    spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    model = TypeModel::Create(pool, scLocLocal, nullptr);
    ASSERT_NE(model, nullptr);
    ParseDeclarations();
    fieldsType = model->FindTypeByName("PropEditFields");
    ASSERT_NE(fieldsType, 0u);
    ASSERT_EQ(model->GetSize(fieldsType), sizeof(PropEditFieldsRecord));
    fields = static_cast<PropEditFieldsRecord*>(pool->vtbl->Alloc(pool, sizeof(PropEditFieldsRecord), 0));
    ASSERT_NE(fields, nullptr);
    std::memset(fields, 0, sizeof *fields);
    unit = NewTestUnit();
    const INT32 rect[4] = {20, 20, 340, 440};
    panel = new PropEditPanel(app->GetFrameWindow(), rect);
  }
  void TearDown() override {
    if (list) list->Destroy(1);
    list = nullptr;
    if (panel) panel->Destroy(1);
    panel = nullptr;
    if (builder && builder->undoHistory) builder->undoHistory->Clear();
    frObject::SetUpdateSink(nullptr);
    frObject::SetEditHistory(nullptr);
    if (model) model->Release();
    if (pool) pool->vtbl->Release(pool);
    DialogScriptFixture::TearDown();
  }

  void ParseDeclarations() {
    SourceReader* reader = SourceReader::New(pool);
    reader->model = model;
    ParseTree* tree = ParseTree::New(model, reader);
    reader->tree = tree;
    model->tree = tree;
    const std::string path = platform::EnginePath(KEMRA_TEST_DATA "/revuriz/PropEditFields.sym");
    ASSERT_TRUE(reader->OpenSource(path.c_str()));
    model->BeginPackage("propedit");
    ScriptParser parser(ScriptParser::kCompileDepth);
    EXPECT_EQ(parser.ParseScript(reader), 0);
    model->EndPackage(TRUE);
    model->tree = nullptr;
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
  }

  // A test unit of the fields' pool: the edit target of the list's rows.
  TestFrameUnit* NewTestUnit() {
    spClass* frameClass = MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    spClass* unitBase = MakeTestClass("auObject", frameClass, sizeof(auObject), {}, frObject::Methods());
    spClass* unitClass =
        MakeTestClass("PropEditUnit", unitBase, sizeof(TestFrameUnit), {}, TestFrameUnit::Methods());
    return static_cast<TestFrameUnit*>(NewObject(unitClass, pool));
  }

  // A property list over the frame listing the fields for the unit.
  frPropList* ShowFields() {
    list = new frPropList(panel, frRect{0, 0, 300, 400}, 0, model);
    list->SetObjectWithType(unit, fields, model->GetCompoundSymbol(fieldsType));
    return list;
  }
  // A user's press and release (left or right button, Alt held or not) on
  // a row's name or value column; doubled, a double click.
  void ClickRow(frPropEntry* row, bool value, bool secondary = false, bool alt = false, bool twice = false) {
    Pump();
    frRect r{};
    ASSERT_TRUE(list->GetEntryRect(row, &r));
    const frPoint origin = list->GetOrigin();
    const INT32 m = r.right / 2;
    POINT p{(value ? m + 30 : r.left + 4) - origin.x, (r.top + r.bottom) / 2 - origin.y};
    ClientToScreen(list->platformWindow->window, &p);
    const UINT32 down = secondary ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT32 button = secondary ? MK_RBUTTON : MK_LBUTTON;
    if (alt) platform::InputSetKey(VK_MENU, true);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      platform::InjectMouse(down, p.x, p.y, button);
      Pump();
      platform::InjectMouse(down + 1, p.x, p.y, 0);
      Pump();
      platform::AdvanceFakeClock(twice && i == 0 ? 50 : 2000);
    }
    if (alt) platform::InputSetKey(VK_MENU, false);
    Pump();
  }
  // The row of a field by its display name.
  frPropEntry* Row(const char* name) {
    for (frTreeIterator it = frTreeIteratorAtRoot(list, kIterAll); frTreeEntry* e = it.Next();) {
      if (!e->IsKindOf(kTagFrpe)) continue;
      auto* row = static_cast<frPropEntry*>(e);
      CHAR text[kPropTextBytes] = {};
      row->GetDisplayName(text);
      if (std::strcmp(text, name) == 0) return row;
    }
    return nullptr;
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
  // The number of undo steps kept.
  INT32 UndoSteps() {
    INT32 n = 0;
    for (frSlistNode* g = builder->undoHistory->undoStack.head; g; g = g->next) ++n;
    return n;
  }

  BuilderHost* builder = nullptr;
  Pool* pool = nullptr;
  TypeModel* model = nullptr;
  SymTok fieldsType = 0;
  PropEditFieldsRecord* fields = nullptr;
  TestFrameUnit* unit = nullptr;
  frPropList* list = nullptr;
  PropEditPanel* panel = nullptr;
};
