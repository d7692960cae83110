// The MDI client class, the default frame and child procedures and the
// window keys of MDI children. Each client's children and its active child
// live in a table of this file, keyed by the client's handle; the table's
// lock is never held while a procedure runs.
#include "platform/win/Mdi.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/win/Input.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

namespace {

constexpr char kMdiClientClass[] = "MDICLIENT";
constexpr int32_t kMdiVkF4 = VK_F1 + 3;
constexpr int32_t kMdiVkF6 = VK_F1 + 5;

struct MdiClientState {
  HANDLE windowMenu = 0;
  uint32_t firstId = 0;
  bool allChildStyles = false;
  std::vector<HWND> order;  // z-order, the top child first
  HWND active = 0;
};

struct MdiClients {
  std::mutex lock;
  std::unordered_map<HWND, MdiClientState> byWindow;
};

MdiClients& MdiTable() {
  static MdiClients* t = new MdiClients;  // kept for clients that end at exit
  return *t;
}

// A copy of the client's state with dead children left out; false when the
// window is no MDI client.
bool MdiRead(HWND client, MdiClientState* out) {
  MdiClients& t = MdiTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byWindow.find(client);
  if (it == t.byWindow.end()) return false;
  MdiClientState& c = it->second;
  c.order.erase(std::remove_if(c.order.begin(), c.order.end(), [](HWND w) { return !IsWindow(w); }),
                c.order.end());
  if (c.active && !IsWindow(c.active)) c.active = 0;
  *out = c;
  return true;
}

template <typename Change>
void MdiChange(HWND client, Change change) {
  MdiClients& t = MdiTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byWindow.find(client);
  if (it != t.byWindow.end()) change(it->second);
}

bool MdiContains(const std::vector<HWND>& v, HWND w) { return std::find(v.begin(), v.end(), w) != v.end(); }

// The distance between two cascaded children: a caption and a frame.
int32_t MdiCascadeStep() {
  RECT r{0, 0, 0, 0};
  AdjustWindowRect(&r, WS_CAPTION | WS_THICKFRAME, 0);
  return std::max<int32_t>(-r.top, 1);
}

// Makes `child` the client's active child (0: none): the child losing
// activation hears it first, then the child gaining it, which comes to the
// top and takes the focus from its client or the child before it. A child
// shown in a frame not yet shown (a program opens its first document before
// it shows its main window) is activated: only its own visibility counts.
void MdiActivate(HWND client, HWND child) {
  MdiClientState c;
  if (!MdiRead(client, &c)) return;
  if (child && (!MdiContains(c.order, child) || !(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))) return;
  const HWND before = c.active;
  if (child == before) return;
  MdiChange(client, [&](MdiClientState& k) {
    k.active = child;
    if (child) {
      k.order.erase(std::find(k.order.begin(), k.order.end(), child));
      k.order.insert(k.order.begin(), child);
    }
  });
  if (before) {
    SendMessageA(before, WM_NCACTIVATE, 0, 0);
    SendMessageA(before, WM_MDIACTIVATE, before, static_cast<LPARAM>(child));
  }
  if (!child) return;
  SetWindowPos(child, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageA(child, WM_NCACTIVATE, 1, 0);
  SendMessageA(child, WM_MDIACTIVATE, before, static_cast<LPARAM>(child));
  const HWND focus = GetFocus();
  if (focus == 0 || focus == client || focus == GetParent(client) ||
      (before && (focus == before || IsChild(before, focus)))) {
    SetFocus(child);
  }
}

// The first visible child of the order other than `skip`, or 0.
HWND MdiNextVisible(const std::vector<HWND>& order, HWND skip) {
  for (HWND w : order) {
    if (w != skip && IsWindowVisible(w)) return w;
  }
  return 0;
}

HWND MdiCreateChild(HWND client, const MDICREATESTRUCTA* create) {
  MdiClientState c;
  if (!create || !MdiRead(client, &c)) return 0;
  uint32_t style = create->style;
  if (!c.allChildStyles) {
    style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX |
            WS_MAXIMIZEBOX | (style & (WS_VSCROLL | WS_HSCROLL));
  }
  style |= WS_CHILD | WS_VISIBLE;
  // A default place or size is that of the new child cascaded over the others.
  RECT area{0, 0, 0, 0};
  GetClientRect(client, &area);
  const RECT place =
      platform::MdiCascadeRects(static_cast<int32_t>(c.order.size()) + 1, area, MdiCascadeStep())[0];
  int32_t x = create->x;
  int32_t y = create->y;
  int32_t cx = create->cx;
  int32_t cy = create->cy;
  if (x == CW_USEDEFAULT) {
    x = place.left;
    y = place.top;
  }
  if (cx == CW_USEDEFAULT) {
    cx = place.right - place.left;
    cy = place.bottom - place.top;
  }
  const uint32_t id = c.firstId + static_cast<uint32_t>(c.order.size());
  const HWND child = CreateWindowExA(WS_EX_MDICHILD, create->szClass, create->szTitle, style, x, y, cx, cy,
                                     client, id, create->hOwner, const_cast<MDICREATESTRUCTA*>(create));
  if (!child) return 0;
  MdiChange(client, [&](MdiClientState& k) { k.order.insert(k.order.begin(), child); });
  if (IsWindowVisible(child)) MdiActivate(client, child);
  return child;
}

void MdiDestroyChild(HWND client, HWND child) {
  MdiClientState c;
  if (!MdiRead(client, &c) || !MdiContains(c.order, child)) return;
  if (c.active == child) MdiActivate(client, MdiNextVisible(c.order, child));
  MdiChange(client,
            [&](MdiClientState& k) { k.order.erase(std::find(k.order.begin(), k.order.end(), child)); });
  DestroyWindow(child);
}

// Next (back false): the child behind `from` becomes active and `from`
// goes to the back. Previous: the backmost child comes forward.
void MdiStep(HWND client, HWND from, bool back) {
  MdiClientState c;
  if (!MdiRead(client, &c)) return;
  if (!from) from = c.active;
  std::vector<HWND> visible;
  for (HWND w : c.order) {
    if (IsWindowVisible(w)) visible.push_back(w);
  }
  if (visible.size() < 2 || !MdiContains(visible, from)) return;
  if (back) {
    MdiActivate(client, visible.back());
    return;
  }
  const auto at = std::find(visible.begin(), visible.end(), from);
  const HWND next = at + 1 != visible.end() ? *(at + 1) : visible.front();
  MdiActivate(client, next);
  MdiChange(client, [&](MdiClientState& k) {
    k.order.erase(std::find(k.order.begin(), k.order.end(), from));
    k.order.push_back(from);
  });
  SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Tiles (tile true) or cascades the visible children; nonzero when any was placed.
LRESULT MdiArrange(HWND client, bool tile, uint32_t flags) {
  MdiClientState c;
  if (!MdiRead(client, &c)) return 0;
  std::vector<HWND> placed;
  for (HWND w : c.order) {
    if (!IsWindowVisible(w)) continue;
    if ((flags & MDITILE_SKIPDISABLED) && !IsWindowEnabled(w)) continue;
    placed.push_back(w);
  }
  if (placed.empty()) return 0;
  RECT area{0, 0, 0, 0};
  GetClientRect(client, &area);
  const int32_t n = static_cast<int32_t>(placed.size());
  const std::vector<RECT> rects =
      tile ? platform::MdiTileRects(n, area, flags) : platform::MdiCascadeRects(n, area, MdiCascadeStep());
  for (int32_t i = 0; i < n; ++i) {
    const RECT& r = rects[static_cast<size_t>(i)];
    SetWindowPos(placed[static_cast<size_t>(i)], 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return 1;
}

// The client of an MDI child: its parent, when that is an MDI client.
HWND MdiClientOf(HWND child) {
  const HWND parent = GetParent(child);
  MdiClients& t = MdiTable();
  std::lock_guard<std::mutex> g(t.lock);
  return t.byWindow.count(parent) ? parent : 0;
}

// A press inside a document (on it, its frame or anything within it)
// activates it: the window pressed passes the press, or WM_MOUSEACTIVATE
// when its top-level window was inactive, to DefWindowProcA, which asks
// this first and goes on as usual.
bool MdiActivateOnPress(HWND window, uint32_t message, WPARAM, LPARAM, LRESULT*) {
  switch (message) {
    case WM_MOUSEACTIVATE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      break;
    default:
      return false;
  }
  for (HWND w = window; w; w = GetParent(w)) {
    if (const HWND client = MdiClientOf(w)) {
      MdiActivate(client, w);
      break;
    }
  }
  return false;
}

LRESULT MdiClientProc(HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      MdiClientState c;
      if (const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(create->lpCreateParams)) {
        c.windowMenu = ccs->hWindowMenu;
        c.firstId = ccs->idFirstChild;
      }
      c.allChildStyles = (create->style & MDIS_ALLCHILDSTYLES) != 0;
      {
        MdiClients& t = MdiTable();
        std::lock_guard<std::mutex> g(t.lock);
        t.byWindow[client] = c;
      }
      platform::AddDefWindowProcHook(MdiActivateOnPress);
      // The client's bars show only when documents lie beyond its area,
      // which they never do here.
      ShowScrollBar(client, SB_BOTH, 0);
      return 0;
    }
    case WM_DESTROY: {
      MdiClients& t = MdiTable();
      std::lock_guard<std::mutex> g(t.lock);
      t.byWindow.erase(client);
      return 0;
    }
    case WM_MDICREATE:
      return static_cast<LRESULT>(MdiCreateChild(client, reinterpret_cast<const MDICREATESTRUCTA*>(lParam)));
    case WM_MDIDESTROY:
      MdiDestroyChild(client, static_cast<HWND>(wParam));
      return 0;
    case WM_MDIACTIVATE:
      MdiActivate(client, static_cast<HWND>(wParam));
      return 0;
    case WM_MDIGETACTIVE: {
      MdiClientState c;
      if (!MdiRead(client, &c)) return 0;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = 0;
      return static_cast<LRESULT>(c.active);
    }
    case WM_MDINEXT:
      MdiStep(client, static_cast<HWND>(wParam), lParam != 0);
      return 0;
    case WM_MDITILE:
      return MdiArrange(client, true, static_cast<uint32_t>(wParam));
    case WM_MDICASCADE:
      return MdiArrange(client, false, static_cast<uint32_t>(wParam));
    default:
      return DefWindowProcA(client, message, wParam, lParam);
  }
}

// "MDICLIENT" is a class of the system: there from the start, for every module.
const bool g_mdiClientClass = [] {
  WNDCLASSA c{};
  c.lpfnWndProc = MdiClientProc;
  c.lpszClassName = kMdiClientClass;
  c.hbrBackground = COLOR_APPWORKSPACE + 1;
  RegisterClassA(&c);
  return true;
}();

}  // namespace

HWND CreateMDIWindowA(const char* className, const char* windowName, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height, HWND client, uint32_t instance, LPARAM param) {
  MDICREATESTRUCTA create{className, windowName, instance, x, y, width, height, style, param};
  return static_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&create)));
}

LRESULT DefFrameProcA(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // The client's state is read only by the messages that use it.
  MdiClientState c;
  switch (message) {
    case WM_SIZE:
      if (client && MdiRead(client, &c)) {
        SetWindowPos(client, 0, 0, 0, static_cast<int32_t>(lParam & 0xFFFF),
                     static_cast<int32_t>((lParam >> 16) & 0xFFFF), SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case WM_COMMAND: {
      if (!client || !MdiRead(client, &c)) break;
      const uint32_t id = static_cast<uint32_t>(wParam & 0xFFFF);
      if (id >= 0xF000) {
        if (c.active) return SendMessageA(c.active, WM_SYSCOMMAND, id, lParam);
        break;
      }
      if (c.windowMenu && id >= c.firstId && id - c.firstId < c.order.size()) {
        for (HWND w : c.order) {
          if (static_cast<uint32_t>(GetDlgCtrlID(w)) == id) {
            SendMessageA(client, WM_MDIACTIVATE, w, 0);
            return 0;
          }
        }
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Only these messages are the client's business: the others (the mouse
  // moves among them) go to the default procedure without finding it.
  switch (message) {
    case WM_CHILDACTIVATE:
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_SETFOCUS:
    case WM_SHOWWINDOW:
    case WM_DESTROY:
      break;
    default:
      return DefWindowProcA(child, message, wParam, lParam);
  }
  const HWND client = MdiClientOf(child);
  if (client) {
    switch (message) {
      case WM_CHILDACTIVATE:
        MdiActivate(client, child);
        return 0;
      case WM_CLOSE:
        SendMessageA(client, WM_MDIDESTROY, child, 0);
        return 0;
      case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
          case SC_CLOSE:
            SendMessageA(child, WM_CLOSE, 0, 0);
            return 0;
          case SC_NEXTWINDOW:
            SendMessageA(client, WM_MDINEXT, child, 0);
            return 0;
          case SC_PREVWINDOW:
            SendMessageA(client, WM_MDINEXT, child, 1);
            return 0;
          default:
            break;
        }
        break;
      case WM_SETFOCUS:
        // The focus coming to a document makes it the active one.
        MdiActivate(client, child);
        break;
      case WM_SHOWWINDOW:
        // The active document being hidden hands activation to the next one shown.
        if (!wParam) {
          MdiClientState c;
          if (MdiRead(client, &c) && c.active == child) MdiActivate(client, MdiNextVisible(c.order, child));
        }
        break;
      case WM_DESTROY:
        // Destroyed without the client (its frame going away): no other
        // child is activated in its place.
        MdiChange(client, [&](MdiClientState& k) {
          k.order.erase(std::remove(k.order.begin(), k.order.end(), child), k.order.end());
          if (k.active == child) k.active = 0;
        });
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(child, message, wParam, lParam);
}

int32_t TranslateMDISysAccel(HWND client, MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  if (!(GetAsyncKeyState(VK_CONTROL) & 0x8000) || (GetAsyncKeyState(VK_MENU) & 0x8000)) return 0;
  uint32_t command = 0;
  if (msg->wParam == kMdiVkF4) {
    command = SC_CLOSE;
  } else if (msg->wParam == kMdiVkF6) {
    command = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
  } else {
    return 0;
  }
  MdiClientState c;
  if (!MdiRead(client, &c) || !c.active || !IsWindowEnabled(c.active)) return 0;
  // A disabled frame (a modal dialog is up) takes no window keys.
  const HWND frame = GetParent(client);
  if (frame && !IsWindowEnabled(frame)) return 0;
  SendMessageA(c.active, WM_SYSCOMMAND, command, static_cast<LPARAM>(msg->wParam));
  return 1;
}
