// A material whose pictures moved, read as the tool reads a model file: a
// mesh with a material of the numbered pictures brick001.bmp … brick003.bmp
// is saved in K:\proj with its pictures in K:\proj\pics; the file then
// moves to K:\moved and the pictures to K:\art, so that neither the
// pictures' place relative to the file, nor a "Materials" folder beside it,
// nor their old place holds them. Reading the file asks through the Locate
// File prompt (dialog 209, shown for a person as a PNG); Find is clicked and
// the open-file dialog answered with brick001.bmp typed into its name field,
// as a user would: the material reads the whole sequence from there as a
// chain of three maps. The map taken out of it (as the Materials window's
// Delete does) comes back with Edit > Undo chosen from the menu bar, at its
// place, and leaves again with Edit > Redo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "core/texture/rnTexMap.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/auPoly.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WindowTree.h"
#include "revuriz/LocateFileDialog.h"
#include "revuriz/RevurizScreens.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tests/support/FileDialogDriver.h"

namespace {

// One triangle.
constexpr const char* kLocateMeshFile =
    "File Geometry\r\n{\r\n\tfileVersion 202;\r\n\tversion { 5, 0 } ;\r\n\tauthor \"test\";\r\n"
    "\tcopyright \"\";\r\n};\r\n"
    "auPoly Wall\r\n{\r\n\tClass { \"auPoly\", \"Poly\" } ;\r\n\tProperties { } ;\r\n"
    "\tProperties { hPolys, { 1, 0, 3, 6 }, hRelVerts, { 3, 0, 0, 0, 1, 0, 0, 0, 1, 0 } } ;\r\n};\r\n";

// The brick colour of each frame of the sequence (0xRRGGBB), at pixel
// (2, 2) of frame 1 and 2 and (2, 5) of frame 3 (its courses lie lower).
struct LocateFrame {
  INT32 x, y;
  UINT32 brick;
};
constexpr LocateFrame kLocateFrames[] = {{2, 2, 0xA0402A}, {2, 6, 0xC87830}, {2, 10, 0x6A3A28}};

class MaterialLocateRoadTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->undoHistory->Clear();
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    platform::ClearFileDialogs();
    EndLocateBatch();
    previousAccess_ = GetBuilderAppAccess();
    InstallBuilderAppAccess();
    frame = app->GetMainWindow();
    ASSERT_NE(GetMenu(frame), 0u);
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
  }
  void TearDown() override {
    if (mesh) mesh->Ops()->HDispose(mesh);
    builder->undoHistory->Clear();
    SetBuilderAppAccess(previousAccess_);
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }

  // The pixel (x, y) of map i of the material, 0xRRGGBB.
  static UINT32 Pixel(auMaterial* m, INT32 i, INT32 x, INT32 y) {
    rnTexMap* map = m->MatOps()->GetTexMap(m, i);
    const auto* row = static_cast<const UINT8*>(map->Ops()->GetDataPtr(map)) + y * map->txRowBytes;
    UINT32 p = 0;
    std::memcpy(&p, row + 4 * x, 4);
    return p & 0xFFFFFF;
  }
  void Picture(const std::string& name) {
    EXPECT_TRUE(WriteWindowPng(frame, (dir_ / name).string()));
    if (const char* folder = std::getenv("KEMRA_TEST_PICTURES"))
      WriteWindowPng(frame, (std::filesystem::path(folder) / name).string());
  }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  frObject* mesh = nullptr;
  const blAppAccess* previousAccess_ = nullptr;
};

TEST_F(MaterialLocateRoadTest, AMovedPictureIsFoundThroughLocateFileAndTheMapEditIsUndoneFromTheMenuBar) {
  namespace fs = std::filesystem;
  // The mesh and its material of brick001.bmp, saved beside its pictures.
  fs::create_directories(dir_ / "proj" / "pics");
  for (const char* name : {"brick001.bmp", "brick002.bmp", "brick003.bmp"})
    fs::copy_file(fs::path(KEMRA_TEST_DATA) / "mesh" / name, dir_ / "proj" / "pics" / name);
  std::ofstream(dir_ / "proj" / "wall.mdl", std::ios::binary) << kLocateMeshFile;
  {
    frObject* made = ReadGeometryFile("K:\\proj\\wall.mdl");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(auPoly::IsPoly(made));
    auto* poly = static_cast<auPoly*>(made);
    auto* material = static_cast<auMaterial*>(
        auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, PoolOf(poly), nullptr));
    ASSERT_NE(material, nullptr);
    material->Ops()->SetName(material, "Bricks");
    ASSERT_NE(material->MatOps()->LoadTexture(material, "K:\\proj\\pics\\brick001.bmp", FALSE), nullptr);
    poly->GeoOps()->SetMaterial(poly, material);
    WriteArgs wr{nullptr, 0, 0};
    EXPECT_TRUE(poly->Ops()->WriteFile(poly, "K:\\proj\\scene.mdl", &wr));
    // Both go: the read below finds no material of the name in the pool.
    poly->Ops()->HDispose(poly);
    material->Ops()->HDispose(material);
  }
  // The file and its pictures move apart.
  fs::create_directories(dir_ / "moved");
  fs::rename(dir_ / "proj" / "scene.mdl", dir_ / "moved" / "scene.mdl");
  fs::rename(dir_ / "proj" / "pics", dir_ / "art");

  // Find clicked on the prompt (its picture saved while it is open), the
  // file typed into the open-file dialog and OK clicked.
  std::string message;
  frDialogAnswer locate{kLocateFileDialogId, kLocateFindItem};
  locate.whileOpen = [&](frDialog* dialog) {
    CHAR text[512] = "";
    if (frWindow* item = dialog->FindChild(kLocateMessageItem)) item->GetText(text, sizeof text);
    message = text;
    EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "material_locate", "locate_file"));
  };
  QueueFrameworkDialogAnswer(locate);
  platform::QueueFileDialogAnswer({false, "", [](HWND d) {
                                     FileDialogType(d, "K:\\art\\brick001.bmp");
                                     FileDialogClick(d, IDOK);
                                   }});
  mesh = ReadGeometryFile("K:\\moved\\scene.mdl");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].result, kLocateFound);
  EXPECT_EQ(message, "Can't find material\r\nK:\\proj\\pics\\brick001.bmp");
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);

  auMaterial* material =
      static_cast<auGeometry*>(mesh)->GeoOps()->GetMaterial(static_cast<auGeometry*>(mesh));
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 3);
  for (INT32 i = 0; i < 3; ++i)
    EXPECT_EQ(Pixel(material, i, kLocateFrames[i].x, kLocateFrames[i].y), kLocateFrames[i].brick)
        << "map " << i;

  // The second map taken out as the Materials window's Delete does; Edit >
  // Undo and Edit > Redo from the menu bar.
  app->SetCurrentObject(mesh);
  ASSERT_NE(app->ShowInBrowser(mesh, 0), nullptr);
  rnTexMap* second = material->MatOps()->GetTexMap(material, 1);
  material->Ops()->SetDirtyFlag(material, FALSE);
  builder->undoHistory->Clear();
  material->Ops()->UIClearPart(material, 1, 1);
  DrainMessages();
  ASSERT_EQ(UndoSteps(), 1);
  EXPECT_EQ(material->MatOps()->GetNumMaps(material), 2);
  EXPECT_TRUE(material->IsDirty());

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40010));
  EXPECT_EQ(UndoSteps(), 0);
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 3);
  EXPECT_EQ(material->MatOps()->GetTexMap(material, 1), second);
  EXPECT_FALSE(material->IsDirty());
  Picture("material-map-back.png");

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", 40011));
  EXPECT_EQ(material->MatOps()->GetNumMaps(material), 2);
  EXPECT_TRUE(material->IsDirty());
}

}  // namespace
