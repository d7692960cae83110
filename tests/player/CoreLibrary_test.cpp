// The core as shells load it: "rudo224.dll" through the platform's
// LoadLibraryA and GetProcAddress, its one export read from the library's
// dynamic symbol table, and the host conventions across the library's edge
// (its own engine copy behind the core instance's table, on the process's
// one platform library).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/ResourceImage.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "player/CoreBlocks.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"
#include "player/PlayerWindow.h"
#include "support/TestShellSite.h"

namespace {

const std::string kLibrary = std::string(KEMRA_TEST_LIB_FOLDER) + "/rudo224.dll";

// The names the library defines in its dynamic symbol table (global or weak).
std::set<std::string> DynamicExports(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::FileReader read = [&](uint64_t offset, void* buffer, size_t size) {
    if (offset + size > file.size()) return false;
    std::memcpy(buffer, file.data() + offset, size);
    return true;
  };
  std::vector<uint8_t> symbols, names;
  std::set<std::string> out;
  if (!platform::ReadElfSection(read, file.size(), ".dynsym", &symbols) ||
      !platform::ReadElfSection(read, file.size(), ".dynstr", &names))
    return out;
  for (size_t at = 0; at + 24 <= symbols.size(); at += 24) {
    uint32_t name;
    uint16_t section;
    std::memcpy(&name, &symbols[at], 4);
    uint8_t binding = symbols[at + 4] >> 4;
    std::memcpy(&section, &symbols[at + 6], 2);
    if (section == 0 || (binding != 1 && binding != 2) || name >= names.size()) continue;
    out.insert(reinterpret_cast<const char*>(&names[name]));
  }
  return out;
}

// The library is loaded once for the whole program: the tables its engine
// copy puts into the static low region stay after an unload.
HMODULE Library() {
  static const HMODULE module = LoadLibraryA(kLibrary.c_str());
  return module;
}

class CoreLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = Library();
    ASSERT_NE(module_, 0u);
    create_ = reinterpret_cast<KemraCreateInstanceProc>(GetProcAddress(module_, kCoreCreateExport));
    ASSERT_NE(create_, nullptr);
    site_ = TestShellSite::Create();
  }
  void TearDown() override { TestShellSite::Destroy(site_); }
  CoreStartBlock Block() {
    CoreStartBlock b = site_->StartBlock("/nonexistent/main.kwc");
    b.command = site_->Text("Play");
    b.hardware = 1;
    return b;
  }

  HMODULE module_ = 0;
  KemraCreateInstanceProc create_ = nullptr;
  TestShellSite* site_ = nullptr;
};

TEST_F(CoreLibraryTest, ExportsOnlyItsCreateEntry) {
  EXPECT_EQ(DynamicExports(kLibrary), std::set<std::string>{"KemraCreateInstance"});
  EXPECT_EQ(GetProcAddress(module_, "CoreCreateInstance"), nullptr);
  EXPECT_EQ(create_(nullptr), 0) << "0 in every case";
}

TEST_F(CoreLibraryTest, CarriesItsResources) {
  HMODULE data = LoadLibraryExA(kLibrary.c_str(), 0, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, 0u);
  const struct {
    uint32_t id;
    const char* text;
  } kStrings[] = {{10, "5.0.1.3749;221;224"},
                  {11, "Settings..."},
                  {12, "About Kemra Player..."},
                  {18, "Credits..."},
                  {64, "Kemra Player"}};
  for (const auto& s : kStrings) {
    char buffer[64] = {};
    EXPECT_GT(LoadStringA(data, s.id, buffer, sizeof buffer), 0) << s.id;
    EXPECT_STREQ(buffer, s.text);
  }
  EXPECT_NE(FindResourceA(data, MAKEINTRESOURCEA(1), "Info"), 0u);
  FreeLibrary(data);
}

TEST_F(CoreLibraryTest, StartStopAndReleaseAcrossTheLibrary) {
  CoreInstance* core = nullptr;
  ASSERT_EQ(create_(&core), 0);
  ASSERT_NE(core, nullptr);
  const CoreInstanceMethods* m = *reinterpret_cast<const ptr32<const CoreInstanceMethods>*>(core);
  EXPECT_EQ(m->GetVersion(core), 5);
  CoreStartBlock b = Block();
  // A missing content file: 11, reported to the page with its name.
  EXPECT_EQ(m->Start(core, &b), 11);
  ASSERT_EQ(site_->events.size(), 1u);
  EXPECT_EQ(site_->events[0], "Error 11 /nonexistent/main.kwc");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->Idle(core), 0);
  EXPECT_EQ(m->Do(core, site_->Text("Play")), 0);
  EXPECT_EQ(m->Stop(core), 0);
  EXPECT_EQ(m->GetVersion(core), 5);
  EXPECT_EQ(m->Start(core, &b), 11);
  // Two instances of one library.
  CoreInstance* second = nullptr;
  ASSERT_EQ(create_(&second), 0);
  EXPECT_EQ(m->Start(second, &b), 11);
  EXPECT_EQ(m->Idle(core), 0);
  EXPECT_EQ(m->Release(second), 0u);
  EXPECT_EQ(m->Release(core), 0u);
  EXPECT_EQ(site_->refCount, 1) << "both players gave their site back";
}

LRESULT CoreLibraryWindowProc(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

// The host's windows are the core's (one window system in the process), and
// the core keeps the module handle its library registered at load: its own
// strings, which the context menu reads.
TEST_F(CoreLibraryTest, OnePlatformAndTheCoresOwnModule) {
  WNDCLASSA c{};
  c.lpfnWndProc = CoreLibraryWindowProc;
  c.lpszClassName = "CoreLibraryHostWindow";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND top = CreateWindowExA(0, "CoreLibraryHostWindow", "page", 0, 0, 0, 400, 300, 0, 0, 0, nullptr);
  HWND child = CreateWindowExA(0, "CoreLibraryHostWindow", "plugin", 0, 0, 0, 320, 240, top, 0, 0, nullptr);
  CoreInstance* core = nullptr;
  ASSERT_EQ(create_(&core), 0);
  const CoreInstanceMethods* m = core->vtbl.get();
  CoreStartBlock b = Block();
  b.window = child;
  EXPECT_EQ(m->Start(core, &b), 11);
  auto* win = static_cast<PlayerWinSvc*>(core->player->GetOsWin());
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->frameWindow, top) << "the core follows the host's window tree";
  ASSERT_NE(win->moduleInstance, 0u);
  char version[64] = {};
  EXPECT_GT(LoadStringA(win->moduleInstance, 10, version, sizeof version), 0);
  EXPECT_STREQ(version, "5.0.1.3749;221;224");
  site_->answerMenu = true;
  WindowMessageBlock right{28, 0, child, 0x204, 0, (20 << 16) | 10, 0};
  EXPECT_EQ(m->WindowMessage(core, &right), 0);
  EXPECT_EQ(site_->menu, (std::vector<std::string>{"Begin", "Item 1 Settings...", "Item 2 Credits...",
                                                   "Item 3 About Kemra Player...", "Show"}));
  EXPECT_EQ(m->Release(core), 0u);
  DestroyWindow(child);
  DestroyWindow(top);
  UnregisterClassA("CoreLibraryHostWindow", 0);
}

}  // namespace
