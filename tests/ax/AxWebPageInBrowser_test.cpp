// The builder's preview page (default.html of the second sample) in the
// platform's browser control: the page's object creates the player control
// through the control's own registration, sited with the page's width and
// height and its PARAMs. The control's library registers the frame pump's
// window class while it is loaded and leaves it registered when unloaded, so
// this file runs after the tests that register that class from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ax/AxCoreWorld.h"
#include "platform/win/ControlHost.h"
#include "platform/win/WebBrowser.h"
#include "platform/win/WindowPlace.h"
#include "shell/ax/AxKemraInterfaces.h"

namespace ax_web_page_in_browser_test {

namespace fs = std::filesystem;

LRESULT FrameProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class AxBrowserPage : public axtest::AxCoreWorld {};

TEST_F(AxBrowserPage, TheBuildersPageSitesThePlayerControlWithItsSize) {
  const fs::path page = fs::path(KEMRA_SAMPLE_DIR) / "project" / "Web" / "default.html";
  ASSERT_TRUE(fs::exists(page)) << page;
  WNDCLASSA c{};
  c.lpfnWndProc = FrameProc;
  c.lpszClassName = "AxBrowserPageFrame";
  RegisterClassA(&c);
  const HWND frame = CreateWindowExA(0, "AxBrowserPageFrame", "frame", 0, 0, 0, 800, 600, 0, 0, 0, nullptr);
  IDispatch* browser = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&browser)),
            S_OK);
  IOleObject* object = nullptr;
  ASSERT_EQ(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), S_OK);
  const RECT place{0, 0, 640, 480};
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, frame, &place), S_OK);

  VARIANT args[5];
  for (VARIANT& v : args) VariantInit(&v);
  args[4] = platform::VariantAnsi(page.c_str());
  DISPPARAMS params{args, nullptr, 5, 0};
  EXPECT_EQ(browser->Invoke(DISPID_WEBBROWSER_NAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                            nullptr, nullptr),
            S_OK);
  VariantClear(&args[4]);

  ASSERT_EQ(platform::WebBrowserControlCount(browser), 1u);
  ControlHost* host = platform::WebBrowserControl(browser, 0);
  EXPECT_TRUE(host->Page().classId == CLSID_AxKemra);
  EXPECT_NE(host->Control(), nullptr);
  EXPECT_TRUE(host->InPlaceActive());
  RECT r;
  GetWindowRect(host->PageWindow(), &r);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 240);
  std::string url;
  ASSERT_TRUE(host->Bag()->Get("URL", &url));
  EXPECT_EQ(url, "sample.kwc");

  object->Close(OLECLOSE_NOSAVE);
  object->Release();
  browser->Release();
  DestroyWindow(frame);
}

}  // namespace ax_web_page_in_browser_test
