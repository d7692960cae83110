// The model document on a project's World: opened as the project's
// Geometry folder opens it (the item's viewer), its title, its modified
// state and its end (the chunk saved only when modified, the undo history
// emptied), a column click with nothing selected, and the commands that
// work with files: Export Geometry's types through a recording exporter,
// and the skeleton import's choice of reader through recording readers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/ModelExporter.h"
#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/Object.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/ModelCommands.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"

namespace {

class ModelDocumentTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    project = app->OpenProject("K:\\doc.bld", FALSE);
    ASSERT_NE(project, nullptr);
    item = project->DocOps()->FindObjectName(project, nullptr, "World");
    ASSERT_NE(item, nullptr);
    // The Geometry folder's double click: the item's viewer.
    item->Ops()->MakeViewer(item);
    doc = static_cast<DigiModelDocument*>(app->FindModelDocument(nullptr));
    ASSERT_NE(doc, nullptr);
    // The folder's model holds the project's geometry items' units.
    world = auModel::AsModel(doc->model);
    ASSERT_NE(world, nullptr);
    // Opening gave the model its camera, which counts as a change.
    doc->SetModified(FALSE);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    builder->undoHistory->Clear();
    if (ProjectPanel* p = FindProjectPanel(app)) {
      if (blDoc* d = p->GetDocument()) {
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }
  auGeometry* NewGeometry(const CHAR* name) {
    spClassTable* classes = builder->GetSpClassTable();
    auto* cls = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGeometry"));
    auObject* unit = auClassOps::NewUnit(cls, world, PoolOf(world), nullptr);
    unit->Ops()->SetName(unit, name);
    return static_cast<auGeometry*>(static_cast<frObject*>(unit));
  }
  std::string Title() {
    CHAR text[256] = "";
    doc->GetText(text, sizeof text);
    return text;
  }
  std::string Named(frObject* o) {
    CHAR name[64] = "";
    o->Ops()->GetName(o, name);
    return name;
  }

  BuilderHost* builder = nullptr;
  blDoc* project = nullptr;
  blObject* item = nullptr;
  DigiModelDocument* doc = nullptr;
  auModel* world = nullptr;
};

TEST_F(ModelDocumentTest, TheTitleNamesPackageAndModelAndARenameShowsTheBareName) {
  const std::string full = Title();
  ASSERT_NE(full.find(": Geometry"), std::string::npos) << full;
  EXPECT_EQ(full.find(" *"), std::string::npos);
  EXPECT_FALSE(doc->modified);
  // Renamed: the bare new name, without the package and without " *".
  world->Ops()->SetName(world, "Stage");
  world->Ops()->SendUpdate(world, 6, 0);
  EXPECT_EQ(Title(), "Stage");
  // The next modifying notice writes the full title again, starred.
  world->Ops()->SendUpdate(world, 15, 0);
  EXPECT_TRUE(doc->modified);
  EXPECT_EQ(Title(), full.substr(0, full.find(": ")) + ": Stage *");
  // Selection notices leave the state alone.
  doc->SetModified(FALSE);
  for (INT32 reason : {8, 9, 10, 17, 21}) world->Ops()->SendUpdate(world, reason, 0);
  EXPECT_FALSE(doc->modified);
}

TEST_F(ModelDocumentTest, ClosingSavesTheChunkOnlyWhenModifiedAndEmptiesTheUndoHistory) {
  for (BOOL modified : {FALSE, TRUE}) {
    SCOPED_TRACE(modified ? "modified" : "not modified");
    // The chunk's pool stays loaded for the project: the save marks it
    // changed, to be written with the package file.
    Pool* pool = PoolOf(world);
    pool->flags &= ~poolfChanged;
    builder->undoHistory->BeginGroup();
    builder->undoHistory->EndGroup();
    doc->SetModified(modified);
    EXPECT_EQ(world->GetDocument(), static_cast<frView*>(doc));
    doc->Close();
    EXPECT_EQ(app->FindModelDocument(nullptr), nullptr);
    EXPECT_EQ(builder->undoHistory->undoStack.Count(), 0);
    EXPECT_EQ(world->GetDocument(), nullptr);
    EXPECT_EQ((pool->flags & poolfChanged) != 0, modified != FALSE);
    // Opened again for the next round.
    item->Ops()->MakeViewer(item);
    doc = static_cast<DigiModelDocument*>(app->FindModelDocument(nullptr));
    ASSERT_NE(doc, nullptr);
    world = auModel::AsModel(doc->model);
    ASSERT_NE(world, nullptr);
  }
}

TEST_F(ModelDocumentTest, AVisibilityColumnClickWithNothingSelectedHidesTheWholeModelInOneStep) {
  auGeometry* a = NewGeometry("A");
  auGeometry* b = NewGeometry("B");
  builder->undoHistory->Clear();
  const INT32 l = doc->FlagColumnsLeft();
  doc->ColumnClick(l + 5, 0);
  for (auGeometry* u : {a, b}) EXPECT_NE(u->GetObjFlags() & mdOBJ_INVISIBLE, 0u) << Named(u);
  EXPECT_EQ(builder->undoHistory->undoStack.Count(), 1);
  builder->undoHistory->Undo();
  for (auGeometry* u : {a, b}) EXPECT_EQ(u->GetObjFlags() & mdOBJ_INVISIBLE, 0u) << Named(u);
  // The tips over the headers.
  EXPECT_EQ(doc->HeaderTip(l - 21), 0u);
  EXPECT_EQ(doc->HeaderTip(l - 20), 40356u);
  EXPECT_EQ(doc->HeaderTip(l), 40355u);
  EXPECT_EQ(doc->HeaderTip(l + 28), 40354u);
  EXPECT_EQ(doc->HeaderTip(l + 29), 0u);
}

// One row per family on the real units: each command selected on a
// geometry unit under the model changes it, as one undo step that Undo
// takes back.
TEST_F(ModelDocumentTest, EachFamilyChangesTheRealUnitsInOneUndoStep) {
  auGeometry* unit = NewGeometry("Box");
  ASSERT_NE(unit, nullptr);
  unit->GeoOps()->SetEditLevel(unit, geoObjectEdit);
  auto hidden = [&] { return (unit->GetObjFlags() & mdOBJ_INVISIBLE) != 0; };
  auto level2 = [&] { return unit->GetEditLevel() == geoSubEdit; };
  struct Case {
    UINT32 command;
    std::function<bool()> changed;
  };
  const Case kCases[] = {
      {40077, hidden},  // Hide Selected: the layer flag message
      {40063, level2},  // Edit Geometry: the edit level message
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    builder->undoHistory->Clear();
    world->ModelOps()->ClearSelect(world);
    world->ModelOps()->AddSelect(world, unit, kPartObject, -1, 0);
    ModelCommandState state;
    ASSERT_TRUE(doc->QueryCommand(c.command, &state));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(doc->DoCommand(c.command));
    EXPECT_TRUE(c.changed());
    EXPECT_EQ(builder->undoHistory->undoStack.Count(), 1);
    ASSERT_TRUE(doc->DoCommand(40010));
    EXPECT_FALSE(c.changed());
  }
}

TEST_F(ModelDocumentTest, ANewLightComesLastUnderTheModelAndUndoTakesItOut) {
  // The units below the model, by class name, in walk order.
  auto children = [&] {
    std::vector<std::string> names;
    frTreeWalker walk(world, frWalkChildren, nullptr);
    for (frObject* c = walk.Next(); c; c = walk.Next())
      if (c->Ops()->GetUpObj(c) == world) names.push_back(c->GetClass()->className.get());
    return names;
  };
  for (UINT32 command : {40250u}) {
    SCOPED_TRACE(command);
    builder->undoHistory->Clear();
    const std::vector<std::string> before = children();
    ASSERT_TRUE(doc->DoCommand(command));
    std::vector<std::string> after = children();
    ASSERT_EQ(after.size(), before.size() + 1) << ::testing::PrintToString(after);
    EXPECT_EQ(after.back(), "auLight");
    EXPECT_EQ(builder->undoHistory->undoStack.Count(), 1);
    ASSERT_TRUE(doc->DoCommand(40010));
    EXPECT_EQ(children(), before);
  }
}

// --- Files

struct Exported {
  std::string path;
  frObject* root = nullptr;
  INT32 walk = -1;
  spClass* cls = nullptr;
  INT32 option = -1;
  UINT32 type = 0;
};
std::vector<Exported>& Exports() {
  static std::vector<Exported> exports;
  return exports;
}
UINT32 g_asked = 0;

INT32 RecordWrite(ModelExporter* self) {
  Exported e;
  e.path = self->fileName;
  e.root = self->root;
  e.walk = self->iterationKind;
  e.cls = self->objectClass;
  e.option = self->coordinateFlag;
  e.type = g_asked;
  Exports().push_back(e);
  return 1;
}

ModelExporter* RecordingTranslator(UINT32 type) {
  BuilderApp* app = BuilderApp::Current();
  g_asked = type;
  return ModelExporter::New(app->GetHost(), sizeof(ModelExporter), ModelExporter::MakeMethods(RecordWrite));
}

struct Dialog {
  std::string typed;             // the name the user types; empty: Cancel
  std::string offeredExtension;  // what the dialog offered
  std::vector<UINT32> types;
  std::string title;
};
Dialog& TheDialog() {
  static Dialog dialog;
  return dialog;
}

BOOL SaveAnswer(INT32 count, const UINT32* types, const CHAR* title, const CHAR*, const CHAR* extension,
                spStdFileResult* result) {
  Dialog& d = TheDialog();
  d.offeredExtension = extension ? extension : "";
  d.types.assign(types, types + count);
  d.title = title;
  if (d.typed.empty()) return FALSE;
  std::snprintf(result->path, sizeof result->path, "%s", d.typed.c_str());
  return TRUE;
}

BOOL OpenAnswer(INT32 count, const UINT32* types, const CHAR* title, spStdFileResult* result) {
  return SaveAnswer(count, types, title, nullptr, nullptr, result);
}

std::string TypeText(UINT32 t) { return std::string(reinterpret_cast<const char*>(&t), 4).c_str(); }

TEST_F(ModelDocumentTest, ExportGeometryHandsTheTranslatorTheModelAndRemembersTheType) {
  ModelFileDialogs saved = ModelDialogs();
  ModelTranslatorFn savedTranslator = ModelTranslator();
  ModelDialogs() = ModelFileDialogs{OpenAnswer, SaveAnswer};
  ModelTranslator() = RecordingTranslator;
  ModelExportType() = FourCC(".dxf");
  struct Case {
    const char* typed;
    BOOL java;
    const char* offered;  // the dialog's default extension
    const char* written;  // the translator's type, "" for none
  };
  const Case kCases[] = {
      {"K:\\a.lwo", FALSE, "dxf", ".lwo"},
      {"K:\\b.txt", FALSE, "lwo", ".lwo"},  // another extension keeps the type
      {"K:\\c.DXF", FALSE, "lwo", ".dxf"},
      {"K:\\d.qvb", FALSE, "dxf", ""},  // no Java export: nothing written
      {"K:\\e.dxf", FALSE, "dxf", ".dxf"},
      {"K:\\f.mdl", FALSE, "dxf", ""},  // the model's own writer, no translator
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    app->javaAvailable = c.java;
    Exports().clear();
    TheDialog().typed = c.typed;
    ASSERT_TRUE(doc->DoCommand(40141));
    EXPECT_EQ(TheDialog().offeredExtension, c.offered);
    EXPECT_EQ(TheDialog().title, "Export File As");
    EXPECT_EQ(TheDialog().types.size(), 3u);
    if (!c.written[0]) {
      EXPECT_TRUE(Exports().empty());
      continue;
    }
    ASSERT_EQ(Exports().size(), 1u);
    const Exported& e = Exports()[0];
    EXPECT_EQ(e.path, c.typed);
    EXPECT_EQ(e.root, static_cast<frObject*>(world));
    EXPECT_EQ(e.walk, 5);
    EXPECT_EQ(e.cls, auPolyClass());
    EXPECT_EQ(e.option, 0);
    EXPECT_EQ(TypeText(e.type), c.written);
  }
  // The ".mdl" export is the model file itself.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "f.mdl"));
  // Cancelled: nothing.
  Exports().clear();
  TheDialog().typed.clear();
  EXPECT_TRUE(doc->DoCommand(40141));
  EXPECT_TRUE(Exports().empty());
  app->javaAvailable = FALSE;
  ModelDialogs() = saved;
  ModelTranslator() = savedTranslator;
}

std::vector<std::string>& Reads() {
  static std::vector<std::string> reads;
  return reads;
}

TEST_F(ModelDocumentTest, TheSkeletonImportChoosesItsReaderByTheFirstLine) {
  ModelFileDialogs saved = ModelDialogs();
  ModelDialogs() = ModelFileDialogs{OpenAnswer, SaveAnswer};
  frBuilderAccess recording = FrameBuilderAccess();
  static INT32 bvhJoint = 0, acclaimBone = 0;
  recording.ReadBvh = [](trStruct*) {
    Reads().push_back("ReadBvh");
    return reinterpret_cast<BvhJoint*>(&bvhJoint);
  };
  recording.BvhBindTree = [](BvhJoint*, auGeometry*, auBehavior*, UINT32) { Reads().push_back("BvhBind"); };
  recording.BvhFreeTree = [](BvhJoint*) { Reads().push_back("BvhFree"); };
  recording.ReadAcclaimSkeleton = [](trStruct*) {
    Reads().push_back("ReadAcclaim");
    return reinterpret_cast<AcclaimBone*>(&acclaimBone);
  };
  recording.AcclaimBindTree = [](AcclaimBone*, auGeometry*, auBehavior*, UINT32) {
    Reads().push_back("AcclaimBind");
  };
  recording.AcclaimFreeTree = [](AcclaimBone*) { Reads().push_back("AcclaimFree"); };
  const frBuilderAccess* previous = SetFrameBuilderAccess(&recording);
  const std::filesystem::path data = std::filesystem::path(KEMRA_REVURIZ_TESTS) / "data" / "behavior";
  std::filesystem::copy_file(data / "chain.bvh", dir_ / "chain.bvh");
  std::filesystem::copy_file(data / "chain.asf", dir_ / "chain.asf");
  std::ofstream(dir_ / "notes.txt") << "A plain text file\nHIERARCHY\n";
  struct Case {
    const char* file;
    std::vector<std::string> reads;
  };
  const Case kCases[] = {
      {"K:\\chain.bvh", {"ReadBvh", "BvhBind", "BvhFree"}},
      {"K:\\chain.asf", {"ReadAcclaim", "AcclaimBind", "AcclaimFree"}},
      {"K:\\notes.txt", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    Reads().clear();
    TheDialog().typed = c.file;
    EXPECT_TRUE(doc->DoCommand(40130));
    EXPECT_EQ(Reads(), c.reads);
    EXPECT_EQ(TheDialog().title, "Select a Biovision file");
    ASSERT_EQ(TheDialog().types.size(), 3u);
    EXPECT_EQ(TypeText(TheDialog().types[0]), ".bvh");
    EXPECT_EQ(TypeText(TheDialog().types[1]), ".asf");
  }
  EXPECT_EQ(builder->undoHistory->undoStack.Count(), 0);
  SetFrameBuilderAccess(previous);
  ModelDialogs() = saved;
}

}  // namespace
