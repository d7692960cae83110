// A poly unit's vertices loaded from another model file in the tool: the
// mesh read from a file, UILoadExternalVerts opens the tool's open-file
// dialog titled "Choose a model file" for .mdl and .dxf files, which is
// answered as a user would (the moved copy's name typed into its name
// field, OK clicked); the mesh takes the copy's positions as one undo step,
// and Edit > Undo chosen from the menu bar (the mesh shown in the Browser)
// puts them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auPoly.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/support/FileDialogDriver.h"

namespace {

// A geometry file of one quad whose four vertices are given.
std::string QuadFile(const std::string& name, const std::string& verts) {
  return "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
         "\tcopyright \"\";\r\n};\r\n"
         "auPoly " +
         name +
         "\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n\tProperties { } ;\r\n"
         "\tProperties { hPolys, { 2, 0, 3, 6, 0, 6, 9 }, hRelVerts, { 4, " +
         verts + " } } ;\r\n};\r\n";
}

class PolyLoadVertsRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    platform::ClearFileDialogs();
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    if (mesh) mesh->Ops()->HDispose(mesh);
    builder->undoHistory->Clear();
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }
  std::vector<REAL> Verts() const {
    uArray* verts = static_cast<auPoly*>(mesh)->GetMdPoly()->hRelVerts;
    const auto* p = static_cast<const REAL*>(uArray::GetElemPtr(verts, 0));
    return std::vector<REAL>(p, p + 3 * verts->numElems);
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  frObject* mesh = nullptr;
};

TEST_F(PolyLoadVertsRoadTest, TheChosenModelsVerticesComeInAndEditUndoPutsThemBack) {
  std::ofstream(dir_ / "quad.mdl", std::ios::binary)
      << QuadFile("Quad", "0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0");
  std::ofstream(dir_ / "bent.mdl", std::ios::binary)
      << QuadFile("Bent", "0, 0, 1, 2, 0, 1, 2, 2, 3, 0, 2, 3");
  mesh = ReadGeometryFile("K:\\quad.mdl");
  ASSERT_NE(mesh, nullptr);
  ASSERT_TRUE(auPoly::IsPoly(mesh));
  const std::vector<REAL> before = Verts();
  app->SetCurrentObject(mesh);
  ASSERT_NE(app->ShowInBrowser(mesh, 0), nullptr);
  builder->undoHistory->Clear();

  platform::QueueFileDialogAnswer({false, "", [](HWND d) {
                                     FileDialogType(d, "K:\\bent.mdl");
                                     FileDialogClick(d, IDOK);
                                   }});
  auto* poly = static_cast<auPoly*>(mesh);
  poly->MeshOps()->UILoadExternalVerts(poly);
  DrainMessages();

  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  const platform::FileDialogShown& shown = platform::FileDialogsShown()[0];
  EXPECT_EQ(shown.title, "Choose a model file");
  std::string patterns;
  for (const auto& filter : shown.filters) patterns += filter.second + ";";
  EXPECT_NE(patterns.find("*.mdl"), std::string::npos) << patterns;
  EXPECT_NE(patterns.find("*.dxf"), std::string::npos) << patterns;
  EXPECT_EQ(Verts(), (std::vector<REAL>{0, 0, 1, 2, 0, 1, 2, 2, 3, 0, 2, 3}));

  ASSERT_EQ(UndoSteps(), 1);

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40010));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(Verts(), before);
}

}  // namespace
