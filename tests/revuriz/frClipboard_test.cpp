// The application's clipboard object: the format table, the tests and
// reads that answer false or null without touching the clipboard, a copy
// through the copy sequence read back twice, another program's image, and
// a refused copy whose block the writer frees (global blocks counted).
#include "framework/frClipboard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/exSys.h"
#include "core/text/trStruct.h"
#include "framework/frApp.h"
#include "platform/win/Clipboard.h"
#include "revuriz/RevurizFixture.h"

namespace {

class ClipboardObjectTest : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    platform::ClipboardReset();
    clipboard = app->clipboard;
    ASSERT_NE(clipboard, nullptr);
  }
  void TearDown() override {
    platform::ClipboardReset();
    RevurizFixture::TearDown();
  }
  // A model as the model document copies it: one block with a statement.
  static BOOL WriteModel(trStruct* out) {
    out->vtbl->BeginBlock(out, "Geometry", "Cube");
    out->vtbl->WriteName(out, "Radius");
    out->vtbl->WriteInt(out, 2);
    out->vtbl->EndStatement(out);
    out->vtbl->EndBlock(out);
    return TRUE;
  }
  // Runs the copy sequence; the error it raised, or 0.
  INT32 Copy(INT32 index, const std::function<BOOL(trStruct*)>& write, BOOL* copied = nullptr) {
    INT32 code = 0;
    BOOL done = FALSE;
    exTRY {
      done = frCopyToClipboard(host, clipboard, index, write);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode() ? exGetErrorCode() : exCaught_;
      exPopTry(FALSE);
    }
    exEND
    if (copied) *copied = done;
    return code;
  }
  // The whole text of the index's data, read through OpenRead and CloseRead;
  // "(none)" when OpenRead answers null.
  std::string ReadBack(INT32 index) {
    fiFile* stream = clipboard->OpenRead(index);
    if (!stream) return "(none)";
    EXPECT_TRUE(stream->vtbl->IsMemory(stream));
    std::string text(static_cast<size_t>(stream->vtbl->GetLength(stream)), '\0');
    INT32 done = 0;
    stream->vtbl->Read(stream, text.data(), static_cast<INT32>(text.size()), &done);
    text.resize(static_cast<size_t>(done));
    clipboard->CloseRead(stream);
    return text;
  }
  frClipboard* clipboard = nullptr;
};

// Index 0 is none, 2 the standard bitmap, the others the registered names
// (found again by name in any case); outside 0 to 9 there is nothing.
TEST_F(ClipboardObjectTest, TheFormatTableHoldsTheRegisteredNames) {
  const char* const names[] = {nullptr,        "Geometry",   nullptr,     "SymbolDef",     "BuildFile",
                               "BehaviorKeys", "Properties", "Materials", "BehaviorTasks", "Objects"};
  EXPECT_EQ(frClipboardFormat(0), 0u);
  EXPECT_EQ(frClipboardFormat(kClipImage), CF_DIB);
  for (INT32 i = 0; i < kClipboardFormatCount; ++i) {
    if (!names[i]) continue;
    std::string lower = names[i];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(frClipboardFormat(i), RegisterClipboardFormatA(lower.c_str())) << names[i];
    EXPECT_GE(frClipboardFormat(i), 0xC000u) << names[i];
  }
  for (INT32 index : {-1, 10, INT32(0x80000000), 0x7FFFFFFF})
    EXPECT_EQ(frClipboardFormat(index), 0u) << index;
}

// Indexes outside 0 to 9 answer false or null, or refuse, without opening
// the clipboard: a negative index never reads before the table.
TEST_F(ClipboardObjectTest, IndexesOutsideTheTableLeaveTheClipboardAlone) {
  ASSERT_TRUE(platform::ClipboardPutText(0, "text"));
  const uint32_t opens = platform::ClipboardOpenCount();
  for (INT32 index : {10, -1, -8, INT32(0x80000000)}) {
    EXPECT_FALSE(clipboard->HasFormat(index)) << index;
    EXPECT_EQ(clipboard->OpenRead(index), nullptr) << index;
  }
  EXPECT_EQ(platform::ClipboardOpenCount(), opens);
  // SetData refuses with error 1; the block stays the caller's.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
  for (INT32 index : {10, -1}) {
    INT32 code = 0;
    exTRY {
      clipboard->SetData(block, index);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(code, exErrOutOfMemory) << index;
  }
  EXPECT_EQ(platform::ClipboardOpenCount(), opens);
  EXPECT_EQ(GlobalSize(block), 4u);
  GlobalFree(block);
  EXPECT_EQ(platform::ClipboardFormatList(), std::vector<uint32_t>{CF_TEXT});
}

// A model copied through the copy sequence: the Geometry format alone is
// there (the text that was there is gone), reads back as the text written,
// and stays after a read, so a second read works.
TEST_F(ClipboardObjectTest, ACopiedModelReadsBackTwice) {
  ASSERT_TRUE(platform::ClipboardPutText(0, "older text"));
  BOOL copied = FALSE;
  ASSERT_EQ(Copy(kClipGeometry, WriteModel, &copied), exErrNone);
  EXPECT_TRUE(copied);
  EXPECT_TRUE(clipboard->HasFormat(kClipGeometry));
  EXPECT_FALSE(clipboard->HasFormat(kClipMaterials));
  EXPECT_FALSE(clipboard->HasFormat(kClipImage));
  EXPECT_EQ(platform::ClipboardFormatList(), std::vector<uint32_t>{frClipboardFormat(kClipGeometry)});
  EXPECT_EQ(GetClipboardOwner(), svc->Ops()->GetFrameWindow(svc));
  const std::string first = ReadBack(kClipGeometry);
  EXPECT_NE(first.find("Geometry Cube"), std::string::npos) << first;
  EXPECT_NE(first.find("Radius 2;"), std::string::npos) << first;
  EXPECT_NE(first.find("};"), std::string::npos) << first;
  EXPECT_EQ(GetOpenClipboardWindow(), 0u);  // CloseRead closed it
  EXPECT_EQ(ReadBack(kClipGeometry), first);
  EXPECT_TRUE(clipboard->HasFormat(kClipGeometry));
  EXPECT_EQ(ReadBack(kClipMaterials), "(none)");
  EXPECT_EQ(GetOpenClipboardWindow(), 0u);  // a failed read leaves it closed
  // A window that writes nothing leaves the clipboard as it was.
  ASSERT_EQ(Copy(
                kClipMaterials, [](trStruct*) { return FALSE; }, &copied),
            exErrNone);
  EXPECT_FALSE(copied);
  EXPECT_TRUE(clipboard->HasFormat(kClipGeometry));
  EXPECT_TRUE(clipboard->Empty());
  EXPECT_FALSE(clipboard->HasFormat(kClipGeometry));
}

// An image another program copied answers the image index.
TEST_F(ClipboardObjectTest, AnImageFromAnotherProgramIsAnImage) {
  ASSERT_EQ(Copy(kClipGeometry, WriteModel), exErrNone);
  const unsigned char dib[44] = {40};  // a header's size, then zeros
  ASSERT_TRUE(platform::ClipboardPutFromOtherProgram(CF_DIB, dib, sizeof dib));
  EXPECT_TRUE(clipboard->HasFormat(kClipImage));
  EXPECT_FALSE(clipboard->HasFormat(kClipGeometry));
  fiFile* stream = clipboard->OpenRead(kClipImage);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->vtbl->GetLength(stream), static_cast<INT32>(sizeof dib));
  clipboard->CloseRead(stream);
  EXPECT_TRUE(clipboard->HasFormat(kClipImage));
}

// While another window or another program holds the clipboard, the copy's
// SetData raises 1 and the block is freed (no global block is left behind);
// Empty answers false; what was on the clipboard stays.
TEST_F(ClipboardObjectTest, ARefusedCopyRaisesOneAndFreesItsBlock) {
  ASSERT_TRUE(platform::ClipboardPutText(0, "kept"));
  const HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  for (int holder = 0; holder < 2; ++holder) {
    SCOPED_TRACE(holder == 0 ? "another window" : "another program");
    if (holder == 0) {
      ASSERT_EQ(OpenClipboard(other), 1);
    } else {
      ASSERT_TRUE(platform::ClipboardHoldByOtherProgram());
    }
    const platform::GlobalBlockCounts before = platform::LiveGlobalBlocks();
    BOOL copied = TRUE;
    EXPECT_EQ(Copy(kClipGeometry, WriteModel, &copied), exErrOutOfMemory);
    EXPECT_FALSE(copied);
    EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable);
    EXPECT_FALSE(clipboard->Empty());
    EXPECT_FALSE(clipboard->HasFormat(kClipGeometry));
    if (holder == 0) {
      EXPECT_EQ(CloseClipboard(), 1);
    } else {
      platform::ClipboardReleaseByOtherProgram();
    }
    EXPECT_EQ(platform::ClipboardFormatList(), std::vector<uint32_t>{CF_TEXT});
  }
  DestroyWindow(other);
}

// An error raised while the objects write themselves goes on to the
// caller; the stream and its block are gone and the clipboard is unchanged.
TEST_F(ClipboardObjectTest, AnErrorWhileWritingLeavesTheClipboardUnchanged) {
  ASSERT_TRUE(platform::ClipboardPutText(0, "kept"));
  const platform::GlobalBlockCounts before = platform::LiveGlobalBlocks();
  const INT32 code = Copy(kClipProperties, [](trStruct* out) {
    out->vtbl->WriteName(out, "Half");
    exTHROW(exErrSyntax);
    return TRUE;
  });
  EXPECT_EQ(code, exErrSyntax);
  EXPECT_EQ(platform::LiveGlobalBlocks().moveable, before.moveable);
  EXPECT_EQ(platform::ClipboardFormatList(), std::vector<uint32_t>{CF_TEXT});
}

}  // namespace
