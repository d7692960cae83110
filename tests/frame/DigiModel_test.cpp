// The digitizer world model: its cursor only while a digitizer is open, the
// cursor following recorded poses, its update handlers (once each, newest
// first), the paint transfer of a view into the maps of the selected or
// top-level meshes (locked and material-less meshes passed over, undone in
// one step), drops of materials and geometry units, and a refused file.
#include "frame/DigiModel.h"

#include <cstring>
#include <vector>

#include "core/kernel/PtrList.h"
#include "core/render/SoftRenderDevice.h"
#include "core/render/rnPort.h"
#include "core/texture/rnTexMap.h"
#include "frame/DigiFixture.h"
#include "frame/auCursor3.h"
#include "frame/auMaterial.h"
#include "frame/auParticle.h"
#include "frame/frBuilderAccess.h"
#include "frame/frSelect.h"
#include "support/CameraSoftDevice.h"

namespace {

// A digitizer that is open and hands out the poses recorded for the test.
std::vector<fxMat4>& RecordedPoses() {
  static std::vector<fxMat4> poses;
  return poses;
}
const DigiAccess kOpenDigitizer = [] {
  DigiAccess a = GetDigiAccess();
  a.HasApplication = []() -> BOOL { return TRUE; };
  a.DigitizerOpen = []() -> BOOL { return TRUE; };
  a.ReadDigitizerPose = [](fxMat4* pose) -> BOOL {
    if (RecordedPoses().empty()) return FALSE;
    *pose = RecordedPoses().front();
    RecordedPoses().erase(RecordedPoses().begin());
    return TRUE;
  };
  return a;
}();

class DigiModelTest : public DigiFixture {};

TEST_F(DigiModelTest, TheCursorComesWithAnOpenDigitizerAndFollowsItsPoses) {
  DigiModel* plain = NewModel("Plain");
  EXPECT_EQ(plain->GetCursor(), nullptr);
  EXPECT_TRUE(plain->renderRollover);
  EXPECT_FALSE(plain->calcIK);

  UseAccess(&kOpenDigitizer);
  DigiModel* model = NewModel();
  NewUnit("auGeometry", model, "Box");
  auGeometry* cursor = model->GetCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(cursor->GetClass()->className.get(), "auCursor3");
  EXPECT_EQ(model->Ops()->GetDownObj(model), cursor);  // the last child when it was made
  EXPECT_EQ(cursor->GetFrameFlags(), 0u);              // never written
  auto* poly = static_cast<auCursor3*>(cursor);
  EXPECT_EQ(poly->PolyOps()->GetNumVerts(poly), 5);
  EXPECT_EQ(poly->PolyOps()->GetNumPolys(poly), 6);

  fxMat4 pose = fxIdentityMat4;
  pose.mX = 3;
  pose.mY = -4;
  pose.mZ = 12;
  RecordedPoses() = {pose};
  EXPECT_EQ(poly->CursorOps()->Update(poly), TRUE);
  fxMat4 rel;
  cursor->GeoOps()->GetRelMatrix(cursor, &rel);
  EXPECT_EQ(rel.mX, 3.0f);
  EXPECT_EQ(rel.mZ, 12.0f);
  EXPECT_EQ(poly->CursorOps()->Update(poly), FALSE);  // no packet: the cursor stays
  cursor->GeoOps()->GetRelMatrix(cursor, &rel);
  EXPECT_EQ(rel.mY, -4.0f);
}

TEST_F(DigiModelTest, HandlersAreKeptOnceNewestFirst) {
  DigiModel* model = NewModel();
  auGeometry* a = NewUnit("auGeometry", model, "A");
  auGeometry* b = NewUnit("auGeometry", model, "B");
  model->DigiOps()->AddUpdateHandler(model, a);
  model->DigiOps()->AddUpdateHandler(model, b);
  model->DigiOps()->AddUpdateHandler(model, a);
  PtrList* list = model->updateHandlers;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->head->item.get(), b);
  model->DigiOps()->RemoveUpdateHandler(model, b);
  EXPECT_EQ(list->Count(), 1);
  // Without calcIK the update cycle calls the handlers only.
  model->DigiOps()->Update(model);
}

// The paint transfer over an 8 x 8 view of four meshes in two-column
// stripes (engine ids 1 to 4): A and B at the top level, C below A, D
// locked; E has no material. Each mesh has a 16 x 16 map of its own.
class CompositeTest : public DigiFixture {
 protected:
  void SetUp() override {
    DigiFixture::SetUp();
    model_ = NewModel();
    const CHAR* names[4] = {"A", "B", "C", "D"};
    for (INT32 i = 0; i < 4; ++i) {
      frObject* parent = i == 2 ? static_cast<frObject*>(meshes_[0]) : model_;
      meshes_[i] = NewUnit("auPoly", parent, names[i]);
      auto* material = NewUnit<auMaterial>("auMaterial", nullptr, names[i]);
      material->MatOps()->CreateMap(material, 4, 4, 4);
      meshes_[i]->GeoOps()->SetMaterial(meshes_[i], material);
      maps_[i] = material->MatOps()->GetTexMap(material, 0);
      ASSERT_NE(maps_[i], nullptr);
      meshes_[i]->GetMdGeom()->objectId = static_cast<INT16>(i + 1);
      for (INT32 t = 0; t < 256; ++t) Texel(i, t) = 0xFF0000FF;
    }
    meshes_[3]->GeoOps()->SetEditLevel(meshes_[3], geoLocked);
    NewUnit("auPoly", model_, "E");
    ASSERT_EQ(CreateSoftwareRenderer(host_, &device_), 0);
    const mdCameraSettings camera{100.0f, 1.0f, 1000.0f, FALSE, {8, 8}};
    ASSERT_EQ(SetUpCameraSoftDevice(device_, 8, 8, camera), 0u);
    SoftRenderDevice* soft = SoftRenderDevice::Of(device_);
    soft->renderStyle = mdMAT_UNUSED1;
    rnPort* port = soft->framePort;
    port->vtbl->LockPixels(port);
    auto* pixels = reinterpret_cast<UINT32*>(port->pixels.get());
    rnInfoCell* cells = InfoCells<rnInfoCell>(&soft->infoBuffer);
    const INT32 pitch = soft->infoBuffer.pitch;
    for (INT32 y = 0; y < 8; ++y) {
      for (INT32 x = 0; x < 8; ++x) {
        const UINT32 id = static_cast<UINT32>(x / 2 + 1);
        cells[y * pitch + x].info = id << 20 | static_cast<UINT32>(y * 16 + x);
        pixels[y * (port->rowBytes / 4) + x] = 0x64000000 | (id * 50) << 16;
      }
    }
    port->vtbl->UnlockPixels(port);
  }
  void TearDown() override {
    frObject::SetUpdateSink(nullptr);
    // Only a test that installed its own access gives the one before back.
    if (builderSet_) SetFrameBuilderAccess(savedBuilder_);
    selection_.Clear();
    if (device_) device_->vtbl->Release(device_);
    DigiFixture::TearDown();
  }
  // The texel of the map the mesh's material holds now (undo puts a copy
  // in the painted map's place).
  UINT32& Texel(INT32 mesh, INT32 index) {
    auMaterial* material = meshes_[mesh]->GeoOps()->GetMaterial(meshes_[mesh]);
    rnTexMap* map = material->MatOps()->GetTexMap(material, 0);
    auto* data = static_cast<UINT32*>(map->Ops()->GetDataPtr(map));
    return data[index];
  }
  bool Painted(INT32 mesh) {
    for (INT32 t = 0; t < 256; ++t)
      if (Texel(mesh, t) != 0xFF0000FF) return true;
    return false;
  }
  void Transfer() {
    const INT32 bounds[4] = {0, 0, 8, 8};
    model_->DigiOps()->CompositeSTs(model_, device_, bounds);
  }
  // The project document's selection as the model asks for it.
  void UseSelection() {
    static frSelect* selection;
    static DigiModel* model;
    selection = &selection_;
    model = model_;
    builder_ = FrameBuilderAccess();
    // Only the model has the document: the units' own dirty marks find none.
    builder_.GetBlDoc = [](auObject* unit) {
      return unit == model ? reinterpret_cast<blDoc*>(selection) : nullptr;
    };
    builder_.GetSelection = [](blDoc* doc) { return reinterpret_cast<frSelect*>(doc); };
    const frBuilderAccess* previous = SetFrameBuilderAccess(&builder_);
    if (!builderSet_) savedBuilder_ = previous;
    builderSet_ = true;
  }

  DigiModel* model_ = nullptr;
  auGeometry* meshes_[4] = {};
  rnTexMap* maps_[4] = {};
  rnRender* device_ = nullptr;
  frSelect selection_;
  frBuilderAccess builder_{};
  const frBuilderAccess* savedBuilder_ = nullptr;
  bool builderSet_ = false;
};

TEST_F(CompositeTest, WithNothingSelectedTheTopLevelMeshesAreTransferred) {
  UseSelection();
  Transfer();
  EXPECT_TRUE(Painted(0));
  EXPECT_TRUE(Painted(1));
  EXPECT_FALSE(Painted(2));  // below A
  EXPECT_FALSE(Painted(3));  // locked
  EXPECT_EQ(Texel(0, 16 * 3 + 1), 0xFF320000u);
  EXPECT_EQ(Texel(1, 16 * 3 + 2), 0xFF640000u);
  // One undo puts every map back.
  history_->Undo();
  for (INT32 i = 0; i < 4; ++i) EXPECT_FALSE(Painted(i)) << i;
}

TEST_F(CompositeTest, ASelectedVertexTransfersItsMeshOnly) {
  UseSelection();
  selection_.Select(meshes_[2], kPartVertex, 0, kSelectAdd);
  Transfer();
  EXPECT_FALSE(Painted(0));
  EXPECT_FALSE(Painted(1));
  EXPECT_TRUE(Painted(2));
  EXPECT_EQ(Texel(2, 16 * 5 + 4), 0xFF960000u);
}

TEST_F(CompositeTest, MaterialDropsNeedOneMaterialAndGeometryDropsMoveEveryUnit) {
  auto* other = NewUnit<auMaterial>("auMaterial", nullptr, "Other");
  other->MatOps()->CreateMap(other, 4, 4, 4);
  auMaterial* before = meshes_[1]->GeoOps()->GetMaterial(meshes_[1]);
  PtrList two{};
  two.Append(other);
  two.Append(other);
  EXPECT_EQ(model_->DigiOps()->DropOnGeometry(model_, &two, meshes_[1]), meshes_[1]);
  EXPECT_EQ(meshes_[1]->GeoOps()->GetMaterial(meshes_[1]), before);
  two.Clear();

  PtrList one{};
  one.Append(other);
  model_->DigiOps()->DropOnGeometry(model_, &one, meshes_[1]);
  EXPECT_EQ(meshes_[1]->GeoOps()->GetMaterial(meshes_[1]), other);
  one.Clear();
  meshes_[1]->GeoOps()->SetMaterial(meshes_[1], before);

  auGeometry* x = NewUnit("auGeometry", model_, "X");
  auGeometry* y = NewUnit("auGeometry", model_, "Y");
  PtrList units{};
  units.Append(x);
  units.Append(y);
  model_->DigiOps()->DropOnGeometry(model_, &units, meshes_[1]);
  units.Clear();
  EXPECT_EQ(x->Ops()->GetUpObj(x), meshes_[1]);
  EXPECT_EQ(y->Ops()->GetUpObj(y), meshes_[1]);
}

TEST_F(DigiModelTest, AFileTheProjectRefusesGivesNull) {
  DigiAccess app = kOpenDigitizer;
  app.AddFileToProject = [](frObject*, blPackage*) -> frObject* { return nullptr; };
  UseAccess(&app);
  DigiModel* model = NewModel();
  auGeometry* target = NewUnit("auGeometry", model, "T");
  spClassTable* classes = host_->GetSpClassTable();
  spClass* fileClass = classes->Ops()->FindClassByName(classes, "blFile");
  ASSERT_NE(fileClass, nullptr);
  spHandle* file = fileClass->vtbl->New(fileClass, host_->pool);
  ASSERT_NE(file, nullptr);
  PtrList list{};
  list.Append(file);
  EXPECT_EQ(model->DigiOps()->DropOnGeometry(model, &list, target), nullptr);
  list.Clear();
  file->vtbl->Release(file);
}

}  // namespace
