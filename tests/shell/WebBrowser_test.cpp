// The browser control: its HTML reader (a table of pages and the objects and
// PARAMs found), where it may load pages from (paths, "file:" URLs and the
// loopback host only), and the control it creates and sites for each object
// of a page (tests/shell/TestControl.cpp through its registration), with
// window.external answered by the site's document-host handler, and a white
// window for everything else, a damaged page included.
#include "platform/win/WebBrowser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/win/ControlHost.h"
#include "platform/win/HtmlPage.h"
#include "platform/win/Internet.h"
#include "platform/win/Ole.h"
#include "platform/win/Registry.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "support/LoopbackHttpServer.h"

namespace web_browser_test {

namespace fs = std::filesystem;

// The class that the test pages name and that SetUp registers. The value is spelled twice, in
// binary here for the registry key and as text in kTestClassText for the object tags, so both have
// to change together or no page object finds its control.
constexpr GUID kTestControlClass = {
    0x6B1C0F52, 0x2D6E, 0x4C1A, {0x9B, 0x7E, 0x3F, 0x0A, 0x5C, 0x2D, 0x8E, 0x41}};
// Dispatch ids of the test control's properties, read through GetText: kUrl gives back the URL
// param of the object tag, kPageUrl the URL of the page that holds the object.
constexpr DISPID kUrl = 0, kPageUrl = 1;
constexpr const char* kTestClassText = "6B1C0F52-2D6E-4C1A-9B7E-3F0A5C2D8E41";

// ---- the reader ----------------------------------------------------------------------------

struct Found {
  // Only the first 32 bits of the class are compared, enough to tell the two classes in the table
  // apart.
  uint32_t classData1;
  // The rows fix the size rules: 300 by 150 when the tag gives no size, 10 for "10px", and no
  // object at all for "100%" or 99999.
  int32_t width, height;
  // Kept in page order, since the vectors are compared element by element. A param without a name
  // is left out.
  std::vector<std::pair<std::string, std::string>> params;
};

// Each row pairs a page with the reader's answer and the objects it lists. The rows cut off at the
// end expect false and an empty list, even where a complete object stands before the damage, so a
// failed read also gives up what it had already found.
TEST(HtmlPage, ObjectsAndParamsOfPages) {
  // The tag is left open, without its '>', so that each row can add attributes before closing it,
  // or leave it cut off.
  const std::string object = std::string("<object classid=\"clsid:") + kTestClassText + "\"";
  struct Case {
    const char* what;
    // Among the character references, "&#65;&#x42;" reads as "AB", a name that is not known stays
    // as written, and "&#x10000;" becomes a single '?'.
    std::string page;
    bool read;
    std::vector<Found> objects;
  } cases[] = {
      {"no object", "<html><body><p>text &amp; <b>more</b></p></body></html>", true, {}},
      {"one with params",
       "<HTML><BODY>" + object + " WIDTH=320 height='240'><PARAM NAME=\"URL\" VALUE=\"sample.kwc\">" +
           "<param name=Hardware value=0></OBJECT></BODY></HTML>",
       true,
       {{0x6B1C0F52, 320, 240, {{"URL", "sample.kwc"}, {"Hardware", "0"}}}}},
      {"two, the second with braces, pixels and the default size",
       object + " width=10px height=20><param name=a value=1></object>text<" +
           "object classid=\"CLSID:{A48D0309-8DA3-41aa-98E4-89194D471890}\"><param name=b value=2></object>",
       true,
       {{0x6B1C0F52, 10, 20, {{"a", "1"}}}, {0xA48D0309, 300, 150, {{"b", "2"}}}}},
      {"quotes and character references",
       object + "><param name=\"t\" value='say \"hi\"'><param name=\"e\" value=\"a &amp; &quot;b&quot; " +
           "&#65;&#x42; &lt;&gt; &unknown; &#x10000;\"><param value=nameless></object>",
       true,
       {{0x6B1C0F52, 300, 150, {{"t", "say \"hi\""}, {"e", "a & \"b\" AB <> &unknown; ?"}}}}},
      {"comments, scripts and styles hold no tags",
       "<!-- " + object + "></object> --><script>var s = '" + object + "></object>';</script>" +
           "<style>p{}</style><!doctype html><?xml ?>",
       true,
       {}},
      {"an inner object is fallback content; params outside are not read",
       "<param name=x value=y>" + object + "><param name=a value=1>" + object +
           "><param name=inner value=2></object></object>",
       true,
       {{0x6B1C0F52, 300, 150, {{"a", "1"}}}}},
      {"a bad class or size leaves the object out",
       "<object classid=\"clsid:nonsense\"></object><object classid=\"progid:x\"></object>" + object +
           " width=100%></object>" + object + " height=99999></object><object></object>" + object +
           " width=5 height=6></object>",
       true,
       {{0x6B1C0F52, 5, 6, {}}}},
      {"a tag cut off", object + " width=320", false, {}},
      {"a quoted value cut off", object + " width=\"320></object>", false, {}},
      {"an object never closed", object + "><param name=a value=1>", false, {}},
      {"a comment cut off", object + "></object><!-- ", false, {}},
      {"a script never ended", object + "></object><script>alert(1)", false, {}},
      {"a lone '<' is text", "a < b <> c <1 " + object + "></object>", true, {{0x6B1C0F52, 300, 150, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<platform::HtmlObject> objects;
    EXPECT_EQ(platform::ReadHtmlObjects(c.page.data(), c.page.size(), &objects), c.read);
    // The counts have to agree before the loop indexes the expected list with i. A mismatch ends
    // the whole test, so the rows after it are not run.
    ASSERT_EQ(objects.size(), c.objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
      EXPECT_EQ(objects[i].classId.Data1, c.objects[i].classData1);
      EXPECT_EQ(objects[i].width, c.objects[i].width);
      EXPECT_EQ(objects[i].height, c.objects[i].height);
      EXPECT_EQ(objects[i].params, c.objects[i].params);
    }
  }
}

// ---- the control ----------------------------------------------------------------------------

// The browser's site as a container's control site gives it: in-place
// activation in a window of the test, and a document-host handler whose
// external object records what the page's control asks of it.
struct TestSite final : IOleClientSite, IOleInPlaceSite, IDocHostUIHandler {
  // What the page's control gets as window.external. It knows no member: it writes down each name
  // asked through GetDispID and answers that the name is unknown.
  struct External final : IDispatchEx {
    std::vector<std::string> asked;
    // Starts at 1 for the site that holds the object as a member. The count is bookkeeping only,
    // since nothing is freed when it falls.
    uint32_t references = 1;
    // One pointer serves all three interfaces because IDispatchEx derives from IDispatch, and that
    // from IUnknown. For other ids the out pointer is cleared, as COM requires.
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDispatchEx) {
        *out = static_cast<IDispatchEx*>(this);
        AddRef();
        return S_OK;
      }
      *out = nullptr;
      return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
      if (count) *count = 0;
      return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // A lookup by this older route leaves no entry in asked; only GetDispID records.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, uint32_t*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
    // The name is recorded first, then refused. The caller gets no id, so it has nothing to pass
    // on to InvokeEx.
    HRESULT GetDispID(BSTR name, uint32_t, DISPID*) override {
      asked.push_back(platform::BstrToAnsi(name));
      return DISP_E_UNKNOWNNAME;
    }
    HRESULT InvokeEx(DISPID, LCID, uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, IServiceProvider*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT DeleteMemberByName(BSTR, uint32_t) override { return E_NOTIMPL; }
    HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
    HRESULT GetMemberProperties(DISPID, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetMemberName(DISPID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetNextDispID(uint32_t, DISPID, DISPID*) override { return E_NOTIMPL; }
    HRESULT GetNameSpaceParent(IUnknown**) override { return E_NOTIMPL; }
  } external;

  // The frame window, set in SetUp before the browser is sited. GetWindow hands it out as the
  // parent for in-place activation.
  HWND window = 0;
  bool handler = true;  // answers IDocHostUIHandler
  // Counts of the calls the browser makes on the site; the tests compare them after siting,
  // activation and a right click.
  int32_t hostInfos = 0, contextMenus = 0, externals = 0, activations = 0;
  uint32_t references = 1;

  // The three bases are separate subobjects with their own method tables, so each id needs its own
  // cast. IUnknown is answered through IOleClientSite every time, which keeps the COM identity of
  // the site to one pointer.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IDocHostUIHandler && handler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references; }
  // Nothing is deleted at 0: the site is a member of the fixture, so the browser has to drop its
  // pointer before the fixture goes away.
  uint32_t Release() override { return --references; }
  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(uint32_t, uint32_t, IMoniker**) override { return E_NOTIMPL; }
  // The site belongs to no container, so the out pointer is cleared along with the refusal.
  HRESULT GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT GetWindow(HWND* out) override {
    *out = window;
    return S_OK;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
  // S_OK gives permission for in-place activation; S_FALSE would refuse it.
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override {
    ++activations;
    return S_OK;
  }
  HRESULT OnUIActivate() override { return S_OK; }
  // None of the out values is written, so the browser has to take its place from the rectangle
  // given to DoVerb.
  HRESULT GetWindowContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, RECT*, RECT*,
                           OLEINPLACEFRAMEINFO*) override {
    return E_NOTIMPL;
  }
  HRESULT Scroll(SIZE) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override { return S_OK; }
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(const RECT*) override { return S_OK; }
  // IDocHostUIHandler
  HRESULT ShowContextMenu(uint32_t, POINT*, IUnknown*, IDispatch*) override {
    // S_OK from this call tells the browser that the host has dealt with the menu, so only the
    // count shows that it was asked.
    ++contextMenus;
    return S_OK;
  }
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override {
    ++hostInfos;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT ShowUI(uint32_t, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                 IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT HideUI() override { return S_OK; }
  HRESULT UpdateUI() override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
  HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
  HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
  // S_FALSE says the key was not taken, which leaves the message to the browser.
  HRESULT TranslateAccelerator(MSG*, const GUID*, uint32_t) override { return S_FALSE; }
  HRESULT GetOptionKeyPath(LPOLESTR*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  HRESULT GetExternal(IDispatch** out) override {
    ++externals;
    *out = &external;
    // The caller receives a reference of its own and has to release it.
    external.AddRef();
    return S_OK;
  }
  HRESULT TranslateUrl(uint32_t, OLECHAR*, OLECHAR**) override { return E_NOTIMPL; }
  HRESULT FilterDataObject(IDataObject*, IDataObject**) override { return E_NOTIMPL; }
};

LRESULT FrameProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class WebBrowserTest : public testing::Test {
 protected:
  // Prepares what a page load depends on: a settings folder of the test's own, the control's
  // registration and a frame window. The folder is set before the first registry call.
  void SetUp() override {
    // The clock tick in the folder name keeps runs apart, so TearDown can remove the whole folder.
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("webbrowser-" + std::to_string(tick));
    fs::create_directories(folder_);
    platform::SetSettingsFolder(folder_.c_str());
    HKEY key = 0;
    const std::string path = "CLSID\\" + platform::GuidText(kTestControlClass) + "\\InprocServer32";
    // A fatal failure here skips the test body, but TearDown still runs, which is why it checks
    // its pointers for null.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::string library = platform::EnginePath(KEMRA_TEST_CONTROL);
    // The unnamed value of InprocServer32 is where COM looks for the library's path. The size
    // includes the closing null, as string data in the registry needs.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const uint8_t*>(library.c_str()),
                   static_cast<uint32_t>(library.size() + 1));
    RegCloseKey(key);
    WNDCLASSA c{};
    c.lpfnWndProc = FrameProc;
    c.lpszClassName = "WebBrowserTestFrame";
    RegisterClassA(&c);
    site_.window = CreateWindowExA(0, "WebBrowserTestFrame", "frame", 0, 0, 0, 800, 600, 0, 0, 0, nullptr);
    ShowWindow(site_.window, 1);
  }
  // The order matters. The browser is closed and its site taken away while site_ and the frame
  // window still exist, then both references are released, and only then are unused libraries
  // unloaded and the folder deleted.
  void TearDown() override {
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
      object_->Release();
    }
    if (browser_) browser_->Release();
    DestroyWindow(site_.window);
    CoFreeUnusedLibraries();
    platform::SetSettingsFolder(nullptr);
    fs::remove_all(folder_);
  }

  // The browser made by class, sited and activated in place as a container does.
  void MakeBrowser() {
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&browser_)),
              S_OK);
    // A second reference to the same browser, so browser_ and object_ each need a Release of their
    // own.
    ASSERT_EQ(browser_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object_)), S_OK);
    // The site has to be set before the verb: the browser asks its handler for the host info when
    // it is sited, and activation needs the site's window.
    ASSERT_EQ(object_->SetClientSite(&site_), S_OK);
    const RECT place{0, 0, 640, 480};
    ASSERT_EQ(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site_, 0, site_.window, &place), S_OK);
  }
  // Calls Navigate2 as a script would, through Invoke. Arguments are passed in reverse, so the
  // URL, the first of five, sits in args[4] and the four optional ones stay empty.
  HRESULT Navigate(const std::string& url) {
    VARIANT args[5];
    for (VARIANT& v : args) VariantInit(&v);
    args[4] = platform::VariantAnsi(url.c_str());  // the first argument goes last
    DISPPARAMS params{args, nullptr, 5, 0};
    const HRESULT hr = browser_->Invoke(DISPID_WEBBROWSER_NAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params,
                                        nullptr, nullptr, nullptr);
    // Only this argument owns a string; the other four are still empty and need no clearing.
    VariantClear(&args[4]);
    return hr;
  }
  std::string Page(const std::string& name, const std::string& text) {
    const fs::path file = folder_ / name;
    // Binary mode keeps the bytes of the damaged pages as they are, nulls included. The temporary
    // stream closes at the end of the statement, so the file is complete before its path is
    // returned.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  static std::string ObjectTag(int32_t width, int32_t height, const std::string& url) {
    return std::string("<object classid=\"clsid:") + kTestClassText + "\" width=" + std::to_string(width) +
           " height=" + std::to_string(height) + "><param name=URL value=\"" + url + "\"></object>";
  }
  size_t Controls() { return platform::WebBrowserControlCount(browser_); }
  ControlHost* Control(size_t i) { return platform::WebBrowserControl(browser_, i); }

  fs::path folder_;
  TestSite site_;
  IDispatch* browser_ = nullptr;
  IOleObject* object_ = nullptr;
};

TEST_F(WebBrowserTest, SitesEachObjectOfAPageWithItsParamsAndSize) {
  // An ASSERT inside MakeBrowser returns only from that helper. This wrapper stops the test as
  // well, before it uses a null browser.
  ASSERT_NO_FATAL_FAILURE(MakeBrowser());
  EXPECT_EQ(site_.hostInfos, 1);  // the look asked of the handler when sited
  EXPECT_EQ(site_.activations, 1);
  const std::string path =
      Page("two.html", "<html><body>" + ObjectTag(320, 240, "one.kwc") + "<p>between</p>" +
                           ObjectTag(100, 50, "two.kwc") + "</body></html>");
  const std::string fileUrl = "file:///" + [&] {
    std::string engine = platform::EnginePath(path.c_str());
    for (char& c : engine)
      if (c == '\\') c = '/';
    return engine;
  }();
  // The same file under three names. The count stays at 2 on each pass, so a new page has to
  // remove the controls of the page before it.
  for (const std::string& url : {path, platform::EnginePath(path.c_str()), fileUrl}) {
    SCOPED_TRACE(url);
    ASSERT_EQ(Navigate(url), S_OK);
    ASSERT_EQ(Controls(), 2u);
    EXPECT_EQ(Control(0)->GetText(kUrl), "one.kwc");
    EXPECT_EQ(Control(1)->GetText(kUrl), "two.kwc");
    EXPECT_EQ(Control(0)->GetText(kPageUrl), fileUrl);
    RECT first, second;
    GetWindowRect(Control(0)->PageWindow(), &first);
    GetWindowRect(Control(1)->PageWindow(), &second);
    EXPECT_EQ(first.right - first.left, 320);
    EXPECT_EQ(first.bottom - first.top, 240);
    EXPECT_EQ(second.right - second.left, 100);
    EXPECT_GE(second.left, first.right);  // side by side
    EXPECT_TRUE(Control(0)->InPlaceActive());
    EXPECT_EQ(GetParent(Control(0)->PageWindow()), platform::WebBrowserWindow(browser_));
  }
}

TEST_F(WebBrowserTest, WindowExternalIsTheHandlersObject) {
  ASSERT_NO_FATAL_FAILURE(MakeBrowser());
  ASSERT_EQ(Navigate(Page("one.html", ObjectTag(320, 240, "a.kwc"))), S_OK);
  ASSERT_EQ(Controls(), 1u);
  EXPECT_GE(site_.externals, 1);
  // Comparing the whole list also shows that the control looked up one name and no more.
  EXPECT_EQ(site_.external.asked, (std::vector<std::string>{"KemraDebugControl"}));
  // A right click on the page asks the handler for the context menu.
  const HWND window = platform::WebBrowserWindow(browser_);
  // The position is packed as y 20 in the high word and x 600 in the low one: inside the 640 by
  // 480 browser but beyond the control's width of 320, so the click belongs to the page.
  SendMessageA(window, WM_RBUTTONUP, 0, (20 << 16) | 600);
  EXPECT_EQ(site_.contextMenus, 1);
}

TEST_F(WebBrowserTest, WidthAndHeightSizeTheWindow) {
  ASSERT_NO_FATAL_FAILURE(MakeBrowser());
  for (const auto& [id, value] : {std::pair{DISPID_WEBBROWSER_WIDTH, 500}, {DISPID_WEBBROWSER_HEIGHT, 300}}) {
    VARIANT arg = platform::VariantI4(value);
    // A property put passes its value as an argument named DISPID_PROPERTYPUT, hence one named
    // argument out of one.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    ASSERT_EQ(browser_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
              S_OK);
    VARIANT result;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(browser_->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, value);
  }
  RECT r;
  // Read after both puts, so setting the height must have kept the width of 500 set just before.
  GetWindowRect(platform::WebBrowserWindow(browser_), &r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 300);
}

TEST_F(WebBrowserTest, ADamagedPageIsWhiteWithoutControls) {
  ASSERT_NO_FATAL_FAILURE(MakeBrowser());
  // Forty characters end inside the class id, which starts after 23. The third text needs its
  // explicit length because it begins with a null, where a string made from the pointer alone
  // would stop.
  const std::string pages[] = {
      ObjectTag(320, 240, "a.kwc").substr(0, 40),                        // cut inside the tag
      "<object classid=\"clsid:" + std::string(kTestClassText) + "\">",  // never closed
      std::string("\0\xff<\x01<object", 10),
  };
  int n = 0;
  for (const std::string& text : pages) {
    // Damage is not a failed load: the navigation still succeeds and shows an empty page.
    ASSERT_EQ(Navigate(Page("damaged" + std::to_string(n++) + ".html", text)), S_OK);
    EXPECT_EQ(Controls(), 0u);
  }
  // Nothing else of a page is drawn.
  const HWND window = platform::WebBrowserWindow(browser_);
  // Paints what is pending, so that the pixels read next are those of the last page.
  UpdateWindow(window);
  platform::WindowPixelsView view{};
  ASSERT_TRUE(platform::WindowPixels(window, &view));
  ASSERT_GT(view.width, 20);
  for (int32_t x : {0, 10, view.width - 1}) {
    uint32_t p;
    // A pixel takes 4 bytes, so column 10 of row 10 lies at 40 + 10 * rowBytes.
    std::memcpy(&p, view.bits + static_cast<size_t>(x) * 4 + 10 * static_cast<size_t>(view.rowBytes), 4);
    // The mask leaves out the top byte, which holds no colour.
    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << x;
  }
  // A page that is no file and a class that is not registered load nothing either.
  EXPECT_TRUE(FAILED(Navigate((folder_ / "missing.html").string())));
  EXPECT_EQ(Controls(), 0u);
  std::string other = ObjectTag(10, 10, "x");
  // Still a well-formed class id, but one without a registration: the page loads and only the
  // object is left out.
  other.replace(other.find("6B1C0F52"), 8, "6B1C0F99");
  ASSERT_EQ(Navigate(Page("unknown.html", other)), S_OK);
  EXPECT_EQ(Controls(), 0u);
}

TEST_F(WebBrowserTest, LoadsFromTheLoopbackHostOnly) {
  const std::string body = "<html>" + ObjectTag(64, 48, "c.kwc") + "</html>";
  LoopbackHttpServer server(
      {{"/page.html", LoopbackHttpServer::Response::Ok(body)},
       {"/moved.html", LoopbackHttpServer::Response::Redirect(302, "http://pages.example/")}});
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    HRESULT result;
  } cases[] = {
      {server.Url("/page.html"), S_OK},
      {"http://localhost:" + port + "/page.html", S_OK},
      {"http://pages.example/page.html", E_ACCESSDENIED},
      {"http://127.0.0.1@pages.example:" + port + "/page.html", E_ACCESSDENIED},
      {"http://127.0.0.1.pages.example/page.html", E_ACCESSDENIED},
      {"https://127.0.0.1:" + port + "/page.html", INET_E_UNKNOWN_PROTOCOL},
      {"ftp://127.0.0.1/page.html", INET_E_UNKNOWN_PROTOCOL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string bytes;
    EXPECT_EQ(platform::ReadWebPage(c.url, &bytes), c.result);
    // A refused read hands back no bytes along with its error.
    EXPECT_EQ(bytes, c.result == S_OK ? body : "");
  }
  std::string bytes;
  EXPECT_TRUE(
      FAILED(platform::ReadWebPage(server.Url("/moved.html"), &bytes)));  // never followed off the machine
  EXPECT_TRUE(FAILED(platform::ReadWebPage(folder_.string(), &bytes)));   // a folder is no page

  ASSERT_NO_FATAL_FAILURE(MakeBrowser());
  ASSERT_EQ(Navigate(server.Url("/page.html")), S_OK);
  ASSERT_EQ(Controls(), 1u);
  EXPECT_EQ(Control(0)->GetText(kPageUrl), server.Url("/page.html"));
  // The refused navigation also takes down the page shown before: the count goes from 1 to 0.
  EXPECT_EQ(Navigate("http://pages.example/page.html"), E_ACCESSDENIED);
  EXPECT_EQ(Controls(), 0u);
}

}  // namespace web_browser_test
