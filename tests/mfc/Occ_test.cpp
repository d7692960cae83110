// Control containment: a site whose interface map adds the document-host
// handler to the control site's interfaces, made by a program's occ
// manager; the browser control made by class identifier inside a frame
// finds that handler through its site, takes a property through the site's
// dispatch call, and closes with its parent window.
#include "platform/mfc/Occ.h"

#include <gtest/gtest.h>

#include "platform/win/WebBrowser.h"
#include "tests/mfc/TestProgram.h"

namespace mfctest {
namespace {

int g_hostInfoAsked = 0;
int g_sitesDeleted = 0;

class CTestSite : public COleControlSite {
 public:
  using COleControlSite::COleControlSite;
  ~CTestSite() override { ++g_sitesDeleted; }

  BEGIN_INTERFACE_PART(DocHostUIHandler, IDocHostUIHandler)
  HRESULT ShowContextMenu(uint32_t, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override {
    ++g_hostInfoAsked;
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    return S_OK;
  }
  HRESULT ShowUI(uint32_t, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                 IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT HideUI() override { return S_OK; }
  HRESULT UpdateUI() override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT OnDocWindowActivate(BOOL) override { return S_OK; }
  HRESULT OnFrameWindowActivate(BOOL) override { return S_OK; }
  HRESULT ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  HRESULT TranslateAccelerator(MSG*, const GUID*, uint32_t) override { return S_FALSE; }
  HRESULT GetOptionKeyPath(LPOLESTR*, uint32_t) override { return E_NOTIMPL; }
  HRESULT GetDropTarget(IDropTarget*, IDropTarget**) override { return E_NOTIMPL; }
  HRESULT GetExternal(IDispatch** out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT TranslateUrl(uint32_t, OLECHAR*, OLECHAR** out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = nullptr;
    return S_FALSE;
  }
  END_INTERFACE_PART(DocHostUIHandler)

  DECLARE_INTERFACE_MAP()
};

BEGIN_INTERFACE_MAP(CTestSite, COleControlSite)
INTERFACE_PART(CTestSite, IID_IDocHostUIHandler, DocHostUIHandler)
END_INTERFACE_MAP()
IMPLEMENT_IUNKNOWN_PART(CTestSite, DocHostUIHandler)

class CTestOccManager : public COccManager {
 public:
  COleControlSite* CreateSite(COleControlContainer* pCtrlCont) override { return new CTestSite(pCtrlCont); }
};

class OccTest : public TestProgram {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    g_hostInfoAsked = 0;
    g_sitesDeleted = 0;
  }
  void TearDown() override {
    AfxEnableControlContainer(nullptr);
    TestProgram::TearDown();
  }
};

// Each interface a site answers, and the part that answers it: the derived
// site's map first, then the control site's.
TEST_F(OccTest, SiteAnswersThroughItsInterfaceMaps) {
  CTestSite site(nullptr);
  COleControlSite plain(nullptr);
  struct Ask {
    const char* name;
    const IID* iid;
    IUnknown* derived;  // the part the derived site answers with, null for none
    bool plainAnswers;
  };
  const Ask asks[] = {
      {"IUnknown", &IID_IUnknown, &site.m_xOleClientSite, true},
      {"IOleClientSite", &IID_IOleClientSite, &site.m_xOleClientSite, true},
      {"IOleWindow", &IID_IOleWindow, &site.m_xOleIPSite, true},
      {"IOleInPlaceSite", &IID_IOleInPlaceSite, &site.m_xOleIPSite, true},
      {"IDocHostUIHandler", &IID_IDocHostUIHandler, &site.m_xDocHostUIHandler, false},
      {"IDispatch", &IID_IDispatch, nullptr, false},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.name);
    void* got = reinterpret_cast<void*>(1);
    EXPECT_EQ(site.m_xOleClientSite.QueryInterface(*a.iid, &got), a.derived ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(got, static_cast<void*>(a.derived));
    if (got) static_cast<IUnknown*>(got)->Release();
    EXPECT_EQ(plain.ExternalQueryInterface(*a.iid, &got), a.plainAnswers ? S_OK : E_NOINTERFACE);
    if (got) static_cast<IUnknown*>(got)->Release();
  }
  // Any part reaches the others, and the references are the site's.
  IUnknown* client = nullptr;
  ASSERT_EQ(site.m_xDocHostUIHandler.QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&client)),
            S_OK);
  EXPECT_EQ(client, &site.m_xOleClientSite);
  EXPECT_EQ(site.m_dwRef, 1u);
  client->Release();
  EXPECT_EQ(site.m_dwRef, 0u);
}

// The browser control in a frame, through the program's occ manager.
TEST_F(OccTest, BrowserControlFindsTheSitesHandler) {
  CTestOccManager manager;
  AfxEnableControlContainer(&manager);
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "Debug: page", WS_OVERLAPPEDWINDOW));
  CWnd browser;
  CRect client;
  frame->GetClientRect(client);
  ASSERT_TRUE(AfxCreateControl(&browser, CLSID_WebBrowser, "Test", WS_CHILD | WS_VISIBLE, client, frame, 1));
  ASSERT_NE(browser.m_hWnd, 0u);
  EXPECT_EQ(browser.GetParent(), frame);
  EXPECT_EQ(browser.GetDlgCtrlID(), 1);
  std::string text;
  browser.GetWindowText(text);
  EXPECT_EQ(text, "Test");
  EXPECT_EQ(g_hostInfoAsked, 1);  // the browser found the handler through the site's map

  COleControlSite* site = AfxGetControlSite(&browser);
  ASSERT_NE(dynamic_cast<CTestSite*>(site), nullptr);
  EXPECT_EQ(AfxGetControlContainer(frame)->FindItem(1), site);
  VARIANT width{};
  width.vt = VT_I4;
  width.lVal = 300;
  EXPECT_EQ(site->SetProperty(DISPID_WEBBROWSER_WIDTH, width), S_OK);
  CRect r;
  browser.GetWindowRect(r);
  EXPECT_EQ(r.Width(), 300);
  VARIANT got{};
  EXPECT_EQ(site->GetProperty(DISPID_WEBBROWSER_WIDTH, &got), S_OK);
  EXPECT_EQ(got.lVal, 300);

  // The control closes with its parent window; the site goes with the
  // container.
  const HWND browserWindow = browser.m_hWnd;
  frame->DestroyWindow();
  Pump();
  EXPECT_FALSE(IsWindow(browserWindow));
  EXPECT_EQ(browser.m_hWnd, 0u);
  EXPECT_EQ(AfxGetControlSite(&browser), nullptr);
  EXPECT_EQ(g_sitesDeleted, 1);
}

// For a class nobody makes, no control is made and no site is left.
TEST_F(OccTest, NoControlForAClassNobodyMakes) {
  auto* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW));
  CWnd control;
  const CRect r(0, 0, 100, 100);
  const GUID nobody = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  CTestOccManager manager;
  AfxEnableControlContainer(&manager);
  EXPECT_FALSE(AfxCreateControl(&control, nobody, "x", WS_CHILD | WS_VISIBLE, r, frame, 2));
  EXPECT_EQ(control.m_hWnd, 0u);
  EXPECT_EQ(g_sitesDeleted, 1);
  EXPECT_EQ(AfxGetControlContainer(frame)->m_sites.size(), 0u);
  frame->DestroyWindow();
  Pump();
}

}  // namespace
}  // namespace mfctest
