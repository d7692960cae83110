// The player's dialogs on the recording site, answered by the dialog test
// script: the Settings dialog's cache size (its refusals with string 13),
// its download, hardware and POST choices and what OK writes, its closing
// on navigation; the POST permission prompt; the About box's lines; the
// Credits' lines from the content header; the placement inside the work
// area.
#include "player/PlayerDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../package/KepTestKit.h"
#include "core/files/fiCache.h"
#include "core/kernel/osWinSvc.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/render/rnRender.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Direct3D.h"
#include "platform/win/WindowPlace.h"
#include "player/CoreInstance.h"
#include "player/PlayerComponents.h"
#include "player/PlayerInstance.h"
#include "player/PlayerProfile.h"
#include "player/PlayerTestKit.h"
#include "support/SampleWorld.h"
#include "support/TestShellSite.h"

namespace {

namespace fs = std::filesystem;

using playertest::ReadFileText;

const platform::DialogItemShown* Item(const platform::DialogShown& d, INT32 id) {
  for (const platform::DialogItemShown& item : d.items)
    if (item.id == id) return &item;
  return nullptr;
}

class PlayerDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoreModuleAttach(0);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    site_ = TestShellSite::Create();
    // A request companion that can post makes a host that can post.
    site_->answerRequest = canPost_;
    site_->requestCaps = 3;
    ASSERT_EQ(CoreCreateInstance(&core_), 0);
    Start();
  }
  void TearDown() override {
    view_.reset();
    if (core_) core_->vtbl->Release(core_);
    CoreBindInstance(nullptr);
    TestShellSite::Destroy(site_);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    platform::SetWorkArea(nullptr);
  }
  // A start on a missing file makes the engine; the view stands over an
  // empty package.
  void Start() {
    CoreStartBlock b = site_->StartBlock("/nonexistent/folder/main.kwc");
    ASSERT_EQ(core_->vtbl->Start(core_, &b), 11);
    view_ = std::make_unique<playertest::ViewOverPackage>(player(), playertest::WriteEmptyPackage(dir_),
                                                          "http://example.test/content/main.kwc");
  }
  PlayerInstance* player() { return core_->player; }
  fiCache* cache() { return player()->GetCache(); }
  fs::path Profile() const { return fs::path(site_->userFolder) / "core.prf"; }
  const platform::DialogShown& LastDialog() { return platform::DialogsShown().back(); }
  bool Called(const char* name) const {
    return std::find(site_->calls.begin(), site_->calls.end(), std::string(name)) != site_->calls.end();
  }

  bool canPost_ = false;
  pkgtest::TempDir dir_;
  TestShellSite* site_ = nullptr;
  CoreInstance* core_ = nullptr;
  std::unique_ptr<playertest::ViewOverPackage> view_;
};

class PlayerDialogsPostingHostTest : public PlayerDialogsTest {
 protected:
  PlayerDialogsPostingHostTest() { canPost_ = true; }
};

TEST(PlayerCacheField, NumbersUpToTheLimit) {
  const struct {
    const char* text;
    bool taken;
    UINT32 kb;
  } cases[] = {
      {"0", true, 0},
      {"100000", true, 100000},
      {" 250 ", true, 250},
      {"100001", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"12a", false, 0},
      {"-5", false, 0},
      {"4294967396", false, 0},  // 100 beyond the word: refused, never taken as 100
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    UINT32 kb = 7;
    EXPECT_EQ(PlayerParseCacheKb(c.text, &kb) != FALSE, c.taken) << '"' << c.text << '"';
    if (c.taken) {
      EXPECT_EQ(kb, c.kb) << c.text;
    }
  }
}

// OK with each cache text: a taken size becomes the cache's limit and the
// dialog closes; a refused one shows string 13 in a box captioned with
// string 64, shows the old size again and keeps the dialog open (the
// script's Escape then ends it).
TEST_F(PlayerDialogsTest, SettingsCacheSize) {
  ASSERT_NE(cache(), nullptr);
  const struct {
    const char* text;
    INT32 limit;  // afterwards
  } cases[] = {{"100000", 100000000},
               {"100001", 100000000},
               {"", 100000000},
               {"4294967396", 100000000},
               {"25", 25000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ClearDialogs();
    platform::ClearMessageBoxes();
    const INT32 before = cache()->Ops()->GetLimit(cache());
    platform::DialogAnswer answer{kPlayerSettingsDialog, IDOK, {}};
    answer.texts = {{kSettingsCacheSize, c.text}};
    platform::QueueDialogAnswer(answer);
    player()->menuOpen = 1;
    EXPECT_EQ(player()->Ops()->ShowSettings(player()), 0);
    EXPECT_EQ(player()->menuOpen, 0);
    EXPECT_EQ(player()->dialogWindow, 0u);
    ASSERT_EQ(platform::DialogsShown().size(), 1u);
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(d.caption, "Kemra Player Settings");
    EXPECT_EQ(cache()->Ops()->GetLimit(cache()), c.limit);
    const bool refused = c.limit == before && std::string(c.text) != "100000";
    if (refused) {
      EXPECT_EQ(d.result, IDCANCEL);
      ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
      EXPECT_EQ(platform::MessageBoxesShown()[0].text,
                "Cache size must be a number between 0 and 100000 (KB)");
      EXPECT_EQ(platform::MessageBoxesShown()[0].caption, "Kemra Player");
      EXPECT_EQ(platform::MessageBoxesShown()[0].owner, 0u);
      EXPECT_EQ(Item(d, kSettingsCacheSize)->endText, std::to_string(before / 1000));
    } else {
      EXPECT_EQ(d.result, IDOK);
      EXPECT_TRUE(platform::MessageBoxesShown().empty());
    }
  }
}

// OK writes the choices: the hardware radio button, the site's download
// answer, core.prf and the shell's profile.
TEST_F(PlayerDialogsTest, SettingsOkWritesTheChoices) {
  player()->hardwareKnown = 1;
  player()->settings->Hardware = 2;
  platform::DialogAnswer answer{kPlayerSettingsDialog, IDOK, {}};
  answer.clicks = {kSettingsHardwareAlways, kSettingsDownloadWithoutAsking};
  platform::QueueDialogAnswer(answer);
  site_->calls.clear();
  player()->Ops()->ShowSettings(player());
  const platform::DialogShown& d = LastDialog();
  EXPECT_EQ(d.result, IDOK);
  // The site answered that it need not ask: the box was checked, and the
  // click cleared it.
  EXPECT_TRUE(Called("MustAskBeforeDownload"));
  EXPECT_TRUE(Called("SetDownloadWithoutAsking"));
  EXPECT_TRUE(Called("SaveShellProfile"));
  EXPECT_EQ(Item(d, kSettingsDownloadWithoutAsking)->checked, BST_UNCHECKED);
  EXPECT_EQ(player()->settings->Hardware, 1);
  EXPECT_EQ(ReadFileText(Profile()), "Hardware=1\n");
  EXPECT_EQ(Item(d, kSettingsCacheSize)->endText, std::to_string(cache()->Ops()->GetLimit(cache()) / 1000));
}

// Without a device found (no "ddraw", or none the player's filter takes)
// and without the hardware-known word, "Never" is the only choice: clicking
// "Always" checks it again. With the display probe finding a device, the
// choice is the user's.
TEST_F(PlayerDialogsTest, SettingsWithoutHardwareKeepsNever) {
  struct ProbeCase {
    const char* what;
    bool absent;       // no "ddraw" module
    bool only8BitHal;  // the one device renders to 8-bit targets only
    bool found;
  } const cases[] = {{"the default device", false, false, true},
                     {"no device the filter takes", false, true, false},
                     {"no ddraw", true, false, false}};
  for (const ProbeCase& c : cases) {
    platform::ResetDirectDraw();
    platform::SetDirectDrawAbsent(c.absent);
    if (c.only8BitHal) {
      platform::DirectDrawConfig config = platform::DefaultDirectDrawConfig();
      for (auto& driver : config.drivers)
        for (auto& device : driver.devices) device.hardware.dwDeviceRenderBitDepth = DDBD_8;
      platform::SetDirectDrawConfig(config);
    }
    player()->hardwareKnown = 0;
    player()->settings->Hardware = 1;
    platform::DialogAnswer answer{kPlayerSettingsDialog, IDOK, {}};
    answer.clicks = {kSettingsHardwareAlways, kSettingsHardwareOnRequest};
    platform::QueueDialogAnswer(answer);
    player()->Ops()->ShowSettings(player());
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(Item(d, kSettingsHardwareNever)->checked, c.found ? BST_UNCHECKED : BST_CHECKED) << c.what;
    EXPECT_EQ(Item(d, kSettingsHardwareAlways)->checked, BST_UNCHECKED) << c.what;
    EXPECT_EQ(Item(d, kSettingsHardwareOnRequest)->checked, c.found ? BST_CHECKED : BST_UNCHECKED) << c.what;
    EXPECT_EQ(player()->settings->Hardware, c.found ? 2 : 3) << c.what;
  }
  // With the word set, the setting's own button is checked at the start.
  player()->hardwareKnown = 1;
  player()->Ops()->ShowSettings(player());
  EXPECT_EQ(Item(LastDialog(), kSettingsHardwareNever)->checked, BST_CHECKED);
  player()->settings->Hardware = 2;
  player()->Ops()->ShowSettings(player());
  EXPECT_EQ(Item(LastDialog(), kSettingsHardwareOnRequest)->checked, BST_CHECKED);
  platform::ResetDirectDraw();
}

// Dialog 2009 only for a host that can post: its radio buttons show and set
// Security; without such a host dialog 2002 leaves Security alone.
TEST_F(PlayerDialogsTest, NoPostChoicesForAHostThatCannotPost) {
  player()->settings->Security = 2;
  platform::QueueDialogAnswer({kPlayerSettingsDialog, IDOK, {}});
  player()->Ops()->ShowSettings(player());
  EXPECT_EQ(LastDialog().templateId, kPlayerSettingsDialog);
  EXPECT_EQ(LastDialog().result, IDOK);
  EXPECT_EQ(Item(LastDialog(), kSettingsPostNever), nullptr);
  EXPECT_EQ(player()->settings->Security, 2);
}

TEST_F(PlayerDialogsPostingHostTest, PostChoicesSetSecurity) {
  player()->settings->Security = 2;
  const struct {
    INT32 click;
    INT32 security;
  } cases[] = {{kSettingsPostSameDomain, 1}, {kSettingsPostAsk, 0}, {kSettingsPostNever, 2}};
  for (const auto& c : cases) {
    platform::DialogAnswer answer{kPlayerSettingsPostDialog, IDOK, {}};
    answer.clicks = {c.click};
    platform::QueueDialogAnswer(answer);
    player()->Ops()->ShowSettings(player());
    ASSERT_EQ(LastDialog().templateId, kPlayerSettingsPostDialog);
    EXPECT_EQ(LastDialog().result, IDOK);
    EXPECT_EQ(player()->settings->Security, c.security);
  }
  // At the start the current setting's button is checked.
  player()->Ops()->ShowSettings(player());
  EXPECT_EQ(Item(LastDialog(), kSettingsPostNever)->checked, BST_CHECKED);
  EXPECT_EQ(Item(LastDialog(), kSettingsPostAsk)->checked, BST_UNCHECKED);
}

// Navigating the page while Settings is open cancels it: nothing it holds
// is taken.
TEST_F(PlayerDialogsTest, NavigationCancelsSettings) {
  const INT32 before = cache()->Ops()->GetLimit(cache());
  platform::DialogAnswer answer{kPlayerSettingsDialog, IDOK, {}};
  answer.texts = {{kSettingsCacheSize, "5"}};
  answer.whileOpen = [&](HWND dialog) {
    EXPECT_EQ(player()->dialogWindow, dialog);
    inet* net = player()->GetInet();
    net->Ops()->Navigate(net, site_->Text("http://example.test/next.html"), nullptr);
  };
  platform::QueueDialogAnswer(answer);
  site_->calls.clear();
  player()->Ops()->ShowSettings(player());
  EXPECT_EQ(LastDialog().result, IDCANCEL);
  EXPECT_EQ(cache()->Ops()->GetLimit(cache()), before);
  EXPECT_FALSE(Called("SaveShellProfile"));
  EXPECT_EQ(player()->dialogWindow, 0u);
}

// The POST prompt: the host is shown; "Don't ask me again" keeps the
// answer in Security (1 Yes, 2 No) and core.prf; without it nothing is kept.
TEST_F(PlayerDialogsTest, PostPermissionPrompt) {
  const struct {
    INT32 button;
    bool dontAsk;
    INT32 answer, security;
  } cases[] = {{IDOK, true, 1, 1}, {IDCANCEL, true, 0, 2}, {IDOK, false, 1, 0}, {IDCANCEL, false, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + (c.dontAsk ? " don't ask" : ""));
    player()->settings->Security = 0;
    std::error_code ignored;
    fs::remove(Profile(), ignored);
    platform::DialogAnswer answer{kPlayerPostPermissionDialog, c.button, {}};
    if (c.dontAsk) answer.checks = {{kPostDontAskAgain, BST_CHECKED}};
    platform::QueueDialogAnswer(answer);
    player()->menuOpen = 1;
    EXPECT_EQ(PlayerAskPostPermission(player(), "http://forms.example.test/post/here"), c.answer);
    EXPECT_EQ(player()->settings->Security, c.security);
    EXPECT_EQ(player()->menuOpen, 0);
    EXPECT_EQ(CurrentPlayerInstance(), player());
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(Item(d, kPostHost)->endText, "forms.example.test");
    EXPECT_EQ(fs::exists(Profile()), c.dontAsk);
    if (c.dontAsk) {
      EXPECT_EQ(ReadFileText(Profile()), "Hardware=2\nSecurity=" + std::to_string(c.security) + "\n");
    }
  }
}

// About: the version, the renderer line by screen mode, the library credits
// after the (here empty) component list, and the maker's page.
TEST_F(PlayerDialogsTest, AboutLines) {
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  player()->GetView()->screenMode = &mode;
  const struct {
    INT32 bpp;
    BOOL hardware;
    const char* line;
  } cases[] = {{4, FALSE, "Using 32-bit Software Renderer."},
               {2, FALSE, "Using 16-bit Software Renderer."},
               {4, TRUE, "Using 32-bit Direct3D Renderer"}};
  for (const auto& c : cases) {
    mode.bpp = c.bpp;
    mode.hardware = c.hardware;
    platform::DialogAnswer answer{kPlayerAboutDialog, IDOK, {}};
    answer.clicks = {kAboutWebPage};
    platform::QueueDialogAnswer(answer);
    site_->navigations.clear();
    EXPECT_EQ(player()->Ops()->ShowAbout(player()), 0);
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(d.caption, "About Kemra Player");
    EXPECT_EQ(Item(d, kAboutVersion)->endText, "Version 5.0.1.3749");
    EXPECT_EQ(Item(d, kAboutRenderer)->endText, c.line);
    const std::string list = Item(d, kAboutComponents)->endText;
    EXPECT_EQ(list.rfind("\r\n\r\nGSM 06.10", 0), 0u) << list;
    EXPECT_NE(list.find("Independent JPEG Group"), std::string::npos);
    EXPECT_NE(list.find("\r\n\r\nLWF wavelet"), std::string::npos);
    EXPECT_EQ(site_->navigations, std::vector<std::string>{"https://kemra.example/player|_new"});
  }
  player()->GetView()->screenMode = nullptr;
}

// With a loaded render component the renderer line names it by its
// description, and the list starts with its entry: "<file>.dll  <version>
// <description>", then its copyright, before the library credits. A
// description longer than both texts is cut to fit: the line to 255
// characters, the list to 4095, each terminated.
TEST_F(PlayerDialogsTest, AboutShowsTheLoadedRenderComponent) {
  ComponentManager* cm = player()->GetComponentManager();
  ASSERT_NE(cm, nullptr);
  CHAR folder[256];
  PlayerGetCoreFolder(cm, folder);
  std::string core;
  ASSERT_TRUE(platform::HostPath(folder, &core));
  fs::create_directories(core);
  fs::copy_file(fs::path(KEMRA_TEST_LIB_FOLDER) / "swtest_a.dll", fs::path(core) / "swtest_a.dll",
                fs::copy_options::overwrite_existing);
  rnScreenMode mode{};
  mode.structSize = sizeof mode;
  mode.bpp = 4;
  player()->GetView()->screenMode = &mode;
  const std::string longText(5000, 'x');
  const struct {
    std::string descr;
    std::string line;  // the renderer line
    std::string list;  // the list's start
  } cases[] = {
      {"Test renderer", "Using 32-bit Test renderer",
       "swtest.dll  5.0.1.1  Test renderer\r\n(c) Test Makers\r\n\r\nGSM 06.10"},
      {longText, "Using 32-bit " + longText.substr(0, 255 - 13),
       "swtest.dll  5.0.1.1  " + longText.substr(0, 4095 - 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descr.size());
    std::ofstream(fs::path(core) / (std::string("ver") + cm->compactVersion + "w.xml"))
        << "<?xml version=\"1.0\"?>\n<components>\n<comp name=\"render.sw.32\" file=\"swtest\" "
           "minvers=\"5.0.0.0\" maxvers=\"5.0.9.9999\" mincore=\"5.0.0.0\" maxcore=\"5.0.9.9999\" descr=\""
        << c.descr << "\" copyright=\"(c) Test Makers\"/>\n</components>\n";
    ASSERT_TRUE(ComponentManager::LoadComponentManifest(cm, folder, FALSE));
    ASSERT_EQ(cm->NumRecords(), 1);
    ASSERT_TRUE(ComponentManager::LoadComponent(cm, cm->Record(0)));
    platform::QueueDialogAnswer({kPlayerAboutDialog, IDOK, {}});
    EXPECT_EQ(player()->Ops()->ShowAbout(player()), 0);
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(Item(d, kAboutRenderer)->endText, c.line);
    const std::string list = Item(d, kAboutComponents)->endText;
    EXPECT_EQ(list.substr(0, c.list.size()), c.list);
    EXPECT_LE(list.size(), 4095u);
  }
  player()->GetView()->screenMode = nullptr;
}

// Credits: the content header's title, author and copyright (the built
// sample's); for a file without them its name from the URL and string 19
// (" ") for each line it lacks. "Next>>" shows the main file again.
TEST_F(PlayerDialogsTest, CreditsShowTheContentHeadersStrings) {
  const fs::path sample = fs::path(SampleWorldFile()).parent_path() / "sample.kwc";
  const struct {
    std::string file;
    const char* url;
    const char* package;
    const char* author;
    const char* copyright;
  } cases[] = {
      {platform::EnginePath(sample.c_str()), "http://example.test/content/sample.kwc", "Kemra sample",
       "The Kemra developers", "Free to copy"},
      {playertest::WriteEmptyPackage(dir_), "http://example.test/content/main.kwc", "main", " ", " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    view_.reset();
    view_ = std::make_unique<playertest::ViewOverPackage>(player(), c.file, c.url);
    platform::DialogAnswer answer{kPlayerCreditsDialog, IDOK, {}};
    answer.clicks = {kCreditsNext};
    platform::QueueDialogAnswer(answer);
    EXPECT_EQ(player()->Ops()->ShowCredits(player()), 0);
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(d.templateId, kPlayerCreditsDialog);
    EXPECT_EQ(d.caption, "Credits");
    EXPECT_EQ(Item(d, kCreditsPackage)->endText, c.package);
    EXPECT_EQ(Item(d, kCreditsAuthor)->endText, c.author);
    EXPECT_EQ(Item(d, kCreditsCopyright)->endText, c.copyright);
    EXPECT_EQ(Item(d, kCreditsText)->endText, " ");
    EXPECT_EQ(player()->menuOpen, 0);
    EXPECT_EQ(player()->dialogWindow, 0u);
  }
}

// Each dialog is centred on its owner and kept inside the work area (left
// and top at 0). The prompt (240 x 130) centred at (820, 45) would stand at
// (700, -20); in 800 x 600 it goes to (560, 0).
TEST_F(PlayerDialogsTest, CentredInsideTheWorkArea) {
  const RECT work{0, 0, 800, 600};
  platform::SetWorkArea(&work);
  playertest::HostWindow owner(100, 50);
  osWinSvc* windows = player()->GetOsWin();
  ASSERT_NE(windows, nullptr);
  const HWND previous = windows->frameWindow;
  windows->frameWindow = owner.handle();
  const struct {
    INT32 x, y;  // the owner's place
    RECT frame;
  } cases[] = {
      {770, 20, {560, 0, 800, 130}}, {100, 200, {30, 160, 270, 290}}, {-300, 700, {0, 470, 240, 600}}};
  for (const auto& c : cases) {
    SetWindowPos(owner.handle(), 0, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PlayerAskPostPermission(player(), "http://example.test/");
    const platform::DialogShown& d = LastDialog();
    EXPECT_EQ(d.owner, owner.handle());
    EXPECT_EQ(d.frame.left, c.frame.left);
    EXPECT_EQ(d.frame.top, c.frame.top);
    EXPECT_EQ(d.frame.right, c.frame.right);
    EXPECT_EQ(d.frame.bottom, c.frame.bottom);
  }
  windows->frameWindow = previous;
}

}  // namespace
