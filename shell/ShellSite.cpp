// The shell object's own state: making and freeing it, its four folders,
// the profiles shell.prf and domain.prf, the download base, the permission
// step with its dialog, the core folder's write test and the shell's texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/LowMemory.h"
#include "platform/win/Atoms.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "platform/win/LocalMemory.h"
#include "platform/win/Module.h"
#include "platform/win/Registry.h"
#include "platform/win/Resources.h"
#include "platform/win/ShFolder.h"
#include "platform/win/User.h"
#include "platform/win/WindowPlace.h"
#include "shell/ShellObject.h"
#include "shell/ShellOwner.h"

void* ShellOwner::operator new(size_t bytes) {
  void* p = platform::LowAlloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void ShellOwner::operator delete(void* p) { platform::LowFree(p); }

namespace {

constexpr const char* kProfileName = "shell.prf";
constexpr const char* kCoreProfileName = "core.prf";
constexpr const char* kDomainName = "domain.prf";
// The component manifest of the version-5 core, which the core reads from
// the user folder: nothing fetches it while offline, so the installed copy
// in the shared folder is copied like the profiles.
constexpr const char* kManifestName = "ver0500w.xml";
constexpr const char* kWriteTestName = "kemra.tst";
constexpr INT32 kDomainBytes = 256;

// A zero-filled copy of `text` in the local heap.
CHAR* LocalText(const std::string& text) {
  auto* p = static_cast<CHAR*>(LocalAlloc(LPTR, text.size() + 1));
  if (p) std::memcpy(p, text.c_str(), text.size());
  return p;
}

// Copies `text` into a fixed field when it fits; false leaves the field.
bool SetField(CHAR* field, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

// A folder text from a shell-folder call or the settings store; empty when
// there is none.
std::string ShellFolderPath(SHGetFolderPathAProc get, INT32 csidl) {
  char path[MAX_PATH] = {};
  if (!get || get(0, csidl | CSIDL_FLAG_CREATE, 0, 0, path) != 0) return "";
  path[MAX_PATH - 1] = 0;
  return path;
}

std::string SettingsFolder(HKEY root, const char* key, const char* value) {
  HKEY open = 0;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &open) != ERROR_SUCCESS) return "";
  char text[MAX_PATH] = {};
  uint32_t size = sizeof text - 1;
  uint32_t type = 0;
  bool ok = RegQueryValueExA(open, value, nullptr, &type, reinterpret_cast<uint8_t*>(text), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ;
  RegCloseKey(open);
  return ok ? std::string(text) : "";
}

// Folder + "\Kemra" created, + "\"; empty when there is no folder or the
// result would not fit the shell's 256-byte folder.
std::string KemraFolderIn(const std::string& folder) {
  if (folder.empty()) return "";
  std::string kemra = folder;
  if (kemra.back() != '\\') kemra += '\\';
  kemra += "Kemra";
  if (kemra.size() + 1 >= static_cast<size_t>(kShellPathSize)) return "";
  CreateDirectoryA(kemra.c_str(), nullptr);
  return kemra + "\\";
}

// The shipped component manifest (the shared folder's, else the Windows
// folder's) copied into the user's folder when the user has none, or one
// older than the shipped file: an earlier installation's copy would keep
// naming its components in its order. The copy keeps the shipped file's
// time, so it is not copied again, and a copy changed since stays.
void CopyShippedManifest(const std::string& shared, const std::string& windows, const std::string& user) {
  platform::FileStamp shipped, mine;
  std::string from = shared + kManifestName;
  if (!platform::GetFileStamp(from.c_str(), &shipped)) {
    from = windows + kManifestName;
    if (!platform::GetFileStamp(from.c_str(), &shipped)) return;
  }
  const std::string to = user + kManifestName;
  if (platform::GetFileStamp(to.c_str(), &mine) && mine.modified >= shipped.modified) return;
  CopyFileA(from.c_str(), to.c_str(), FALSE);
}

// Up to `size` bytes of a file into buffer; -1 when it cannot be opened.
INT32 ReadSmallFile(const std::string& path, void* buffer, uint32_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return -1;
  uint32_t done = 0;
  if (!ReadFile(h, buffer, size, &done, nullptr)) done = 0;
  CloseHandle(h);
  return static_cast<INT32>(done);
}

// The module of the shell's strings and dialog.
HMODULE TextModule(ShellSite* site) { return site->textModule ? site->textModule : platform::OwnModule(); }

// The permission dialog's site: the dialog is modal on the shell's thread.
thread_local ShellSite* tDialogSite = nullptr;

// Centres the dialog over its owner's client area (over the screen without
// an owner) and keeps it inside the work area, the whole screen here.
void CentreDialog(HWND dialog) {
  RECT frame{};
  GetWindowRect(dialog, &frame);
  const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
  int32_t screenW = 0, screenH = 0;
  platform::GetScreenSize(&screenW, &screenH);
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT area{0, 0, screenW, screenH};
  POINT origin{0, 0};  // the owner's client origin on the screen
  if (owner) {
    RECT client{};
    GetClientRect(owner, &client);
    ClientToScreen(owner, &origin);
    area = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  }
  int32_t x = area.left + (area.right - area.left - w) / 2;
  int32_t y = area.top + (area.bottom - area.top - h) / 2;
  x = std::max(0, std::min(x, screenW - w));
  y = std::max(0, std::min(y, screenH - h));
  SetWindowPos(dialog, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

intptr_t PermissionDialogProc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      tDialogSite = reinterpret_cast<ShellSite*>(lParam);
      // The site lives in low memory, so its address is a 32-bit word.
      SetPropA(dialog, "PluginShell", static_cast<HANDLE>(static_cast<uint32_t>(lParam)));
      CentreDialog(dialog);
      return 1;
    case WM_COMMAND:
      switch (wParam & 0xFFFF) {
        case IDOK:
          if (tDialogSite)
            SetDownloadWithoutAsking(tDialogSite,
                                     IsDlgButtonChecked(dialog, kShellPermissionCheckBox) != BST_CHECKED);
          EndDialog(dialog, IDOK);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return 1;
      }
      return 0;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return 1;
  }
  return 0;
}

}  // namespace

void FreeShellText(ptr32<CHAR>* field) {
  if (*field) LocalFree(field->get());
  *field = nullptr;
}

BOOL MustAskBeforeDownload(ShellSite* site) {
  return site->downloadMode == shellAskBeforeDownload && !site->allowedThisSession;
}

void SetDownloadWithoutAsking(ShellSite* site, BOOL ask) {
  site->downloadMode = ask == 0 ? shellDownloadWithoutAsking : shellAskBeforeDownload;
}

void InitShellFolders(ShellSite* site) {
  FreeShellText(&site->userFolder);
  FreeShellText(&site->moduleFolder);
  FreeShellText(&site->windowsFolder);

  // 1. The Windows folder.
  char windows[MAX_PATH] = {};
  uint32_t n = GetWindowsDirectoryA(windows, sizeof windows);
  std::string windowsFolder = n > 0 && n < sizeof windows ? std::string(windows) : std::string();
  if (!windowsFolder.empty() && windowsFolder.back() == '\\') windowsFolder.pop_back();
  windowsFolder += "\\Kemra\\";
  site->windowsFolder = LocalText(windowsFolder);

  // 2. The folder of the shell's own library.
  char module[MAX_PATH] = {};
  n = GetModuleFileNameA(platform::OwnModule(), module, sizeof module);
  std::string moduleFolder = n > 0 && n < sizeof module ? std::string(module) : std::string();
  moduleFolder.resize(moduleFolder.rfind('\\') == std::string::npos ? 0 : moduleFolder.rfind('\\') + 1);
  site->moduleFolder = LocalText(moduleFolder);

  // 3. to 5. Program files and local application data.
  std::string programFiles, localData;
  if (HMODULE shfolder = LoadLibraryA("shfolder.dll")) {
    auto get = reinterpret_cast<SHGetFolderPathAProc>(GetProcAddress(shfolder, "SHGetFolderPathA"));
    programFiles = ShellFolderPath(get, CSIDL_PROGRAM_FILES);
    localData = ShellFolderPath(get, CSIDL_LOCAL_APPDATA);
    FreeLibrary(shfolder);
  }
  if (programFiles.empty())
    programFiles =
        SettingsFolder(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  if (localData.empty())
    localData = SettingsFolder(HKEY_CURRENT_USER,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                               "Local AppData");

  // 6. and 7. The shared and the user folder.
  std::string shared = KemraFolderIn(programFiles);
  site->sharedFolder[0] = 0;
  if (shared.empty() || !SetField(site->sharedFolder, sizeof site->sharedFolder, shared))
    SetField(site->sharedFolder, sizeof site->sharedFolder, windowsFolder);  // empty when it does not fit
  std::string user = KemraFolderIn(localData);
  site->userFolder = LocalText(user.empty() ? std::string(site->sharedFolder) : user);

  // 8. The profiles, each copied only where the user has none yet, and the
  // component manifest, also where the user's is older than the shipped one.
  const std::string userFolder = site->userFolder.get();
  for (const char* name : {kProfileName, kCoreProfileName}) {
    CopyFileA((std::string(site->sharedFolder) + name).c_str(), (userFolder + name).c_str(), TRUE);
    CopyFileA((windowsFolder + name).c_str(), (userFolder + name).c_str(), TRUE);
  }
  CopyShippedManifest(std::string(site->sharedFolder), windowsFolder, userFolder);
}

void ReadShellProfile(ShellSite* site) {
  INT32 words[2] = {0, 0};
  INT32 got = site->userFolder
                  ? ReadSmallFile(std::string(site->userFolder) + kProfileName, words, sizeof words)
                  : -1;
  if (got < 0) {
    site->downloadMode = shellNoProfileYet;
    return;
  }
  // A shorter file leaves its missing words 0: ask before downloading.
  site->profileSize = words[0];
  site->downloadMode = words[1];
}

void SaveShellProfile(ShellSite* site) {
  site->profileSize = 8;
  if (!site->userFolder) return;
  std::string path = std::string(site->userFolder) + kProfileName;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  const INT32 words[2] = {site->profileSize, site->downloadMode};
  uint32_t done = 0;
  WriteFile(h, words, sizeof words, &done, nullptr);
  CloseHandle(h);
}

bool ApplyDomainText(const CHAR* base, const CHAR* domainText, CHAR* out) {
  // The text ends at its first NUL, CR or LF.
  std::string domain(domainText, std::strcspn(domainText, "\r\n"));
  const std::string prefix = "http://";
  std::string b = base;
  if (domain.empty() || b.compare(0, prefix.size(), prefix) != 0) return false;
  size_t hostEnd = b.find('/', prefix.size());
  std::string host =
      b.substr(prefix.size(), hostEnd == std::string::npos ? std::string::npos : hostEnd - prefix.size());
  std::string path = hostEnd == std::string::npos ? std::string() : b.substr(hostEnd);
  size_t slash = domain.find('/');
  std::string domainHost = domain.substr(0, slash);
  // Only a plain host name is taken: letters, digits, '-' and '.', so that
  // no text can move the URL's host out of the domain ('@', '#', '?', ...).
  for (char c : domainHost)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
      return false;
  // The last two labels of the download host, compared whole from the end.
  auto labels = [](const std::string& h) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t dot; (dot = h.find('.', start)) != std::string::npos; start = dot + 1)
      out.push_back(h.substr(start, dot - start));
    out.push_back(h.substr(start));
    return out;
  };
  std::vector<std::string> hostLabels = labels(host), domainLabels = labels(domainHost);
  size_t compared = hostLabels.size() < 2 ? hostLabels.size() : 2;
  if (domainLabels.size() < compared) return false;
  for (size_t i = 1; i <= compared; ++i)
    if (hostLabels[hostLabels.size() - i] != domainLabels[domainLabels.size() - i]) return false;
  std::string result = prefix + domain + (slash == std::string::npos ? path : std::string());
  // A base that does not fit is refused: the built-in one stays.
  if (result.size() >= static_cast<size_t>(kShellPathSize)) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

BOOL GetDownloadBase(ShellSite* site, CHAR* out) {
  if (!site->downloadBase) {
    CHAR base[kShellPathSize] = {};
    LoadText(site, shellTextDownloadBase, base, sizeof base);
    if (!base[0]) return 0;
    CHAR domain[kDomainBytes + 1] = {};
    INT32 got = -1;
    if (site->userFolder)
      got = ReadSmallFile(std::string(site->userFolder) + kDomainName, domain, kDomainBytes);
    if (got < 0) got = ReadSmallFile(std::string(site->sharedFolder) + kDomainName, domain, kDomainBytes);
    CHAR accepted[kShellPathSize];
    if (got > 0 && ApplyDomainText(base, domain, accepted)) std::memcpy(base, accepted, sizeof base);
    site->downloadBase = LocalText(base);
    if (!site->downloadBase) return 0;
  }
  std::strcpy(out, site->downloadBase);
  return out[0] != 0;
}

BOOL CheckCoreFolderWritable(ShellSite* site) {
  if (site->writeTest == shellWriteNotRun) {
    std::string path = std::string(site->sharedFolder) + kWriteTestName;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, 0);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      site->writeTest = shellWritable;
    } else {
      uint32_t error = GetLastError();
      site->writeTest = shellWriteDenied;
      if (error == static_cast<uint32_t>(ERROR_ACCESS_DENIED)) ShowMessage(site, shellTextCannotInstall);
    }
  }
  return site->writeTest == shellWritable;
}

BOOL AskDownloadPermission(ShellSite* site) {
  if (!CheckCoreFolderWritable(site)) return 1;
  if (!MustAskBeforeDownload(site)) return 1;
  // Owned by the top-level window above the shell's window.
  HWND owner = site->window;
  while (owner && GetParent(owner)) owner = GetParent(owner);
  if (!owner) owner = GetForegroundWindow();
  ShellSite* outer = tDialogSite;
  intptr_t answer = DialogBoxParamA(TextModule(site), MAKEINTRESOURCEA(kShellPermissionDialog), owner,
                                    PermissionDialogProc, reinterpret_cast<LPARAM>(site));
  tDialogSite = outer;
  if (answer != IDOK) return 0;
  site->allowedThisSession = 1;
  SaveShellProfile(site);
  return 1;
}

INT32 LoadText(ShellSite* site, INT32 id, CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  return LoadStringA(TextModule(site), static_cast<uint32_t>(id), buffer, size);
}

INT32 ShowMessage(ShellSite* site, INT32 id) {
  CHAR text[1024] = {}, caption[256] = {};
  LoadText(site, id, text, sizeof text);
  LoadText(site, shellTextCaption, caption, sizeof caption);
  return MessageBoxA(0, text, caption, MB_OK);
}
