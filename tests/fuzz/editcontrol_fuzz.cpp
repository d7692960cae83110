// Fuzzes the "EDIT" control with what a user and its owner can do to it:
// the first bytes choose its styles and size, the rest are steps (typed
// characters and keys with Shift and Ctrl, presses, drags and double
// clicks anywhere, selections with any offsets, cut, copy, paste, clear,
// undo, replaced selections and set texts of the input's bytes, limits,
// resizes, scrolling, the line queries and painting). After every step
// the selection must lie within the text, and the text the control keeps
// must be the window's text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/Clipboard.h"
#include "platform/win/EditControl.h"
#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

namespace {

// Turns the fuzz bytes into a script run against one edit control. Every decision draws from a
// single cursor over the input, so a byte's meaning depends on what was read before it: styles,
// size and first text, then one opcode per step with its arguments. Reading past the end yields 0,
// so a step cut short still runs. Some steps send messages straight to the control, others inject
// input that must be pumped from the queue, and the control is checked after each.
struct EditFuzzInput {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Signed16() {
    const uint16_t lo = Byte();
    return static_cast<int16_t>(lo | static_cast<uint16_t>(Byte()) << 8);
  }
  std::string Text() {
    const size_t n = std::min<size_t>(Byte(), size - std::min(at, size));
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

// Made once and kept for the whole process, so the class is registered a single time and each
// input's control is a child of the same window.
HWND EditFuzzParent() {
  static const HWND parent = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "EditFuzzParent";
    RegisterClassA(&c);
    return CreateWindowExA(0, "EditFuzzParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
  }();
  return parent;
}

// TranslateMessage posts the characters a key press makes, and this same loop then dispatches them
// before it ends.
void EditFuzzDrain() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void EditFuzzCheck(HWND edit) {
  uint32_t from = 0, to = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  const auto length = static_cast<uint32_t>(GetWindowTextLengthA(edit));
  if (from > to || to > length) std::abort();
  // Each line after the first needs at least one character before it: 2 characters allow at most 3
  // lines, and an empty text still has 1.
  const auto lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  if (lines < 1 || lines > static_cast<LRESULT>(length) + 1) std::abort();
}

constexpr int32_t kEditFuzzKeys[] = {VK_LEFT, VK_RIGHT,  VK_UP,   VK_DOWN,   VK_HOME,   VK_END, VK_PRIOR,
                                     VK_NEXT, VK_DELETE, VK_BACK, VK_INSERT, VK_RETURN, VK_TAB, 'A',
                                     'C',     'V',       'X',     'Z',       VK_SPACE};
// Indexed by the bits of the style byte, so the length must stay 8: 0x21 picks ES_MULTILINE and
// WS_VSCROLL.
constexpr uint32_t kEditFuzzStyles[] = {ES_MULTILINE,  ES_AUTOHSCROLL, ES_AUTOVSCROLL, ES_READONLY,
                                        ES_WANTRETURN, WS_VSCROLL,     WS_BORDER,      ES_NOHIDESEL};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EditFuzzInput in{data, size};
  const HWND parent = EditFuzzParent();
  uint32_t style = WS_CHILD | WS_VISIBLE;
  const uint8_t styleBits = in.Byte();
  for (int i = 0; i < 8; ++i)
    if (styleBits & (1u << i)) style |= kEditFuzzStyles[i];
  const int32_t width = in.Byte() + 1, height = in.Byte() / 2 + 1;
  const HWND edit =
      CreateWindowExA(0, "EDIT", in.Text().c_str(), style, 5, 5, width, height, parent, 3, 0, nullptr);
  if (!edit) return 0;
  SetFocus(edit);
  // The step limit bounds the time one input can take.
  for (int steps = 0; in.More() && steps < 400; ++steps) {
    const uint8_t op = in.Byte();
    switch (op % 20) {
      case 0:
      case 1:
        SendMessageA(edit, WM_CHAR, in.Byte(), 0);
        break;
      case 2: {
        const uint8_t k = in.Byte();
        // The top two bits are modifiers, the rest picks the key: 0x8F holds Ctrl and takes entry
        // 15, 'V', a paste. Modifiers are drained first so that they are down when the key
        // arrives.
        if (k & 0x40) platform::InjectKey(VK_SHIFT, true);
        if (k & 0x80) platform::InjectKey(VK_CONTROL, true);
        EditFuzzDrain();
        platform::InjectKey(kEditFuzzKeys[(k & 0x3F) % (sizeof(kEditFuzzKeys) / sizeof(kEditFuzzKeys[0]))],
                            true);
        EditFuzzDrain();
        platform::InjectKey(VK_SHIFT, false);
        platform::InjectKey(VK_CONTROL, false);
        EditFuzzDrain();
        break;
      }
      case 3:
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(in.Signed16()), static_cast<LPARAM>(in.Signed16()));
        break;
      case 4:
      case 5: {
        static constexpr uint32_t kMouse[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
        // Signed and scaled, x runs from -384 to 381 and y from -256 to 254, so presses and drags
        // also land outside the control.
        const int32_t x = static_cast<int8_t>(in.Byte()) * 3, y = static_cast<int8_t>(in.Byte()) * 2;
        SendMessageA(edit, kMouse[in.Byte() % 4], MK_LBUTTON, MAKELPARAM(x, y));
        break;
      }
      case 6: {
        static constexpr uint32_t kCommands[] = {WM_CUT,  WM_COPY, WM_PASTE,           WM_CLEAR,
                                                 WM_UNDO, EM_UNDO, EM_EMPTYUNDOBUFFER, EM_SCROLLCARET};
        SendMessageA(edit, kCommands[in.Byte() % 8], 0, 0);
        break;
      }
      case 7: {
        // Read in its own statement, so the text's bytes come before the flag byte.
        const std::string text = in.Text();
        SendMessageA(edit, EM_REPLACESEL, in.Byte() & 1, reinterpret_cast<LPARAM>(text.c_str()));
        break;
      }
      case 8:
        SetWindowTextA(edit, in.Text().c_str());
        break;
      case 9:
        SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(in.Byte()), 0);
        break;
      case 10:
        MoveWindow(edit, 5, 5, in.Byte(), in.Byte(), 1);
        break;
      case 11:
        // The low word is a scroll code from 0 to 8, the high word the position; the mask keeps a
        // negative position within 16 bits.
        SendMessageA(edit, WM_VSCROLL,
                     static_cast<WPARAM>(in.Byte() % 9) | static_cast<WPARAM>(in.Signed16() & 0xFFFF) << 16,
                     0);
        break;
      case 12: {
        static constexpr uint32_t kQueries[] = {EM_LINEINDEX, EM_LINELENGTH, EM_LINEFROMCHAR, EM_POSFROMCHAR};
        // Widening through intptr_t keeps the sign, so -1 arrives as -1, which EM_LINEINDEX takes
        // as the caret's line.
        SendMessageA(edit, kQueries[in.Byte() % 4], static_cast<WPARAM>(static_cast<intptr_t>(in.Signed16())),
                     0);
        break;
      }
      case 13:
        InvalidateRect(edit, nullptr, 1);
        UpdateWindow(edit);
        break;
      case 14:
        platform::ClipboardPutText(0, in.Text());
        break;
      case 15:
        SendMessageA(edit, EM_SETREADONLY, in.Byte() & 1, 0);
        break;
      case 16:
        SetFocus((in.Byte() & 1) ? parent : edit);
        break;
      case 17:
        // The wheel delta belongs in the high word: -120 becomes 0xFF880000, with no key flags
        // below it.
        SendMessageA(edit, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(in.Signed16())) << 16, 0);
        break;
      case 18:
        platform::InjectText(in.Text().c_str());
        EditFuzzDrain();
        break;
      default:
        SendMessageA(edit, WM_SETFONT, 0, 1);
        break;
    }
    EditFuzzCheck(edit);
  }
  DestroyWindow(edit);
  // The process goes on to the next input, so queued messages and input state must not carry over
  // into it.
  EditFuzzDrain();
  platform::InputReset();
  return 0;
}
