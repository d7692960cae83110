// The world model's units reached from the tool as a user reaches them, in
// a new project's World (a DigiModel in the main package's chunk) with its
// model document and the view window of its camera open: a bone dragged
// from the model document and dropped on a mesh drawn in the view moves
// under the mesh as one undo step (the pane finds the mesh through its
// render device and hands the drop to the model); the Polygon Reduction
// panel's Reduce button thins the mesh's selected vertices down to the
// threshold as one step; Render > Decal chosen from the menu bar makes the
// decal tool current, and Return in the view transfers the painted view
// into the mesh's map. Edit > Undo chosen from the menu bar takes each
// back. The application's answers to the world model (the digitizer on
// recorded poses, the model's viewer) are checked on the same tool.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/undo/UndoHistory.h"
#include "builder/blDoc.h"
#include "builder/blFile.h"
#include "builder/blMaterialIndex.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/spClassTable.h"
#include "core/math/fxMat4.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnInfoBuffer.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Poly.h"
#include "core/scene/world/Camera.h"
#include "frame/DigiAccess.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/auPoly.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "frame/frSelect.h"
#include "framework/frOsButton.h"
#include "framework/frRealEdit.h"
#include "framework/frText.h"
#include "framework/frToolButton.h"
#include "platform/LowMemory.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/PlaySound.h"
#include "revuriz/DigiAppAccess.h"
#include "revuriz/model/PolygonReductionPanel.h"
#include "revuriz/model/ViewWindow.h"
#include "revuriz/project/ProjectPanel.h"
#include "revuriz/tools/DecalTool.h"
#include "revuriz/tools/ToolState.h"
#include "support/CameraSoftDevice.h"
#include "support/InjectedClicks.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/MenuBarChoice.h"
#include "tools/ContentPackage.h"

namespace {

constexpr UINT32 kCmdUndo = 40010;
constexpr UINT32 kCmdDecal = 40486;

class UnitRoadsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    builder = AsBuilderHost(host);
    ASSERT_NE(builder, nullptr);
    builder->Ops()->LoadScriptTypes(builder, builder->pool);
    frame = app->GetMainWindow();
    ShowWindow(frame, SW_SHOW);
    DrainMessages();
    // A new project: its main package holds the World.
    doc = app->OpenProject("K:\\roads.bld", FALSE);
    ASSERT_NE(doc, nullptr);
    world_ = doc->DocOps()->FindObjectName(doc, nullptr, "World");
    ASSERT_NE(world_, nullptr);
    ASSERT_NE(world_->BlOps()->LoadChunk(world_), nullptr);
    world = DigiModel::Of(world_->BlOps()->GetAuObject(world_));
    ASSERT_NE(world, nullptr);
    builder->undoHistory->Clear();
  }
  void TearDown() override {
    builder->undoHistory->Clear();
    if (world_) world_->BlOps()->UnloadChunk(world_);
    if (ProjectPanel* p = FindProjectPanel(app)) {
      if (blDoc* d = p->GetDocument()) {
        d->Ops()->SetDirtyFlag(d, FALSE);
        d->needsWebSave = FALSE;
      }
      p->CloseProject();
    }
    BuilderAppFixture::TearDown();
  }

  // A unit of the class under parent in the World's pool.
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent, const CHAR* name) {
    spClassTable* classes = builder->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, parent, PoolOf(world), nullptr);
    EXPECT_NE(unit, nullptr) << cls;
    if (unit) unit->Ops()->SetName(unit, name);
    return static_cast<T*>(unit);
  }
  // The World's document and the view window of its camera, the pane
  // drawing through its software device.
  void OpenViews() {
    document = app->OpenModelDocument(world);
    ASSERT_NE(document, nullptr);
    camera = static_cast<auRnView*>(GetAuUnitOps().FindUnitBelow(world, auKindCamera));
    ASSERT_NE(camera, nullptr);
    auto* view = static_cast<ViewWindow*>(app->OpenViewWindow(camera));
    ASSERT_NE(view, nullptr);
    pane = view->pane;
    const frRect local = pane->GetLocalRect();
    width = local.right;
    height = local.bottom;
    // The pane's own device, of the view's size, without the model links,
    // axes and vertices.
    device = pane->device;
    ASSERT_NE(device, nullptr);
    for (INT32 flag : {rlFlags_SHOW_MDLINKS, rlFlags_SHOW_AXIS, rlFlags_SHOW_VERTS})
      device->Ops()->SetRenderFlag(device, flag, FALSE);
    DrainMessages();
  }
  // The camera draws the model into the pane's device, as the pane paints.
  void Draw() {
    const INT32 bounds[4] = {0, 0, width, height};
    camera->ViewOps()->RenderView(camera, nullptr, pane, bounds);
  }
  // A screen point of the window's client area.
  static POINT ScreenPoint(frWindow* w, INT32 x, INT32 y) {
    const frRect r = w->GetScreenRect();
    return POINT{r.left + x, r.top + y};
  }
  void Mouse(UINT32 message, POINT at, UINT32 keys) {
    platform::InjectMouse(message, at.x, at.y, keys);
    DrainMessages();
  }
  frObject* Parent(frObject* o) { return o->Ops()->GetUpObj(o); }

  BuilderHost* builder = nullptr;
  HWND frame = 0;
  blDoc* doc = nullptr;
  blObject* world_ = nullptr;
  DigiModel* world = nullptr;
  frWindow* document = nullptr;
  auRnView* camera = nullptr;
  ViewPane* pane = nullptr;
  rnRender* device = nullptr;
  INT32 width = 0, height = 0;
};

// A bone under a group, dragged from the model document onto the mesh
// the view draws about its centre (the mesh in Object edit, as a bone
// dropped on a mesh asks): the pane's hit test finds the mesh, and the drop
// binds the bone below the mesh as one undo step; Edit > Undo from the
// menu bar puts it back under the group. The drop point lies off the
// ground plane's horizon, which crosses the centre.
TEST_F(UnitRoadsTest, ABoneDroppedOnAMeshInTheViewIsOneStepThatEditUndoTakesBack) {
  auGeometry* mesh = NewUnit("auPoly", world, "Hull");
  ContentMakeBox(static_cast<Poly*>(mesh->GetMdGeom()), 1500.0f);
  const fxMat4 ahead{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3000};
  mesh->GeoOps()->SetRelMatrix(mesh, &ahead);
  mesh->GeoOps()->SetEditLevel(mesh, geoObjectEdit);
  auGeometry* rig = NewUnit("auGeometry", world, "Rig");
  auGeometry* bone = NewUnit("auLink", rig, "Bone");
  ASSERT_NO_FATAL_FAILURE(OpenViews());
  Draw();
  const INT32 x = width / 2, y = height / 2 + 20;
  ASSERT_EQ(pane->HitTest(x, y), mesh);
  EXPECT_EQ(pane->HitTest(1, 1), nullptr);
  builder->undoHistory->Clear();

  auto* payload = platform::LowNew<PtrList>();  // a drag's payload lies in the low heap
  payload->Append(bone);
  Mouse(WM_LBUTTONDOWN, ScreenPoint(document, 20, 20), MK_LBUTTON);
  document->BeginDrag(payload);
  Mouse(WM_MOUSEMOVE, ScreenPoint(pane, x - 10, y - 10), MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, ScreenPoint(pane, x, y), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, ScreenPoint(pane, x, y), 0);
  payload->Clear();
  platform::LowDelete(payload);
  EXPECT_TRUE(mesh->Ops()->IsAncestorOf(mesh, bone));
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_TRUE(BoxTexts().empty());

  document->Activate();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kCmdUndo));
  EXPECT_EQ(Parent(bone), rig);
  EXPECT_FALSE(mesh->Ops()->IsAncestorOf(mesh, bone));
  EXPECT_EQ(UndoSteps(), 0);
}

// A drop on no unit records nothing and moves nothing.
TEST_F(UnitRoadsTest, ADropBesideEveryUnitRecordsNothing) {
  auGeometry* mesh = NewUnit("auPoly", world, "Hull");
  ContentMakeBox(static_cast<Poly*>(mesh->GetMdGeom()), 1500.0f);
  const fxMat4 ahead{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3000};
  mesh->GeoOps()->SetRelMatrix(mesh, &ahead);
  auGeometry* rig = NewUnit("auGeometry", world, "Rig");
  auGeometry* bone = NewUnit("auLink", rig, "Bone");
  ASSERT_NO_FATAL_FAILURE(OpenViews());
  Draw();
  builder->undoHistory->Clear();

  auto* payload = platform::LowNew<PtrList>();  // a drag's payload lies in the low heap
  payload->Append(bone);
  Mouse(WM_LBUTTONDOWN, ScreenPoint(document, 20, 20), MK_LBUTTON);
  document->BeginDrag(payload);
  Mouse(WM_MOUSEMOVE, ScreenPoint(pane, 4, 4), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, ScreenPoint(pane, 4, 4), 0);
  payload->Clear();
  platform::LowDelete(payload);
  EXPECT_EQ(Parent(bone), rig);
  EXPECT_EQ(UndoSteps(), 0);
}

// A flat 5 x 5 grid (vertex y * 5 + x at (100 x, 100 y, 0)) of 32
// triangles.
class ReductionRoadTest : public UnitRoadsTest {
 protected:
  auPoly* Grid() {
    auto* mesh = NewUnit<auPoly>("auPoly", world, "Grid");
    Poly* poly = mesh->GetMdPoly();
    for (INT32 y = 0; y < 5; ++y)
      for (INT32 x = 0; x < 5; ++x) {
        const REAL v[3] = {100.0f * x, 100.0f * y, 0.0f};
        poly->hRelVerts = poly->hRelVerts->AddElem(v, nullptr);
      }
    for (INT32 y = 0; y < 4; ++y)
      for (INT32 x = 0; x < 4; ++x) {
        const INT32 a = y * 5 + x, b = a + 1, c = a + 5, d = a + 6;
        const INT32 first[3] = {3 * a, 3 * b, 3 * d}, second[3] = {3 * a, 3 * d, 3 * c};
        poly->hPolys = poly->hPolys->AddElem(first, nullptr);
        poly->hPolys = poly->hPolys->AddElem(second, nullptr);
      }
    mesh->MeshOps()->SetMapOnPolys(mesh, TRUE, 2);
    mesh->MeshOps()->UpdateVertShadeArray(mesh);
    return mesh;
  }
  // The nine inner vertices selected (after the views opened: a new ground
  // plane clears the selection).
  void SelectInner(auPoly* mesh) {
    for (INT32 y = 1; y < 4; ++y)
      for (INT32 x = 1; x < 4; ++x) world->ModelOps()->AddSelect(world, mesh, kPartVertex, y * 5 + x, 0);
  }
  static std::vector<REAL> Points(auPoly* mesh) {
    std::vector<REAL> out;
    for (INT32 i = 0; i < mesh->PolyOps()->GetNumVerts(mesh); ++i) {
      vertInfo v{i, {}, {}};
      mesh->PolyOps()->GetVertInfo(mesh, &v);
      out.insert(out.end(), {v.point[0], v.point[1], v.point[2]});
    }
    return out;
  }
  static std::string Text(frWindow* label) {
    CHAR text[64] = {};
    if (label) label->GetText(text, sizeof text);
    return text;
  }
  void ClickReduce(PolygonReductionPanel* panel) {
    const frRect r = panel->reduce->GetScreenRect();
    InjectClickAt(POINT{r.left, r.top}, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
  }
};

// The panel's threshold starts at the selected count times 0.75 (9 gives
// 6); Reduce removes vertices while the count before each removal is above
// it (9, 8, 7 and 6: four), one undo step that Edit > Undo from the menu bar
// takes back to every vertex where it was.
TEST_F(ReductionRoadTest, ReduceThinsTheSelectionAndEditUndoBringsBackEveryVertex) {
  auPoly* mesh = Grid();
  ASSERT_NO_FATAL_FAILURE(OpenViews());
  SelectInner(mesh);
  const std::vector<REAL> before = Points(mesh);
  const INT32 polys = mesh->PolyOps()->GetNumPolys(mesh);
  auto* panel = new PolygonReductionPanel(app->GetFrameWindow(), frRect{40, 40, 214, 440}, 0, world);
  DrainMessages();
  EXPECT_EQ(panel->threshold->GetValue(), 6.0f);
  EXPECT_EQ(Text(panel->objectName), "Grid");
  EXPECT_EQ(Text(panel->numVerts), "25");
  EXPECT_EQ(Text(panel->numSelVerts), "9");
  builder->undoHistory->Clear();

  ClickReduce(panel);
  EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), 21);
  EXPECT_EQ(mesh->PolyOps()->GetNumPolys(mesh), polys - 8);
  EXPECT_EQ(Text(panel->numVerts), "21");
  EXPECT_EQ(Text(panel->numSelVerts), "5");
  EXPECT_EQ(UndoSteps(), 1);

  document->Activate();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kCmdUndo));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(Points(mesh), before);
  EXPECT_EQ(mesh->PolyOps()->GetNumPolys(mesh), polys);
  panel->Destroy(1);
}

// A threshold at or above the mesh's vertex count only beeps and lowers
// the threshold to one below the selected count.
TEST_F(ReductionRoadTest, AThresholdAtTheVertexCountOnlyBeeps) {
  auPoly* mesh = Grid();
  ASSERT_NO_FATAL_FAILURE(OpenViews());
  SelectInner(mesh);
  auto* panel = new PolygonReductionPanel(app->GetFrameWindow(), frRect{40, 40, 214, 440}, 0, world);
  DrainMessages();
  panel->threshold->SetValue(25.0f);
  builder->undoHistory->Clear();
  platform::ClearSoundsPlayed();
  ClickReduce(panel);
  EXPECT_EQ(platform::SoundsPlayed().size(), 1u);
  EXPECT_EQ(panel->threshold->GetValue(), 8.0f);
  EXPECT_EQ(mesh->PolyOps()->GetNumVerts(mesh), 25);
  EXPECT_EQ(UndoSteps(), 0);
  panel->Destroy(1);
}

// The decal road: a mesh whose 8 x 8 map shows across the whole view
// (pixel (x, y) over texel (x / 8, y / 8)), the view painted in one colour
// under the decal's rectangle (16, 16)-(40, 40). Render > Decal from the
// menu bar makes the decal tool current; Return in the view transfers the
// rectangle into the map: texels 2 to 4 both ways take the colour, the
// others keep theirs; Edit > Undo from the menu bar brings the map back.
TEST_F(UnitRoadsTest, ReturnWithTheDecalToolTransfersThePaintedViewAndEditUndoRestoresTheMap) {
  app->BuildToolPalette();
  auGeometry* mesh = NewUnit("auPoly", world, "Canvas");
  auto* material = NewUnit<auMaterial>("auMaterial", nullptr, "Paint");
  ASSERT_NE(material->MatOps()->CreateMap(material, 3, 3, 4), nullptr);
  mesh->GeoOps()->SetMaterial(mesh, material);
  mesh->GetMdGeom()->objectId = 7;
  auto texels = [&] {
    auMaterial* m = mesh->GeoOps()->GetMaterial(mesh);
    rnTexMap* map = m->MatOps()->GetTexMap(m, 0);
    return static_cast<UINT32*>(map->Ops()->GetDataPtr(map));
  };
  for (INT32 t = 0; t < 64; ++t) texels()[t] = 0xFF000000u | static_cast<UINT32>(t);
  const std::vector<UINT32> original(texels(), texels() + 64);
  ASSERT_NO_FATAL_FAILURE(OpenViews());
  ASSERT_GE(width, 64);
  ASSERT_GE(height, 64);
  constexpr UINT32 kPaint = 0x00C08040;  // red C0, green 80, blue 40
  SoftRenderDevice* soft = SoftRenderDevice::Of(device);
  soft->renderStyle = mdMAT_UNUSED1;
  rnPort* port = soft->framePort;
  port->vtbl->LockPixels(port);
  rnInfoCell* cells = InfoCells<rnInfoCell>(&soft->infoBuffer);
  for (INT32 y = 0; y < 64; ++y)
    for (INT32 x = 0; x < 64; ++x) {
      cells[y * soft->infoBuffer.pitch + x].info = 7u << 20 | static_cast<UINT32>((y / 8) * 8 + x / 8);
      const bool painted = x >= 16 && x < 40 && y >= 16 && y < 40;
      auto* row = reinterpret_cast<UINT32*>(port->pixels.get() + y * port->rowBytes);
      row[x] = painted ? 0x64000000u | kPaint : 0xFF000000u;
    }
  port->vtbl->UnlockPixels(port);
  builder->undoHistory->Clear();

  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Render", kCmdDecal));
  frToolButton* button = app->FindToolButton(kCmdDecal);
  ASSERT_NE(button, nullptr);
  auto* decal = dynamic_cast<DecalTool*>(button->GetController());
  ASSERT_NE(decal, nullptr);
  ASSERT_EQ(app->GetToolController(kTagRenderPane), decal);
  decal->Place(frRect{16, 16, 40, 40});
  const POINT corner = ScreenPoint(pane, 0, 0);
  InjectClickAt(corner, 60, 60);
  InjectKeyStroke(VK_RETURN);
  app->PumpOnce();
  EXPECT_FALSE(decal->HasDecal());
  for (INT32 t = 0; t < 64; ++t) {
    const INT32 s = t % 8, r = t / 8;
    const bool under = s >= 2 && s <= 4 && r >= 2 && r <= 4;
    EXPECT_EQ(texels()[t], under ? (original[t] & 0xFF000000u) | kPaint : original[t]) << "texel " << t;
  }
  EXPECT_EQ(UndoSteps(), 1);

  document->Activate();
  ASSERT_TRUE(ChooseFromMenuBar(app, frame, "&Edit", kCmdUndo));
  EXPECT_EQ(UndoSteps(), 0);
  EXPECT_EQ(std::vector<UINT32>(texels(), texels() + 64), original);
}

// The application's answers to the world model: without a digitizer open a
// new World has no cursor; on recorded poses the digitizer opens, a new
// model gets the paint cursor as its last child and the cursor follows the
// poses; the model's viewer is its document, made current.
TEST_F(UnitRoadsTest, TheWorldModelAsksTheApplication) {
  const DigiAccess& access = GetDigiAccess();
  EXPECT_TRUE(access.HasApplication());
  EXPECT_FALSE(access.DigitizerOpen());
  auto* plain = NewUnit<DigiModel>("DigiModel", nullptr, "Plain");
  EXPECT_EQ(plain->GetCursor(), nullptr);

  const REAL poses[2][12] = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30},
                             {1, 0, 0, 0, 1, 0, 0, 0, 1, 40, 50, 60}};
  SetRecordedDigitizerPoses(&poses[0][0], 2);
  EXPECT_NE(app->SetDigitizer(TRUE), 0u);
  EXPECT_TRUE(access.DigitizerOpen());
  auto* traced = NewUnit<DigiModel>("DigiModel", nullptr, "Traced");
  auGeometry* cursor = traced->GetCursor();
  ASSERT_NE(cursor, nullptr);
  frObject* last = traced->Ops()->GetDownObj(traced);
  while (last && last->Ops()->GetRightObj(last)) last = last->Ops()->GetRightObj(last);
  EXPECT_EQ(last, cursor);
  std::vector<REAL> placed;
  for (INT32 i = 0; i < 3; ++i) {
    fxMat4 pose{};
    ASSERT_TRUE(access.ReadDigitizerPose(&pose));
    placed.push_back(pose.mX);
  }
  EXPECT_EQ(placed, (std::vector<REAL>{10, 40, 40}));
  app->SetDigitizer(FALSE);
  SetRecordedDigitizerPoses(nullptr, 0);
  EXPECT_FALSE(access.ReadDigitizerPose(nullptr));

  app->running = TRUE;  // the current object is kept while the loop runs
  world->Ops()->MakeViewer(world);
  EXPECT_NE(app->FindModelDocument(world), nullptr);
  EXPECT_EQ(app->currentObject, world);
  app->running = FALSE;
  for (DigiModel* m : {plain, traced}) m->Ops()->HDispose(m);
}

// Drops the model hands the application: a dropped file goes into the
// target's package through the project window (a sound becomes an item of
// the project, on which the model then does nothing), a file of a type the
// project does not know answers null; a material index naming no material
// of the project leaves the target as it was and records no step.
TEST_F(UnitRoadsTest, DroppedFilesAndMaterialIndicesReachTheProject) {
  namespace fs = std::filesystem;
  fs::copy_file(fs::path(KEMRA_TEST_DATA) / "revuriz" / "project" / "media" / "voice8k.wav",
                dir_ / "voice8k.wav");
  std::ofstream(dir_ / "notes.xyz") << "plain words\n";
  auGeometry* mesh = NewUnit("auPoly", world, "Hull");
  Pool* pool = PoolOf(world);
  auto record = [&](spClass* cls) { return static_cast<frObject*>(cls->vtbl->New(cls, pool)); };
  auto file = [&](const CHAR* path) {
    frObject* f = record(blFileClass());
    strHandle name = 0;
    StrTableOfPool(pool)->Ops()->Add(StrTableOfPool(pool), path, &name);
    static_cast<blFile*>(static_cast<spHandle*>(f))->filename = name;
    return f;
  };
  auto drop = [&](frObject* item) {
    PtrList list{};
    list.Append(item);
    frObject* answer = world->DigiOps()->DropOnGeometry(world, &list, mesh);
    list.Clear();
    return answer;
  };
  builder->undoHistory->Clear();

  EXPECT_EQ(drop(file("K:\\voice8k.wav")), mesh);
  EXPECT_NE(doc->DocOps()->FindObjectName(doc, nullptr, "voice8k"), nullptr);
  EXPECT_EQ(drop(file("K:\\notes.xyz")), nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unknown file type for K:\\notes.xyz"});

  builder->undoHistory->Clear();
  frObject* index = record(blMaterialIndexClass());
  auto* words = static_cast<blMaterialIndex*>(static_cast<spHandle*>(index));
  words->material = 0x7FFF;
  words->index = 3;
  EXPECT_EQ(GetDigiAccess().ItemIndex(index), 3);
  EXPECT_EQ(GetDigiAccess().LoadItemMaterial(index), nullptr);
  EXPECT_EQ(drop(index), mesh);
  EXPECT_EQ(mesh->GetMdGeom()->textureIndex, 0);
  EXPECT_EQ(mesh->GeoOps()->GetMaterial(mesh), nullptr);
  EXPECT_EQ(UndoSteps(), 0);
}

// The tool state's axis line as the model draws it: none while the state
// is inactive; along the constrained axis through the view matrix.
TEST_F(UnitRoadsTest, TheAxisLineFollowsTheToolState) {
  app->BuildToolPalette();
  ToolState* state = app->toolState;
  ASSERT_NE(state, nullptr);
  fxMat4 view = fxIdentityMat4;
  view.mZ = 100.0f;
  fxLine line{};
  state->active = FALSE;
  state->axis = 0;
  EXPECT_FALSE(GetDigiAccess().ToolAxisLine(&view, &line));
  state->active = TRUE;
  for (INT32 i = 0; i < 16; i += 5) state->transform[i] = 1.0f;
  ASSERT_TRUE(GetDigiAccess().ToolAxisLine(&view, &line));
  EXPECT_EQ((std::vector<REAL>{line.fromPt[0], line.fromPt[1], line.fromPt[2], line.toPt[0], line.toPt[1],
                               line.toPt[2], line.length}),
            (std::vector<REAL>{-1, 0, 100, 1, 0, 100, 2}));
  state->active = FALSE;
}

// A picture for the model's units is asked for through the host's open-file
// dialog with the title given and the picture files' filter; the chosen path
// comes back, a cancelled dialog answers none.
TEST_F(UnitRoadsTest, APictureIsChosenThroughTheOpenFileDialog) {
  std::ofstream(dir_ / "decal.bmp") << "BM";
  platform::ClearFileDialogs();
  platform::QueueFileDialogAnswer({true, "K:\\decal.bmp"});
  CHAR path[260] = "";
  EXPECT_TRUE(GetDigiAccess().ChoosePictureFile("Choose a bitmap file", path));
  EXPECT_STREQ(path, "K:\\decal.bmp");
  ASSERT_EQ(platform::FileDialogsShown().size(), 1u);
  EXPECT_EQ(platform::FileDialogsShown()[0].title, "Choose a bitmap file");
  ASSERT_FALSE(platform::FileDialogsShown()[0].filters.empty());
  EXPECT_EQ(platform::FileDialogsShown()[0].filters[0].second, "*.pic;*.pct;*.bmp;*.jpg;*.jpeg;*.tga");
  platform::QueueFileDialogAnswer({false, ""});
  EXPECT_FALSE(GetDigiAccess().ChoosePictureFile("Choose a bitmap file", path));
  platform::ClearFileDialogs();
}

}  // namespace
