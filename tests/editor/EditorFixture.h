// A line store for the component's tests: lines in a vector, the scanner
// state beside each, and a view of it in a popup window with the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/component/SourceViewMfc.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

// Keeps a document's text in memory as a vector of lines and shows it in a view that tests drive
// with injected keys. The view reaches the text through the document's virtual line calls, and a
// test compares the result through the joined text. Open must come before keys or text are
// injected, since it creates the view and gives it the focus. Injected input takes effect only
// when the message queue is drained, which the helpers do themselves.
class CLineStoreDoc : public CSourceDocMfc {
 public:
  struct Line {
    std::string text;
    uint16_t state = 0;
  };
  std::vector<Line> lines;
  CSourceLanguage* language = nullptr;

  explicit CLineStoreDoc(const std::string& text = "") {
    // The test owns the document, so the framework must not delete it when its last view goes.
    m_bAutoDelete = FALSE;
    size_t begin = 0;
    // Splits at each "\n" and leaves at least one line: "" gives one empty line, "a\n" gives "a"
    // and "".
    for (;;) {
      const size_t nl = text.find('\n', begin);
      lines.push_back({text.substr(begin, nl == std::string::npos ? std::string::npos : nl - begin)});
      if (nl == std::string::npos) break;
      begin = nl + 1;
    }
  }
  std::string All() {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i].text;
    return out;
  }
  void Grow(int32_t line) {
    if (line >= static_cast<int32_t>(lines.size())) lines.resize(static_cast<size_t>(line) + 1);
  }
  CSourceLanguage* GetLanguage() override { return language; }
  int32_t GetLineCount() override { return static_cast<int32_t>(lines.size()); }
  const char* GetLineText(int32_t line) override {
    Grow(line);
    return lines[line].text.c_str();
  }
  int32_t GetLineLength(int32_t line) override {
    Grow(line);
    return static_cast<int32_t>(lines[line].text.size());
  }
  // Unlike the reads this does not grow the store: the whole range must exist.
  void DeleteLines(int32_t first, int32_t count) override {
    lines.erase(lines.begin() + first, lines.begin() + first + count);
  }
  // An index past the end appends a single line, without filling the gap.
  void InsertLine(int32_t index) override {
    if (index >= static_cast<int32_t>(lines.size()))
      lines.emplace_back();
    else
      lines.insert(lines.begin() + index, Line{});
  }
  // Hands out a copy in the one shared buffer, so edits reach the line only through
  // ReleaseLineBuffer, and a second call before that overwrites the first.
  char* GetLineBuffer(int32_t line, int32_t minLength) override {
    Grow(line);
    buffer_ = lines[line].text;
    buffer_.resize(std::max<size_t>(buffer_.size(), static_cast<size_t>(minLength)));
    return buffer_.data();
  }
  void ReleaseLineBuffer(int32_t line, int32_t newLength) override {
    // A negative length means the text ends at the first NUL; the line's scanner state stays as it
    // was.
    lines[line].text =
        newLength < 0 ? std::string(buffer_.c_str()) : buffer_.substr(0, static_cast<size_t>(newLength));
  }
  uint16_t GetLineState(int32_t line) override {
    Grow(line);
    return lines[line].state;
  }
  void SetLineState(int32_t line, uint16_t state) override {
    Grow(line);
    lines[line].state = state;
  }

 private:
  std::string buffer_;
};

// A view of a document in a popup, focused.
class SourceViewTest : public testing::Test {
 protected:
  void Open(CLineStoreDoc& doc, int32_t width = 320, int32_t height = 120) {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "SourceViewTest";
    RegisterClassA(&c);
    parent_ = CreateWindowExA(0, "SourceViewTest", "parent", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0,
                              0, nullptr);
    view_ = new CSourceViewMfc;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    const RECT rect{0, 0, width, height};
    ASSERT_TRUE(
        view_->Create(nullptr, "", WS_CHILD | WS_VISIBLE, rect, CWnd::FromHandle(parent_), 1, &context));
    view_->SetFocus();
    Drain();
  }
  ~SourceViewTest() override {
    // The windows go first, because a class with a window still open cannot be unregistered.
    if (parent_ != 0) DestroyWindow(parent_);
    UnregisterClassA("SourceViewTest", 0);
    platform::InputReset();
    // These settings are static and would otherwise carry over into the next test.
    CSourceViewMfc::Options() = 0;
    CSourceViewMfc::Overwrite() = FALSE;
  }
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A key pressed and let go with the modifiers held around it.
  static void Key(int32_t key, bool ctrl = false, bool shift = false) {
    // Draining after each change lets the key's message be handled while the modifiers are still
    // down.
    const auto press = [](int32_t k, bool down) {
      platform::InjectKey(k, down);
      Drain();
    };
    if (shift) press(VK_SHIFT, true);
    if (ctrl) press(VK_CONTROL, true);
    press(key, true);
    press(key, false);
    if (ctrl) press(VK_CONTROL, false);
    if (shift) press(VK_SHIFT, false);
  }
  static void Type(const char* text) {
    platform::InjectText(text);
    Drain();
  }
  HWND parent_ = 0;
  CSourceViewMfc* view_ = nullptr;
};
