// The task, script and texture track units on real units of a builder host:
// a script track's key type found by its class's name with "Key" appended
// (none: keys of one real and a key size of 4; a base class's type
// inherited), typed keys written and read back; texture keys written as a
// real and an integer and set from the geometry's texture index; a task
// removed with the references to it as one undo step; the task file's
// header and record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/scene/behaviors/BeScript.h"
#include "core/scene/behaviors/BeTask.h"
#include "core/scene/geometry/Geometry.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auBeScript.h"
#include "frame/auBeTask.h"
#include "frame/auBeTexture.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frObjectClass.h"
#include "frame/frSelect.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/HostOutputRecorder.h"

namespace {

// The key record the script class Walker declares; Strider derives from
// Walker and declares none, Plain derives from BeScript and declares none.
constexpr const char* kTrackKeyDeclarations =
    "struct WalkerKey {\n"
    "  REAL t;\n"
    "  INT32 step;\n"
    "  REAL stride;\n"
    "}\n";
struct WalkerKey {
  REAL t;
  INT32 step;
  REAL stride;
};

class TrackKindsTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubekinds-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    classes_ = host_->GetSpClassTable();
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    DeclareTypes(kTrackKeyDeclarations);
    for (const auto& [name, super] :
         {std::pair{"Walker", "BeScript"}, {"Strider", "Walker"}, {"Plain", "BeScript"}})
      classes_->Ops()->AddClass(classes_,
                                spClass::Create(BeScript::Methods(), name, super, sizeof(BeScript), nullptr));
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auto o = made_.rbegin(); o != made_.rend(); ++o) (*o)->Ops()->HDispose(*o);
    CloseHostInFolder(host_, dir_);
  }

  // The declarations, parsed into the host's shared type model as a
  // package of their own (as a script's types are declared).
  void DeclareTypes(const char* source) {
    TypeModel* types = host_->typeModel;
    ASSERT_NE(types, nullptr);
    std::ofstream(dir_ / "trackkeys.ksc", std::ios::binary) << source;
    SourceReader* reader = SourceReader::New(host_->pool);
    ParseTree* tree = ParseTree::New(types, reader);
    reader->model = types;
    reader->tree = tree;
    ParseTree* previous = static_cast<ParseTree*>(types->tree.get());
    types->tree = tree;
    EXPECT_TRUE(reader->OpenSource("K:\\trackkeys.ksc"));
    types->BeginPackage("trackkeys");
    HostOutputRecorder messages;
    ScriptParser parser(ScriptParser::kCompileDepth);
    EXPECT_EQ(parser.ParseScript(reader), 0) << messages.Text();
    types->EndPackage(TRUE);
    types->tree = previous;
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
  }

  spClass* Find(const CHAR* name) { return classes_->Ops()->FindClassByName(classes_, name); }

  template <typename T>
  T* NewUnit(spClass* unitClass, const CHAR* engineClass, frObject* parent = nullptr) {
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(unitClass), parent, host_->pool,
                                         engineClass ? Find(engineClass) : nullptr);
    EXPECT_NE(unit, nullptr);
    if (unit && !parent) made_.push_back(unit);
    return static_cast<T*>(unit);
  }

  // The keys statement of the track as text.
  std::string WrittenKeys(auBeKey* track) {
    EXPECT_EQ(WriteTextFile(host_, "K:\\keys.txt",
                            [&](trText* out) {
                              WriteArgs wr{out, 0, 0};
                              track->KeyOps()->WriteKeys(track, &wr);
                            }),
              0);
    return FileText("keys.txt");
  }
  // Reads a keys statement into the track; the error raised, or 0.
  INT32 ReadKeys(auBeKey* track, const std::string& text) {
    std::ofstream(dir_ / "keys.txt", std::ios::binary) << text;
    trText in(host_);
    return RaisedCode([&] {
      in.OpenRead("K:\\keys.txt");
      ReadArgs args{&in, host_->pool, nullptr, 0};
      track->KeyOps()->ReadKeys(track, &args);
    });
  }
  std::string FileText(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The statement's text with its blanks folded to one.
  static std::string Folded(const std::string& text) {
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  spClassTable* classes_ = nullptr;
  std::vector<frObject*> made_;
};

// A class without a key type keys by time alone; a class with one takes its
// size, and a class below it inherits it.
TEST_F(TrackKindsTest, ScriptKeyTypeComesFromTheClassOrItsBases) {
  struct Case {
    const char* engineClass;
    INT32 keySize;
  };
  for (const Case& c : {Case{"Plain", 4}, Case{"BeScript", 4}, Case{"Walker", 12}, Case{"Strider", 12}}) {
    SCOPED_TRACE(c.engineClass);
    auto* track = NewUnit<auBeScript>(auBeScriptClass(), c.engineClass);
    ASSERT_NE(track->GetMdBeScript(), nullptr);
    EXPECT_EQ(track->GetMdBeScript()->keySize, static_cast<UINT32>(c.keySize));
    EXPECT_EQ(track->KeyOps()->GetKeySize(track), c.keySize);
    EXPECT_EQ(track->GetMdBeScript()->hKeys->elemSize, c.keySize);
  }
}

// Keys without a type are one real each; typed keys are written field by
// field and read back whole into a track of the same class.
TEST_F(TrackKindsTest, ScriptKeysWriteAndReadBack) {
  auto* plain = NewUnit<auBeScript>(auBeScriptClass(), "Plain");
  for (REAL t : {0.25f, 0.5f}) {
    mdKey k{t};
    plain->KeyOps()->AppendKey(plain, &k);
  }
  const std::string plainText = WrittenKeys(plain);
  EXPECT_EQ(Folded(plainText), "keys { 2, { 0.25, 0.5} } ;") << plainText;
  auto* plainCopy = NewUnit<auBeScript>(auBeScriptClass(), "Plain");
  EXPECT_EQ(ReadKeys(plainCopy, plainText), 0);
  ASSERT_EQ(plainCopy->KeyOps()->GetNumKeys(plainCopy), 2);
  mdKey second{};
  plainCopy->KeyOps()->GetKey(plainCopy, 1, &second);
  EXPECT_EQ(second.t, 0.5f);

  auto* walker = NewUnit<auBeScript>(auBeScriptClass(), "Strider");
  const WalkerKey keys[] = {{0.1f, 3, 1.5f}, {0.4f, -2, 0.25f}};
  for (const WalkerKey& k : keys) walker->KeyOps()->AppendKey(walker, &k);
  const std::string text = WrittenKeys(walker);
  EXPECT_NE(text.find("step"), std::string::npos) << text;
  EXPECT_NE(text.find("stride"), std::string::npos) << text;
  auto* copy = NewUnit<auBeScript>(auBeScriptClass(), "Strider");
  EXPECT_EQ(ReadKeys(copy, text), 0);
  ASSERT_EQ(copy->KeyOps()->GetNumKeys(copy), 2);
  for (INT32 i = 0; i < 2; ++i) {
    WalkerKey k{};
    copy->KeyOps()->GetKey(copy, i, &k);
    EXPECT_EQ(k.t, keys[i].t);
    EXPECT_EQ(k.step, keys[i].step);
    EXPECT_EQ(k.stride, keys[i].stride);
  }
}

// Texture keys: "t index", read back; set frame takes the geometry's
// texture index.
TEST_F(TrackKindsTest, TextureKeysHoldTheTextureIndex) {
  auto* track = NewUnit<auBeTexture>(auBeTextureClass(), nullptr);
  EXPECT_EQ(track->KeyOps()->GetKeySize(track), 8);
  for (const mdTextureKey& k : {mdTextureKey{0.2f, 1}, mdTextureKey{0.6f, 3}})
    track->KeyOps()->AppendKey(track, &k);
  const std::string text = WrittenKeys(track);
  EXPECT_EQ(Folded(text), "keys { 2, { 0.2, 1, 0.6, 3} } ;") << text;
  auto* copy = NewUnit<auBeTexture>(auBeTextureClass(), nullptr);
  EXPECT_EQ(ReadKeys(copy, text), 0);
  mdTextureKey k{};
  copy->KeyOps()->GetKey(copy, 1, &k);
  EXPECT_EQ(k.t, 0.6f);
  EXPECT_EQ(k.index, 3);

  auto* man = NewUnit<auGeometry>(Find("auGroup"), nullptr);
  man->GetMdGeom()->SetTextureIndex(2);
  mdTextureKey fromGeometry{0.9f, 0};
  track->KeyOps()->GetGeomKey(track, man, &fromGeometry);
  EXPECT_EQ(fromGeometry.t, 0.9f);
  EXPECT_EQ(fromGeometry.index, 2);
}

// What a task's references are cleared with here: the other task's
// current sub-task set to 7 as a property change of the task's unit.
BeTask* g_referringTask = nullptr;

const auObjectMethods* RecordingTaskMethods() {
  static const auObjectMethods* table = [] {
    auObjectMethods t = *auBeTask::Methods();
    t.UIClearRefs = [](auObject* self) {
      if (!g_referringTask) return;
      const auto offset = static_cast<UINT32>(reinterpret_cast<UINT8*>(&g_referringTask->current) -
                                              reinterpret_cast<UINT8*>(g_referringTask));
      moPropId id{g_referringTask, 0, offset, sizeof(INT32), 0, moptSimple};
      const INT32 seven = 7;
      self->Ops()->UISetProp(self, &id, &seven, frUpdPropChanged);
    };
    return MakeStaticTable(t);
  }();
  return table;
}

// Removing a task (part kind 1) clears the references to it and takes it
// out of its geometry, and one undo brings both back; other part kinds do
// nothing.
TEST_F(TrackKindsTest, RemovingATaskIsOneUndoStep) {
  static spClass* taskClass =
      auClass::Create(RecordingTaskMethods(), "auRecordingTask", "auBeTask", "BeTask", sizeof(auBeTask));
  classes_->Ops()->AddClass(classes_, taskClass);
  auto* man = NewUnit<auGeometry>(Find("auGroup"), nullptr);
  auto* guard = NewUnit<auBeTask>(taskClass, nullptr, man);
  auto* patrol = NewUnit<auBeTask>(auBeTaskClass(), nullptr, man);
  ASSERT_NE(guard->GetMdBeTask(), nullptr);
  g_referringTask = patrol->GetMdBeTask();
  g_referringTask->current = 1;

  guard->Ops()->UIClearPart(guard, kPartKey, 0);
  EXPECT_EQ(guard->Ops()->GetUpObj(guard), man);
  EXPECT_EQ(g_referringTask->current, 1);

  guard->Ops()->UIClearPart(guard, kPartObject, -1);
  EXPECT_EQ(g_referringTask->current, 7);
  EXPECT_NE(guard->Ops()->GetUpObj(guard), man);
  history_->Undo();
  EXPECT_EQ(g_referringTask->current, 1);
  EXPECT_EQ(guard->Ops()->GetUpObj(guard), man);
  history_->Redo();
  EXPECT_EQ(g_referringTask->current, 7);
  history_->Undo();
  g_referringTask = nullptr;
}

// A task file: the "BeTask" header of version 200 and the record with its
// group { 0 }; the record reads back with the group skipped.
TEST_F(TrackKindsTest, TaskFileHeaderAndRecord) {
  auto* guard = NewUnit<auBeTask>(auBeTaskClass(), nullptr);
  guard->Ops()->SetName(guard, "Guard");
  EXPECT_EQ(WriteTextFile(host_, "K:\\guard.tsk",
                          [&](trText* out) {
                            WriteArgs wr{out, 0, 0};
                            guard->Ops()->WriteFileHandle(guard, &wr);
                          }),
            0);
  const std::string text = FileText("guard.tsk");
  EXPECT_EQ(text.rfind("File BeTask", 0), 0u) << text;
  EXPECT_NE(text.find("fileVersion 200;"), std::string::npos) << text;
  EXPECT_NE(Folded(text).find("{ 0}"), std::string::npos) << text;

  frObject* read = nullptr;
  EXPECT_EQ(
      ReadUnitFile(host_, "K:\\guard.tsk", kBeTaskFileKind, kBeTaskFileVersion, kBeTaskFileVersion, &read),
      0);
  ASSERT_NE(read, nullptr);
  made_.push_back(read);
  EXPECT_TRUE(auBeTask::IsTaskUnit(read));
  CHAR name[kIdentSize] = "";
  read->Ops()->GetName(read, name);
  EXPECT_STREQ(name, "Guard");
}

}  // namespace
