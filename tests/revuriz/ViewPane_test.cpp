// The 3D view window's pane over a new project's World: the orientations
// of the keys and the menu (one table, "&Front" turning 180 degrees where F
// sets the identity), Fit to Window (hidden objects alone fit the whole
// model, a camera's fit is one undo step and a plain view's none, a view
// without size or a camera without scale is left alone), the hit test's
// nine probes in order, the drop matrix and a drop placing a proxy, saving
// by extension (pictures read back by ImageMagick, ".JPEG" 24-bit, ".DXF"
// through the DXF writer with the model, ".txt" nothing, ".psd" and ".tif"
// refused) and a movie made by ffmpeg behind the view.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "builder/ModelExporter.h"
#include "builder/blObject.h"
#include "core/kernel/PtrList.h"
#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/render/rnRender.h"
#include "core/scene/meshes/Poly.h"
#include "frame/DigiModel.h"
#include "frame/auClassOps.h"
#include "frame/auPoly.h"
#include "frame/auProxy.h"
#include "frame/auRnView.h"
#include "frame/auUnitOps.h"
#include "frame/frSelect.h"
#include "framework/frMenuItem.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Menus.h"
#include "revuriz/model/ViewWindow.h"
#include "support/InjectedClicks.h"
#include "support/PngReader.h"
#include "support/TestPictures.h"
#include "tests/revuriz/ViewPaneFixture.h"
#include "tools/ContentPackage.h"

namespace {

fxMat4 Turned(void (*turn)(fxMat4&, REAL), REAL degrees) {
  fxMat4 m = fxIdentityMat4;
  if (turn) turn(m, degrees);
  return m;
}

class ViewPaneTest : public ViewPaneFixture {
 protected:
  void TearDown() override {
    SetModelExporterFactory(nullptr);
    ViewPaneFixture::TearDown();
  }
};

// ImageMagick's reading of a picture file as 8-bit RGB, row after row;
// empty when it cannot read it.
std::vector<UINT8> MagickRgb(const std::filesystem::path& file, INT32 w, INT32 h) {
  const std::filesystem::path raw = file.string() + ".rgb";
  const std::string convert =
      "convert '" + file.string() + "' -depth 8 rgb:'" + raw.string() + "' 2>/dev/null";
  if (std::system(convert.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  std::vector<UINT8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != static_cast<size_t>(w) * h * 3) return {};
  return bytes;
}

// A JPEG file's sample precision and component count, from its first
// start-of-frame marker; {0, 0} when there is none.
std::pair<INT32, INT32> JpegSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<UINT8> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 2; i + 9 < b.size();) {
    if (b[i] != 0xFF) return {0, 0};
    const UINT8 marker = b[i + 1];
    const size_t length = static_cast<size_t>(b[i + 2]) << 8 | b[i + 3];
    if (marker >= 0xC0 && marker <= 0xC3) return {b[i + 4], b[i + 9]};
    i += 2 + length;
  }
  return {0, 0};
}

// The DXF writer and LightWave translator stand-in: every call recorded.
struct ExportCall {
  CHAR kind = 0;
  std::string path;
  frObject* root = nullptr;
  INT32 walk = 0;
  spClass* filter = nullptr;
  INT32 flag = -1;
  INT32 writes = 0;
  INT32 releases = 0;
};
std::vector<ExportCall> g_exports;

ModelExporter* RecordingExporter(spInstance* host, CHAR kind) {
  static const ModelExporterMethods* table = [] {
    ModelExporterMethods t = *ModelExporter::MakeMethods([](ModelExporter*) -> INT32 { return 1; });
    t.SetFileName = [](ModelExporter*, const CHAR* name) { g_exports.back().path = name; };
    t.SetObjects = [](ModelExporter*, frObject* root, INT32 walk, spClass* cls) {
      g_exports.back().root = root;
      g_exports.back().walk = walk;
      g_exports.back().filter = cls;
    };
    t.SetCoordinateFlag = [](ModelExporter*, INT32 flag) { g_exports.back().flag = flag; };
    t.Write = [](ModelExporter*) -> INT32 {
      ++g_exports.back().writes;
      return 1;
    };
    t.Release = [](spService* self) -> UINT32 {
      ++g_exports.back().releases;
      return spService::BaseMethods().Release(self);
    };
    return MakeStaticTable(t);
  }();
  // One recorder a call, made in the calling host: a recorder kept from an
  // earlier test would lie in a host that has gone.
  g_exports.push_back(ExportCall{kind});
  return ModelExporter::New(host, sizeof(ModelExporter), table);
}

}  // namespace

TEST_F(ViewPaneTest, OrientationsOfTheKeysAndTheMenu) {
  struct Case {
    const char* what;
    UINT32 key;      // 0: the command instead
    UINT32 command;  // checked afterwards
    fxMat4 rotation;
    UINT32 checked;
  };
  const Case cases[] = {
      {"F sets the identity (as &Back)", 'f', 0, Turned(nullptr, 0), kCmdBack},
      {"&Front turns 180 degrees about Y", 0, kCmdFront, Turned(fxMat4RotateY, 180), kCmdFront},
      {"B turns 180 about Y", 'B', 0, Turned(fxMat4RotateY, 180), kCmdFront},
      {"&Back is the identity", 0, kCmdBack, Turned(nullptr, 0), kCmdBack},
      {"P is the plan: 90 about X", 'p', 0, Turned(fxMat4RotateX, 90), kCmdPlan},
      {"&Plan", 0, kCmdPlan, Turned(fxMat4RotateX, 90), kCmdPlan},
      {"R turns 90 about Y", 'r', 0, Turned(fxMat4RotateY, 90), kCmdRight},
      {"&Right", 0, kCmdRight, Turned(fxMat4RotateY, 90), kCmdRight},
      {"L turns -90 about Y", 'L', 0, Turned(fxMat4RotateY, -90), kCmdLeft},
      {"&Left", 0, kCmdLeft, Turned(fxMat4RotateY, -90), kCmdLeft},
  };
  for (auRnView* view : {camera, plainView}) {
    const bool isCamera = view == camera;
    ViewPane* pane = Open(view);
    ASSERT_NE(pane, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (isCamera ? " (camera)" : " (plain view)"));
      const fxMat4 before = World(view);
      if (c.key)
        Key(pane, c.key);
      else
        Command(pane, c.command);
      const fxMat4 after = World(view);
      EXPECT_TRUE(SameRotation(after, c.rotation));
      EXPECT_NEAR(after.mX, before.mX, 1e-3);
      EXPECT_NEAR(after.mZ, before.mZ, 1e-3);
      EXPECT_EQ(MenuState(pane, c.checked), (std::pair<bool, bool>{true, true}));
      EXPECT_EQ(UndoSteps(), isCamera ? 1 : 0);
      builder->undoHistory->Clear();
    }
    // Home takes the identity, translation included; undone on a camera.
    const fxMat4 before = Rel(view);
    Command(pane, kCmdHome);
    const fxMat4 home = World(view);
    EXPECT_TRUE(SameRotation(home, fxIdentityMat4));
    EXPECT_EQ((std::vector<REAL>{home.mX, home.mY, home.mZ}), (std::vector<REAL>{0, 0, 0}));
    if (isCamera) {
      ASSERT_EQ(UndoSteps(), 1);
      builder->undoHistory->Undo();
      EXPECT_TRUE(SameRotation(Rel(view), before));
    }
    CloseWindowOf(pane);
  }
}

TEST_F(ViewPaneTest, FitToWindow) {
  auGeometry* shown = Box(100, 40, 20, 3000);
  auGeometry* hidden = Box(100, 5000, 0, 0);
  static_cast<auObject*>(hidden)->GetMdObj()->flags |= mdOBJ_DIGI_INVISIBLE;
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);
  const fxMat4 start = Rel(plainView);

  // A plain view fits the selected box: centred on it, scaled so its 200
  // units span 1 / 1.3 of the view's smaller ratio, and nothing recorded.
  Select({shown});
  Command(pane, kCmdFitToWindow);
  const fxMat4 fit = World(plainView);
  EXPECT_NEAR(fit.mX, 40, 0.01);
  EXPECT_NEAR(fit.mY, 20, 0.01);
  EXPECT_NEAR(fit.mZ, 3000, 0.01);
  EXPECT_NEAR(fxVect3Magnitude(fit.Row(0)), 1.3f * std::fmax(200.0f / kViewW, 200.0f / kViewH), 1e-3);
  EXPECT_EQ(UndoSteps(), 0);

  // Only hidden objects selected: the whole model fits, as with none.
  Select({hidden});
  plainView->GeoOps()->SetRelMatrix(plainView, &start);
  Command(pane, kCmdFitToWindow);
  const fxMat4 byHidden = Rel(plainView);
  Select({});
  plainView->GeoOps()->SetRelMatrix(plainView, &start);
  Key(pane, 't');
  EXPECT_TRUE(Same(byHidden, Rel(plainView))) << "hidden alone fits the whole model";
  EXPECT_FALSE(SameRotation(byHidden, fit) && byHidden.mX == fit.mX);

  // A view without size, or a camera whose first row is 0, is left alone
  // (no division by zero).
  const INT32 none[2] = {0, 0};
  const INT32 some[2] = {kViewW, kViewH};
  plainView->ViewOps()->SetSize(plainView, none);
  const fxMat4 before = Rel(plainView);
  pane->FitToWindow();
  EXPECT_TRUE(Same(before, Rel(plainView)));
  plainView->ViewOps()->SetSize(plainView, some);
  const fxMat4 flat{0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  plainView->GeoOps()->SetRelMatrix(plainView, &flat);
  const fxMat4 unscaled = Rel(plainView);
  ASSERT_EQ(fxVect3Magnitude(World(plainView).Row(0)), 0.0f);
  pane->FitToWindow();
  EXPECT_TRUE(Same(unscaled, Rel(plainView)));
  CloseWindowOf(pane);

  // A camera's fit is one undo step; undone, the camera is back.
  ViewPane* cameraPane = Open(camera);
  ASSERT_NE(cameraPane, nullptr);
  Select({shown});
  const fxMat4 cameraBefore = Rel(camera);
  Command(cameraPane, kCmdFitToWindow);
  EXPECT_FALSE(SameRotation(Rel(camera), cameraBefore) && Rel(camera).mZ == cameraBefore.mZ);
  ASSERT_EQ(UndoSteps(), 1);
  builder->undoHistory->Undo();
  EXPECT_TRUE(Same(Rel(camera), cameraBefore));
}

// The probes of HitTest, through a device whose object ids are set per
// point: the point first, then (-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1),
// (1, -1), (-1, 1), (1, 1); the first id found names the unit.
TEST_F(ViewPaneTest, HitTestProbesThePointThenItsNeighbours) {
  auGeometry* a = Box(600, 0, 0, 3000);
  auGeometry* b = Box(50, 40000, 0, 3000);
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(pane->device, nullptr);
  ASSERT_NE(a->GetObjId(), 0);
  ASSERT_NE(b->GetObjId(), 0);

  struct Probe {
    INT32 x, y;
  };
  static std::vector<Probe> probes;
  static std::vector<std::pair<Probe, INT16>> ids;
  static const rnRenderMethods* real = pane->device->Ops();
  static const rnRenderMethods* probing = [] {
    rnRenderMethods t = *real;
    t.GetObjectInfo = [](rnRender*, const INT32* p) -> INT16 {
      probes.push_back({p[0], p[1]});
      for (const auto& [at, id] : ids)
        if (at.x == p[0] && at.y == p[1]) return id;
      return 0;
    };
    return MakeStaticTable(t);
  }();
  rnRender* device = pane->device;
  device->vtbl = probing;

  const std::vector<std::pair<INT32, INT32>> order = {{50, 40}, {49, 40}, {51, 40}, {50, 39}, {50, 41},
                                                      {49, 39}, {51, 39}, {49, 41}, {51, 41}};
  struct Case {
    const char* what;
    std::vector<std::pair<Probe, INT16>> ids;
    frObject* found;
    size_t probes;
  };
  const INT16 idA = static_cast<INT16>(a->GetObjId()), idB = static_cast<INT16>(b->GetObjId());
  const Case cases[] = {
      {"the point itself", {{{50, 40}, idA}, {{49, 40}, idB}}, a, 1},
      {"the left neighbour before the right", {{{51, 40}, idA}, {{49, 40}, idB}}, b, 2},
      {"the last corner", {{{51, 41}, idB}}, b, 9},
      {"nothing under any probe", {}, nullptr, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    probes.clear();
    ids = c.ids;
    EXPECT_EQ(pane->HitTest(50, 40), c.found);
    ASSERT_EQ(probes.size(), c.probes);
    for (size_t i = 0; i < probes.size(); ++i)
      EXPECT_EQ(std::make_pair(probes[i].x, probes[i].y), order[i]) << "probe " << i;
  }
  device->vtbl = real;

  // On the drawn frame: the box ahead is under the centre, nothing at the
  // corner.
  Draw(pane);
  SaveTestPicture("ViewPane", "hit-test", kViewW, kViewH, Frame(pane->device));
  EXPECT_EQ(pane->HitTest(kViewW / 2, kViewH / 2 + 6), a);
  EXPECT_EQ(pane->HitTest(2, 2), nullptr);
}

// The drop matrix: the camera's axes normalised, at the point's offset
// from the projection centre (x right, y up) taken into the world; a
// top-level unit dropped becomes a proxy there, one undo step, selected
// alone, or added to the selection with Shift.
TEST_F(ViewPaneTest, DropPlacesAProxyAtTheDropMatrix) {
  auGeometry* item = Box(50, 0, 0, 3000);
  auGeometry* other = Box(50, 300, 0, 3000);
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);
  const fxMat4 cam = World(plainView);
  REAL centre[2] = {0, 0};
  pane->device->Ops()->GetViewOffset(pane->device, centre);
  const fxMat4 m = pane->DropMatrix(static_cast<INT32>(centre[0]) + 10, static_cast<INT32>(centre[1]) - 5);
  for (INT32 r = 0; r < 3; ++r) EXPECT_NEAR(fxVect3Magnitude(m.Row(r)), 1.0f, 1e-5) << "row " << r;
  const REAL dx = static_cast<REAL>(static_cast<INT32>(centre[0]) + 10) - centre[0];
  const REAL dy = centre[1] - static_cast<REAL>(static_cast<INT32>(centre[1]) - 5);
  EXPECT_NEAR(m.mX, cam.mX + dx * cam.mXX + dy * cam.mYX, 1e-2);
  EXPECT_NEAR(m.mY, cam.mY + dx * cam.mXY + dy * cam.mYY, 1e-2);
  EXPECT_NEAR(m.mZ, cam.mZ + dx * cam.mXZ + dy * cam.mYZ, 1e-2);

  for (const bool shift : {false, true}) {
    SCOPED_TRACE(shift ? "with Shift" : "without Shift");
    Select({other});
    builder->undoHistory->Clear();
    PtrList list{};
    list.Append(item);
    frEvent e{};
    e.type = frDROP;
    e.value = LowWord(&list);
    e.modifiers = shift ? M_SHIFT : 0;
    e.mouseX = 30;
    e.mouseY = 20;
    pane->HandleEvent(&e);
    list.Clear();
    frObject* last = nullptr;
    for (frObject* c = world->Ops()->GetDownObj(world); c; c = c->Ops()->GetRightObj(c)) last = c;
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(IsKindNamed(last->GetClass(), "auProxy"));
    EXPECT_TRUE(SameRotation(World(static_cast<auGeometry*>(last)), pane->DropMatrix(30, 20), 1e-3f));
    EXPECT_EQ(world->ModelOps()->IsObjectSelected(world, last), TRUE);
    EXPECT_EQ(world->ModelOps()->IsObjectSelected(world, other), shift ? TRUE : FALSE);
    ASSERT_EQ(UndoSteps(), 1);
    builder->undoHistory->Undo();
    EXPECT_EQ(last->Ops()->GetUpObj(last), nullptr) << "undone, the proxy is gone";
  }
}

TEST_F(ViewPaneTest, SaveByExtension) {
  Box(400, 0, 0, 3000);
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);
  Draw(pane);
  const std::vector<UINT32> frame = Frame(pane->device);
  SetModelExporterFactory(RecordingExporter);
  g_exports.clear();
  platform::ClearMessageBoxes();
  auto path = [&](const std::string& name) { return dir_ / name; };
  auto drive = [](const std::string& name) { return "K:\\" + name; };

  // BMP (24 bits), TGA and PICT read by ImageMagick equal the frame.
  for (const char* name : {"shot.bmp", "shot.tga", "shot.pct"}) {
    SCOPED_TRACE(name);
    pane->SaveByExtension(drive(name).c_str());
    const std::vector<UINT8> rgb = MagickRgb(path(name), kViewW, kViewH);
    ASSERT_FALSE(rgb.empty());
    INT32 differ = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
      const UINT32 p = frame[i];
      differ += rgb[3 * i] != ((p >> 16) & 0xFF) || rgb[3 * i + 1] != ((p >> 8) & 0xFF) ||
                rgb[3 * i + 2] != (p & 0xFF);
    }
    EXPECT_EQ(differ, 0);
  }
  // ".JPEG" in capitals: a 24-bit JPEG (its frame header: 8-bit samples,
  // three components), each channel within 12 of the frame on average (the
  // codec's loss at its default quality).
  pane->SaveByExtension(drive("shot.JPEG").c_str());
  EXPECT_EQ(JpegSamples(path("shot.JPEG")), (std::pair<INT32, INT32>{8, 3}));
  const std::vector<UINT8> jpeg = MagickRgb(path("shot.JPEG"), kViewW, kViewH);
  ASSERT_FALSE(jpeg.empty());
  double error = 0;
  for (size_t i = 0; i < frame.size(); ++i)
    for (INT32 k = 0; k < 3; ++k)
      error += std::abs(jpeg[3 * i + k] - static_cast<INT32>((frame[i] >> (16 - 8 * k)) & 0xFF));
  EXPECT_LT(error / (3.0 * frame.size()), 12.0);

  // ".DXF": the DXF writer gets the path, the model, walk 5, auPoly and 1.
  pane->SaveByExtension(drive("mesh.DXF").c_str());
  ASSERT_EQ(g_exports.size(), 1u);
  EXPECT_EQ(g_exports[0].kind, 'D');
  EXPECT_EQ(g_exports[0].path, drive("mesh.DXF"));
  EXPECT_EQ(g_exports[0].root, static_cast<frObject*>(world));
  EXPECT_EQ(g_exports[0].walk, 5);
  EXPECT_EQ(g_exports[0].filter, auPolyClass());
  EXPECT_EQ(g_exports[0].flag, 1);
  EXPECT_EQ(g_exports[0].writes, 1);
  EXPECT_EQ(g_exports[0].releases, 1);
  pane->SaveByExtension(drive("mesh.lwo").c_str());
  ASSERT_EQ(g_exports.size(), 2u);
  EXPECT_EQ(g_exports[1].kind, 'L');
  // Without the recorder the builder's DXF writer writes the file.
  SetModelExporterFactory(nullptr);
  pane->SaveByExtension(drive("real.dxf").c_str());
  EXPECT_TRUE(std::filesystem::exists(path("real.dxf")));
  SetModelExporterFactory(RecordingExporter);

  // ".txt" and no extension write nothing; ".psd" and ".tif" have no
  // writer and say so.
  for (const char* name : {"notes.txt", "noextension", "shot.psd", "shot.tif"}) {
    pane->SaveByExtension(drive(name).c_str());
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
  }
  EXPECT_EQ(g_exports.size(), 2u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Pictures cannot be saved as .psd files.",
                                                  "Pictures cannot be saved as .tif files."}));
}

// A movie ffmpeg made (tests/data/revuriz/movie: testsrc, 160 x 120, 10
// frames, with the frames it decoded) shows behind the view: where the box
// does not cover the view the frame matches ffmpeg's first frame.
TEST_F(ViewPaneTest, ViewMovieShowsTheMovieBehindTheView) {
  const std::filesystem::path data = std::filesystem::path(KEMRA_TEST_DATA) / "revuriz" / "movie";
  PngImage expected;
  ASSERT_TRUE(ReadPng((data / "testsrc_0.png").string(), &expected));
  ASSERT_EQ(expected.width, kViewW);
  ASSERT_EQ(expected.height, kViewH);
  std::filesystem::copy_file(data / "testsrc.avi", dir_ / "testsrc.avi");
  Box(200, 0, 0, 3000, ctColor{0, 0, 255, 255});
  ViewPane* pane = Open(plainView);
  ASSERT_NE(pane, nullptr);

  platform::QueueFileDialogAnswer({true, "K:\\testsrc.avi"});
  Command(pane, kCmdViewMovie);
  ASSERT_NE(pane->movie, nullptr);
  Draw(pane);
  const std::vector<UINT32> frame = Frame(pane->device);
  SaveTestPicture("ViewPane", "movie-behind-view", kViewW, kViewH, frame);
  INT32 compared = 0;
  double error = 0;
  for (INT32 y = 0; y < kViewH; ++y)
    for (INT32 x = 0; x < kViewW; ++x) {
      const UINT32 p = frame[static_cast<size_t>(y) * kViewW + x];
      if (p == 0x0000FF) continue;  // the box
      const UINT8* q = &expected.rgb[(static_cast<size_t>(y) * kViewW + x) * 3];
      error += std::abs(static_cast<INT32>((p >> 16) & 0xFF) - q[0]) +
               std::abs(static_cast<INT32>((p >> 8) & 0xFF) - q[1]) +
               std::abs(static_cast<INT32>(p & 0xFF) - q[2]);
      ++compared;
    }
  ASSERT_GT(compared, kViewW * kViewH / 4);
  EXPECT_LT(error / (3.0 * compared), 4.0) << "mean difference per channel from ffmpeg's frame";

  // A truncated movie leaves the view as it was.
  std::filesystem::copy_file(data / "testsrc.avi", dir_ / "cut.avi");
  std::filesystem::resize_file(dir_ / "cut.avi", 200);
  rnPort* before = pane->movie;
  platform::QueueFileDialogAnswer({true, "K:\\cut.avi"});
  Command(pane, kCmdViewMovie);
  Draw(pane);
  EXPECT_EQ(pane->movie, before);
}
