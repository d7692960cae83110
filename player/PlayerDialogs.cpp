// The player's dialogs (PlayerDialogs.h) and the operations that show them.
#include "player/PlayerDialogs.h"

#include <cstdio>
#include <cstring>

#include "core/files/KepFile.h"
#include "core/files/fiCache.h"
#include "core/kernel/osWinSvc.h"
#include "core/kernel/osWindow.h"
#include "core/net/ComponentManager.h"
#include "core/net/inet.h"
#include "core/render/DisplayProbe.h"
#include "core/render/cvRender.h"
#include "core/render/rnRender.h"
#include "platform/LowMemory.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Library.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowPlace.h"
#include "player/CoreInstance.h"
#include "player/PlayerMessages.h"
#include "player/PlayerProfile.h"
#include "player/PlayerRequestUrl.h"
#include "shell/ShellSite.h"

namespace {

constexpr const char* kInstanceProperty = "KemraInst";
constexpr const char* kPreviousDialogProperty = "KemraOsData";
constexpr const char* kPlayerVersion = "5.0.1.3749";
constexpr INT32 kComponentListBytes = 4096;
constexpr INT32 kRendererLineBytes = 256;  // 255 characters

// The Settings dialog's choices, kept in its user word.
constexpr LONG_PTR kSettingsHardware = 1;  // 3D hardware can be chosen
constexpr LONG_PTR kSettingsCanPost = 2;   // the host can post: the POST choices are there
constexpr LONG_PTR kSettingsAskSite = 4;   // the download question applies

// Whether the display probe finds a usable 3D device, with the player's
// filter, through the DirectDraw library "ddraw" (0x81000004 when it cannot
// be loaded or lacks its enumeration export).
HRESULT ProbeDisplayDevices(HMODULE ddraw) { return DisplayProbe(ddraw, PlayerDeviceFilter); }

BOOL DisplayProbeFindsDevice() {
  HMODULE ddraw = LoadLibraryA("ddraw");
  const HRESULT result = ProbeDisplayDevices(ddraw);
  if (ddraw) FreeLibrary(ddraw);
  return result >= 0;
}

// Appends text to the zero-terminated buffer of `size` bytes, cut to fit.
void Append(CHAR* buffer, INT32 size, const CHAR* text) {
  if (!text || size <= 0) return;
  size_t at = std::strlen(buffer);
  const size_t room = static_cast<size_t>(size) - 1;
  if (at >= room) return;
  size_t n = std::strlen(text);
  if (n > room - at) n = room - at;
  std::memcpy(buffer + at, text, n);
  buffer[at + n] = 0;
}

PlayerInstance* InstanceOf(HWND dialog) {
  return FromLowWord<PlayerInstance>(static_cast<UINT32>(GetPropA(dialog, kInstanceProperty)));
}

void Enable(HWND dialog, INT32 id, BOOL enable) { EnableWindow(GetDlgItem(dialog, id), enable); }

BOOL Checked(HWND dialog, INT32 id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Checks `id` alone among the ids.
void CheckRadio(HWND dialog, std::initializer_list<INT32> ids, INT32 id) {
  for (INT32 each : ids) CheckDlgButton(dialog, each, each == id ? BST_CHECKED : BST_UNCHECKED);
}

// The dialog opens: centred, its instance remembered, and named as the
// instance's open dialog.
void OpenDialog(HWND dialog, LPARAM param) {
  CenterDialogOnParent(dialog);
  SetPropA(dialog, kInstanceProperty, static_cast<HANDLE>(param));
  if (PlayerInstance* p = FromLowWord<PlayerInstance>(static_cast<UINT32>(param))) p->dialogWindow = dialog;
}

// Whether the message is the instance's request to close its dialogs.
BOOL IsCloseRequest(HWND dialog, UINT32 message, LPARAM lParam) {
  return message == kPlayerCloseDialogMessage &&
         static_cast<UINT32>(lParam) == static_cast<UINT32>(GetPropA(dialog, kInstanceProperty));
}

// Calls into the cache with the instance made current, the previous
// current instance put back afterwards.
template <class Call>
void WithInstanceCurrent(PlayerInstance* p, Call call) {
  PlayerInstance* previous = CurrentPlayerInstance();
  CoreBindInstance(p);
  call();
  CoreBindInstance(previous);
}

void ShowCacheSize(HWND dialog, PlayerInstance* p) {
  fiCache* cache = p ? p->GetCache() : nullptr;
  const INT32 limit = cache ? cache->Ops()->GetLimit(cache) : 0;
  CHAR text[16];
  std::snprintf(text, sizeof text, "%d", limit / 1000);
  SetDlgItemTextA(dialog, kSettingsCacheSize, text);
}

// ---- Settings ------------------------------------------------------------------------

void OpenSettings(HWND dialog, LPARAM param) {
  OpenDialog(dialog, param);
  PlayerInstance* p = InstanceOf(dialog);
  if (!p) return;
  LONG_PTR choices = 0;
  ShowCacheSize(dialog, p);
  IShellSite* site = p->site;
  if (site && p->vtbl->GetAppType(p) != appRealPlayer4) {
    choices |= kSettingsAskSite;
    if (!site->vtbl->MustAskBeforeDownload(site))
      CheckDlgButton(dialog, kSettingsDownloadWithoutAsking, BST_CHECKED);
  } else {
    Enable(dialog, kSettingsDownloadWithoutAsking, FALSE);
    Enable(dialog, kSettingsDownloadNote, FALSE);
    Enable(dialog, kSettingsDownloadNoteNumber, FALSE);
  }
  const auto hardware = {kSettingsHardwareAlways, kSettingsHardwareOnRequest, kSettingsHardwareNever};
  if (p->hardwareKnown || DisplayProbeFindsDevice()) {
    choices |= kSettingsHardware;
    const INT32 setting = p->settings->Hardware;
    CheckRadio(dialog, hardware,
               setting == 1   ? kSettingsHardwareAlways
               : setting == 2 ? kSettingsHardwareOnRequest
                              : kSettingsHardwareNever);
  } else {
    CheckRadio(dialog, hardware, kSettingsHardwareNever);
  }
  if (PlayerCanHostPost(p->GetInet())) {
    choices |= kSettingsCanPost;
    const INT32 security = p->settings->Security;
    CheckRadio(dialog, {kSettingsPostAsk, kSettingsPostNever, kSettingsPostSameDomain},
               security == 0   ? kSettingsPostAsk
               : security == 2 ? kSettingsPostNever
                               : kSettingsPostSameDomain);
  }
  SetWindowLongPtrA(dialog, GWLP_USERDATA, choices);
}

// OK: the cache size is checked first; a refused one keeps the dialog open.
void AcceptSettings(HWND dialog) {
  PlayerInstance* p = InstanceOf(dialog);
  if (!p) {
    EndDialog(dialog, IDOK);
    return;
  }
  const LONG_PTR choices = GetWindowLongPtrA(dialog, GWLP_USERDATA);
  CHAR text[256];
  // A text that fills the buffer may have been cut: refused as too long.
  const UINT32 length = GetDlgItemTextA(dialog, kSettingsCacheSize, text, sizeof text);
  UINT32 kb = 0;
  if (length + 1 >= sizeof text || !PlayerParseCacheKb(text, &kb)) {
    ShowMessageById(kCacheSizeMessageString);
    ShowCacheSize(dialog, p);
    return;
  }
  if (fiCache* cache = p->GetCache())
    WithInstanceCurrent(p, [&] { cache->Ops()->SetLimit(cache, static_cast<INT32>(kb * 1000)); });
  IShellSite* site = p->site;
  if (site && (choices & kSettingsAskSite))
    site->vtbl->SetDownloadWithoutAsking(site,
                                         Checked(dialog, kSettingsDownloadWithoutAsking) ? FALSE : TRUE);
  p->settings->Hardware = Checked(dialog, kSettingsHardwareAlways)      ? 1
                          : Checked(dialog, kSettingsHardwareOnRequest) ? 2
                                                                        : 3;
  if (choices & kSettingsCanPost)
    p->settings->Security = Checked(dialog, kSettingsPostAsk)     ? 0
                            : Checked(dialog, kSettingsPostNever) ? 2
                                                                  : 1;
  p->Ops()->WriteCoreProfile(p);
  if (site) site->vtbl->SaveShellProfile(site);
  EndDialog(dialog, IDOK);
}

intptr_t SettingsProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    OpenSettings(dialog, lParam);
    return 1;
  }
  if (IsCloseRequest(dialog, message, lParam)) {
    EndDialog(dialog, IDCANCEL);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  switch (static_cast<INT32>(wParam & 0xFFFF)) {
    case IDOK:
      AcceptSettings(dialog);
      return 1;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return 1;
    case kSettingsClearCache:
      if (PlayerInstance* p = InstanceOf(dialog))
        if (fiCache* cache = p->GetCache()) WithInstanceCurrent(p, [&] { cache->Ops()->Clear(cache); });
      return 1;
    case kSettingsHardwareAlways:
    case kSettingsHardwareOnRequest:
      // Without 3D hardware "Never" stays the only choice.
      if (!(GetWindowLongPtrA(dialog, GWLP_USERDATA) & kSettingsHardware))
        CheckRadio(dialog, {kSettingsHardwareAlways, kSettingsHardwareOnRequest, kSettingsHardwareNever},
                   kSettingsHardwareNever);
      return 1;
    default:
      return 0;
  }
}

// ---- About ---------------------------------------------------------------------------

void RendererLine(PlayerInstance* p, CHAR* line) {
  line[0] = 0;
  cvRender* view = p->GetView();
  if (!view) return;
  const rnScreenMode* mode = view->screenMode;
  CHAR text[kRendererLineBytes];
  PlayerLoadString(mode && mode->bpp == 4 ? kRenderer32String : kRenderer16String, text, sizeof text);
  Append(line, kRendererLineBytes, text);
  ComponentManager* manager = p->GetComponentManager();
  const ComponentRecord* render = manager ? manager->Ops()->MatchComponent(manager, "render") : nullptr;
  if (render && render->descr) {
    Append(line, kRendererLineBytes, render->descr);
    return;
  }
  PlayerLoadString(mode && mode->hardware ? kDirect3DRendererString : kSoftwareRendererString, text,
                   sizeof text);
  Append(line, kRendererLineBytes, text);
}

void ComponentList(PlayerInstance* p, CHAR* list) {
  list[0] = 0;
  BOOL first = TRUE;
  auto separate = [&] {
    if (!first) Append(list, kComponentListBytes, "\r\n\r\n");
    first = FALSE;
  };
  if (ComponentManager* manager = p->GetComponentManager()) {
    for (INT32 i = 0; i < manager->NumRecords(); ++i) {
      const ComponentRecord* r = manager->Record(i);
      if (!r->module || !r->descr) continue;
      separate();
      Append(list, kComponentListBytes, r->file ? r->file.get() : r->name.get());
      Append(list, kComponentListBytes, ".dll");
      Append(list, kComponentListBytes, "  ");
      CHAR version[compVersionSize + 1] = {};
      std::memcpy(version, r->version, compVersionSize);
      Append(list, kComponentListBytes, version);
      Append(list, kComponentListBytes, "  ");
      Append(list, kComponentListBytes, r->descr);
      if (r->copyright) {
        Append(list, kComponentListBytes, "\r\n");
        Append(list, kComponentListBytes, r->copyright);
      }
    }
  }
  for (UINT32 id = kFirstLibraryCreditString; id <= kLastLibraryCreditString; ++id) {
    CHAR text[256];
    if (PlayerLoadString(id, text, sizeof text) <= 0) break;
    Append(list, kComponentListBytes, "\r\n\r\n");
    Append(list, kComponentListBytes, text);
  }
}

void OpenAbout(HWND dialog, LPARAM param) {
  OpenDialog(dialog, param);
  PlayerInstance* p = InstanceOf(dialog);
  CHAR text[kRendererLineBytes];
  GetDlgItemTextA(dialog, kAboutVersion, text, sizeof text);
  CHAR version[kRendererLineBytes + 32];
  // The item's own text is the format; only its one "%s" is filled.
  const CHAR* mark = std::strstr(text, "%s");
  if (mark)
    std::snprintf(version, sizeof version, "%.*s%s%s", static_cast<int>(mark - text), text, kPlayerVersion,
                  mark + 2);
  else
    std::snprintf(version, sizeof version, "%s", text);
  SetDlgItemTextA(dialog, kAboutVersion, version);
  if (!p) return;
  CHAR line[kRendererLineBytes];
  RendererLine(p, line);
  SetDlgItemTextA(dialog, kAboutRenderer, line);
  auto* list = static_cast<CHAR*>(platform::LowAlloc(kComponentListBytes));
  if (!list) return;
  ComponentList(p, list);
  SetDlgItemTextA(dialog, kAboutComponents, list);
  platform::LowFree(list);
}

// The procedure of an information dialog (About, Credits): Open fills it
// at WM_INITDIALOG; OK, Cancel and the instance's close request end it; any
// other command goes to Command, which answers whether it was the dialog's.
template <void (*Open)(HWND, LPARAM), bool (*Command)(HWND, INT32)>
intptr_t InformationProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    Open(dialog, lParam);
    return 1;
  }
  if (IsCloseRequest(dialog, message, lParam)) {
    EndDialog(dialog, IDCANCEL);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const INT32 id = static_cast<INT32>(wParam & 0xFFFF);
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(dialog, id);
    return 1;
  }
  return Command(dialog, id) ? 1 : 0;
}

bool AboutCommand(HWND dialog, INT32 id) {
  if (id != kAboutWebPage) return false;
  if (PlayerInstance* p = InstanceOf(dialog)) PlayerInstance::OpenUrlInNewWindow(p, kPlayerMakerPageString);
  return true;
}

constexpr auto AboutProc = InformationProc<OpenAbout, AboutCommand>;

// ---- Credits -------------------------------------------------------------------------

constexpr const char* kIndexProperty = "KemraIndex";
constexpr INT32 kCreditsNameBytes = 65;  // a file's name: at most 64 bytes

// The main file's name: the last path component of its URL, at most 64
// bytes, without its extension; empty when it has no URL.
void MainFileName(PlayerInstance* p, KepFile* file, CHAR* name) {
  name[0] = 0;
  inet* net = p->GetInet();
  if (!file || !file->url || !net) return;
  net->Ops()->GetUrlFileName(net, file->url, name, kCreditsNameBytes);
  if (CHAR* dot = std::strrchr(name, '.')) *dot = 0;
}

// A credit line: its text, or string 19 (" ") when it has none.
void SetCreditLine(HWND dialog, INT32 id, const CHAR* text) {
  if (text && *text) {
    SetDlgItemTextA(dialog, id, text);
    return;
  }
  CHAR missing[8] = " ";
  PlayerLoadString(kMissingCreditString, missing, sizeof missing);
  SetDlgItemTextA(dialog, id, missing);
}

// Fills the lines for the index the dialog keeps. The content's credits are
// its header's strings 5 to 7: its title (shown as the package, the file's
// name when it has none), author and copyright. No package of its document
// carries credits this player reads, so every index goes back to 0 and
// shows the main file; "Next>>" shows it again.
void FillCredits(HWND dialog) {
  PlayerInstance* p = InstanceOf(dialog);
  SetPropA(dialog, kIndexProperty, 0);
  cvRender* view = p ? p->GetView() : nullptr;
  KepFile* file = view ? view->openFile.get() : nullptr;
  CHAR name[kCreditsNameBytes] = {};
  if (p) MainFileName(p, file, name);
  const CHAR* title = file ? file->strings[4].get() : nullptr;
  SetCreditLine(dialog, kCreditsPackage, title && *title ? title : name);
  SetCreditLine(dialog, kCreditsAuthor, file ? file->strings[5].get() : nullptr);
  SetCreditLine(dialog, kCreditsCopyright, file ? file->strings[6].get() : nullptr);
  SetCreditLine(dialog, kCreditsText, nullptr);
}

void OpenCredits(HWND dialog, LPARAM param) {
  OpenDialog(dialog, param);
  FillCredits(dialog);
}

bool CreditsCommand(HWND dialog, INT32 id) {
  if (id != kCreditsNext) return false;
  SetPropA(dialog, kIndexProperty, GetPropA(dialog, kIndexProperty) + 1);
  FillCredits(dialog);
  return true;
}

constexpr auto CreditsProc = InformationProc<OpenCredits, CreditsCommand>;

// ---- POST permission -----------------------------------------------------------------

void OpenPostPermission(HWND dialog, LPARAM param) {
  PlayerInstance* p = FromLowWord<PlayerInstance>(static_cast<UINT32>(param));
  // The dialog open before it hears of a close request too.
  if (p) SetPropA(dialog, kPreviousDialogProperty, p->dialogWindow);
  OpenDialog(dialog, param);
  if (p && p->dialogText) SetDlgItemTextA(dialog, kPostHost, p->dialogText);
}

intptr_t PostPermissionProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    OpenPostPermission(dialog, lParam);
    return 1;
  }
  if (IsCloseRequest(dialog, message, lParam)) {
    EndDialog(dialog, IDCANCEL);
    if (HWND previous = static_cast<HWND>(GetPropA(dialog, kPreviousDialogProperty))) {
      MSG forward{};
      forward.hwnd = previous;
      forward.message = message;
      forward.wParam = wParam;
      forward.lParam = lParam;
      DispatchMessageA(&forward);
    }
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  const INT32 id = static_cast<INT32>(wParam & 0xFFFF);
  if (id != IDOK && id != IDCANCEL) return 0;
  PlayerInstance* p = InstanceOf(dialog);
  if (p && Checked(dialog, kPostDontAskAgain)) {
    p->settings->Security = id == IDOK ? 1 : 2;
    p->Ops()->WriteCoreProfile(p);
  }
  EndDialog(dialog, id == IDOK ? 1 : 0);
  return 1;
}

HWND ScreenWindow(PlayerInstance* p) {
  auto* screen = static_cast<osWindow*>(p->screen.get());
  return screen ? screen->window : 0;
}

// Runs a dialog of the core library owned by `owner`; afterwards the
// instance's menu-open word and dialog window are cleared.
intptr_t RunDialog(PlayerInstance* p, INT32 id, HWND owner, DLGPROC proc) {
  const intptr_t result =
      DialogBoxParamA(CoreModuleHandle(), MAKEINTRESOURCEA(id), owner, proc, static_cast<LPARAM>(LowWord(p)));
  p->menuOpen = 0;
  p->dialogWindow = 0;
  return result;
}

}  // namespace

BOOL PlayerParseCacheKb(const CHAR* text, UINT32* kb) {
  if (!text) return FALSE;
  while (*text == ' ' || *text == '\t') ++text;
  UINT32 value = 0;
  INT32 digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    value = value * 10 + static_cast<UINT32>(*text - '0');
    if (value > kPlayerMaxCacheKb) return FALSE;  // before it could leave the word
  }
  while (*text == ' ' || *text == '\t') ++text;
  if (digits == 0 || *text) return FALSE;
  *kb = value;
  return TRUE;
}

void CenterDialogOnParent(HWND dialog) {
  RECT frame{};
  if (!GetWindowRect(dialog, &frame)) return;
  const INT32 width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT client{};
  POINT centre{0, 0};
  if (owner && GetClientRect(owner, &client)) {
    centre.x = (client.left + client.right) / 2;
    centre.y = (client.top + client.bottom) / 2;
    ClientToScreen(owner, &centre);
  }
  INT32 x = centre.x - width / 2, y = centre.y - height / 2;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  if (x < 0) x = 0;
  if (x > work.right - width) x = work.right - width;
  if (y > work.bottom - height) y = work.bottom - height;
  if (y < 0) y = 0;
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

INT32 PlayerInstance::ShowSettings(PlayerInstance* self) {
  const INT32 id = PlayerCanHostPost(self->GetInet()) ? kPlayerSettingsPostDialog : kPlayerSettingsDialog;
  RunDialog(self, id, ScreenWindow(self), SettingsProc);
  return 0;
}

INT32 PlayerInstance::ShowAbout(PlayerInstance* self) {
  RunDialog(self, kPlayerAboutDialog, ScreenWindow(self), AboutProc);
  return 0;
}

INT32 PlayerInstance::ShowCredits(PlayerInstance* self) {
  RunDialog(self, kPlayerCreditsDialog, ScreenWindow(self), CreditsProc);
  return 0;
}

INT32 PlayerInstance::AskPostPermission(PlayerInstance* self) {
  osWinSvc* windows = self->GetOsWin();
  const intptr_t answer =
      RunDialog(self, kPlayerPostPermissionDialog, windows ? windows->frameWindow : 0, PostPermissionProc);
  CoreBindInstance(self);
  return answer == 1 ? 1 : 0;
}

BOOL PlayerAskPostPermission(PlayerInstance* p, const CHAR* url) {
  inet* net = p->GetInet();
  CHAR host[256] = {};
  if (net) net->Ops()->GetHost(net, url, host);
  const size_t n = std::strlen(host);
  auto* text = static_cast<CHAR*>(platform::LowAlloc(n + 1));
  if (!text) return FALSE;
  std::memcpy(text, host, n + 1);
  if (p->dialogText) platform::LowFree(p->dialogText);
  p->dialogText = text;
  return PlayerInstance::AskPostPermission(p) ? TRUE : FALSE;
}
