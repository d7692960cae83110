// The core download end to end: a test core packed by kcorepack, served with
// its signature by the loopback server, fetched, unpacked into the shared
// folder's core folder, loaded, created and started; one download for two
// instances; the refusals of damaged or unsigned packages; the lock held by
// another process; a refused permission.
#include "shell/CoreDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/Clock.h"
#include "platform/Signature.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "shell/CorePackage.h"
#include "shell/ShellTestKit.h"
#include "support/ChildProcess.h"
#include "support/ComponentKeySetting.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace shelltest;

// The targets end in the name a core for content 224 gets, so they must agree with the
// contentVersion set in Prepare and the base set in ServeFrom; a change to one without the others
// leaves the server with no matching route.
const char kPackageTarget[] = "/players/english/rudo224.kwn";
const char kSignatureTarget[] = "/players/english/rudo224.kwn.sig";
const char kDownloadFailedText[] = "Unable to download the Kemra Player version for this content";

// Keeps the loader's calls as text in the order they arrive, so that a test compares the whole
// sequence and an extra or misplaced call fails it. Progress goes to its own list, because the
// number of reports depends on how the package arrives.
struct RecordingCoreOwner : CoreDownloadOwner {
  std::vector<std::string> calls;
  std::vector<INT32> percents;
  void* started = nullptr;
  void WaitForCore() override { calls.push_back("Wait"); }
  void StopWaitingForCore() override { calls.push_back("StopWaiting"); }
  void StartDownloadedCore(void* instance, const CHAR* createExport) override {
    started = instance;
    calls.push_back(std::string("Start ") + createExport);
  }
  void ShowDownloadProgress(INT32 percent) override { percents.push_back(percent); }
};

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

std::string Text(const std::vector<UINT8>& b) { return std::string(b.begin(), b.end()); }

// Writes the word low byte first: 0x01020304 at offset 8 puts 04, 03, 02, 01 into bytes 8 to 11.
// The vector must already hold at + 4 bytes, since nothing is appended.
void PutWord(std::vector<UINT8>* b, size_t at, UINT32 w) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<UINT8>(w >> (8 * i));
}

// Gives each test a private temporary folder, lock folder, key pair and page window. A test packs
// library_ with Pack, points a site at its server with ServeFrom, calls CreateCore on a loader and
// then runs PumpUntil, because the download's result arrives through the owner after CreateCore
// has returned.
class CoreDownloadTest : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    // Both variables are handed to Remember before setenv changes them; afterwards it would see
    // the test's values instead of the earlier ones.
    Remember("TMPDIR");
    Remember("KEMRA_TEST_CORE_MARKER");
    // The folder has to exist before a test counts files in it: TempPackages iterates it without
    // an error code and would throw on a missing folder.
    fs::create_directories(root_ / "tmp");
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    marker_ = root_ / "loaded.txt";
    setenv("KEMRA_TEST_CORE_MARKER", marker_.c_str(), 1);
    // The lock lives under root_ as well. The child process of the lock test is given this same
    // path, without which the two processes would not compete for one lock.
    platform::SetLockFolder((root_ / "locks").c_str());
    CloseCoreDownloadLock();
    // The downloads' key: a test key named in the components' setting.
    secret_ = root_ / "secret.key";
    other_ = root_ / "other.key";
    // The tool writes the secret key to the file and prints the public one, which RunPack returns
    // with its line end removed. This public key goes into the setting; the second pair's is
    // dropped, so a package signed with other_ has no matching key there.
    ASSERT_EQ(RunPack("--keygen " + secret_.string(), &publicHex_), 0);
    std::string ignored;
    ASSERT_EQ(RunPack("--keygen " + other_.string(), &ignored), 0);
    ASSERT_TRUE(WriteComponentKeySetting(publicHex_.c_str()));

    WNDCLASSA c{};
    c.lpfnWndProc = PlainProc;
    c.lpszClassName = "CoreDownloadTestPage";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "CoreDownloadTestPage", "", 0, 0, 0, 64, 32, 0, 0, 0, nullptr);
    // Comes after the window is created, because Prepare copies window_ into the site; the refusal
    // cases count the invalidations of that window.
    Prepare(site_);
    library_ = ReadFileBytes(fs::path(KEMRA_TEST_CORE_DIR) / "core_dl.dll");
    ASSERT_FALSE(library_.empty());
  }
  void TearDown() override {
    // Also cleans up after a test that stopped at a failed ASSERT: the lock test, for one, can end
    // while the fake clock is still set, and later tests would inherit it.
    CloseCoreDownloadLock();
    platform::ClearFakeClock();
    if (window_) DestroyWindow(window_);
    platform::SetLockFolder(nullptr);
    ShellWorld::TearDown();
  }

  // Gives any site the same starting state, the folders first and then the profile. The content
  // version is set directly instead of being parsed from a header, so each loader here looks for
  // the core of content 224.
  void Prepare(ShellSite* site) {
    InitShellFolders(site);
    ReadShellProfile(site);
    site->contentVersion = 224;
    site->window = window_;
  }

  // Runs kcorepack; its standard output into *out.
  int RunPack(const std::string& args, std::string* out = nullptr) {
    const fs::path printed = root_ / "pack.out";
    // The environment can name another packer than the one built in; an empty value counts as
    // unset.
    const char* pack = std::getenv("KEMRA_KCOREPACK");
    const std::string command =
        std::string(pack && *pack ? pack : KEMRA_KCOREPACK) + " " + args + " > " + printed.string() + " 2>&1";
    // The result is what std::system gives, not a plain exit code, so callers compare it with 0
    // and read nothing more from it.
    const int rc = std::system(command.c_str());
    // The text is filled in even when the tool fails. Trailing line ends are cut, so that a
    // printed key can go into the setting as it stands.
    if (out) {
      *out = Text(ReadFileBytes(printed));
      while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
    }
    return rc;
  }

  // Packs `library` with the options; the package's and the signature's bytes.
  void Pack(const std::vector<UINT8>& library, const std::string& options, const fs::path& key,
            std::vector<UINT8>* package, std::vector<UINT8>* signature) {
    // Each call writes over the same two files, with the signature beside the package. The bytes
    // are read back at once, so a test may pack twice and combine the results of both calls.
    const fs::path lib = root_ / "library.bin", out = root_ / "rudo224.kwn";
    WriteFileBytes(lib, library);
    // A failed ASSERT here returns from Pack alone: the test goes on with both vectors as the
    // caller passed them.
    ASSERT_EQ(RunPack(options + " --key " + key.string() + " " + lib.string() + " " + out.string()), 0);
    *package = ReadFileBytes(out);
    *signature = ReadFileBytes(out.string() + ".sig");
  }

  void ServeFrom(LoopbackHttpServer* server, ShellSite* site) {
    // The earlier text is freed before its pointer is replaced, and the new one comes from
    // LocalAlloc since the site owns it from here on. LPTR zeroes the block, so the one extra byte
    // is the terminator that memcpy does not copy.
    FreeShellText(&site->downloadBase);
    const std::string base = server->Url("/players/english/");
    auto* text = static_cast<CHAR*>(LocalAlloc(LPTR, base.size() + 1));
    std::memcpy(text, base.c_str(), base.size());
    site->downloadBase = text;
  }

  // Takes the thread's messages until `done` holds (at most 20 s).
  bool PumpUntil(const std::function<bool()>& done) {
    // The limit runs on the standard steady clock, so a fake platform clock neither shortens nor
    // stretches it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      // Tested after done(), so a condition that already holds counts even when the time is up.
      if (std::chrono::steady_clock::now() > end) return false;
      MSG msg;
      while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      // Gives the processor up between rounds; otherwise the loop would spin at full speed while
      // the server works.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Compares the whole target, so the request for the signature, whose name begins the same way,
  // is not counted.
  size_t PackageRequests(const LoopbackHttpServer& server) {
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.target == kPackageTarget;
    return n;
  }

  std::vector<std::string> CoreFolderFiles() {
    std::vector<std::string> names;
    // With an error code, a core folder that does not exist gives an empty list instead of an
    // exception. The refusal cases delete the folder and may find it still missing afterwards.
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(Shared() / "core", ignored))
      names.push_back(e.path().filename().string());
    return names;
  }

  // The downloads' local files left in the temporary folder.
  size_t TempPackages() {
    size_t count = 0;
    for (const auto& e : fs::directory_iterator(root_ / "tmp"))
      count += e.path().filename().string().rfind("kwn", 0) == 0;
    return count;
  }

  // The host's path of the unpacked core; the site keeps the same file in its own path form, which
  // Engine produces for comparison.
  fs::path CoreFile() const { return Shared() / "core" / "rudo224.dll"; }

  fs::path marker_, secret_, other_;
  std::string publicHex_;
  HWND window_ = 0;
  std::vector<UINT8> library_;
};

// Content 224, no core and no shell.prf: no dialog; the package and its
// signature are fetched, the library unpacked under the core's name, loaded,
// created and started; shell.prf then holds mode 0.
TEST_F(CoreDownloadTest, ADownloadedCoreIsUnpackedLoadedCreatedAndStarted) {
  std::vector<UINT8> package, signature;
  Pack(library_, "", secret_, &package, &signature);
  LoopbackHttpServer server({{kPackageTarget, LoopbackHttpServer::Response::Ok(Text(package))},
                             {kSignatureTarget, LoopbackHttpServer::Response::Ok(Text(signature))}});
  ServeFrom(&server, site_);
  // Declared before the loader, which keeps a pointer to it: locals are destroyed in reverse
  // order, so the owner and the server outlive the loader.
  RecordingCoreOwner owner;
  CoreLoader loader(site_, shellControl, &owner);
  void* instance = nullptr;
  const CHAR* createExport = nullptr;
  // The call returns while the package is still on its way. The created core is handed over later
  // through StartDownloadedCore, not through these two out parameters.
  ASSERT_EQ(loader.CreateCore(nullptr, &instance, &createExport), coreStartDownloading);
  EXPECT_TRUE(CoreDownloadInProgress());
  // Waits for the download to end, not for a Start call, so a refused package fails the checks
  // below at once instead of running into the time limit.
  ASSERT_TRUE(PumpUntil([&] { return !loader.Downloading(); }));

  // There is no Wait before the Start: the instance that runs the download is not told to wait for
  // it.
  EXPECT_EQ(owner.calls, std::vector<std::string>{"Start KemraCreateInstance"});
  EXPECT_NE(owner.started, nullptr);
  EXPECT_FALSE(CoreDownloadInProgress());
  EXPECT_TRUE(platform::DialogsShown().empty());
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_EQ(ReadFileBytes(CoreFile()), library_);
  EXPECT_EQ(CoreFolderFiles(), std::vector<std::string>{"rudo224.dll"}) << "no temporary file is left";
  EXPECT_EQ(Text(ReadFileBytes(marker_)), "core_dl\n") << "the downloaded core's code ran";
  ASSERT_FALSE(owner.percents.empty());
  EXPECT_EQ(owner.percents.back(), 100);
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), (std::vector<UINT8>{8, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TempPackages(), 0u) << "the downloaded package is removed";
  EXPECT_EQ(std::string(site_->coreFile), Engine(CoreFile()));
}

// Two instances need the same missing core: one request; the second waits
// (its pump at 500 ms) and, on a tick after the download, finds the core.
TEST_F(CoreDownloadTest, TwoInstancesShareOneDownload) {
  std::vector<UINT8> package, signature;
  Pack(library_, "", secret_, &package, &signature);
  // Held keeps the package back until Release, so the download is certain to be running during
  // both calls of the second loader. With a plain answer it could finish early, and the second
  // would find the core at once.
  LoopbackHttpServer server({{kPackageTarget, LoopbackHttpServer::Response::Held(Text(package))},
                             {kSignatureTarget, LoopbackHttpServer::Response::Ok(Text(signature))}});
  ServeFrom(&server, site_);
  ShellSite* second = ShellSite_Create(owner_);
  Prepare(second);
  RecordingCoreOwner firstOwner, secondOwner;
  CoreLoader first(site_, shellControl, &firstOwner), waiting(second, shellControl, &secondOwner);
  void* instance = nullptr;
  const CHAR* createExport = nullptr;
  ASSERT_EQ(first.CreateCore(nullptr, &instance, &createExport), coreStartDownloading);
  // The second loader has its own site and owner, and learns of the running download from state
  // shared between loaders, the same that CoreDownloadInProgress reports.
  EXPECT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartWaiting);
  EXPECT_EQ(secondOwner.calls, std::vector<std::string>{"Wait"});
  // The test calls CreateCore itself in place of the timed ticks, so the period is checked as a
  // constant and no real half second is spent.
  EXPECT_EQ(kCoreWaitPeriodMs, 500);
  // A tick while the download runs: still waiting.
  EXPECT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartWaiting);
  EXPECT_TRUE(waiting.Waiting());
  server.Release();
  ASSERT_TRUE(PumpUntil([&] { return !first.Downloading(); }));
  EXPECT_EQ(firstOwner.calls, std::vector<std::string>{"Start KemraCreateInstance"});
  // The next tick of the waiting instance.
  ASSERT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartCreated);
  // The waiting instance takes its core from this call's out parameters, where the downloading one
  // was given its core through the owner.
  EXPECT_NE(instance, nullptr);
  EXPECT_STREQ(createExport, "KemraCreateInstance");
  EXPECT_FALSE(waiting.Waiting());
  // The signature is left out of the count; a second package request would mean that the waiting
  // instance had fetched the core again.
  EXPECT_EQ(PackageRequests(server), 1u);
  ShellSite_Release(second);
}

// Every package that the shell cannot vouch for is refused the same way:
// message 65, the window invalidated, nothing under the core's name and no
// temporary file; a trailer after the library and the old layout are fine.
TEST_F(CoreDownloadTest, PackagesAreAcceptedOnlyWhenWholeAndSigned) {
  // Says what is served as the signature. For flippedLibrary it is a true signature by the right
  // key, but of the intact library, while the package carries the altered one.
  enum Sig { signedSig, noSig, shortSig, otherKeySig, flippedLibrary };
  struct Case {
    const char* name;
    const char* options;
    Sig sig;
    // Runs on the finished package after signing, so the signature stays as the packer made it.
    // Null leaves the package alone.
    std::function<void(std::vector<UINT8>*)> damage;
    bool accepted;
  };
  // Used to place sizes exactly at the edge. In the KWN2 layout the word at offset 16 counts the
  // library plus 4 bytes: for a library of 1000 bytes it is 1004, and the damaged case writes
  // 1003, one byte less than the body inflates to.
  const size_t n = library_.size();
  // clang-format off
  const Case kCases[] = {
      {"KWN2",                          "",                                          signedSig,     nullptr, true},
      {"KWN2 with a trailer",           "--trailer 40",                              signedSig,     nullptr, true},
      {"KWN ",                          "--plain",                                   signedSig,     nullptr, true},
      {"KWN  length 0",                 "--plain",                                   signedSig,
       [](std::vector<UINT8>* p) { PutWord(p, 8, 0); },                                                  false},
      {"KWN  length past the file",     "--plain",                                   signedSig,
       [](std::vector<UINT8>* p) { PutWord(p, 8, static_cast<UINT32>(p->size())); },                     false},
      {"wrong magic",                   "",                                          signedSig,
       [](std::vector<UINT8>* p) { (*p)[3] = '3'; },                                                     false},
      {"KWN2 inflating past its size",  "",                                          signedSig,
       [n](std::vector<UINT8>* p) { PutWord(p, 16, static_cast<UINT32>(n + 4 - 1)); },                   false},
      {"L + 4 above the bytes",         "--length",                                  signedSig,     nullptr, false},
      {"no .sig",                       "",                                          noSig,         nullptr, false},
      {"63-byte .sig",                  "",                                          shortSig,      nullptr, false},
      {"another key",                   "",                                          otherKeySig,   nullptr, false},
      {"a flipped bit",                 "",                                          flippedLibrary, nullptr, false},
  };
  // clang-format on
  // Past any padding of the body's block, so that the length check refuses it.
  const std::string lengthOption = "--length " + std::to_string(n + 64);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, the core from an accepted case would still be there and the next CreateCore
    // would start it without any download.
    fs::remove_all(Shared() / "core");
    site_->downloadMode = shellNoProfileYet;  // each download without the dialog
    // Both records grow from case to case; they are emptied so that the counts of 1 below belong
    // to this case.
    platform::ClearMessageBoxes();
    platform::ClearWindowInvalidRects(window_);
    // The table holds the bare option and the computed number is filled in here: for a library of
    // 1000 bytes it becomes --length 1064.
    const std::string options = std::strcmp(c.options, "--length") == 0 ? lengthOption : c.options;
    std::vector<UINT8> package, signature, ignored;
    if (c.sig == flippedLibrary) {
      // Packs twice with the same key, keeping the signature of the first run and the package of
      // the second. The package is well formed in itself, so its layout gives no reason to refuse
      // it and the mismatch with the signature has to.
      Pack(library_, options, secret_, &ignored, &signature);
      std::vector<UINT8> flipped = library_;
      // Changes one bit of the middle byte and leaves the size as it was, so the length checks
      // still pass.
      flipped[flipped.size() / 2] ^= 0x10;
      Pack(flipped, options, secret_, &package, &ignored);
    } else {
      Pack(library_, options, c.sig == otherKeySig ? other_ : secret_, &package, &signature);
    }
    if (c.damage) c.damage(&package);
    // Makes a 64-byte signature 63 bytes long, with the bytes that remain still right.
    if (c.sig == shortSig) signature.pop_back();
    std::map<std::string, LoopbackHttpServer::Response> routes{
        {kPackageTarget, LoopbackHttpServer::Response::Ok(Text(package))}};
    if (c.sig != noSig) routes[kSignatureTarget] = LoopbackHttpServer::Response::Ok(Text(signature));
    // Each case has its own server, so ServeFrom must follow it: the base still holds the address
    // of the one before.
    LoopbackHttpServer server(routes);
    ServeFrom(&server, site_);
    RecordingCoreOwner owner;
    CoreLoader loader(site_, shellControl, &owner);
    void* instance = nullptr;
    const CHAR* createExport = nullptr;
    // A damaged package starts like a good one, since its faults can be seen only once the bytes
    // have arrived; the refusal comes during the pump.
    ASSERT_EQ(loader.CreateCore(nullptr, &instance, &createExport), coreStartDownloading);
    ASSERT_TRUE(PumpUntil([&] { return !loader.Downloading(); }));
    EXPECT_FALSE(CoreDownloadInProgress());
    if (c.accepted) {
      EXPECT_EQ(owner.calls, std::vector<std::string>{"Start KemraCreateInstance"});
      EXPECT_EQ(ReadFileBytes(CoreFile()), library_);
      EXPECT_TRUE(platform::MessageBoxesShown().empty());
    } else {
      // Neither Start nor StopWaiting: the user learns of the failure from the message, and this
      // instance was not waiting.
      EXPECT_TRUE(owner.calls.empty());
      // Fatal, because the next lines index the first box.
      ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
      EXPECT_EQ(platform::MessageBoxesShown()[0].text, kDownloadFailedText);
      EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Kemra Player");
      EXPECT_EQ(platform::WindowInvalidRects(window_).size(), 1u);
      // A refused library must not appear under the core's name, where a later search of the
      // folder would pick it up.
      EXPECT_FALSE(fs::exists(CoreFile()));
    }
    const std::vector<std::string> left = CoreFolderFiles();
    EXPECT_EQ(left.size(), c.accepted ? 1u : 0u) << "no temporary file is left";
    EXPECT_EQ(TempPackages(), 0u);
  }
}

// The other side of the lock test: holds the download mutex until killed.
TEST(DISABLED_CoreDownloadChild, HoldTheLock) {
  const char* locks = std::getenv("KEMRA_CORE_LOCKS");
  // The DISABLED_ prefix keeps this out of ordinary runs, and without the variable it ends at
  // once, so a run that includes disabled tests does not hang here.
  if (!locks) return;
  platform::SetLockFolder(locks);
  // On failure the ready file is not written, so the parent stops at its WaitForFile and does not
  // go on to test against a free lock.
  if (!TakeCoreDownloadLock()) std::_Exit(2);
  // Written after the lock is taken, since the parent treats the file as proof that it is held.
  // The unnamed stream closes at the end of the statement.
  std::ofstream(std::getenv("KEMRA_CORE_READY")) << "held";
  // 600 rounds of 100 ms give up after about 60 s, so a child whose parent has died does not keep
  // the lock for good.
  for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::_Exit(0);
}

// Another process holds the lock past 5000 ms: nothing happens in that call
// (no request, no message, no wait begins) and a waiting instance stays
// waiting; once the holder has died, its lock goes to the next tick.
TEST_F(CoreDownloadTest, ALockHeldElsewhereDefersTheStart) {
  std::vector<UINT8> package, signature;
  Pack(library_, "", secret_, &package, &signature);
  // The package is held back so that the download is still running while the lock is tested.
  LoopbackHttpServer server({{kPackageTarget, LoopbackHttpServer::Response::Held(Text(package))},
                             {kSignatureTarget, LoopbackHttpServer::Response::Ok(Text(signature))}});
  ServeFrom(&server, site_);
  ShellSite* second = ShellSite_Create(owner_);
  ShellSite* third = ShellSite_Create(owner_);
  Prepare(second);
  Prepare(third);
  // Three positions towards the lock: the first instance is already downloading, the second
  // already waiting, and the third makes its first call while the lock is held elsewhere.
  RecordingCoreOwner o1, o2, o3;
  CoreLoader downloading(site_, shellControl, &o1), waiting(second, shellControl, &o2),
      late(third, shellControl, &o3);
  void* instance = nullptr;
  const CHAR* createExport = nullptr;
  // These two calls come before the child starts, as CreateCore needs the lock too. It has given
  // the lock back by the time it returns, although the download goes on; otherwise the child could
  // not take it.
  ASSERT_EQ(downloading.CreateCore(nullptr, &instance, &createExport), coreStartDownloading);
  ASSERT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartWaiting);

  const std::string ready = (root_ / "ready").string();
  ChildProcess holder("DISABLED_CoreDownloadChild.HoldTheLock",
                      {{"KEMRA_CORE_LOCKS", (root_ / "locks").string()}, {"KEMRA_CORE_READY", ready}});
  ASSERT_TRUE(holder.WaitForFile(ready, 20000));
  platform::SetFakeClock(1000);  // the 5000 ms pass at once
  // Busy differs from both waiting and failed: the call decided nothing. The waiting instance
  // keeps its state, and the late one does not become a waiter.
  EXPECT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartBusy);
  EXPECT_TRUE(waiting.Waiting()) << "it retries on its next tick";
  EXPECT_EQ(late.CreateCore(nullptr, &instance, &createExport), coreStartBusy);
  EXPECT_FALSE(late.Waiting());
  // Still the single Wait of the first call; the busy call told the owner nothing.
  EXPECT_EQ(o2.calls, std::vector<std::string>{"Wait"});
  EXPECT_TRUE(o3.calls.empty());
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  platform::ClearFakeClock();
  // Killed, not asked to leave, so the child runs no code that gives the lock back: its release
  // has to come from the end of the process.
  holder.Kill();

  server.Release();
  ASSERT_TRUE(PumpUntil([&] { return !downloading.Downloading(); }));
  EXPECT_EQ(o1.calls, std::vector<std::string>{"Start KemraCreateInstance"});
  EXPECT_EQ(waiting.CreateCore(nullptr, &instance, &createExport), coreStartCreated)
      << "the dead holder's lock is released to the next tick";
  // The waiting instance found the file of the first download, so the busy spell led to no second
  // fetch.
  EXPECT_EQ(PackageRequests(server), 1u);
  ShellSite_Release(second);
  ShellSite_Release(third);
}

// A cancelled permission dialog: no request, no message, no mark.
TEST_F(CoreDownloadTest, ACancelledPermissionMakesNoRequest) {
  LoopbackHttpServer server({});
  ServeFrom(&server, site_);
  // Replaces the mode read from the profile, so that CreateCore has to ask before it may download.
  site_->downloadMode = shellAskBeforeDownload;
  // Queued before CreateCore, because the dialog is shown and answered inside that call.
  platform::QueueDialogAnswer({kShellPermissionDialog, IDCANCEL, {}});
  RecordingCoreOwner owner;
  CoreLoader loader(site_, shellControl, &owner);
  void* instance = nullptr;
  const CHAR* createExport = nullptr;
  EXPECT_EQ(loader.CreateCore(nullptr, &instance, &createExport), coreStartRefused);
  EXPECT_EQ(platform::DialogsShown().size(), 1u);
  // The mark must stay clear after a refusal, or other instances would wait for a download that
  // nobody runs.
  EXPECT_FALSE(CoreDownloadInProgress());
  EXPECT_FALSE(loader.Downloading());
  EXPECT_TRUE(platform::MessageBoxesShown().empty());
  EXPECT_TRUE(server.Requests().empty());
}

// An instance that goes while its download runs clears the mark; the next
// waiting instance then starts a download of its own, and when that cannot
// start (no download base) every instance still waiting stops waiting with
// message 65: none waits for ever.
TEST_F(CoreDownloadTest, NoInstanceWaitsForADownloadThatCannotStart) {
  std::vector<UINT8> package, signature;
  Pack(library_, "", secret_, &package, &signature);
  // No signature route: this download is abandoned before its package is let go.
  LoopbackHttpServer server({{kPackageTarget, LoopbackHttpServer::Response::Held(Text(package))}});
  ServeFrom(&server, site_);
  ShellSite* second = ShellSite_Create(owner_);
  ShellSite* third = ShellSite_Create(owner_);
  Prepare(second);
  Prepare(third);
  // The second site's texts come from a module without string 1: no base.
  second->textModule = LoadLibraryExA((std::string(KEMRA_TEST_CORE_DIR) + "/core_v5.dll").c_str(), 0,
                                      LOAD_LIBRARY_AS_DATAFILE);
  // If the module failed to load, the site might take its texts from elsewhere and find a base,
  // and the start below would not fail for the intended reason.
  ASSERT_NE(second->textModule, 0u);
  RecordingCoreOwner o1, o2, o3;
  // Made with new so that the test can destroy it in the middle of its download; its owner o1
  // lives on to the end of the test.
  auto* first = new CoreLoader(site_, shellControl, &o1);
  CoreLoader b(second, shellControl, &o2), c(third, shellControl, &o3);
  void* instance = nullptr;
  const CHAR* createExport = nullptr;
  ASSERT_EQ(first->CreateCore(nullptr, &instance, &createExport), coreStartDownloading);
  EXPECT_EQ(b.CreateCore(nullptr, &instance, &createExport), coreStartWaiting);
  EXPECT_EQ(c.CreateCore(nullptr, &instance, &createExport), coreStartWaiting);
  delete first;
  EXPECT_FALSE(CoreDownloadInProgress());
  // With the mark clear and no core on disk, this tick tries a download of its own. It finds no
  // base, so it fails within the call, and the line below checks that no mark stays behind.
  EXPECT_EQ(b.CreateCore(nullptr, &instance, &createExport), coreStartFailed);
  EXPECT_FALSE(CoreDownloadInProgress());
  // The third instance has made no further call: the failure of the second one is what ended its
  // wait.
  EXPECT_FALSE(c.Waiting());
  EXPECT_EQ(o3.calls, (std::vector<std::string>{"Wait", "StopWaiting"}));
  // Fatal, because the second box is indexed next.
  ASSERT_EQ(platform::MessageBoxesShown().size(), 2u) << "one for the start that failed, one for the waiter";
  EXPECT_EQ(platform::MessageBoxesShown()[1].text, kDownloadFailedText);
  // Lets the held answer go before the server is destroyed at the end of the test.
  server.Release();
  FreeLibrary(second->textModule);
  // Cleared after the module is freed, so that releasing the site does not meet a handle that is
  // no longer valid.
  second->textModule = 0;
  ShellSite_Release(second);
  ShellSite_Release(third);
}

// The package through a reader in pieces of any size, in both layouts; and
// nothing done without a core file or a content version.
INT32 ReadPieces(void* source, void* buffer, INT32 count) {
  // The source is a pair of the package's bytes and the read position, which moves on with each
  // call.
  auto* p = static_cast<std::pair<const std::vector<UINT8>*, size_t>*>(source);
  const size_t left = p->first->size() - p->second;
  // Hands out at most 3 bytes, fewer than a 4-byte word, so the unpacker has to join even its
  // header words from several reads. With 10 bytes left and 4 asked for, successive calls give 3,
  // 3, 3, 1 and then 0, which marks the end.
  const size_t n = std::min<size_t>({left, static_cast<size_t>(count), 3});
  std::memcpy(buffer, p->first->data() + p->second, n);
  p->second += n;
  return static_cast<INT32>(n);
}

TEST_F(CoreDownloadTest, APackageUnpacksThroughAReaderInSmallPieces) {
  // Finds nothing, as expected, but is needed for its effect: it puts the name for content 224
  // into the site's coreFile, where the unpacker writes the library.
  ASSERT_FALSE(SelectCoreModule(site_, ""));
  for (const char* options : {"", "--plain"}) {
    SCOPED_TRACE(options);
    // Removes the core of the first layout, so that the file compared below comes from this pass.
    fs::remove_all(Shared() / "core");
    std::vector<UINT8> package, signature;
    Pack(library_, options, secret_, &package, &signature);
    std::pair<const std::vector<UINT8>*, size_t> source{&package, 0};
    EXPECT_NE(UnpackCorePackage(site_, nullptr, ReadPieces, &source, signature.data(), 64), 0);
    EXPECT_EQ(ReadFileBytes(CoreFile()), library_);
    EXPECT_EQ(CoreFolderFiles().size(), 1u);
  }
  std::vector<UINT8> package, signature;
  Pack(library_, "", secret_, &package, &signature);
  fs::remove_all(Shared() / "core");
  // A version of 0 must stop the call before it touches the reader, which the unmoved position
  // shows; the same source then serves the next call from its start.
  site_->contentVersion = 0;
  std::pair<const std::vector<UINT8>*, size_t> source{&package, 0};
  EXPECT_EQ(UnpackCorePackage(site_, nullptr, ReadPieces, &source, signature.data(), 64), 0);
  EXPECT_EQ(source.second, 0u) << "nothing read";
  site_->contentVersion = 224;
  // The version is restored first, so the empty file name alone is the reason for this second
  // refusal.
  site_->coreFile[0] = 0;
  EXPECT_EQ(UnpackCorePackage(site_, nullptr, ReadPieces, &source, signature.data(), 64), 0);
  // Not even the folder is made when a call is refused this early.
  EXPECT_FALSE(fs::exists(Shared() / "core"));
}

TEST_F(CoreDownloadTest, TheDownloadUrlIsTheBaseAndTheCoreName) {
  CHAR url[300];
  // Without a base of its own, the site has to take it from its text module.
  FreeShellText(&site_->downloadBase);
  // Set by hand because no core search has run on this site to fill in the name.
  std::strcpy(site_->coreName, "rudo224");
  ASSERT_TRUE(BuildCoreDownloadUrl(site_, url, sizeof url));
  EXPECT_STREQ(url, "http://localhost/players/english/rudo224.kwn");
  // The whole URL has 44 characters and needs 45 bytes. With room for 20 the call reports failure
  // and does not pass off a shortened address as good.
  EXPECT_FALSE(BuildCoreDownloadUrl(site_, url, 20)) << "a text that does not fit";
}

}  // namespace
