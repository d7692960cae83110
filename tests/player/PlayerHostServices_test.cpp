// The host services of the player: the URL service's request through the
// site's request companion (kinds, modes, progress, queries, posts, refusals,
// and what a refused request gives back), navigation, and the script system
// module's post permissions and update priorities.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/piCom.h"
#include "core/kernel/taskSvc.h"
#include "core/net/InetStream.h"
#include "core/net/inet.h"
#include "core/objects/Object.h"
#include "player/PlayerRequestUrl.h"
#include "player/PlayerScSystem.h"
#include "player/PlayerStreams.h"
#include "script/scSystem.h"
#include "support/TestShellSite.h"

namespace {

constexpr UINT32 kRequestTag = FourCC("Preq");

// The pool keeps its header directly before the block, so the address must be the one Alloc
// returned, not a pointer into the block.
UINT16 BlockRefs(const void* block) {
  return reinterpret_cast<const mmBlockHeader*>(static_cast<const UINT8*>(block) - sizeof(mmBlockHeader))
      ->refCount;
}

// Gives its tests a started core on a fake site, with a view over an empty package. Tests that
// swap the player's site or the service's companion must put them back before TearDown.
class PlayerHostServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    site_ = TestShellSite::Create();
    site_->answerRequest = true;
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    // The content file does not exist, so the start answers 11, yet the player's pool and services
    // are there for the tests to use.
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    view_ = std::make_unique<playertest::ViewOverPackage>(player(), playertest::WriteEmptyPackage(dir_),
                                                          "http://example.test/content/main.kwc");
    playertest::ViewProgressLog().clear();
  }
  // Runs even when an ASSERT in SetUp failed, hence the check of core_. The view goes before the
  // core whose player it was built on, and the site goes last because the core was started with
  // it.
  void TearDown() override {
    view_.reset();
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
  }
  PlayerInstance* player() { return core_->player; }
  PlayerInet* net() { return static_cast<PlayerInet*>(player()->GetInet()); }

  // A preload request in the instance pool, as the package loader makes one.
  oftPreloadRec* NewRequest(UINT32 kind, const char* post, UINT32 flags) {
    Pool* pool = player()->pool;
    auto* r = static_cast<oftPreloadRec*>(pool->vtbl->Alloc(pool, sizeof(oftPreloadRec), kRequestTag));
    // Makes streamObject null, so that a refused request can later be told from one that got a
    // stream.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->reserved[0] = kind;
    r->reserved[1] = post ? LowWord(site_->Text(post)) : 0;
    r->preloadFlags = flags;
    return r;
  }
  void FreeRequest(oftPreloadRec* r) { player()->pool->vtbl->ReleaseBlock(player()->pool, r); }

  pkgtest::TempDir dir_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<playertest::ViewOverPackage> view_;
};

TEST_F(PlayerHostServicesTest, RequestsThroughTheRequestCompanion) {
  // The address has 30 characters, so with the '?' this leaves 2016 bytes of data and a finished
  // URL of exactly 2047.
  const std::string longData(2047 - std::strlen("http://example.test/page/q.kwc") - 1, 'x');
  struct Case {
    const char* name;
    const char* url;
    UINT32 kind;
    const char* post;
    UINT32 flags;
    // Bit 0 lets the host take request records and bit 1 lets it post: 2 falls back to the site's
    // own request, 1 refuses data, 3 allows both.
    INT32 caps;
    bool companion;       // the service keeps the request companion
    INT32 result;         // nonzero: requested
    const char* record;   // "Request", "Post", "Site" (the site's own request) or "" (none)
    INT32 recordFlags;    // bit 0: fetch fresh
    const char* sentUrl;  // the URL the host got ("" when none)
    bool progress;        // the view was asked to show progress
  };
  // The table keeps bare c_str() pointers into these strings, so they must live unchanged until
  // the loop ends.
  const std::string getUrl = "http://example.test/page/q.kwc?" + longData;
  const std::string longer = longData + "x";
  // Relative names come out under /page/, not under /content/ where the view's package lies.
  // Permission for data already needs a host that can post, even when no data is given.
  const Case kCases[] = {
      // name                  url         kind          post     flags                             caps
      // companion result record     fl url                                  progress
      {"web file", "a.kwc", pckWebFile, nullptr, 0, 3, true, 1, "Request", 0,
       "http://example.test/page/a.kwc", false},
      {"stream", "b.kws", pckStream, nullptr, 0, 3, true, 1, "Request", 1, "http://example.test/page/b.kws",
       true},
      {"mpeg audio", "c.mp3", pckMp3, nullptr, 0, 3, true, 1, "Request", 1, "http://example.test/page/c.mp3",
       true},
      {"component", "d.kwn", pckComponent, nullptr, 0, 3, true, 1, "Request", 0,
       "http://example.test/page/d.kwn", false},
      {"raw", "e.jpg", pckRaw, nullptr, 0, 3, true, 1, "Request", 0, "http://example.test/page/e.jpg", false},
      {"progress asked", "f.kwc", pckWebFile, nullptr, prufShowProgress, 3, true, 1, "Request", 0,
       "http://example.test/page/f.kwc", true},
      {"no record capability", "g.kwc", pckWebFile, nullptr, 0, 2, true, 1, "Site", 0,
       "http://example.test/page/g.kwc", false},
      {"no companion", "h.kwc", pckWebFile, nullptr, 0, 3, false, 1, "Site", 0,
       "http://example.test/page/h.kwc", false},
      {"data with a query", "q.kwc?x=1", pckWebFile, "a b", prufPermitData, 3, true, 0, "", 0, "", false},
      {"post", "q.kwc", pckWebFile, "a b", prufPermitData, 3, true, 1, "Post", 0,
       "http://example.test/page/q.kwc", false},
      {"get of 2047 bytes", "q.kwc", pckWebFile, longData.c_str(), prufPermitData | prufGet, 3, true, 1,
       "Request", 0, getUrl.c_str(), false},
      {"get of 2048 bytes", "q.kwc", pckWebFile, longer.c_str(), prufPermitData | prufGet, 3, true, 0, "", 0,
       "", false},
      {"bit 15, cannot post", "q.kwc", pckWebFile, nullptr, prufPermitData, 1, true, 0, "", 0, "", false},
      {"bit 15, can post", "q.kwc", pckWebFile, nullptr, prufPermitData, 3, true, 1, "Request", 0,
       "http://example.test/page/q.kwc", false},
      {"data, cannot post", "q.kwc", pckWebFile, "a b", prufPermitData, 1, true, 0, "", 0, "", false},
      {"data, no companion", "q.kwc", pckWebFile, "a b", prufPermitData, 3, false, 0, "", 0, "", false},
  };
  IShellRequest* companion = net()->request;
  ASSERT_NE(companion, nullptr) << "the service keeps the companion from its set-up";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    site_->records.clear();
    site_->requested.clear();
    site_->calls.clear();
    playertest::ViewProgressLog().clear();
    site_->requestCaps = c.caps;
    net()->request = c.companion ? companion : nullptr;
    oftPreloadRec* r = NewRequest(c.kind, c.post, c.flags);
    const INT32 result = net()->Ops()->RequestUrl(net(), site_->Text(c.url), r);
    // Restored before the first ASSERT, since a failing one leaves the function at once and would
    // enter TearDown with a null companion.
    net()->request = companion;
    EXPECT_EQ(result != 0, c.result != 0);
    const std::string record = c.record;
    if (record == "Request" || record == "Post") {
      ASSERT_EQ(site_->records.size(), 1u);
      const TestShellRecord& got = site_->records[0];
      EXPECT_EQ(got.kind, record);
      EXPECT_EQ(got.size, record == "Post" ? 24 : 16);
      EXPECT_EQ(got.flags, c.recordFlags);
      EXPECT_EQ(got.url, c.sentUrl);
      EXPECT_EQ(got.stream, LowWord(r->streamObject.get()));
      if (record == "Post") {
        // The space in "a b" is escaped as '+', and the length of 3 counts no terminator.
        EXPECT_EQ(got.body, "a+b");
        EXPECT_EQ(got.bodyLength, 3);
      }
    } else {
      EXPECT_TRUE(site_->records.empty());
    }
    if (record == "Site") {
      ASSERT_EQ(site_->requested.size(), 1u);
      EXPECT_EQ(site_->calls.back(), std::string("RequestUrl ") + c.sentUrl);
    } else {
      EXPECT_TRUE(site_->requested.empty());
    }
    EXPECT_EQ(!playertest::ViewProgressLog().empty(), c.progress);
    if (result) {
      auto* s = r->streamObject.get();
      ASSERT_NE(s, nullptr);
      // One reference is NewRequest's, the other the stream's. ReleaseStream ends the second,
      // which brings the count back to 1 for the check after the branches.
      EXPECT_EQ(BlockRefs(r), 2) << "the stream holds the request";
      core_->vtbl->ReleaseStream(core_, LowWord(s));
    } else {
      EXPECT_EQ(r->streamObject.get(), nullptr) << "a refused request keeps no stream";
    }
    EXPECT_EQ(BlockRefs(r), 1) << "the request's reference was given back once";
    FreeRequest(r);
  }
}

TEST_F(PlayerHostServicesTest, WithoutASiteNothingIsAsked) {
  site_->events.clear();
  IShellSite* site = player()->site;
  // Only the player's pointer is cleared; the test site lives on, so its logs can show afterwards
  // that no call got through.
  player()->site = nullptr;
  oftPreloadRec* r = NewRequest(pckWebFile, nullptr, 0);
  EXPECT_EQ(net()->Ops()->RequestUrl(net(), site_->Text("a.kwc"), r), 0);
  net()->Ops()->FireEvent(net(), site_->Text("Load Main"));
  net()->Ops()->Navigate(net(), site_->Text("http://example.test/"), nullptr);
  player()->site = site;
  EXPECT_EQ(BlockRefs(r), 1);
  FreeRequest(r);
  EXPECT_TRUE(site_->records.empty());
  EXPECT_TRUE(site_->events.empty());
  EXPECT_TRUE(site_->navigations.empty());
}

// A window procedure has no test object to write to, so messages gather in a static that outlives
// the test and must be cleared before use.
std::vector<UINT32>& DialogMessages() {
  static std::vector<UINT32> messages;
  return messages;
}

LRESULT DialogProc(HWND, uint32_t message, WPARAM, LPARAM) {
  DialogMessages().push_back(message);
  return 0;
}

TEST_F(PlayerHostServicesTest, NavigateClosesTheDialogAndTargetsSelf) {
  WNDCLASSA c{};
  c.lpfnWndProc = DialogProc;
  c.lpszClassName = "PlayerHostDialog";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND dialog = CreateWindowExA(0, "PlayerHostDialog", "Settings", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  DialogMessages().clear();
  player()->dialogWindow = dialog;
  net()->Ops()->Navigate(net(), site_->Text("http://example.test/next.html"), nullptr);
  EXPECT_EQ(site_->navigations, (std::vector<std::string>{"http://example.test/next.html|_self"}));
  EXPECT_EQ(DialogMessages(), (std::vector<UINT32>{WM_USER + 1}));
  // Navigate sends the dialog one message and forgets the handle, so a second call sends nothing.
  // The window itself still exists, and the test destroys it.
  EXPECT_EQ(player()->dialogWindow, 0u);
  net()->Ops()->Navigate(net(), site_->Text("http://example.test/"), site_->Text("_blank"));
  EXPECT_EQ(site_->navigations.back(), "http://example.test/|_blank");
  EXPECT_EQ(DialogMessages().size(), 1u) << "no dialog is open any more";
  DestroyWindow(dialog);
  UnregisterClassA("PlayerHostDialog", 0);
}

// The first word tells CanPost how many bytes it may write. Words the size reaches are cleared,
// but answers are filled in only when it goes past 12: 13 gives {1, 1, 0}, 12 gives two zeros, and
// 4 changes nothing. A huge size must not lead to writes beyond the 16 bytes.
TEST_F(PlayerHostServicesTest, CanPostAnswersWithinTheRecord) {
  scSystem* sys = player()->GetSystemSvc();
  Pool* pool = player()->pool;
  auto* record = static_cast<UINT32*>(pool->vtbl->Alloc(pool, 16, FourCC("perm")));
  const struct {
    UINT32 size;
    INT32 security;
    INT32 caps;
    // The first answer is whether the host can post, so caps 1 gives 0. The second is 0 for
    // security 2 and 1 for security 0 or 1.
    UINT32 words[3];  // at 4, 8 and 12 afterwards
  } kCases[] = {
      {16, 2, 3, {1, 0, 0}},         {16, 0, 3, {1, 1, 0}},         {16, 1, 1, {0, 1, 0}},
      {13, 0, 3, {1, 1, 0}},         {12, 0, 3, {0, 0, 0x55}},      {8, 0, 3, {0, 0x55, 0x55}},
      {4, 0, 3, {0x55, 0x55, 0x55}}, {0x7FFFFFFF, 0, 3, {1, 1, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    record[0] = c.size;
    record[1] = record[2] = record[3] = 0x55;
    player()->settings->Security = c.security;
    site_->requestCaps = c.caps;
    sys->Ops()->CanPost(sys, reinterpret_cast<scsPostPermissions*>(record));
    EXPECT_EQ(record[0], c.size);
    EXPECT_EQ(record[1], c.words[0]);
    EXPECT_EQ(record[2], c.words[1]);
    EXPECT_EQ(record[3], c.words[2]);
  }
  pool->vtbl->ReleaseBlock(pool, record);
  site_->requestCaps = 3;
  EXPECT_TRUE(net()->Ops()->CanHostPost(net()));
  site_->requestCaps = 1;
  EXPECT_FALSE(net()->Ops()->CanHostPost(net()));
}

// An object whose class is a script's: its method table (a copy of
// Object's with its own OnUpdate) lies in the heap.
struct ScriptedObject {
  Object* object = nullptr;
  ObjectMethods* table = nullptr;
  const spHandleMethods* original = nullptr;
  // The copy keeps Object's methods in the other slots, so with ownUpdate false it differs from
  // the native table only in where it lies. It is recorded before the object starts to use it.
  ScriptedObject(Pool* pool, bool ownUpdate) {
    object = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), pool));
    table = static_cast<ObjectMethods*>(pool->vtbl->Alloc(pool, sizeof(ObjectMethods), FourCC("mtab")));
    std::memcpy(static_cast<void*>(table), object->Ops(), sizeof(ObjectMethods));
    if (ownUpdate) table->OnUpdate = [](Object*) -> BOOL { return TRUE; };
    RecordMethodTable(table, static_cast<UINT32>(sizeof(ObjectMethods) / 8));
    original = object->vtbl.get();
    object->vtbl = table;
  }
  // The object gets its native table back before the copy is freed, since the last line calls
  // Release through vtbl and would otherwise read freed memory.
  ~ScriptedObject() {
    object->vtbl = original;
    ForgetMethodTable(table);
    PoolOf(table)->vtbl->ReleaseBlock(PoolOf(table), table);
    object->vtbl->Release(object);
  }
};

// The update-task priorities of the object's tasks.
std::vector<UINT32> TaskPriorities(taskSvc* tasks, const void* object) {
  struct Find {
    UINT32 parameter;
    std::vector<UINT32> priorities;
  } find{LowWord(object), {}};
  // EnumTasks takes a plain function, so the search key and the results travel through the user
  // pointer. Returning TRUE after a match keeps the walk going, which lets a duplicate task show
  // up as a second entry.
  tasks->Ops()->EnumTasks(
      tasks,
      [](taskRecord* record, void* user) -> BOOL {
        auto* f = static_cast<Find*>(user);
        if (record->parameter == f->parameter) f->priorities.push_back(record->priority);
        return TRUE;
      },
      &find);
  return find.priorities;
}

// The values fit adding 0x10000 in 32 bits and then clamping to 0x10000..0x1FFFF. So 5 gives
// 0x10005 and -5 is raised to 0x10000; 0x7FFEFFFF becomes 0x7FFFFFFF and is cut to 0x1FFFF, while
// 0x7FFFFFFF wraps to a negative number and lands on 0x10000.
TEST_F(PlayerHostServicesTest, SetUpdatePriorityOrdersScriptedObjects) {
  scSystem* sys = player()->GetSystemSvc();
  taskSvc* tasks = player()->GetTask();
  ScriptedObject scripted(player()->pool, true);
  const struct {
    INT32 priority;
    UINT32 task;
  } kCases[] = {
      {-5, 0x10000},     {0x20000, 0x1FFFF},    {0x7FFFFFFF, 0x10000}, {5, 0x10005},
      {0xFFFF, 0x1FFFF}, {0x7FFEFFFF, 0x1FFFF}, {0, 0x10000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.priority);
    EXPECT_EQ(PlayerUpdatePriority(c.priority), c.task);
    sys->Ops()->SetUpdatePriority(sys, scripted.object, c.priority);
    EXPECT_EQ(TaskPriorities(tasks, scripted.object), std::vector<UINT32>{c.task}) << "one task, moved";
  }
  // A task knows its object only by an address word, so the tasks must go before scripted is
  // destroyed.
  tasks->Ops()->RemoveTasksFor(tasks, LowWord(scripted.object), 0);
  // Without a script's OnUpdate, or a native class's: nothing.
  ScriptedObject plain(player()->pool, false);
  // This table is in the heap and recorded too, but its OnUpdate is still Object's own, so no task
  // is made.
  sys->Ops()->SetUpdatePriority(sys, plain.object, 5);
  EXPECT_TRUE(TaskPriorities(tasks, plain.object).empty());
  auto* native = static_cast<Object*>(ObjectClass()->vtbl->New(ObjectClass(), player()->pool));
  sys->Ops()->SetUpdatePriority(sys, native, 5);
  EXPECT_TRUE(TaskPriorities(tasks, native).empty());
  native->vtbl->Release(native);
}

// A drive letter counts only when something ends it: the first URL stops right after C, the second
// runs on with more letters, and the third has no scheme.
TEST_F(PlayerHostServicesTest, DriveUrlsNeedATerminator) {
  EXPECT_FALSE(net()->Ops()->IsLocalDriveUrl(net(), site_->Text("file://C")));
  EXPECT_FALSE(net()->Ops()->IsLocalDriveUrl(net(), site_->Text("file:///Cdrive")));
  EXPECT_FALSE(net()->Ops()->IsLocalDriveUrl(net(), site_->Text("no scheme at all")));
}

TEST(PlayerQueryUrl, BuildsBelowTheLimitAndSizesTheEscapeBuffer) {
  char out[2048];
  const std::string base = "http://h/x";
  // The base has 10 characters, so 2036 bytes of data and the '?' give 2047, and the terminator
  // fills the last byte of out. One more q is refused, not cut.
  const std::string fits(2047 - base.size() - 1, 'q');
  EXPECT_TRUE(PlayerBuildQueryUrl(base.c_str(), fits.c_str(), out, sizeof out));
  EXPECT_EQ(std::strlen(out), 2047u);
  EXPECT_FALSE(PlayerBuildQueryUrl(base.c_str(), (fits + "q").c_str(), out, sizeof out));
  EXPECT_FALSE(PlayerBuildQueryUrl(base.c_str(), "q", out, 4)) << "the buffer given is too small";
  // The size is 3 x length + 1, room for every byte to become %XX and for a terminator. 0x2AAAAAAA
  // gives 0x7FFFFFFE + 1, the largest INT32; one more would overflow, which 0 reports.
  EXPECT_EQ(PlayerEscapeBufferSize(0), 1);
  EXPECT_EQ(PlayerEscapeBufferSize(10), 31);
  EXPECT_EQ(PlayerEscapeBufferSize(0x2AAAAAAA), 0x7FFFFFFF);
  EXPECT_EQ(PlayerEscapeBufferSize(0x2AAAAAAB), 0) << "3 x length would not fit";
}

}  // namespace
