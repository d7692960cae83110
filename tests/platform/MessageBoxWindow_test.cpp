// The message box a person answers, driven by the dialog keys: its buttons
// by the flags' kind and the answers of Enter, Escape and Tab, the text's
// lines, and a quit during the wait. The keys are typed once the box is
// open, by the owner's procedure on a message posted before it opened.
#include "platform/win/MessageBoxWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/ControlMessages.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

namespace {

constexpr uint32_t kTypeKeys = WM_USER + 1;

struct MbScript {
  std::vector<int32_t> keys;  // negative: with Shift
  std::vector<std::string> lines;
  std::vector<std::string> buttons;
};
MbScript* gMbScript = nullptr;

std::string MbText(HWND window) {
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The box's labels and buttons as made (the last made is first in z-order).
void MbReadBox(HWND box, MbScript& script) {
  std::vector<HWND> children;
  for (HWND w = GetWindow(box, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    children.insert(children.begin(), w);
  for (HWND w : children) {
    char name[32] = "";
    GetClassNameA(w, name, sizeof name);
    (std::string(name) == "STATIC" ? script.lines : script.buttons).push_back(MbText(w));
  }
}

LRESULT MbOwnerProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message != kTypeKeys || !gMbScript) return DefWindowProcA(window, message, wParam, lParam);
  MbReadBox(GetParent(GetFocus()), *gMbScript);
  for (int32_t key : gMbScript->keys) {
    const int32_t vk = key < 0 ? -key : key;
    if (key < 0) platform::InjectKey(VK_SHIFT, true);
    platform::InjectKey(vk, true);
    platform::InjectKey(vk, false);
    if (key < 0) platform::InjectKey(VK_SHIFT, false);
  }
  return 0;
}

class MessageBoxWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = MbOwnerProc;
    c.lpszClassName = "MbOwnerClass";
    RegisterClassA(&c);
    owner = CreateWindowExA(0, "MbOwnerClass", "owner", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, 0, 0, 0,
                            nullptr);
    ShowWindow(owner, SW_SHOW);
    gMbScript = &script;
  }
  void TearDown() override {
    gMbScript = nullptr;
    DestroyWindow(owner);
    UnregisterClassA("MbOwnerClass", 0);
  }
  int32_t Ask(const char* text, uint32_t flags, std::vector<int32_t> keys) {
    script = MbScript{std::move(keys), {}, {}};
    PostMessageA(owner, kTypeKeys, 0, 0);
    return platform::AskPersonInMessageBox(owner, text, "Caption", flags);
  }

  HWND owner = 0;
  MbScript script;
};

TEST_F(MessageBoxWindowTest, TheKeysAnswerAsTheButtonsAllow) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<int32_t> keys;
    int32_t answer;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"Enter: OK", MB_OK, {VK_RETURN}, IDOK, {"OK"}},
      {"Escape: OK alone", MB_OK, {VK_ESCAPE}, IDOK, {"OK"}},
      {"Escape: Cancel", MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL, {"OK", "Cancel"}},
      {"Tab to Cancel, Enter", MB_OKCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL, {"OK", "Cancel"}},
      {"Shift+Tab round to Cancel, Enter", MB_OKCANCEL, {-VK_TAB, VK_RETURN}, IDCANCEL, {"OK", "Cancel"}},
      {"Escape does nothing without Cancel; Tab to No, Enter",
       MB_YESNO,
       {VK_ESCAPE, VK_TAB, VK_RETURN},
       IDNO,
       {"Yes", "No"}},
      {"Enter: Yes", MB_YESNOCANCEL | MB_ICONEXCLAMATION, {VK_RETURN}, IDYES, {"Yes", "No", "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Ask("Question?", c.flags, c.keys), c.answer);
    EXPECT_EQ(script.buttons, c.buttons);
    EXPECT_EQ(script.lines, std::vector<std::string>{"Question?"});
    EXPECT_TRUE(IsWindowEnabled(owner));  // disabled only while the box waits
  }
}

TEST_F(MessageBoxWindowTest, EachLineOfTheTextIsALineALongOneBrokenAtItsSpaces) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + (i < 39 ? " " : "");
  ASSERT_EQ(Ask(("First line\n" + words + "\n\nlast").c_str(), MB_OK, {VK_RETURN}), IDOK);
  ASSERT_GT(script.lines.size(), 5u);  // the long line takes more than one
  EXPECT_EQ(script.lines.front(), "First line");
  EXPECT_EQ(script.lines[script.lines.size() - 2], "");
  EXPECT_EQ(script.lines.back(), "last");
  // The long line's pieces, put together again with the spaces they broke
  // at, are the line.
  std::string joined;
  for (size_t i = 1; i + 2 < script.lines.size(); ++i) joined += (i > 1 ? " " : "") + script.lines[i];
  EXPECT_EQ(joined, words);
}

TEST_F(MessageBoxWindowTest, AQuitEndsTheWaitAndStaysForTheCallersLoop) {
  PostQuitMessage(3);
  script = MbScript{};
  EXPECT_EQ(platform::AskPersonInMessageBox(owner, "Quit?", "Caption", MB_OK), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

}  // namespace
