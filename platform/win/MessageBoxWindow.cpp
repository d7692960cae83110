// The message box a person answers (MessageBoxWindow.h): a window of the
// window system with a label per line and a row of push buttons, centred on
// its owner, and the presenter's modal wait.
#include "platform/win/MessageBoxWindow.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Buttons.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Gdi.h"
#include "platform/win/Statics.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace platform {
namespace message_box {

// Asks a question in a modal window and returns the id of the button that answered it. The text is
// measured and broken into lines first, because the window's size follows from them; then the
// window, its labels and its buttons are made and the wait begins. Clicks and close requests reach
// the window procedure, which passes them to Answer, and the wait watches the flag that Answer
// sets. Both sides share one Box on AskPerson's stack through the window's user data, so that
// pointer must be cleared before AskPerson returns.
constexpr const char* kMessageBoxClass = "KemraMessageBox";
constexpr int32_t kMargin = 16;
constexpr int32_t kLineHeight = 18;
constexpr int32_t kTextWidthMax = 560;
constexpr int32_t kTextWidthMin = 200;
constexpr int32_t kLinesMax = 40;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonGap = 8;
constexpr uint32_t kKindMask = 0xF;

// The answer counts only once ended is true. The order of buttons is their order on screen, left
// to right, and the first is the default.
struct Box {
  std::vector<int32_t> buttons;
  bool ended = false;
  int32_t answer = IDCANCEL;
};

Box* BoxOf(HWND window) { return reinterpret_cast<Box*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// A failed measurement gives 0, so LinesOf takes the text as fitting and leaves it unbroken.
int32_t BoxTextWidth(HDC dc, const std::string& text) {
  SIZE size{};
  if (!GetTextExtentPoint32A(dc, text.c_str(), static_cast<int32_t>(text.size()), &size)) return 0;
  return size.cx;
}

// The text's lines, each within the widest a line may be: broken at the
// last space that fits, else where it no longer fits.
std::vector<std::string> LinesOf(HDC dc, const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The <= lets empty text still give one empty line, and text that ends in a newline a last empty
  // one.
  while (start <= text.size() && static_cast<int32_t>(lines.size()) < kLinesMax) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string rest = text.substr(start, end - start);
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    while (BoxTextWidth(dc, rest) > kTextWidthMax && static_cast<int32_t>(lines.size()) < kLinesMax) {
      // Starts at 1 so that each pass removes at least one character, even one wider than the
      // limit; otherwise the loop would make no progress.
      size_t fits = 1;
      while (fits < rest.size() && BoxTextWidth(dc, rest.substr(0, fits + 1)) <= kTextWidthMax) ++fits;
      // The search includes the character just past the fitting part. With "abcde fgh" and fits at
      // 5, the space at 5 is found, the line is "abcde" and the space is dropped, leaving "fgh". A
      // space at 0 is not used, since it would cut an empty line.
      const size_t space = rest.rfind(' ', fits);
      const size_t cut = space != std::string::npos && space > 0 ? space : fits;
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut + (space == cut ? 1 : 0));
    }
    lines.push_back(rest);
    start = end + 1;
  }
  return lines;
}

// Only the low four bits choose the kind, so MB_YESNO | MB_ICONQUESTION (0x24) gives 4, Yes and
// No. A kind not listed gets OK alone.
std::vector<int32_t> ButtonsOf(uint32_t flags) {
  switch (flags & kKindMask) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    default:
      return {IDOK};
  }
}

const char* ButtonText(int32_t id) {
  switch (id) {
    case IDCANCEL:
      return "Cancel";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      return "OK";
  }
}

// The answer of a button's id; Cancel (Escape, the close box) answers only
// where the box has Cancel, or OK alone.
void Answer(Box& box, int32_t id) {
  if (id == IDCANCEL && std::find(box.buttons.begin(), box.buttons.end(), IDCANCEL) == box.buttons.end()) {
    if (box.buttons != std::vector<int32_t>{IDOK}) return;
    id = IDOK;
  }
  // An id that is none of the box's buttons leaves the box open.
  if (std::find(box.buttons.begin(), box.buttons.end(), id) == box.buttons.end()) return;
  box.answer = id;
  box.ended = true;
}

LRESULT MessageBoxProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  Box* box = BoxOf(window);
  // CreateWindowExA sends messages before AskPerson has stored the Box, and DestroyWindow sends
  // more after the pointer is cleared; both get default handling.
  if (!box) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      if (((wParam >> 16) & 0xFFFF) == BN_CLICKED) Answer(*box, static_cast<int32_t>(wParam & 0xFFFF));
      return 0;
    // Default handling would destroy the window here; returning 0 keeps it alive until AskPerson
    // destroys it after the wait.
    case WM_CLOSE:
      Answer(*box, IDCANCEL);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void RegisterMessageBoxClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = MessageBoxProc;
    c.lpszClassName = kMessageBoxClass;
    c.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&c);
  });
}

int32_t AskPerson(HWND owner, const char* text, const char* caption, uint32_t flags) {
  RegisterMessageBoxClass();
  Box box;
  box.buttons = ButtonsOf(flags);
  HDC screen = GetDC(0);
  const std::vector<std::string> lines = LinesOf(screen, text ? text : "");
  int32_t textWidth = kTextWidthMin;
  for (const std::string& line : lines) textWidth = std::max(textWidth, BoxTextWidth(screen, line));
  ReleaseDC(0, screen);
  const auto buttonCount = static_cast<int32_t>(box.buttons.size());
  // Three buttons take 3 * 80 + 2 * 8 = 256 pixels, which makes the client area at least 256 + 32
  // = 288 wide.
  const int32_t rowWidth = buttonCount * kButtonWidth + (buttonCount - 1) * kButtonGap;
  const int32_t clientWidth = std::max(textWidth, rowWidth) + 2 * kMargin;
  const int32_t buttonsTop = kMargin + static_cast<int32_t>(lines.size()) * kLineHeight + kMargin;
  const int32_t clientHeight = buttonsTop + kButtonHeight + kMargin;

  const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&frame, style, 0, WS_EX_DLGMODALFRAME);
  const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Without an owner this rectangle has the box's own size, so the centring below gives back its
  // corner, 40, 40.
  RECT ownerRect{40, 40, 40 + width, 40 + height};
  if (owner) GetWindowRect(owner, &ownerRect);
  const int32_t left = std::max(0, (ownerRect.left + ownerRect.right - width) / 2);
  const int32_t top = std::max(0, (ownerRect.top + ownerRect.bottom - height) / 2);
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, kMessageBoxClass, caption ? caption : "", style, left,
                                top, width, height, owner, 0, 0, nullptr);
  if (!window) return IDCANCEL;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
  for (size_t i = 0; i < lines.size(); ++i)
    CreateWindowExA(0, "STATIC", lines[i].c_str(), SS_LEFT | WS_CHILD | WS_VISIBLE, kMargin,
                    kMargin + static_cast<int32_t>(i) * kLineHeight, textWidth, kLineHeight, window, 0, 0,
                    nullptr);
  HWND first = 0;
  int32_t x = (clientWidth - rowWidth) / 2;
  for (int32_t id : box.buttons) {
    const uint32_t kind = first ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON;
    HWND button =
        CreateWindowExA(0, "BUTTON", ButtonText(id), kind | WS_TABSTOP | WS_CHILD | WS_VISIBLE, x, buttonsTop,
                        kButtonWidth, kButtonHeight, window, static_cast<uint32_t>(id), 0, nullptr);
    if (!first) first = button;
    x += kButtonWidth + kButtonGap;
  }
  const HWND focusBefore = GetFocus();
  ShowWindow(window, SW_SHOW);
  SetFocus(first);
  WaitForPersonAtDialog(window, owner, [&box] { return box.ended; });
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  // The window that had the focus may have been destroyed during the wait.
  if (focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
  return box.ended ? box.answer : IDCANCEL;
}

}  // namespace message_box

int32_t AskPersonInMessageBox(HWND owner, const char* text, const char* caption, uint32_t flags) {
  return message_box::AskPerson(owner, text, caption, flags);
}

}  // namespace platform
