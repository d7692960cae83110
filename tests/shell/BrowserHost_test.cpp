// The browser host harness with a small control of its own (TestControl.cpp):
// creation through the registration and unloading, the site given before the
// PARAMs, windowed and windowless activation, the page URL by late binding,
// the debug link through the page window's external object, events, window
// messages, drawing for the screen and a printer, and the property bag.
#include "support/BrowserHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/win/Library.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/Registry.h"
#include "support/LoopbackHttpServer.h"

namespace {

namespace fs = std::filesystem;

constexpr GUID kTestControlClass = {
    0x6B1C0F52, 0x2D6E, 0x4C1A, {0x9B, 0x7E, 0x3F, 0x0A, 0x5C, 0x2D, 0x8E, 0x41}};
constexpr GUID kTestControlEvents = {
    0x6B1C0F53, 0x2D6E, 0x4C1A, {0x9B, 0x7E, 0x3F, 0x0A, 0x5C, 0x2D, 0x8E, 0x41}};
constexpr DISPID kUrl = 0, kPageUrl = 1, kFire = 2, kLastKey = 3, kSingleStep = 4, kDebugConnected = 5,
                 kSiteBeforeLoad = 6, kFetch = 7, kFetched = 8, kFetchDone = 9, kQuickActivated = 10;
constexpr uint32_t kKeyDown = 0x100;

// Each test gets a settings folder of its own, chosen before the class is registered. TearDown
// goes the other way: unused libraries are let go and the default folder is restored before the
// directory is deleted.
class BrowserHostTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("browserhost-" + std::to_string(tick));
    fs::create_directories(folder_);
    platform::SetSettingsFolder(folder_.c_str());
    Register(platform::EnginePath(KEMRA_TEST_CONTROL));
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    platform::SetSettingsFolder(nullptr);
    fs::remove_all(folder_);
  }
  static void Register(const std::string& library) {
    HKEY key = 0;
    const std::string path = "CLSID\\" + platform::GuidText(kTestControlClass) + "\\InprocServer32";
    // RegCreateKeyExA opens the key if it exists, so a second call to Register replaces the
    // library path of the same class. A failed ASSERT here leaves Register but not SetUp or the
    // test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The null name selects the key's default value, where COM looks for the library path; the
    // size of a REG_SZ includes the terminating zero, hence the + 1.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(library.c_str()),
                   static_cast<uint32_t>(library.size() + 1));
    RegCloseKey(key);
  }
  static BrowserPage Page() {
    // A fresh page on each call, so a test can change the one setting it is about without touching
    // the others.
    BrowserPage page;
    page.classId = kTestControlClass;
    page.eventInterface = kTestControlEvents;
    page.pageUrl = "http://pages.example/dir/page.html";
    page.params = {{"URL", "content.kwc"}};
    return page;
  }
  static int32_t Number(BrowserHost& host, DISPID id) {
    VARIANT v;
    // A failed call and a value of another type both give -99, which no test expects, so either
    // one shows up as a mismatch. The type is looked at only after the call has succeeded.
    if (FAILED(host.GetProperty(id, &v)) || v.vt != VT_I4) return -99;
    return v.lVal;
  }

  fs::path folder_;
};

TEST_F(BrowserHostTest, CreatesThroughTheRegistrationAndUnloads) {
  // The test's own reference keeps the library loaded, so canUnloadNow can still be called after
  // the host has closed the control. It is given back only when the host is gone.
  const HMODULE module = LoadLibraryA(platform::EnginePath(KEMRA_TEST_CONTROL).c_str());
  ASSERT_NE(module, 0u);
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnloadNow, nullptr);
  {
    BrowserHost host(Page());
    ASSERT_EQ(host.Create(), S_OK);
    // S_FALSE while the control lives and S_OK after Close together show that Close leaves no
    // object or lock behind in the library.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    EXPECT_EQ(Number(host, kSiteBeforeLoad), 1);   // it asks for the site first
    EXPECT_EQ(host.GetText(kUrl), "content.kwc");  // the PARAM, through the bag
    host.Close();
    EXPECT_EQ(canUnloadNow(), S_OK);
  }
  FreeLibrary(module);

  BrowserPage other = Page();
  // Flipping the lowest bit turns 0x6B1C0F52 into 0x6B1C0F53, an id that has no key under CLSID.
  other.classId.Data1 ^= 1;
  BrowserHost unknown(other);
  EXPECT_EQ(unknown.Create(), REGDB_E_CLASSNOTREG);
  // Now the class is registered but its library cannot be found, which has to give a different
  // error from an unknown class.
  Register("no-such-library.dll");
  BrowserHost missing(Page());
  EXPECT_EQ(missing.Create(), CO_E_DLLNOTFOUND);
}

TEST_F(BrowserHostTest, PageUrlByLateBindingAndTheDebugLink) {
  // The first two cases differ only in how the page URL can be reached. The last three break the
  // debug link at successive points: no external object, no such property, a property of the wrong
  // type. The control must still activate and know its page URL in all of them.
  struct Case {
    bool scriptDocumentUrl;
    BrowserPage::External external;
    bool connected;
  } cases[] = {
      {true, BrowserPage::External::DebugControl, true},
      {false, BrowserPage::External::DebugControl, true},  // only Script.location.href
      {true, BrowserPage::External::None, false},
      {true, BrowserPage::External::WithoutProperty, false},
      {true, BrowserPage::External::NotI4, false},
  };
  for (const Case& c : cases) {
    BrowserPage page = Page();
    page.scriptDocumentUrl = c.scriptDocumentUrl;
    page.external = c.external;
    BrowserHost host(page);
    // Set before the control exists, so the 1 read further down can only have come from
    // connecting; the later switch to 0 tests the change while connected.
    if (host.DebugControl()) host.DebugControl()->singleStep = 1;
    ASSERT_EQ(host.Create(), S_OK);
    ASSERT_EQ(host.Activate(), S_OK);
    EXPECT_TRUE(host.InPlaceActive());
    EXPECT_FALSE(host.WindowlessActive());
    EXPECT_EQ(host.GetText(kPageUrl), page.pageUrl);
    EXPECT_EQ(Number(host, kDebugConnected), c.connected ? 1 : 0);
    if (c.external == BrowserPage::External::None) {
      EXPECT_TRUE(host.ExternalCalls().empty());
    } else if (c.external == BrowserPage::External::WithoutProperty) {
      // The name is looked up and not found, so no InvokeEx may follow.
      EXPECT_EQ(host.ExternalCalls(), (std::vector<std::string>{"GetDispID KemraDebugControl 1"}));
    }
    if (!c.connected) continue;
    FakeDebugControl* debug = host.DebugControl();
    EXPECT_EQ(host.ExternalCalls(),
              (std::vector<std::string>{"GetDispID KemraDebugControl 1", "InvokeEx 1 2 1024"}));
    EXPECT_EQ(debug->connectVersions, (std::vector<std::string>{"5.0.1.3749"}));
    // Below 2 to the power 31 the address fits a signed 32-bit value without turning negative.
    EXPECT_LT(reinterpret_cast<uintptr_t>(debug->object), uintptr_t{1} << 31);
    EXPECT_EQ(Number(host, kSingleStep), 1);  // told on connecting
    debug->SwitchSingleStep(0);
    EXPECT_EQ(Number(host, kSingleStep), 0);
    host.Close();
    EXPECT_EQ(debug->disconnects, 1);
    EXPECT_EQ(debug->target, nullptr);
  }
}

TEST_F(BrowserHostTest, WindowlessAndWindowedMessagesAndFocus) {
  for (bool windowless : {true, false}) {
    BrowserPage page = Page();
    page.windowless = windowless;
    BrowserHost host(page);
    ASSERT_EQ(host.Create(), S_OK);
    ASSERT_EQ(host.Activate(), S_OK);
    EXPECT_EQ(host.WindowlessActive(), windowless);
    EXPECT_FALSE(host.HasFocus());
    bool handled = false;
    host.SendMessageToControl(kKeyDown, 'F', 0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Number(host, kLastKey), 'F');
    EXPECT_TRUE(host.HasFocus()) << windowless;
    if (windowless) {
      // handled is still true from the key message, so the false below proves that the host writes
      // the answer for a message it keeps back.
      host.SendMessageToControl(0x000F, 0, 0, &handled);  // WM_PAINT does not reach it
      EXPECT_FALSE(handled);
    }
    EXPECT_EQ(host.MoveControl(RECT{0, 0, 50, 40}, nullptr), E_POINTER);
  }
}

TEST_F(BrowserHostTest, EventsReachTheRecorder) {
  // Both ways of connecting must end alike: the URL parameter is loaded and one fired event
  // arrives exactly once.
  for (bool quick : {true, false}) {
    BrowserPage page = Page();
    page.quickActivate = quick;
    BrowserHost host(page);
    ASSERT_EQ(host.Create(), S_OK);
    EXPECT_EQ(host.QuickActivated(), quick);
    EXPECT_EQ(Number(host, kQuickActivated), quick ? 1 : 0);
    EXPECT_EQ(host.GetText(kUrl), "content.kwc");
    ASSERT_EQ(host.Invoke(kFire, DISPATCH_METHOD, {platform::VariantAnsi("Fired")}, nullptr), S_OK);
    EXPECT_EQ(host.EventTexts(), (std::vector<std::string>{"Fired"}));
  }
  BrowserHost host(Page());
  ASSERT_EQ(host.Create(), S_OK);
  ASSERT_EQ(host.Invoke(kFire, DISPATCH_METHOD, {platform::VariantAnsi("Load Main")}, nullptr), S_OK);
  ASSERT_EQ(host.Events().size(), 1u);
  // This refers into the host's own list, so it is read before anything else can add to or close
  // the host.
  const HostEvent& e = host.Events()[0];
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.flags, DISPATCH_METHOD);
  EXPECT_EQ(e.locale, 1024u);
  EXPECT_EQ(e.argumentCount, 1u);
  EXPECT_EQ(e.argumentType, VT_BSTR);
  EXPECT_EQ(e.text, "Load Main");
  EXPECT_FALSE(e.wantedResult);
  host.Close();  // the sink is disconnected: nothing more arrives
  EXPECT_EQ(host.EventTexts(), (std::vector<std::string>{"Load Main"}));
}

TEST_F(BrowserHostTest, DrawsForTheScreenAndForAPrinter) {
  BrowserPage page = Page();
  // A COLORREF holds blue, green and red from high to low, while the pixels read back hold red
  // first: 0x302010 becomes 0x102030.
  page.ambientBackColor = 0x00302010;  // blue 0x30, green 0x20, red 0x10
  page.width = 40;
  page.height = 30;
  BrowserHost host(page);
  ASSERT_EQ(host.Create(), S_OK);
  ASSERT_EQ(host.Activate(), S_OK);
  ASSERT_EQ(host.DrawToScreen(), S_OK);
  EXPECT_EQ(host.PageWindowPixel(page.left + 1, page.top + 1), 0x102030u);
  // With a width of 40 and a height of 30, offset 39, 29 is the last pixel inside; the next check,
  // at 40, is the first one to the right and must not be painted.
  EXPECT_EQ(host.PageWindowPixel(page.left + 39, page.top + 29), 0x102030u);
  EXPECT_NE(host.PageWindowPixel(page.left + 40, page.top + 29), 0x102030u);
  ASSERT_EQ(host.DrawToPrinter(), S_OK);
  ASSERT_EQ(host.PrinterPixels().size(), 40u * 30u);
  EXPECT_EQ(host.PrinterPixels()[0], 0xFF0000u);  // it told the printer from the screen
}

TEST_F(BrowserHostTest, TheBindHostMakesRelativeMonikersAndBinds) {
  LoopbackHttpServer server({{"/dir/data.bin", LoopbackHttpServer::Response::Ok("through the bind host")}});
  for (bool offered : {true, false}) {
    BrowserPage page = Page();
    // The relative name data.bin is resolved against this URL, which gives /dir/data.bin, the one
    // path the server is set up with.
    page.pageUrl = server.Url("/dir/page.html");
    page.bindHost = offered;
    BrowserHost host(page);
    ASSERT_EQ(host.Create(), S_OK);
    const HRESULT hr = host.Invoke(kFetch, DISPATCH_METHOD, {platform::VariantAnsi("data.bin")}, nullptr);
    if (!offered) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    // S_OK from the call means only that the fetch has begun; the data arrives while messages are
    // pumped, so the text is read after kFetchDone turns 1.
    EXPECT_TRUE(host.PumpUntil([&] { return Number(host, kFetchDone) == 1; }));
    EXPECT_EQ(host.GetText(kFetched), "through the bind host");
    EXPECT_EQ(host.BindHostBinds(), 1);
  }
}

TEST_F(BrowserHostTest, TheClockIsFakeAndMovesWhenAdvanced) {
  BrowserHost host(Page());
  // Checked once the host exists, and before any timing, because on a real clock the exact
  // differences below would not hold.
  ASSERT_TRUE(platform::IsFakeClock());
  const uint32_t start = timeGetTime();
  struct Fired {
    int count = 0;
    uint32_t at = 0;
  } fired;
  // The lambda captures nothing, as a plain function pointer requires, and gets its counter
  // through the user value. fired must therefore outlive the timer.
  ASSERT_NE(timeSetEvent(
                50, 10,
                [](uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
                  auto* f = reinterpret_cast<Fired*>(user);
                  ++f->count;
                  f->at = timeGetTime();
                },
                reinterpret_cast<uintptr_t>(&fired), TIME_ONESHOT),
            0u);
  host.AdvanceClock(40);
  EXPECT_EQ(fired.count, 0);
  // The clock goes from 40 to 60 and passes the due time of 50 on the way. The callback must see
  // 50, not 60: the clock stops at each due timer before it moves on.
  host.AdvanceClock(20);
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(fired.at - start, 50u);
  EXPECT_EQ(timeGetTime() - start, 60u);
}

TEST_F(BrowserHostTest, PropertyBagConvertsOnRead) {
  // The bag is reference counted and starts with the creator's reference, so it is given back with
  // Release and not deleted.
  HostPropertyBag* bag = new HostPropertyBag;
  bag->Put("BufferTime", "7");
  bag->Put("bgcolor", "#102030");
  VARIANT v;
  VariantInit(&v);
  // The type set on entry is the type asked for: the text "7" comes back as the number 7, while
  // "#102030" is no number and gives a type mismatch.
  v.vt = VT_I4;
  EXPECT_EQ(bag->Read(u"buffertime", &v, nullptr), S_OK);
  EXPECT_EQ(v.lVal, 7);
  v.vt = VT_I4;
  EXPECT_EQ(bag->Read(u"BGColor", &v, nullptr), DISP_E_TYPEMISMATCH);
  VariantInit(&v);
  EXPECT_EQ(bag->Read(u"Missing", &v, nullptr), E_INVALIDARG);
  VARIANT number = platform::VariantI4(-3);
  // The number is stored as text under the existing name. Lookup ignores case, yet the list keeps
  // the first spelling and gains no second entry.
  EXPECT_EQ(bag->Write(u"BufferTime", &number), S_OK);
  std::string text;
  EXPECT_TRUE(bag->Get("BUFFERTIME", &text));
  EXPECT_EQ(text, "-3");
  EXPECT_EQ(bag->Names(), (std::vector<std::string>{"BufferTime", "bgcolor"}));
  bag->Release();
}

}  // namespace
