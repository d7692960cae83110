// The project window on the test project: the tree's entries in order with
// their kind folders and icons, the window's edge cases as one table, and
// the window drawn headless (kept as a PNG), its toolbar's pixels against
// the buttons' picture sources read here.
#include "revuriz/project/ProjectPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blFileType.h"
#include "builder/blGeometry.h"
#include "builder/blGroup.h"
#include "builder/blMaterial.h"
#include "builder/blPackage.h"
#include "builder/blPhoneme.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/prefs/DigiPrefs.h"
#include "frame/auModel.h"
#include "frame/frSelect.h"
#include "framework/frEdit.h"
#include "framework/frTip.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/LowMemory.h"
#include "platform/win/PopupMenus.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SaveWebFilesDialog.h"
#include "revuriz/project/ProjectList.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/PixelFiles.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own project on disk. SetUp copies it, Open loads it through the application,
// and TearDown closes it before the base fixture goes down. The helpers keep no pointers: Doc,
// List and Package look the project up through the application at every call, so they stay usable
// after a test closes one project and opens another, as EdgeCases does. They need an open project,
// because List dereferences the panel unchecked.
class ProjectPanelTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    CopyProject();
  }
  // A fresh copy of the test project in K:\project.
  void CopyProject() {
    // The old folder has to go first: a recursive copy without an overwrite option fails on files
    // that already exist. It also removes what an earlier case saved or added, so a repeated call
    // starts from the same files.
    fs::remove_all(dir_ / "project");
    fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", dir_ / "project",
             fs::copy_options::recursive);
  }
  void TearDown() override {
    if (ProjectPanel* panel = FindProjectPanel(app)) {
      // Thrown away with the folder, unasked.
      if (blDoc* doc = panel->GetDocument()) {
        // QuerySave asks about unsaved changes and about outdated web files separately, so both
        // marks are cleared before the project is closed.
        doc->Ops()->SetDirtyFlag(doc, FALSE);
        doc->needsWebSave = FALSE;
      }
      panel->CloseProject();
    }
    // The history is emptied after the project has closed and before the base fixture takes the
    // application down.
    if (BuilderHost* bh = AsBuilderHost(host)) bh->undoHistory->Clear();
    BuilderAppFixture::TearDown();
  }
  // Opens the test project in its window.
  ProjectPanel* Open() {
    app->running = TRUE;
    EXPECT_NE(app->OpenProject("K:\\project\\game.bld", TRUE), nullptr);
    // A function that returns a value cannot use the ASSERT macros, so a failed open is recorded
    // here and null is returned. Tests that go on to use the window check for null themselves.
    ProjectPanel* panel = FindProjectPanel(app);
    EXPECT_NE(panel, nullptr);
    return panel;
  }
  blDoc* Doc() { return app->GetProject(); }
  ProjectList* List() { return FindProjectPanel(app)->GetList(); }
  frTreeEntry* EntryOf(frObject* o) { return List()->FindObjectEntry(o); }
  // The builder object of the name, found through the tree.
  blObject* Named(const std::string& name) {
    // Walks the whole tree from the root, the document's own entry included, and returns the first
    // match in tree order, or null. With two objects of one name the earlier entry wins, so a test
    // that adds a duplicate should reach it another way, such as through the selection.
    frTreeIterator it = frTreeIteratorAtRoot(List(), kIterAll);
    while (frTreeEntry* e = it.Next()) {
      // A kind folder's data is a class, not an object. Without this skip the cast below would
      // treat a class as a builder object and ask it for a name.
      if (e->flags & kEntryKindFolder) continue;
      auto* o = static_cast<blObject*>(e->data);
      CHAR text[blNameSize] = "";
      o->Ops()->GetName(o, text);
      if (name == text) return o;
    }
    return nullptr;
  }
  blPackage* Package(const CHAR* name) { return Doc()->DocOps()->FindPackage(Doc(), name); }

  // The rows of the tree in pre-order: indent, label and icon.
  struct Row {
    INT32 depth;
    std::string label;
    UINT32 bitmap;
    // Lets whole vectors of rows be compared in one expectation, as the drop and file list tests
    // do.
    bool operator==(const Row& o) const { return depth == o.depth && label == o.label && bitmap == o.bitmap; }
  };
  std::vector<Row> Rows() {
    std::vector<Row> out;
    ProjectList* list = List();
    frTreeIterator it = frTreeIteratorAtRoot(list, kIterAll);
    while (frTreeEntry* e = it.Next()) {
      INT32 depth = 0;
      // Depth is the number of parents, so the root has 0. Cube, for example, climbs through the
      // Geometry folder, Main and game and gets 3.
      for (frTreeEntry* p = e->ParentEntry(); p; p = p->ParentEntry()) ++depth;
      CHAR label[kFieldTextBytes] = "";
      list->GetFieldText(e, FieldName(1), label);
      UINT32 bitmap = 0;
      if (e->flags & kEntryKindFolder) {
        // Folders take their icon from the table of kinds, by the class they hold. A class without
        // an entry in that table gives 0, which matches none of the expected icons.
        const ProjectKindFolder* kind = FindKindFolder(static_cast<spClass*>(e->data));
        bitmap = kind ? kind->bitmap : 0;
      } else {
        // Objects choose their icon by whether the entry is expanded, so the same tree gives
        // different rows after a package or group is collapsed.
        bitmap = ProjectObjectBitmap(static_cast<frObject*>(e->data), e->IsExpanded());
      }
      out.push_back({depth, label, bitmap});
    }
    return out;
  }
  // The builder objects selected as whole objects, in the list's order.
  std::vector<blObject*> Selected() {
    std::vector<blObject*> out;
    // The walk begins at the node after the list's head, so the head itself is not read as a
    // selection. Entries of another kind, entries whose object is gone and objects that are not
    // builder objects are left out.
    for (frSelect* n = Doc()->selected->Next(); n; n = n->Next()) {
      frObject* o = n->entry.object.get();
      if (n->entry.kind == blSelectObject && o && o->IsAFast(blObjectClass()))
        out.push_back(static_cast<blObject*>(o));
    }
    return out;
  }
  // A click released over the entry's label with the modifiers.
  void Click(frObject* o, UINT32 modifiers = 0) {
    // The hit is filled in by hand and given straight to the release handler, so the row need not
    // be visible and no coordinates are involved. A failed ASSERT here leaves just this helper;
    // the calling test carries on.
    frTreeHit hit{};
    hit.entry = EntryOf(o);
    ASSERT_NE(hit.entry, nullptr);
    hit.part = kHitRow;
    hit.event.type = frUNCLICK;
    hit.event.modifiers = modifiers;
    List()->SelectOnRelease(&hit);
  }
  std::string Caption() {
    CHAR text[256] = "";
    FindProjectPanel(app)->GetText(text, sizeof text);
    return text;
  }
  // A payload list of the objects, as a drag hands it over.
  static PtrList* Payload(std::vector<spHandle*> objects) {
    // The list has to lie in low memory, because a drag carries its address in a 32-bit field, as
    // the drag test reads it back. It is built in place in that memory, so it is released with the
    // list's FreeList and not with delete. The objects keep the order given.
    auto* list = new (platform::LowAlloc(sizeof(PtrList))) PtrList{};
    for (spHandle* o : objects) list->Append(o);
    return list;
  }
};

TEST_F(ProjectPanelTest, TheTreeShowsPackagesGroupsKindFoldersAndIconsInOrder) {
  ProjectPanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  // Every entry opened, as a user expands them.
  List()->ExpandBelow(List()->Root());
  List()->RedrawSubtree(List()->Root());
  // Depth, label and icon of each row in tree order. The kind folders count as a level: Spin has
  // depth 4 through Behaviors, Art, Extras and game. Extras is a group, so its package Art stands
  // one level deeper than Main does.
  const std::vector<Row> expected{
      {0, "game", 613},      {1, "Main", 904},    {2, "Geometry", 605},
      {3, "World", 336},  // made by the build
      {3, "Cube", 605},   // named after its model
      {2, "Scripts", 621},   {3, "Spinner", 621}, {2, "Sounds", 606},
      {3, "voice8k", 606},   {1, "Extras", 619},  {2, "Art", 603},
      {3, "Behaviors", 604}, {4, "Spin", 604},    {3, "Materials", 607},
      {4, "picture", 607},   {3, "Sounds", 606},  {4, "music22k", 606},
      {3, "Tasks", 906},     {4, "Guard", 906},
  };
  const std::vector<Row> rows = Rows();
  // Stops here on a different count, since the loop below indexes both vectors with the same
  // counter.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(rows[i], expected[i]);
  }
  // Collapsed, packages and groups show their closed icons; a stream
  // package its own; a cached one keeps its icon (the mark is drawn beside).
  frTreeEntry* art = EntryOf(Package("Art"));
  art->flags &= ~kEntryExpanded;
  EXPECT_EQ(ProjectObjectBitmap(Package("Art"), FALSE), 602u);
  EXPECT_EQ(ProjectObjectBitmap(Package("Main"), FALSE), 905u);
  EXPECT_EQ(ProjectObjectBitmap(Named("Extras"), FALSE), 618u);
  // The stream flag swaps the pair of icons: closed goes from 602 to 902, open from 603 to 903.
  // The flag is taken off again after the two checks.
  Package("Art")->pkgFlags |= blPkgfStream;
  EXPECT_EQ(ProjectObjectBitmap(Package("Art"), FALSE), 902u);
  EXPECT_EQ(ProjectObjectBitmap(Package("Art"), TRUE), 903u);
  Package("Art")->pkgFlags &= ~blPkgfStream;
}

// Each case is a function run on a newly copied and opened project by the loop at the end. A
// failed ASSERT inside a case returns from that function alone, so the loop still closes the
// project and goes on to the next case.
TEST_F(ProjectPanelTest, EdgeCases) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a toolbar click while the name editor cannot close does nothing",
       [&] {
         ProjectPanel* panel = FindProjectPanel(app);
         List()->EditName(EntryOf(Package("Main")));
         ASSERT_NE(List()->labelEdit, nullptr);
         // The name is left in the editor uncommitted. The toolbar click is what tries to close
         // the editor, and the refusal of this name is what must hold the click back.
         List()->labelEdit->SetText("game");  // the project's own name
         frWindow* save = panel->FindChild(40004);
         ASSERT_NE(save, nullptr);
         // The window stamps itself when it routes a menu event, so comparing this value before
         // and after a click tells whether a command went out, without looking at the command's
         // effect.
         const UINT32 stamp = panel->lastEventStamp;
         frEvent click{};
         click.type = frNOTIFY;
         click.value = LowWord(save);
         panel->HandleEvent(&click);
         EXPECT_EQ(panel->lastEventStamp, stamp);  // no menu event was routed
         EXPECT_NE(List()->labelEdit, nullptr);
         EXPECT_EQ(BoxTexts().back(), "Packages may not have the same name as the project");
         // Another package's name is refused too, a good one is taken.
         List()->labelEdit->SetText("art");
         // EndLabelEdit(FALSE) tries to take the typed name and returns FALSE when it is refused.
         // The editor then stays open, so the next text goes into the same one. That "art"
         // collides with Art shows that names are compared without regard to case.
         EXPECT_FALSE(List()->EndLabelEdit(FALSE));
         EXPECT_EQ(BoxTexts().back(), "Another package already has that name");
         List()->labelEdit->SetText("Core");
         EXPECT_TRUE(List()->EndLabelEdit(FALSE));
         ASSERT_NE(Package("Core"), nullptr);
         // With the editor closed the click sends its command (the
         // project is saved).
         panel->HandleEvent(&click);
         // The click is the same event as before; the closed editor is the one difference, so the
         // changed stamp comes from that.
         EXPECT_NE(panel->lastEventStamp, stamp);
       }},
      {"a menu event that reaches the window twice is handled once",
       [&] {
         ProjectPanel* panel = FindProjectPanel(app);
         osWinSvcFull* svc = app->GetService();
         INT32 packages = 0;
         // Counts the packages directly under the document. Art is inside the group Extras and is
         // not reached by this walk, which does not matter, because the difference before and
         // after the command is what counts.
         for (frObject* o = Doc()->down.get(); o; o = static_cast<blObject*>(o)->right.get())
           packages += blPackage::IsPackage(o) ? 1 : 0;
         // New Package, delivered once: the window routes it, and the same
         // event offered again through the editors and to the window is not.
         frEvent menu{};
         menu.type = frMENU;
         menu.value = 40264;
         svc->Ops()->DeliverEvent(svc, panel, &menu);
         const UINT32 stamp = panel->lastEventStamp;
         // The window keeps the serial number of the event it handled. The two calls below offer
         // the event without a new delivery, so the serial is still the same and both return 0 for
         // not handled. With a second handling the count would rise by two.
         EXPECT_EQ(stamp, svc->Ops()->GetEventSerial(svc));
         EXPECT_EQ(app->RouteToEditors(nullptr, &menu), 0);
         EXPECT_EQ(panel->RouteCommand(&menu), 0);
         INT32 after = 0;
         for (frObject* o = Doc()->down.get(); o; o = static_cast<blObject*>(o)->right.get())
           after += blPackage::IsPackage(o) ? 1 : 0;
         EXPECT_EQ(after, packages + 1);
         // A name editor may be open on the new package. It is ended here, so the loop does not
         // close the project with an edit pending.
         if (List()->labelEdit) List()->EndLabelEdit(TRUE);
       }},
      {"the last item of a kind takes its folder along; a new kind's folder comes in kind order",
       [&] {
         blObject* voice = Named("voice8k");
         ASSERT_NE(voice, nullptr);
         UndoHistory* undo = AsBuilderHost(host)->undoHistory;
         undo->BeginGroup();
         // voice8k is the one sound in Main, so with it the Sounds folder loses its last entry and
         // must disappear, leaving Geometry and Scripts.
         voice->Ops()->UIClearPart(voice, 1, -1);
         undo->EndGroup();
         std::vector<std::string> folders;
         for (frTreeEntry* e = EntryOf(Package("Main"))->FirstChildEntry(); e; e = e->NextEntry()) {
           CHAR label[kFieldTextBytes] = "";
           List()->GetFieldText(e, FieldName(1), label);
           folders.push_back(label);
         }
         EXPECT_EQ(folders, (std::vector<std::string>{"Geometry", "Scripts"}));
         // Folders of Geometry and Phonemes: Materials comes between them.
         frTreeEntry* package = EntryOf(Package("Main"));
         // TRUE makes the folder if the package has none. Phonemes is made before Materials on
         // purpose: appending in order of creation would then give the wrong sequence, so the
         // check below proves that a folder is inserted at its kind's place.
         List()->GetKindFolder(package, blPhonemeClass(), TRUE);
         frTreeEntry* materials = List()->GetKindFolder(package, blMaterialClass(), TRUE);
         folders.clear();
         for (frTreeEntry* e = package->FirstChildEntry(); e; e = e->NextEntry()) {
           CHAR label[kFieldTextBytes] = "";
           List()->GetFieldText(e, FieldName(1), label);
           folders.push_back(label);
         }
         EXPECT_EQ(folders, (std::vector<std::string>{"Geometry", "Materials", "Phonemes", "Scripts"}));
         // With FALSE the call just looks the folder up. Getting the same entry back shows that no
         // second folder of the kind was made.
         EXPECT_EQ(List()->GetKindFolder(package, blMaterialClass(), FALSE), materials);
       }},
      {"a Ctrl-click on a package while a geometry item is selected leaves the package alone selected",
       [&] {
         Click(Named("Cube"));
         EXPECT_EQ(Selected(), (std::vector<blObject*>{Named("Cube")}));
         // Ctrl normally adds to the selection, as it does for Cube and voice8k in the target
         // package case. A package does not join a selection of items, so here it replaces Cube.
         Click(Package("Main"), M_CONTROL);
         EXPECT_EQ(Selected(), (std::vector<blObject*>{Package("Main")}));
         EXPECT_EQ(FindProjectPanel(app)->GetSelectedItem(), Package("Main"));
         // Ctrl-click on the selected package takes it out again.
         Click(Package("Main"), M_CONTROL);
         EXPECT_TRUE(Selected().empty());
       }},
      {"a package dropped into itself or into its own group is skipped",
       [&] {
         // Rows and undo steps are both recorded, because a skipped drop must change neither: a
         // group of steps that moved nothing would still leave the user an undo that does nothing.
         const std::vector<Row> before = Rows();
         const INT32 steps = UndoSteps();
         PtrList* art = Payload({Package("Art")});
         List()->DropObjects(EntryOf(Package("Art")), kDropInto, art);
         // Extras holds Art, so this drop would put the group beneath its own child and cut both
         // off from the document.
         PtrList* extras = Payload({Named("Extras")});
         List()->DropObjects(EntryOf(Package("Art")), kDropInto, extras);
         EXPECT_EQ(Rows(), before);
         EXPECT_EQ(UndoSteps(), steps);
         // The drop does not take the list over; the caller frees it afterwards, whether something
         // moved or not.
         List()->FreeList(art);
         List()->FreeList(extras);
         EXPECT_EQ(static_cast<blObject*>(Package("Art")->up.get()), Named("Extras"));
       }},
      {"a material file from the file browser dropped on a kind folder joins that folder's package",
       [&] {
         Pool* pool = PoolOf(Doc());
         spClass* fileClass = blFileClass();
         // Builds the kind of record that the file browser hands over: a file object in the
         // document's own pool, with its path stored as a handle into that pool's string table.
         // The handle has meaning just with that table, so the record and the string must share
         // the pool.
         auto* record = static_cast<blFile*>(fileClass->vtbl->New(fileClass, pool));
         ASSERT_NE(record, nullptr);
         StrTable* strings = StrTableOfPool(pool);
         ASSERT_NE(strings, nullptr);
         strHandle text = 0;
         strings->Ops()->Add(strings, "K:\\project\\media\\picture.jpg", &text);
         record->filename = text;
         PtrList* files = Payload({record});
         frTreeEntry* folder = List()->GetKindFolder(EntryOf(Package("Art")), blMaterialClass(), FALSE);
         ASSERT_NE(folder, nullptr);
         // The folder has to be brought into view before its rectangle is asked for, since the hit
         // test below works from a point on the visible row.
         List()->ShowEntry(folder);
         frRect row{};
         ASSERT_TRUE(List()->GetEntryRect(folder, &row));
         EXPECT_EQ(List()->GetDropPosition(folder, record, 2, row.bottom - row.top), kDropInto);
         frTreeHit hit{};
         // A point slightly inside the row's top left corner. The hit test has to find the folder
         // from it before the drop, so the case covers the way from a position to an entry as
         // well.
         hit.point = frPoint{row.left + 4, row.top + 2};
         List()->HitTest(&hit);
         ASSERT_EQ(hit.entry, folder);
         List()->OnDrop(&hit, files);
         List()->FreeList(files);
         INT32 materials = 0;
         for (frTreeEntry* e = folder->FirstChildEntry(); e; e = e->NextEntry()) ++materials;
         // The picture that Art had already and the one just dropped.
         EXPECT_EQ(materials, 2);
         // The new material is found through the selection, because the drop selects what it added
         // and its name may differ from the file's when another item has that name.
         blObject* added = FindProjectPanel(app)->GetSelectedItem();
         ASSERT_NE(added, nullptr);
         EXPECT_TRUE(blMaterial::IsMaterialItem(added));
         EXPECT_EQ(static_cast<blObject*>(added->up.get()), Package("Art"));
         // Over a folder of another kind the file has no drop position.
         frTreeEntry* sounds = List()->GetKindFolder(EntryOf(Package("Art")), blSoundClass(), FALSE);
         EXPECT_EQ(List()->GetDropPosition(sounds, record, 2, row.bottom - row.top), kDropNone);
       }},
      {"two packages and no selection give no target package",
       [&] {
         ProjectPanel* panel = FindProjectPanel(app);
         // With nothing selected there is more than one package to choose from, so no target is
         // guessed. An item stands for the package that holds it, a package for itself, and a
         // group for none.
         Doc()->DocOps()->ClearSelect(Doc());
         EXPECT_EQ(panel->GetTargetPackage(), nullptr);
         Click(Named("Cube"));
         EXPECT_EQ(panel->GetTargetPackage(), Package("Main"));
         Click(Named("Extras"));
         EXPECT_EQ(panel->GetTargetPackage(), nullptr);
         Click(Package("Art"));
         EXPECT_EQ(panel->GetTargetPackage(), Package("Art"));
         Click(Named("Cube"));
         // Both items are in Main, yet the answer is still null: two selected items give no target
         // even when they agree on the package.
         Click(Named("voice8k"), M_CONTROL);  // two items: none
         EXPECT_EQ(panel->GetTargetPackage(), nullptr);
       }},
      {"the caption shows a changed project and a status check",
       [&] {
         ProjectPanel* panel = FindProjectPanel(app);
         // The two marks are independent and keep a fixed order, first the star, then the check.
         // Turning each on and off while the other stands shows that neither wipes out the other.
         Doc()->Ops()->SetDirtyFlag(Doc(), FALSE);
         EXPECT_EQ(Caption(), "game.bld");
         Doc()->Ops()->SetDirtyFlag(Doc(), TRUE);
         EXPECT_EQ(Caption(), "game.bld *");
         panel->SetChecking(TRUE);
         EXPECT_EQ(Caption(), "game.bld * <checking>");
         Doc()->Ops()->SetDirtyFlag(Doc(), FALSE);
         EXPECT_EQ(Caption(), "game.bld <checking>");
         panel->SetChecking(FALSE);
         EXPECT_EQ(Caption(), "game.bld");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files are replaced while no project is open, so the copy cannot disturb a loaded one.
    CopyProject();
    ASSERT_NE(Open(), nullptr);
    c.run();
    blDoc* doc = Doc();
    doc->Ops()->SetDirtyFlag(doc, FALSE);
    doc->needsWebSave = FALSE;
    // The close has to succeed before the next round, which deletes the folder and opens the
    // project again. Clearing both marks just above keeps the save questions out of the way.
    ASSERT_TRUE(FindProjectPanel(app)->CloseProject());
    AsBuilderHost(host)->undoHistory->Clear();
  }
}

TEST_F(ProjectPanelTest, AddFileListInItsFourModesIsOneUndoStepEach) {
  ASSERT_NE(Open(), nullptr);
  ProjectPanel* panel = FindProjectPanel(app);
  UndoHistory* undo = AsBuilderHost(host)->undoHistory;
  // The file dialog's list: the folder, then each name, then an empty name.
  const std::string list =
      std::string("K:\\project\\media") + '\0' + "picture.jpg" + '\0' + "tune.mid" + '\0' + '\0';
  // Collects packages at any depth, those inside groups too, by walking the tree. The folder check
  // comes first because a folder's data is a class and must not be tested as an object.
  auto packages = [this] {
    std::vector<blPackage*> out;
    frTreeIterator it = frTreeIteratorAtRoot(List(), kIterAll);
    while (frTreeEntry* e = it.Next())
      if (!(e->flags & kEntryKindFolder) && blPackage::IsPackage(static_cast<frObject*>(e->data)))
        out.push_back(static_cast<blPackage*>(e->data));
    return out;
  };
  // Lists the names of a package's direct children in sibling order. New files come last in that
  // order, which is why the checks below can index from the old count.
  auto items = [](blPackage* p) {
    std::vector<std::string> out;
    for (frObject* o = p->down.get(); o; o = static_cast<blObject*>(o)->right.get()) {
      CHAR name[blNameSize] = "";
      o->Ops()->GetName(o, name);
      out.push_back(name);
    }
    return out;
  };
  const struct {
    const char* what;
    INT32 mode;
    const char* select;   // selected first (null: nothing)
    const char* into;     // the package that gets the files (null: a new one)
    const char* newName;  // a new package's name
    BOOL stream;
  } cases[] = {
      {"the selected package", kAddToSelected, "Art", "Art", nullptr, FALSE},
      {"the selected item's package", kAddToSelected, "Cube", "Main", nullptr, FALSE},
      {"the main package", kAddToMain, "Art", "Main", nullptr, FALSE},
      {"a new package", kAddToNew, "Art", nullptr, "picturePkg", FALSE},
      {"a new stream package", kAddToNewStream, nullptr, nullptr, "picturePkg", TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty history before each case makes the count of 1 below mean this call alone: both
    // files, and the new package if there is one, in a single step.
    undo->Clear();
    Doc()->DocOps()->ClearSelect(Doc());
    if (c.select) Click(Named(c.select));
    const std::vector<blPackage*> before = packages();
    // The number of items before the call; the two added files are then expected at positions held
    // and held + 1. A new package starts from 0.
    const size_t held = c.into ? items(Package(c.into)).size() : 0;
    // The pointer leads to text with zeros inside it. The reader has to go on past them up to the
    // empty name, so the text must not pass through anything that measures it as an ordinary
    // string.
    panel->AddFileList(list.c_str(), c.mode);
    EXPECT_EQ(UndoSteps(), 1);
    blPackage* target = c.into ? Package(c.into) : nullptr;
    if (!target) {
      ASSERT_EQ(packages().size(), before.size() + 1);
      target = Package(c.newName);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ((target->pkgFlags & blPkgfStream) != 0, c.stream != FALSE);
    } else {
      EXPECT_EQ(packages().size(), before.size());
    }
    const std::vector<std::string> names = items(target);
    ASSERT_EQ(names.size(), held + 2);
    EXPECT_EQ(names[held].rfind("picture", 0), 0u) << names[held];  // picture1 beside another
    EXPECT_EQ(names[held + 1], "tune");
    // One undo takes the files (and a new package) out again.
    undo->Undo();
    EXPECT_EQ(packages().size(), before.size());
    if (c.into) EXPECT_EQ(items(Package(c.into)).size(), held);
  }
}

// The list is added with the tree's measuring and painting held until its
// end: the tree comes out as when each file is added on its own (entries,
// expansion, selection, scroll position, width and pixels).
TEST_F(ProjectPanelTest, AFileListLeavesTheTreeAsFilesAddedOneByOne) {
  ProjectPanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  panel->Show(TRUE);
  UndoHistory* undo = AsBuilderHost(host)->undoHistory;
  // More pictures than the window has rows: the tree scrolls on the way.
  fs::create_directories(dir_ / "project" / "many");
  std::string list = std::string("K:\\project\\many") + '\0';
  std::vector<std::string> paths;
  // The numbers stand in the middle of the names, with an x after them, so no file name ends in a
  // digit before its extension.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i) + "x.bmp";
    fs::copy_file(dir_ / "project" / "media" / "picture.bmp", dir_ / "project" / "many" / name);
    list += name + '\0';
    paths.push_back("K:\\project\\many\\" + name);
  }
  list += '\0';
  struct State {
    std::vector<Row> rows;
    std::vector<INT32> flags;
    std::vector<std::string> selected;  // by name: the items of the two runs are different objects
    INT32 shownSelected, top, width, height;
    std::vector<uint32_t> pixels;
  };
  auto state = [&] {
    State out;
    // The tree's values are read before anything is painted. Painting first could bring a stale
    // width or scroll position up to date and hide that the call had left it wrong.
    out.rows = Rows();
    frTreeIterator it = frTreeIteratorAtRoot(List(), kIterAll);
    while (frTreeEntry* e = it.Next()) out.flags.push_back(e->flags);
    for (blObject* o : Selected()) {
      CHAR name[blNameSize] = "";
      o->Ops()->GetName(o, name);
      out.selected.push_back(name);
    }
    out.shownSelected = List()->CountSelected();
    out.top = List()->GetOrigin().y;
    out.width = List()->widthCache;
    out.height = List()->GetContentHeight();
    panel->UpdateNow();
    List()->UpdateNow();
    // Lets waiting window messages run after the direct updates, so the pixels are read from a
    // finished picture.
    for (int i = 0; i < 3; ++i) app->PumpOnce();
    out.pixels = WindowRgbPixels(app->GetMainWindow());
    return out;
  };
  auto expectSame = [](const State& a, const State& b, bool drawn) {
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_EQ(a.shownSelected, b.shownSelected);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Compared as a plain condition, so that a difference is reported as a failure without listing
    // pixel values.
    if (drawn) EXPECT_TRUE(a.pixels == b.pixels);
  };
  // Cube selected, everything below the root collapsed, scrolled to the top.
  auto start = [&] {
    Doc()->DocOps()->ClearSelect(Doc());
    Click(Named("Cube"));
    // This clears the root's flag along with the rest, so the next line sets it again; otherwise
    // the rows below the root would be hidden too.
    List()->ClearFlags(List()->Root(), kEntryExpanded);
    List()->Root()->flags |= kEntryExpanded;
    List()->RedrawSubtree(List()->Root());
    // The tree is told of the changed structure before it is scrolled, so that the scroll works
    // with the collapsed height and not the expanded one.
    List()->StructureChanged();
    List()->ScrollTo(0);
  };
  undo->Clear();
  start();
  const State before = state();
  panel->AddFileList(list.c_str(), kAddToSelected);
  EXPECT_EQ(UndoSteps(), 1);
  const State atOnce = state();
  EXPECT_EQ(atOnce.rows.size(), before.rows.size() + 41);  // the Materials folder too
  // Makes sure the list really scrolled. If the window held all the rows, comparing scroll
  // positions would prove nothing.
  EXPECT_GT(atOnce.top, 0);

  // Undo and the same start bring the tree back to the first run's beginning, so that any
  // difference at the end comes from how the files were added.
  undo->Undo();
  start();
  {
    SCOPED_TRACE("undone");
    // The caption now marks the project changed: the pixels differ there.
    expectSame(state(), before, false);
  }
  // Each file is placed after the one added before it, the first after Cube, which is the selected
  // item. A file that adds nothing returns null and leaves the place unchanged.
  blObject* previous = Named("Cube");
  for (const std::string& path : paths)
    if (blObject* added = panel->AddFile(path.c_str(), kAddToSelected, Package("Main"), previous))
      previous = added;
  // Pixels are compared this time, since the project counts as changed in both runs and the
  // captions agree.
  expectSame(atOnce, state(), true);
}

TEST_F(ProjectPanelTest, DropPositionsAndMovesOfPackagesAndItems) {
  ASSERT_NE(Open(), nullptr);
  ProjectList* list = List();
  list->ExpandBelow(list->Root());
  list->RedrawSubtree(list->Root());
  frTreeEntry* main = EntryOf(Package("Main"));
  frTreeEntry* art = EntryOf(Package("Art"));
  frTreeEntry* extras = EntryOf(Named("Extras"));
  frTreeEntry* cube = EntryOf(Named("Cube"));
  frTreeEntry* voice = EntryOf(Named("voice8k"));
  frTreeEntry* sounds = voice->ParentEntry();
  // With 30 the thirds end at 10 and 20 and the halves at 15. So 5 lies in the top third and top
  // half, 15 in the middle third, and 25 in the bottom third and bottom half.
  constexpr INT32 h = 30;  // a row's height; d from its top
  const struct {
    const char* what;
    spHandle* payload;
    frTreeEntry* over;
    // Groups and packages answer differently when expanded: the space below their row belongs to
    // their children, so the bottom of an expanded group means into it, and an expanded package
    // offers the place before it even at 25.
    BOOL collapse;  // the entry collapsed first
    INT32 d;
    INT32 expected;
  } cases[] = {
      {"a package over a group's top third", Package("Main"), extras, FALSE, 5, kDropBefore},
      {"a package over an expanded group's bottom", Package("Main"), extras, FALSE, 25, kDropInto},
      {"a package over a collapsed group's bottom", Package("Main"), extras, TRUE, 25, kDropAfter},
      {"a package over a collapsed group's middle", Package("Main"), extras, TRUE, 15, kDropInto},
      {"a package over an expanded package", Package("Art"), main, FALSE, 25, kDropBefore},
      {"a package over a collapsed package's top half", Package("Art"), main, TRUE, 5, kDropBefore},
      {"a package over a collapsed package's bottom half", Package("Art"), main, TRUE, 25, kDropAfter},
      {"a package over an item", Package("Art"), cube, FALSE, 5, kDropNone},
      {"an item over a package", Named("voice8k"), art, FALSE, 5, kDropInto},
      {"an item over the document", Named("voice8k"), list->Root(), FALSE, 5, kDropNone},
      {"an item over a group", Named("voice8k"), extras, FALSE, 5, kDropNone},
      {"an item over its kind's item, top half", Named("voice8k"), EntryOf(Named("music22k")), FALSE, 5,
       kDropBefore},
      {"an item over its kind's item, bottom half", Named("voice8k"), EntryOf(Named("music22k")), FALSE, 20,
       kDropAfter},
      {"an item over another kind's item", Named("voice8k"), cube, FALSE, 5, kDropNone},
      {"an item over its kind's folder", Named("voice8k"), sounds, FALSE, 5, kDropInto},
      {"an item over another kind's folder", Named("voice8k"), cube->ParentEntry(), FALSE, 5, kDropNone},
      {"a script", Named("Spinner"), art, FALSE, 5, kDropNone},
      {"the document", Doc(), art, FALSE, 5, kDropNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Just the flag is changed, without redrawing. GetDropPosition gets the distance and the row
    // height as arguments, so it needs no laid out rows. The flag is set again after each case, so
    // the order of the cases does not matter.
    if (c.collapse) c.over->flags &= ~kEntryExpanded;
    EXPECT_EQ(list->GetDropPosition(c.over, c.payload, c.d, h), c.expected);
    c.over->flags |= kEntryExpanded;
  }
  // Main dropped after Extras, then a sound into Art: one undo step each.
  UndoHistory* undo = AsBuilderHost(host)->undoHistory;
  undo->Clear();
  PtrList* moving = Payload({Package("Main")});
  list->DropObjects(extras, kDropAfter, moving);
  list->FreeList(moving);
  // The move is checked in the document's chain of siblings first and then in the tree, because
  // the two are separate structures that must agree.
  EXPECT_EQ(static_cast<blObject*>(Doc()->down.get()), Named("Extras"));
  EXPECT_EQ(static_cast<blObject*>(Named("Extras")->right.get()), Package("Main"));
  EXPECT_EQ(list->Root()->FirstChildEntry(), EntryOf(Named("Extras")));
  EXPECT_EQ(UndoSteps(), 1);
  PtrList* sound = Payload({Named("voice8k")});
  list->DropObjects(EntryOf(Package("Art")), kDropInto, sound);
  list->FreeList(sound);
  EXPECT_EQ(static_cast<blObject*>(Named("voice8k")->up.get()), Package("Art"));
  // Two parents up, because the sound hangs under Art's Sounds folder and the folder under Art.
  EXPECT_EQ(EntryOf(Named("voice8k"))->ParentEntry()->ParentEntry(), EntryOf(Package("Art")));
  // Main's Sounds folder went with its last sound.
  EXPECT_EQ(list->GetKindFolder(EntryOf(Package("Main")), blSoundClass(), FALSE), nullptr);
  EXPECT_EQ(UndoSteps(), 2);
}

TEST_F(ProjectPanelTest, QuerySaveAsksAboutChangesThenTheWebFiles) {
  ProjectPanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  blDoc* doc = Doc();
  // While a build runs the project cannot close: "Cancelled by user".
  AsBuilderHost(host)->building = TRUE;
  // Stays 0 if QuerySave returns normally, so the check after the block also fails when nothing is
  // raised.
  INT32 raised = 0;
  // Both the normal path and the catching one pop the handler themselves. A path that left it in
  // place would leave a handler pointing into a block that has ended, and a later exception would
  // jump there.
  exTRY {
    panel->QuerySave();
    exPopTry(FALSE);
  }
  exCATCH {
    raised = exCaught_;
    exPopTry(FALSE);
  }
  exEND
  AsBuilderHost(host)->building = FALSE;
  EXPECT_EQ(raised, exErrCancelled);
  const struct {
    const char* what;
    BOOL dirty;
    BOOL webOutOfDate;
    INT32 dialog;  // asked (0: none)
    // 2 is No and 3 is Cancel, in both dialogs. No lets the project close without saving, so
    // QuerySave returns TRUE; Cancel returns FALSE.
    INT32 button;  // clicked
    BOOL answer;
  } cases[] = {
      {"clean and up to date: yes unasked", FALSE, FALSE, 0, 0, TRUE},
      {"changed, No", TRUE, FALSE, static_cast<INT32>(kSaveChangesDialogId), 2, TRUE},
      {"changed, Cancel", TRUE, FALSE, static_cast<INT32>(kSaveChangesDialogId), 3, FALSE},
      {"web files out of date, No", FALSE, TRUE, static_cast<INT32>(kSaveWebFilesDialogId), 2, TRUE},
      {"web files out of date, Cancel", FALSE, TRUE, static_cast<INT32>(kSaveWebFilesDialogId), 3, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the queued answers and the record of answered dialogs, so the count below belongs to
    // this case alone.
    ClearFrameworkDialogScript();
    doc->Ops()->SetDirtyFlag(doc, c.dirty);
    doc->needsWebSave = c.webOutOfDate;
    // Queued beforehand, because the dialog is shown and answered inside QuerySave, before it
    // returns.
    if (c.dialog) QueueFrameworkDialogAnswer({c.dialog, c.button});
    EXPECT_EQ(panel->QuerySave(), c.answer);
    // The exact count matters in both directions: 0 shows that a clean project is closed unasked,
    // 1 that one mark does not bring up both dialogs. It also guards the index on the next line.
    ASSERT_EQ(FrameworkDialogsAnswered().size(), c.dialog ? 1u : 0u);
    if (c.dialog) EXPECT_EQ(FrameworkDialogsAnswered()[0].dialogId, c.dialog);
  }
  // A batch run closes unasked.
  app->batch = TRUE;
  ClearFrameworkDialogScript();
  doc->Ops()->SetDirtyFlag(doc, TRUE);
  EXPECT_TRUE(panel->QuerySave());
  EXPECT_TRUE(FrameworkDialogsAnswered().empty());
  app->batch = FALSE;
}

TEST_F(ProjectPanelTest, DoubleClicksOpenFoldersItemsAndTheNameEditor) {
  ASSERT_NE(Open(), nullptr);
  ProjectList* list = List();
  list->ExpandBelow(list->Root());
  list->RedrawSubtree(list->Root());
  // Sends a double click straight to the entry's handler. The part decides between icon and label,
  // and the row's rectangle is filled in from the tree as a real hit would have it.
  auto doubleClick = [list](frTreeEntry* entry, INT32 part, UINT32 modifiers = 0) {
    frTreeHit hit{};
    hit.entry = entry;
    hit.part = part;
    hit.event.type = frDOUBLE;
    hit.event.modifiers = modifiers;
    list->GetEntryRect(entry, &hit.row);
    list->OnEntryEvent(&hit);
  };
  // The Geometry folder selects its models but the World. (The model
  // document it opens would make a ground plane by preference and clear the
  // selection after it: the preference is off here.)
  if (BuilderHost* bh = AsBuilderHost(host); bh && bh->digiPrefs) bh->digiPrefs->genGroundplane = FALSE;
  frTreeEntry* geometry = EntryOf(Named("Cube"))->ParentEntry();
  // (Opening the model's viewer puts it under the package's geometry model,
  // whose new item joins the selection as every new entry does.)
  auto selected = [this](const char* name) {
    const std::vector<blObject*> s = Selected();
    return std::find(s.begin(), s.end(), Named(name)) != s.end();
  };
  doubleClick(geometry, kHitRow);
  EXPECT_TRUE(selected("Cube"));
  EXPECT_FALSE(selected("World"));
  // The World's icon opens its folder the same way.
  Doc()->DocOps()->ClearSelect(Doc());
  doubleClick(EntryOf(Named("World")), kHitIcon);
  EXPECT_TRUE(selected("Cube"));
  EXPECT_FALSE(selected("World"));
  // The Materials folder opens the Materials window.
  doubleClick(EntryOf(Named("picture"))->ParentEntry(), kHitRow);
  EXPECT_EQ(WindowsOf(kTagMaterialsPanel).size(), 1u);
  // A package's icon collapses it and everything below; Alt expands it all.
  frTreeEntry* art = EntryOf(Package("Art"));
  doubleClick(art, kHitIcon);
  EXPECT_FALSE(art->IsExpanded());
  // The folder below is checked as well: a collapse of the package's row alone would leave it
  // expanded and show it open again later.
  EXPECT_FALSE(art->FirstChildEntry()->IsExpanded());
  doubleClick(art, kHitIcon, M_OPTION);
  EXPECT_TRUE(art->IsExpanded());
  EXPECT_TRUE(art->FirstChildEntry()->IsExpanded());
  // Alt on a label opens the name editor; without Alt it is the icon.
  doubleClick(EntryOf(Named("voice8k")), kHitRow, M_OPTION);
  ASSERT_NE(list->labelEdit, nullptr);
  EXPECT_EQ(list->editedEntry, EntryOf(Named("voice8k")));
  list->EndLabelEdit(TRUE);
  // A Geometry folder without models gives its package a new geometry
  // model, and the history is cleared.
  Named("Spinner")->Ops()->UISetName(Named("Spinner"), "Spinning");
  // The rename has to leave a step first. On an empty history the count of 0 below would prove
  // nothing.
  ASSERT_GT(UndoSteps(), 0);
  // Art has no models, so the folder is made by hand to have an empty one to click.
  frTreeEntry* empty = list->GetKindFolder(art, blGeometryClass(), TRUE);
  doubleClick(empty, kHitRow);
  EXPECT_EQ(UndoSteps(), 0);
  // The models are kept in the package's own pool, not in the document's. Loading gives access to
  // that pool, and the matching unload comes after the walk, when no pointer into it is used any
  // more.
  Pool* pool = blPackage::LoadChunk(Package("Art"));
  ASSERT_NE(pool, nullptr);
  INT32 models = 0;
  PoolIterator walk(pool, auModelClass(), 0);
  while (spHandle* unit = walk.Next()) {
    CHAR name[blNameSize] = "";
    static_cast<frObject*>(unit)->Ops()->GetName(static_cast<frObject*>(unit), name);
    models += std::string(name) == "Geometry" ? 1 : 0;
  }
  blPackage::UnloadChunk(Package("Art"));
  EXPECT_EQ(models, 1);
}

TEST_F(ProjectPanelTest, TheSecondaryButtonSelectsAndOpensThePopupOfWhatItHit) {
  ASSERT_NE(Open(), nullptr);
  ProjectList* list = List();
  list->ExpandBelow(list->Root());
  list->RedrawSubtree(list->Root());
  platform::ClearPopupMenuDriver();
  const struct {
    const char* what;
    frTreeEntry* entry;
    std::string second;  // the popup's second item
  } cases[] = {
      {"a Geometry folder: Geom/Mater", EntryOf(Named("Cube"))->ParentEntry(), "New &Geometry"},
      {"a Sounds folder: Empty", EntryOf(Named("voice8k"))->ParentEntry(), "&New Package"},
      {"a sound: blSound", EntryOf(Named("voice8k")), "&Voice"},
      {"a material: blMaterial", EntryOf(Named("picture")), "Save Material..."},
      {"a package: blPackage2", EntryOf(Package("Art")), "New &Geometry"},
      {"a model: blObject", EntryOf(Named("Cube")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t tracks = platform::PopupMenuTracks();
    // The answer is queued first, because the popup is shown and answered inside ClickEntry. With
    // 0 no command is picked, so nothing but the selection changes from case to case.
    platform::QueuePopupMenuAnswer(0);
    frTreeHit hit{};
    hit.entry = c.entry;
    hit.part = kHitRow;
    hit.event.type = frCLICK;
    // This modifier is what makes the press count as one of the secondary button.
    hit.event.modifiers = M_COMMAND;
    list->GetEntryRect(c.entry, &hit.row);
    hit.point = frPoint{hit.row.left + 2, hit.row.top + 2};
    list->ClickEntry(&hit);
    // Exactly one popup per press. The check also makes sure that the menu read next belongs to
    // this press and not to the case before.
    ASSERT_EQ(platform::PopupMenuTracks(), tracks + 1);
    const platform::PopupMenuShown shown = platform::LastPopupMenu();
    ASSERT_GE(shown.items.size(), 3u);
    EXPECT_EQ(shown.items[1], c.second);
    EXPECT_EQ(list->contextEntry, nullptr);  // only while the popup shows
    // The press selected the item (a folder only clears the selection).
    if (c.entry->flags & kEntryKindFolder)
      EXPECT_TRUE(Selected().empty());
    else
      EXPECT_EQ(Selected(), (std::vector<blObject*>{static_cast<blObject*>(c.entry->data)}));
  }
}

TEST_F(ProjectPanelTest, ADragStartsBeyondTwentyPixelsARowOrASecond) {
  ASSERT_NE(Open(), nullptr);
  ProjectList* list = List();
  list->ExpandBelow(list->Root());
  list->RedrawSubtree(list->Root());
  osWinSvcFull* svc = app->GetService();
  frTreeEntry* voice = EntryOf(Named("voice8k"));
  frRect row{};
  ASSERT_TRUE(list->GetEntryRect(voice, &row));
  const INT32 h = row.bottom - row.top;
  const struct {
    const char* what;
    // The limits themselves do not start a drag; it takes more: 20 pixels no, 21 yes, a row's
    // height no, one more yes, 1000 ms no, 1100 yes.
    INT32 dx, dy;
    uint32_t ms;  // after the press
    UINT32 modifiers;
    bool starts;
    size_t payload;  // objects handed over
  } cases[] = {
      {"20 pixels across", 20, 0, 0, 0, false, 0},
      {"21 pixels across", 21, 0, 0, 0, true, 2},
      {"one row down", 0, h, 0, 0, false, 0},
      {"past one row down", 0, h + 1, 0, 0, true, 2},
      {"a second still", 0, 0, 1000, 0, false, 0},
      {"past a second", 0, 0, 1100, 0, true, 2},
      {"an unselected item with Ctrl brings the selection along", 30, 0, 0, M_CONTROL, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cube selected; the press on the sound, which a release would select.
    Doc()->DocOps()->ClearSelect(Doc());
    Click(Named("Cube"));
    // The unmodified cases that expect two objects select the sound as well before the press. The
    // Ctrl case leaves it unselected, so there the drag itself must add it to Cube.
    if (c.payload == 2 && !c.modifiers) Click(Named("voice8k"), M_CONTROL);
    // The field is 0 while no drag runs, so any other value after the move means that this move
    // started one.
    svc->dragKind = 0;
    frEvent press{};
    press.type = frCLICK;
    // The row is measured in the tree's content, mouse events in the window. Without the
    // conversion the press would land on another row as soon as the tree is scrolled or offset.
    const frPoint at = list->ContentToWindow(frPoint{row.left + 4, row.top + 2});
    press.mouseX = static_cast<INT16>(at.x);
    press.mouseY = static_cast<INT16>(at.y);
    list->HandleEvent(&press);
    ASSERT_EQ(list->clickHit.entry, voice);
    // The fake clock moves by the exact time of the case, so the limit of one second is tested
    // without waiting.
    platform::AdvanceFakeClock(c.ms);
    frEvent move = press;
    move.type = frDRAG;
    move.mouseX = static_cast<INT16>(at.x + c.dx);
    move.mouseY = static_cast<INT16>(at.y + c.dy);
    move.modifiers = c.modifiers;
    list->HandleEvent(&move);
    EXPECT_EQ(svc->dragKind != 0, c.starts);
    EXPECT_EQ(list->dragStarted, c.starts ? voice : nullptr);
    // The release ends the press: after a drag it selects nothing.
    const std::vector<blObject*> selected = Selected();
    frEvent release = press;
    release.type = frUNCLICK;
    list->HandleEvent(&release);
    if (c.starts) EXPECT_EQ(Selected(), selected);
    if (!svc->dragKind) continue;
    EXPECT_FALSE(list->draggingContainers);
    // The drag field holds the payload's address in 32 bits. It is made unsigned before it is
    // widened, so that an address with the top bit set is not filled with ones above.
    auto* payload = reinterpret_cast<PtrList*>(static_cast<uintptr_t>(static_cast<UINT32>(svc->dragKind)));
    std::vector<spHandle*> objects;
    for (PtrListNode* n = payload->head.get(); n; n = n->next.get())
      objects.push_back(static_cast<spHandle*>(n->item.get()));
    ASSERT_EQ(objects.size(), c.payload);
    // The order is not that of the selection, where Cube came first: the pressed object leads the
    // payload.
    EXPECT_EQ(objects[0], static_cast<spHandle*>(Named("voice8k")));  // the pressed one first
    EXPECT_EQ(objects[1], static_cast<spHandle*>(Named("Cube")));
    // No drop follows here, so the drag is ended by hand. The service's fields are cleared before
    // the list is freed, so they do not keep the address of freed memory.
    svc->dragKind = 0;
    svc->dragSource = nullptr;
    svc->dropTarget = nullptr;
    list->FreeList(payload);
  }
}

// The text of the tip the tree shows over the object's row.
std::string TipOver(ProjectList* list, frTreeEntry* entry) {
  frTreeHit hit{};
  hit.entry = entry;
  hit.part = kHitRow;
  list->GetEntryRect(entry, &hit.row);
  list->OnTip(&hit);
  frWindow* tip = frApp::Current()->FindWindowByTag(kTagFtip);
  if (!tip) return "";
  // The text is copied before the tip is closed, and the tip is closed so that the next search by
  // tag finds the next tip and not this one.
  const std::string text = static_cast<frTip*>(tip)->GetTipText();
  tip->Close();
  return text;
}

TEST_F(ProjectPanelTest, TipsTellSizesRatesPathsAndSoundFormats) {
  ASSERT_NE(Open(), nullptr);
  // The items' files were found in the project's folder (K:\project).
  // The voice's length as sox reads the file, in tenths of a second.
  const fs::path voice = dir_ / "project" / "media" / "voice8k.wav";
  // Needs the soxi program on the path; with -D it prints the length in seconds. Taking the length
  // from another program keeps the expectation independent of the code under test.
  FILE* soxi = popen(("soxi -D '" + voice.string() + "'").c_str(), "r");
  ASSERT_NE(soxi, nullptr);
  double seconds = -1;
  ASSERT_EQ(std::fscanf(soxi, "%lf", &seconds), 1);
  pclose(soxi);
  // The small addition keeps a product that falls just short of a whole tenth from being cut down:
  // 22.9999999 counts as 23, not 22.
  const int tenths = static_cast<int>(seconds * 10.0 + 1e-6);
  blPackage* main = Package("Main");
  blPackage* art = Package("Art");
  // A stream package shows rates in place of sizes. The sound's 8500 is added to both figures:
  // 12000 + 8500 gives Max 20.5, and 4000 + 8500 gives Avg 12.5.
  art->pkgFlags |= blPkgfStream;
  art->maxBehaveBitRate = 12000;
  art->avgBehaveBitRate = 4000;
  art->maxSoundBitRate = 8500;
  CHAR size[96];
  std::snprintf(size, sizeof size, "Size: memory %u disk %u", main->PkgOps()->GetPackageSize(main),
                main->BlOps()->GetDiskSize(main));
  const std::string mainSize = size;
  auto* extras = static_cast<blGroup*>(Named("Extras"));
  // AddSize adds to what the variable holds, so it has to start from 0.
  UINT32 total = 0;
  extras->GroupOps()->AddSize(extras, &total);
  blObject* sound = Named("voice8k");
  char format[160];
  // Minutes, seconds and tenths out of one count of tenths: 754 would give 754 / 600 = 1, 75 % 60
  // = 15 and 754 % 10 = 4, so 1:15.4.
  std::snprintf(format, sizeof format, " %d:%02d.%d mono 8000 Hz 16 bits", tenths / 600, (tenths / 10) % 60,
                tenths % 10);
  const struct {
    frObject* object;
    std::string expected;  // after the size of a sound, which the tip computes
  } cases[] = {
      {main, mainSize},
      {art, "Bit Rate (kbps): Max 20.5, Avg 12.5"},
      {extras, "Size: " + std::to_string(total)},
      {Doc(), "K:\\project\\game.bld"},
  };
  for (const auto& c : cases) EXPECT_EQ(TipOver(List(), EntryOf(c.object)), c.expected);
  // The tip is asked for first, because showing it fills in buildSize, which the expected text
  // below reads.
  const std::string soundTip = TipOver(List(), EntryOf(sound));
  EXPECT_EQ(soundTip,
            "K:\\project\\media\\voice8k.wav\n" + std::to_string(sound->buildSize) + " bytes" + format)
      << soundTip;
  const std::string scriptTip = TipOver(List(), EntryOf(Named("Spinner")));
  // Just the first line, the path, is compared, whatever the tip goes on to say about the script.
  EXPECT_EQ(scriptTip.substr(0, scriptTip.find('\n')), "K:\\project\\Spinner.ksc");
  art->pkgFlags &= ~blPkgfStream;
}

// The pixels of a picture source (see the resource compiler's PICTURE):
// "palette" with <character>=<RRGGBB> pairs, then one row of characters a
// line, comments "//".
std::vector<std::vector<uint32_t>> ReadPicture(const fs::path& path) {
  // A file that cannot be opened gives no rows; the caller checks for that before it uses the size
  // of the first row.
  std::ifstream in(path);
  std::map<char, uint32_t> palette;
  std::vector<std::vector<uint32_t>> rows;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    if (first) {
      // Skips the seven letters of "palette". In each pair the first character is the key and the
      // colour starts after the equals sign, so "a=FF0000" stores 0xFF0000 under a.
      std::istringstream words(line.substr(7));
      std::string w;
      while (words >> w) palette[w[0]] = static_cast<uint32_t>(std::stoul(w.substr(2), nullptr, 16));
      first = false;
      continue;
    }
    std::vector<uint32_t> row;
    // A character missing from the palette reads as 0, which is black.
    for (char c : line) row.push_back(palette[c]);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ProjectPanelTest, DrawnHeadlessTheToolbarShowsItsPictures) {
  ProjectPanel* panel = Open();
  ASSERT_NE(panel, nullptr);
  panel->Show(TRUE);
  List()->ExpandBelow(List()->Root());
  List()->RedrawSubtree(List()->Root());
  // Gives the package the cache mark, so that it is drawn in the saved picture too.
  Package("Art")->pkgFlags |= blPkgfCache;
  panel->UpdateNow();
  List()->UpdateNow();
  for (int i = 0; i < 3; ++i) app->PumpOnce();
  // For a person: the main window with the project window in it.
  HWND frame = app->GetMainWindow();
  ASSERT_TRUE(WriteWindowPng(frame, (dir_ / "project_window.png").string()));
  if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
    WriteWindowPng(frame, (fs::path(folder) / "project_window.png").string());
  // The toolbar is measured in the panel's own window, so the positions below count from its left
  // edge and not from the main window's.
  HWND window = panel->platformWindow->vtbl->GetNativeWindow(panel->platformWindow);
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = WindowRgbPixels(window, &width, &height);
  ASSERT_GT(width, 0);
  // Each button's picture stands at its place: pairs share one pixel of
  // border, pairs stand 6 apart.
  const fs::path sources = fs::path(KEMRA_REVURIZ_TESTS) / ".." / "revuriz" / "res" / "project";
  // In the order of the toolbar's button table, whose gaps are read with the same index, so a
  // button added there needs its name here at the same position.
  const char* names[] = {"save", "collect", "newpackage", "addfiles", "saveweb", "run"};
  INT32 left = 0;
  for (INT32 i = 0; i < kProjectToolButtonCount; ++i) {
    SCOPED_TRACE(names[i]);
    const auto picture = ReadPicture(sources / (std::string(names[i]) + ".kpic"));
    ASSERT_FALSE(picture.empty());
    // The running left edge moves by the gap before a button and by the picture's width after it.
    // The first button stands at 0, so its gap is not used.
    if (i > 0) left += kProjectToolButtons[i].gap;
    INT32 differ = 0;
    for (size_t y = 0; y < picture.size(); ++y)
      for (size_t x = 0; x < picture[y].size(); ++x)
        if (pixels[y * width + left + x] != picture[y][x]) ++differ;
    // The shared pixel column is the next button's.
    EXPECT_LE(differ, static_cast<INT32>(picture.size())) << "at x " << left;
    left += static_cast<INT32>(picture[0].size());
  }
}

}  // namespace
