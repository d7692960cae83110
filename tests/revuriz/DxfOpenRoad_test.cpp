// A DXF model of another program opened into a project as a user opens
// one: the test project (a copy of tests/data/revuriz/project) is opened
// with File > Open... from the menu bar (which opens projects), then
// PinkEggFromLW.dxf (Debian's assimp test models) is opened with the running
// tool, as the desktop hands it a document. The application's OpenFile
// gives it to the project panel, whose add imports it into the first
// package's "Geometry" model: one poly unit for its one layer, its 288
// faces as 576 triangles, as one undo step, and its model document opens.
// There Export Geometry ("Export File As") writes the model as DXF, which
// ezdxf reads as 576 3DFACE entities on the layer "0". Edit > Undo takes
// the import back out. The frame with the panel is written as dxf-open.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blGeometry.h"
#include "builder/blPackage.h"
#include "core/kernel/spStdFile.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WindowTree.h"
#include "revuriz/RevurizScreens.h"
#include "revuriz/model/DigiModelDocument.h"
#include "revuriz/model/ModelCommands.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/support/FileDialogDriver.h"

namespace {

namespace fs = std::filesystem;

constexpr UINT32 kOpenCommand = 40002;
constexpr UINT32 kUndoCommand = 40010;
constexpr UINT32 kExportGeometryCommand = 40141;

// The save dialog's answer: the path typed.
BOOL SaveExport(INT32, const UINT32*, const CHAR*, const CHAR*, const CHAR*, spStdFileResult* result) {
  std::snprintf(result->path, sizeof result->path, "%s", "K:\\inbox\\egg-out.dxf");
  return TRUE;
}
BOOL NoOpen(INT32, const UINT32*, const CHAR*, spStdFileResult*) { return FALSE; }

class DxfOpenRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    fs::copy(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project", dir_ / "project",
             fs::copy_options::recursive);
    fs::create_directories(dir_ / "inbox");
    fs::copy_file("/usr/share/assimp/models/DXF/PinkEggFromLW.dxf", dir_ / "inbox" / "PinkEggFromLW.dxf");
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    if (ProjectPanel* panel = FindProjectPanel(app)) {
      // Closed unsaved: the copy is thrown away with the folder.
      if (blDoc* doc = panel->GetDocument()) {
        doc->Ops()->SetDirtyFlag(doc, FALSE);
        doc->needsWebSave = FALSE;
      }
      panel->CloseProject();
    }
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }

  // File > Open... with the path typed into the dialog and OK clicked.
  void OpenFromMenu(const std::string& path) {
    platform::QueueFileDialogAnswer({false, "", [path](HWND d) {
                                       FileDialogType(d, path.c_str());
                                       FileDialogClick(d, IDOK);
                                     }});
    ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&File", kOpenCommand));
  }
  // The command line handed over as a second start of the tool hands it.
  void HandOver(const std::string& line) {
    COPYDATASTRUCT data{};
    data.dwData = 1;
    data.cbData = static_cast<UINT32>(line.size() + 1);
    data.lpData = const_cast<char*>(line.c_str());
    SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }
  // The poly units of the package's "Geometry" model.
  static std::vector<auPoly*> Meshes(blPackage* package) {
    std::vector<auPoly*> out;
    Pool* pool = package->BlOps()->LoadChunk(package);
    if (auModel* model = pool ? blGeometry::GetGeometryModel(pool) : nullptr)
      for (frObject* o = model->Ops()->GetDownObj(model); o; o = o->Ops()->GetRightObj(o))
        if (auPoly::IsPoly(o)) out.push_back(static_cast<auPoly*>(o));
    package->BlOps()->UnloadChunk(package);
    return out;
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
};

TEST_F(DxfOpenRoadTest, AnOpenedDxfModelIsImportedAsOneUndoStepAndEditUndoTakesItOut) {
  OpenFromMenu("K:\\project\\game.bld");
  blDoc* project = app->GetProject();
  ASSERT_NE(project, nullptr);
  ProjectPanel* panel = FindProjectPanel(app);
  ASSERT_NE(panel, nullptr);
  blPackage* main = project->DocOps()->GetFirstPackage(project);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(Meshes(main).empty());
  builder->undoHistory->Clear();

  HandOver("K:\\inbox\\PinkEggFromLW.dxf");
  std::vector<auPoly*> meshes = Meshes(main);
  ASSERT_EQ(meshes.size(), 1u);
  CHAR name[blNameSize] = "";
  meshes[0]->Ops()->GetName(meshes[0], name);
  EXPECT_STREQ(name, "0");  // the file's one layer
  EXPECT_EQ(meshes[0]->PolyOps()->GetNumPolys(meshes[0]), 576);
  EXPECT_EQ(meshes[0]->PolyOps()->GetNumVerts(meshes[0]), 266);
  EXPECT_EQ(UndoSteps(), 1);

  // The model document the import opened exports the model as DXF.
  auto* modelDoc = static_cast<DigiModelDocument*>(app->FindModelDocument(nullptr));
  ASSERT_NE(modelDoc, nullptr);
  const ModelFileDialogs savedDialogs = ModelDialogs();
  ModelDialogs() = ModelFileDialogs{NoOpen, SaveExport};
  ModelExportType() = FourCC(".dxf");
  EXPECT_TRUE(modelDoc->DoCommand(kExportGeometryCommand));
  ModelDialogs() = savedDialogs;
  const std::string count =
      "/usr/bin/python3 -c \"import ezdxf, sys; m = ezdxf.readfile(sys.argv[1]).modelspace(); "
      "print(len(m.query('3DFACE[layer==\\\"0\\\"]')))\" '" +
      (dir_ / "inbox" / "egg-out.dxf").string() + "'";
  std::string read;
  if (FILE* p = popen(count.c_str(), "r")) {
    char line[64] = "";
    if (std::fgets(line, sizeof line, p)) read = line;
    pclose(p);
  }
  EXPECT_EQ(read, "576\n");

  EXPECT_TRUE(WriteWindowPng(frame, (dir_ / "dxf-open.png").string()));
  if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
    WriteWindowPng(frame, (fs::path(folder) / "dxf-open.png").string());

  // The user clicks into the project panel, then chooses Edit > Undo.
  const HWND panelWindow = panel->platformWindow->window;
  RECT place{};
  GetWindowRect(panelWindow, &place);
  InjectClickAt(POINT{place.left, place.top}, (place.right - place.left) / 2, (place.bottom - place.top) / 2);
  for (int i = 0; i < 2; ++i) app->PumpOnce();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kUndoCommand));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_TRUE(Meshes(main).empty());
}

}  // namespace
