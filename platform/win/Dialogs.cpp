// Modal dialogs: the template reader, the dialog and item windows, the
// modal loop that a test's answers drive, and the record of what was shown.
#include "platform/win/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"

namespace platform {
namespace {

constexpr const char* kDialogClass = "KemraDialog";
constexpr const char* kItemClass = "KemraDialogItem";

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

// A message for the dialog window goes to the dialog's procedure.
LRESULT DialogWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    auto it = DialogStore().open.find(window);
    if (it != DialogStore().open.end()) proc = it->second.proc;
  }
  const LRESULT result = proc ? proc(window, message, wParam, lParam) : 0;
  // The window's text and font stay the window system's to keep when the
  // procedure leaves them.
  const bool kept = message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH ||
                    message == WM_SETFONT || message == WM_GETFONT;
  return !result && kept ? DefWindowProcA(window, message, wParam, lParam) : result;
}

void RegisterDialogClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DialogWindowProc;
    c.lpszClassName = kDialogClass;
    RegisterClassA(&c);
    c.lpszClassName = kItemClass;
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
    std::string className;
    item.classAtom = r.NameOrOrdinal(&className);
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

constexpr uint32_t kButtonKindMask = 0xF;
constexpr uint32_t kAutoCheckBox = 0x3;
constexpr uint32_t kAutoRadioButton = 0x9;

bool IsRadio(const ItemState& item) {
  return item.shown.classAtom == 0x80 && (item.shown.style & kButtonKindMask) == kAutoRadioButton;
}

// A user's click on an item: nothing for a disabled one; an auto check box
// toggles, an auto radio button checks itself alone in its run; then the
// procedure hears of it.
void ClickDialogItem(HWND dialog, DLGPROC proc, int32_t id) {
  {
    std::lock_guard<std::mutex> g(DialogStore().lock);
    DialogState* s = FindDialog(DialogStore(), dialog);
    ItemState* item = FindDialogItem(s, id);
    if (!item || !IsWindowEnabled(item->window)) return;
    if (item->shown.classAtom == 0x80 && (item->shown.style & kButtonKindMask) == kAutoCheckBox)
      item->shown.checked = item->shown.checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (IsRadio(*item)) {
      const size_t at = static_cast<size_t>(item - s->items.data());
      size_t first = at, last = at;
      while (first > 0 && IsRadio(s->items[first - 1])) --first;
      while (last + 1 < s->items.size() && IsRadio(s->items[last + 1])) ++last;
      for (size_t i = first; i <= last; ++i)
        s->items[i].shown.checked = i == at ? BST_CHECKED : BST_UNCHECKED;
    }
  }
  HWND window = GetDlgItem(dialog, id);
  proc(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)) | (BN_CLICKED << 16),
       static_cast<LPARAM>(window));
}

// Presses an item: the procedure hears WM_COMMAND with BN_CLICKED.
void PressDialogItem(HWND dialog, DLGPROC proc, int32_t id) {
  HWND item = GetDlgItem(dialog, id);
  proc(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<uint16_t>(id)) | (BN_CLICKED << 16),
       static_cast<LPARAM>(item));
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
  // A top-level window (placed in screen coordinates) that knows its owner.
  HWND dialog = CreateWindowExA(0, kDialogClass, shown.caption.c_str(), shown.style & ~WS_CHILD, shown.x,
                                shown.y, shown.cx, shown.cy, owner, 0, module, nullptr);
  if (dialog == 0) return -1;
  DialogState state;
  state.proc = proc;
  state.owner = owner;
  for (const DialogItemShown& item : shown.items) {
    ItemState s;
    s.shown = item;
    s.text = item.text;
    s.window = CreateWindowExA(0, kItemClass, item.text.c_str(), item.style | WS_CHILD, item.x, item.y, item.cx,
                               item.cy,
                               dialog, static_cast<uint32_t>(item.id), module, nullptr);
    state.items.push_back(s);
  }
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
      record.items[i].checked = s->items[i].shown.checked;
      record.items[i].endText = s->items[i].text;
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
  platform::ItemState* item = platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  return item ? item->window : 0;
}

uint32_t IsDlgButtonChecked(HWND dialog, int32_t id) {
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item = platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  return item && item->shown.classAtom == 0x80 ? item->shown.checked : BST_UNCHECKED;
}

int32_t CheckDlgButton(HWND dialog, int32_t id, uint32_t check) {
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item = platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  if (!item || item->shown.classAtom != 0x80) return 0;
  item->shown.checked = check;
  return 1;
}

int32_t SetDlgItemTextA(HWND dialog, int32_t id, const char* text) {
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item =
      platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  if (!item) return 0;
  item->text = text ? text : "";
  return 1;
}

uint32_t GetDlgItemTextA(HWND dialog, int32_t id, char* out, int32_t size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  std::lock_guard<std::mutex> g(platform::DialogStore().lock);
  platform::ItemState* item =
      platform::FindDialogItem(platform::FindDialog(platform::DialogStore(), dialog), id);
  if (!item) return 0;
  const size_t n = std::min(item->text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, item->text.data(), n);
  out[n] = 0;
  return static_cast<uint32_t>(n);
}
