// The model document's command table over recording units: the units are
// words made by RecordingUnits with their facts (kinds, edit level, style
// word, filter, parent) kept here, and every message, operation and
// selection change they are asked for is recorded, one line each, with
// whether an undo group was open ("Send 18 Mesh 1 -1 =1 in group").
#include "revuriz/model/ModelCommands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "frame/frSelect.h"
#include "framework/frApp.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/ModelUnits.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

// Answers the model document's questions from a map of facts and logs what the document asks for,
// so a command's effect can be compared as text. The fixture installs it before building the
// document; a test then sets facts and selection, queries or runs a command, and reads the calls
// back. Sent messages and operations are logged without being carried out, so a unit's level and
// style stay as the test set them, while changes to the selection and the filter do take effect.
// The undo depth is read at the moment of the call, which is how a line shows whether a group was
// open.
class RecordingModelUnits : public ModelUnits {
 public:
  // What the document can ask about one unit. The defaults describe a parentless unit at edit
  // level 1 with no style and no filter, so a test sets just what it is about.
  struct Facts {
    std::vector<INT32> kinds;
    INT32 level = 1;
    UINT32 style = 0;
    INT32 filter = 0;
    frObject* parent = nullptr;
  };

  // The words are borrowed and must outlive the recorder; the history and the selection are its
  // own. The selection object is a list head without an entry, so entries start at its Next().
  explicit RecordingModelUnits(RecordingUnits& words) : words_(words) {
    history = new UndoHistory();
    history->SetLimit(-1);
    selection = new frSelect();
  }
  ~RecordingModelUnits() override {
    delete selection;
    delete history;
  }

  // Adds mkUnit to the kinds given, so callers list the specific ones. Mesh, made with three
  // kinds, ends with four, and ClassWord reports 4 for it.
  frObject* Make(const std::string& name, std::initializer_list<INT32> kinds, frObject* parent = nullptr) {
    frObject* o = words_.Make(RecordingUnits::kOther, name);
    Facts& f = facts[o];
    f.kinds = kinds;
    f.kinds.push_back(mkUnit);
    f.parent = parent;
    return o;
  }
  // Appends at the tail, because several tests depend on the order of selection. The defaults,
  // kPartObject with index -1, make an entry for the whole unit; vertex and polygon entries give
  // their own kind and index.
  void Add(frObject* o, INT32 kind = kPartObject, INT32 index = -1) {
    frSelect* tail = selection;
    while (tail->Next()) tail = tail->Next();
    auto* n = new frSelect(tail);
    n->SetEntry(SelectKey{o, kind, index, 0, 0});
  }
  // Lists the selection in order as name, kind and index: vertex 4 of Mesh reads "Mesh 2 4" and a
  // whole Box reads "Box 1 -1".
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    for (frSelect* n = selection->Next(); n; n = n->Next())
      out.push_back(Name(n->entry.object) + " " + std::to_string(n->entry.kind) + " " +
                    std::to_string(n->entry.index));
    return out;
  }
  std::string Name(frObject* o) { return words_.Name(o); }
  std::string Where() { return history->depth > 0 ? " in group" : " no group"; }

  // Looks the unit up without adding it, so a unit not made by Make has no kind at all. The
  // accessors below that use facts[] would instead add default facts for it.
  BOOL IsKind(frObject* unit, INT32 kind) override {
    auto it = facts.find(unit);
    if (it == facts.end()) return FALSE;
    for (INT32 k : it->second.kinds)
      if (k == kind) return TRUE;
    return FALSE;
  }
  // Logs the message and the part of its data that its number calls for, since data is untyped and
  // reading it as the wrong type would give nonsense. Messages without a case here log no data,
  // and nothing is applied to the unit.
  INT32 Send(frObject* unit, INT32 message, INT32 kind, INT32 index, void* data) override {
    std::string line = "Send " + std::to_string(message) + " " + Name(unit) + " " + std::to_string(kind) +
                       " " + std::to_string(index);
    if (data && (message == 10 || message == 18 || message == 14 || message == 63 || message == 20))
      line += " =" + std::to_string(*static_cast<INT32*>(data));
    if (data && (message == 19)) {
      auto* w = static_cast<INT32*>(data);
      line += " =" + std::to_string(w[0]) + "," + std::to_string(w[1]);
    }
    // Message 8 carries an array of INT32, of which the third is logged.
    if (data && message == 8) line += " =" + std::to_string(static_cast<INT32*>(data)[2]);
    if (data && message == 7) {
      // Message 7 carries REALs read as a 3 x 3 matrix; elements 0, 4 and 8 are its diagonal, so a
      // mirror in x logs as -1,1,1. The casts drop fractions.
      auto* m = static_cast<REAL*>(data);
      line += " =" + std::to_string(static_cast<int>(m[0])) + "," + std::to_string(static_cast<int>(m[4])) +
              "," + std::to_string(static_cast<int>(m[8]));
    }
    calls.push_back(line + Where());
    return 0;
  }
  frSelect* Selection(frObject*) override { return selection; }
  void ClearSelection(frObject*) override {
    selection->Clear();
    calls.push_back("ClearSelection");
  }
  void Select(frObject*, frObject* unit, INT32 kind, INT32 index) override { Add(unit, kind, index); }
  UndoHistory* History() override { return history; }
  INT32 EditLevel(frObject* g) override { return facts[g].level; }
  void SetEditLevel(frObject* g, INT32 level) override { facts[g].level = level; }
  // Derived from the edit level, so a test that changes the level changes these flags with it.
  INT32 LayerFlags(frObject* g) override { return facts[g].level == 0 ? 3 : 1; }
  UINT32 StyleWord(frObject* g) override { return facts[g].style; }
  INT32 Filter(frObject* m) override { return facts[m].filter; }
  void SetFilter(frObject* m, INT32 flags) override {
    facts[m].filter = flags;
    calls.push_back("SetFilter " + Name(m) + " " + std::to_string(flags) + Where());
  }
  INT32 Culling(frObject*) override { return 0; }
  INT32 Mapping(frObject*) override { return 0; }
  frObject* Parent(frObject* unit) override { return facts[unit].parent; }
  BOOL HasLinkProxy(frObject*) override { return FALSE; }
  BOOL CalcIK(frObject*) override { return calcIK; }
  void SetCalcIK(frObject*, BOOL on) override { calcIK = on; }
  BOOL ConstraintsOff(frObject*) override { return constraintsOff; }
  void SetConstraintsOff(frObject*, BOOL on) override { constraintsOff = on; }
  REAL SizeValue(frObject*) override { return 10.0f; }
  // Logs x in whole hundredths, cut off, so 0.25 would read 25; a missing second unit reads "-".
  void Run(INT32 op, frObject* a, frObject* b, REAL x) override {
    calls.push_back("Run " + std::to_string(op) + " " + Name(a) + " " + (b ? Name(b) : "-") + " " +
                    std::to_string(static_cast<int>(x * 100)) + Where());
  }
  // Visits the units at any depth under the model, but not the model itself, by climbing from each
  // unit through its parents. Leaving the climb at the model visits a unit once. The order is that
  // of the map's keys, which are addresses, so tests must not rely on it.
  void Below(frObject* model, void (*visit)(frObject*, void*), void* context) override {
    for (auto& f : facts)
      for (frObject* p = f.second.parent; p; p = facts[p].parent)
        if (p == model) {
          visit(f.first, context);
          break;
        }
  }
  UINT32 FlagsTopByte(frObject*) override { return 0; }
  BOOL DigiInvisible(frObject*) override { return FALSE; }
  void Update(frObject* unit, INT32 reason) override {
    calls.push_back("Update " + Name(unit) + " " + std::to_string(reason));
  }
  frObject* GeometryWithTask(frObject*, frObject*) override { return nullptr; }
  UINT32 ClassWord(frObject* unit) override { return static_cast<UINT32>(facts[unit].kinds.size()); }

  std::map<frObject*, Facts> facts;
  std::vector<std::string> calls;
  UndoHistory* history = nullptr;
  frSelect* selection = nullptr;
  BOOL calcIK = FALSE;
  BOOL constraintsOff = FALSE;

 private:
  RecordingUnits& words_;
};

// Gives each test a model with three children that differ in kind: Mesh is a polygon mesh, Wing a
// wing and Box plain geometry. Commands that depend on the kind of the selected unit are told
// apart by these.
class ModelCommandsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    rec = new RecordingModelUnits(units);
    // Installed before the document is built, so that the document meets the recorder from its
    // constructor on; the earlier units are kept for TearDown.
    previous = SetModelUnits(rec);
    model = rec->Make("Model", {mkModel, mkDigiModel, mkGeometry});
    mesh = rec->Make("Mesh", {mkGeometry, mkPolyBase, mkPoly}, model);
    wing = rec->Make("Wing", {mkGeometry, mkPolyBase, mkWing}, model);
    box = rec->Make("Box", {mkGeometry}, model);
    doc = new DigiModelDocument(app, model, frRect{249, 24, 478, 324});
    // Whatever the construction of the document logged is dropped, so tests compare the calls of
    // their own commands.
    rec->calls.clear();
  }
  void TearDown() override {
    // The document goes while the recorder is still installed and alive; the recorder is deleted
    // after the earlier units are back in place.
    doc->Destroy(1);
    SetModelUnits(previous);
    delete rec;
    BuilderAppFixture::TearDown();
  }
  // For commands the table knows: an unknown id fails the test here. Tests that expect or tolerate
  // FALSE call QueryCommand directly.
  ModelCommandState Query(UINT32 id) {
    ModelCommandState s;
    EXPECT_TRUE(doc->QueryCommand(id, &s)) << id;
    return s;
  }

  RecordingUnits units;
  RecordingModelUnits* rec = nullptr;
  ModelUnits* previous = nullptr;
  DigiModelDocument* doc = nullptr;
  frObject* model = nullptr;
  frObject* mesh = nullptr;
  frObject* wing = nullptr;
  frObject* box = nullptr;
};

TEST_F(ModelCommandsTest, WithNothingSelectedOnlyTheAlwaysAndModelItemsAreEnabled) {
  const UINT32 always[] = {40002, 40426, 40288, 40097, 40227, 40286, 40115, 40134};
  const UINT32 needSelection[] = {40015, 40106, 40078, 40096, 40064, 40077, 40239, 40240, 40504, 40505, 40506,
                                  40507, 40508, 40200, 40021, 40022, 40023, 40170, 40223, 40285, 40058, 40060,
                                  40061, 40063, 40300, 40301, 40103, 40133, 40135, 40108, 40283, 40313, 40314,
                                  40315, 40308, 40316, 40317, 40318, 40321, 40515, 40039, 40464, 40477, 40128,
                                  40031, 40038, 40305, 40516, 40517, 40520, 40523, 40042, 40044, 40066, 40067,
                                  40026, 40502, 40142, 40083, 40084, 40166, 40167, 40238, 40211};
  for (UINT32 id : always) EXPECT_TRUE(Query(id).enabled) << id;
  for (UINT32 id : needSelection) {
    ModelCommandState s;
    doc->QueryCommand(id, &s);
    EXPECT_FALSE(s.enabled) << id;
  }
  // Use Constraints is checked while the model's constraints are on.
  EXPECT_TRUE(Query(40426).checked);
  // The flag is the inverse of the check mark: constraints off means unchecked.
  rec->constraintsOff = TRUE;
  EXPECT_FALSE(Query(40426).checked);
}

TEST_F(ModelCommandsTest, TheEditLevelItemsCheckByTheFirstGeometrysLevel) {
  rec->Add(mesh);
  struct Case {
    INT32 level;
    UINT32 checked;
  };
  // Levels 2 and 3 share item 40063, and the last two run crosswise: level 4 checks 40301 and
  // level 5 checks 40300.
  const Case kCases[] = {{0, 40060}, {1, 40061}, {2, 40063}, {3, 40063}, {4, 40301}, {5, 40300}};
  for (const Case& c : kCases) {
    rec->facts[mesh].level = c.level;
    for (UINT32 id : {40060u, 40061u, 40063u, 40300u, 40301u}) {
      const ModelCommandState s = Query(id);
      EXPECT_TRUE(s.enabled);
      // Exactly one of the five items may be checked at a level, so the other four are tested as
      // unchecked.
      EXPECT_EQ(s.checked, id == c.checked) << "level " << c.level << " item " << id;
    }
  }
}

TEST_F(ModelCommandsTest, ALevelSwitchDropsVertexAndPolygonEntriesBeforeTheLevelChanges) {
  rec->Add(mesh, kPartVertex, 3);
  rec->Add(box);
  rec->Add(mesh, kPartFace, 1);
  rec->Add(wing);
  EXPECT_TRUE(doc->DoCommand(40063));
  // Mesh was selected by a vertex and a polygon alone, so it leaves the selection entirely and is
  // sent no level below; Box and Wing keep their order.
  EXPECT_EQ(rec->Entries(), (std::vector<std::string>{"Box 1 -1", "Wing 1 -1"}));
  EXPECT_EQ(rec->calls,
            (std::vector<std::string>{"Send 18 Box 1 -1 =2 in group", "Send 18 Wing 1 -1 =2 in group"}));
}

TEST_F(ModelCommandsTest, ClearWithVertexEntriesRemovesOnlyThoseHighestIndexFirst) {
  // The indices are selected as 2, 7, 5 to show that the command sorts them. Going down from 7
  // keeps the remaining indices valid if a removal closes the gap it leaves.
  rec->Add(mesh, kPartVertex, 2);
  rec->Add(box);
  rec->Add(mesh, kPartVertex, 7);
  rec->Add(mesh, kPartVertex, 5);
  EXPECT_TRUE(doc->DoCommand(40015));
  // Box gets no message although it was selected, yet the whole selection is cleared afterwards,
  // so the second half starts from an empty one.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"Send 1 Mesh 2 7 in group", "Send 1 Mesh 2 5 in group",
                                                  "Send 1 Mesh 2 2 in group", "ClearSelection"}));
  // Without vertex entries every entry goes, higher kinds first.
  rec->calls.clear();
  rec->Add(box);
  rec->Add(mesh, kPartFace, 4);
  EXPECT_TRUE(doc->DoCommand(40015));
  // The polygon, kind 3, goes before the whole Box, kind 1, although Box was selected first.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"Send 1 Mesh 3 4 in group", "Send 1 Box 1 -1 in group",
                                                  "ClearSelection"}));
}

TEST_F(ModelCommandsTest, StyleFlagsToggleAndFilterQuery) {
  rec->Add(mesh);
  struct Case {
    const char* what;
    UINT32 style;
    UINT32 command;
    BOOL checked;
    std::string sent;
  };
  // In the style word bits 0-4 hold the style, 0x20 is anti-aliasing and 0x40 the outline. A
  // toggle sends the flags without the style: 0x41 gains 0x20 and sends 0x60 = 96. The two cases
  // that switch a flag off also carry 256: 0x61 without the outline leaves 32, sent as 288.
  const Case kCases[] = {
      {"anti-aliasing off when it was the only flag", 0x21, 40516, TRUE, "Send 10 Mesh 1 -1 =256 in group"},
      {"anti-aliasing on keeps the outline", 0x41, 40516, FALSE, "Send 10 Mesh 1 -1 =96 in group"},
      {"outline off keeps anti-aliasing", 0x61, 40517, TRUE, "Send 10 Mesh 1 -1 =288 in group"},
      {"a style item sends the style alone", 0x61, 40031, FALSE, "Send 10 Mesh 1 -1 =5 in group"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    rec->facts[mesh].style = c.style;
    rec->calls.clear();
    // The check mark shows the state before the toggle, so it is read first; the recorder would
    // not change the style anyway.
    EXPECT_EQ(Query(c.command).checked, c.checked);
    EXPECT_TRUE(doc->DoCommand(c.command));
    EXPECT_EQ(rec->calls, std::vector<std::string>{c.sent});
  }
  // The texture style item is checked by bits 0-4 of the word.
  rec->facts[mesh].style = 0x61;
  // 0x61 without its flags 0x20 and 0x40 leaves style 1, the one item 40033 stands for.
  EXPECT_TRUE(Query(40033).checked);
  // A mesh without a filter is made bilinear by the query, with no undo step.
  rec->calls.clear();
  EXPECT_TRUE(Query(40521).checked);
  EXPECT_FALSE(Query(40520).checked);
  // The first query stored 32, so the second found a filter and wrote nothing, which leaves a
  // single line.
  EXPECT_EQ(rec->calls, std::vector<std::string>{"SetFilter Mesh 32 no group"});
  // The style commands above opened groups as well, but the recorder put nothing into them, and an
  // empty group leaves no undo step.
  EXPECT_EQ(rec->history->undoStack.Count(), 0);
}

TEST_F(ModelCommandsTest, ConvertReadsAndActsOnTheSelectedKinds) {
  // The state carries the item's text even when the item is disabled.
  EXPECT_STREQ(Query(40464).text, "No Poly or Wing Selected");
  EXPECT_FALSE(Query(40464).enabled);
  // A mesh without a parent: enabled, but nothing happens.
  frObject* loose = rec->Make("Loose", {mkGeometry, mkPolyBase, mkPoly});
  // Loose has no parent, unlike the fixture's Mesh, which is what stops the conversion.
  rec->Add(loose);
  EXPECT_STREQ(Query(40464).text, "Convert Poly To Wing");
  EXPECT_TRUE(Query(40464).enabled);
  EXPECT_TRUE(doc->DoCommand(40464));
  EXPECT_TRUE(rec->calls.empty());
  // A wing and a mesh: the item reads for the wing, the command converts
  // the mesh.
  rec->selection->Clear();
  rec->Add(wing);
  rec->Add(mesh);
  EXPECT_STREQ(Query(40464).text, "Convert Wing To Poly");
  EXPECT_TRUE(doc->DoCommand(40464));
  // The line ends in "- 0" because the operation gets no second unit and a value of zero.
  EXPECT_EQ(rec->calls,
            std::vector<std::string>{"Run " + std::to_string(moPolyToWing) + " Mesh - 0 in group"});
}

TEST_F(ModelCommandsTest, MessageFamiliesSendTheirDataToEveryWholeEntry) {
  rec->Add(mesh);
  rec->Add(box);
  rec->Add(wing, kPartVertex, 2);
  struct Case {
    UINT32 command;
    std::string first;  // the line sent to the mesh
    BOOL handled;
  };
  // Sending and being handled are separate: 40166 and 40167 reach the units and still return
  // FALSE. The group is separate too, as 40166 and 40066 send outside one.
  const Case kCases[] = {
      {40021, "Send 7 Mesh 1 -1 =-1,1,1 in group", TRUE}, {40023, "Send 7 Mesh 1 -1 =1,1,-1 in group", TRUE},
      {40043, "Send 14 Mesh 1 -1 =-1 in group", TRUE},    {40071, "Send 8 Mesh 1 -1 =7 in group", TRUE},
      {40502, "Send 8 Mesh 1 -1 =18 in group", TRUE},     {40523, "Send 63 Mesh 1 -1 =128 in group", TRUE},
      {40170, "Send 42 Mesh 1 -1 in group", TRUE},        {40077, "Send 19 Mesh 1 -1 =1,0 in group", TRUE},
      {40166, "Send 40 Mesh 1 -1 no group", FALSE},       {40167, "Send 41 Mesh 1 -1 in group", FALSE},
      {40066, "Send 20 Mesh 1 -1 =1 no group", TRUE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    rec->calls.clear();
    EXPECT_EQ(doc->DoCommand(c.command), c.handled);
    ASSERT_GE(rec->calls.size(), 2u);
    EXPECT_EQ(rec->calls[0], c.first);
    std::string second = c.first;
    // The same data goes to both whole entries, so the expected line for Box is the one for Mesh
    // with the name exchanged.
    second.replace(second.find("Mesh"), 4, "Box");
    EXPECT_EQ(rec->calls[1], second);
    // A command may leave the selection empty, and the cases after it need something to send to,
    // so the two whole entries are put back. The wing's vertex entry is not restored.
    if (rec->selection->Count() == 0) {
      rec->Add(mesh);
      rec->Add(box);
    }
  }
}

TEST_F(ModelCommandsTest, ReduceOneKeepsTheFirstMeshsVertexEntries) {
  rec->Add(box);
  rec->Add(mesh, kPartVertex, 4);
  rec->Add(wing, kPartVertex, 1);
  rec->Add(mesh, kPartVertex, 9);
  EXPECT_TRUE(Query(40133).enabled);
  EXPECT_TRUE(doc->DoCommand(40133));
  // Mesh is the first unit with vertex entries, since Box was selected as a whole. Both of its
  // entries stay, in order, although Wing's stood between them.
  EXPECT_EQ(rec->Entries(), (std::vector<std::string>{"Mesh 2 4", "Mesh 2 9"}));
  EXPECT_EQ(rec->calls,
            std::vector<std::string>{"Run " + std::to_string(moReduceOne) + " Mesh - 0 in group"});
}

TEST_F(ModelCommandsTest, SwapVertsIsEnabledOnlyForTwoPolygonsOfOneMesh) {
  // A second mesh of the same kinds under the same model, so the last case differs from the
  // enabled one in nothing but which mesh the polygon belongs to.
  frObject* other = rec->Make("Other", {mkGeometry, mkPolyBase, mkPoly}, model);
  struct Case {
    const char* what;
    std::vector<std::pair<frObject*, INT32>> polygons;
    BOOL enabled;
  };
  const Case kCases[] = {
      {"one polygon", {{mesh, 1}}, FALSE},
      {"two of one mesh", {{mesh, 1}, {mesh, 2}}, TRUE},
      {"three of one mesh", {{mesh, 1}, {mesh, 2}, {mesh, 3}}, FALSE},
      {"two of two meshes", {{mesh, 1}, {other, 2}}, FALSE},
  };
  // Static because the hook is a plain function pointer: a lambda that converts to one cannot
  // capture a local variable.
  static INT32 swaps = 0;
  // ModelSwapVerts gives access to a hook that outlives the test, so its value is kept here and
  // put back at the end.
  ModelSwapVertsFn saved = ModelSwapVerts();
  ModelSwapVerts() = [](frSelect*, UndoHistory*) -> BOOL { return ++swaps > 0; };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    rec->selection->Clear();
    for (auto& p : c.polygons) rec->Add(p.first, kPartFace, p.second);
    EXPECT_EQ(Query(40283).enabled, c.enabled);
    swaps = 0;
    // The command counts as handled even when the selection does not suit it; the count of swaps
    // shows whether anything was done.
    EXPECT_TRUE(doc->DoCommand(40283));
    EXPECT_EQ(swaps, c.enabled ? 1 : 0);
  }
  // The checks above are EXPECTs, which do not leave the test, so a failed one still gets here.
  ModelSwapVerts() = saved;
}

TEST_F(ModelCommandsTest, DigitKeysNudgeEveryEntryInOneGroup) {
  rec->Add(mesh);
  rec->Add(box, kPartVertex, 3);
  // The even digits other than zero are taken and reported with 1; '1' and '5' represent keys that
  // must be passed on untouched.
  for (UINT32 key : {'2', '4', '6', '8', '1', '5'}) {
    rec->calls.clear();
    frEvent e{};
    e.type = frKEY;
    e.value = key;
    const BOOL passed = key == '2' || key == '4' || key == '6' || key == '8';
    EXPECT_EQ(doc->DocumentHook(&e), passed ? 1 : 0) << key;
    // Two entries are selected, one whole and one vertex, and both get a call from a single key.
    EXPECT_EQ(rec->calls.size(), passed ? 2u : 0u) << key;
  }
  EXPECT_EQ(rec->calls.size(), 0u);
}

TEST_F(ModelCommandsTest, TheButtonsFollowTheSelection) {
  // A button that the document does not have reads as not enabled.
  auto enabled = [&](UINT32 id) {
    frWindow* b = doc->FindChild(static_cast<INT32>(id));
    return b && b->IsEnabled();
  };
  // Changing the recorder's selection tells the document nothing, so the buttons are refreshed by
  // hand after each change.
  doc->RefreshButtons();
  for (UINT32 id : {40061u, 40063u, 40300u, 40283u, 40133u}) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(40112));
  rec->Add(mesh, kPartFace, 1);
  rec->Add(mesh, kPartFace, 2);
  doc->RefreshButtons();
  // Two polygons of one mesh are what the swap command needs, so its button comes on.
  EXPECT_TRUE(enabled(40283));
  rec->Add(box);
  doc->RefreshButtons();
  EXPECT_TRUE(enabled(40061));
  // Box is plain geometry, and selecting it whole enables 40061 but not 40300, which the edit
  // level test finds enabled for a whole Mesh.
  EXPECT_FALSE(enabled(40300));
}

TEST_F(ModelCommandsTest, ACommandOutsideTheTableOrWithoutASelectionIsLeftToTheFramework) {
  EXPECT_FALSE(doc->DoCommand(40999));
  ModelCommandState s;
  // Called directly, since the fixture's Query would fail the test on the FALSE expected here.
  EXPECT_FALSE(doc->QueryCommand(40999, &s));
}

}  // namespace
