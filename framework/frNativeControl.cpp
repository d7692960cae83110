// The native controls' shared part and the common-control class flags.
#include "framework/frNativeControl.h"

#include <cstring>
#include <vector>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "framework/frText.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

frNativeControl::frNativeControl(frLink* parent, const frRect& bounds, const frRect& nativeRect,
                                 const CHAR* className, UINT32 style)
    : frWidget(parent) {
  if (osWinSvcFull* svc = osWinSvcLive()) {
    INT32 rect[4];
    frRectToInts(nativeRect, rect);
    svc->Ops()->CreateChildControl(svc, this, parentWindow, rect, "", className, style);
  }
  SetBounds(bounds);
}

// Windows destroys child windows together with their parent, so the handle may already be dead;
// IsWindow is asked first. This runs before the frWidget destructor, while platformWindow can
// still be read.
frNativeControl::~frNativeControl() {
  const HWND window = NativeWindow();
  if (window && IsWindow(window)) DestroyWindow(window);
}

HWND frNativeControl::NativeWindow() {
  osPlatformWindow* record = platformWindow;
  return record ? record->window : 0;
}

LRESULT frNativeControl::SendNative(UINT32 message, WPARAM wParam, LPARAM lParam, LRESULT none) {
  const HWND window = NativeWindow();
  return window ? SendMessageA(window, message, wParam, lParam) : none;
}

// The event's first word is compared with the window handle and the second must be nonzero, so an
// event without a native message is refused.
BOOL frNativeControl::IsOwnMessage(const frEvent* event) {
  const HWND window = NativeWindow();
  return event && window && event->osEvent[1] != 0 && event->osEvent[0] == static_cast<UINT32>(window);
}

void frNativeControl::CallNativeProc(const frEvent* event) { frPassNativeMessage(this, event); }

BOOL frNativeControl::OfferDialogKey(frEvent* event) {
  if (event->type != frKEY) return FALSE;
  if (event->value != K_TAB && event->value != K_RETURN && event->value != K_ESCAPE) return FALSE;
  // The qualified call goes straight to the base handler and not to a derived override, so an
  // override can call this method without re-entering itself.
  return frWidget::HandleEvent(event) != 0;
}

namespace {
UINT32 g_commonControlsAsked = 0;  // the ICC_ bits asked for so far
}  // namespace

// A mix of old and new bits counts as new: after a call with 1, a call with 3 gives TRUE and a
// later 1, 2 or 3 gives FALSE. The bits are recorded before the caller makes its request, so FALSE
// means asked for, not loaded.
BOOL frCommonControlsFirstUse(UINT32 classes) {
  if ((g_commonControlsAsked & classes) == classes) return FALSE;
  g_commonControlsAsked |= classes;
  return TRUE;
}

// The native text messages take no buffer size, so the length is asked first and decides whether
// the caller's buffer can be written directly. With size 10, a length of 9 fits with its NUL; a
// length of 10 goes through a temporary copy.
void frNativeControl::ReadEntryText(UINT32 lengthMessage, UINT32 textMessage, INT32 index, CHAR* buffer,
                                    INT32 size) {
  if (!buffer || size <= 0) return;
  buffer[0] = 0;
  const LRESULT length = SendNative(lengthMessage, static_cast<WPARAM>(index), 0);
  // Covers a missing window, a bad index and an empty entry alike; the buffer is already an empty
  // string.
  if (length <= 0) return;
  if (length < size) {
    const LRESULT got = SendNative(textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    buffer[got > 0 && got < size ? got : (got <= 0 ? 0 : size - 1)] = 0;
    return;
  }
  // Longer than the buffer: read it whole, then cut.
  std::vector<CHAR> whole(static_cast<size_t>(length) + 1, 0);
  SendNative(textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(whole.data()));
  std::memcpy(buffer, whole.data(), static_cast<size_t>(size) - 1);
  buffer[size - 1] = 0;
}

INT32 frNativeControl::FindEntryExact(UINT32 findMessage, UINT32 lengthMessage, UINT32 textMessage,
                                      const CHAR* text) {
  if (!text) return -1;
  const size_t length = std::strlen(text);
  // Sized for the wanted text alone; an entry is read into it only after its length has proved
  // equal.
  std::vector<CHAR> entry(length + 1, 0);
  // Starting after -1 makes the native search begin at the first entry.
  LRESULT from = -1;
  for (;;) {
    const LRESULT at = SendNative(findMessage, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text));
    // The native search wraps at the end of the list, so an index that does not rise means all
    // candidates were seen. Searching "ABC" in "abc", "ABC" rejects 0, then accepts 1; without
    // this test a list holding only "abc" would loop forever.
    if (at < 0 || at <= from) return -1;  // none, or the search came round again
    if (SendNative(lengthMessage, static_cast<WPARAM>(at), 0) == static_cast<LRESULT>(length)) {
      SendNative(textMessage, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry.data()));
      if (std::memcmp(entry.data(), text, length) == 0) return static_cast<INT32>(at);
    }
    from = at;
  }
}

// The data goes to the index the control answers, which can differ from the requested one, as in a
// sorted list. The different negative error codes all become -1.
INT32 frNativeControl::AddEntry(UINT32 message, INT32 index, const CHAR* text, UINT32 dataMessage,
                                UINT32 data) {
  const auto at = static_cast<INT32>(
      SendNative(message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text ? text : "")));
  if (at < 0) return -1;
  SendNative(dataMessage, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
  return at;
}

// An entry whose data is 0 and a failed query give the same answer, so callers cannot tell them
// apart.
UINT32 frNativeControl::EntryData(UINT32 dataMessage, INT32 index) {
  const LRESULT data = SendNative(dataMessage, static_cast<WPARAM>(index), 0);
  return data == -1 ? 0 : static_cast<UINT32>(data);
}

BOOL frNativeControl::IsListInput(INT32 type) {
  return type == frKEY || type == frCLICK || type == frUNCLICK || type == frDRAG || type == frROLLOVER;
}
