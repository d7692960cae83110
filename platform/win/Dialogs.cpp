// Modal dialogs: the template reader, the dialog and item windows, the
// modal loop that a test's answers drive, and the record of what was shown.
#include "platform/win/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/Presenter.h"
#include "platform/win/Buttons.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/DialogKeys.h"
#include "platform/win/EditControl.h"
#include "platform/win/Gdi.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"

namespace platform {
namespace {

constexpr const char* kDialogClass = kTemplateDialogClass;
constexpr const char* kItemClass = "KemraTemplateDialogItem";

struct ItemState {
  DialogItemShown shown;
  HWND window = 0;
  std::string text;  // the current text
};

struct DialogState {
  DLGPROC proc = nullptr;
  HWND owner = 0;
  size_t record = 0;  // index into the shown list
  std::vector<ItemState> items;
  bool ended = false;
  intptr_t result = 0;
  bool modeless = false;  // CreateDialogIndirectParamA's: not in the shown list
};

struct DialogRegistry {
  std::mutex lock;
  std::map<HWND, DialogState> open;
  std::deque<DialogAnswer> answers;
  std::vector<DialogShown> shown;
};

DialogRegistry& DialogStore() {
  static DialogRegistry* d = new DialogRegistry;  // kept for dialogs that end at exit
  return *d;
}

DialogRegistry& DialogStore();

// A message for the dialog window goes to the dialog's procedure, and what
// that leaves to the dialog's default procedure (its frame and face drawn,
// the close box cancelling).
LRESULT DialogWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    auto it = DialogStore().open.find(window);
    if (it != DialogStore().open.end()) proc = it->second.proc;
  }
  const LRESULT result = proc ? proc(window, message, wParam, lParam) : 0;
  // A modeless dialog ends with its window.
  if (message == WM_NCDESTROY) {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    auto it = DialogStore().open.find(window);
    if (it != DialogStore().open.end() && it->second.modeless) DialogStore().open.erase(it);
  }
  if (result) return result;
  if (proc) return DefDlgProcA(window, message, wParam, lParam);
  // An item's text and font stay the window system's to keep.
  const bool kept = message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH ||
                    message == WM_SETFONT || message == WM_GETFONT;
  return kept ? DefWindowProcA(window, message, wParam, lParam) : 0;
}

void RegisterDialogClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DialogWindowProc;
    c.lpszClassName = kItemClass;
    RegisterClassA(&c);
    // The dialog's extra words hold no procedure of DefDlgProcA's: the
    // dialog's own is called before it.
    c.lpszClassName = kDialogClass;
    c.cbWndExtra = DLGWINDOWEXTRA;
    c.hbrBackground = static_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&c);
  });
}

// Reads the template's little-endian fields, never past its end.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* bytes, uint32_t size) : p_(bytes), size_(size) {}
  bool ok() const { return ok_; }
  uint16_t U16() {
    if (at_ + 2 > size_) {
      ok_ = false;
      return 0;
    }
    uint16_t v = static_cast<uint16_t>(p_[at_] | p_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  // A zero-terminated UTF-16 text, each unit above 255 as '?'.
  std::string Text() {
    std::string out;
    for (uint16_t c = U16(); ok_ && c != 0; c = U16()) out += c < 256 ? static_cast<char>(c) : '?';
    return out;
  }
  // A name or ordinal: 0xFFFF and an ordinal, or a text (answers 0).
  uint16_t NameOrOrdinal(std::string* text) {
    uint16_t first = U16();
    if (first == 0xFFFF) return U16();
    if (first == 0) return 0;
    at_ -= 2;
    *text = Text();
    return 0;
  }
  void Align4() { at_ = (at_ + 3) & ~3u; }
  void Skip(uint32_t bytes) {
    if (at_ + bytes > size_) ok_ = false;
    at_ += bytes;
  }

 private:
  const uint8_t* p_;
  uint32_t size_;
  uint32_t at_ = 0;
  bool ok_ = true;
};

bool ParseDialogTemplate(const uint8_t* bytes, uint32_t size, DialogShown* out) {
  TemplateReader r(bytes, size);
  out->style = r.U32();
  r.U32();  // extended style
  uint16_t count = r.U16();
  out->x = static_cast<int16_t>(r.U16());
  out->y = static_cast<int16_t>(r.U16());
  out->cx = static_cast<int16_t>(r.U16());
  out->cy = static_cast<int16_t>(r.U16());
  std::string ignored;
  r.NameOrOrdinal(&ignored);  // menu
  r.NameOrOrdinal(&ignored);  // class
  out->caption = r.Text();
  if (out->style & DS_SETFONT) {
    out->fontPoints = r.U16();
    out->fontFace = r.Text();
  }
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    r.Align4();
    DialogItemShown item{};
    item.enabled = true;
    item.style = r.U32();
    r.U32();
    item.x = static_cast<int16_t>(r.U16());
    item.y = static_cast<int16_t>(r.U16());
    item.cx = static_cast<int16_t>(r.U16());
    item.cy = static_cast<int16_t>(r.U16());
    item.id = r.U16();
    item.classAtom = r.NameOrOrdinal(&item.className);
    r.NameOrOrdinal(&item.text);
    r.Skip(r.U16());
    out->items.push_back(item);
  }
  return r.ok();
}

DialogState* FindDialog(DialogRegistry& d, HWND dialog) {
  auto it = d.open.find(dialog);
  return it == d.open.end() ? nullptr : &it->second;
}

ItemState* FindDialogItem(DialogState* s, int32_t id) {
  if (!s) return nullptr;
  for (ItemState& item : s->items)
    if (item.shown.id == id) return &item;
  return nullptr;
}

bool DialogEnded(HWND dialog) {
  std::lock_guard<std::mutex> g(DialogStore().lock);
  DialogState* s = FindDialog(DialogStore(), dialog);
  return !s || s->ended;
}

constexpr uint16_t kButtonAtom = 0x80;
constexpr uint16_t kEditAtom = 0x81;
constexpr uint16_t kStaticAtom = 0x82;
constexpr uint16_t kListBoxAtom = 0x83;
constexpr uint16_t kScrollBarAtom = 0x84;
constexpr uint16_t kComboBoxAtom = 0x85;

// Pixels per dialog unit: a quarter of the font's average character width
// across, an eighth of its height down (as base units over 4 and 8).
struct DialogScale {
  int32_t baseWidth = 4, baseHeight = 8;  // one pixel per unit: the layout a test's dialog keeps
  int16_t X(int32_t units) const { return static_cast<int16_t>(units * baseWidth / 4); }
  int16_t Y(int32_t units) const { return static_cast<int16_t>(units * baseHeight / 8); }
};

// The base units of the window system's font, as a person sees the dialog.
DialogScale ScreenDialogScale() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  DialogScale scale;
  HDC screen = GetDC(0);
  SIZE size{};
  if (GetTextExtentPoint32A(screen, kLetters, 52, &size) && size.cx > 0 && size.cy > 0) {
    scale.baseWidth = (size.cx / 26 + 1) / 2;
    scale.baseHeight = size.cy;
  }
  ReleaseDC(0, screen);
  return scale;
}

bool IsRadio(const DialogItemShown& item) {
  return item.classAtom == kButtonAtom && (item.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

// The window class of an item: the system's button, edit, static, list box,
// scroll bar and combo box controls, a named class that is registered (a
// common control the program asked for), the dialog's own item class for
// the others.
const char* ItemClassOf(const DialogItemShown& item) {
  if (item.classAtom == kButtonAtom) return "BUTTON";
  if (item.classAtom == kEditAtom) return "EDIT";
  if (item.classAtom == kStaticAtom) return "STATIC";
  if (item.classAtom == kListBoxAtom) return "LISTBOX";
  if (item.classAtom == kScrollBarAtom) return "SCROLLBAR";
  if (item.classAtom == kComboBoxAtom) return "COMBOBOX";
  WNDCLASSA registered{};
  if (!item.className.empty() && GetClassInfoA(0, item.className.c_str(), &registered))
    return item.className.c_str();
  return kItemClass;
}

// A user's click on an item: a button clicks itself (nothing when
// disabled; an auto check box toggles, an auto radio button checks itself
// alone in its group) and tells the dialog, whose procedure hears of it;
// another item is only reported, when enabled.
void ClickDialogItem(HWND dialog, DLGPROC proc, int32_t id) {
  HWND window = 0;
  bool button = false;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    ItemState* item = FindDialogItem(FindDialog(DialogStore(), dialog), id);
    if (!item) return;
    window = item->window;
    button = item->shown.classAtom == kButtonAtom;
  }
  if (button) {
    SendMessageA(window, BM_CLICK, 0, 0);
    return;
  }
  if (!IsWindowEnabled(window)) return;
  proc(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)) | (BN_CLICKED << 16),
       static_cast<LPARAM>(window));
}

// Presses an item: the procedure hears WM_COMMAND with BN_CLICKED.
void PressDialogItem(HWND dialog, DLGPROC proc, int32_t id) {
  HWND item = GetDlgItem(dialog, id);
  proc(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)) | (BN_CLICKED << 16),
       static_cast<LPARAM>(item));
}

// One child window per item of the template.
void MakeDialogItems(const DialogShown& shown, HWND dialog, HMODULE module, const DialogScale& scale,
                     DialogState* state) {
  for (size_t i = 0; i < shown.items.size(); ++i) {
    const DialogItemShown& item = shown.items[i];
    ItemState s;
    s.shown = item;
    s.text = item.text;
    // A run of consecutive auto radio buttons is one group: it starts a
    // group, and so does the item after it.
    const bool afterRadio = i > 0 && IsRadio(shown.items[i - 1]);
    const uint32_t group = IsRadio(item) != afterRadio ? WS_GROUP : 0;
    s.window = CreateWindowExA(0, ItemClassOf(item), item.text.c_str(), item.style | WS_CHILD | group,
                               scale.X(item.x), scale.Y(item.y), scale.X(item.cx), scale.Y(item.cy), dialog,
                               static_cast<uint32_t>(item.id), module, nullptr);
    state->items.push_back(s);
  }
}

// An item's current text: what a person typed into an edit, else the text
// the item was given.
std::string DialogItemText(const ItemState& item) {
  if (item.shown.classAtom != kEditAtom || !item.window) return item.text;
  std::string text(static_cast<size_t>(GetWindowTextLengthA(item.window)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(item.window, text.data(), static_cast<int32_t>(text.size()))));
  return text;
}

bool AnswerQueued(int32_t templateId) {
  std::lock_guard<std::mutex> g(DialogStore().lock);
  for (const DialogAnswer& a : DialogStore().answers)
    if (a.templateId == templateId) return true;
  return false;
}

// The dialog's frame for a person: its client area the template's size in
// pixels, centred on the owner (on the screen's corner without one).
RECT PersonDialogFrame(const DialogShown& shown, HWND owner, const DialogScale& scale) {
  RECT frame{0, 0, scale.X(shown.cx), scale.Y(shown.cy)};
  AdjustWindowRectEx(&frame, shown.style & ~WS_CHILD, 0, 0);
  const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT around{40, 40, 40 + width, 40 + height};
  if (owner) GetWindowRect(owner, &around);
  const int32_t left = std::max(0, (around.left + around.right - width) / 2);
  const int32_t top = std::max(0, (around.top + around.bottom - height) / 2);
  return RECT{left, top, left + width, top + height};
}

// A person answers: the dialog shown with the focus on its first tab stop,
// the owner waiting disabled until the dialog ends or a quit comes.
void WaitForPerson(HWND dialog, HWND owner, const std::vector<ItemState>& items) {
  ShowWindow(dialog, SW_SHOW);
  const HWND focusBefore = GetFocus();
  for (const ItemState& item : items)
    if (item.window && (GetWindowLongA(item.window, GWL_STYLE) & WS_TABSTOP) &&
        IsWindowVisible(item.window) && IsWindowEnabled(item.window)) {
      SetFocus(item.window);
      if (item.shown.classAtom == kEditAtom) SendMessageA(item.window, EM_SETSEL, 0, -1);
      break;
    }
  WaitForPersonAtDialog(dialog, owner, [dialog] { return DialogEnded(dialog); });
  if (focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
}

}  // namespace

void QueueDialogAnswer(const DialogAnswer& answer) {
  std::lock_guard<std::mutex> g(DialogStore().lock);
  DialogStore().answers.push_back(answer);
}

const std::vector<DialogShown>& DialogsShown() { return DialogStore().shown; }

void ClearDialogs() {
  std::lock_guard<std::mutex> g(DialogStore().lock);
  DialogStore().answers.clear();
  DialogStore().shown.clear();
}

}  // namespace platform

intptr_t DialogBoxParamA(HMODULE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
  using namespace platform;
  HMODULE module = ResolveModule(instance, __builtin_return_address(0));
  HRSRC found = FindResourceA(module, templateName, MAKEINTRESOURCEA(RT_DIALOG_ID));
  const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
  DialogShown shown{};
  shown.templateId =
      IS_INTRESOURCE(templateName) ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(templateName)) : 0;
  shown.owner = owner;
  shown.param = param;
  if (!bytes || !proc ||
      !ParseDialogTemplate(static_cast<const uint8_t*>(bytes), SizeofResource(module, found), &shown))
    return -1;
  RegisterDialogClasses();
  // With nobody to answer but a person at the presenter, the dialog waits
  // for them, laid out as they would read it; a test's dialog keeps its
  // template's numbers.
  const bool person = PresenterRunning() && !AnswerQueued(shown.templateId);
  const DialogScale scale = person ? ScreenDialogScale() : DialogScale{};
  RECT frame{shown.x, shown.y, shown.x + shown.cx, shown.y + shown.cy};
  if (person) frame = PersonDialogFrame(shown, owner, scale);
  // A top-level window (placed in screen coordinates) that knows its owner.
  HWND dialog =
      CreateWindowExA(0, kDialogClass, shown.caption.c_str(), shown.style & ~WS_CHILD, frame.left, frame.top,
                      frame.right - frame.left, frame.bottom - frame.top, owner, 0, module, nullptr);
  if (dialog == 0) return -1;
  DialogState state;
  state.proc = proc;
  state.owner = owner;
  MakeDialogItems(shown, dialog, module, scale, &state);
  HWND first = state.items.empty() ? 0 : state.items[0].window;
  bool answered = false;
  DialogAnswer answer{};
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    state.record = DialogStore().shown.size();
    DialogStore().shown.push_back(shown);
    DialogStore().open[dialog] = std::move(state);
    for (auto it = DialogStore().answers.begin(); it != DialogStore().answers.end(); ++it)
      if (it->templateId == shown.templateId) {
        answer = *it;
        answered = true;
        DialogStore().answers.erase(it);
        break;
      }
  }
  proc(dialog, WM_INITDIALOG, static_cast<WPARAM>(first), param);
  // The modal loop: the answer's clicks, else Escape; a procedure that
  // ends nothing is cancelled, so no test waits for ever.
  if (answered && answer.whileOpen && !DialogEnded(dialog)) answer.whileOpen(dialog);
  if (!DialogEnded(dialog) && answered) {
    for (const auto& [id, check] : answer.checks) CheckDlgButton(dialog, id, check);
    for (const auto& [id, text] : answer.texts) SetDlgItemTextA(dialog, id, text.c_str());
    for (int32_t id : answer.clicks)
      if (!DialogEnded(dialog)) ClickDialogItem(dialog, proc, id);
    if (!DialogEnded(dialog)) PressDialogItem(dialog, proc, answer.button);
  } else if (!DialogEnded(dialog) && person) {
    std::vector<ItemState> items;
    {
      std::lock_guard<std::mutex> g(DialogStore().lock);
      items = DialogStore().open[dialog].items;
    }
    WaitForPerson(dialog, owner, items);
  }
  if (!DialogEnded(dialog)) PressDialogItem(dialog, proc, IDCANCEL);
  intptr_t result = IDCANCEL;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    DialogState* s = FindDialog(DialogStore(), dialog);
    if (s->ended) result = s->result;
    DialogShown& record = DialogStore().shown[s->record];
    record.result = result;
    GetWindowRect(dialog, &record.frame);
    for (size_t i = 0; i < s->items.size() && i < record.items.size(); ++i) {
      record.items[i].checked =
          s->items[i].shown.classAtom == kButtonAtom
              ? static_cast<uint32_t>(SendMessageA(s->items[i].window, BM_GETCHECK, 0, 0))
              : BST_UNCHECKED;
      record.items[i].endText = DialogItemText(s->items[i]);
      record.items[i].enabled = IsWindowEnabled(s->items[i].window) != 0;
    }
  }
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    for (const ItemState& item : DialogStore().open[dialog].items) windows.push_back(item.window);
    DialogStore().open.erase(dialog);
  }
  for (HWND w : windows)
    if (w) DestroyWindow(w);
  DestroyWindow(dialog);
  return result;
}

HWND CreateDialogIndirectParamA(HMODULE instance, const void* bytes, uint32_t size, HWND parent, DLGPROC proc,
                                LPARAM param) {
  using namespace platform;
  HMODULE module = ResolveModule(instance, __builtin_return_address(0));
  DialogShown shown{};
  if (!bytes || !proc || !ParseDialogTemplate(static_cast<const uint8_t*>(bytes), size, &shown)) return 0;
  RegisterDialogClasses();
  HWND dialog = CreateWindowExA(0, kDialogClass, shown.caption.c_str(), shown.style, shown.x, shown.y,
                                shown.cx, shown.cy, parent, 0, module, nullptr);
  if (dialog == 0) return 0;
  DialogState state;
  state.proc = proc;
  state.owner = parent;
  state.modeless = true;
  MakeDialogItems(shown, dialog, module, DialogScale{}, &state);
  HWND first = state.items.empty() ? 0 : state.items[0].window;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    DialogStore().open[dialog] = std::move(state);
  }
  proc(dialog, WM_INITDIALOG, static_cast<WPARAM>(first), param);
  return dialog;
}

int32_t EndDialog(HWND dialog, intptr_t result) {
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::DialogState* s = platform::FindDialog(platform::DialogStore(), dialog);
  if (!s) return 0;
  s->ended = true;
  s->result = result;
  return 1;
}

HWND GetDlgItem(HWND dialog, int32_t id) {
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item =
      platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  return item ? item->window : 0;
}

namespace platform {
namespace {

// The button item's window, 0 for none or another kind of item.
HWND DialogButtonWindow(HWND dialog, int32_t id) {
  std::lock_guard<std::mutex> g(DialogStore().lock);
  ItemState* item = FindDialogItem(FindDialog(DialogStore(), dialog), id);
  return item && item->shown.classAtom == kButtonAtom ? item->window : 0;
}

}  // namespace
}  // namespace platform

uint32_t IsDlgButtonChecked(HWND dialog, int32_t id) {
  const HWND button = platform::DialogButtonWindow(dialog, id);
  return button ? static_cast<uint32_t>(SendMessageA(button, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

int32_t CheckDlgButton(HWND dialog, int32_t id, uint32_t check) {
  const HWND button = platform::DialogButtonWindow(dialog, id);
  if (!button) return 0;
  SendMessageA(button, BM_SETCHECK, check, 0);
  return 1;
}

int32_t SetDlgItemTextA(HWND dialog, int32_t id, const char* text) {
  HWND window = 0;
  {
    std::lock_guard<std::mutex> g(platform::DialogStore().lock);
    platform::ItemState* item =
        platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
    if (!item) return 0;
    item->text = text ? text : "";
    window = item->window;
  }
  SetWindowTextA(window, text ? text : "");  // the control shows it
  return 1;
}

uint32_t GetDlgItemTextA(HWND dialog, int32_t id, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item =
      platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  if (!item) return 0;
  const std::string text = platform::DialogItemText(*item);
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<uint32_t>(n);
}
