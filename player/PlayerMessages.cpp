// Message boxes and the maker's page (PlayerMessages.h).
#include "player/PlayerMessages.h"

#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "player/CoreInstance.h"
#include "player/PlayerInstance.h"

// Texts come from the core library's string table into fixed buffers, then go to a message box or
// to the script module's navigation.
INT32 PlayerLoadString(UINT32 id, CHAR* buffer, INT32 size) {
  // Leaves an empty string when the load fails, so ShowMessage can use its caption without
  // checking the result.
  if (size > 0) buffer[0] = 0;
  return LoadStringA(CoreModuleHandle(), id, buffer, size);
}

void ShowMessage(const CHAR* text) {
  CHAR caption[256];
  PlayerLoadString(kPlayerTitleString, caption, sizeof caption);
  MessageBoxA(0, text, caption, MB_OK);
}

void ShowMessageById(UINT32 id) {
  CHAR text[256];
  if (PlayerLoadString(id, text, sizeof text) > 0) ShowMessage(text);
}

void PlayerInstance::OpenUrlInNewWindow(PlayerInstance* self, UINT32 id) {
  CHAR url[256];
  if (PlayerLoadString(id, url, sizeof url) <= 0) return;
  PlayerScriptNavigate(self, url, "_new");
}
