// The control on a page, by direct calls: content fetched from the loopback
// server, the recording cores installed in the shared folder, in-place
// activation, the start blocks, events, commands, frames, URL feeding,
// painting, the debug link and the picture export.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "ax/AxTestPage.h"
#include "platform/win/Files.h"
#include "platform/win/Gdi.h"
#include "shell/ShellTestKit.h"
#include "shell/ShellUrl.h"
#include "shell/ax/AxKemra.h"
#include "shell/ax/PictureFile.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace shelltest;
using axtest::EventSink;
using axtest::RecordingDebugControl;
using axtest::TestPage;

using axtest::ContentFile;

// Drives the control directly from a page object in the same process and judges it by the lines
// that the recording cores append to a log file. SetUp lays out the folders, the environment
// variables and the loopback server. Make then creates the control, and Activate or StartContent
// starts the content. The tests compare the log, the recorded events or the drawn pixels with what
// they expect. The variables that steer a core are set before the Make whose control should meet
// them, and a test that needs a second control releases the first and clears control_ before it
// calls Make again.
class AxControl : public ShellWorld {
 protected:
  // The base class runs first, because Shared(), User() and root_ are used right after it. Each
  // environment variable is passed to Remember before it is set or cleared.
  void SetUp() override {
    ShellWorld::SetUp();
    fs::create_directories(Shared() / "core");
    fs::copy_file(fs::path(KEMRA_AX_CORE_DIR) / "rudo224.dll", Shared() / "core" / "rudo224.dll");
    fs::copy_file(fs::path(KEMRA_AX_CORE_DIR) / "AKemr219.dll", Shared() / "core" / "AKemr219.dll");
    // A profile that never asks.
    WriteFileBytes(User() / "shell.prf", {8, 0, 0, 0, 1, 0, 0, 0});
    // Only the path is chosen here. Until a core writes a line the file does not exist, and Log()
    // then returns an empty list.
    log_ = root_ / "core.log";
    Remember("KEMRA_AX_CORE_LOG");
    Remember("KEMRA_AX_CORE_START");
    Remember("KEMRA_AX_CORE_REQUEST");
    Remember("KEMRA_AX_CORE_INFO");
    Remember("KEMRA_AX_CORE_ANSWER");
    Remember("KEMRA_AX_CORE_POST");
    unsetenv("KEMRA_AX_CORE_POST");
    setenv("KEMRA_AX_CORE_LOG", log_.c_str(), 1);
    // Cleared so that a value inherited from the environment cannot steer the core. A test that
    // wants a start result, a request or a record size sets it itself.
    unsetenv("KEMRA_AX_CORE_START");
    unsetenv("KEMRA_AX_CORE_REQUEST");
    unsetenv("KEMRA_AX_CORE_INFO");
    unsetenv("KEMRA_AX_CORE_ANSWER");
    // The number given to ContentFile separates the cases: the tests find 224 played by the new
    // core and 219 by the old one. "/pages/missing.bin" has no entry here, and the failed-download
    // tests depend on that.
    server_ = std::make_unique<LoopbackHttpServer>(
        std::map<std::string, LoopbackHttpServer::Response>{
            {"/pages/main.kwc", LoopbackHttpServer::Response::Ok(ContentFile(224))},
            {"/pages/next.kwc", LoopbackHttpServer::Response::Ok(ContentFile(223))},
            {"/pages/old.kwc", LoopbackHttpServer::Response::Ok(ContentFile(219))},
            {"/pages/data.bin", LoopbackHttpServer::Response::Ok("0123456789")},
            {"/pages/form", LoopbackHttpServer::Response::Ok("posted")},
        },
        64, 60000);
    // The page lies under "/pages/", so the relative URL "main.kwc" becomes "/pages/main.kwc" on
    // this server. The server must exist first, since its Url() supplies the address.
    page_.pageUrl = server_->Url("/pages/index.html");
    page_.Ready();
  }
  void TearDown() override {
    // The control goes first, while the page, the sink and the server it may still use are alive.
    // A test that releases the control itself must set control_ to null, or this would release it
    // a second time.
    if (control_) control_->Release();
    control_ = nullptr;
    server_.reset();
    ShellWorld::TearDown();
  }

  // A control on the page with `url`, its events recorded.
  void Make(const char* url) {
    // The reference from Create belongs to control_. Calling Make again without releasing it would
    // lose that control.
    control_ = AxKemra::Create();
    ASSERT_NE(control_, nullptr);
    // The site is set before the property bag is loaded, so the control already has its page when
    // the URL arrives.
    static_cast<IOleObject*>(control_)->SetClientSite(&page_);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(control_->FindConnectionPoint(DIID_IAxKemraEvent, &point), S_OK);
    // Set before Advise, because a connection point usually asks the sink for its event interface
    // during that call.
    sink_.DIID = DIID_IAxKemraEvent;
    // The cookie is dropped and Unadvise is not called. That works because sink_ is a fixture
    // member and outlives the control released in TearDown.
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(&sink_, &cookie), S_OK);
    point->Release();
    // The URL as a PARAM of the page's object tag.
    axtest::TestBag params;
    // The bag lives on the stack, so it is valid for the control only until Make returns.
    params.values[u"url"] = platform::VariantAnsi(url);
    IPersistPropertyBag* bag = nullptr;
    control_->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&bag));
    ASSERT_EQ(bag->Load(&params, nullptr), S_OK);
    bag->Release();
  }
  // S_OK here does not mean that content plays: a core that refuses to start still gives S_OK.
  // Tests that need a running core check HasCore() as well.
  HRESULT Activate() {
    return static_cast<IOleObject*>(control_)->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &page_, 0,
                                                      page_.window, &page_.position);
  }
  // Takes the thread's messages (download notifications) until `done`.
  template <class F>
  bool PumpUntil(F done, int ms = 5000) {
    // Each round empties the message queue before it asks `done`, so a condition set by a
    // dispatched message is seen in the same round. A steady clock keeps the limit independent of
    // changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more after the deadline, so a condition met during the last sleep still counts,
    // and a limit of 0 ms still gives one check.
    return done();
  }
  // Reads the whole file again on each call, so a result is a snapshot. Lines written later need
  // another call.
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Compares the start of each line, so "Start" would match "Start size 80 ..." as well as "Start
  // page ...". Callers pass enough of the line to tell them apart.
  bool Logged(const std::string& prefix) {
    for (const std::string& l : Log())
      if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // Returns the first match, or an empty string when there is none, so a comparison with an
  // expected line fails instead of crashing.
  std::string Line(const std::string& prefix) {
    for (const std::string& l : Log())
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return "";
  }
  // The last line with the prefix that holds `part`, or "".
  std::string LastWith(const std::string& prefix, const std::string& part) {
    // Overwritten by each match, so the latest one remains. This finds the final block of a
    // download that may arrive in several.
    std::string found;
    for (const std::string& l : Log())
      if (l.compare(0, prefix.size(), prefix) == 0 && l.find(part) != std::string::npos) found = l;
    return found;
  }
  // Deletes the file instead of emptying it, so a core that is still running has to create it
  // again by name with its next line.
  void ClearLog() { fs::remove(log_); }

  TestPage page_;
  EventSink sink_;
  // One counted reference owned by the fixture, or null between controls.
  AxKemra* control_ = nullptr;
  std::unique_ptr<LoopbackHttpServer> server_;
  fs::path log_;
};

// A memory context on a 32-bit DIB, white.
struct Canvas {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  // Points into memory owned by `bitmap`, so it is valid only while the Canvas lives.
  UINT32* pixels = nullptr;
  INT32 width, height;
  Canvas(INT32 w, INT32 h, bool printer = false) : width(w), height(h) {
    dc = printer ? platform::CreatePrinterDC() : CreateCompatibleDC(0);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down: pixel (x, y) is pixels[y * width + x], with row 0
    // at the top.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, 0, 0);
    SelectObject(dc, bitmap);
    pixels = static_cast<UINT32*>(bits);
    // A new DIB section starts as zeros, which would be black. Filling it with white lets
    // Count(0x000000) find only what was drawn afterwards.
    for (INT32 i = 0; i < w * h; ++i) pixels[i] = 0xFFFFFF;
  }
  ~Canvas() {
    // The context goes first, because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // Compares the low 24 bits as 0xRRGGBB, since drawing may leave anything in the unused top byte.
  // Green is 0x00FF00.
  INT32 Count(UINT32 colour) const {
    INT32 n = 0;
    for (INT32 i = 0; i < width * height; ++i) n += (pixels[i] & 0xFFFFFF) == colour;
    return n;
  }
};

}  // namespace

TEST_F(AxControl, AnInPlaceActivationStartsTheNewCore) {
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  ASSERT_TRUE(control_->HasCore());
  EXPECT_TRUE(control_->Pump().running);
  // The 80-byte start block.
  EXPECT_EQ(Line("Start size"),
            "Start size 80 module 1 window 1 word16 0 rect 10 20 170 140 hardware 2 word68 1 words 0 0");
  EXPECT_EQ(Line("Start background"), "Start background 16 32 48 0 palette 0 word52 0")
      << "the ambient colour";
  EXPECT_EQ(Line("Start page"), "Start page " + page_.pageUrl);
  EXPECT_EQ(Line("Start content"), "Start content " + server_->Url("/pages/main.kwc"));
  EXPECT_EQ(Line("Start file"), "Start file 1 command (none)");
  // The whole list is compared, so a second "Load Main" would fail too.
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Load Main"});
  ASSERT_EQ(sink_.shapes.size(), 1u);
  EXPECT_EQ(sink_.shapes[0], "1 1 1024 1 8") << "DISPATCH_METHOD, locale 1024, one VT_BSTR, no result";
  // Commands reach the core.
  BSTR command = platform::BstrFromAnsi("cmd=ShowPerf");
  EXPECT_EQ(control_->Do(command), S_OK);
  SysFreeString(command);
  EXPECT_TRUE(Logged("Do cmd=ShowPerf"));
  // A windowless frame: the clip to SetRect, a 36-byte place block, Idle.
  ClearLog();
  // Comparing the complete log checks the order and also that the frame wrote nothing else. The
  // clip and the place have to reach the core before Idle draws with them.
  EXPECT_EQ(control_->DisplayScene(), S_OK);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"SetRect 10 20 170 140",
                                      "SetWindow size 36 dc 0 window 1 at 0 0 clip 10 20 170 140", "Idle"}));
  // Drawing on the screen: the core paints with a 32-byte block.
  Canvas canvas(200, 160);
  IViewObject* view = nullptr;
  control_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
  const RECTL bounds{10, 20, 170, 140};
  ClearLog();
  // With no target device and a target context of 0 this is a screen draw. The printing test
  // passes both.
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, 0, canvas.dc, &bounds, nullptr, nullptr, 0),
            S_OK);
  EXPECT_EQ(Log(), std::vector<std::string>{"Paint size 32 10 20 170 140 dc 1 window 0"});
  view->Release();
  // Key and mouse messages reach the core; others do not.
  IOleInPlaceObjectWindowless* inPlace = nullptr;
  control_->QueryInterface(IID_IOleInPlaceObjectWindowless, reinterpret_cast<void**>(&inPlace));
  LRESULT result = 0;
  ClearLog();
  // 0x100 is WM_KEYDOWN with key 65, 'A'. `result` starts at 0, so the 9 shows that an answer was
  // passed back.
  EXPECT_EQ(inPlace->OnWindowMessage(0x100, 65, 0, &result), S_OK);
  EXPECT_EQ(result, 9);
  // 0x0F is WM_PAINT. S_FALSE tells the container that the control did not handle the message, and
  // the log below has no line for it.
  EXPECT_EQ(inPlace->OnWindowMessage(0x0F, 0, 0, &result), S_FALSE);
  EXPECT_EQ(inPlace->OnWindowMessage(0x202, 0, 0, &result), S_OK);
  EXPECT_EQ(Log(), (std::vector<std::string>{"WindowMessage size 28 0x100 65 window 1",
                                             "WindowMessage size 28 0x202 0 window 1"}));
  EXPECT_GE(page_.focusCalls, 1) << "a click activates the control";
  // A clip rectangle is required: a null one is refused even with a valid position.
  EXPECT_EQ(inPlace->SetObjectRects(&page_.position, nullptr), E_POINTER);
  inPlace->Release();
}

TEST_F(AxControl, AWindowedControlDrawsIntoItsOwnWindow) {
  // Set before activation, which is when the control settles whether it gets a window of its own.
  page_.windowless = false;
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  ASSERT_TRUE(control_->HasCore());
  HWND own = 0;
  EXPECT_EQ(control_->GetWindow(&own), S_OK);
  EXPECT_NE(own, 0u);
  EXPECT_EQ(GetParent(own), page_.window);
  // The rectangle starts at 0 0 because it is relative to the control's own window. Its size comes
  // from the page position: 170 - 10 = 160 and 140 - 20 = 120.
  EXPECT_EQ(Line("Start size"),
            "Start size 80 module 1 window 1 word16 0 rect 0 0 160 120 hardware 2 word68 1 words 0 0")
      << "the control's rectangle in its own window, which the core draws into";
  ClearLog();
  control_->DisplayScene();
  EXPECT_EQ(Log(), std::vector<std::string>{"Idle"}) << "no place block for a windowed control";
  // A moved position moves the window: the core's rectangle in it stays.
  const RECT moved{30, 40, 190, 160};
  // The size stays 160 by 120 (190 - 30 and 160 - 40), so only the window moves and the core needs
  // no new rectangle.
  ASSERT_EQ(control_->SetObjectRects(&moved, &moved), S_OK);
  ClearLog();
  control_->DisplayScene();
  EXPECT_EQ(Log(), std::vector<std::string>{"Idle"});
  RECT placed{};
  GetWindowRect(own, &placed);
  POINT corner{placed.left, placed.top};
  // GetWindowRect answers in screen coordinates, while the position given to the control is
  // relative to the page window, so the corner is converted before the comparison.
  ScreenToClient(page_.window, &corner);
  EXPECT_EQ(corner.x, 30);
  EXPECT_EQ(corner.y, 40);
  RECT box{};
  EXPECT_EQ(GetWindowRgnBox(own, &box), RGN_ERROR) << "all of it visible: no region";
  // Clipped by the page: the window's region is the visible part.
  const RECT clip{30, 40, 100, 100};
  // The region is in the window's own coordinates, so the window's corner 30,40 is subtracted from
  // the clip: 100 - 30 = 70 and 100 - 40 = 60.
  ASSERT_EQ(control_->SetObjectRects(&moved, &clip), S_OK);
  EXPECT_EQ(GetWindowRgnBox(own, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 70);
  EXPECT_EQ(box.bottom, 60);
  static_cast<IOleObject*>(control_)->Close(OLECLOSE_NOSAVE);
  EXPECT_FALSE(IsWindow(own));
}

TEST_F(AxControl, SettingTheUrlWhilePlayingStartsTheNewContent) {
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  ClearLog();
  BSTR next = platform::BstrFromAnsi("next.kwc");
  // No second activation is needed. The relative URL is resolved against the page again, and the
  // old core is stopped and released before the next one is created.
  EXPECT_EQ(control_->put_URL(next), S_OK);
  SysFreeString(next);
  const std::vector<std::string> log = Log();
  // Guards the indexed reads below, which would run past the end of a shorter log.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Stop");
  EXPECT_EQ(log[1], "Release 0");
  EXPECT_EQ(log[2], "Create");
  EXPECT_EQ(Line("Start content"), "Start content " + server_->Url("/pages/next.kwc"));
  EXPECT_TRUE(control_->HasCore());
}

TEST_F(AxControl, StartFailuresAndTheirNumber) {
  // A core that answers 21: the number is drawn.
  setenv("KEMRA_AX_CORE_START", "21", 1);
  Make("main.kwc");
  // Activation itself succeeds although the core refuses to start. The failure shows in HasCore()
  // and LastResult(), and the core is released.
  EXPECT_EQ(Activate(), S_OK);
  EXPECT_FALSE(control_->HasCore());
  EXPECT_EQ(control_->LastResult(), 21);
  EXPECT_TRUE(Logged("Release 0"));
  EXPECT_FALSE(control_->Pump().running);
  Canvas canvas(100, 60);
  // Without a core the control draws by itself. The canvas begins white, so the black pixels
  // counted next come from this call.
  EXPECT_EQ(control_->OnDraw(canvas.dc, RECT{4, 4, 90, 50}, true), S_OK);
  EXPECT_GT(canvas.Count(0x000000), 10) << "black digits";
  control_->Release();
  control_ = nullptr;
  unsetenv("KEMRA_AX_CORE_START");
  // A relative URL in a container that is not a browser: nothing starts.
  page_.browser = false;
  Make("main.kwc");
  // StartContent is called without an activation here, so its own result can be checked. A
  // container that is not a browser gives a relative URL no base.
  EXPECT_EQ(control_->StartContent(), E_FAIL);
  EXPECT_FALSE(control_->HasCore());
  control_->Release();
  control_ = nullptr;
  // An absolute one outside a browser is its own page.
  ClearLog();
  Make(server_->Url("/pages/main.kwc").c_str());
  EXPECT_EQ(control_->StartContent(), S_OK);
  EXPECT_EQ(Line("Start page"), "Start page " + server_->Url("/pages/main.kwc"));
  // A "file:" URL from a web page is refused.
  control_->Release();
  control_ = nullptr;
  page_.browser = true;
  // The page came over http, so a local file is refused even though the URL is absolute and needs
  // no base.
  Make("file:///Z:/etc/passwd");
  EXPECT_EQ(control_->StartContent(), E_FAIL);
}

TEST_F(AxControl, DownloadsForTheCore) {
  setenv("KEMRA_AX_CORE_REQUEST", server_->Url("/pages/data.bin").c_str(), 1);
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  control_->DisplayScene();  // the first Idle asks
  EXPECT_TRUE(Logged("RequestUrl " + server_->Url("/pages/data.bin") + " -> 1"));
  // The data is delivered through window messages, so it cannot arrive unless this thread takes
  // them. Waiting for "last 1" covers a file that comes in more than one block.
  ASSERT_TRUE(PumpUntil([&] { return !LastWith("StreamData", "last 1").empty(); })) << "the data arrives";
  // Line gives the first block and LastWith the final one. For ten bytes they may be the same
  // line.
  EXPECT_NE(Line("StreamData").find("first 1"), std::string::npos) << Line("StreamData");
  const std::string data = LastWith("StreamData", "last 1");
  EXPECT_NE(data.find("size 48 request 0x1234 url " + server_->Url("/pages/data.bin")), std::string::npos)
      << data;
  EXPECT_NE(data.find("buffer 10000"), std::string::npos) << data;
  EXPECT_NE(data.find("failed 0"), std::string::npos) << data;
  // Another frame is needed before the count is read, because finished downloads are dropped
  // there.
  control_->DisplayScene();
  EXPECT_EQ(control_->Downloads(), 0u) << "finished downloads are purged";
  // A download failing before its first data: a failed block.
  control_->Release();
  control_ = nullptr;
  ClearLog();
  setenv("KEMRA_AX_CORE_REQUEST", server_->Url("/pages/missing.bin").c_str(), 1);
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  control_->DisplayScene();
  ASSERT_TRUE(PumpUntil([&] { return Logged("StreamData"); }));
  const std::string failed = Line("StreamData");
  // The failure comes as one block that is both first and last, so a core waiting for the end of
  // its request still gets one.
  EXPECT_NE(failed.find("length 0 read 0 first 1 last 1 failed 1"), std::string::npos) << failed;
}

TEST_F(AxControl, APostForTheCore) {
  setenv("KEMRA_AX_CORE_POST", server_->Url("/pages/form").c_str(), 1);
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  control_->DisplayScene();
  EXPECT_TRUE(Logged("Post " + server_->Url("/pages/form") + " -> 1"));
  // The answer to a post comes back through the same StreamData blocks as a plain download. The
  // request number 0x5678 tells it from the 0x1234 of the other tests.
  ASSERT_TRUE(PumpUntil([&] { return !LastWith("StreamData size 48 request 0x5678", "last 1").empty(); }));
  // Without this flag the test would pass when no request for the form reached the server, since
  // the checks in the loop would not run.
  bool posted = false;
  for (const LoopbackHttpServer::Request& r : server_->Requests())
    if (r.target == "/pages/form") {
      posted = true;
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.body, "a=1&b=2");
      EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    }
  EXPECT_TRUE(posted);
}

TEST_F(AxControl, TheOldCoreAndItsBlocks) {
  // The size in bytes of the record that the core hands over to be filled. At 16 the log shows its
  // seven words as dashes, meaning untouched.
  setenv("KEMRA_AX_CORE_INFO", "16", 1);
  Make("old.kwc");
  BSTR colour = platform::BstrFromAnsi("#102030");
  // The properties are put before activation, so they travel in the block that opens the player.
  // "#102030" arrives there as 16 32 48.
  control_->put_BGColor(colour);
  SysFreeString(colour);
  BSTR command = platform::BstrFromAnsi("cmd=Go");
  control_->put_command(command);
  SysFreeString(command);
  // The 5 given here reaches the old core as "hardware 1" in its opening block.
  control_->put_Hardware(5);
  ASSERT_EQ(Activate(), S_OK);
  ASSERT_TRUE(control_->HasCore());
  EXPECT_EQ(Log()[0], "Create");
  EXPECT_EQ(Log()[1], "Init");
  EXPECT_EQ(Line("OpenPlayer size"), "OpenPlayer size 76 owner 1 module 1 window 1 rect 10 20 170 140");
  EXPECT_EQ(Line("OpenPlayer background"), "OpenPlayer background 16 32 48 0 hardware 1 palette 0");
  EXPECT_EQ(Line("OpenPlayer file"), "OpenPlayer file 1 command cmd=Go site 1");
  EXPECT_EQ(Line("WindowInfo"), "WindowInfo 16 - - - - - - -")
      << "a record of 24 bytes or less is left alone";
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Load Main"});
  ClearLog();
  control_->DisplayScene();
  // The old core gets its clip rectangle and then the frame, without the place block that the new
  // core is given.
  EXPECT_EQ(Log(), (std::vector<std::string>{"SetClipRect 10 20 170 140", "RunFrame"}));
  control_->Release();
  control_ = nullptr;
  // A record of 28 bytes: the window word (none: windowless) and the five
  // interfaces' words, only as far as its size reaches.
  ClearLog();
  setenv("KEMRA_AX_CORE_INFO", "28", 1);
  Make("old.kwc");
  ASSERT_EQ(Activate(), S_OK);
  const std::string info = Line("WindowInfo");
  // The five x stand for one character each, so comparing lengths checks the shape of the line
  // without fixing those values.
  ASSERT_EQ(info.size(), std::string("WindowInfo 28 0 x x x x x -").size()) << info;
  EXPECT_EQ(info.substr(0, 16), "WindowInfo 28 0 ") << "no window: windowless; " << info;
  // 28 bytes are seven words of four bytes. The first holds the size, which leaves six to fill, so
  // one dash remains of the seven places logged.
  EXPECT_EQ(std::count(info.begin(), info.end(), '-'), 1) << "six words written: " << info;
  EXPECT_EQ(info.substr(info.size() - 2), " -") << "the seventh word is past the record: " << info;
}

TEST_F(AxControl, TheOldCoresDownloads) {
  setenv("KEMRA_AX_CORE_REQUEST", server_->Url("/pages/data.bin").c_str(), 1);
  Make("old.kwc");
  ASSERT_EQ(Activate(), S_OK);
  control_->DisplayScene();  // the first frame asks through the callback
  EXPECT_TRUE(Logged("RequestUrl " + server_->Url("/pages/data.bin") + " -> 1"));
  // The loop does by hand what LastWith does: it looks for a DataArrived line that also carries
  // "last 1".
  ASSERT_TRUE(PumpUntil([&] {
    for (const std::string& l : Log())
      if (l.find("DataArrived") == 0 && l.find("last 1") != std::string::npos) return true;
    return false;
  }));
  const std::string data = Line("DataArrived");
  EXPECT_NE(data.find("size 32 request 0x1234 url " + server_->Url("/pages/data.bin")), std::string::npos)
      << data;
  EXPECT_NE(data.find("stream x first 1"), std::string::npos) << data;
  control_->Release();
  control_ = nullptr;
  // Content below 220: a failed download is not reported; a "file:" request
  // from a web page is refused.
  for (const std::string& url : {server_->Url("/pages/missing.bin"), std::string("file:///Z:/etc/passwd")}) {
    ClearLog();
    setenv("KEMRA_AX_CORE_REQUEST", url.c_str(), 1);
    Make("old.kwc");
    ASSERT_EQ(Activate(), S_OK);
    control_->DisplayScene();
    // The result is ignored on purpose of the check that follows: this gives a failure up to two
    // seconds to arrive, and the frame after it gives the control a chance to report it.
    PumpUntil([&] { return control_->Downloads() == 0; }, 2000);
    control_->DisplayScene();
    EXPECT_FALSE(Logged("DataArrived")) << url;
    if (url.compare(0, 5, "file:") == 0) {
      EXPECT_TRUE(Logged("RequestUrl " + url + " -> 0"));
    }
    control_->Release();
    control_ = nullptr;
  }
}

// A plain TEST, since the function works on text alone and needs no page, server or core.
TEST(AxControlUrls, Unescaping) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"http://h/%41b", "http://h/Ab"},              // two hexadecimal digits
      {"http://h/%4g", "http://h/\x04g"},            // one: its value, the next read again
      {"http://h/a%zzb", "http://h/a"},              // none: a zero byte ends the text
      {"C:\\dir\\a.kwc", "C:/dir/a.kwc"},            // backslashes
      {"http://h/a+b?x=1+2", "http://h/a+b?x=1 2"},  // '+' after the first '?'
  };
  // In the table, "%41b" reads 0x41, which is 'A', and keeps the b. "%4g" stops after one digit
  // with the value 4, so g stays as text. In the last row the '+' before the '?' is kept and the
  // one after it becomes a space.
  for (const auto& c : kCases) EXPECT_EQ(UnescapeShellUrl(c.in), c.out) << c.in;
}

TEST_F(AxControl, DebugLink) {
  RecordingDebugControl* debug = RecordingDebugControl::Make();
  // The page passes the pointer as a signed 32-bit number, so the address must be below 2^31 to
  // survive the cast in both directions.
  ASSERT_LT(reinterpret_cast<uintptr_t>(debug), uintptr_t{1} << 31);
  page_.external.AddNumber(u"KemraDebugControl", static_cast<int32_t>(reinterpret_cast<uintptr_t>(debug)));
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  EXPECT_EQ(debug->connects, 1);
  EXPECT_EQ(debug->version, "5.0.1.3749");
  ASSERT_GE(page_.external.calls.size(), 2u);
  EXPECT_EQ(page_.external.calls[0], "GetDispID KemraDebugControl cs");
  // Flag 2 is DISPATCH_PROPERTYGET: the control reads a property of the page's external object and
  // does not call a method.
  EXPECT_EQ(page_.external.calls[1], "Invoke 1 locale 1024 flags 2");
  EXPECT_TRUE(Logged("SetDebugControl 1"));
  EXPECT_TRUE(Logged("SetSingleStep 0")) << "the debugger tells its state at connect";
  ClearLog();
  // `target` is what the control handed over at connect, so a switch made by the debugger goes
  // through it to the running core.
  EXPECT_EQ(debug->target->SetSingleStep(1), S_OK);
  EXPECT_EQ(Log(), std::vector<std::string>{"SetSingleStep 1"});
  // Shutdown disconnects.
  static_cast<IOleObject*>(control_)->Close(OLECLOSE_NOSAVE);
  EXPECT_EQ(debug->disconnects, 1);
  EXPECT_EQ(debug->target, nullptr);
  // Read after the last reference is given back, which requires that the recording object does not
  // delete itself at zero.
  EXPECT_EQ(debug->refs, 0) << "the control's hold is given back";

  // The lookup's failures: no debug control, the core gets none.
  const struct {
    // Each row departs from the working setup in one respect. The last row changes the content
    // instead and leaves the lookup itself valid.
    const char* name;
    bool external;
    bool property;
    bool number;
    bool rightVersion;
    const char* url;
  } kCases[] = {
      {"no external", false, true, true, true, "main.kwc"},
      {"no property", true, false, true, true, "main.kwc"},
      {"not VT_I4", true, true, false, true, "main.kwc"},
      {"wrong version", true, true, true, false, "main.kwc"},
      {"content 219", true, true, true, true, "old.kwc"},
  };
  for (const auto& c : kCases) {
    // The first round releases the control closed above, and later rounds the one from the round
    // before.
    control_->Release();
    control_ = nullptr;
    ClearLog();
    RecordingDebugControl* other = RecordingDebugControl::Make();
    other->answer = c.rightVersion ? S_OK : E_FAIL;
    page_.offerExternal = c.external;
    // Members and calls recorded in the previous round are dropped, or the "no property" row would
    // still find the last round's number.
    page_.external.members.clear();
    page_.external.calls.clear();
    if (c.property && c.number)
      page_.external.AddNumber(u"KemraDebugControl",
                               static_cast<int32_t>(reinterpret_cast<uintptr_t>(other)));
    else if (c.property)
      page_.external.AddText(u"KemraDebugControl", "1234");
    Make(c.url);
    ASSERT_EQ(Activate(), S_OK) << c.name;
    EXPECT_FALSE(Logged("SetDebugControl 1")) << c.name;
    EXPECT_EQ(other->target, nullptr) << c.name;
    // This is the row in which the control gets as far as connecting and is refused, so a
    // reference it took must be given back.
    if (!c.rightVersion) {
      EXPECT_EQ(other->refs, 0) << "released after a refused connect";
    }
    // Converted to std::string because comparing two const char* would compare addresses, not
    // text.
    if (std::string(c.url) == "old.kwc") {
      EXPECT_TRUE(page_.external.calls.empty()) << "no lookup for 219";
    }
  }
}

TEST_F(AxControl, EndSessionWhileWaitingDoesNothing) {
  Make("main.kwc");
  EXPECT_EQ(control_->EndSession(), S_OK);  // no core, no shell
  EXPECT_EQ(control_->SetSingleStep(1), S_OK);
  // The control has its URL but was not activated. An empty log, without even a "Create" line,
  // shows that neither call loaded a core.
  EXPECT_TRUE(Log().empty());
}

TEST_F(AxControl, PictureExportAndPrinting) {
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  BSTR first = nullptr, second = nullptr;
  ASSERT_EQ(control_->get_Picture(&first), S_OK);
  ASSERT_EQ(control_->get_Picture(&second), S_OK);
  const std::string path = platform::BstrToAnsi(first);
  EXPECT_EQ(platform::BstrToAnsi(second), path) << "one file, the same path";
  SysFreeString(first);
  SysFreeString(second);
  EXPECT_EQ(path.substr(path.rfind('\\') + 1, 3), "Pct");
  EXPECT_EQ(Log().back(), "UnlockFrame port 77");
  std::string host;
  // The property holds a path in Windows form, which has to be turned into a host path before the
  // test can read the file.
  platform::HostPath(path.c_str(), &host);
  const std::vector<UINT8> bytes = ReadFileBytes(host);
  // Twelve header bytes and then sixteen of picture data. Bytes 0, 4 and 8 below are in the
  // header, and byte 12 is the first of the data.
  ASSERT_EQ(bytes.size(), 12u + 16u);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[8], 8);
  EXPECT_EQ(bytes[12], 0x10);
  // Printing with a core: the core paints.
  Canvas printer(100, 80, true);
  IViewObject* view = nullptr;
  control_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
  // A non-null target device, together with the printer context, marks the Draw calls below as
  // printing.
  DVTARGETDEVICE device{};
  const RECTL bounds{0, 0, 100, 80};
  ClearLog();
  view->Draw(DVASPECT_CONTENT, -1, nullptr, &device, printer.dc, printer.dc, &bounds, nullptr, nullptr, 0);
  EXPECT_EQ(Log(), std::vector<std::string>{"Paint size 32 0 0 100 80 dc 1 window 0"});
  // Without a core: the picture file, used once and deleted.
  control_->ShutdownCore();
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, &device, printer.dc, printer.dc, &bounds, nullptr,
                       nullptr, 0),
            S_OK);
  EXPECT_LT(printer.Count(0xFFFFFF), 100 * 80) << "the picture was drawn";
  // `path` is the file from get_Picture. Since printing uses it up, a later print cannot count on
  // it.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "deleted";
  // A page's own text is never opened by the printing path.
  const fs::path precious = root_ / "precious.txt";
  WriteFileText(precious, "keep me");
  // The printing path deletes the file it draws, so a path supplied through put_Picture must not
  // be taken for the control's own export.
  BSTR text = platform::BstrFromAnsi(Engine(precious).c_str());
  control_->put_Picture(text);
  SysFreeString(text);
  // The result is not checked, as nothing needs to be drawn. What matters is that the named file
  // still exists afterwards.
  view->Draw(DVASPECT_CONTENT, -1, nullptr, &device, printer.dc, printer.dc, &bounds, nullptr, nullptr, 0);
  EXPECT_TRUE(fs::exists(precious));
  view->Release();
}

TEST_F(AxControl, TheOldCoresPicture) {
  Make("old.kwc");
  ASSERT_EQ(Activate(), S_OK);
  BSTR path = nullptr;
  ASSERT_EQ(control_->get_Picture(&path), S_OK);
  // The old core writes the file itself, while the new one is logged unlocking a frame. In both
  // cases get_Picture returns the path.
  EXPECT_TRUE(Logged("WritePictureFile"));
  const std::string p = platform::BstrToAnsi(path);
  SysFreeString(path);
  EXPECT_NE(GetFileAttributesA(p.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AxControl, TheDownloadProgressBar) {
  Make("main.kwc");
  ASSERT_EQ(Activate(), S_OK);
  // With a core the drawing would go to it, so it is shut down first and OnDraw shows the
  // control's own bar.
  control_->ShutdownCore();
  control_->ShowDownloadProgress(50);
  Canvas canvas(200, 160);
  EXPECT_EQ(control_->OnDraw(canvas.dc, RECT{10, 20, 170, 140}, true), S_OK);
  // The canvas starts white, so green pixels can come only from the bar. The limit of 20 leaves
  // its exact shape open.
  EXPECT_GT(canvas.Count(0x00FF00), 20) << "green blocks";
}
