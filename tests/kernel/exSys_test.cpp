// The error service: frames, raises, positions, message text and the abnormal end.
#include "core/kernel/exSys.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/kernel/mmLow.h"
#include "core/kernel/spInstance.h"
#include "platform/LowThread.h"
#include "support/TestHost.h"

namespace {

// A host that holds only the low-level allocator and the error service.
class ErrorHost : public testing::Test {
 protected:
  // Builds by hand the two services the error tests need. The order matters: the service table is
  // allocated before SetService is called, and mmLow is registered before exSys is created.
  // TearDown releases them in the reverse order.
  void SetUp() override {
    host_ = spInstance::Create();
    // One 4-byte ptr32 slot for each service number below spSvcMAX.
    host_->services = static_cast<ptr32<void>*>(platform::LowAlloc(spSvcMAX * 4));
    void* svc = nullptr;
    ASSERT_EQ(CreateMmLow(host_, &svc), 0);
    host_->SetService(spSvcMMLOW, svc);
    ASSERT_EQ(CreateExSys(host_, &svc), 0);
    host_->SetService(spSvcEX, svc);
    sys_ = host_->GetExSys();
  }
  void TearDown() override {
    // depth is the index of the innermost frame, so -1 means none is pushed, one frame gives 0 and
    // seventy give 69. A try or catch path that forgets its exPopTry shows up here.
    EXPECT_EQ(sys_->depth, -1) << "a test left a frame pushed";
    // Fetched while the host still exists; the pointer is needed after exSys is gone, to count
    // what was left behind and then to release the allocator itself.
    mmLow* low = host_->GetMmLow();
    exSys::Release(sys_);
    EXPECT_EQ(low->liveBlocks, 0);
    mmLow::Release(low);
    platform::LowFree(host_->services);
    platform::LowFree(host_);
    // Drops the binding last, so nothing can reach the freed host through it.
    exBindInstance(nullptr);
  }
  spInstance* host_ = nullptr;
  exSys* sys_ = nullptr;
};

// exMarkRethrow does not jump by itself: the catch block runs on to its exPopTry, and that pop
// raises the code again in the outer frame. The position stays that of the first exThrow.
TEST_F(ErrorHost, NestedFrameMarkedForRethrowReachesOuterWithFirstPosition) {
  INT32 outerCode = 0, outerLine = 0;
  char file[256] = "x";
  bool innerHandled = false, afterInnerRan = false;
  exTRY {
    exTRY {
      const exWhere where{120, "C:\\src\\pool.cpp"};
      exThrow(exErrFileCorrupt, &where);
      exPopTry(FALSE);
    }
    exCATCH {
      innerHandled = true;
      exMarkRethrow();
    }
    exEND
    exPopTry(FALSE);  // the flag passes the code outward
    afterInnerRan = true;
    exPopTry(FALSE);
  }
  exCATCH {
    outerCode = exGetErrorCode();
    outerLine = exGetErrorLine();
    exGetErrorFile(file, sizeof file);
    exPopTry(FALSE);
  }
  exEND
  EXPECT_TRUE(innerHandled);
  // The pop of the marked inner frame never returned, so control went straight to the outer catch
  // block and skipped both the assignment and the outer body's own pop.
  EXPECT_FALSE(afterInnerRan);
  EXPECT_EQ(outerCode, exErrFileCorrupt);
  EXPECT_EQ(outerLine, 120);
  EXPECT_STREQ(file, "pool.cpp");
}

TEST_F(ErrorHost, RethrowPassesCodeOutward) {
  // The inner catch block has no exPopTry because exRethrow leaves the frame itself; the depth
  // check in TearDown would find a frame left over.
  INT32 code = RaisedCode([] {
    exTRY {
      exThrow(exErrReadFailed, exNoWhere);
      exPopTry(FALSE);
    }
    exCATCH {
      exRethrow();
    }
    exEND
  });
  EXPECT_EQ(code, exErrReadFailed);
}

TEST_F(ErrorHost, CodeZeroIsCaughtAsOneAndPositionsFollowWhere) {
  // Code 0 is what exGetErrorCode answers when there is no error, so a raise of 0 arrives as 1,
  // exErrOutOfMemory.
  EXPECT_EQ(RaisedCode([] { exThrow(exErrNone, exNoWhere); }), exErrOutOfMemory);
  // The reported file is what follows the last backslash, slash or colon: "D:name.c" gives
  // "name.c", a name without any of them stays whole, and an empty one stays empty.
  struct Case {
    const char* file;
    const char* base;
  } cases[] = {
      {"C:\\src\\pool.cpp", "pool.cpp"},
      {"/home/a/b.cpp", "b.cpp"},
      {"D:name.c", "name.c"},
      {"plain.c", "plain.c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char file[256];
    INT32 line = 0;
    exTRY {
      const exWhere w{9, c.file};
      exThrow(exErrFreeFailed, &w);
      exPopTry(FALSE);
    }
    exCATCH {
      line = exGetErrorLine();
      exGetErrorFile(file, sizeof file);
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(line, 9);
    EXPECT_STREQ(file, c.base) << c.file;
  }
}

// The second raise comes before the catch block has popped its frame. Had the frame been popped
// first, nothing would be armed and the raise would end the process, as the death test below
// shows.
TEST_F(ErrorHost, RaiseWhileFrameHoldsErrorReturns) {
  bool returned = false;
  exTRY {
    exThrow(exErrInvalidParam, exNoWhere);
    exPopTry(FALSE);
  }
  exCATCH {
    exThrow(exErrSyntax, exNoWhere);  // the frame already holds a code: nothing happens
    returned = true;
    EXPECT_EQ(exGetErrorCode(), exErrInvalidParam);
    exPopTry(FALSE);
  }
  exEND
  EXPECT_TRUE(returned);
}

TEST_F(ErrorHost, FileAndMessageBuffersRespectTheirLength) {
  // Set before any frame is armed, and still readable in the catch block: neither the push nor the
  // raise clears the message.
  exSetErrorMessage("a message");
  exTRY {
    const exWhere w{1, "C:\\x\\file.cpp"};
    exThrow(exErrRefCountCorrupt, &w);
    exPopTry(FALSE);
  }
  exCATCH {
    char buf[8];
    std::memset(buf, 'Q', sizeof buf);
    exGetErrorFile(buf, 1);
    EXPECT_EQ(buf[0], 0);
    std::memset(buf, 'Q', sizeof buf);
    exGetErrorFile(buf, 0);
    EXPECT_EQ(buf[0], 'Q');
    exGetErrorMessage(buf, 0);
    EXPECT_EQ(buf[0], 'Q');
    exGetErrorMessage(buf, 4);
    EXPECT_STREQ(buf, "a m");
    exPopTry(FALSE);
  }
  exEND
}

// Popping the inner frame leaves depth at 0 and the message in place; the pop that takes depth
// back to -1 empties it.
TEST_F(ErrorHost, MessageSurvivesInnerPopsAndEmptiesAtOutermost) {
  char buf[64];
  exTRY {
    exTRY {
      exSetErrorMessage("kept");
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
    exGetErrorMessage(buf, sizeof buf);
    EXPECT_STREQ(buf, "kept");
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  exGetErrorMessage(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  // The length counts the terminator, so 400 characters read into 64 bytes give 63. With no frame
  // pushed the text stays until it is replaced, and a null message clears it.
  std::string longText(400, 'm');
  exSetErrorMessage(longText.c_str());
  exGetErrorMessage(buf, sizeof buf);
  EXPECT_EQ(std::strlen(buf), 63u);
  exSetErrorMessage(nullptr);
  exGetErrorMessage(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(ErrorHost, CodeAndLineOutsideAnyFrameAreZero) {
  EXPECT_EQ(exGetErrorCode(), exErrNone);
  EXPECT_EQ(exGetErrorLine(), 0);
}

// The first 64 pushes get a context of their own (indexes 0 to 63); from index 64 on they all get
// the same one, while depth still counts each push.
TEST_F(ErrorHost, SeventyNestedPushesShareTheOverflowContext) {
  exContext* contexts[70];
  for (int i = 0; i < 70; ++i) contexts[i] = exPushTry();
  EXPECT_EQ(sys_->depth, 69);
  for (int i = 0; i < 64; ++i)
    for (int j = i + 1; j < 64; ++j) ASSERT_NE(contexts[i], contexts[j]);
  for (int i = 65; i < 70; ++i) EXPECT_EQ(contexts[i], contexts[64]);
  // A raise inside the overflow pushes reaches the 64th frame.
  bool caught = false;
  // The frames were pushed without exTRY, so the raise is caught here as the C++ exception it is.
  // exJump carries the context it is meant for, which must be the last unshared one, contexts[63],
  // and not the overflow context.
  try {
    exThrow(exErrWriteFailed, exNoWhere);
  } catch (const exJump& j) {
    caught = j.target == contexts[63] && j.code == exErrWriteFailed;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(exGetErrorCode(), exErrWriteFailed);
  // One pop for each direct exPushTry, since no macro block does it here.
  for (int i = 0; i < 70; ++i) exPopTry(FALSE);
  EXPECT_EQ(sys_->depth, -1);
  EXPECT_EQ(sys_->innermost.get(), nullptr);
}

TEST_F(ErrorHost, ErrorTextsCoverCodesZeroToThirtySix) {
  EXPECT_STREQ(exErrorText(0), "No error");
  EXPECT_STREQ(exErrorText(1), "Out of memory");
  EXPECT_STREQ(exErrorText(30), "Error in JPEG image");
  EXPECT_STREQ(exErrorText(36), "Could not open read-only file for writing");
  EXPECT_EQ(exErrorText(37), nullptr);
  EXPECT_EQ(exErrorText(-1), nullptr);
}

TEST_F(ErrorHost, EachCodeNameHasItsNumberAndText) {
  struct Case {
    INT32 name;
    INT32 code;
    const char* text;  // null: no text
  };
  // The literal numbers pin the values of the constants, so inserting or reordering a code fails
  // here even if its text moved along with it.
  const Case cases[] = {
      {exErrNone, 0, "No error"},
      {exErrOutOfMemory, 1, "Out of memory"},
      {exErrMemoryCorrupt, 2, "Memory is corrupted"},
      {exErrRefCountCorrupt, 3, "Reference count is corrupt"},
      {exErrInvalidParam, 4, "Invalid parameter"},
      {exErrFreeFailed, 5, "Deallocation failed"},
      {exErrWriteFailed, 6, "Write to file failed"},
      {exErrReadFailed, 7, "Read from file failed"},
      {exErrAssertFailed, 8, "Assertion failed"},
      {exErrSyntax, 9, "Syntax error"},
      {exErrFileNotFound, 10, "File not found"},
      {exErrOpenFailed, 11, "An error occurred opening the file"},
      {exErrFileCorrupt, 12, "File is corrupt or invalid"},
      {exErrFileMissing, 13, "File is missing or invalid"},
      {exErrNoBackport, 14, "Cannot create the backport"},
      {exErrBadHeader, 15, "Structured file has an invalid header"},
      {exErrIncompatibleVersion, 16, "File is from an incompatible version"},
      {exErrBadAddress, 17, "Invalid address reference in script"},
      {exErrBufferTooSmall, 18, "Supplied buffer was too small for the data"},
      {exErrStringNotFound, 19, "String id not found"},
      {exErrNoSuperclass, 20, "Unable to find superclass with matching UUID"},
      {exErrPluginVersion, 21, "The plugin is not at the right version level"},
      {exErrClassMissing, 22, "Class is missing, perhaps a plugin is missing"},
      {exErrPropTypeNotFound, 23, "Property type not found"},
      {exErrCancelled, 24, "Cancelled by user"},
      {exErrProgramNotOpened, 25, "Could not open program for document"},
      {exErrBuildFailed, 26, "Build failed"},
      {exErrKeyOutOfOrder, 27, "Attempted to insert a keyframe out of order"},
      {exErrRendererInit, 28, "Could not initialize the renderer"},
      {exErrRendererOutOfPolys, 29, "Renderer out of polys"},
      {exErrJpeg, 30, "Error in JPEG image"},
      {exErrUndefinedSymbol, 31, "Undefined symbol"},
      {exErrRenameFailed, 32, "Rename of file failed"},
      {exErrBadHandle, 33, "Cannot fixup an invalid memory handle"},
      {exErrStackOverflow, 34, "Script stack overflowed"},
      {exErrStackUnderflow, 35, "Script stack underflowed"},
      {exErrReadOnlyFile, 36, "Could not open read-only file for writing"},
      {exErrWavelet, 37, nullptr},  // the wavelet codec's code has no text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, c.code);
    if (c.text)
      EXPECT_STREQ(exErrorText(c.name), c.text) << c.code;
    else
      EXPECT_EQ(exErrorText(c.name), nullptr) << c.code;
  }
}

TEST(ErrorServiceDeathTest, RaiseWithNothingArmedEndsTheProcess) {
  // EXPECT_EXIT runs its statement in a child process, so the host built there needs no teardown.
  // This case has an error service but no frame; the next has no host bound at all.
  EXPECT_EXIT(
      {
        spInstance* host = spInstance::Create();
        host->services = static_cast<ptr32<void>*>(platform::LowAlloc(spSvcMAX * 4));
        void* svc = nullptr;
        CreateMmLow(host, &svc);
        host->SetService(spSvcMMLOW, svc);
        CreateExSys(host, &svc);
        host->SetService(spSvcEX, svc);
        exThrow(exErrFreeFailed, exNoWhere);
      },
      testing::ExitedWithCode(3), "abnormal program termination");
  EXPECT_EXIT(
      {
        exBindInstance(nullptr);
        exThrow(exErrFreeFailed, exNoWhere);
      },
      testing::ExitedWithCode(3), "abnormal program termination");
}

}  // namespace

namespace {

// A worker thread's frames are its own: a raise there is caught there and
// leaves the engine thread's frames as they were.
TEST_F(ErrorHost, WorkerThreadsRaiseIntoFramesOfTheirOwn) {
  // Both start at values the checks below reject, so a worker that never ran cannot pass.
  INT32 workerCode = 0, workerDepthAfter = 5;
  exTRY {
    platform::LowThread worker;
    ASSERT_TRUE(worker.Start([&] {
      workerCode = RaisedCode([] { exThrow(exErrPluginVersion, exNoWhere); });
      // Asked on the worker thread, exGetSys answers with that thread's record: its depth is back
      // at -1 while the engine thread's is still 0.
      workerDepthAfter = exGetSys()->depth;
    }));
    worker.Join();
    EXPECT_EQ(exGetErrorCode(), exErrNone);  // the engine thread's frame holds nothing
    EXPECT_EQ(sys_->depth, 0);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  EXPECT_EQ(workerCode, exErrPluginVersion);
  EXPECT_EQ(workerDepthAfter, -1);
}

// Binding a host while a worker raises in its own frames: the worker never
// reads the record the engine thread writes, and each of its raises is
// caught in its own frame.
TEST_F(ErrorHost, HostBoundWhileAWorkerRaises) {
  constexpr INT32 kRaises = 200;
  // A plain counter is enough: only the worker changes it, and it is read after Join.
  INT32 caught = 0;
  platform::LowThread worker;
  ASSERT_TRUE(worker.Start([&] {
    for (INT32 i = 0; i < kRaises; ++i)
      if (RaisedCode([] { exThrow(exErrReadFailed, exNoWhere); }) == exErrReadFailed) ++caught;
  }));
  // Binds the same host again each time, so the engine thread must still find sys_ at the end.
  for (INT32 i = 0; i < kRaises; ++i) exBindInstance(host_);
  worker.Join();
  EXPECT_EQ(caught, kRaises);
  EXPECT_EQ(exGetSys(), sys_);
}

}  // namespace
