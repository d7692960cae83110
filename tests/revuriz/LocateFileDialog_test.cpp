// A missing file of a project item asked about through the tool's Locate
// File prompt (dialog 209), the road a project read takes: Find gives the
// chosen file as the item's new file name, Skip writes the question as a
// message line and keeps the name, Cancel raises 24. The prompt's question
// shows on as many lines as it has (saved as a PNG for a person to look at).
#include "revuriz/LocateFileDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/spHandleTestKit.h"
#include "framework/frDialogScript.h"
#include "platform/Paths.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Gdi.h"
#include "platform/win/WindowTree.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/DialogPicture.h"
#include "tests/revuriz/PixelFiles.h"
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

// The question names the missing file on its second line: the message
// item's pixels hold ink on the first two lines of its font (the second as
// wide as the file's name) and none below them.
TEST_F(LocateFileDialogTest, TheQuestionShowsTheFileNameOnItsSecondLine) {
  const std::string name = "K:\\proj\\pics\\brick001.bmp";
  const std::string question = "Can't find material\r\n" + name;
  INT32 width = 0, height = 0, lineHeight = 0, nameWidth = 0;
  std::vector<UINT32> pixels;
  frDialogAnswer answer{kLocateFileDialogId, kLocateSkipItem};
  answer.whileOpen = [&](frDialog* dialog) {
    frWindow* item = dialog->FindChild(kLocateMessageItem);
    ASSERT_NE(item, nullptr);
    const HWND text = item->platformWindow->window;
    UpdateWindow(text);
    pixels = WindowRgbPixels(text, &width, &height);
    // The line height and the name's width in the item's font.
    const HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, static_cast<HGDIOBJ>(SendMessageA(text, WM_GETFONT, 0, 0)));
    TEXTMETRICA m{};
    GetTextMetricsA(dc, &m);
    lineHeight = m.tmHeight;
    SIZE extent{};
    GetTextExtentPoint32A(dc, name.c_str(), static_cast<INT32>(name.size()), &extent);
    nameWidth = extent.cx;
    DeleteDC(dc);
    EXPECT_TRUE(SaveDialogPicture(dialog->platformWindow->window, "locate_file", "question_lines"));
  };
  ClearFrameworkDialogScript();
  QueueFrameworkDialogAnswer(answer);
  spStdFileResult result{};
  EXPECT_EQ(AskLocateFile(0, nullptr, question.c_str(), "", &result), kLocateSkip);
  ASSERT_GT(lineHeight, 0);
  ASSERT_GE(height, 3 * lineHeight);
  // The ink columns of each line's band; the bottom-right pixel is the
  // background (the text stops far above it).
  const UINT32 background = pixels.back();
  auto inkRight = [&](INT32 top, INT32 bottom) {
    INT32 right = -1;
    for (INT32 y = top; y < bottom; ++y)
      for (INT32 x = 0; x < width; ++x)
        if (pixels[static_cast<size_t>(y * width + x)] != background) right = std::max(right, x);
    return right;
  };
  EXPECT_GE(inkRight(0, lineHeight), 0);
  const INT32 second = inkRight(lineHeight, 2 * lineHeight);
  EXPECT_LE(second, nameWidth);
  EXPECT_GE(second, nameWidth - 4);
  EXPECT_EQ(inkRight(2 * lineHeight, height), -1);
}

}  // namespace
