// The source view in a window of the test's thread over a session and a
// document of the test's own: its pixels against a picture composed apart
// with the platform's drawing calls from the same bitmap resources, the
// scrolling and clicking rules over a 100-line text, the stop hint's scroll
// to the stop line, and the breakpoint commands over no session, a running
// and a stopped one, whose control patches the probe script's real code.
#include "rarir/RarirSrc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StoppedProbe.h"
#include "core/kernel/Bytecode.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/User.h"
#include "rarir/DebugControl.h"
#include "rarir/DebugSession.h"
#include "rarir/RarirDoc.h"
#include "rarir/ScriptText.h"
#include "tests/support/TestPictures.h"

namespace rarir_src_test {

LRESULT PlainProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HWND PlainWindow(const char* className, int32_t width, int32_t height) {
  WNDCLASSA c{};
  c.lpfnWndProc = PlainProc;
  c.lpszClassName = className;
  RegisterClassA(&c);
  return CreateWindowExA(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0, 0, nullptr);
}

// A text of `count` lines "line 1", "line 2", ...
std::string Lines(INT32 count) {
  std::string s;
  for (INT32 i = 1; i <= count; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// A session, a document on it and the source view in a plain parent window
// as wide and high as asked.
class ViewRig {
 public:
  explicit ViewRig(int32_t width = 320, int32_t height = 200) {
    parentWindow = PlainWindow("RarirSrcTestParent", width, height);
    session.SetMainWindow(parentWindow);
    doc = std::make_unique<CRarirDoc>(&session);
    doc->m_bAutoDelete = FALSE;
    doc->OnNewDocument();
    parent.Attach(parentWindow);
    CCreateContext context;
    context.m_pCurrentDoc = doc.get();
    view = new CRarirSrc;
    created =
        view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &parent, 1, &context);
    if (created) view->OnInitialUpdate();
  }
  ~ViewRig() {
    if (created) view->DestroyWindow();  // the view goes with its window
    parent.Detach();
    DestroyWindow(parentWindow);
    doc.reset();
  }
  // Adds a script of the source, loads its text and shows it; its index.
  INT32 Show(const std::string& source, const char* name = "Shown.ksc") {
    session.Lock();
    const INT32 index = session.AddScript(name);
    session.SetScriptLoaded(index, 1);
    session.SetScriptText(index,
                          BuildScriptText(index, source.data(), static_cast<UINT32>(source.size()), 4));
    session.Unlock();
    doc->OnShowScript(kFirstScriptCommand + static_cast<UINT32>(index));
    return index;
  }
  // The engine stops at (script, line) as far as the document knows.
  void StopAt(CDebugControl* control, INT32 script, INT32 line) {
    control->breakScript = script;
    control->breakLine = line;
    session.Lock();
    session.SetStopped(1, control);
    session.Unlock();
    doc->OnBreak();
  }
  ScriptText* Text() { return const_cast<ScriptText*>(view->Text()); }
  INT32 ScrollPos() {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    GetScrollInfo(view->m_hWnd, SB_VERT, &info);
    return info.nPos;
  }
  void Resize(int32_t width, int32_t height) { view->MoveWindow(0, 0, width, height); }

  DebugSession session;
  std::unique_ptr<CRarirDoc> doc;
  HWND parentWindow = 0;
  CWnd parent;
  CRarirSrc* view = nullptr;
  BOOL created = FALSE;
};

// ---- Pixels ----

std::vector<uint32_t> Pixels(HWND window, int32_t* width, int32_t* height) {
  platform::WindowPixelsView v{};
  std::vector<uint32_t> out;
  if (!platform::WindowPixels(window, &v) || !v.bits) return out;
  *width = v.width;
  *height = v.height;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      out.push_back(*reinterpret_cast<const uint32_t*>(v.bits + y * v.rowBytes + x * 4) & 0xFFFFFF);
  return out;
}

// The view as a person would draw it: a light-grey margin, white beyond, the
// selected row's yellow band, each row's expected bitmap (0 for none) at
// (0, y) and its text at (20, y) in the mono face, height 16.
std::vector<uint32_t> Composed(int32_t width, int32_t height, int32_t lineHeight,
                               const std::vector<std::string>& rows, const std::vector<INT32>& bitmaps,
                               size_t selected, int32_t* w, int32_t* h) {
  HWND canvas = PlainWindow("RarirSrcTestCanvas", width, height);
  HDC dc = GetDC(canvas);
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  const RECT margin{0, 0, 20, height}, rest{20, 0, width, height};
  FillRect(dc, &margin, grey);
  FillRect(dc, &rest, white);
  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, FIXED_PITCH, "Courier New");
  HDC memory = CreateCompatibleDC(dc);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t y = static_cast<int32_t>(i) * lineHeight;
    if (i == selected) {
      const RECT band{20, y, width, y + lineHeight};
      FillRect(dc, &band, yellow);
    }
    if (bitmaps[i]) {
      HBITMAP b = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<uint16_t>(bitmaps[i])));
      EXPECT_NE(b, HBITMAP{}) << bitmaps[i];
      HGDIOBJ old = SelectObject(memory, b);
      BitBlt(dc, 0, y, 20, 16, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(b);
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, i == selected ? RGB(255, 255, 0) : RGB(255, 255, 255));
    TextOutA(dc, 20, y, rows[i].c_str(), static_cast<int32_t>(rows[i].size()));
    SelectObject(dc, oldFont);
  }
  DeleteDC(memory);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(grey), static_cast<HGDIOBJ>(white), static_cast<HGDIOBJ>(yellow),
                    static_cast<HGDIOBJ>(font)})
    DeleteObject(o);
  ReleaseDC(canvas, dc);
  std::vector<uint32_t> out = Pixels(canvas, w, h);
  DestroyWindow(canvas);
  return out;
}

uint32_t At(const std::vector<uint32_t>& p, int32_t width, int32_t x, int32_t y) {
  return p[static_cast<size_t>(y * width + x)];
}

TEST(RarirSrcPixels, MarkersArrowAndSelectionMatchAPictureComposedApart) {
  ViewRig rig(240, 96);
  ASSERT_TRUE(rig.created);
  const INT32 lh = rig.view->LineHeight();
  ASSERT_GT(lh, 0);
  const INT32 script = rig.Show("int32 a;\nb = a + 1;\n\tc = b;\nreturn c;\n");
  ASSERT_NE(rig.Text(), nullptr);
  auto control = std::make_unique<CDebugControl>(&rig.session);
  // Line 2 takes each marker, first with the engine running elsewhere, then
  // stopped on it (which selects it); the last case selects line 4.
  struct Case {
    CHAR marker;
    bool stopped;
    INT32 bitmap;  // expected on line 2
    INT32 selected;
    const char* name;
  };
  const Case cases[] = {
      {' ', false, 0, 0, "plain"},
      {'E', false, kEnabledBitmap, 0, "enabled"},
      {'D', false, kDisabledBitmap, 0, "disabled"},
      {' ', true, kStopBitmap, 1, "stop"},
      {'E', true, kStopEnabledBitmap, 1, "stop-enabled"},
      {'D', true, kStopDisabledBitmap, 1, "stop-disabled"},
      {'E', true, kStopEnabledBitmap, 3, "selected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Text()->lines[1][0] = c.marker;
    if (c.stopped && rig.doc->GetBreakLine() != 2) rig.StopAt(control.get(), script, 2);
    if (c.selected) rig.view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(50, c.selected * lh + 2));
    ASSERT_EQ(rig.view->CurrentLine(), c.selected + 1);
    rig.view->Invalidate();
    rig.view->UpdateWindow();
    int32_t w = 0, h = 0, rw = 0, rh = 0;
    const std::vector<uint32_t> got = Pixels(rig.view->m_hWnd, &w, &h);
    ASSERT_FALSE(got.empty());
    const std::vector<uint32_t> want =
        Composed(w, h, lh, {"int32 a;", "b = a + 1;", "    c = b;", "return c;"}, {0, c.bitmap, 0, 0},
                 static_cast<size_t>(c.selected), &rw, &rh);
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    SaveTestPicture("rarir_src", std::string(c.name) + "-view", w, h, got);
    SaveTestPicture("rarir_src", std::string(c.name) + "-composed", w, h, want);
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0u);
    // The colours a person sees: the grey margin below the rows, the
    // selection band, and the disc's red middle.
    EXPECT_EQ(At(got, w, 5, h - 1), 0xC0C0C0u);
    EXPECT_EQ(At(got, w, w - 1, c.selected * lh + 1), 0xFFFF00u);
    if (c.stopped) {
      EXPECT_EQ(At(got, w, 9, lh + 7), 0xFFFF00u);
    } else if (c.marker == 'E') {
      EXPECT_EQ(At(got, w, 9, lh + 7), 0xFF0000u);
    }
  }
  rig.session.Lock();
  rig.session.SetStopped(0, nullptr);
  rig.session.Unlock();
}

TEST(RarirSrcPixels, WithoutATextOnlyTheMarginAndWhiteShow) {
  ViewRig rig(120, 64);
  ASSERT_TRUE(rig.created);
  rig.view->Invalidate();
  rig.view->UpdateWindow();
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> got = Pixels(rig.view->m_hWnd, &w, &h);
  ASSERT_FALSE(got.empty());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(At(got, w, x, y), x < 20 ? 0xC0C0C0u : 0xFFFFFFu) << x << "," << y;
  for (UINT32 id :
       {kCommandSetBreakpoint, kCommandRemoveBreakpoint, kCommandEnableBreakpoint, kCommandDisableBreakpoint})
    EXPECT_FALSE(rig.view->IsCommandEnabled(id)) << id;
  EXPECT_TRUE(rig.view->IsCommandEnabled(kCommandBreakpoints));
  EXPECT_EQ(rig.view->CurrentLine(), 0);
}

// ---- Scrolling ----

class RarirSrcScroll : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.created);
    lh_ = rig_.view->LineHeight();
    rig_.Resize(320, 20 * lh_ + lh_ / 2);  // 20 whole lines
    rig_.Show(Lines(100));
    ASSERT_NE(rig_.Text(), nullptr);
    ASSERT_EQ(rig_.Text()->lineCount, 100);
    ASSERT_EQ(rig_.view->VisibleLines(), 20);
  }
  ViewRig rig_;
  INT32 lh_ = 16;
};

TEST_F(RarirSrcScroll, ScrollCodesKeepTheLastPageFull) {
  struct Case {
    INT32 from;
    UINT32 code;
    UINT32 position;
    INT32 top;
  };
  const Case cases[] = {
      {0, SB_LINEDOWN, 0, 1},     {5, SB_LINEUP, 0, 4},           {0, SB_LINEUP, 0, 0},
      {0, SB_PAGEDOWN, 0, 20},    {70, SB_PAGEDOWN, 0, 80},       {80, SB_PAGEDOWN, 0, 80},
      {80, SB_LINEDOWN, 0, 80},   {30, SB_PAGEUP, 0, 10},         {10, SB_PAGEUP, 0, 0},
      {50, SB_TOP, 0, 0},         {0, SB_BOTTOM, 0, 80},          {0, SB_THUMBTRACK, 37, 37},
      {0, SB_THUMBTRACK, 95, 80}, {40, SB_THUMBPOSITION, 10, 40}, {40, SB_ENDSCROLL, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " code " << c.code << " pos " << c.position);
    rig_.Text()->topLine = c.from;
    SetScrollPos(rig_.view->m_hWnd, SB_VERT, c.from, FALSE);
    rig_.view->SendMessage(WM_VSCROLL, static_cast<WPARAM>(c.code | (c.position << 16)), 0);
    EXPECT_EQ(rig_.Text()->topLine, c.top);
    EXPECT_EQ(rig_.ScrollPos(), c.top);
  }
}

TEST_F(RarirSrcScroll, ClicksAndScrollsToALine) {
  // A click picks the row under it; below the last line, the last line.
  rig_.Text()->topLine = 80;
  rig_.view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(300, 3 * lh_ + 1));
  EXPECT_EQ(rig_.view->CurrentLine(), 84);

  struct Case {
    INT32 fromTop;
    INT32 line;
    INT32 top;
    INT32 current;  // 1-based, as the status pane shows it
  };
  const Case cases[] = {
      {0, 0, 0, 7},      // nothing for line 0
      {0, 101, 0, 7},    // nor beyond the text
      {0, 15, 0, 15},    // already in view
      {0, 50, 49, 50},   // below: it becomes the top line
      {0, 95, 80, 95},   // near the end: the last page stays full
      {40, 10, 9, 10},   // above: it becomes the top line
      {40, 60, 40, 60},  // the page's last row
      {40, 61, 60, 61},  // the row after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line);
    rig_.Text()->topLine = c.fromTop;
    rig_.Text()->selectedLine = 6;
    rig_.view->ScrollToLine(c.line);
    EXPECT_EQ(rig_.Text()->topLine, c.top);
    EXPECT_EQ(rig_.view->CurrentLine(), c.current);
  }

  // The stop hint scrolls to the stop line and moves the bar with it.
  rig_.Text()->topLine = 0;
  CDebugControl control(&rig_.session);
  rig_.StopAt(&control, 0, 90);
  EXPECT_EQ(rig_.Text()->topLine, 80);
  EXPECT_EQ(rig_.ScrollPos(), 80);
  EXPECT_EQ(rig_.view->CurrentLine(), 90);
  rig_.session.Lock();
  rig_.session.SetStopped(0, nullptr);
  rig_.session.Unlock();

  // Sizing: a taller view lowers the top to keep the last page full, and
  // one that holds every line puts it back to 0.
  rig_.Show(Lines(30), "Thirty.ksc");
  rig_.Text()->topLine = 10;
  rig_.Resize(320, 25 * lh_);
  EXPECT_EQ(rig_.view->VisibleLines(), 25);
  EXPECT_EQ(rig_.Text()->topLine, 5);
  EXPECT_EQ(rig_.ScrollPos(), 5);
  rig_.Resize(320, 30 * lh_);
  EXPECT_EQ(rig_.Text()->topLine, 0);
  // A short text: a click far below selects its last line.
  rig_.Show("one\ntwo\nthree", "Short.ksc");
  rig_.view->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(30, 40 * lh_));
  EXPECT_EQ(rig_.view->CurrentLine(), 3);
}

// ---- Breakpoint commands ----

// The probe script's compiled code registered with a debug control, so
// arming patches real bytecode.
constexpr UINT32 kCodeLine = 30;    // count = innerLocal;
constexpr UINT32 kNoCodeLine = 25;  // int32 outerLocal;
constexpr UINT32 kBreakOpcode = 121;

class RarirSrcCommands : public StoppedProbe {
 protected:
  void SetUp() override {
    StoppedProbe::SetUp();
    ASSERT_TRUE(rig_.created);
    control_ = new CDebugControl(&rig_.session);
    code_ = probe_.Code("Probe");
    ASSERT_NE(code_, nullptr);
    ASSERT_EQ(control_->vtbl->RegisterScript(control_, code_, probe_.Local(), code_->debugObj.get(), "Probe"),
              S_OK);
    ASSERT_EQ(rig_.session.ScriptCount(), 1);
    rig_.session.SetScriptLoaded(0, 1);
    const std::string source = Lines(40);
    rig_.session.SetScriptText(0, BuildScriptText(0, source.data(), static_cast<UINT32>(source.size()), 4));
    rig_.doc->OnShowScript(kFirstScriptCommand);
    ASSERT_NE(rig_.Text(), nullptr);
    Debugcode* debug = code_->debugObj.get();
    offset_ = debug->vtbl->FindOffset(debug, kCodeLine);
    saved_ = code_->vtbl->GetOpcode(code_, offset_);
    ASSERT_NE(saved_, kBreakOpcode);
  }
  void TearDown() override {
    rig_.session.Lock();
    rig_.session.SetStopped(0, nullptr);
    rig_.session.SetThread(nullptr);
    rig_.session.Unlock();
    for (const ArmedBreakpoint& a : control_->armed)
      a.code->vtbl->SetOpcode(a.code, a.offset, static_cast<UINT32>(a.savedOpcode));
    delete control_;
    StoppedProbe::TearDown();
  }

  enum State { kNone, kRunning, kStopped };
  void Enter(State state) {
    rig_.session.Lock();
    // The view only asks whether a debug thread exists.
    rig_.session.SetThread(state == kNone ? nullptr : reinterpret_cast<CDbgThread*>(&dummyThread_));
    rig_.session.SetStopped(state == kStopped ? 1 : 0, state == kStopped ? control_ : nullptr);
    rig_.session.Unlock();
  }
  void Run(UINT32 command) { rig_.view->SendMessage(WM_COMMAND, command, 0); }
  // -1 without an entry, else its state.
  INT32 EntryState(UINT32 line) {
    rig_.session.Lock();
    const BreakpointEntry* e = rig_.session.FindBreakpoint(0, line);
    const INT32 state = e ? e->state : -1;
    rig_.session.Unlock();
    return state;
  }
  UINT32 Byte() { return code_->vtbl->GetOpcode(code_, offset_); }

  ViewRig rig_;
  CDebugControl* control_ = nullptr;
  Bytecode* code_ = nullptr;
  UINT32 offset_ = 0;
  UINT32 saved_ = 0;
  int dummyThread_ = 0;
};

TEST_F(RarirSrcCommands, EachCommandInEachStateOnLinesWithAndWithoutCode) {
  struct Step {
    State state;
    UINT32 line;
    UINT32 command;
    CHAR marker;  // the line's marker after it
    INT32 entry;  // the session entry's state, -1 for none
    bool armed;   // the code line's byte is the break opcode
  };
  const Step steps[] = {
      // No session: entries are only stored, whether the line has code or not.
      {kNone, kNoCodeLine, kCommandSetBreakpoint, 'E', 1, false},
      {kNone, kNoCodeLine, kCommandDisableBreakpoint, 'D', 0, false},
      {kNone, kNoCodeLine, kCommandEnableBreakpoint, 'E', 1, false},
      {kNone, kNoCodeLine, kCommandRemoveBreakpoint, ' ', -1, false},
      // Running: nothing changes.
      {kRunning, kCodeLine, kCommandSetBreakpoint, ' ', -1, false},
      // Stopped: only a line with code takes a breakpoint, armed at once.
      {kStopped, kNoCodeLine, kCommandSetBreakpoint, ' ', -1, false},
      {kStopped, kCodeLine, kCommandSetBreakpoint, 'E', 1, true},
      {kStopped, kCodeLine, kCommandSetBreakpoint, 'E', 1, true},  // already set
      {kRunning, kCodeLine, kCommandRemoveBreakpoint, 'E', 1, true},
      {kRunning, kCodeLine, kCommandDisableBreakpoint, 'E', 1, true},
      {kStopped, kCodeLine, kCommandDisableBreakpoint, 'D', 0, false},
      {kStopped, kCodeLine, kCommandDisableBreakpoint, 'D', 0, false},  // already disabled
      {kRunning, kCodeLine, kCommandEnableBreakpoint, 'D', 0, false},
      {kStopped, kCodeLine, kCommandEnableBreakpoint, 'E', 1, true},
      {kStopped, kCodeLine, kCommandDisableBreakpoint, 'D', 0, false},
      // Removing a disabled one on a stopped session touches no code.
      {kStopped, kCodeLine, kCommandRemoveBreakpoint, ' ', -1, false},
      {kStopped, kCodeLine, kCommandRemoveBreakpoint, ' ', -1, false},  // nothing to remove
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << ++n);
    Enter(s.state);
    rig_.Text()->selectedLine = static_cast<INT32>(s.line) - 1;
    rig_.doc->SetModifiedFlag(FALSE);
    const CHAR before = rig_.Text()->lines[s.line - 1][0];
    Run(s.command);
    EXPECT_EQ(rig_.Text()->lines[s.line - 1][0], s.marker);
    EXPECT_EQ(EntryState(s.line), s.entry);
    EXPECT_EQ(Byte(), s.armed ? kBreakOpcode : saved_);
    EXPECT_EQ(rig_.doc->IsModified(), before != s.marker);
  }
}

TEST_F(RarirSrcCommands, EnablingFollowsTheSelectedLinesMarker) {
  struct Case {
    CHAR marker;
    const char* enabled;  // Set, Remove, Enable, Disable
  };
  const Case cases[] = {{' ', "1000"}, {'E', "0101"}, {'D', "0110"}};
  const UINT32 commands[] = {kCommandSetBreakpoint, kCommandRemoveBreakpoint, kCommandEnableBreakpoint,
                             kCommandDisableBreakpoint};
  for (const Case& c : cases) {
    rig_.Text()->selectedLine = 4;
    rig_.Text()->lines[4][0] = c.marker;
    std::string got;
    for (UINT32 id : commands) got += rig_.view->IsCommandEnabled(id) ? '1' : '0';
    EXPECT_EQ(got, c.enabled) << "marker '" << c.marker << "'";
    // A selection past the text enables none.
    rig_.Text()->selectedLine = rig_.Text()->lineCount;
    got.clear();
    for (UINT32 id : commands) got += rig_.view->IsCommandEnabled(id) ? '1' : '0';
    EXPECT_EQ(got, "0000");
  }
}

}  // namespace rarir_src_test
