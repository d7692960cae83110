// The debug thread and its frame: the frame plays the builder's preview
// page of the debug sample and the engine stops; its title holds the page
// cut to fit; moving it changes the rectangle the document saves; when it
// closes, the thread ends and the session has neither thread nor debug
// window. Its browser's site answers the document-host handler through its
// interface map.
#include "rarir/DebugFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "DebuggerWorld.h"
#include "platform/win/WebBrowser.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"
#include "rarir/RarirOcc.h"

namespace debug_frame_test {

class DebugFrameTest : public DebuggerWorld {};

TEST_F(DebugFrameTest, PlaysThePageUntilTheEngineStopsAndEndsWithItsWindow) {
  doc_->SetPage(pageUrl_);
  doc_->OnDebugGo();
  ASSERT_TRUE(NextStop()) << "the page's engine did not stop";
  const HWND frame = DebugWindow();
  ASSERT_NE(frame, 0u);
  CHAR title[kDebugTitleChars];
  GetWindowTextA(frame, title, sizeof(title));
  EXPECT_EQ(std::string(title), "Debug: " + pageUrl_);
  // The frame opened at the session's rectangle, the browser filling it as
  // child 1 "Test".
  RECT r;
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  const HWND browser = GetWindow(frame, GW_CHILD);
  ASSERT_NE(browser, 0u);
  EXPECT_EQ(GetDlgCtrlID(browser), static_cast<int32_t>(kBrowserChildId));
  CHAR text[16];
  GetWindowTextA(browser, text, sizeof(text));
  EXPECT_STREQ(text, kBrowserWindowText);
  RECT client, inner;
  GetClientRect(frame, &client);
  GetClientRect(browser, &inner);
  EXPECT_EQ(inner.right, client.right);
  EXPECT_EQ(inner.bottom, client.bottom);

  // The stopped engine is released as Kill does, then the frame is closed
  // as a user closes it: the thread ends and clears the session.
  CDebugControl* control = StoppedControl();
  ASSERT_NE(control, nullptr);
  control->killed = 1;
  session_.Lock();
  session_.SetStopped(0, control);
  session_.Unlock();
  PostMessageA(frame, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !Thread(); })) << "the debug thread did not end";
  EXPECT_EQ(DebugWindow(), 0u);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(StoppedControl(), nullptr);
}

TEST_F(DebugFrameTest, ALongPageIsCutInTheTitleAndAMoveIsSaved) {
  // A page that does not load: the frame shows a white page.
  const std::string page = "K:\\" + std::string(297, 'p');
  doc_->SetPage(page);
  doc_->OnDebugGo();
  ASSERT_TRUE(PumpUntil([&] { return DebugWindow() != 0; }));
  const HWND frame = DebugWindow();
  CHAR title[kDebugTitleChars];
  GetWindowTextA(frame, title, sizeof(title));
  EXPECT_EQ(std::string(title), "Debug: " + page.substr(0, 247));

  SetWindowPos(frame, 0, 120, 70, 500, 300, SWP_NOZORDER);
  const RECT moved = SessionRect();
  EXPECT_EQ(moved.left, 120);
  EXPECT_EQ(moved.top, 70);
  EXPECT_EQ(moved.right, 620);
  EXPECT_EQ(moved.bottom, 370);
  const std::filesystem::path saved = root_ / "moved.scp";
  ASSERT_TRUE(doc_->OnSaveDocument(saved.c_str()));

  doc_->OnDebugKill();
  ASSERT_TRUE(PumpUntil([&] { return !Thread(); }));
  DebugSession other;
  CRarirDoc reread(&other);
  ASSERT_TRUE(reread.OnOpenDocument(saved.c_str()));
  RECT r;
  other.Lock();
  other.GetWindowRect(&r);
  other.Unlock();
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 620);
  EXPECT_EQ(r.bottom, 370);

  // The next session's frame opens where this one was left.
  doc_->OnDebugGo();
  ASSERT_TRUE(PumpUntil([&] { return DebugWindow() != 0; }));
  GetWindowRect(DebugWindow(), &r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.bottom, 370);
}

TEST(RarirControlSite, AnswersTheDocumentHostHandlerThroughItsMap) {
  DebugSession session;
  CRarirControlSite site(nullptr, &session);
  IDocHostUIHandler* handler = nullptr;
  ASSERT_EQ(site.ExternalQueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)), S_OK);
  EXPECT_EQ(handler, static_cast<IDocHostUIHandler*>(&site.m_xDocHostUIHandler));
  // Its IUnknown is the site's, which answers the control site's interfaces.
  IUnknown* fromHandler = nullptr;
  IUnknown* fromSite = nullptr;
  handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromHandler));
  site.ExternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSite));
  EXPECT_EQ(fromHandler, fromSite);
  IOleInPlaceSite* inPlace = nullptr;
  EXPECT_EQ(handler->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace)), S_OK);
  // window.external: none while the session has no debug thread.
  IDispatch* external = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(handler->GetExternal(&external), E_FAIL);
  EXPECT_EQ(external, nullptr);
  handler->Release();
  fromHandler->Release();
  fromSite->Release();
  inPlace->Release();
}

}  // namespace debug_frame_test
