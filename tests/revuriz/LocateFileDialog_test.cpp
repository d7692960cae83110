// A missing file of a project item asked about through the tool's Locate
// File prompt (dialog 209), the road a project read takes: Find gives the
// chosen file as the item's new file name, Skip writes the question as a
// message line and keeps the name, Cancel raises 24.
#include "revuriz/LocateFileDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/spHandleTestKit.h"
#include "framework/frDialogScript.h"
#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/support/BuilderStandInLog.h"
#include "tests/support/HostOutputRecorder.h"
#include "tests/support/TestHost.h"

namespace {

class LocateFileDialogTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    platform::ClearFileDialogs();
    EndLocateBatch();
    std::filesystem::create_directories(dir_ / "art");
    std::ofstream(dir_ / "art" / "box.mdl") << "x";
    previousAccess_ = GetBuilderAppAccess();
    InstallBuilderAppAccess();
  }
  void TearDown() override {
    // What the tool's configuration installed stays for the tests after.
    SetBuilderAppAccess(previousAccess_);
    platform::ClearFileDialogs();
    BuilderAppFixture::TearDown();
  }
  const blAppAccess* previousAccess_ = nullptr;
};

TEST_F(LocateFileDialogTest, AMissingItemFileIsFoundSkippedOrCancelsTheRead) {
  static spClass* geometry =
      MakeTestClass("blGeometry", blObjectClass(), sizeof(blObject), {}, blObject::Methods());
  const std::string found = platform::EnginePath((dir_ / "art" / "box.mdl").string().c_str());
  const std::string missing = "C:\\gone\\box.mdl";
  const std::string question = "Missing file\r\n" + missing + "\r\nin package Main";
  struct Row {
    const char* what;
    INT32 button;
    INT32 code;
    std::string file;     // the item's file name afterwards
    std::string message;  // written to the message window
  };
  const Row rows[] = {
      {"Find: the chosen file", kLocateFindItem, exErrNone, found, ""},
      {"Skip: the message line", kLocateSkipItem, exErrNone, missing, question + "\n"},
      {"Cancel: 24", kLocateCancelItem, exErrCancelled, missing, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    blDoc* doc = blDoc::Create(host, "K:\\game.bld");
    ASSERT_NE(doc, nullptr);
    blObject* package = NewBuilderItem(blPackageClass(), PoolOf(doc), "Main", doc);
    blObject* item = NewBuilderItem(geometry, PoolOf(doc), "Box", package);
    ClearFrameworkDialogScript();
    platform::ClearFileDialogs();
    if (r.button == kLocateFindItem) platform::QueueFileDialogAnswer({true, found});
    QueueFrameworkDialogAnswer({kLocateFileDialogId, r.button});
    HostOutputRecorder output;
    EXPECT_EQ(RaisedCode([&] { item->BlOps()->SetReadFilename(item, missing.c_str()); }), r.code);
    EXPECT_EQ(FrameworkDialogsAnswered().size(), 1u);
    CHAR file[260];
    item->Ops()->GetFilename(item, file);
    EXPECT_EQ(std::string(file), r.file);
    EXPECT_EQ(output.Text(), r.message);
    blDoc::Release(doc);
  }
}

}  // namespace
