// The model unit: the ids of its geometry units (1 first, freed ids reused,
// the same id for a unit registered twice, nothing outside the table), the
// ids units get when they come under a model, the layer list and the layer
// new units get, and the last event the model keeps.
#include "frame/auModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/PoolTestKit.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/exCodes.h"
#include "core/kernel/mmHeap.h"
#include "core/objects/ObjArray.h"
#include "core/objects/spObjRefTable.h"
#include "core/scene/world/Light.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auLayer.h"
#include "frame/frBuilderAccess.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "platform/Clock.h"
#include "support/FileTestHost.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestAuthoringApp.h"
#include "support/TestHost.h"

namespace {

class ModelUnitTest : public testing::Test {
 protected:
  ~ModelUnitTest() override { pool_->vtbl->Release(pool_); }

  template <typename T = auGeometry>
  T* NewUnit(const char* className, frObject* parent = nullptr) {
    auto* cls = static_cast<auClass*>(h_.Find(className));
    return static_cast<T*>(auClassOps::NewUnit(cls, parent, pool_, nullptr));
  }
  auLayer* NewLayer(const char* name) {
    auto* layer = NewUnit<auLayer>("auLayer");
    layer->Ops()->SetName(layer, name);
    return layer;
  }
  static std::string LayerNames(auModel* model) {
    std::string s;
    for (frObject* l = model->GetLayers(); l; l = l->Ops()->GetRightObj(l)) {
      CHAR name[kIdentSize] = "";
      l->Ops()->GetName(l, name);
      s += (s.empty() ? "" : " ") + std::string(name);
    }
    return s;
  }

  PoolHost h_;
  Pool* pool_ = WithRefTable(h_.NewPool());

  static Pool* WithRefTable(Pool* pool) {
    if (!ObjRefTableOfPool(pool)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool);
    return pool;
  }
};

TEST_F(ModelUnitTest, ANewModelHasItsValuesAndEmptyArrays) {
  auto* model = NewUnit<auModel>("auModel");
  ASSERT_EQ(model->vtbl.get(), auModel::Methods());
  EXPECT_EQ(model->GetRenderSelected(), TRUE);
  EXPECT_EQ(model->GetEditScale(), 72.0f);
  EXPECT_EQ(model->GetPosNudge(), 1.0f);
  EXPECT_EQ(model->GetAttNudge(), 1.0f);
  EXPECT_EQ(model->GetFrames(), 0);
  ASSERT_NE(model->GetIdArrayH(), nullptr);
  ASSERT_NE(model->GetLightArray(), nullptr);
  EXPECT_EQ(model->GetIdArrayH()->GetNumElements(), 0);
  EXPECT_EQ(model->ModelOps()->ModelToEdit(model, 2.0f), 144.0f);
  EXPECT_EQ(model->ModelOps()->EditToModel(model, 144.0f), 2.0f);
}

// Entry i holds the unit with id i + 1: the first unit gets 1, a freed id
// goes to the next unit, a unit registered twice keeps its id, and only ids
// 1 ... the number of entries find a unit.
TEST_F(ModelUnitTest, IdsAreGivenReusedAndFound) {
  auto* model = NewUnit<auModel>("auModel");
  const auModelMethods* ops = model->ModelOps();
  auGeometry* a = NewUnit("auGeometry");
  auGeometry* b = NewUnit("auGeometry");
  auGeometry* c = NewUnit("auGeometry");

  EXPECT_EQ(ops->ModelRegisterGeom(model, a), 1);
  EXPECT_EQ(ops->ModelRegisterGeom(model, a), 1);
  EXPECT_EQ(ops->ModelRegisterGeom(model, b), 2);
  ops->ModelUnRegisterGeom(model, a, 2);  // not a's entry: kept
  EXPECT_EQ(ops->GeomFromID(model, 2), b);
  ops->ModelUnRegisterGeom(model, a, 1);
  EXPECT_EQ(ops->GeomFromID(model, 1), nullptr);
  EXPECT_EQ(ops->ModelRegisterGeom(model, c), 1);
  EXPECT_EQ(ops->ModelRegisterGeom(model, b), 2);
  EXPECT_EQ(ops->ModelRegisterGeom(model, a), 3);

  EXPECT_EQ(ops->GeomFromID(model, 1), c);
  EXPECT_EQ(ops->GeomFromID(model, 3), a);
  for (INT32 outside : {0, -1, 4, 0x7FFFFFFF}) EXPECT_EQ(ops->GeomFromID(model, outside), nullptr) << outside;
  for (INT32 outside : {0, -1, 4}) ops->ModelUnRegisterGeom(model, a, outside);
  EXPECT_EQ(model->GetIdArrayH()->GetNumElements(), 3);
}

// Registration grows the array past the room it was made with.
TEST_F(ModelUnitTest, ManyIdsOutgrowTheArray) {
  auto* model = NewUnit<auModel>("auModel");
  std::vector<auGeometry*> units;
  for (INT32 i = 0; i < 45; ++i) units.push_back(NewUnit("auGeometry"));
  for (INT32 i = 0; i < 45; ++i) EXPECT_EQ(model->ModelOps()->ModelRegisterGeom(model, units[i]), i + 1);
  for (INT32 i = 0; i < 45; ++i) EXPECT_EQ(model->ModelOps()->GeomFromID(model, i + 1), units[i]);
}

// A geometry unit below a model takes its id from it through its own
// RegisterGeom and gives it back through UnRegisterGeom.
TEST_F(ModelUnitTest, AUnitBelowAModelRegistersWithIt) {
  auto* model = NewUnit<auModel>("auModel");
  auGeometry* group = NewUnit("auGroup", model);
  auGeometry* unit = NewUnit("auGeometry", group);
  unit->GeoOps()->RegisterGeom(unit);
  const INT32 id = unit->GetObjId();
  ASSERT_GT(id, 0);
  EXPECT_EQ(model->ModelOps()->GeomFromID(model, id), unit);
  unit->GeoOps()->UnRegisterGeom(unit);
  EXPECT_EQ(model->ModelOps()->GeomFromID(model, id), nullptr);

  // The digitizer's model has the model's table until its own comes.
  auGeometry* digi = NewUnit("DigiModel");
  ASSERT_EQ(auModel::AsModel(digi), digi);
  auGeometry* under = NewUnit("auGeometry", digi);
  under->GeoOps()->RegisterGeom(under);
  EXPECT_EQ(under->GetObjId(), 1);
}

// New layers go first; a removed layer's neighbours are joined; the find
// is by exact name.
TEST_F(ModelUnitTest, TheLayerList) {
  auto* model = NewUnit<auModel>("auModel");
  const auModelMethods* ops = model->ModelOps();
  auLayer* one = NewLayer("One");
  auLayer* two = NewLayer("Two");
  auLayer* three = NewLayer("Three");
  for (auLayer* l : {one, two, three}) ops->AddLayer(model, l);
  EXPECT_EQ(LayerNames(model), "Three Two One");
  EXPECT_EQ(ops->FindLayer(model, "Two"), two);
  EXPECT_EQ(ops->FindLayer(model, "two"), nullptr);
  EXPECT_EQ(ops->FindLayer(model, "Four"), nullptr);

  ops->RemoveLayer(model, two);
  EXPECT_EQ(LayerNames(model), "Three One");
  EXPECT_EQ(one->Ops()->GetLeftObj(one), three);
  EXPECT_EQ(two->Ops()->GetLeftObj(two), nullptr);
  EXPECT_EQ(two->Ops()->GetRightObj(two), nullptr);
  ops->RemoveLayer(model, three);
  EXPECT_EQ(LayerNames(model), "One");
  EXPECT_EQ(one->Ops()->GetLeftObj(one), nullptr);
  ops->RemoveLayer(model, one);
  EXPECT_EQ(model->GetLayers(), nullptr);
  for (auLayer* l : {one, two, three}) l->Ops()->HDispose(l);
}

// A geometry unit made below a model gets the model's current layer.
TEST_F(ModelUnitTest, ANewUnitGetsTheCurrentLayer) {
  auto* model = NewUnit<auModel>("auModel");
  auLayer* layer = NewLayer("Walls");
  model->ModelOps()->AddLayer(model, layer);
  model->SetCurLayer(layer);
  auGeometry* unit = NewUnit("auGeometry", model);
  unit->GeoOps()->SetDefaultLayer(unit);
  EXPECT_EQ(unit->GeoOps()->GetGeomLayer(unit), layer);
}

// A key takes the modifiers and a value that is not 0; the mouse events
// take the modifiers and the point; the others change nothing; the type
// stays.
TEST_F(ModelUnitTest, SetEventKeepsWhatEachEventGives) {
  struct Case {
    INT32 type;
    UINT32 value;
    UINT32 wantValue, wantModifiers;
    INT16 wantX, wantY;
  };
  const Case cases[] = {
      {frKEY, 65, 65, 9, 1, 2},      {frKEY, 0, 7, 9, 1, 2},     {frCLICK, 65, 7, 9, 30, 40},
      {frUNCLICK, 65, 7, 9, 30, 40}, {frDRAG, 65, 7, 9, 30, 40}, {frROLLOVER, 65, 7, 9, 30, 40},
      {frDOUBLE, 65, 7, 3, 1, 2},    {frKEYUP, 65, 7, 3, 1, 2},  {frIDLE, 65, 7, 3, 1, 2},
  };
  for (const Case& c : cases) {
    auto* model = NewUnit<auModel>("auModel");
    model->event = frEvent{0, frNULL, 7, 3, 1, 2, {}};
    const frEvent given{0, c.type, c.value, 9, 30, 40, {}};
    model->ModelOps()->SetEvent(model, &given);
    EXPECT_EQ(model->event.type, frNULL) << c.type;
    EXPECT_EQ(model->event.value, c.wantValue) << c.type;
    EXPECT_EQ(model->event.modifiers, c.wantModifiers) << c.type;
    EXPECT_EQ(model->event.mouseX, c.wantX) << c.type;
    EXPECT_EQ(model->event.mouseY, c.wantY) << c.type;
  }
}

// Lights are appended and the first entry of a light removed.
TEST_F(ModelUnitTest, TheLightList) {
  auto* model = NewUnit<auModel>("auModel");
  auGeometry* a = NewUnit("auGeometry");
  auGeometry* b = NewUnit("auGeometry");
  for (auGeometry* l : {a, b, a}) model->ModelOps()->AddLight(model, l);
  model->ModelOps()->RemoveLight(model, a);
  ObjArray* lights = model->GetLightArray();
  ASSERT_EQ(lights->GetNumElements(), 2);
  auto* entries = static_cast<ptr32<spHandle>*>(uArray::GetElemPtr(lights, 0));
  EXPECT_EQ(entries[0].get(), b);
  EXPECT_EQ(entries[1].get(), a);
}

// A detached unit's whole-object entries and those of the units below it
// are told and deleted; its other entries and other units' stay. A unit
// taken out of the model's tree has its entries dropped so.
TEST_F(ModelUnitTest, DetachNotifyDropsTheSubtreesWholeObjectEntries) {
  auto* model = NewUnit<auModel>("auModel");
  auGeometry* unit = NewUnit("auGeometry", model);
  auGeometry* child = NewUnit("auGeometry", unit);
  auGeometry* other = NewUnit("auGeometry", model);
  static frSelect* selection;
  frSelect head;
  selection = &head;
  head.Select(unit, kPartObject, kPartWhole, kSelectAdd);
  head.Select(other, kPartObject, kPartWhole, kSelectAdd);
  head.Select(child, kPartObject, kPartWhole, kSelectAdd);
  head.Select(unit, kPartKey, 2, kSelectAdd);
  frBuilderAccess builder = FrameBuilderAccess();
  builder.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(selection); };
  builder.GetSelection = [](blDoc* doc) { return reinterpret_cast<frSelect*>(doc); };
  const frBuilderAccess* saved = SetFrameBuilderAccess(&builder);
  static std::vector<frObject*> heard;
  heard.clear();
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
    if (reason == 10) heard.push_back(o);
  });

  EXPECT_TRUE(model->ModelOps()->IsObjectSelected(model, child));
  model->ModelOps()->DetachNotify(model, unit);
  EXPECT_EQ(heard, (std::vector<frObject*>{child, child, unit, unit}));  // the message, then the update
  ASSERT_EQ(head.Count(), 2);
  EXPECT_FALSE(model->ModelOps()->IsObjectSelected(model, unit));
  EXPECT_FALSE(model->ModelOps()->IsObjectSelected(model, child));
  EXPECT_TRUE(model->ModelOps()->IsObjectSelected(model, other));
  EXPECT_NE(head.Find(SelectKey{unit, kPartKey, 2, 0, 0}), nullptr);

  // Taking a unit out of the model's tree tells the model the same way.
  heard.clear();
  other->Ops()->Detach(other, nullptr);
  EXPECT_EQ(heard, (std::vector<frObject*>{other, other}));
  EXPECT_FALSE(model->ModelOps()->IsObjectSelected(model, other));
  ASSERT_EQ(head.Count(), 1);
  model->Ops()->AttachChild(model, other, nullptr);

  frObject::SetUpdateSink(nullptr);
  SetFrameBuilderAccess(saved);
}

// The id array is an object array: saved, a unit outside the saved pool's
// bind list becomes 0 and an array holding none answers -1; a bind index
// beyond 16 bits raises 4. Enumerated, kind 0 is the array once and kind 1
// each unit until a callback answers false.
TEST_F(ModelUnitTest, TheIdArraySavesAndEnumeratesAsAnObjectArray) {
  auto* model = NewUnit<auModel>("auModel");
  auGeometry* a = NewUnit("auGeometry");
  auGeometry* b = NewUnit("auGeometry");
  for (auGeometry* u : {a, b}) model->ModelOps()->ModelRegisterGeom(model, u);
  model->ModelOps()->ModelUnRegisterGeom(model, a, 1);
  model->ModelOps()->ModelRegisterGeom(model, a);
  ObjArray* ids = model->GetIdArrayH();
  const UINT32* words = static_cast<const UINT32*>(uArray::GetElemPtr(ids, 0));

  EnumArgs args{};
  args.callback = [](spHandle*, EnumArgs* e) -> BOOL { return ++e->user[0] < e->user[1]; };
  for (INT32 mode : {0, 1, 2}) {
    args.mode = mode;
    args.user[0] = 0;
    args.user[1] = 10;
    EXPECT_TRUE(ids->vtbl->Enum(ids, &args));
    EXPECT_EQ(args.user[0], mode == 0 ? 1u : mode == 1 ? 2u : 0u) << mode;
  }
  args.mode = 1;
  args.user[0] = 0;
  args.user[1] = 1;  // the first call answers false
  EXPECT_FALSE(ids->vtbl->Enum(ids, &args));
  EXPECT_EQ(args.user[0], 1u);

  // A bind list of 65,537 words with a at index 65,536.
  uArray* wide = NewArray(uArrayClassDesc(), pool_, 16, 4, 0);
  std::vector<UINT32> listed(65537, 0);
  listed[65536] = LowWord(a);
  wide = wide->Ops()->AddElems(wide, listed.data(), static_cast<INT32>(listed.size()), nullptr);
  EXPECT_EQ(RaisedCode([&] { ids->vtbl->Save(ids, pool_, wide, nullptr); }), exErrInvalidParam);
  wide->vtbl->Release(wide);

  uArray* none = NewArray(uArrayClassDesc(), pool_, 4, 4, 0);
  const UINT32 elsewhere = LowWord(model);
  none = none->Ops()->AddElems(none, &elsewhere, 1, nullptr);
  EXPECT_EQ(ids->vtbl->Save(ids, pool_, none, nullptr), -1);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  none->vtbl->Release(none);
}

// A copy shares the layer list and takes a reference to it: disposing the
// copy releases that reference and leaves the layers; disposing the last
// model disposes them all. Each copy has id and light arrays of its own.
TEST_F(ModelUnitTest, ACopySharesTheLayerListAndTheLastModelDisposesIt) {
  auto* model = NewUnit<auModel>("auModel");
  auLayer* back = NewLayer("Back");
  auLayer* front = NewLayer("Front");
  model->ModelOps()->AddLayer(model, back);
  model->ModelOps()->AddLayer(model, front);
  const UINT32 before = BlockHeader(front)->refCount;

  auto* copy = static_cast<auModel*>(model->Ops()->HCopy(model, pool_, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, model);
  EXPECT_EQ(copy->GetLayers(), front);
  EXPECT_EQ(BlockHeader(front)->refCount, before + 1);
  EXPECT_NE(copy->GetIdArrayH(), model->GetIdArrayH());
  EXPECT_NE(copy->GetLightArray(), model->GetLightArray());

  copy->Ops()->HDispose(copy);
  EXPECT_EQ(BlockHeader(front)->refCount, before);
  EXPECT_EQ(LayerNames(model), "Front Back");

  const INT32 live = h_.LiveBlocks();
  model->Ops()->HDispose(model);
  EXPECT_LT(h_.LiveBlocks(), live - 2) << "the model, its arrays and both layers";
}

// A builder host with the engine's declarations loaded, which writing
// needs, in a folder of its own.
class ModelFileTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aumodel-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    pool_ = host_->pool;
    history_ = host_->undoHistory;
    if (!ObjRefTableOfPool(pool_)) spObjRefTableClassDesc()->vtbl->New(spObjRefTableClassDesc(), pool_);
  }
  void TearDown() override { CloseHostInFolder(host_, dir_); }

  // A unit of the class under parent, named and written with its tree.
  template <typename T = auGeometry>
  T* NewUnit(const char* className, frObject* parent, const char* name, const char* engineClass = nullptr) {
    spClassTable* t = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(t->Ops()->FindClassByName(t, className));
    spClass* engine = engineClass ? t->Ops()->FindClassByName(t, engineClass) : nullptr;
    auto* unit = static_cast<T*>(auClassOps::NewUnit(cls, parent, pool_, engine));
    unit->Ops()->SetName(unit, name);
    unit->frameFlags |= ffFileWrite;
    return unit;
  }

  std::string Written(auModel* model, UINT32 flags) {
    return Text([&](WriteArgs* wr) { model->Ops()->WriteFileHandle(model, wr); }, flags);
  }
  // What write writes into a text stream.
  template <typename Write>
  std::string Text(Write write, UINT32 flags = 0) {
    fiSys* fi = host_->GetFiSys();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    {
      trText out(host_);
      out.OpenStream(ms, FALSE);
      WriteArgs wr{&out, flags, 0};
      write(&wr);
      out.Close();
    }
    std::string text(static_cast<size_t>(ms->vtbl->GetLength(ms)), '\0');
    ms->vtbl->Seek(ms, 0);
    ms->vtbl->Read(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Release(ms);
    return text;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  Pool* pool_ = nullptr;
  UndoHistory* history_ = nullptr;
};

// Written, the model's record holds its children; a camera outside it is
// no view of class dgRnView and stays out, and with wfNoExternalViews a view
// outside it stays out too. (A view's own record is written once the view
// unit has its declarations.)
TEST_F(ModelFileTest, WritingLeavesOutCamerasAndWithTheFlagOutsideViews) {
  auto* model = NewUnit<auModel>("auModel", nullptr, "World");
  NewUnit("auGeometry", model, "Inside");
  NewUnit("dgRnCamera", nullptr, "Camera");
  const std::string withCamera = Written(model, 0);
  EXPECT_EQ(withCamera.find("File Geometry"), 0u) << withCamera;
  EXPECT_NE(withCamera.find("fileVersion 202;"), std::string::npos) << withCamera;
  EXPECT_NE(withCamera.find("\"Inside\""), std::string::npos) << withCamera;
  EXPECT_EQ(withCamera.find("\"Camera\""), std::string::npos) << withCamera;

  NewUnit("dgRnView", nullptr, "Outside");
  const std::string own = Written(model, wfNoExternalViews);
  EXPECT_NE(own.find("\"Inside\""), std::string::npos) << own;
  EXPECT_EQ(own.find("\"Outside\""), std::string::npos) << own;
}

// A model of a World read back from its file (whose array fields the
// record gives as 0) registers its units and keeps its lights.
TEST_F(ModelFileTest, AModelReadBackHasItsIdArray) {
  auto* model = NewUnit<auModel>("auModel", nullptr, "Scene", "World");
  NewUnit("auGeometry", model, "Inside");
  const std::string text = Written(model, wfNoExternalViews);
  fiSys* fi = host_->GetFiSys();
  fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
  ms->vtbl->Seek(ms, 0);
  frObject* read = nullptr;
  {
    trText in(host_);
    in.OpenStream(ms, TRUE);
    frObjectClass* readers = frObjectClassDesc();
    ASSERT_TRUE(readers->Ops()->ReadFileStart(readers, &in, kGeometryFileKind, kGeometryFileLowestVersion,
                                              kGeometryFileVersion));
    ReadArgs args{&in, pool_, nullptr, 0};
    read = readers->Ops()->ReadObjectMemo(readers, &args);
    in.Close();
  }
  ms->vtbl->Release(ms);
  auModel* back = auModel::AsModel(read);
  ASSERT_NE(back, nullptr);
  auGeometry* unit = NewUnit("auGeometry", nullptr, "Later");
  const INT32 id = back->ModelOps()->ModelRegisterGeom(back, unit);
  ASSERT_GT(id, 0);
  EXPECT_EQ(back->ModelOps()->GeomFromID(back, id), unit);
  back->ModelOps()->AddLight(back, unit);
  ASSERT_NE(back->GetLightArray(), nullptr);
  EXPECT_EQ(back->GetLightArray()->GetNumElements(), 1);
}

// A copied model's ids name the copy's own units, each under the id it
// kept, so that the copy's units leaving free the copy's entries and not
// the original's.
TEST_F(ModelUnitTest, ACopysIdsNameItsOwnUnits) {
  auto* model = NewUnit<auModel>("auModel");
  auGeometry* a = NewUnit("auGeometry", model);
  auGeometry* b = NewUnit("auGeometry", model);
  for (auGeometry* u : {a, b}) u->GeoOps()->RegisterGeom(u);
  ASSERT_EQ(a->GetObjId(), 1);
  ASSERT_EQ(b->GetObjId(), 2);

  auto* copy = static_cast<auModel*>(model->Ops()->HCopy(model, pool_, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  const auModelMethods* ops = copy->ModelOps();
  for (INT32 id : {1, 2}) {
    auGeometry* unit = ops->GeomFromID(copy, id);
    ASSERT_NE(unit, nullptr) << id;
    EXPECT_NE(unit, model->ModelOps()->GeomFromID(model, id)) << id;
    EXPECT_EQ(unit->GeoOps()->GetModel(unit), copy) << id;
    EXPECT_EQ(unit->GetObjId(), id);
  }
  auGeometry* copyOfB = ops->GeomFromID(copy, 2);
  copyOfB->GeoOps()->UnRegisterGeom(copyOfB);
  EXPECT_EQ(ops->GeomFromID(copy, 2), nullptr);
  EXPECT_EQ(model->ModelOps()->GeomFromID(model, 2), b);
  copy->Ops()->HDispose(copy);
  EXPECT_EQ(model->ModelOps()->GeomFromID(model, 1), a);
}

// ClearSelect empties the selection of the model's project document
// through the builder's answers.
TEST_F(ModelUnitTest, ClearSelectAsksTheProjectDocument) {
  auto* model = NewUnit<auModel>("auModel");
  static blDoc* cleared;
  cleared = nullptr;
  frBuilderAccess builder = FrameBuilderAccess();
  builder.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(&cleared); };
  builder.ClearSelect = [](blDoc* doc) { cleared = doc; };
  const frBuilderAccess* saved = SetFrameBuilderAccess(&builder);
  model->ModelOps()->ClearSelect(model);
  SetFrameBuilderAccess(saved);
  EXPECT_EQ(cleared, reinterpret_cast<blDoc*>(&cleared));
}

// The messages that would remove, drag, move, regroup, re-place or
// re-layer the model change nothing: it stays under its parent with its
// matrix, records nothing and leaves the message's data alone. The same
// clearing takes a plain geometry unit out.
TEST_F(ModelFileTest, TheModelIgnoresTheMessagesThatWouldMoveIt) {
  history_->SetLimit(-1);
  auGeometry* root = NewUnit("auGroup", nullptr, "Root");
  auto* model = NewUnit<auModel>("auModel", root, "World");
  fxMat4 before;
  model->GeoOps()->GetRelMatrix(model, &before);
  fxMat4 mirror = fxIdentityMat4;
  mirror.mXX = -1.0f;
  for (INT32 message : {1, 2, 3, 4, 5, 6, 7, 11, 17, 27, 28, 40, 41, 42, 46, 47, 49, 50}) {
    fxMat4 data = mirror;
    EXPECT_EQ(model->Ops()->HandleMessage(model, message, kPartObject, -1, &data), 0) << message;
    EXPECT_EQ(model->Ops()->GetUpObj(model), root) << message;
    fxMat4 now;
    model->GeoOps()->GetRelMatrix(model, &now);
    EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0) << message;
    EXPECT_EQ(std::memcmp(&data, &mirror, sizeof data), 0) << message;
    EXPECT_EQ(history_->undoStack.head, nullptr) << message;
  }
  auGeometry* plain = NewUnit("auGeometry", root, "Plain");
  plain->Ops()->HandleMessage(plain, 1, kPartObject, -1, nullptr);
  EXPECT_EQ(model->Ops()->GetRightObj(model), nullptr);  // taken out (and disposed)
  root->Ops()->HDispose(root);
}

// BindLights binds the engine light of each listed unit on the device with
// the view matrix; a listed unit whose engine object is no light binds
// nothing.
TEST_F(ModelFileTest, BindLightsBindsTheListedLights) {
  RecordingRenderDevice rec(host_);
  auto* model = NewUnit<auModel>("auModel", nullptr, "Scene", "World");
  auGeometry* lamp = NewUnit("auGeometry", model, "Lamp", "Light");
  auGeometry* plain = NewUnit("auGeometry", model, "Plain");
  ASSERT_TRUE(lamp->GetMdObj()->IsAFast(LightClass()));
  for (auGeometry* u : {plain, lamp}) model->ModelOps()->AddLight(model, u);
  fxMat4 view = fxIdentityMat4;
  view.mZ = 100;
  model->ModelOps()->BindLights(model, reinterpret_cast<spHandle*>(rec.device()), &view);
  ASSERT_EQ(rec.Texts("LightObjBind").size(), 1u);
  for (const RecordedCall& call : rec.Calls())
    if (call.name == "LightObjBind") {
      EXPECT_EQ(call.args[0].word, LowWord(&static_cast<Light*>(lamp->GetMdObj())->lightAttrs));
      EXPECT_EQ(call.args[1].reals, (std::vector<REAL>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 100}));
    }
  model->Ops()->HDispose(model);
}

// The performance box divides by the seconds since the start; after no
// time at all it shows 0 of each.
TEST_F(ModelFileTest, ShowPerformanceShowsRatesPerSecond) {
  const std::filesystem::path oldFolder = std::filesystem::current_path();
  std::filesystem::current_path(dir_);  // the batch application's log goes here
  CloseLogFile();                       // so it opens here, not where an earlier test left it
  {
    TestAuthoringApp app(host_, TRUE);
    auto* model = NewUnit<auModel>("auModel", nullptr, "World");
    model->frames = 6;
    platform::SetFakeClock(10000);
    struct Case {
      UINT32 start;
      const char* shown;
    } cases[] = {{8000, "3 frames, 0 polys per second"}, {10000, "0 frames, 0 polys per second"}};
    for (const Case& c : cases) {
      model->ModelOps()->ShowPerformance(model, c.start);
      CloseLogFile();
      std::ifstream in("kemra.log", std::ios::binary);
      const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(log.find(c.shown), std::string::npos) << log;
      std::filesystem::remove("kemra.log");
    }
    platform::ClearFakeClock();
    model->Ops()->HDispose(model);
  }
  std::filesystem::current_path(oldFolder);
}

// Pastes read records into the model as one undo step: each record read
// directly into the model is named uniquely in it and selected whole. A
// paste that fails half-way, or a hostile text, leaves the model as it was
// and nothing to undo; the error goes on.
class ModelPasteTest : public ModelFileTest {
 protected:
  void SetUp() override {
    ModelFileTest::SetUp();
    history_->SetLimit(-1);
    // The builder's "none" answers but for a selection of the test's own.
    selection_ = &head_;
    saved_ = SetFrameBuilderAccess(nullptr);
    builder_ = FrameBuilderAccess();
    builder_.GetBlDoc = [](auObject*) { return reinterpret_cast<blDoc*>(selection_); };
    builder_.GetSelection = [](blDoc* doc) { return reinterpret_cast<frSelect*>(doc); };
    builder_.AddSelect = [](blDoc* doc, frObject* o, INT32 kind, INT32 index, INT32) {
      reinterpret_cast<frSelect*>(doc)->Select(o, kind, index, kSelectAdd);
    };
    SetFrameBuilderAccess(&builder_);
    model_ = NewUnit<auModel>("auModel", nullptr, "World");
    NewUnit("auGeometry", model_, "Box");
    // The clipboard's record: a unit named as the one in the model.
    auGeometry* box = NewUnit("auGeometry", nullptr, "Box");
    record_ = Text([&](WriteArgs* wr) { box->Ops()->HWrite(box, wr); });
    box->Ops()->HDispose(box);
  }
  void TearDown() override {
    history_->Clear();
    head_.Clear();
    model_->Ops()->HDispose(model_);
    SetFrameBuilderAccess(saved_);
    ModelFileTest::TearDown();
  }

  // The paste of the text into the model; the error it raises (0: none).
  INT32 Paste(const std::string& text, frObject** last = nullptr) {
    fiSys* fi = host_->GetFiSys();
    fiFile* ms = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    ms->vtbl->Write(ms, text.data(), static_cast<INT32>(text.size()), nullptr);
    ms->vtbl->Seek(ms, 0);
    trText in(host_);
    in.OpenStream(ms, TRUE);
    ReadArgs args{&in, pool_, model_, 0};
    const INT32 code = RaisedCode([&] {
      frObject* read = model_->ModelOps()->ReadFile(model_, &args);
      if (last) *last = read;
    });
    in.Close();
    ms->vtbl->Release(ms);
    return code;
  }
  std::vector<std::string> ChildNames() {
    std::vector<std::string> names;
    for (frObject* c = model_->Ops()->GetDownObj(model_); c; c = c->Ops()->GetRightObj(c)) {
      CHAR name[kIdentSize] = "";
      c->Ops()->GetName(c, name);
      names.push_back(name);
    }
    return names;
  }

  static frSelect* selection_;
  frSelect head_;
  frBuilderAccess builder_{};
  const frBuilderAccess* saved_ = nullptr;
  auModel* model_ = nullptr;
  std::string record_;
};
frSelect* ModelPasteTest::selection_ = nullptr;

TEST_F(ModelPasteTest, APasteOfTwoRecordsSelectsBothWithUniqueNames) {
  frObject* last = nullptr;
  ASSERT_EQ(Paste(record_ + record_, &last), 0);
  const std::vector<std::string> names = ChildNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
  frObject* first = model_->Ops()->GetDownObj(model_)->Ops()->GetRightObj(model_->Ops()->GetDownObj(model_));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Ops()->GetRightObj(first), last);
  EXPECT_TRUE(model_->ModelOps()->IsObjectSelected(model_, first));
  EXPECT_TRUE(model_->ModelOps()->IsObjectSelected(model_, last));
  EXPECT_EQ(head_.Count(), 2);

  // One undo takes both out again.
  ASSERT_NE(history_->undoStack.head, nullptr);
  EXPECT_EQ(history_->undoStack.head->next, nullptr);
  history_->Undo();
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Box"});
}

TEST_F(ModelPasteTest, AFailingPasteLeavesTheModelAsItWas) {
  const std::string cases[] = {
      record_ + "NoSuchTag \"Y\" {\n};\n",              // a record of no class after a good one
      record_ + record_.substr(0, record_.size() / 2),  // cut off half-way through the second
      "{{{ ;; }}} \"",                                  // no record at all
      record_.substr(0, record_.rfind("};")),           // a record that never closes
  };
  for (const std::string& text : cases) {
    EXPECT_NE(Paste(text), 0) << text;
    EXPECT_EQ(ChildNames(), std::vector<std::string>{"Box"}) << text;
    EXPECT_EQ(head_.Count(), 0) << text;
    EXPECT_EQ(history_->undoStack.head, nullptr) << text;
    EXPECT_EQ(history_->depth, 0) << text;
  }
}

// The records' layer names make their layers in the package's model named
// "Geometry": a failing paste takes out the layers it made, one that
// succeeds keeps them.
TEST_F(ModelPasteTest, AFailingPasteTakesOutTheLayersItMade) {
  model_->Ops()->SetName(model_, "Geometry");
  std::string onLayer = record_;
  onLayer.insert(onLayer.rfind("};"), "\tlayer \"Back\";\r\n");
  EXPECT_NE(Paste(onLayer + "NoSuchTag \"Y\" {\n};\n"), 0);
  EXPECT_EQ(model_->GetLayers(), nullptr);
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Box"});

  ASSERT_EQ(Paste(onLayer), 0);
  auLayer* layer = model_->GetLayers();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(model_->ModelOps()->FindLayer(model_, "Back"), layer);
  frObject* pasted = model_->Ops()->GetDownObj(model_)->Ops()->GetRightObj(model_->Ops()->GetDownObj(model_));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(static_cast<auGeometry*>(pasted)->GeoOps()->GetGeomLayer(static_cast<auGeometry*>(pasted)),
            layer);
}

// A record cannot give the links between a unit, its engine object and the
// tree, though the reader sets any pointer a record names to null: a pasted
// record naming one keeps its unit in the model's tree, found by its id and
// by the walk of its siblings, and one undo takes it out again leaving the
// model's own unit and no id naming the pasted one.
TEST_F(ModelPasteTest, ARecordNamingALinkKeepsThePastedUnitInTheTree) {
  struct Case {
    int statement;  // 1: the unit's "Properties", 2: its engine object's
    const char* field;
  };
  const Case cases[] = {
      {2, "itsAuObj"},  // the engine object's unit
      {2, "hParent"},   // the engine tree's links
      {2, "hPrev"},
      {1, "itsMdObj"},  // the unit's engine object
  };
  for (const Case& c : cases) {
    std::string text = record_;
    size_t at = 0;
    for (int n = 0; n < c.statement; ++n) at = text.find("Properties { ", at) + std::strlen("Properties { ");
    text.insert(at, std::string(c.field) + ", 0, ");
    frObject* read = nullptr;
    ASSERT_EQ(Paste(text, &read), 0) << c.field;
    auto* pasted = static_cast<auGeometry*>(read);
    ASSERT_NE(pasted, nullptr) << c.field;
    EXPECT_EQ(ChildNames().size(), 2u) << c.field;
    frObject* box = model_->Ops()->GetDownObj(model_);
    EXPECT_EQ(box->Ops()->GetRightObj(box), pasted) << c.field;
    EXPECT_EQ(pasted->Ops()->GetLeftObj(pasted), box) << c.field;
    EXPECT_EQ(pasted->Ops()->GetUpObj(pasted), model_) << c.field;
    Object* engine = pasted->GetMdObj();
    EXPECT_EQ(engine ? engine->GetAuObj() : nullptr, pasted) << c.field;
    const INT32 id = pasted->GetObjId();
    EXPECT_EQ(model_->ModelOps()->GeomFromID(model_, id), pasted) << c.field;

    history_->Undo();
    EXPECT_EQ(ChildNames(), std::vector<std::string>{"Box"}) << c.field;
    EXPECT_EQ(model_->ModelOps()->GeomFromID(model_, id), nullptr) << c.field;
    history_->Clear();
    head_.Clear();
  }
}

}  // namespace
