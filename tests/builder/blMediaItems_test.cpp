// The model, behaviour, task and phoneme items: each kind's build from the
// test project's files and from copies whose header names another version
// (a behaviour file of version 202 builds nothing, 200 and 201 build; a task
// file builds only at version 200; a phoneme template only at 201; a model
// file builds under a ".txt" name, a behaviour file under a ".mdl" name
// builds no model), their collect folders and extensions, a model renamed
// with the behaviours that drive it, a behaviour's geometry found among the
// models, and a task applied to a geometry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/BuilderItemFixture.h"
#include "builder/blBeTask.h"
#include "builder/blBehavior.h"
#include "builder/blGeometry.h"
#include "builder/blPhoneme.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/auBehavior.h"
#include "frame/auClassOps.h"
#include "frame/auPhoneme.h"

namespace {

namespace fs = std::filesystem;

const fs::path kItemMedia = fs::path(__FILE__).parent_path() / "../data/revuriz/project/media";

std::string MediaText(const std::string& file) {
  std::ifstream in(kItemMedia / file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The text with its first "fileVersion N;" given another version.
std::string WithVersion(std::string text, int version) {
  const size_t at = text.find("fileVersion ");
  const size_t end = text.find(';', at);
  return text.replace(at, end - at, "fileVersion " + std::to_string(version));
}

class MediaItemTest : public BuilderItemFixture {
 protected:
  // The engine's declarations, which the unit readers read properties by.
  void SetUp() override {
    BuilderItemFixture::SetUp();
    host_->Ops()->ReloadClasses(host_);
  }
  // A phoneme template as the phoneme unit writes it.
  std::string PhonemeText() {
    spClassTable* classes = host_->GetSpClassTable();
    auto* cls = reinterpret_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auPhoneme"));
    auObject* set = auClassOps::NewUnitPlain(cls, nullptr, host_->pool, nullptr);
    EXPECT_NE(set, nullptr);
    if (!set) return "";
    set->Ops()->SetName(set, "Vowels");
    {
      trText out(host_);
      out.OpenWrite("K:\\vowels.tmp", 0);
      WriteArgs wr{&out, 0, 0};
      set->Ops()->WriteFileHandle(set, &wr);
      out.Close();
    }
    set->Ops()->HDispose(set);
    return Get("vowels.tmp");
  }
  blObject* ItemFor(spClass* cls, const std::string& name, const std::string& text) {
    Put("proj/" + name, text);
    blObject* item = NewBuilderItem(cls, PoolOf(doc_), "Item", package_);
    item->Ops()->SetFilename(item, ("K:\\proj\\" + name).c_str());
    return item;
  }
  static std::string EngineClass(spHandle* object) { return object->GetClass()->className.get(); }
};

TEST_F(MediaItemTest, EachKindBuildsItsFilesOfItsVersions) {
  const std::string model = MediaText("cube.mdl");
  const std::string behavior = MediaText("spin.bvr");
  const std::string task = MediaText("guard.tsk");
  const std::string phonemes = PhonemeText();
  ASSERT_NE(phonemes.find("fileVersion 201;"), std::string::npos) << phonemes;
  struct Case {
    const char* what;
    spClass* kind;
    std::string file;
    std::string text;
    const char* built;  // the engine class, null: nothing
    const char* name;   // the item's name after the build
  };
  const Case cases[] = {
      {"a model", blGeometryClass(), "cube.mdl", model, "Geometry", "Cube"},
      {"a model named .txt", blGeometryClass(), "cube.txt", model, "Geometry", "Cube"},
      {"a behaviour named .mdl", blGeometryClass(), "spin.mdl", behavior, nullptr, "Item"},
      {"a behaviour of version 201", blBehaviorClass(), "spin.bvr", behavior, "Behavior", "Spin"},
      {"a behaviour of version 200", blBehaviorClass(), "spin200.bvr", WithVersion(behavior, 200), "Behavior",
       "Spin"},
      {"a behaviour of version 202", blBehaviorClass(), "spin202.bvr", WithVersion(behavior, 202), nullptr,
       "Item"},
      {"a model as a behaviour", blBehaviorClass(), "cube.bvr", model, nullptr, "Item"},
      {"a task of version 200", blBeTaskClass(), "guard.tsk", task, "BeTask", "Guard"},
      {"a task of version 201", blBeTaskClass(), "guard201.tsk", WithVersion(task, 201), nullptr, "Item"},
      {"a phoneme template", blPhonemeClass(), "vowels.phn", phonemes, "Phoneme", "Vowels"},
      {"a phoneme template of version 200", blPhonemeClass(), "old.phn", WithVersion(phonemes, 200), nullptr,
       "Item"},
      // The older headerless lists have no known layout: no phoneme file.
      {"a headerless phoneme list", blPhonemeClass(), "list.phn", "aa 1 2 3 4 5 6 7 8 9\r\n", nullptr,
       "Item"},
      {"a file cut inside its record", blGeometryClass(), "cut.mdl", model.substr(0, model.size() - 40),
       nullptr, "Item"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    blObject* item = ItemFor(c.kind, c.file, c.text);
    spHandle* object = item->BlOps()->Build(item);
    ASSERT_EQ(object != nullptr, c.built != nullptr);
    EXPECT_EQ(Name(item), c.name);
    if (!object) {
      EXPECT_EQ(item->itsId, 0u);
      continue;
    }
    EXPECT_EQ(EngineClass(object), c.built);
    EXPECT_EQ(item->BlOps()->GetObject(item), object);
    auto* unit = item->BlOps()->GetAuObject(item);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(File(unit), "K:\\proj\\" + c.file);
  }
}

TEST_F(MediaItemTest, EachKindCollectsIntoItsFolderWithItsExtension) {
  const struct {
    spClass* kind;
    const char* folder;
    const char* extension;
  } kinds[] = {{blGeometryClass(), "Geometry", ".mdl"},
               {blBehaviorClass(), "Behaviors", ".bvr"},
               {blBeTaskClass(), "Tasks", ".tsk"},
               {blPhonemeClass(), "Phoneme", ".phn"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.folder);
    blObject* item = NewBuilderItem(k.kind, PoolOf(doc_), "Item", package_);
    EXPECT_STREQ(item->BlOps()->GetFolderName(item), k.folder);
    EXPECT_STREQ(item->BlOps()->GetFileExtension(item), k.extension);
  }
  auto* behavior =
      static_cast<blBehavior*>(NewBuilderItem(blBehaviorClass(), PoolOf(doc_), "Walk", package_));
  EXPECT_EQ(behavior->makeButton, TRUE);
  EXPECT_EQ(behavior->compression, blBvrCmpTrack);
}

// A renamed model renames the geometry the behaviours of the project drive,
// and a behaviour finds its geometry among the package's models.
TEST_F(MediaItemTest, ABehavioursGeometryIsFoundAndRenamedWithItsModel) {
  blObject* cube = ItemFor(blGeometryClass(), "cube.mdl", MediaText("cube.mdl"));
  ASSERT_NE(cube->BlOps()->Build(cube), nullptr);
  blObject* spin = ItemFor(blBehaviorClass(), "spin.bvr", MediaText("spin.bvr"));
  ASSERT_NE(spin->BlOps()->Build(spin), nullptr);
  auto* behavior = static_cast<blBehavior*>(spin);
  auto* unit = static_cast<auBehavior*>(spin->BlOps()->GetAuObject(spin));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetTimeBase(), 2.0f) << "a behaviour without keys keeps its time base";
  spHandle* geometry = behavior->BvrOps()->LoadGeometry(behavior, unit);
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry, cube->BlOps()->GetObject(cube));
  package_->BlOps()->UnloadChunk(package_);  // the load the search kept for the caller

  auto* model = static_cast<blGeometry*>(cube);
  model->GeomOps()->UIRenameBehaviors(model, "Cube", "Box");
  CHAR name[blNameSize];
  unit->BeOps()->GetGeomName(unit, name);
  EXPECT_STREQ(name, "Box");
  EXPECT_EQ(behavior->BvrOps()->LoadGeometry(behavior, unit), nullptr) << "no model named Box";
}

// A task applied to a geometry becomes the geometry's task.
TEST_F(MediaItemTest, ATaskAppliedToAGeometryBecomesItsTask) {
  blObject* cube = ItemFor(blGeometryClass(), "cube.mdl", MediaText("cube.mdl"));
  ASSERT_NE(cube->BlOps()->Build(cube), nullptr);
  blObject* guard = ItemFor(blBeTaskClass(), "guard.tsk", MediaText("guard.tsk"));
  spHandle* task = guard->BlOps()->Build(guard);
  ASSERT_NE(task, nullptr);
  auto* item = static_cast<blBeTask*>(guard);
  host_->project = doc_;
  item->TaskOps()->UIApply(item, cube->BlOps()->GetAuObject(cube), nullptr, nullptr);
  host_->project = nullptr;
  auto* geometry = static_cast<Geometry*>(cube->BlOps()->GetObject(cube));
  EXPECT_EQ(reinterpret_cast<spHandle*>(geometry->Ops()->GetTask(geometry)), task);
}

// An object read from a file carries the file's id: one of 0, or one that
// another model of the pool has, gives way to a new id, so that the item
// finds the object it built (and an undone add takes that object out).
TEST_F(MediaItemTest, AnItemFindsItsObjectWhateverIdTheFileGaveIt) {
  const std::string task = MediaText("guard.tsk");
  const size_t at = task.find("id, 1");
  ASSERT_NE(at, std::string::npos);
  for (const char* id : {"id, 0", "id, 1"}) {
    SCOPED_TRACE(id);
    std::string text = task;
    text.replace(at, 5, id);
    blObject* item = ItemFor(blBeTaskClass(), "guard.tsk", text);
    spHandle* object = item->BlOps()->Build(item);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(item->itsId, 0u);
    EXPECT_EQ(item->BlOps()->GetObject(item), object);
  }
}

}  // namespace
