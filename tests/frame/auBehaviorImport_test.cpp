// Motion-capture import (auBehavior::UIReadFile) against a recording double
// of the builder's readers: the numpy-written BVH and Acclaim files choose
// their reader by their first token, the reader is called with the geometry,
// the behaviour named after the (motion) file and the flags, the keys the
// double writes land in that behaviour as one undo step, the behaviour window
// is told, and the trees are freed on every path, a reader's error included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/UndoHistory.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spService.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/frBuilderAccess.h"
#include "platform/Paths.h"
#include "support/HostOutputRecorder.h"
#include "support/TestHost.h"

namespace behavior_import_test {

// The numpy-written motion files (tests/tools/mocap_writer.py).
std::string MotionFile(const char* name) {
  return platform::EnginePath((std::string(KEMRA_MESH_DATA) + "/../behavior/" + name).c_str());
}

// What the reader double was asked, in order, and what it does.
struct ReaderLog {
  std::vector<std::string> calls;
  std::string nextToken;    // the token the stream gave the reader after the first
  INT32 raiseInMotion = 0;  // the code ReadMotion raises (0: none)
  BOOL noTree = FALSE;      // the reader finds no tree
  std::string dialogPath;   // the motion file the open dialog answers ("" cancels)
  std::string dialogTitle;
  auGeometry* target = nullptr;  // the current document's selected geometry
};
ReaderLog& Log() {
  static ReaderLog log;
  return log;
}

struct BvhJointDouble {
  INT32 unused;
};
struct AcclaimBoneDouble {
  INT32 unused;
};
BvhJointDouble g_joint;
AcclaimBoneDouble g_bone;

std::string NameOf(frObject* unit) {
  CHAR name[kIdentSize] = "";
  if (unit) unit->Ops()->GetName(unit, name);
  return name;
}

std::string NextToken(trStruct* stream) {
  CHAR token[256] = "";
  stream->vtbl->ReadToken(stream, token, sizeof token);
  return token;
}

// The double's motion: two Euler XYZ rows, at rest at 0 and turned at 1.
constexpr REAL kMotionRows[2][8] = {{0.0f, 0, 0, 0, 0, 0, 0, 1}, {1.0f, 20, 30, 10, 10, 0, 0, 1}};

void WriteMotion(auBehavior* behave) {
  auto* track = static_cast<auBeXform*>(behave);
  Pool* pool = PoolOf(track);
  uArray* rows = NewArray(uArrayClassDesc(), pool, 4, 8 * sizeof(REAL), 0);
  for (const auto& row : kMotionRows) rows = uArray::AddOne(rows, row, nullptr);
  track->XformOps()->SetTracks(track, rows, auTrackEulerXYZ);
  rows->vtbl->Release(rows);
  if (Log().raiseInMotion) exTHROW(Log().raiseInMotion);
}

std::string Bound(const char* what, auGeometry* g, auBehavior* b, UINT32 flags) {
  return std::string(what) + " " + NameOf(g) + " " + NameOf(b) + " " + std::to_string(flags);
}

frBuilderAccess ReadersOver(const frBuilderAccess& base) {
  frBuilderAccess a = base;
  a.ReadBvh = [](trStruct* stream) -> BvhJoint* {
    Log().calls.push_back("ReadBvh");
    Log().nextToken = NextToken(stream);
    return Log().noTree ? nullptr : reinterpret_cast<BvhJoint*>(&g_joint);
  };
  a.BvhBindTree = [](BvhJoint*, auGeometry* g, auBehavior* b, UINT32 flags) {
    Log().calls.push_back(Bound("BvhBindTree", g, b, flags));
  };
  a.BvhComputeScale = [](BvhJoint*) { Log().calls.push_back("BvhComputeScale"); };
  a.BvhReadMotion = [](BvhJoint*, trStruct*, auBehavior* b) {
    Log().calls.push_back("BvhReadMotion " + NameOf(b));
    WriteMotion(b);
  };
  a.BvhFreeTree = [](BvhJoint* j) {
    EXPECT_EQ(reinterpret_cast<void*>(j), &g_joint);
    Log().calls.push_back("BvhFreeTree");
  };
  a.ReadAcclaimSkeleton = [](trStruct* stream) -> AcclaimBone* {
    Log().calls.push_back("ReadAcclaimSkeleton");
    Log().nextToken = NextToken(stream);
    return Log().noTree ? nullptr : reinterpret_cast<AcclaimBone*>(&g_bone);
  };
  a.AcclaimBindTree = [](AcclaimBone*, auGeometry* g, auBehavior* b, UINT32 flags) {
    Log().calls.push_back(Bound("AcclaimBindTree", g, b, flags));
  };
  a.AcclaimComputeScale = [](AcclaimBone*) { Log().calls.push_back("AcclaimComputeScale"); };
  a.AcclaimReadMotion = [](AcclaimBone*, trStruct* motion, auBehavior* b) {
    Log().calls.push_back("AcclaimReadMotion " + NameOf(b) + " " + NextToken(motion));
    WriteMotion(b);
  };
  a.ImportTarget = [](spInstance*, const CHAR* file) -> auGeometry* {
    Log().calls.push_back(std::string("ImportTarget ") +
                          (std::strstr(file, "chain.bvh") ? "chain.bvh" : file));
    return Log().target;
  };
  a.ShowBehavior = [](spInstance*, auBehavior* b) { Log().calls.push_back("ShowBehavior " + NameOf(b)); };
  a.AcclaimFreeTree = [](AcclaimBone* bone) {
    EXPECT_EQ(reinterpret_cast<void*>(bone), &g_bone);
    Log().calls.push_back("AcclaimFreeTree");
  };
  return a;
}

// The open dialog answers the path set beforehand and keeps its title.
const spStdFileMethods* DialogMethods() {
  static const spStdFileMethods* table = [] {
    spStdFileMethods t{};
    static_cast<spServiceMethods&>(t) = spService::BaseMethods();
    t.OpenFile = [](spStdFile*, INT32, const UINT32*, const CHAR* title, const CHAR*, spStdFileResult* result,
                    void*) -> INT32 {
      Log().dialogTitle = title ? title : "";
      Log().calls.push_back("OpenFile");
      if (Log().dialogPath.empty()) return 0;
      std::memset(result, 0, sizeof *result);
      std::strncpy(result->path, Log().dialogPath.c_str(), sizeof result->path - 1);
      return 1;
    };
    return MakeStaticTable(t);
  }();
  return table;
}

class BehaviorImportTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("aubeimport-", &dir_);
    ASSERT_NE(host_, nullptr);
    history_ = host_->undoHistory;
    history_->SetLimit(-1);
    readers_ = ReadersOver(FrameBuilderAccess());
    previousAccess_ = SetFrameBuilderAccess(&readers_);
    previousDialogs_ = host_->GetService(spSvcSTDFILE);
    dialogs_ = NewService(host_, sizeof(spStdFile), DialogMethods());
    host_->SetService(spSvcSTDFILE, dialogs_);
    Log() = ReaderLog{};
    spClassTable* t = host_->GetSpClassTable();
    auto* cls = static_cast<auClass*>(t->Ops()->FindClassByName(t, "auGeometry"));
    man_ = static_cast<auGeometry*>(auClassOps::NewUnit(cls, nullptr, host_->pool, nullptr));
    ASSERT_NE(man_, nullptr);
    man_->Ops()->SetName(man_, "Man");
  }
  void TearDown() override {
    if (history_) history_->Clear();
    for (auBehavior* b : made_) b->Ops()->HDispose(b);
    if (man_) man_->Ops()->HDispose(man_);
    SetFrameBuilderAccess(previousAccess_);
    if (host_) {
      host_->SetService(spSvcSTDFILE, previousDialogs_);
      if (dialogs_) dialogs_->vtbl->Release(dialogs_);
    }
    CloseHostInFolder(host_, dir_);
  }

  auBehavior* Import(const std::string& file, UINT32 flags, INT32* code = nullptr) {
    auBehavior* made = nullptr;
    const INT32 raised =
        RaisedCode([&] { made = auBehavior::UIReadFile(host_->pool, man_, file.c_str(), flags); });
    if (code) *code = raised;
    if (made && !made->Ops()->GetUpObj(made)) made_.push_back(made);
    return made;
  }

  // The keys of the behaviour as rows of Euler XYZ values.
  static std::vector<std::vector<REAL>> Rows(auBehavior* b) {
    auto* x = static_cast<auBeXform*>(b);
    std::vector<std::vector<REAL>> out;
    for (INT32 i = 0; i < x->KeyOps()->GetNumKeys(x); ++i) {
      mdXformKey key{};
      x->KeyOps()->GetKey(x, i, &key);
      REAL row[8] = {};
      x->XformOps()->KeyToTrack(x, auTrackEulerXYZ, &key, row);
      std::vector<REAL> r(row, row + 8);
      for (REAL& v : r) v = std::round(v * 1000.0f) / 1000.0f;
      out.push_back(r);
    }
    return out;
  }
  static std::vector<std::vector<REAL>> Expected() {
    std::vector<std::vector<REAL>> out;
    for (const auto& row : kMotionRows) out.emplace_back(row, row + 8);
    return out;
  }

  std::filesystem::path dir_;
  BuilderHost* host_ = nullptr;
  UndoHistory* history_ = nullptr;
  frBuilderAccess readers_{};
  const frBuilderAccess* previousAccess_ = nullptr;
  void* previousDialogs_ = nullptr;
  spService* dialogs_ = nullptr;
  auGeometry* man_ = nullptr;
  std::vector<auBehavior*> made_;
};

// A BVH file: the joints read from the stream after "HIERARCHY", bound with
// the flags to the geometry and the behaviour named after the file, its scale
// derived, the frames read into it and the tree freed; the keys the reader
// wrote are the behaviour's, and one undo takes them back.
TEST_F(BehaviorImportTest, ABvhFileIsReadIntoABehaviourNamedAfterIt) {
  const UINT32 flags = appMoTopPos | appMoChildRot;
  auBehavior* made = Import(MotionFile("chain.bvh"), flags);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(NameOf(made), "chainMan");
  CHAR root[auBehaviorNameSize] = "";
  made->BeOps()->GetRootName(made, root);
  EXPECT_STREQ(root, "chain");
  EXPECT_TRUE(auBeXform::IsXformUnit(made));
  EXPECT_EQ(Log().calls,
            (std::vector<std::string>{"ReadBvh", "BvhBindTree Man chainMan 9", "BvhComputeScale",
                                      "BvhReadMotion chainMan", "ShowBehavior chainMan", "BvhFreeTree"}));
  EXPECT_EQ(Log().nextToken, "ROOT");
  EXPECT_EQ(Rows(made), Expected());
  EXPECT_EQ(history_->depth, 0);
  history_->Undo();
  EXPECT_EQ(static_cast<auBeXform*>(made)->KeyOps()->GetNumKeys(static_cast<auBeXform*>(made)), 0);
  history_->Redo();
  EXPECT_EQ(Rows(made), Expected());
}

// An Acclaim skeleton: its bones read, then the motion file the dialog
// "Choose an Acclaim file" names; the behaviour takes the motion file's
// name, and the motion reader gets that file's stream after its first token
// (the '#' of its comment line).
TEST_F(BehaviorImportTest, AnAcclaimSkeletonTakesItsMotionFromTheChosenFile) {
  Log().dialogPath = MotionFile("chain.amc");
  auBehavior* made = Import(MotionFile("chain.asf"), appMoTopRot);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Log().dialogTitle, "Choose an Acclaim file");
  EXPECT_EQ(Log().calls,
            (std::vector<std::string>{"ReadAcclaimSkeleton", "OpenFile", "AcclaimBindTree Man chainMan 2",
                                      "AcclaimComputeScale", "AcclaimReadMotion chainMan Acclaim",
                                      "ShowBehavior chainMan", "AcclaimFreeTree"}));
  EXPECT_EQ(Rows(made), Expected());
  history_->Undo();
  EXPECT_EQ(static_cast<auBeXform*>(made)->KeyOps()->GetNumKeys(static_cast<auBeXform*>(made)), 0);
}

// Without a geometry the current document's selected one is taken.
TEST_F(BehaviorImportTest, WithoutAGeometryTheDocumentsSelectedOneIsTaken) {
  Log().target = man_;
  auBehavior* made = nullptr;
  EXPECT_EQ(RaisedCode([&] {
              made = auBehavior::UIReadFile(host_->pool, nullptr, MotionFile("chain.bvh").c_str(), 0);
            }),
            0);
  ASSERT_NE(made, nullptr);
  made_.push_back(made);
  EXPECT_EQ(NameOf(made), "chainMan");
  ASSERT_GE(Log().calls.size(), 2u);
  EXPECT_EQ(Log().calls[0], "ImportTarget chain.bvh");
  EXPECT_EQ(Log().calls[1], "ReadBvh");
}

// The paths that import nothing: no geometry selected either (the message,
// no reader asked), a file of another kind, a cancelled motion dialog, a motion file
// that is not Acclaim, a reader that finds no tree; each tree read is freed.
TEST_F(BehaviorImportTest, PathsThatImportNothing) {
  {
    HostOutputRecorder output;
    EXPECT_EQ(auBehavior::UIReadFile(host_->pool, nullptr, MotionFile("chain.bvh").c_str(), 0), nullptr);
    EXPECT_EQ(output.Text(), "Need to select a geometry object to import the behavior file");
    EXPECT_EQ(Log().calls, std::vector<std::string>{"ImportTarget chain.bvh"});
  }
  struct Case {
    const char* file;
    const char* dialog;  // the motion file the dialog answers
    BOOL noTree;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"other.kct", "", FALSE, {}},
      {"chain.asf", "", FALSE, {"ReadAcclaimSkeleton", "OpenFile", "AcclaimFreeTree"}},
      {"chain.asf", "chain.bvh", FALSE, {"ReadAcclaimSkeleton", "OpenFile", "AcclaimFreeTree"}},
      {"chain.asf", "chain.amc", TRUE, {"ReadAcclaimSkeleton"}},
      {"chain.bvh", "", TRUE, {"ReadBvh"}},
  };
  std::ofstream(dir_ / "other.kct") << "Class BeXform ;\n";
  for (const Case& c : cases) {
    Log() = ReaderLog{};
    Log().noTree = c.noTree;
    if (c.dialog[0]) Log().dialogPath = MotionFile(c.dialog);
    INT32 code = -1;
    const std::string file = std::strcmp(c.file, "other.kct") == 0
                                 ? platform::EnginePath((dir_ / c.file).string().c_str())
                                 : MotionFile(c.file);
    EXPECT_EQ(Import(file, 0, &code), nullptr) << c.file << " " << c.dialog;
    EXPECT_EQ(code, 0) << c.file;
    EXPECT_EQ(Log().calls, c.calls) << c.file << " " << c.dialog;
    EXPECT_EQ(history_->depth, 0);
  }
}

// A reader's error ends the import: the error passes on, the tree is still
// freed and the undo group is closed; a missing file raises 10.
TEST_F(BehaviorImportTest, AReadersErrorIsPassedOnAfterTheTreeIsFreed) {
  Log().raiseInMotion = exErrFileCorrupt;
  INT32 code = 0;
  Import(MotionFile("chain.bvh"), 0, &code);
  EXPECT_EQ(code, exErrFileCorrupt);
  ASSERT_FALSE(Log().calls.empty());
  EXPECT_EQ(Log().calls.back(), "BvhFreeTree");
  EXPECT_EQ(history_->depth, 0);

  Log() = ReaderLog{};
  Import(MotionFile("missing.bvh"), 0, &code);
  EXPECT_EQ(code, 10);
  EXPECT_TRUE(Log().calls.empty());
}

}  // namespace behavior_import_test
