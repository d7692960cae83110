// The window procedures of the window-system service, one per window kind,
// and the MDI client's. Each finds its window's record through
// "RefToWindow" (without one: the class's default procedure only), arms a
// handler frame around its work so that an engine error becomes the
// pending error of the loop, and ends with the default procedure unless
// the message is consumed.
//
// The event translation of mouse messages, scrolling and tips comes with
// the framework's event routing: until then mouse messages only record the
// last mouse point, and scroll messages get default processing.
#include <algorithm>
#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/net/inet.h"
#include "core/render/GdiDrawDevice.h"
#include "core/sound/wave.h"
#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/frWindowMenu.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/FileDrops.h"
#include "platform/win/Input.h"
#include "platform/win/Mdi.h"
#include "platform/win/Menus.h"
#include "platform/win/Resources.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

namespace {

spInstance* HostOfService(osWinSvcFull* svc) { return spService::GetInst(svc); }

// The pending error of the loop: the code and up to 255 characters of the message.
void StorePending(osWinSvcFull* svc, INT32 caught) {
  // The code recorded by the error system comes first; the caught value is stored only when that
  // code is zero, so an error raised without a code still leaves something pending.
  svc->pendingCode = exGetErrorCode() ? exGetErrorCode() : caught;
  exGetErrorMessage(svc->pendingMessage, kPendingMessageBytes);
  // The last byte is cleared by hand, so the text ends inside the buffer however much of it was
  // filled.
  svc->pendingMessage[kPendingMessageBytes - 1] = 0;
}

// Packs a procedure's four arguments into the MSG that the event functions take. The time and the
// point stay zero, so a handler must read the mouse position from lParam.
MSG MessageOf(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// The upper bound decides whether the wheel counts as a mouse message: WM_MBUTTONDBLCLK (0x0209)
// leaves WM_MOUSEWHEEL (0x020A) out, while passing WM_MOUSEWHEEL itself lets it in.
bool IsMouseMessage(UINT32 message, UINT32 last) { return message >= WM_MOUSEMOVE && message <= last; }

LRESULT KeyDown(osWinSvcFull* svc, HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  const MSG m = MessageOf(window, message, wParam, lParam);
  return osWinSvcOnKeyDown(svc, &m);
}
LRESULT KeyUp(osWinSvcFull* svc, HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  const MSG m = MessageOf(window, message, wParam, lParam);
  return osWinSvcOnKeyUp(svc, &m);
}
// A caller that already holds the window's record passes it to spare a second lookup. On a button
// press osWinSvcMouseEventOf drops it and looks again, because closing a combo box's list may have
// ended windows. With null the record is looked up from the window handle.
void Mouse(osWinSvcFull* svc, HWND window, UINT32 message, WPARAM wParam, LPARAM lParam,
           osPlatformWindow* record = nullptr) {
  const MSG m = MessageOf(window, message, wParam, lParam);
  osWinSvcMouseEventOf(svc, &m, record);
}

// Each floating palette of the frame.
template <typename F>
void ForEachPalette(osWinSvcFull* svc, F f) {
  // Palettes are found among the top-level windows by their records. Windows without a record, of
  // another kind or of another service are passed over.
  for (HWND w : platform::TopLevelWindows()) {
    osPlatformWindow* r = osWinSvcRecordOf(w);
    if (r && r->kind == osKindFloating && r->service.get() == svc) f(w);
  }
}

// Runs while the window is being destroyed. The font is deleted only when it is neither the
// service's default font nor the one the parent uses, since either of those is still needed by
// other windows. The property goes in every case.
void DeleteOwnFont(osWinSvcFull* svc, HWND window) {
  HFONT font = svc->Ops()->GetWindowFont(svc, window);
  const HWND parent = GetParent(window);
  if (font && font != svc->Ops()->GetDefaultFont(svc) &&
      (!parent || font != svc->Ops()->GetWindowFont(svc, parent)))
    DeleteObject(font);
  RemovePropA(window, MAKEINTATOM(g_windowAtoms.myFont));
}

// WM_MOVE and WM_SIZE: the owner hears its new client rectangle; the
// record's SetBounds does nothing meanwhile.
void Resize(osPlatformWindow* record) {
  frWindow* owner = record->owner;
  if (!owner) return;
  // A count and not a flag: when Move leads to another WM_SIZE or WM_MOVE for the same record, the
  // inner call brings it back to one and not to zero, so the outer call stays marked as resizing.
  ++record->resizing;
  INT32 rect[4] = {};
  record->vtbl->GetBounds(record, rect);
  owner->Move(frRectFromInts(rect));
  --record->resizing;
}

// Draws the owner between BeginPaint and EndPaint, which also marks the area as painted; without
// that pair Windows would keep sending WM_PAINT. This holds for a record without an owner too,
// where nothing is drawn.
void Paint(osWinSvcFull* svc, osPlatformWindow* record, HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  // The window and the port are set only while the owner draws, and both are cleared before the
  // port is released, so the service never keeps a pointer to a released port.
  svc->paintWindow = window;
  osDevice* port = dc ? CreateGdiDrawDevice(PoolOf(svc), dc) : nullptr;
  svc->paintPort = port;
  if (frWindow* owner = record->owner) owner->DrawAll();
  if (dc) {
    // Selecting the stock objects pushes out whatever pen, brush and font the drawing left in the
    // device context, because an object cannot be deleted while it is selected. Deleting a stock
    // object that comes back this way does nothing. It must happen before EndPaint gives up the
    // context.
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN))) DeleteObject(old);
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH))) DeleteObject(old);
    if (HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT))) DeleteObject(old);
  }
  EndPaint(window, &ps);
  svc->paintPort = nullptr;
  svc->paintWindow = 0;
  if (port) port->vtbl->Release(port);
}

void DropFiles(osWinSvcFull* svc, HDROP drop) {
  fiSys* files = HostOfService(svc)->GetFiSys();
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  const UINT32 n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT32 i = 0; i < n; ++i) {
    CHAR name[fiMaxPath + 1] = {};
    DragQueryFileA(drop, i, name, sizeof name);
    CHAR path[fiMaxPath + 4] = {};
    // Without a file service, or when no full path can be made, the name goes on as it was
    // dropped. It fits, since the path buffer is larger than the name buffer.
    if (!files || files->Ops()->GetFullPath(files, name, path) <= 0) std::strcpy(path, name);
    // The event carries only a reference to this loop's local buffer. That works because
    // osWinSvcPostEvent delivers before it returns; a handler that needs the path later must copy
    // it.
    osWinSvcPostEvent(svc, frOPENDOCUMENT, LowWord(path), nullptr);
  }
  // Frees the drop's memory, so it has to follow the last DragQueryFileA.
  DragFinish(drop);
}

// The 15-by-15 pin box at (5, 5) of the window's top-left corner.
void DrawPinBox(osWinSvcFull* svc, osPlatformWindow* record, HWND window) {
  // Shows the pinned bitmap only when there is an owner, the isPinned call is installed and it
  // answers yes; in any other case the unpinned one is used.
  frWindow* owner = record->owner;
  HBITMAP bitmap = LoadBitmapA(
      svc->moduleInstance,
      MAKEINTRESOURCEA(owner && osWinSvcWindowCalls().isPinned && osWinSvcWindowCalls().isPinned(owner)
                           ? kPinnedBitmapId
                           : kUnpinnedBitmapId));
  if (!bitmap) return;
  // Only the rows above the client area: a caption lower than the box
  // leaves its foot to the client's own painting, whichever comes last.
  RECT frame{};
  POINT client{0, 0};
  GetWindowRect(window, &frame);
  ClientToScreen(window, &client);
  // The height of the caption area less the offset, at most the full box. With the client area 18
  // pixels below the window's top, 18 - 5 = 13 rows are drawn; at 30 pixels all 15 are; at 5 or
  // fewer the result is not positive and the copy is skipped.
  const INT32 rows = std::min<INT32>(kPinBoxSide, client.y - frame.top - kPinBoxOffset);
  HDC dc = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (rows > 0) BitBlt(dc, kPinBoxOffset, kPinBoxOffset, kPinBoxSide, rows, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory context before DeleteObject can free it.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  DeleteObject(bitmap);
}

// Frame WM_ACTIVATE: which captions the palettes draw.
void PaletteCaptions(osWinSvcFull* svc, HWND frame, WPARAM wParam, LPARAM lParam) {
  // Cleared on each activation change and set again below only when a palette takes over, so the
  // frame's caption cannot stay lit after the activation has gone elsewhere.
  svc->frameKeepsActiveCaption = FALSE;
  if ((wParam & 0xFFFF) != WA_INACTIVE) {
    svc->palettesActive = TRUE;
  } else {
    // On deactivation lParam names the window taking over. It is null when that window belongs to
    // another application, and then the palettes go inactive too.
    const HWND other = static_cast<HWND>(lParam);
    osPlatformWindow* r = other ? osWinSvcRecordOf(other) : nullptr;
    if (r && IsWindowEnabled(frame)) {
      svc->palettesActive = TRUE;
      if (r->kind == osKindFloating) {
        // While this is set, the frame's own WM_NCACTIVATE case turns a request for an inactive
        // caption into an active one. It is set before the message below is sent.
        svc->frameKeepsActiveCaption = TRUE;
        SendMessageA(frame, WM_NCACTIVATE, TRUE, 0);
      }
    } else {
      svc->palettesActive = FALSE;
    }
  }
  // The new state must be stored before this: a palette that receives zero here reads
  // palettesActive again in its own WM_NCACTIVATE case.
  ForEachPalette(svc, [&](HWND w) { SendMessageA(w, WM_NCACTIVATE, svc->palettesActive, 0); });
}

// Floating-palette system commands; true when consumed.
bool PaletteSysCommand(osWinSvcFull* svc, HWND window, WPARAM wParam, LPARAM lParam) {
  // Windows uses the low four bits of a system command for itself, so they are masked off before
  // comparing.
  const UINT32 command = static_cast<UINT32>(wParam & 0xFFF0);
  if (command == SC_NEXTWINDOW || command == SC_PREVWINDOW) {
    if (svc->frameWindow) SetFocus(svc->frameWindow);
    return true;
  }
  // The Alt key pressed alone is swallowed, so the palette does not enter a menu mode of its own.
  if (command == SC_KEYMENU && lParam == 0) return true;
  // VK_F1 + 3 is F4. The key states tell Alt+F4 from a click on the palette's close box: the keys
  // are meant for the frame, while the click returns false and closes the palette by the default
  // procedure.
  const bool altF4 =
      command == SC_CLOSE && (GetAsyncKeyState(VK_F1 + 3) & 0x8000) && (GetAsyncKeyState(VK_MENU) & 0x8000);
  if ((command == SC_KEYMENU && lParam != 0) || altF4) {
    // The frame is made active only while it handles the command. SendMessageA returns when that
    // is done, and then the palette's activation and the earlier focus are put back. Alt+F, for
    // instance, opens the frame's menu although a palette was active.
    const HWND focus = GetFocus();
    SetActiveWindow(svc->frameWindow);
    SendMessageA(svc->frameWindow, WM_SYSCOMMAND, wParam, lParam);
    SetActiveWindow(window);
    SetFocus(focus);
    return true;
  }
  return false;
}

// Messages every kind but the frame and controls treats alike; true when consumed.
// Mouse messages up to `mouseLast` become mouse events; scroll messages
// and the wheel scroll the window when it `scrolls` (documents, dialogs,
// palettes). `record` is the window's, as its procedure found it.
bool CommonMessage(osWinSvcFull* svc, osPlatformWindow* record, HWND window, UINT32 message, WPARAM wParam,
                   LPARAM lParam, bool sysKeys, UINT32 mouseLast, LRESULT* result, bool scrolls = true) {
  // True means that the default procedure is skipped and *result is returned; false lets it run as
  // well. Scrolling, moves, sizes, mouse messages and commands are therefore handled here and
  // still reach Windows.
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      if (scrolls) {
        const MSG m = MessageOf(window, message, wParam, lParam);
        osWinSvcOnScroll(svc, &m);
      } else if (IsMouseMessage(message, mouseLast)) {
        Mouse(svc, window, message, wParam, lParam, record);
      }
      return false;
    case WM_DESTROY:
      DeleteOwnFont(svc, window);
      // Clears the pending double-click target, the drop target and the drag source when they name
      // this owner, so later mouse events are not sent to a window that has ended.
      osWinSvcForgetWindow(svc, record->owner);
      return false;
    case WM_MOVE:
    case WM_SIZE:
      Resize(record);
      return false;
    case WM_PAINT:
      Paint(svc, record, window);
      return true;
    case WM_CLOSE:
      // Consumed, because the default procedure would destroy the window at once. Whether and when
      // it ends is left to the owner's Close.
      if (frWindow* owner = record->owner) owner->Close();
      return true;
    case WM_NCACTIVATE:
      // A window that loses its active caption during a press gives up the capture. With
      // captureWindow at zero, the drags and the release that follow are dropped by the event
      // functions.
      if (!wParam && svc->captureWindow == window) {
        ReleaseCapture();
        svc->captureWindow = 0;
      }
      return false;
    case WM_SYSKEYDOWN:
      // Dialogs and tips leave Alt combinations to the default procedure; documents and palettes
      // take them as key events.
      if (!sysKeys) return false;
      [[fallthrough]];
    case WM_KEYDOWN:
      *result = KeyDown(svc, window, message, wParam, lParam);
      return true;
    case WM_SYSKEYUP:
      if (!sysKeys) return false;
      [[fallthrough]];
    case WM_KEYUP:
      *result = KeyUp(svc, window, message, wParam, lParam);
      return true;
    case WM_COMMAND: {
      const MSG m = MessageOf(window, message, wParam, lParam);
      osWinSvcOnCommand(svc, &m);
      return false;
    }
    default:
      // The mouse event is delivered first and the default procedure runs afterwards, since the
      // message is not consumed.
      if (IsMouseMessage(message, mouseLast)) Mouse(svc, window, message, wParam, lParam, record);
      return false;
  }
}

// Runs `work` inside a handler frame; an error becomes the pending error.
template <typename F>
bool Guarded(osWinSvcFull* svc, F work) {
  // The work's own answer is returned when it ends normally. After an error the message counts as
  // consumed, so the default procedure does not go on with work that was broken off, and the
  // window procedure returns the result as it stood.
  bool consumed = false;
  exTRY {
    consumed = work();
    exPopTry(FALSE);
  }
  exCATCH {
    StorePending(svc, exCaught_);
    consumed = true;
    exPopTry(FALSE);
  }
  exEND
  return consumed;
}

LRESULT DefaultOfDialog(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT FrameWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  // The timer is set again under the same id, which restarts it, and nothing else is done. This
  // comes before the record lookup, so it works for a frame without a record.
  if (message == WM_TIMER) {
    SetTimer(window, kFrameTimerId, kFrameTimerPeriod, nullptr);
    return 0;
  }
  if (message == WM_CREATE && lParam) {
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // The service arrives as the creation parameter. Its frame handle is filled in here, before
    // the creating call has returned, so code that runs during creation can already use it.
    if (auto* svc = static_cast<osWinSvcFull*>(cs->lpCreateParams)) svc->frameWindow = window;
  }
  // Characters are not the frame's (keys come as key events): they go to
  // the default procedure without the record lookup and handler frame.
  if (message == WM_CHAR || message == WM_SYSCHAR) {
    // The shortcut is taken only when the live service owns this very window; otherwise the
    // character takes the usual way through the record below.
    osWinSvcFull* live = osWinSvcLive();
    if (live && live->frameWindow == window)
      return DefFrameProcA(window, live->mdiClient, message, wParam, lParam);
  }
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  if (!svc) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    switch (message) {
      case WM_DESTROY:
        // The Window menu and the application's notice come before PostQuitMessage, so both run
        // before the message loop is told to end.
        frWindowMenuDelete(svc);
        if (const auto frameDestroyed = osWinSvcAppAccessInForce().frameDestroyed) frameDestroyed(svc);
        PostQuitMessage(0);
        return true;
      case WM_ACTIVATE:
        PaletteCaptions(svc, window, wParam, lParam);
        return true;
      case WM_ENABLE:
        ForEachPalette(svc, [&](HWND w) { SendMessageA(w, WM_ENABLE, wParam, 0); });
        return true;
      case WM_CLOSE:
        // Closing the frame is sent as the Exit menu command, so focus target and listeners can
        // act on it. Nothing is destroyed here, and the message is consumed so that the default
        // procedure does not do it either.
        osWinSvcPostEvent(svc, frMENU, kCmdExit, nullptr);
        return true;
      case WM_SHOWWINDOW:
        ForEachPalette(svc, [&](HWND w) {
          // The palettes are shown and hidden with the frame, without being moved, activated or
          // reordered. The message then goes on to the default procedure.
          SetWindowPos(w, 0, 0, 0, 0, 0,
                       (wParam ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE |
                           SWP_NOZORDER);
        });
        return false;
      case WM_ACTIVATEAPP:
        osWinSvcOnActivateApp(svc, wParam != 0);
        return false;
      case WM_COPYDATA:
        result = osWinSvcOnCopyData(svc, wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return true;
      case WM_NCACTIVATE:
        // The work captures the arguments by reference, so the changed wParam is what
        // DefFrameProcA receives below and the caption is drawn active.
        if (svc->frameKeepsActiveCaption) wParam = TRUE;
        return false;
      case WM_KEYDOWN:
        result = KeyDown(svc, window, message, wParam, lParam);
        return true;
      case WM_KEYUP:
        result = KeyUp(svc, window, message, wParam, lParam);
        return true;
      case WM_COMMAND: {
        // The low word is the command id. Window choices, Tile and Cascade are carried out here;
        // every other id becomes a menu event.
        const UINT32 id = static_cast<UINT32>(wParam & 0xFFFF);
        if (id >= kCmdWindowFirst && id <= kCmdWindowLast)
          frWindowMenuChoose(svc, id);
        else if (id == kCmdTile)
          SendMessageA(svc->mdiClient, WM_MDITILE, 0, 0);
        else if (id == kCmdCascade)
          SendMessageA(svc->mdiClient, WM_MDICASCADE, 0, 0);
        else
          osWinSvcPostEvent(svc, frMENU, id, nullptr);
        return true;
      }
      case WM_INITMENUPOPUP: {
        // The Window menu lists the open windows; every other popup asks
        // for its items' states.
        if (frWindowMenuOpened(svc, static_cast<HMENU>(wParam))) return false;
        const MSG m = MessageOf(window, message, wParam, lParam);
        osWinSvcOnInitMenu(svc, &m);
        return false;
      }
      case WM_DROPFILES:
        DropFiles(svc, static_cast<HDROP>(wParam));
        return true;
      case inetDownloadDone:
        // The finished download travels as a pointer in lParam.
        inet::CompleteDownload(reinterpret_cast<inetDownload*>(lParam));
        return true;
      default:
        // No record is passed, so the mouse function looks it up from the window handle.
        if (IsMouseMessage(message, WM_MOUSEWHEEL)) Mouse(svc, window, message, wParam, lParam);
        return false;
    }
  });
  if (consumed) return result;
  return DefFrameProcA(window, svc->mdiClient, message, wParam, lParam);
}

LRESULT DocumentWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  if (!svc) return DefMDIChildProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    if (message == WM_MDIACTIVATE) {
      // Windows sends this message to both the document losing the activation and the one gaining
      // it. lParam names the gaining one, so only that owner is activated.
      if (static_cast<HWND>(lParam) == window)
        if (frWindow* owner = record->owner) owner->Activate();
      return false;
    }
    return CommonMessage(svc, record, window, message, wParam, lParam, true, WM_MBUTTONDBLCLK, &result);
  });
  if (consumed) return result;
  // MDI children rely on this procedure for messages such as WM_SIZE and WM_MOVE, which is why the
  // shared handler does not consume them.
  return DefMDIChildProcA(window, message, wParam, lParam);
}

LRESULT DialogWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  if (!svc) return DefaultOfDialog(window, message, wParam, lParam);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    switch (message) {
      case WM_ACTIVATE:
        // Only activation by a mouse click is passed on; activation by keyboard or program leaves
        // the owner alone.
        if ((wParam & 0xFFFF) == WA_CLICKACTIVE)
          if (frWindow* owner = record->owner) owner->Activate();
        return false;
      case WM_INITMENUPOPUP: {
        const MSG m = MessageOf(window, message, wParam, lParam);
        osWinSvcOnInitMenu(svc, &m);
        return false;
      }
      default:
        // System keys are left out, so the dialog procedure keeps its own handling of Alt
        // combinations.
        return CommonMessage(svc, record, window, message, wParam, lParam, false, WM_MBUTTONDBLCLK, &result);
    }
  });
  if (consumed) return result;
  return DefaultOfDialog(window, message, wParam, lParam);
}

LRESULT FloatWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  if (!svc) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    switch (message) {
      case WM_ACTIVATE:
        // A palette taking the activation while the frame had already
        // lost it (to a splash or dialog that has since gone) still shows
        // the frame as active: the frame and its palettes are one window
        // to the user, as when the frame hands the activation over itself.
        if ((wParam & 0xFFFF) != WA_INACTIVE && svc->frameWindow && IsWindowEnabled(svc->frameWindow) &&
            !svc->frameKeepsActiveCaption) {
          // Both fields are set before the frame is told, because its WM_NCACTIVATE case reads
          // frameKeepsActiveCaption.
          svc->palettesActive = TRUE;
          svc->frameKeepsActiveCaption = TRUE;
          SendMessageA(svc->frameWindow, WM_NCACTIVATE, TRUE, 0);
        }
        if ((wParam & 0xFFFF) == WA_CLICKACTIVE)
          if (frWindow* owner = record->owner) owner->Activate();
        return false;
      case WM_NCACTIVATE: {
        // A request for an active caption is taken as it is; one for an inactive caption yields to
        // the shared state. With wParam 0 and palettesActive TRUE the state is 1, so this palette
        // stays lit while another one or the frame is active.
        const WPARAM state = wParam ? wParam : static_cast<WPARAM>(svc->palettesActive);
        if (!state && svc->captureWindow == window) {
          ReleaseCapture();
          svc->captureWindow = 0;
        }
        // The default procedure draws the caption first and the pin box goes over it; in the other
        // order the caption would cover the box.
        result = DefWindowProcA(window, message, state, lParam);
        DrawPinBox(svc, record, window);
        return true;
      }
      case WM_NCPAINT:
        result = DefWindowProcA(window, message, wParam, lParam);
        DrawPinBox(svc, record, window);
        return true;
      case WM_NCLBUTTONDOWN: {
        if (wParam != HTCAPTION) return false;
        RECT r{};
        GetWindowRect(window, &r);
        // The point is in screen coordinates and must be read as signed, since a monitor to the
        // left of the main one has negative ones. A low word of 0xFFF6 is -10; with the window's
        // left edge at -20, dx is 10.
        const INT32 dx = static_cast<INT16>(lParam & 0xFFFF) - r.left;
        const INT32 dy = static_cast<INT16>((lParam >> 16) & 0xFFFF) - r.top;
        if (dx > 4 && dx <= kPinBoxSide && dy > 4 && dy <= kPinBoxSide) {
          if (frWindow* owner = record->owner) {
            if (osWinSvcWindowCalls().pin) osWinSvcWindowCalls().pin(owner);
          }
          // Draws the box again in its new state. Consuming the press keeps the default procedure
          // from starting to move the palette.
          DrawPinBox(svc, record, window);
          return true;
        }
        return false;
      }
      case WM_SYSCOMMAND:
        return PaletteSysCommand(svc, window, wParam, lParam);
      case WM_DROPFILES:
        DropFiles(svc, static_cast<HDROP>(wParam));
        return true;
      default:
        return CommonMessage(svc, record, window, message, wParam, lParam, true, WM_MBUTTONDBLCLK, &result);
    }
  });
  if (consumed) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TipWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  if (!svc) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    // However the tip's window ends, the service forgets its handle here, so RemoveTip does not
    // later act on a handle that is no longer valid.
    if (message == WM_DESTROY && svc->tipWindow == window) svc->tipWindow = 0;
    // Tips do not scroll: with scrolling off and the wheel in range, the wheel arrives as a mouse
    // event.
    return CommonMessage(svc, record, window, message, wParam, lParam, false, WM_MOUSEWHEEL, &result, false);
  });
  if (consumed) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ControlWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  osPlatformWindow* record = osWinSvcRecordOf(window);
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  // Kept in a local, so the calls after the handler's work do not need the record again.
  const UINT32 previous = record ? record->previousProc : 0;
  if (!svc) return CallPreviousProc(previous, window, message, wParam, lParam);
  frWindow* owner = record->owner;
  const bool singleLineEdit = owner && owner->GetTag() == kTagEdit &&
                              !(static_cast<UINT32>(GetWindowLongA(window, GWL_STYLE)) & ES_MULTILINE);
  LRESULT result = 0;
  const bool consumed = Guarded(svc, [&] {
    switch (message) {
      case WM_DESTROY:
        DeleteOwnFont(svc, window);
        osWinSvcForgetWindow(svc, owner);
        // Gives the control its earlier procedure back, so messages after this one go straight
        // there. WM_DESTROY itself still reaches it through the call at the end.
        SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(previous));
        return false;
      case WM_ACTIVATE:
        if ((wParam & 0xFFFF) == WA_CLICKACTIVE && owner) owner->Activate();
        return false;
      case WM_CLOSE:
        if (owner) owner->Close();
        return true;
      case WM_KEYDOWN:
        // Keys become key events and are consumed, so the control's earlier procedure does not get
        // them from here.
        result = KeyDown(svc, window, message, wParam, lParam);
        return true;
      case WM_KEYUP:
        result = KeyUp(svc, window, message, wParam, lParam);
        return true;
      case WM_CHAR:
        // Enter and Tab have no use as text in a single-line field, so their characters are
        // swallowed. Multi-line fields still receive both.
        return singleLineEdit && (wParam == '\r' || wParam == '\t');
      case WM_GETDLGCODE:
        // The control's own answer is asked for first and only added to. The extra flag keeps a
        // dialog manager from taking keys such as Enter and Tab before the field sees them.
        result = CallPreviousProc(previous, window, message, wParam, lParam);
        if (singleLineEdit) result |= DLGC_WANTALLKEYS;
        return true;
      case WM_COMMAND:
        osWinSvcPostEvent(svc, frMENU, static_cast<UINT32>(wParam & 0xFFFF), nullptr);
        return false;
      default:
        // WM_NCLBUTTONDOWN lies outside the mouse range and is named separately, so that a press
        // on a control's border or scroll bar also closes an open combo box list. The control
        // still gets the message afterwards.
        if (IsMouseMessage(message, WM_MOUSEWHEEL) || message == WM_NCLBUTTONDOWN) {
          const MSG m = MessageOf(window, message, wParam, lParam);
          osWinSvcControlMouseEvent(svc, &m);
        }
        return false;
    }
  });
  if (consumed) return result;
  return CallPreviousProc(previous, window, message, wParam, lParam);
}

// The MDI client's subclass: the service and the previous procedure from
// its properties; errors of its mouse handling are dropped.
LRESULT MdiClientWndProc(HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  // The service is found through a window property and not through a record. The property holds
  // the low word of its address, from which the pointer is rebuilt.
  auto* svc = FromLowWord<osWinSvcFull>(GetPropA(window, MAKEINTATOM(g_windowAtoms.windowToService)));
  const UINT32 previous = GetPropA(window, MAKEINTATOM(g_windowAtoms.prevWindowProc));
  if (svc && IsMouseMessage(message, WM_MOUSEWHEEL)) {
    // Errors of the mouse handling are dropped here.
    exTRY {
      Mouse(svc, window, message, wParam, lParam);
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
  }
  // The earlier procedure is put back when the client ends, and the call below still passes it
  // this last WM_DESTROY.
  if (message == WM_DESTROY && previous) SetWindowLongA(window, GWL_WNDPROC, static_cast<LONG>(previous));
  return CallPreviousProc(previous, window, message, wParam, lParam);
}
