// The property list tests' fixture: the authoring application with the
// host's type model over the engine's declarations, the tests' own
// declarations (tests/data/revuriz/proplist_types.sym) compiled into it as
// a package, objects of the engine's classes and of the tests' classes, an
// edit target unit whose update notices are recorded, and a property list
// in the controls panel driven through the test driver.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/spHandleTestKit.h"
#include "framework/frPropList.h"
#include "platform/Paths.h"
#include "platform/win/PopupMenus.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/TestFrameUnit.h"
#include "tests/revuriz/TreeInputFixture.h"

// A notice the application broadcast to the windows: (source, update).
struct PropNotice {
  void* source;
  INT32 update;
  moPropId id;  // the descriptor of updates 3, 13, 14 and 15
};

// A window under the frame that records every notice it is told and
// passes it on to the list, as the pane that holds a list does.
class PropNoticeWindow : public frWindow {
 public:
  explicit PropNoticeWindow(frLink* parent) : frWindow(parent) {}
  void Notify(void* source, INT32 type, void* data) override {
    PropNotice n{source, type, {}};
    if ((type == 3 || type == 13 || type == 14 || type == 15) && data)
      n.id = *static_cast<const moPropId*>(data);
    notices.push_back(n);
    if (list) list->Notify(source, type, data);
  }
  std::vector<PropNotice> notices;
  frPropList* list = nullptr;
};

class PropListFixture : public TreeInputFixture {
 public:
  static constexpr frRect kListBounds{10, 10, 290, 190};

  void SetUp() override {
    TreeInputFixture::SetUp();
    tree->Destroy(1);
    tree = nullptr;
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->Ops()->LoadScriptTypes(builder, host->pool);
    types = builder->typeModel;
    ASSERT_NE(types, nullptr);
    CompileTestDeclarations();
    history()->SetLimit(-1);
    history()->Clear();
    pool = host->pool;
    unit = NewUnit();
    notices = new PropNoticeWindow(app->GetFrameWindow());
    list = new frPropList(panel, kListBounds, kWinVScroll, types);
    notices->list = list;
  }
  void TearDown() override {
    if (notices) notices->list = nullptr;
    if (list) list->Destroy(1);
    list = nullptr;
    if (notices) notices->Destroy(1);
    notices = nullptr;
    for (spHandle* h : made) h->vtbl->Release(h);
    made.clear();
    TreeInputFixture::TearDown();
  }

  UndoHistory* history() const { return builder->undoHistory; }

  // The declarations of the tests, parsed by the script compiler's front
  // end into the host's model; the parse must be clean.
  void CompileTestDeclarations() {
    const std::string dir = std::string(KEMRA_TEST_DATA) + "/revuriz";
    platform::SetDriveFolder('T', dir.c_str());
    SourceReader* reader = SourceReader::New(host->pool);
    reader->model = types;
    ParseTree* parseTree = ParseTree::New(types, reader);
    reader->tree = parseTree;
    ptr32<void> previous = types->tree;
    types->tree = parseTree;
    ASSERT_TRUE(reader->OpenSource("T:\\proplist_types.sym"));
    types->BeginPackage("proplistTests");
    ScriptParser parser(ScriptParser::kCompileDepth);
    const INT32 failed = parser.ParseScript(reader);
    const INT32 errors = reader->errorCount;
    types->EndPackage(TRUE);
    types->tree = previous;
    ParseTree::Delete(parseTree);
    SourceReader::Delete(reader);
    platform::SetDriveFolder('T', nullptr);
    ASSERT_EQ(failed, 0);
    ASSERT_EQ(errors, 0);
  }

  // The size the declarations give a class or structure.
  UINT32 DeclaredSize(const CHAR* name) {
    const SymTok t = types->FindTypeByName(name);
    return t ? types->GetSize(types->GetCompoundSymbol(t)) : 0;
  }
  // The offset of a member of a declared class (base-most members first).
  UINT32 OffsetOf(const CHAR* cls, const CHAR* member) {
    const SymTok t = types->FindTypeByName(cls);
    const SymTok f = t ? types->FindField(t, member) : 0;
    EXPECT_NE(f, 0u) << cls << "." << member;
    return f ? types->GetFieldOffset(f) : 0;
  }

  // An engine object of a registered class.
  template <class T = spHandle>
  T* NewEngine(const CHAR* className) {
    spClassTable* classes = host->GetSpClassTable();
    spClass* cls = classes->Ops()->FindClassByName(classes, className);
    EXPECT_NE(cls, nullptr) << className;
    if (!cls) return nullptr;
    spHandle* h = cls->vtbl->New(cls, pool);
    made.push_back(h);
    return static_cast<T*>(h);
  }
  // A PropProbe: an Object of the size the tests' declarations give it.
  Object* NewProbe() {
    static spClass* cls =
        MakeTestClass("PropProbe", ObjectClass(), DeclaredSize("PropProbe"), {}, Object::Methods());
    auto* o = static_cast<Object*>(cls->vtbl->New(cls, pool));
    made.push_back(o);
    return o;
  }
  // The edit target: a test unit (an auObject with tree links).
  TestFrameUnit* NewUnit() {
    static spClass* frameClass =
        MakeTestClass("frObject", spHandleClass(), sizeof(frObject), {}, frObject::Methods());
    static spClass* unitBase =
        MakeTestClass("auObject", frameClass, sizeof(auObject), {}, auObject::Methods());
    static spClass* unitClass =
        MakeTestClass("TestFrameUnit", unitBase, sizeof(TestFrameUnit), {}, TestFrameUnit::Methods());
    auto* u = static_cast<TestFrameUnit*>(unitClass->vtbl->New(unitClass, pool));
    made.push_back(u);
    return u;
  }

  // The rows in pre-order as "depth:name=value" (value as drawn), the
  // hidden root left out.
  std::vector<std::string> Rows(frTreeEntry* from = nullptr) {
    std::vector<std::string> out;
    Walk(from ? from : list->root, 0, &out);
    return out;
  }
  void Walk(frTreeEntry* parent, INT32 depth, std::vector<std::string>* out) {
    for (frTreeEntry* e = parent->FirstChildEntry(); e; e = e->NextEntry()) {
      auto* row = static_cast<frPropEntry*>(e);
      CHAR name[kPropTextBytes];
      row->GetDisplayName(name);
      const CHAR* value = row->FormatValue(FALSE);
      out->push_back(std::to_string(depth) + ":" + (row->symbol ? name : "----") + "=" +
                     (value ? value : ""));
      Walk(e, depth + 1, out);
    }
  }
  // The names of the rows directly under parent (the root when null).
  std::vector<std::string> Names(frTreeEntry* parent = nullptr) {
    std::vector<std::string> out;
    for (frTreeEntry* e = (parent ? parent : list->root)->FirstChildEntry(); e; e = e->NextEntry()) {
      CHAR name[kPropTextBytes];
      static_cast<frPropEntry*>(e)->GetDisplayName(name);
      out.push_back(static_cast<frPropEntry*>(e)->symbol ? name : "----");
    }
    return out;
  }
  // The first row of the display name under parent (the root when null).
  frPropEntry* Row(const std::string& name, frTreeEntry* parent = nullptr) {
    for (frTreeEntry* e = (parent ? parent : list->root)->FirstChildEntry(); e; e = e->NextEntry()) {
      CHAR text[kPropTextBytes];
      static_cast<frPropEntry*>(e)->GetDisplayName(text);
      if (static_cast<frPropEntry*>(e)->symbol && name == text) return static_cast<frPropEntry*>(e);
    }
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }
  // The bytes of a field of an object.
  template <class T>
  T& Field(void* object, UINT32 offset) {
    return *reinterpret_cast<T*>(static_cast<UINT8*>(object) + offset);
  }

  // Paints the list so that rows are measured.
  void PaintList() {
    list->Draw();
    DrainMessages();
  }
  // A screen point of the list's content.
  POINT ListScreen(frPoint content) {
    const frPoint o = list->GetOrigin();
    POINT p{kListBounds.left + content.x - o.x, kListBounds.top + content.y - o.y};
    ClientToScreen(panel->Native(), &p);
    return p;
  }
  // A content point in the row's value column (x: past its middle), or
  // on its name.
  frPoint ValuePoint(frPropEntry* row, INT32 dx = 30) {
    list->EnsureVisible(row);
    frRect r{};
    EXPECT_TRUE(list->GetEntryRect(row, &r));
    return frPoint{r.right / 2 + dx, (r.top + r.bottom) / 2};
  }
  frPoint NamePoint(frPropEntry* row) {
    list->EnsureVisible(row);
    frRect r{};
    EXPECT_TRUE(list->GetEntryRect(row, &r));
    return frPoint{r.left + 4, (r.top + r.bottom) / 2};
  }
  void ListPress(frPoint content, UINT32 button = WM_LBUTTONDOWN) {
    const POINT p = ListScreen(content);
    platform::InjectMouse(button, p.x, p.y, button == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON);
    DrainMessages();
    platform::InjectMouse(button == WM_RBUTTONDOWN ? WM_RBUTTONUP : WM_LBUTTONUP, p.x, p.y, 0);
    DrainMessages();
  }
  void ListClick(frPoint content, UINT32 button = WM_LBUTTONDOWN) {
    PaintList();
    ListPress(content, button);
    platform::AdvanceFakeClock(2000);
  }
  void ListDoubleClick(frPoint content) {
    PaintList();
    ListPress(content);
    platform::AdvanceFakeClock(50);
    ListPress(content);
    platform::AdvanceFakeClock(2000);
  }
  // Ctrl+Z through the application's loop (the accelerator's Undo).
  void CtrlZ() {
    // The accelerator reads the Control key as it is when the loop takes
    // the key: the loop runs while it is held.
    app->pumpWait = FALSE;
    platform::InjectKey(VK_CONTROL, true);
    platform::InjectKey('Z', true);
    app->PumpOnce();
    platform::InjectKey('Z', false);
    platform::InjectKey(VK_CONTROL, false);
    app->PumpOnce();
  }
  std::vector<INT32> Updates() const {
    std::vector<INT32> out;
    for (const PropNotice& n : notices->notices) out.push_back(n.update);
    return out;
  }

  BuilderHost* builder = nullptr;
  TypeModel* types = nullptr;
  Pool* pool = nullptr;
  TestFrameUnit* unit = nullptr;
  PropNoticeWindow* notices = nullptr;
  frPropList* list = nullptr;
  std::vector<spHandle*> made;
};
