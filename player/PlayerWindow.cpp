// The player's window-system service record and the core's calls into it.
#include "player/PlayerWindow.h"

#include <cstring>

#include "platform/win/Gdi.h"
#include "player/PlayerInstance.h"

namespace {

UINT32 GetInstance(osWinSvc* self) { return self->moduleInstance; }
HWND GetFrameWindow(osWinSvc* self) { return self->frameWindow; }

const osWinSvcMethods* Methods() {
  static const osWinSvcMethods* table = [] {
    osWinSvcMethods m{};
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.GetInstance = GetInstance;
    m.GetFrameWindow = GetFrameWindow;
    return MakeStaticTable(m);
  }();
  return table;
}

PlayerWinSvc* WinSvcOf(PlayerInstance* p) { return p ? static_cast<PlayerWinSvc*>(p->GetOsWin()) : nullptr; }

}  // namespace

INT32 CreatePlayerWinSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<PlayerWinSvc*>(NewService(host, sizeof(PlayerWinSvc), Methods()));
  if (!self) return 1;
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(PlayerWinSvc) - sizeof(spService));
  for (INT32& c : self->clip) c = -1;
  *out = self;
  return 0;
}

void PlayerSetWindowService(PlayerInstance* p, HMODULE module, UINT32 palette, HWND mainWindow) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w) return;
  w->moduleInstance = module;
  if (w->palette && w->palette != palette) DeleteObject(w->palette);
  w->palette = palette;
  w->frameWindow = mainWindow;
}

void PlayerDeletePalette(PlayerInstance* p) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w || !w->palette) return;
  DeleteObject(w->palette);
  w->palette = 0;
}

BOOL PlayerHandleWindowMessage(PlayerInstance*, UINT32, UINT32, UINT32, UINT32, INT32*) { return FALSE; }

void PlayerSetScreenClip(PlayerInstance* p, const INT32* rect) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (w) std::memcpy(w->clip, rect, sizeof w->clip);
}

void PlayerPlaceWindow(PlayerInstance* p, const WindowPlaceBlock* block) {
  PlayerWinSvc* w = WinSvcOf(p);
  if (!w) return;
  w->dc = block->dc;
  w->window = block->window;
  w->point[0] = block->x;
  w->point[1] = block->y;
  w->rect[0] = block->left;
  w->rect[1] = block->top;
  w->rect[2] = block->right;
  w->rect[3] = block->bottom;
}
