// The layer unit on real units of a host holding every class: a new layer
// is shown and unlocked and named from the counter the views, cameras,
// layers and sprites share; a layer added to and removed from its model
// through the frame's recorder, undone, and released by the command that
// holds it out of the model; hiding and locking a layer reaches the layer's
// geometry units under the root and no others, and undo, or the same
// toggle again, restores them.
#include "frame/auLayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/Object.h"
#include "frame/HostInFolder.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auModel.h"
#include "frame/auViewNames.h"
#include "frame/frEditRecorder.h"
#include "support/FileTestHost.h"

namespace {

class LayerUnitTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aulayer-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
  }
  void TearDown() override {
    frObject::SetUpdateSink(nullptr);
    if (history_) history_->Clear();
    // The geometry units go before the layers they name.
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  // A unit of the class named cls under parent (null: a new root, disposed
  // at the end).
  template <typename T = auGeometry>
  T* NewUnit(const CHAR* cls, frObject* parent = nullptr, const CHAR* name = nullptr) {
    spClassTable* classes = host_->GetSpClassTable();
    auto* unitClass = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, cls));
    auObject* unit = auClassOps::NewUnit(unitClass, parent, host_->pool, nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && name) unit->Ops()->SetName(unit, name);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }
  static std::string NameOf(frObject* o) {
    CHAR name[kIdentSize] = "";
    o->Ops()->GetName(o, name);
    return name;
  }
  static bool Hidden(auGeometry* unit) { return (unit->GetObjFlags() & mdOBJ_DIGI_INVISIBLE) != 0; }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  std::vector<frObject*> made_;
};

// The layer names count on their own counter: a geometry unit named in
// between takes nothing from it, a view named in between takes one number.
TEST_F(LayerUnitTest, ANewLayerIsShownUnlockedAndNamedFromTheViewCounter) {
  const INT32 before = auViewNameCount();
  NewUnit("auGeometry");
  auto* first = NewUnit<auLayer>("auLayer");
  EXPECT_EQ(first->IsVisible(), TRUE);
  EXPECT_EQ(first->IsLocked(), FALSE);
  EXPECT_EQ(NameOf(first), "Layer" + std::to_string(before + 1));
  auNextViewNameCount();  // as a view named View<before + 2> takes it
  EXPECT_EQ(NameOf(NewUnit<auLayer>("auLayer")), "Layer" + std::to_string(before + 3));
}

// The layer is told it enters (11) and leaves (12) the model's list, and
// the model is made dirty. Of the two commands undone, the add holds the
// layer out of the model: clearing the history releases it, once.
TEST_F(LayerUnitTest, AddingAndRemovingALayerIsUndoneAndTheCommandOutsideReleasesIt) {
  auto* model = NewUnit<auModel>("auModel", nullptr, "Model");
  auto* layer = NewUnit<auLayer>("auLayer", nullptr, "L");
  made_.pop_back();  // the commands own the layer from here on
  static std::vector<std::string> heard;
  static auLayer* watched;
  heard.clear();
  watched = layer;
  frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
    if (o == watched) heard.push_back(std::to_string(reason));
  });
  const frEditRecorder& recorder = FrameEditRecorder();
  struct Step {
    const char* what;
    void (*act)(const frEditRecorder&, auModel*, auLayer*, UndoHistory*);
    auLayer* first;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {"add",
       [](const frEditRecorder& r, auModel* m, auLayer* l, UndoHistory*) { r.AddRemoveLayer(m, l, TRUE); },
       layer,
       {"11"}},
      {"remove",
       [](const frEditRecorder& r, auModel* m, auLayer* l, UndoHistory*) { r.AddRemoveLayer(m, l, FALSE); },
       nullptr,
       {"12"}},
      {"undo remove",
       [](const frEditRecorder&, auModel*, auLayer*, UndoHistory* h) { h->Undo(); },
       layer,
       {"11"}},
      {"undo add",
       [](const frEditRecorder&, auModel*, auLayer*, UndoHistory* h) { h->Undo(); },
       nullptr,
       {"12"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    heard.clear();
    model->SetFrameFlags(model->frameFlags & ~ffDirty);
    step.act(recorder, model, layer, history_);
    EXPECT_EQ(model->GetLayers(), step.first);
    EXPECT_EQ(model->ModelOps()->FindLayer(model, "L"), step.first);
    EXPECT_EQ(heard, step.heard);
    EXPECT_NE(model->frameFlags & ffDirty, 0u);
  }
  heard.clear();
  history_->Clear();
  EXPECT_EQ(heard, (std::vector<std::string>{"2"}));
}

// Root R on layer L with children A (L, with child C on L), B (layer M)
// and D (no layer). The toggle reaches R, A and C in that order, each told
// it changed (the hiding's own notice between) and its dirty state, then
// the layer, then the root made dirty; B and D hear nothing and keep their state. Undo, and toggling
// twice, restore the layer and its units.
TEST_F(LayerUnitTest, TogglingALayerReachesItsUnitsUnderTheRootOnly) {
  struct Case {
    const char* what;
    void (*frEditRecorder::*toggle)(frObject*, auLayer*);
    BOOL (auLayer::*flag)() const;
    bool (*affected)(auGeometry*);  // what the toggle from the fresh layer does to a unit
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"visible",
       &frEditRecorder::ToggleLayerVisible,
       &auLayer::IsVisible,
       Hidden,
       {"R 3", "R 3", "R 3", "R 7", "A 3", "A 3", "A 3", "A 7", "C 3", "C 3", "C 3", "C 7", "L 7", "R 7"}},
      {"locked",
       &frEditRecorder::ToggleLayerLocked,
       &auLayer::IsLocked,
       [](auGeometry* u) { return u->editLevel == geoLocked; },
       {"R 3", "R 7", "A 3", "A 7", "C 3", "C 7", "L 7", "R 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* layer = NewUnit<auLayer>("auLayer", nullptr, "L");
    auto* other = NewUnit<auLayer>("auLayer", nullptr, "M");
    auGeometry* root = NewUnit("auGeometry", nullptr, "R");
    auGeometry* a = NewUnit("auGeometry", root, "A");
    auGeometry* c1 = NewUnit("auGeometry", a, "C");
    auGeometry* b = NewUnit("auGeometry", root, "B");
    auGeometry* d = NewUnit("auGeometry", root, "D");
    for (auGeometry* u : {root, a, c1}) u->GeoOps()->SetGeomLayer(u, layer);
    b->GeoOps()->SetGeomLayer(b, other);
    root->Ops()->SetDirtyFlag(root, FALSE);
    const BOOL fresh = (layer->*c.flag)();

    static std::vector<std::string> heard;
    heard.clear();
    frObject::SetUpdateSink([](frObject* o, INT32 reason, INT32) {
      CHAR name[kIdentSize] = "";
      o->Ops()->GetName(o, name);
      heard.push_back(std::string(name) + " " + std::to_string(reason));
    });
    (FrameEditRecorder().*c.toggle)(root, layer);
    frObject::SetUpdateSink(nullptr);

    EXPECT_EQ(heard, c.heard);
    EXPECT_NE((layer->*c.flag)(), fresh);
    for (auGeometry* u : {root, a, c1}) EXPECT_TRUE(c.affected(u)) << NameOf(u);
    for (auGeometry* u : {b, d}) EXPECT_FALSE(c.affected(u)) << NameOf(u);
    EXPECT_NE(root->frameFlags & ffDirty, 0u);

    history_->Undo();
    EXPECT_EQ((layer->*c.flag)(), fresh);
    for (auGeometry* u : {root, a, c1, b, d}) EXPECT_FALSE(c.affected(u)) << NameOf(u);

    (FrameEditRecorder().*c.toggle)(root, layer);
    (FrameEditRecorder().*c.toggle)(root, layer);
    EXPECT_EQ((layer->*c.flag)(), fresh);
    for (auGeometry* u : {root, a, c1, b, d}) EXPECT_FALSE(c.affected(u)) << NameOf(u);
    history_->Clear();
  }
}

}  // namespace
