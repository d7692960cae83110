// The shell object with the real core: rudo224.dll loaded through the
// locator from the build's installed layout, and the core reaching the page
// through the shell's site (it asks the site version, then the user folder,
// and reports a missing content file as a page event).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/LocalMemory.h"
#include "player/CoreBlocks.h"
#include "shell/ShellObject.h"
#include "shell/ShellTestKit.h"

namespace {

using namespace shelltest;

IShellSite* SiteFace(ShellSite* site) { return reinterpret_cast<IShellSite*>(site); }

const CHAR* ShellLowText(const std::string& text) {
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  std::memcpy(p, text.c_str(), text.size());
  return p;
}

class ShellWithCore : public ShellWorld {};

// The build's installed layout: a program in build/bin finds its shared
// folder in build/Kemra/ and the core there.
TEST_F(ShellWithCore, TheBuildsInstalledLayoutHoldsTheCore) {
  unsetenv("KEMRA_PROGRAM_FILES");
  platform::SetModuleFileName(nullptr);
  ShellSite_Release(site_);
  site_ = ShellSite_Create(owner_);
  InitShellFolders(site_);
  site_->contentVersion = 224;
  ASSERT_TRUE(SelectCoreModule(site_, "5.0.1"));
  EXPECT_EQ(std::string(site_->coreFile),
            Engine(fs::path(KEMRA_TEST_LIB_FOLDER).parent_path() / "Kemra" / "core" / "rudo224.dll"));
}

// A real core on the site: it asks the site version first, then the user
// folder, and reports the missing content file to the page.
std::vector<std::string>* gSiteCalls = nullptr;
const IShellSiteMethods* gShellTable = nullptr;
INT32 RecordVersion(IShellSite* s) {
  gSiteCalls->push_back("GetSiteVersion");
  return gShellTable->GetSiteVersion(s);
}
const CHAR* RecordUserFolder(IShellSite* s) {
  gSiteCalls->push_back("GetUserFolder");
  return gShellTable->GetUserFolder(s);
}
const CHAR* RecordSharedFolder(IShellSite* s) {
  gSiteCalls->push_back("GetSharedFolder");
  return gShellTable->GetSharedFolder(s);
}

TEST_F(ShellWithCore, ARealCoreReportsAMissingContentFile) {
  InitShellFolders(site_);
  ReadShellProfile(site_);
  const std::string core = Engine(fs::path(KEMRA_TEST_LIB_FOLDER) / "rudo224.dll");
  std::strcpy(site_->coreFile, core.c_str());
  auto create = reinterpret_cast<KemraCreateInstanceProc>(LoadCoreLibrary(site_, kCoreCreateExport));
  ASSERT_NE(create, nullptr);

  std::vector<std::string> calls;
  gSiteCalls = &calls;
  gShellTable = site_->vtbl;
  auto* recording = static_cast<IShellSiteMethods*>(platform::StaticAlloc(sizeof(IShellSiteMethods), 8));
  std::memcpy(recording, gShellTable, kControlSiteSlots * 8);
  recording->GetSiteVersion = RecordVersion;
  recording->GetUserFolder = RecordUserFolder;
  recording->GetSharedFolder = RecordSharedFolder;
  site_->vtbl = recording;

  CoreInstance* instance = nullptr;
  ASSERT_EQ(create(&instance), 0);
  ASSERT_NE(instance, nullptr);
  const CoreInstanceMethods* m = *reinterpret_cast<const ptr32<const CoreInstanceMethods>*>(instance);
  const std::string missing = Engine(root_ / "missing.kwc");
  CoreStartBlock b{};
  b.size = 80;
  b.site = SiteFace(site_);
  b.right = 320;
  b.bottom = 240;
  b.pageUrl = ShellLowText("http://example.test/page/index.html");
  b.contentFile = ShellLowText(missing);
  b.contentUrl = ShellLowText("main.kwc");
  EXPECT_EQ(m->Start(instance, &b), 11);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "GetSiteVersion");
  EXPECT_EQ(calls[1], "GetUserFolder");
  EXPECT_EQ(owner_->calls, std::vector<std::string>{"Event Error 11 " + missing});
  EXPECT_EQ(m->Stop(instance), 0);
  m->Release(instance);
  site_->vtbl = gShellTable;
  gSiteCalls = nullptr;
  EXPECT_EQ(site_->refCount, 1) << "the core gave back its references";
}

}  // namespace
