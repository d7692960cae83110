// The shell object as the core's site: identifiers, QueryInterface, the
// rows each shell answers, the request records and local-file refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShellTestKit.h"
#include "platform/LowMemory.h"
#include "platform/win/LocalMemory.h"
#include "shell/HostInterfaces.h"
#include "shell/ShellObject.h"

namespace {

using namespace shelltest;

// The rows take the interface pointer while the tests read the site's own fields, so both views
// share one address. The cast converts nothing, which works only while a site begins with its
// table pointer.
IShellSite* Face(ShellSite* site) { return reinterpret_cast<IShellSite*>(site); }
const IShellSiteMethods* M(ShellSite* site) { return site->vtbl; }

// A text in low memory, as the core's records hold them.
const CHAR* LowText(const std::string& text) {
  // LPTR zero-fills the block, so the one byte beyond the copied text is already its terminator.
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  std::memcpy(p, text.c_str(), text.size());
  return p;
}

// The first three fields of a GUID lie in memory with their low byte first, the last eight bytes
// in written order. So C1 76 43 81 is Data1 0x814376C1, and 28 CF is Data2 0xCF28.
TEST(ShellIdentifiers, GuidBytesInTheirBinaryLayout) {
  const struct {
    const GUID* guid;
    UINT8 bytes[16];
  } kCases[] = {
      {&IID_IShellSite,
       {0xC1, 0x76, 0x43, 0x81, 0x28, 0xCF, 0xD3, 0x11, 0xBD, 0xEE, 0x00, 0x50, 0xDA, 0x19, 0xC1, 0xC7}},
      {&IID_IShellRequest,
       {0xE0, 0x6A, 0x01, 0x34, 0x9E, 0x47, 0xD4, 0x11, 0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}},
      {&IID_IShellAllocator,
       {0xC0, 0xA1, 0x89, 0x65, 0x23, 0xCF, 0xD3, 0x11, 0xBD, 0xEE, 0x00, 0x50, 0xDA, 0x19, 0xC1, 0xC7}},
      {&IID_IHostErrorSink,
       {0x41, 0x9A, 0x08, 0xD3, 0xAB, 0xB8, 0xCA, 0x49, 0xA6, 0xC7, 0x01, 0x92, 0x44, 0x5B, 0xA3, 0xA4}},
      {&IID_IHostMenu,
       {0xA0, 0x35, 0xBA, 0x06, 0x38, 0x2E, 0xD4, 0x11, 0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}},
  };
  for (const auto& c : kCases) EXPECT_EQ(std::memcmp(c.guid, c.bytes, 16), 0) << std::hex << c.guid->Data1;
  // A caller holding only the table finds a row by its position, so a row's offset is its index
  // times the 8-byte pointer: LoadText at 33 x 8 = 264. A row inserted or removed before one of
  // these three shifts it and fails here.
  EXPECT_EQ(offsetof(IShellSiteMethods, LoadText), 33 * 8u);
  EXPECT_EQ(offsetof(IShellSiteMethods, GetSiteVersion), 14 * 8u);
  EXPECT_EQ(offsetof(IShellSiteMethods, Destroy), 31 * 8u);
}

class ShellSiteFace : public ShellWorld {
 protected:
  // The kind is set before the new site is created, so the site starts out as the plug-in's. The
  // old site is released, so a Face or table pointer taken before this call must not be used after
  // it.
  void MakePlugin() {
    ShellSite_Release(site_);
    owner_->kind = shellPlugin;
    site_ = ShellSite_Create(owner_);
    ASSERT_NE(site_, nullptr);
  }
};

TEST_F(ShellSiteFace, QueryInterfaceByShell) {
  const GUID kOther = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  const struct {
    const GUID* iid;
    bool control;  // answered by the control's site
    bool plugin;
  } kCases[] = {
      {&IID_IUnknown, true, true},         {&IID_IShellSite, true, true},
      {&IID_IShellRequest, true, true},    {&IID_IShellAllocator, false, true},
      {&IID_IHostErrorSink, false, false}, {&IID_IHostMenu, false, false},
      {&IID_IShellTime, false, false},     {&kOther, false, false},
  };
  // The control's pass comes first because MakePlugin replaces the fixture's site and nothing
  // turns it back.
  for (int plugin = 0; plugin < 2; ++plugin) {
    if (plugin) MakePlugin();
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::to_string(plugin) + " " + std::to_string(c.iid->Data1));
      // A non-null start value shows that a refusal really writes null into the result.
      void* out = reinterpret_cast<void*>(1);
      const bool answered = plugin ? c.plugin : c.control;
      const INT32 before = site_->refCount;
      HRESULT hr = M(site_)->QueryInterface(Face(site_), c.iid, &out);
      if (!answered) {
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(site_->refCount, before) << "no reference taken";
        continue;
      }
      ASSERT_EQ(hr, S_OK);
      ASSERT_NE(out, nullptr);
      // Each answer holds a reference of its own.
      auto* unknown = static_cast<IShellRequest*>(out);  // every table begins with the base three
      // Some interfaces may be answered by a companion object with a count of its own, so the
      // site's count is checked for exactly one more only when the answer is the site itself.
      if (out == site_) {
        EXPECT_EQ(site_->refCount, before + 1);
      }
      // At least 1 must remain after giving the answer back: the object is still held elsewhere,
      // and the site's count returns to where it began.
      EXPECT_GE(unknown->vtbl->Release(unknown), 1u);
      EXPECT_EQ(site_->refCount, before);
    }
  }
}

TEST_F(ShellSiteFace, RowsOfTheSite) {
  InitShellFolders(site_);
  IShellSite* s = Face(site_);
  const IShellSiteMethods* m = M(site_);
  EXPECT_EQ(m->GetSiteVersion(s), 4);
  EXPECT_EQ(m->GetSiteKind(s), 1);
  EXPECT_STREQ(m->GetSharedFolder(s), site_->sharedFolder);
  EXPECT_STREQ(m->GetUserFolder(s), site_->userFolder.get());
  std::strcpy(site_->coreFile, "C:\\core\\rudo224.dll");
  // GetCoreFile is given no buffer size, so the caller has to provide the full kShellPathSize.
  CHAR out[kShellPathSize] = {};
  m->GetCoreFile(s, out);
  EXPECT_STREQ(out, "C:\\core\\rudo224.dll");
  m->FireEvent(s, "Load Main");
  m->Navigate(s, "http://example.test/next.html", "_new");
  m->SetStatusText(s, "ready");
  EXPECT_EQ(m->SetFrameRate(s, 25), 1);
  EXPECT_EQ(m->GetFrameRate(s), 25);
  m->DropRequests(s, nullptr);
  // The whole list is compared in order, so a getter that called the owner would fail here too. A
  // null request reaches the owner as a drop of all requests.
  EXPECT_EQ(owner_->calls,
            (std::vector<std::string>{"Event Load Main", "Navigate http://example.test/next.html|_new",
                                      "Status ready", "SetFrameRate 25", "Drop all"}));
  EXPECT_EQ(site_->restartRequested, 0);
  m->RequestRestart(s);
  EXPECT_EQ(site_->restartRequested, 1);
  site_->downloadMode = shellAskBeforeDownload;
  EXPECT_TRUE(m->MustAskBeforeDownload(s));
  // The 0 does not switch the mode off: the call moves the site to downloading without asking
  // whatever the argument suggests.
  m->SetDownloadWithoutAsking(s, 0);
  EXPECT_EQ(site_->downloadMode, shellDownloadWithoutAsking);
  EXPECT_FALSE(m->MustAskBeforeDownload(s));
  m->SaveShellProfile(s);
  // The profile is exactly 8 bytes, two 32-bit values with the low byte first: 8, then 1. It is
  // saved after the download mode was changed above.
  EXPECT_EQ(ReadFileBytes(User() / "shell.prf"), (std::vector<UINT8>{8, 0, 0, 0, 1, 0, 0, 0}));
  CHAR text[64] = {};
  EXPECT_GT(m->LoadText(s, shellTextCaption, text, sizeof text), 0);
  EXPECT_STREQ(text, "Kemra Player");
  m->ShowMessage(s, shellTextDownloadFailed);
  ASSERT_EQ(platform::MessageBoxesShown().size(), 1u);
  EXPECT_EQ(platform::MessageBoxesShown()[0].text,
            "Unable to download the Kemra Player version for this content");
}

TEST_F(ShellSiteFace, RequestRecordsBySize) {
  IShellRequest* r = nullptr;
  ASSERT_EQ(M(site_)->QueryInterface(Face(site_), &IID_IShellRequest, reinterpret_cast<void**>(&r)), S_OK);
  const IShellRequestMethods* m = r->vtbl;
  EXPECT_EQ(m->Query(r), 1);
  // A size of 4 covers the size field alone, so the 77 behind it must survive; with 8 the flags
  // are filled in.
  ShellCapabilitiesRecord caps{4, 77};
  m->Capabilities(r, &caps.size);
  EXPECT_EQ(caps.flags, 77) << "size 4: unchanged";
  caps = {8, 0};
  m->Capabilities(r, &caps.size);
  EXPECT_EQ(caps.flags, 3);

  void* object = const_cast<CHAR*>(LowText("request object"));
  // The size decides before anything is sent: 12 is refused and 13 is already enough. Flag 1 shows
  // up as "fresh" in the owner's call, and flag 0 leaves it out.
  ShellRequestRecord request{12, 1, LowText("http://example.test/a.kwc"), object};
  EXPECT_EQ(m->Request(r, &request), 0) << "12 bytes";
  request.size = 13;
  EXPECT_EQ(m->Request(r, &request), 1);
  request.flags = 0;
  request.size = 16;
  EXPECT_EQ(m->Request(r, &request), 1);
  const CHAR body[] = "a=1";
  // The body's length is passed as 3, the characters of "a=1" without the terminator.
  ShellPostRecord post{20, 0, LowText("http://example.test/post"), LowText(body), 3, object};
  EXPECT_EQ(m->Post(r, &post), 0) << "20 bytes";
  post.size = 24;
  EXPECT_EQ(m->Post(r, &post), 1);
  EXPECT_EQ(owner_->calls, (std::vector<std::string>{"RequestUrl http://example.test/a.kwc fresh",
                                                     "RequestUrl http://example.test/a.kwc",
                                                     "PostUrl http://example.test/post 3"}));
  // The caller's object pointer arrives unchanged, once for each accepted record; the two refused
  // sizes add nothing.
  EXPECT_EQ(owner_->requests, (std::vector<void*>{object, object, object}));

  // The companion outlives its site: it then refuses.
  ShellSite_Release(site_);
  // The site is gone with its last reference, so the pointer is cleared. The companion stays valid
  // through r alone, and its final release answers 0.
  site_ = nullptr;
  EXPECT_EQ(m->Request(r, &request), 0);
  EXPECT_EQ(m->Release(r), 0u);
}

TEST_F(ShellSiteFace, LocalFilesOnlyForLocalPages) {
  MakePlugin();
  IShellSite* s = Face(site_);
  IShellRequest* r = nullptr;
  ASSERT_EQ(M(site_)->QueryInterface(s, &IID_IShellRequest, reinterpret_cast<void**>(&r)), S_OK);
  const struct {
    const char* page;
    const char* url;
    bool sent;
  } kCases[] = {
      {"http://example.test/page.html", "file:///etc/passwd", false},
      {"http://example.test/page.html", "FILE:///C|/secret.txt", false},
      {"http://example.test/page.html", "http://example.test/a.kwc", true},
      {"", "file:///C|/a.kwc", false},
      {"file:///C|/pages/index.html", "file:///C|/pages/a.kwc", true},
  };
  // The companion is queried once while the page changes with each row, so the refusal must be
  // decided at each call. The scheme matches in any letter case, and an empty page address counts
  // as not local.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " asks " + c.url);
    owner_->pageUrl = c.page;
    owner_->calls.clear();
    const CHAR* url = LowText(c.url);
    ShellRequestRecord request{16, 0, url, nullptr};
    ShellPostRecord post{24, 0, url, LowText("x"), 1, nullptr};
    EXPECT_EQ(M(site_)->RequestUrl(s, url, nullptr), c.sent ? 1 : 0);
    EXPECT_EQ(r->vtbl->Request(r, &request), c.sent ? 1 : 0);
    EXPECT_EQ(r->vtbl->Post(r, &post), c.sent ? 1 : 0);
    EXPECT_EQ(M(site_)->PostUrl(s, &post), c.sent ? 1 : 0);
    // Four entry points are tried with each address, two on the site and two on the companion. An
    // allowed address reaches the owner four times, a refused one not at all.
    EXPECT_EQ(owner_->calls.size(), c.sent ? 4u : 0u);
  }
  r->vtbl->Release(r);
}

TEST_F(ShellSiteFace, ThePluginsRows) {
  MakePlugin();
  IShellSite* s = Face(site_);
  EXPECT_EQ(M(site_)->GetSiteKind(s), 2);
  const struct {
    const char* url;
    const char* translated;
  } kCases[] = {
      {"file://C:\\x", "file:///C|/x"},
      {"file:///C:/dir/a.kwc", "file:///C|/dir/a.kwc"},
      {"file://", "file:///"},
      {"http://example.test:8080/a", nullptr},
      {"file:", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const CHAR* url = LowText(c.url);
    const CHAR* out = M(site_)->TranslateFileUrl(s, url);
    if (!c.translated) {
      // The same pointer coming back means nothing was allocated. A caller has to compare pointers
      // before freeing, since only a new text is its own to release with LocalFree.
      EXPECT_EQ(out, url) << "returned unchanged";
      continue;
    }
    EXPECT_STREQ(out, c.translated);
    EXPECT_NE(out, url) << "a new text";
    LocalFree(const_cast<CHAR*>(out));
  }
  IShellAllocator* a = nullptr;
  ASSERT_EQ(M(site_)->QueryInterface(s, &IID_IShellAllocator, reinterpret_cast<void**>(&a)), S_OK);
  EXPECT_EQ(a->vtbl->Query(a), 1);
  void* block = a->vtbl->Allocate(a, 100);
  ASSERT_NE(block, nullptr);
  // The block must lie below 2 GB, so that its address fits in 31 bits.
  EXPECT_LT(reinterpret_cast<uintptr_t>(block), 0x80000000u);
  EXPECT_EQ(a->vtbl->Free(a, block), 1);
  a->vtbl->Release(a);
}

}  // namespace
