// The dependencies window on the test project (tests/data/revuriz/project)
// with a model added at test time to the package Main: the geometry Walker,
// whose behaviour's sound track plays the sound music22k of the package Art
// by name. "Show Dependencies..." runs on the selected item as the menu
// sends it; the window's list is read back as lines with their icons.
#include "revuriz/project/DependenciesPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blScript.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auObject.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Input.h"
#include "platform/win/WindowTree.h"
#include "revuriz/project/ProjectList.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/revuriz/OpenProjectFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT32 kShowDependencies = 40357, kClear = 40015;
constexpr UINT32 kIconSound = 606, kIconBehavior = 604;

// The geometry Walker: a cube whose behaviour StepWalker has one sound
// track, its key playing the project's sound music22k.
constexpr const char* kWalkerModel = R"(File Geometry
{
	fileVersion 202;
	version { 5, 0} ;
	author "Tests";
	copyright "Kemra";
	filename "K:walker.mdl";
};
auGeometry Walker
{
	Class { "auGeometry", "Geometry"} ;
	Properties { frameFlags, 1, modTime, 0, filename, ""} ;
	Properties { relCube, { minx, -1, miny, -1, minz, -1, maxx, 1, maxy, 1, maxz, 1}, relRadius, 1.73205, relMat, { 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}} ;
	auBehavior StepWalker
	{
		Class { "auBehavior", "Behavior"} ;
		Properties { frameFlags, 7, modTime, 0, filename, "", loaded, TRUE, transTime, 0.3, heading, TRUE, locked, FALSE, compress, TRUE} ;
		Properties { hName, "StepWalker", flags, 0, id, 1, beFlags, 4, tag, "Step", geomTag, "Walker", timeBase, 2} ;
		auBeSound StepWalker
		{
			Class { "auBeSound", "BeSound"} ;
			Properties { frameFlags, 7, modTime, 0, filename, "", loaded, TRUE, transTime, 0.3, heading, TRUE, locked, FALSE, compress, TRUE} ;
			Properties { hName, "StepWalker", flags, 0, id, 2, beFlags, 129, tag, "Step", geomTag, "Walker", timeBase, 2, hKeys, 0} ;
			keys { 1, { { 0, "Tune", "music22k", "", 0, 128, 0} } } ;
		};
	};
};
)";

// An object of the test project's script class Spinner.
constexpr const char* kSpinningModel = R"(File Geometry
{
	fileVersion 202;
	version { 5, 0} ;
	author "Tests";
	copyright "Kemra";
	filename "K:top.mdl";
};
auObject Top
{
	Class { "auObject", "Spinner"} ;
	Properties { frameFlags, 1, modTime, 0, filename, ""} ;
	Properties { turns, 0} ;
};
)";

// One row of the list: its text (a line indented under its heading) and
// the bitmap of its icon (0: none).
struct Row {
  std::string text;
  UINT32 icon;
  bool operator==(const Row& o) const { return text == o.text && icon == o.icon; }
};
std::ostream& operator<<(std::ostream& out, const Row& r) { return out << '"' << r.text << "\" " << r.icon; }

class DependenciesPanelTest : public OpenProjectFixture {
 protected:
  void SetUp() override {
    OpenProjectFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(dir_ / "project" / "media" / "walker.mdl") << kWalkerModel;
    blPackage* main = Package("Main");
    ASSERT_NE(main, nullptr);
    walker = doc->DocOps()->AddFile(doc, "K:\\project\\media\\walker.mdl", main, nullptr);
    ASSERT_NE(walker, nullptr);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    CloseAll();
    OpenProjectFixture::TearDown();
  }

  void Select(blObject* item) {
    doc->DocOps()->ClearSelect(doc);
    doc->DocOps()->AddSelect(doc, item, 1, -1, 0);
  }

  // The open dependencies windows, first made first.
  std::vector<DependenciesPanel*> Panels() {
    std::vector<DependenciesPanel*> out;
    for (frLink* c = app->GetFrameWindow()->FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagDependenciesPanel)) out.insert(out.begin(), static_cast<DependenciesPanel*>(c));
    return out;
  }
  void CloseAll() {
    for (DependenciesPanel* p : Panels()) p->Close();
  }
  static std::vector<Row> Rows(DependencyList* list) {
    std::vector<Row> rows;
    frTreeIterator it = frTreeIteratorAtRoot(list, kIterShown);
    while (frTreeEntry* e = it.Next()) {
      if (e == list->Root()) continue;
      const DependencyLine& line = static_cast<DependencyEntry*>(e)->line;
      const std::string indent = e->ParentEntry() == list->Root() ? "" : "  ";
      rows.push_back({indent + line.text, DependencyIconOf(line.cls)});
    }
    return rows;
  }
  // The rows of the window the command makes on the item; the window is
  // closed again.
  std::vector<Row> Show(blObject* item) {
    Select(item);
    const size_t before = Panels().size();
    EXPECT_EQ(Command(kShowDependencies), std::make_pair(TRUE, 0));
    const std::vector<DependenciesPanel*> panels = Panels();
    EXPECT_EQ(panels.size(), before + 1);
    if (panels.size() != before + 1) return {};
    DependenciesPanel* made = panels.back();
    std::vector<Row> rows = made->list ? Rows(made->list) : std::vector<Row>{};
    made->Close();
    return rows;
  }

  blObject* walker = nullptr;
};

TEST_F(DependenciesPanelTest, AGeometryListsTheSoundItsBehaviourPlaysUntilItsPackageGoes) {
  EXPECT_EQ(Show(walker), (std::vector<Row>{
                              {"This depends on the following:", 0},
                              {"  Art: music22k", kIconSound},
                          }));
  // Art goes from the project: the reference finds nothing.
  Select(Package("Art"));
  ASSERT_EQ(Command(kClear), std::make_pair(TRUE, 0));
  ASSERT_EQ(Package("Art"), nullptr);
  EXPECT_EQ(Show(walker), (std::vector<Row>{
                              {"This depends on the following:", 0},
                              {"  <Unresolved>: music22k", 0},
                          }));
}

TEST_F(DependenciesPanelTest, TheSoundListsTheTrackThatPlaysItUnlessAnUndoStepHoldsTheReference) {
  // Whether or not anything resolved the track's reference before.
  blObject* music = Item("music22k");
  const std::vector<Row> listed{
      {"The following depend on this:", 0},
      {"  Main: StepWalker", kIconBehavior},
  };
  EXPECT_EQ(Show(music), listed);
  // The same entry marked as an undo command marks the reference it keeps.
  Pool* pool = walker->BlOps()->LoadChunk(walker);
  ASSERT_NE(pool, nullptr);
  spObjRefTable* table = ObjRefTableOfPool(pool);
  ASSERT_NE(table, nullptr);
  ObjRefRec* held = nullptr;
  for (INT32 i = 1; i < table->numElems; ++i) {
    CHAR name[64] = "";
    table->Ops()->GetRefName(table, i, name, sizeof name);
    if (std::string(name) == "music22k") held = table->Ops()->GetRefPtr(table, i);
  }
  ASSERT_NE(held, nullptr);
  held->itsFlags |= 0x10000000;
  EXPECT_EQ(Show(music), (std::vector<Row>{{"No dependencies", 0}}));
  held->itsFlags &= ~0x10000000u;
  EXPECT_EQ(Show(music), listed);
  // The question left the entry as it found it: not bound.
  EXPECT_EQ(held->itsHandle.get(), nullptr);
  walker->BlOps()->UnloadChunk(walker);
}

TEST_F(DependenciesPanelTest, AScriptListsTheObjectsOfItsClass) {
  // A model of the script's class Spinner, in the group's package Art.
  std::ofstream(dir_ / "project" / "media" / "top.mdl") << kSpinningModel;
  blObject* top = doc->DocOps()->AddFile(doc, "K:\\project\\media\\top.mdl", Package("Art"), nullptr);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(Show(Item("Spinner")), (std::vector<Row>{
                                       {"The following depend on this:", 0},
                                       {"  Art: Top", 0},
                                   }));
}

TEST_F(DependenciesPanelTest, ItemsWithoutDependenciesAndPackages) {
  const struct {
    const char* name;
    std::vector<Row> rows;
  } cases[] = {
      {"Spinner", {{"No dependencies", 0}}},  // a script whose class nothing uses
      {"Cube", {{"No dependencies", 0}}},     // a geometry that refers to nothing
      {"Main", {}},                           // a package lists nothing
      {"Art", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    blObject* item = Item(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Show(item), c.rows);
  }
}

// As a user: a click on Walker's row in the project window, then Project >
// Show Dependencies... from the menu bar. The window floats at the
// command's bounds, captioned for the item, its list filling it; its
// picture is kept for a person to look at. Closing it destroys it.
TEST_F(DependenciesPanelTest, AClickAndTheMenuOpenTheWindowWhichClosingDestroys) {
  ProjectList* tree = panel->GetList();
  frTreeEntry* entry = tree->FindObjectEntry(walker);
  ASSERT_NE(entry, nullptr);
  tree->ShowEntry(entry);
  DrainMessages();
  frRect row{};
  ASSERT_TRUE(tree->GetEntryRect(entry, &row));
  const frPoint inWindow = tree->ContentToWindow(frPoint{row.left + 12, (row.top + row.bottom) / 2});
  POINT at{inWindow.x, inWindow.y};
  ClientToScreen(tree->platformWindow->window, &at);
  doc->DocOps()->ClearSelect(doc);
  platform::InjectMouse(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
  for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
  platform::InjectMouse(WM_LBUTTONUP, at.x, at.y, 0);
  for (INT32 i = 0; i < 4; ++i) app->PumpOnce();
  ASSERT_EQ(panel->GetSelectedItem(), walker);

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Project", kShowDependencies));
  const std::vector<DependenciesPanel*> panels = Panels();
  ASSERT_EQ(panels.size(), 1u);
  DependenciesPanel* shown = panels[0];
  EXPECT_TRUE(shown->IsKindOf(kTagFlot));
  const HWND window = shown->platformWindow->window;
  ASSERT_TRUE(IsWindowVisible(window));
  CHAR caption[128] = {};
  GetWindowTextA(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Dependencies for Walker");
  // Where the frame's windows are placed, as the command gave it.
  INT32 placed[4] = {};
  shown->platformWindow->vtbl->GetBounds(shown->platformWindow, placed);
  EXPECT_EQ(std::vector<INT32>(placed, placed + 4), (std::vector<INT32>{100, 100, 400, 400}));
  ASSERT_NE(shown->list, nullptr);
  const frRect local = shown->GetLocalRect(), filled = shown->list->GetBounds();
  EXPECT_EQ(std::vector<INT32>({filled.left, filled.top, filled.right, filled.bottom}),
            std::vector<INT32>({local.left, local.top, local.right, local.bottom}));
  EXPECT_EQ(Rows(shown->list), (std::vector<Row>{
                                   {"This depends on the following:", 0},
                                   {"  Art: music22k", kIconSound},
                               }));
  DrainMessages();
  EXPECT_TRUE(SaveDialogPicture(window, "revuriz", "dependencies"));

  shown->Close();
  DrainMessages();
  EXPECT_TRUE(Panels().empty());
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
