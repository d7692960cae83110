// Queued chunk reads against the life of their package file: closing or
// renaming a file cancels the preloads queued on it (each requester hears
// of a failed load, nothing made for the loads stays), and the worker's
// reads share the file's stream with the engine thread's own at-once loads
// without either losing its place in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PackageHostKit.h"

namespace {

using namespace pkgdoc;

std::vector<std::vector<std::string>> NumberedChunks(int chunks, int models) {
  std::vector<std::vector<std::string>> out(static_cast<size_t>(chunks));
  for (int c = 0; c < chunks; ++c)
    for (int m = 0; m < models; ++m)
      out[static_cast<size_t>(c)].push_back(
          std::string("c").append(std::to_string(c)).append("m").append(std::to_string(m)));
  return out;
}

enum class Release { kClose, kRename };
struct QueuedCase {
  const char* name;
  bool paused;  // worker paused, or busy with the first preload
  Release how;
};

// Preloads of every chunk are queued, then the file is closed or renamed:
// none stays queued, each requester heard FALSE, the blocks made for the
// loads are gone, and another file's preload is then served normally.
TEST(QueuedReadsTest, ReleasingTheStreamCancelsItsQueuedPreloads) {
  const QueuedCase cases[] = {{"paused close", true, Release::kClose},
                              {"busy close", false, Release::kClose},
                              {"paused rename", true, Release::kRename},
                              {"busy rename", false, Release::kRename}};
  for (const QueuedCase& c : cases) {
    SCOPED_TRACE(c.name);
    PackageHost h;
    constexpr int kChunks = 12;
    KepFile* file = h.Write("queued.kep", NumberedChunks(kChunks, 40));
    KepFile* other = h.Write("other.kep", NumberedChunks(1, 4));
    ASSERT_NE(file, nullptr);
    ASSERT_NE(other, nullptr);
    spHandle* listener = h.Listener();
    const INT32 blocksBefore = h.LiveBlocks();
    if (c.paused) h.fi()->Ops()->PauseWorker(h.fi(), TRUE);
    for (int i = 0; i < kChunks; ++i) {
      Package* pkg = PackageHost::PackageAt(file, i);
      oftPreloadRec q = QueuedRequest();
      ASSERT_NE(pkg->Ops()->PreloadEx(pkg, &q, listener, 0, Data(1)), nullptr);
    }
    EXPECT_EQ(h.Queued(), kChunks);
    if (c.how == Release::kClose)
      file->vtbl->Close(file);
    else
      file->vtbl->RenameFile(file, h.Path("renamed.kep").c_str());
    EXPECT_EQ(h.Queued(), 0);
    ASSERT_EQ(HeardLog().size(), static_cast<size_t>(kChunks));
    for (const Heard& heard : HeardLog()) EXPECT_FALSE(heard.success);
    for (int i = 0; i < kChunks && c.how == Release::kRename; ++i)
      EXPECT_EQ(PackageHost::PackageAt(file, i)->pendingRequest, nullptr);
    // A closed file's own blocks went with it: opened again, it holds what
    // it held before the preloads.
    if (c.how == Release::kClose) {
      ASSERT_NE(h.Open("queued.kep"), nullptr);
    }
    EXPECT_EQ(h.LiveBlocks(), blocksBefore);
    if (c.paused) h.fi()->Ops()->ResumeWorker(h.fi());

    HeardLog().clear();
    Package* elsewhere = PackageHost::PackageAt(other, 0);
    oftPreloadRec q = QueuedRequest();
    ASSERT_NE(elsewhere->Ops()->PreloadEx(elsewhere, &q, listener, 0, Data(2)), nullptr);
    h.PollUntilDone(elsewhere);
    ASSERT_EQ(HeardLog().size(), 1u);
    EXPECT_TRUE(HeardLog()[0].success);
  }
}

// Forty chunks preloaded through the worker while the engine thread loads
// forty others of the same file at once: every load succeeds, every time.
TEST(QueuedReadsTest, QueuedAndAtOnceLoadsOfOneFileAllSucceed) {
  constexpr int kEach = 40;
  PackageHost h;
  KepFile* file = h.Write("shared.kep", NumberedChunks(2 * kEach, 40));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) file = h.Open("shared.kep");
    ASSERT_NE(file, nullptr);
    HeardLog().clear();
    spHandle* listener = h.Listener();
    for (int i = 0; i < kEach; ++i) {
      Package* pkg = PackageHost::PackageAt(file, i);
      oftPreloadRec q = QueuedRequest();
      ASSERT_NE(pkg->Ops()->PreloadEx(pkg, &q, listener, 0, Data(1)), nullptr);
    }
    for (int i = kEach; i < 2 * kEach; ++i) {
      Package* pkg = PackageHost::PackageAt(file, i);
      oftPreloadRec now{};
      now.mode = kPreloadAtOnce;
      pkg->Ops()->PreloadEx(pkg, &now, listener, 0, Data(2));
    }
    for (int i = 0; i < kEach; ++i) h.PollUntilDone(PackageHost::PackageAt(file, i));
    ASSERT_EQ(HeardLog().size(), 2u * kEach);
    int failed = 0;
    for (const Heard& heard : HeardLog()) failed += heard.success ? 0 : 1;
    EXPECT_EQ(failed, 0);
    file->vtbl->Close(file);
  }
}

}  // namespace
