// MDI children: the tile and cascade placing rules as tables.
#include "platform/win/Mdi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win/DefDlgProc.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"

namespace {

// Joins the rectangles into one string, so a single comparison covers their number, their order
// and all four edges, and a failed check prints both lists in full. An empty list gives an empty
// string.
std::string RectsText(const std::vector<RECT>& rects) {
  std::string s;
  for (const RECT& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  }
  return s;
}

TEST(MdiPlacementTest, TileTable) {
  const RECT area{0, 0, 300, 200};
  struct Case {
    int32_t count;
    RECT area;
    uint32_t flags;
    std::vector<RECT> rects;  // top window first
  };
  // The rows follow one rule: the smallest square that holds the count gives the columns, the
  // count divided by the columns gives the windows in each, and the remainder adds one window to
  // each of the last columns. Five windows make three columns: 5 / 3 = 1 with 2 left over, so the
  // columns hold 1, 2 and 2. The list runs down each column in turn. MDITILE_HORIZONTAL swaps rows
  // and columns.
  const Case cases[] = {
      {0, area, MDITILE_VERTICAL, {}},
      {1, area, MDITILE_VERTICAL, {{0, 0, 300, 200}}},
      {2, area, MDITILE_VERTICAL, {{0, 0, 150, 200}, {150, 0, 300, 200}}},
      {2, area, MDITILE_HORIZONTAL, {{0, 0, 300, 100}, {0, 100, 300, 200}}},
      // Three: one column of one, the last column of two.
      {3, area, MDITILE_VERTICAL, {{0, 0, 150, 200}, {150, 0, 300, 100}, {150, 100, 300, 200}}},
      {3, area, MDITILE_HORIZONTAL, {{0, 0, 300, 100}, {0, 100, 150, 200}, {150, 100, 300, 200}}},
      {4,
       area,
       MDITILE_VERTICAL,
       {{0, 0, 150, 100}, {0, 100, 150, 200}, {150, 0, 300, 100}, {150, 100, 300, 200}}},
      {5,
       area,
       MDITILE_VERTICAL | MDITILE_SKIPDISABLED,
       {{0, 0, 100, 200},
        {100, 0, 200, 100},
        {100, 100, 200, 200},
        {200, 0, 300, 100},
        {200, 100, 300, 200}}},
      // Odd sizes: the parts add up to the whole, the area's corner is kept.
      {2, {10, 20, 111, 121}, MDITILE_VERTICAL, {{10, 20, 60, 121}, {60, 20, 111, 121}}},
      {3, {0, 0, 100, 100}, MDITILE_HORIZONTAL, {{0, 0, 100, 50}, {0, 50, 50, 100}, {50, 50, 100, 100}}},
  };
  for (const Case& c : cases) {
    const std::vector<RECT> got = platform::MdiTileRects(c.count, c.area, c.flags);
    EXPECT_EQ(RectsText(got), RectsText(c.rects)) << c.count << " windows, flags " << c.flags;
  }
  // Nine and ten: three and four columns, every window inside the area.
  EXPECT_EQ(platform::MdiTileRects(9, area, 0).size(), 9u);
  // With no flags the placing is by columns. Ten windows make four columns of 2, 2, 3 and 3.
  const std::vector<RECT> ten = platform::MdiTileRects(10, area, 0);
  ASSERT_EQ(ten.size(), 10u);
  // The first window is 300 / 4 = 75 wide and 200 / 2 = 100 high. The last is the third of three
  // in its column and starts at 200 * 2 / 3, rounded down to 133, so the rounding loss goes to the
  // last window and the column still ends at 200.
  EXPECT_EQ(RectsText({ten[0], ten[9]}), "(0,0,75,100)(225,133,300,200)");
}

TEST(MdiPlacementTest, CascadeTable) {
  const RECT area{0, 0, 300, 200};
  struct Case {
    int32_t count;
    // How far each window stands right of and below the one behind it. All windows of a cascade
    // share one size, the area less (places - 1) steps each way: three windows at step 20 are 300
    // - 40 = 260 wide and 200 - 40 = 160 high.
    int32_t step;
    std::vector<RECT> rects;  // top window first
  };
  const Case cases[] = {
      {0, 20, {}},
      {1, 20, {{0, 0, 300, 200}}},
      // The top window stands farthest in; the last place ends at the corner.
      {3, 20, {{40, 40, 300, 200}, {20, 20, 280, 180}, {0, 0, 260, 160}}},
      // Six places fit (1 + 200 / 40): the seventh and eighth start again.
      {8,
       20,
       {{20, 20, 220, 120},
        {0, 0, 200, 100},
        {100, 100, 300, 200},
        {80, 80, 280, 180},
        {60, 60, 260, 160},
        {40, 40, 240, 140},
        {20, 20, 220, 120},
        {0, 0, 200, 100}}},
      // A step of 0 is taken as 1.
      {2, 0, {{1, 1, 300, 200}, {0, 0, 299, 199}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RectsText(platform::MdiCascadeRects(c.count, area, c.step)), RectsText(c.rects)) << c.count;
  }
  // Away from the origin.
  EXPECT_EQ(RectsText(platform::MdiCascadeRects(2, {5, 7, 105, 57}, 10)), "(15,17,105,57)(5,7,95,47)");
}

}  // namespace

namespace {

// A frame with an MDI client and documents of a class that logs what the
// client tells them.
HWND g_mdiClient = 0;
// Filled by MdiDocProc and emptied by TakeLog. The window procedures are free functions, so what
// they share with the fixture is kept in globals.
std::vector<std::string> g_mdiLog;
// Entries stay after a document is destroyed, so messages that arrive late in its life can still
// be logged by name. SetUp clears them.
std::vector<std::pair<HWND, std::string>> g_mdiNames;
// The caller's value as the newest document found it in its WM_CREATE.
LPARAM g_mdiCreateParam = 0;
bool g_mdiKeepSysCommands = false;  // the documents log WM_SYSCOMMAND without acting on it

// A null handle gives "-", which is how the log shows that no document was active before or that
// none becomes active. A handle without an entry gives "?".
std::string MdiNameOf(HWND w) {
  for (const auto& n : g_mdiNames) {
    if (n.first == w) return n.second;
  }
  return w ? "?" : "-";
}

// DefFrameProcA needs the client's handle with each message. While the frame itself is being
// created g_mdiClient is still 0; TearDown zeroes it only after the frame is destroyed, so the
// closing messages still carry the client.
LRESULT MdiFrameProc(HWND frame, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefFrameProcA(frame, g_mdiClient, message, wParam, lParam);
}

// Logs first and then passes the message on, so a line stands in the log before anything the
// default procedure does because of it. DefMDIChildProcA has to see the messages: closing a
// document and reporting its activation to the client run through it.
LRESULT MdiDocProc(HWND doc, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      // For an MDI child lpCreateParams points to the MDICREATESTRUCTA and not to the caller's own
      // value, which is one step further in, in its lParam.
      g_mdiCreateParam = static_cast<const MDICREATESTRUCTA*>(create->lpCreateParams)->lParam;
      // The name comes from the create structure because g_mdiNames has no entry for this window
      // yet. The entry is made here, before the first WM_MDIACTIVATE arrives, so that message can
      // be logged by name.
      g_mdiLog.push_back(std::string(create->lpszName) + ":create");
      g_mdiNames.push_back({doc, create->lpszName});
      break;
    }
    // wParam is the document losing activation and lParam the one gaining it. Both documents get
    // the same pair, so "A:activate(A,B)" is A being told that it loses to B.
    case WM_MDIACTIVATE:
      g_mdiLog.push_back(MdiNameOf(doc) + ":activate(" + MdiNameOf(static_cast<HWND>(wParam)) + "," +
                         MdiNameOf(static_cast<HWND>(lParam)) + ")");
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND wParam belong to the system and are masked off, which
      // leaves the plain SC_ value: SC_CLOSE, 0xF060, is logged as 61536.
      g_mdiLog.push_back(MdiNameOf(doc) + ":syscommand " + std::to_string(wParam & 0xFFF0));
      if (g_mdiKeepSysCommands) return 0;
      break;
    case WM_DESTROY:
      g_mdiLog.push_back(MdiNameOf(doc) + ":destroy");
      break;
    default:
      break;
  }
  return DefMDIChildProcA(doc, message, wParam, lParam);
}

// Builds a frame, an MDI client that fills it, and documents on request. A test acts, then
// compares TakeLog with the messages it expects since the last take.
class MdiTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = MdiFrameProc;
    c.lpszClassName = "MdiTestFrame";
    // TearDown does not unregister the classes, so later tests in the same process register the
    // same names again. The results are not checked here; a missing class would show at the
    // creation of the frame below.
    RegisterClassA(&c);
    c.lpfnWndProc = MdiDocProc;
    c.lpszClassName = "MdiTestDoc";
    RegisterClassA(&c);
    // The TearDown of the test before destroys its documents, and they log that, so the log has to
    // be emptied at the start of each test.
    g_mdiLog.clear();
    g_mdiNames.clear();
    g_mdiKeepSysCommands = false;
    frame_ = CreateWindowExA(0, "MdiTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, 0,
                             0, 0, nullptr);
    ASSERT_NE(frame_, 0u);
    RECT area{0, 0, 0, 0};
    GetClientRect(frame_, &area);
    // No window menu, and 100 as the id of the first document; later ones count up from there.
    CLIENTCREATESTRUCT ccs{0, 100};
    g_mdiClient = CreateWindowExA(0, "MDICLIENT", nullptr,
                                  WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | MDIS_ALLCHILDSTYLES, 0, 0,
                                  area.right, area.bottom, frame_, 3244, 0, &ccs);
    ASSERT_NE(g_mdiClient, 0u);
    SetActiveWindow(frame_);
  }
  void TearDown() override {
    // One test destroys the frame itself and sets frame_ to 0. Destroying the frame takes the
    // client and its documents with it.
    if (frame_) DestroyWindow(frame_);
    g_mdiClient = 0;
    platform::InputReset();
  }

  // Makes a document in the shared client, which chooses its place and size. WS_CHILD is not among
  // the styles given; the client adds it, as the first test checks.
  HWND Doc(const char* name, LPARAM param = 0) {
    const HWND doc =
        CreateMDIWindowA("MdiTestDoc", name, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_mdiClient, 0, param);
    return doc;
  }
  // Swapping hands over the lines and leaves the log empty. Called as a bare statement it drops
  // what the preparation logged.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> log;
    log.swap(g_mdiLog);
    return log;
  }
  // The active document, or 0 when there is none. The zero lParam means that the maximised state
  // is not asked for.
  HWND Active() { return static_cast<HWND>(SendMessageA(g_mdiClient, WM_MDIGETACTIVE, 0, 0)); }
  // The client's children in z-order, by name.
  std::string Order() {
    std::string s;
    // GW_CHILD is the topmost child and GW_HWNDNEXT the one behind it, so "CBA" has C in front.
    // Hidden documents are listed too.
    for (HWND w = GetWindow(g_mdiClient, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) s += MdiNameOf(w);
    return s;
  }

  HWND frame_ = 0;
};

using MdiLog = std::vector<std::string>;

TEST_F(MdiTest, CreationActivatesEachNewDocumentAfterTellingTheOneBefore) {
  const HWND a = Doc("A", 7);
  EXPECT_EQ(g_mdiCreateParam, 7);
  EXPECT_EQ(TakeLog(), (MdiLog{"A:create", "A:activate(-,A)"}));
  const HWND b = Doc("B");
  EXPECT_EQ(TakeLog(), (MdiLog{"B:create", "A:activate(A,B)", "B:activate(A,B)"}));
  const HWND c = Doc("C");
  EXPECT_EQ(TakeLog(), (MdiLog{"C:create", "B:activate(B,C)", "C:activate(B,C)"}));
  EXPECT_EQ(Active(), c);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_EQ(Order(), "CBA");
  // A document is a child of the client with the MDI extended style and an
  // id after the client's first.
  EXPECT_EQ(GetParent(a), g_mdiClient);
  EXPECT_TRUE(static_cast<uint32_t>(GetWindowLongA(b, GWL_STYLE)) & WS_CHILD);
  EXPECT_TRUE(static_cast<uint32_t>(GetWindowLongA(b, GWL_EXSTYLE)) & WS_EX_MDICHILD);
  // Ids follow the order of creation from the client's first: A has 100, B 101 and C 102.
  EXPECT_EQ(GetDlgCtrlID(a), 100);
  EXPECT_EQ(GetDlgCtrlID(c), 102);
  // A class that is not there makes nothing and changes no activation; a
  // window that is no MDI client makes nothing either.
  EXPECT_EQ(CreateMDIWindowA("NoSuchClass", "X", 0, 0, 0, 10, 10, g_mdiClient, 0, 0), 0u);
  EXPECT_EQ(CreateMDIWindowA("MdiTestDoc", "X", 0, 0, 0, 10, 10, frame_, 0, 0), 0u);
  // MdiTestDoc does exist, so had the second call made a window, "X:create" would stand here.
  EXPECT_EQ(TakeLog(), MdiLog{});
  EXPECT_EQ(Active(), c);
  // Starts at a value that is neither 0 nor 1, so the 0 found afterwards must have been written by
  // the client.
  int32_t maximised = 5;
  EXPECT_EQ(
      static_cast<HWND>(SendMessageA(g_mdiClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised))),
      c);
  EXPECT_EQ(maximised, 0);
}

TEST_F(MdiTest, AClientWithoutAllChildStylesGivesDocumentsTheFullSet) {
  CLIENTCREATESTRUCT ccs{0, 1};
  const HWND plain =
      CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame_, 3245, 0, &ccs);
  ASSERT_NE(plain, 0u);
  // Of the two styles asked for, WS_VSCROLL is kept and WS_POPUP dropped, since a document has to
  // be a child window. The client adds the others.
  const HWND doc = CreateMDIWindowA("MdiTestDoc", "P", WS_VSCROLL | WS_POPUP, 0, 0, 100, 80, plain, 0, 0);
  ASSERT_NE(doc, 0u);
  const uint32_t style = static_cast<uint32_t>(GetWindowLongA(doc, GWL_STYLE));
  const uint32_t full = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION |
                        WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL;
  // Compared with the whole mask and not just with zero: WS_CAPTION is made of two bits, and a
  // single missing style has to fail. Further bits are allowed.
  EXPECT_EQ(style & full, full);
  EXPECT_EQ(style & WS_POPUP, 0u);
  EXPECT_EQ(GetDlgCtrlID(doc), 1);
  EXPECT_EQ(static_cast<HWND>(SendMessageA(plain, WM_MDIGETACTIVE, 0, 0)), doc);
}

TEST_F(MdiTest, ActivateNextPreviousAndDestroyKeepTheOrders) {
  const HWND a = Doc("A");
  Doc("B");
  const HWND c = Doc("C");
  TakeLog();
  // The z-order is CBA before this and ACB after it: the activated document moves to the front and
  // the others keep their order.
  SendMessageA(g_mdiClient, WM_MDIACTIVATE, a, 0);
  EXPECT_EQ(TakeLog(), (MdiLog{"C:activate(C,A)", "A:activate(C,A)"}));
  EXPECT_EQ(Order(), "ACB");
  SendMessageA(g_mdiClient, WM_MDIACTIVATE, a, 0);  // already active: nothing
  EXPECT_TRUE(TakeLog().empty());
  // Next: the document behind comes forward, the active one goes to the back.
  SendMessageA(g_mdiClient, WM_MDINEXT, 0, 0);
  EXPECT_EQ(TakeLog(), (MdiLog{"A:activate(A,C)", "C:activate(A,C)"}));
  EXPECT_EQ(Order(), "CBA");
  // Previous: the backmost one comes forward.
  SendMessageA(g_mdiClient, WM_MDINEXT, 0, 1);
  EXPECT_EQ(TakeLog(), (MdiLog{"C:activate(C,A)", "A:activate(C,A)"}));
  EXPECT_EQ(Order(), "ACB");
  // Destroying the active document activates the one behind it first.
  SendMessageA(g_mdiClient, WM_MDIDESTROY, a, 0);
  // The activation lines come before the destroy line, so the leaving document still hears that it
  // is deactivated.
  EXPECT_EQ(TakeLog(), (MdiLog{"A:activate(A,C)", "C:activate(A,C)", "A:destroy"}));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(Active(), c);
  // Closing one goes through the client the same way.
  SendMessageA(c, WM_CLOSE, 0, 0);
  EXPECT_EQ(TakeLog(), (MdiLog{"C:activate(C,B)", "B:activate(C,B)", "C:destroy"}));
  EXPECT_EQ(Order(), "B");
}

TEST_F(MdiTest, HiddenDocumentsAreNeverActivated) {
  const HWND a = Doc("A");
  const HWND b = Doc("B");
  ShowWindow(a, SW_HIDE);
  TakeLog();
  SendMessageA(g_mdiClient, WM_MDIACTIVATE, a, 0);
  // B is the only visible document, so there is nowhere to go and B is not told anything.
  SendMessageA(g_mdiClient, WM_MDINEXT, 0, 0);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(Active(), b);
  SendMessageA(g_mdiClient, WM_MDIDESTROY, b, 0);
  // A still exists but is hidden, so nothing can take over: the activation goes to no document,
  // logged as "-".
  EXPECT_EQ(TakeLog(), (MdiLog{"B:activate(B,-)", "B:destroy"}));
  EXPECT_EQ(Active(), 0u);
}

TEST_F(MdiTest, HidingTheActiveDocumentOrFocusingAnotherMovesActivation) {
  const HWND a = Doc("A");
  const HWND b = Doc("B");
  Doc("C");
  TakeLog();
  ShowWindow(Active(), SW_HIDE);  // C
  EXPECT_EQ(TakeLog(), (MdiLog{"C:activate(C,B)", "B:activate(C,B)"}));
  SetFocus(a);
  EXPECT_EQ(TakeLog(), (MdiLog{"B:activate(B,A)", "A:activate(B,A)"}));
  EXPECT_EQ(Active(), a);
  // The frame going away takes its documents without activating any of them.
  DestroyWindow(frame_);
  // Keeps TearDown from destroying the frame a second time.
  frame_ = 0;
  for (const std::string& line : TakeLog()) EXPECT_EQ(line.find("activate"), std::string::npos) << line;
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(MdiTest, APressInsideADocumentActivatesIt) {
  const HWND a = Doc("A");
  const HWND b = Doc("B");
  // The z-order is BA and the first tile goes to the front window. Tiling also keeps the two
  // apart; overlapping, B could cover the middle of A and take the press.
  SendMessageA(g_mdiClient, WM_MDITILE, MDITILE_VERTICAL, 0);  // A on the right, B on the left
  TakeLog();
  RECT r{0, 0, 0, 0};
  GetWindowRect(a, &r);
  EXPECT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, (r.left + r.right) / 2, (r.top + r.bottom) / 2, MK_LBUTTON),
            a);
  // The injected press waits in the queue; A becomes active when it is dispatched.
  MSG m;
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(TakeLog(), (MdiLog{"B:activate(B,A)", "A:activate(B,A)"}));
  // A press on a window inside B (a control of its own) activates B.
  WNDCLASSA c{};
  // The leaf has the plain default procedure, so no code of the test helps to activate B.
  c.lpfnWndProc = DefWindowProcA;
  c.lpszClassName = "MdiTestLeaf";
  RegisterClassA(&c);
  const HWND leaf =
      CreateWindowExA(0, "MdiTestLeaf", "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, b, 1, 0, nullptr);
  // The middle of the 20 by 20 leaf. A is in front by now, but the tiles do not overlap, so the
  // leaf can still be hit.
  POINT at{10, 10};
  ClientToScreen(leaf, &at);
  EXPECT_EQ(platform::InjectMouse(WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON), leaf);
  while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(Active(), b);
}

// Each document's rectangle in the client's coordinates.
RECT MdiPlaceInClient(HWND w) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(w, &r);
  POINT tl{r.left, r.top};
  POINT br{r.right, r.bottom};
  // GetWindowRect answers in screen coordinates, while the placing functions work in those of the
  // client's area, so both corners are converted.
  ScreenToClient(g_mdiClient, &tl);
  ScreenToClient(g_mdiClient, &br);
  return {tl.x, tl.y, br.x, br.y};
}

TEST_F(MdiTest, TileAndCascadePlaceTheVisibleDocumentsByTheRules) {
  Doc("A");
  const HWND b = Doc("B");
  Doc("C");
  const HWND d = Doc("D");
  ShowWindow(b, SW_HIDE);  // left where it is
  RECT area{0, 0, 0, 0};
  GetClientRect(g_mdiClient, &area);
  const RECT hidden = MdiPlaceInClient(b);
  std::vector<HWND> shown;
  // Collected in z-order, front first, because MdiTileRects and MdiCascadeRects list the top
  // window's place first. The two lists can then be compared index by index.
  for (HWND w = GetWindow(g_mdiClient, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w != b) shown.push_back(w);
  }
  ASSERT_EQ(shown.size(), 3u);
  struct Case {
    uint32_t message;
    uint32_t flags;
  };
  for (const Case& c :
       {Case{WM_MDITILE, MDITILE_VERTICAL}, Case{WM_MDITILE, MDITILE_HORIZONTAL}, Case{WM_MDICASCADE, 0}}) {
    EXPECT_EQ(SendMessageA(g_mdiClient, c.message, c.flags, 0), 1);
    RECT probe{0, 0, 0, 0};
    // An empty rectangle grows upwards by the height of the caption and the sizing frame, so top
    // becomes negative. Its negation is the cascade's step, which leaves the title of the window
    // behind in view.
    AdjustWindowRect(&probe, WS_CAPTION | WS_THICKFRAME, 0);
    // The count is 3 and not 4: the hidden document takes no place.
    const std::vector<RECT> want = c.message == WM_MDITILE ? platform::MdiTileRects(3, area, c.flags)
                                                           : platform::MdiCascadeRects(3, area, -probe.top);
    std::vector<RECT> got;
    for (HWND w : shown) got.push_back(MdiPlaceInClient(w));
    EXPECT_EQ(RectsText(got), RectsText(want)) << c.message << " " << c.flags;
    EXPECT_EQ(RectsText({MdiPlaceInClient(b)}), RectsText({hidden}));
  }
  // A disabled document stays where it is when asked to skip it.
  EnableWindow(d, 0);
  const RECT before = MdiPlaceInClient(d);
  // D still has its place from the cascade, which a tiling that counted it would change.
  SendMessageA(g_mdiClient, WM_MDITILE, MDITILE_SKIPDISABLED, 0);
  EXPECT_EQ(RectsText({MdiPlaceInClient(d)}), RectsText({before}));
  // Nothing to place: nothing done.
  ShowWindow(shown[0], SW_HIDE);
  ShowWindow(shown[1], SW_HIDE);
  ShowWindow(shown[2], SW_HIDE);
  EXPECT_EQ(SendMessageA(g_mdiClient, WM_MDICASCADE, 0, 0), 0);
}

TEST_F(MdiTest, FrameProcedureSizesTheClientAndPassesSystemCommands) {
  // The new size reaches the client through DefFrameProcA, with no resizing code in the test.
  SetWindowPos(frame_, 0, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  RECT frameArea{0, 0, 0, 0};
  RECT clientArea{0, 0, 0, 0};
  GetClientRect(frame_, &frameArea);
  GetClientRect(g_mdiClient, &clientArea);
  EXPECT_EQ(RectsText({clientArea}), RectsText({frameArea}));
  const HWND a = Doc("A");
  TakeLog();
  // DefFrameProcA passes a system command that arrives as WM_COMMAND on to the active document as
  // WM_SYSCOMMAND. A is the only document, so closing it leaves none active.
  SendMessageA(frame_, WM_COMMAND, SC_CLOSE, 0);
  EXPECT_EQ(TakeLog(), (MdiLog{"A:syscommand 61536", "A:activate(A,-)", "A:destroy"}));
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(MdiTest, TranslateSysAccelTable) {
  struct Case {
    bool ctrl;
    bool shift;
    bool alt;
    int32_t key;
    uint32_t message;
    bool frameEnabled;
    int32_t taken;
    const char* log;  // what the active document B hears
  };
  // The function keys have consecutive codes, so F4 is VK_F1 + 3.
  const int32_t f4 = VK_F1 + 3;
  const int32_t f5 = VK_F1 + 4;
  const int32_t f6 = VK_F1 + 5;
  const Case cases[] = {
      {true, false, false, f6, WM_KEYDOWN, true, 1, "B:syscommand 61504"},  // next
      {true, true, false, f6, WM_KEYDOWN, true, 1, "B:syscommand 61520"},   // previous
      {true, false, false, f4, WM_KEYDOWN, true, 1, "B:syscommand 61536"},  // close
      {true, false, false, f4, WM_SYSKEYDOWN, true, 1, "B:syscommand 61536"},
      {false, false, false, f4, WM_KEYDOWN, true, 0, ""},  // no Ctrl
      {true, false, true, f4, WM_KEYDOWN, true, 0, ""},    // Alt too
      {true, false, false, f5, WM_KEYDOWN, true, 0, ""},   // another key
      {true, false, false, f6, WM_KEYUP, true, 0, ""},     // a release
      {true, false, false, f4, WM_KEYDOWN, false, 0, ""},  // a modal dialog disables the frame
  };
  Doc("A");
  const HWND b = Doc("B");
  g_mdiKeepSysCommands = true;  // the log shows the command arrived; B stays active
  for (const Case& c : cases) {
    TakeLog();
    // All three modifiers are set in each row, up as well as down, so no row inherits a key held
    // by the one before.
    platform::InputSetKey(VK_CONTROL, c.ctrl);
    platform::InputSetKey(VK_SHIFT, c.shift);
    platform::InputSetKey(VK_MENU, c.alt);
    EnableWindow(frame_, c.frameEnabled ? 1 : 0);
    MSG msg{b, c.message, static_cast<WPARAM>(c.key), 0, 0, {0, 0}};
    const int32_t taken = TranslateMDISysAccel(g_mdiClient, &msg);
    EnableWindow(frame_, 1);
    // Creation and activation lines are passed over; the text stays empty when no system command
    // arrived, which is what the rows with taken 0 expect.
    std::string heard;
    for (const std::string& line : TakeLog()) {
      if (line.find("syscommand") != std::string::npos) heard = line;
    }
    EXPECT_EQ(taken, c.taken) << c.key << " ctrl " << c.ctrl << " alt " << c.alt;
    EXPECT_EQ(heard, c.log) << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
  }
  EXPECT_EQ(TranslateMDISysAccel(g_mdiClient, nullptr), 0);
}

}  // namespace

namespace {

// The dialog default procedure: the dialog procedure in the window words
// first, WM_CLOSE as the Cancel button.
std::vector<std::string> g_defDlgLog;

// A dialog procedure returns whether it handled the message; the result for the sender goes into
// DWLP_MSGRESULT. Returning 0 leaves the message to DefDlgProcA, so WM_COMMAND is logged but not
// claimed.
intptr_t DefDlgTestProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
  if (message == WM_USER) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 42);
    return 1;
  }
  // Logs the whole wParam, so the later comparison with IDCANCEL also requires a high word of 0.
  if (message == WM_COMMAND) g_defDlgLog.push_back("command " + std::to_string(wParam));
  return 0;
}

LRESULT DefDlgClassProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcA(dialog, message, wParam, lParam);
}

TEST(DefDlgProcTest, DialogProcedureFirstAndCloseAsCancel) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefDlgClassProc;
  // The extra bytes hold the DWLP_ words, the dialog procedure and the message result among them.
  // Without them the SetWindowLongPtrA calls would have no room to write to.
  c.cbWndExtra = DLGWINDOWEXTRA;
  c.lpszClassName = "DefDlgTestDialog";
  RegisterClassA(&c);
  c.lpfnWndProc = DefWindowProcA;
  // The structure is used again for the item class, which needs no dialog words.
  c.cbWndExtra = 0;
  c.lpszClassName = "DefDlgTestItem";
  RegisterClassA(&c);
  const HWND dialog =
      CreateWindowExA(0, "DefDlgTestDialog", "D", WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100, 0, 0, 0, nullptr);
  ASSERT_NE(dialog, 0u);
  g_defDlgLog.clear();
  // WM_CLOSE posts the Cancel command instead of sending it, so the queue has to be emptied before
  // the log is checked.
  auto pump = [] {
    MSG m;
    while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  };
  // Without a dialog procedure: Cancel is posted, the window stays.
  EXPECT_EQ(SendMessageA(dialog, WM_CLOSE, 0, 0), 0);
  pump();
  EXPECT_TRUE(IsWindow(dialog));
  // Set after the first close has been pumped, so that Cancel is not in the log and the later
  // check finds exactly one command.
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DefDlgTestProc));
  EXPECT_EQ(SendMessageA(dialog, WM_USER, 0, 0), 42);  // handled: the result word
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  pump();
  EXPECT_EQ(g_defDlgLog, (std::vector<std::string>{"command " + std::to_string(IDCANCEL)}));
  // A disabled Cancel button: closing does nothing.
  const HWND cancel = CreateWindowExA(0, "DefDlgTestItem", "Cancel", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20,
                                      dialog, IDCANCEL, 0, nullptr);
  // Found by its id, IDCANCEL: while this child is disabled, WM_CLOSE posts no command.
  EnableWindow(cancel, 0);
  g_defDlgLog.clear();
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  pump();
  EXPECT_TRUE(g_defDlgLog.empty());
  EXPECT_TRUE(IsWindow(dialog));
  DestroyWindow(dialog);
}

}  // namespace
