// The desktop broker between processes: a window of another process found by
// class and text and reached through its proxy, WM_COPYDATA both ways with a
// reply sent back during the call, a dead peer that ends the wait and the
// sockets the dead leave, the folders refused, and two starts at once kept
// apart by the start lock. The other process is this test program again
// (ChildProcess), running one of the DesktopChild roles below on the desktop
// named by KEMRA_DESKTOP.
#include "platform/win/Desktop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/WindowPlace.h"
#include "support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t DeskTag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// ---- The other process's roles ---------------------------------------------

HWND gDeskTool = 0;
int gDeskHandOvers = 0;

// Sends `data` back to `to` as a reply ('Rply').
void DeskReply(HWND to, HWND from, const std::string& data) {
  COPYDATASTRUCT reply{DeskTag("Rply"), static_cast<uint32_t>(data.size()), const_cast<char*>(data.data())};
  SendMessageA(to, WM_COPYDATA, from, reinterpret_cast<LPARAM>(&reply));
}

LRESULT DeskToolProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) PostQuitMessage(0);
  if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  const auto* bytes = static_cast<const char*>(cds->lpData);
  const HWND sender = static_cast<HWND>(wParam);
  if (cds->dwData == DeskTag("Echo")) {
    if (cds->cbData == 0) return cds->lpData ? 1 : 77;
    if (bytes[cds->cbData] != 0) return 2;  // the copy is terminated past its bytes
    DeskReply(sender, window, std::string(bytes, cds->cbData));
    return 1000 + cds->cbData;
  }
  if (cds->dwData == DeskTag("Stat")) {
    DeskReply(sender, window,
              "fg=" + std::to_string(GetForegroundWindow() == window) +
                  " visible=" + std::to_string(IsWindowVisible(window)));
    return 1;
  }
  if (cds->dwData == DeskTag("Die!")) _exit(3);
  if (cds->dwData == DeskTag("Hand")) ++gDeskHandOvers;
  if (cds->dwData == DeskTag("Quit") || cds->dwData == DeskTag("Hand")) {
    PostQuitMessage(0);
    return 1;
  }
  return 0;
}

void DeskRunLoop() {
  MSG m;
  while (GetMessageA(&m, 0, 0, 0) > 0) DispatchMessageA(&m);
}

HWND DeskMakeTopLevel(const char* className, const char* text, WNDPROC proc) {
  WNDCLASSA c{};
  c.lpfnWndProc = proc;
  c.lpszClassName = className;
  RegisterClassA(&c);
  return CreateWindowExA(0, className, text, WS_VISIBLE, 0, 0, 64, 48, 0, 0, 0, nullptr);
}

// A tool window of class "DeskTestTool", text "Tool", with the property
// "KemraType" 'bScr', serving until it is told to quit.
TEST(DesktopChild, DISABLED_Tool) {
  gDeskTool = DeskMakeTopLevel("DeskTestTool", "Tool", DeskToolProc);
  ASSERT_NE(gDeskTool, 0u);
  SetPropA(gDeskTool, "KemraType", DeskTag("bScr"));
  DeskRunLoop();
}

// A start of a program: under the start lock, hands over to the frame of a
// running copy (exit code 10), or makes its own frame, slowly, and runs
// until a later start hands over to it (exit code 20).
TEST(DesktopChild, DISABLED_Start) {
  const HANDLE lock = platform::TakeStartLock("desktest");
  ASSERT_NE(lock, 0u);
  if (HWND frame = FindWindowA("DeskTestFrame", nullptr)) {
    platform::ReleaseStartLock(lock);
    COPYDATASTRUCT cds{DeskTag("Hand"), 0, nullptr};
    SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    std::exit(10);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the start's own work
  gDeskTool = DeskMakeTopLevel("DeskTestFrame", "Frame", DeskToolProc);
  platform::ReleaseStartLock(lock);
  SetTimer(gDeskTool, 1, 10000, nullptr);  // no hand-over within ten seconds: give up
  DeskRunLoop();
  std::exit(gDeskHandOvers == 1 ? 20 : 21);
}

// ---- This process ------------------------------------------------------------

std::vector<std::string> gDeskReplies;

LRESULT DeskHomeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (cds->dwData != DeskTag("Rply")) return 0;
    gDeskReplies.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class DesktopTest : public testing::Test {
 protected:
  DesktopTest() {
    static int serial = 0;
    name_ = "t" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    EXPECT_TRUE(platform::SetDesktopName(name_.c_str()));
    EXPECT_TRUE(platform::DesktopFolder(&folder_));
    gDeskReplies.clear();
  }
  ~DesktopTest() override {
    if (home_) DestroyWindow(home_);
    platform::SetDesktopName(nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void MakeHome() {
    home_ = DeskMakeTopLevel("DeskTestHome", "Home", DeskHomeProc);
    ASSERT_NE(home_, 0u);
  }
  // The window of another process, waited for up to ten seconds.
  static HWND WaitFor(const char* className) {
    for (int i = 0; i < 500; ++i) {
      if (HWND w = FindWindowA(className, nullptr)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  ChildProcess Start(const char* role) {
    return ChildProcess(std::string("DesktopChild.DISABLED_") + role, {{"KEMRA_DESKTOP", name_}});
  }
  LRESULT Send(HWND to, const char (&kind)[5], const std::string& data) {
    COPYDATASTRUCT cds{DeskTag(kind), static_cast<uint32_t>(data.size()), const_cast<char*>(data.data())};
    return SendMessageA(to, WM_COPYDATA, home_, reinterpret_cast<LPARAM>(&cds));
  }

  std::string name_;
  std::string folder_;
  HWND home_ = 0;
};

int32_t DeskCollect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return 1;
}

TEST_F(DesktopTest, AWindowOfAnotherProcessIsFoundAndReached) {
  MakeHome();
  ChildProcess child = Start("Tool");
  ASSERT_TRUE(child.Started());
  const HWND tool = WaitFor("DeskTestTool");
  ASSERT_NE(tool, 0u);
  EXPECT_TRUE(platform::IsRemoteWindow(tool));
  EXPECT_FALSE(platform::IsRemoteWindow(home_));

  // Found by class (any case) and exact text; the same proxy every time.
  EXPECT_EQ(FindWindowA("desktesttool", "Tool"), tool);
  EXPECT_EQ(FindWindowA(nullptr, "Tool"), tool);
  EXPECT_EQ(FindWindowA("DeskTestTool", "tool"), 0u);
  EXPECT_EQ(FindWindowA("DeskTestHome", nullptr), home_);
  std::vector<HWND> all;
  EXPECT_NE(EnumWindows(DeskCollect, reinterpret_cast<LPARAM>(&all)), 0);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), home_) << "own windows first";
  EXPECT_NE(std::find(all.begin(), all.end(), tool), all.end());

  // The proxied calls.
  EXPECT_EQ(GetPropA(tool, "KemraType"), DeskTag("bScr"));
  EXPECT_EQ(GetPropA(tool, MAKEINTATOM(GlobalAddAtomA("KemraType"))), DeskTag("bScr"));
  EXPECT_EQ(GetPropA(tool, "Nothing"), 0u);
  EXPECT_EQ(IsWindowEnabled(tool), 1);
  EXPECT_EQ(ShowWindow(tool, SW_HIDE), 1) << "it was shown";
  EXPECT_EQ(ShowWindow(tool, SW_SHOWNORMAL), 0) << "it was hidden";
  EXPECT_NE(UpdateWindow(tool), 0);
  EXPECT_EQ(SetForegroundWindow(tool), 1);
  EXPECT_EQ(Send(tool, "Stat", ""), 1);
  ASSERT_EQ(gDeskReplies.size(), 1u) << "the reply arrived during the send";
  EXPECT_EQ(gDeskReplies[0], "fg=1 visible=1");

  // WM_COPYDATA carries exactly cbData bytes, up to 1 MiB, and the
  // receiver's reply comes back during the call.
  std::string large(platform::kDesktopMaxData, 0);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 1);
  struct Case {
    std::string data;
    LRESULT result;
  };
  const Case cases[] = {
      {"", 77},
      {std::string("a\0b=c", 5), 1005},
      {"C:\\work\\x.bld", 1013},
      {large, 1000 + static_cast<LRESULT>(large.size())},
  };
  for (const Case& c : cases) {
    gDeskReplies.clear();
    EXPECT_EQ(Send(tool, "Echo", c.data), c.result) << c.data.size();
    if (c.data.empty()) continue;
    ASSERT_EQ(gDeskReplies.size(), 1u) << c.data.size();
    EXPECT_TRUE(gDeskReplies[0] == c.data) << c.data.size();
  }
  gDeskReplies.clear();
  EXPECT_EQ(Send(tool, "Echo", large + "x"), 0) << "more than 1 MiB is not sent";
  EXPECT_TRUE(gDeskReplies.empty());

  // A calls that are not proxied see no window.
  EXPECT_EQ(PostMessageA(tool, WM_USER, 0, 0), 0);
  EXPECT_EQ(SendMessageA(tool, WM_USER, 0, 0), 0);

  EXPECT_EQ(Send(tool, "Quit", ""), 1);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(FindWindowA("DeskTestTool", nullptr), 0u);
}

TEST_F(DesktopTest, MalformedMessagesAreDroppedAndTheSocketServesOn) {
  ChildProcess child = Start("Tool");
  const HWND tool = WaitFor("DeskTestTool");
  ASSERT_NE(tool, 0u);
  std::vector<std::string> sockets;
  for (const auto& e : fs::directory_iterator(folder_)) sockets.push_back(e.path());
  ASSERT_EQ(sockets.size(), 1u);

  // Each is answered by the connection's end, nothing else.
  const std::vector<std::vector<uint8_t>> messages = {
      {'K', 'D', 'S', 'K', 1, 0, 0, 0, 0, 0, 0x20, 0},     // a body of 2 MiB
      {'X', 'D', 'S', 'K', 1, 0, 0, 0, 0, 0, 0, 0},        // no mark
      {'K', 'D', 'S', 'K', 99, 0, 0, 0, 0, 0, 0, 0},       // an unknown kind
      {'K', 'D', 'S', 'K', 2, 0, 0, 0, 2, 0, 0, 0, 1, 2},  // a body shorter than its fields
      {'K', 'D', 'S', 'K', 1, 0, 0, 0, 1, 0, 0, 0, 0},     // a list request with a body
  };
  for (const auto& m : messages) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, sockets[0].c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(send(fd, m.data(), m.size(), MSG_NOSIGNAL), static_cast<ssize_t>(m.size()));
    char answer;
    EXPECT_EQ(recv(fd, &answer, 1, 0), 0);
    close(fd);
  }
  EXPECT_EQ(GetPropA(tool, "KemraType"), DeskTag("bScr"));
  MakeHome();
  EXPECT_EQ(Send(tool, "Quit", ""), 1);
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(DesktopTest, ADeadPeerEndsTheWaitAndItsSocketIsRemoved) {
  MakeHome();
  // A socket left by a process that never listened again.
  const std::string stale = folder_ + "/4000001.sock";
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
  }
  ChildProcess child = Start("Tool");
  const HWND tool = WaitFor("DeskTestTool");
  ASSERT_NE(tool, 0u);
  EXPECT_FALSE(fs::exists(stale));

  // The receiver ends while it handles the message: the sender's wait ends with 0.
  EXPECT_EQ(Send(tool, "Die!", ""), 0);
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_EQ(IsWindowEnabled(tool), 0);
  EXPECT_EQ(FindWindowA("DeskTestTool", nullptr), 0u);
  size_t left = 0;
  for (const auto& e : fs::directory_iterator(folder_)) left += e.path().extension() == ".sock";
  EXPECT_EQ(left, 1u) << "only this process's socket is left";
}

TEST_F(DesktopTest, RefusedNamesAndFolders) {
  for (const char* name : {"", ".", "..", "a/b", "../up", "sp ace",
                           "x123456789x123456789x123456789x123456789x123456789x123456789xxxxx"})
    EXPECT_FALSE(platform::SetDesktopName(name)) << name;
  EXPECT_TRUE(platform::SetDesktopName("Ok-1.x_"));

  struct Case {
    fs::perms mode;
    uid_t owner;
  };
  const Case cases[] = {
      {fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, getuid()},  // others may enter
      {fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, getuid()},
      {fs::perms::owner_all, 65534},  // another user's
  };
  const fs::path root = fs::path(folder_) / "refused";
  for (const Case& c : cases) {
    fs::create_directories(root);
    fs::permissions(root, c.mode);
    if (c.owner != getuid() && chown(root.c_str(), c.owner, c.owner) != 0) continue;  // not root: skip
    platform::SetDesktopFolder(root.c_str());
    std::string out;
    EXPECT_FALSE(platform::DesktopFolder(&out));
    EXPECT_FALSE(platform::PublishDesktopWindows());
    const HWND w = DeskMakeTopLevel("DeskTestHome", "Home", DeskHomeProc);
    EXPECT_EQ(FindWindowA("DeskTestHome", nullptr), w) << "its own windows still";
    DestroyWindow(w);
    EXPECT_TRUE(fs::is_empty(root));
    platform::SetDesktopFolder(nullptr);
    fs::remove_all(root);
  }
}

TEST_F(DesktopTest, TwoStartsAtOnceHaveOneOwner) {
  ChildProcess first = Start("Start");
  ChildProcess second = Start("Start");
  ASSERT_TRUE(first.Started() && second.Started());
  std::vector<int> codes = {first.Wait(), second.Wait()};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{10, 20})) << "one handed over to the other";
}

}  // namespace
