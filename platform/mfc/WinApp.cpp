// The application object: start and run, settings in the settings store,
// the recent-file list, the command line, the standard File commands, and
// the framework's message boxes and strings.
#include "platform/mfc/WinApp.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/View.h"
#include "platform/win/AppStart.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"

// Keeps the application object that the Afx functions work through and carries it from start to
// exit. AfxWinMain fills it in with AfxWinInit, then runs InitApplication, InitInstance, Run and
// ExitInstance. Settings lie under a registry key chosen by SetRegistryKey, which has to come
// before settings are read or written; the recent-file list is stored through the same calls. The
// shell command, the File menu and the recent list open documents through the templates given to
// AddDocTemplate.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {

// The first CWinApp constructed takes this place, and its destructor empties it again; the
// functions that read it allow for null.
CWinApp* g_app = nullptr;
std::atomic<bool> g_occEnabled{false};
std::atomic<COccManager*> g_occManager{nullptr};

constexpr UINT kIconQuestion = 0x20;
// The icon of a message box sits in bits 4 to 7 of its type, the set of buttons in bits 0 to 3.
constexpr UINT kIconMask = 0xF0;
constexpr UINT kTypeMask = 0x0F;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_app; }

LPCTSTR AfxGetAppName() { return g_app && g_app->m_pszAppName ? g_app->m_pszAppName : ""; }

HMODULE AfxGetResourceHandle() { return g_app ? g_app->m_hInstance : 0; }

// The id is cut to 16 bits, as a resource id is. *bytes is written on success alone and points at
// the resource's own data, not at a copy.
bool AfxResourceBytes(UINT id, const char* type, const uint8_t** bytes, uint32_t* size) {
  const HRSRC found =
      FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(static_cast<uint16_t>(id)), type);
  const void* data = nullptr;
  if (!found || !platform::ResourceBytesOf(found, &data, size)) return false;
  *bytes = static_cast<const uint8_t*>(data);
  return true;
}

HMODULE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : 0; }

// A missing string leaves out empty and gives FALSE. The buffer bounds the text to 1023 characters
// and its terminator.
BOOL AfxLoadString(UINT nID, std::string& out) {
  char buffer[1024];
  const int32_t n = LoadStringA(AfxGetResourceHandle(), nID, buffer, sizeof buffer);
  out.assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
  return n > 0;
}

// Replaces the first %1 alone; a null lpsz1 counts as empty text. When the string cannot be
// loaded, out ends up empty.
void AfxFormatString1(std::string& out, UINT nIDS, LPCTSTR lpsz1) {
  AfxLoadString(nIDS, out);
  const size_t at = out.find("%1");
  if (at != std::string::npos) out.replace(at, 2, lpsz1 ? lpsz1 : "");
}

// Skips iSubString separators and takes the text up to the next one or the end: from "a,b,c" with
// ',' index 1 gives "b" and index 3 gives FALSE. An empty item still gives TRUE, so a caller can
// tell it from a missing one. The source must not lie in out, which is cleared first.
BOOL AfxExtractSubString(std::string& out, LPCTSTR lpszFullString, int32_t iSubString, char chSep) {
  out.clear();
  if (!lpszFullString) return FALSE;
  std::string_view rest(lpszFullString);
  for (int32_t i = 0; i < iSubString; ++i) {
    const size_t sep = rest.find(chSep);
    if (sep == std::string_view::npos) return FALSE;
    rest.remove_prefix(sep + 1);
  }
  out = std::string(rest.substr(0, rest.find(chSep)));
  return TRUE;
}

int32_t AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  if (g_app) return g_app->DoMessageBox(lpszText, nType, nIDHelp);
  return MessageBoxA(0, lpszText, "", nType);
}

int32_t AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  std::string text;
  AfxLoadString(nIDPrompt, text);
  // A help id of -1 stands for none given, and the prompt's own id takes its place.
  return AfxMessageBox(text.c_str(), nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

// A thread that has COM initialized already gets S_FALSE, which is not negative and so counts as
// success.
BOOL AfxOleInit() { return CoInitialize(nullptr) >= 0; }

void AfxEnableControlContainer(COccManager* pOccManager) {
  // The manager is stored before the flag, so a thread that sees the flag set also finds the
  // manager.
  g_occManager = pOccManager;
  g_occEnabled = true;
}

BOOL AfxControlContainerEnabled() { return g_occEnabled; }

COccManager* AfxGetOccManager() { return g_occManager; }

void AfxWinInit(HMODULE hInstance, LPCTSTR lpCmdLine, int32_t nCmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // The constructor may have run on another thread than this one, so the object is made the
  // current thread's again here.
  AfxSetThread(app);
  app->m_hInstance = hInstance;
  // The pointer is kept, not the text: the caller's string has to last until ParseCommandLine has
  // read it.
  app->m_lpCmdLine = lpCmdLine ? lpCmdLine : "";
  app->m_nCmdShow = nCmdShow;
  // Needs m_hInstance set, since both the module's path and the title string are looked up through
  // it.
  app->SetCurrentHandles();
}

int32_t AfxWinMain(HMODULE hInstance, LPCTSTR lpCmdLine, int32_t nCmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  AfxWinInit(hInstance, lpCmdLine, nCmdShow);
  int32_t code;
  // A failed start skips the message loop but still runs ExitInstance, which gives the exit code
  // and saves the recent files. A main window made before the failure is destroyed first.
  if (!app->InitApplication() || !app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  AfxClearTempMaps();
  AfxCloseEndedThreads();
  return code;
}

// --- CCommandLineInfo ---

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast) {
  // The first item that is no switch becomes the file name; later ones are ignored, and so are
  // switches.
  if (!bFlag && m_strFileName.empty()) m_strFileName = pszParam;
  // The choice waits for the last item, which may itself be a switch: "a.scp /x" still opens
  // a.scp. A command other than FileNew, set by a derived class, is left as it is.
  if (bLast && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
}

// --- CRecentFileList ---

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int32_t nSize)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nSize(nSize) {}

void CRecentFileList::Add(LPCTSTR lpszPathName) {
  if (!lpszPathName || !*lpszPathName || m_nSize <= 0) return;
  // Paths are compared without regard to case, and an earlier entry is removed before the new one
  // goes to the front. Adding "B" to a, b, c gives B, a, c.
  for (size_t i = 0; i < m_arrNames.size(); ++i) {
    if (strcasecmp(m_arrNames[i].c_str(), lpszPathName) == 0) {
      m_arrNames.erase(m_arrNames.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  m_arrNames.insert(m_arrNames.begin(), lpszPathName);
  if (m_arrNames.size() > static_cast<size_t>(m_nSize)) m_arrNames.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int32_t nIndex) {
  if (nIndex >= 0 && nIndex < GetCount()) m_arrNames.erase(m_arrNames.begin() + nIndex);
}

std::string CRecentFileList::GetDisplayName(int32_t nIndex) const {
  // Long paths keep their root and their last parts: "C:\...\b\name.scp",
  // or the file name alone when even that is too long.
  constexpr size_t kMaxLength = 30;
  // The index is not checked here; the caller has to keep it from 0 to GetCount() - 1.
  const std::string& path = m_arrNames[static_cast<size_t>(nIndex)];
  std::string shown = path;
  if (shown.size() > kMaxLength) {
    const size_t slash = path.find_last_of('\\');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The root is the three characters of "C:\"; for a path without a drive it is 0, so the
    // shortened text starts with the dots.
    const size_t root = path.size() > 2 && path[1] == ':' && path[2] == '\\' ? 3 : 0;
    shown = file;
    // Drops leading folders one at a time until the text fits.
    // "C:\projects\games\demo\scripts\main.scp" has 39 characters; without projects it would have
    // 34, without games too it is "C:\...\demo\scripts\main.scp" with 28. The loop ends before the
    // last backslash, so a shortened path keeps at least one folder, or else the file name stands
    // alone.
    for (size_t at = path.find('\\', root); at != std::string::npos && at < slash;
         at = path.find('\\', at + 1)) {
      const std::string candidate = path.substr(0, root) + "..." + path.substr(at);
      if (candidate.size() <= kMaxLength) {
        shown = candidate;
        break;
      }
    }
  }
  std::string text;
  for (char c : shown) {
    if (c == '&') text += '&';  // an ampersand shows as itself
    text += c;
  }
  return text;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI) {
  // The menu's own text for an empty list is saved before the items are first replaced, as it is
  // gone from the menu afterwards.
  if (m_strOriginal.empty() && pCmdUI->m_pMenu)
    pCmdUI->m_pMenu->GetMenuString(pCmdUI->m_nID, m_strOriginal, MF_BYCOMMAND);
  if (m_arrNames.empty()) {
    if (!m_strOriginal.empty()) pCmdUI->SetText(m_strOriginal.c_str());
    pCmdUI->Enable(FALSE);
    return;
  }
  if (!pCmdUI->m_pMenu) return;
  // Takes out the items of the previous update along with the placeholder, up to m_nSize ids, so
  // that the list can shrink as well as grow.
  for (int32_t i = 0; i < m_nSize; ++i)
    pCmdUI->m_pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
  for (int32_t i = 0; i < GetCount(); ++i) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "&%d ", static_cast<int>(i + 1 + m_nStart));
    const std::string text = prefix + GetDisplayName(i);
    // Index and id advance together: the entry at list index i gets the first id plus i, which
    // OnOpenRecentFile turns back into the index.
    pCmdUI->m_pMenu->InsertMenu(pCmdUI->m_nIndex++, MF_BYPOSITION, pCmdUI->m_nID++, text.c_str());
  }
  // The update goes on after the last item added.
  pCmdUI->m_nIndex--;
  // Items were deleted and inserted, so the count the menu update runs to has to be taken anew.
  pCmdUI->m_nIndexMax = static_cast<UINT>(pCmdUI->m_pMenu->GetMenuItemCount());
  pCmdUI->m_bEnableChanged = TRUE;
}

void CRecentFileList::ReadList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  m_arrNames.clear();
  for (int32_t i = 0; i < m_nSize; ++i) {
    char entry[64];
    // The format is handed to snprintf and must take exactly one int. Entries count from 1, so
    // "File%d" gives File1 first.
    std::snprintf(entry, sizeof entry, m_strEntryFormat.c_str(), static_cast<int>(i + 1));
    const std::string path = app->GetProfileString(m_strSectionName.c_str(), entry, "");
    // Gaps in the stored numbers close up here, and the next WriteList numbers the entries without
    // them.
    if (!path.empty()) m_arrNames.push_back(path);
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  // Deletes the whole section first. Otherwise, when a list of four has shrunk to three, the old
  // File4 would come back at the next ReadList.
  app->WriteProfileString(m_strSectionName.c_str(), nullptr, nullptr);
  for (int32_t i = 0; i < GetCount(); ++i) {
    char entry[64];
    std::snprintf(entry, sizeof entry, m_strEntryFormat.c_str(), static_cast<int>(i + 1));
    app->WriteProfileString(m_strSectionName.c_str(), entry, m_arrNames[static_cast<size_t>(i)].c_str());
  }
}

// --- CWinApp ---

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  if (lpszAppName) {
    m_appName = lpszAppName;
    // Points into m_appName, which must not change afterwards without this pointer being set
    // again.
    m_pszAppName = m_appName.c_str();
  }
  if (!g_app) g_app = this;
  m_bAutoDelete = FALSE;
  AfxSetThread(this);
}

CWinApp::~CWinApp() {
  // The application owns the templates it was given, so callers must not delete them.
  for (CDocTemplate* t : m_templateList) delete t;
  m_templateList.clear();
  delete m_pRecentFileList;
  if (g_app == this) g_app = nullptr;
  if (AfxGetThread() == this) AfxSetThread(nullptr);
}

void CWinApp::SetCurrentHandles() {
  char path[1024];
  const uint32_t n = GetModuleFileNameA(m_hInstance, path, sizeof path);
  // A path that fills the buffer was cut off and is treated as empty, as is a failed call.
  std::string file(path, n < sizeof path ? n : 0);
  const size_t slash = file.find_last_of("\\/");
  // Folder and extension are cut away: "C:\tools\edit.exe" becomes "edit".
  if (slash != std::string::npos) file.erase(0, slash + 1);
  const size_t dot = file.find_last_of('.');
  if (dot != std::string::npos) file.erase(dot);
  m_exeName = file;
  m_pszExeName = m_exeName.c_str();
  // A name given to the constructor wins, then the title string of the resources, then the name of
  // the program file.
  if (!m_pszAppName) {
    if (!AfxLoadString(AFX_IDS_APP_TITLE, m_appName)) m_appName = m_exeName;
    m_pszAppName = m_appName.c_str();
  }
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

int32_t CWinApp::Run() {
  // A program without a main window has nothing to run for.
  if (!m_pMainWnd) AfxPostQuitMessage(0);
  return CWinThread::Run();
}

int32_t CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  // After the loop has ended, the current message is WM_QUIT, whose wParam is the code given to
  // AfxPostQuitMessage.
  return static_cast<int32_t>(m_msgCur.wParam);
}

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  m_registryKey = lpszRegistryKey ? lpszRegistryKey : "";
  m_pszRegistryKey = m_registryKey.c_str();
  // The application's name is copied as it stands now, so it has to be settled before this call; a
  // later change does not move the settings.
  m_profileName = m_pszAppName ? m_pszAppName : "";
  m_pszProfileName = m_profileName.c_str();
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  std::string key;
  AfxLoadString(nIDRegistryKey, key);
  SetRegistryKey(key.c_str());
}

// Creates the key when it is missing, so even reading a setting leaves a key behind. The caller
// closes the key; 0 means SetRegistryKey was not called or the key cannot be opened.
HKEY CWinApp::GetAppRegistryKey() {
  if (!m_pszRegistryKey || !m_pszProfileName) return 0;
  const std::string path = std::string("Software\\") + m_pszRegistryKey + "\\" + m_pszProfileName;
  HKEY key = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  return key;
}

HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection) {
  const HKEY app = GetAppRegistryKey();
  if (!app) return 0;
  HKEY key = 0;
  const int32_t status =
      RegCreateKeyExA(app, lpszSection, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // The section's key stays valid after its parent is closed, so the caller has just one handle to
  // close.
  RegCloseKey(app);
  return status == ERROR_SUCCESS ? key : 0;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int32_t nDefault) {
  const HKEY key = GetSectionKey(lpszSection);
  if (!key) return static_cast<UINT>(nDefault);
  uint32_t type = 0, value = 0, size = sizeof value;
  const int32_t status =
      RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<uint8_t*>(&value), &size);
  RegCloseKey(key);
  // A value of another type counts as missing, so a string under this name gives the default.
  return status == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int32_t nValue) {
  const HKEY key = GetSectionKey(lpszSection);
  if (!key) return FALSE;
  // Stored as the same 32 bits: -1 is written as 0xFFFFFFFF and comes back from GetProfileInt as
  // that UINT.
  const uint32_t value = static_cast<uint32_t>(nValue);
  const int32_t status =
      RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), sizeof value);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

std::string CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  const std::string fallback = lpszDefault ? lpszDefault : "";
  const HKEY key = GetSectionKey(lpszSection);
  if (!key) return fallback;
  uint32_t type = 0, size = 0;
  std::string value;
  // Asks for type and size first, so the buffer can be made to fit before the second query reads
  // the text.
  if (RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    value.assign(size, '\0');
    if (RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<uint8_t*>(value.data()), &size) !=
        ERROR_SUCCESS)
      size = 0;
    // The stored size counts the terminator that WriteProfileString adds: "abc" takes 4 bytes and
    // is cut to 3.
    value.resize(size > 0 ? size - 1 : 0);  // without its terminator
  } else {
    value = fallback;
  }
  RegCloseKey(key);
  return value;
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  // A null entry stands for the whole section, which WriteList uses to clear the old list. A
  // section that does not exist counts as deleted.
  if (!lpszEntry) {
    const HKEY app = GetAppRegistryKey();
    if (!app) return FALSE;
    const int32_t status = RegDeleteTreeA(app, lpszSection);
    RegCloseKey(app);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  // The store has no deletion of a single value: a null value is refused.
  if (!lpszValue) return FALSE;
  const HKEY key = GetSectionKey(lpszSection);
  if (!key) return FALSE;
  const int32_t status =
      RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const uint8_t*>(lpszValue),
                     static_cast<uint32_t>(std::strlen(lpszValue) + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  // With 0 no list is made, and the menu item is then disabled by OnUpdateRecentFileMenu. The
  // command map covers 16 ids, so entries beyond the sixteenth could not be opened from the menu.
  if (nMaxMRU == 0) return;
  delete m_pRecentFileList;
  m_pRecentFileList = new CRecentFileList(0, "Recent File List", "File%d", static_cast<int32_t>(nMaxMRU));
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  // Items split at blanks, a quoted item running to the next quote; an item
  // starting with '/' or '-' is a switch.
  std::vector<std::pair<std::string, bool>> items;
  const char* p = m_lpCmdLine ? m_lpCmdLine : "";
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (;;) {
    while (blank(*p)) ++p;
    if (!*p) break;
    std::string item;
    bool quoted = false;
    // The quotes are dropped and blanks inside them kept. The closing quote ends the item even
    // when no blank follows; a missing one lets the item run to the end of the line.
    if (*p == '"') {
      quoted = true;
      for (++p; *p && *p != '"'; ++p) item += *p;
      if (*p) ++p;
    } else {
      for (; *p && !blank(*p); ++p) item += *p;
    }
    // Quoting keeps a leading '/' or '-' as part of a name. /d "my file.scp" gives the switch d
    // and the name my file.scp.
    const bool flag = !quoted && !item.empty() && (item[0] == '/' || item[0] == '-');
    if (flag) item.erase(0, 1);
    // A lone '/' or '-' is dropped, while an empty pair of quotes is kept as an empty item.
    if (!item.empty() || quoted) items.emplace_back(item, flag);
  }
  // The items are collected first because ParseParam has to be told which one is the last.
  for (size_t i = 0; i < items.size(); ++i)
    rCmdInfo.ParseParam(items[i].first.c_str(), items[i].second, i + 1 == items.size());
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // Goes through the command maps first, so a derived class that handles ID_FILE_NEW itself
      // gets the command; OnFileNew is called directly when nothing takes it.
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(rCmdInfo.m_strFileName.c_str()) != nullptr;
    default:
      return TRUE;
  }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  // The template loads its resources before it joins the list, where searches can reach it.
  pTemplate->LoadTemplate();
  m_templateList.push_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName) {
  if (!lpszFileName || m_templateList.empty()) return nullptr;
  char full[1024];
  const uint32_t n = GetFullPathNameA(lpszFileName, sizeof full, full, nullptr);
  // Templates are asked with the full path, so a relative name can match a document already open.
  // When the full path cannot be had or does not fit, the name is used as given.
  const std::string path = n > 0 && n < sizeof full ? std::string(full, n) : std::string(lpszFileName);
  CDocTemplate* best = nullptr;
  CDocument* open = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  for (CDocTemplate* t : m_templateList) {
    CDocument* match = nullptr;
    const CDocTemplate::Confidence c = t->MatchDocType(path.c_str(), match);
    // The comparison is strict, so among equal matches the template added first wins, and one that
    // answers noAttempt is not chosen.
    if (c > bestMatch) {
      bestMatch = c;
      best = t;
      open = match;
    }
    if (c == CDocTemplate::yesAlreadyOpen) break;
  }
  // A document that is open already is not loaded again; the frame of its first view comes to the
  // front instead.
  if (bestMatch == CDocTemplate::yesAlreadyOpen && open) {
    POSITION pos = open->GetFirstViewPosition();
    if (CView* view = open->GetNextView(pos))
      if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
    return open;
  }
  if (!best) {
    AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
  return best->OpenDocumentFile(path.c_str());
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName) {
  if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate) {
  std::string title, filter, defaultExt;
  AfxLoadString(nIDSTitle, title);
  const auto addFilter = [&](CDocTemplate* t) {
    std::string name, ext;
    // A template lacking either the extension or the filter name adds nothing to the dialog.
    if (t->GetDocString(ext, CDocTemplate::filterExt) && !ext.empty() &&
        t->GetDocString(name, CDocTemplate::filterName) && !name.empty()) {
      // The first extension found becomes the default one, without its dot, as lpstrDefExt
      // expects.
      if (defaultExt.empty()) defaultExt = ext[0] == '.' ? ext.substr(1) : ext;
      filter += name;
      filter += '\0';
      // The filter is a run of pairs, each part ended by a NUL: a name, then a pattern such as
      // "*.scp" for the extension ".scp".
      filter += "*" + ext;
      filter += '\0';
    }
  };
  if (pTemplate) {
    addFilter(pTemplate);
  } else {
    for (CDocTemplate* t : m_templateList) addFilter(t);
  }
  std::string all;
  AfxLoadString(AFX_IDS_ALLFILTER, all);
  filter += all;
  filter += '\0';
  filter += "*.*";
  filter += '\0';
  // A second NUL ends the whole filter; without it the dialog would read past the last pair.
  filter += '\0';
  char file[260] = {};
  // The name passed in is the dialog's first suggestion, cut to 259 characters. fileName changes
  // only when the dialog is confirmed.
  std::snprintf(file, sizeof file, "%s", fileName.c_str());
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : 0;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = lFlags | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  const int32_t ok = bOpenFileDialog ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
  if (!ok) return FALSE;
  fileName = file;
  return TRUE;
}

int32_t CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
  // A box without an icon gets the one its buttons suggest.
  if ((nType & kIconMask) == 0) {
    const UINT buttons = nType & kTypeMask;
    // MB_YESNO, which is 4, becomes 0x24 with the question mark; a plain MB_OK box gets the
    // exclamation mark.
    nType |= buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? kIconQuestion : MB_ICONEXCLAMATION;
  }
  const HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : 0;
  return MessageBoxA(owner, lpszPrompt, m_pszAppName ? m_pszAppName : "", nType);
}

// Stops at the first template that answers FALSE, so the documents of the templates after it are
// not asked about.
BOOL CWinApp::SaveAllModified() {
  for (CDocTemplate* t : m_templateList)
    if (!t->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
  for (CDocTemplate* t : m_templateList) t->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::Enable3dControls() { return TRUE; }

void CWinApp::OnFileNew() {
  // The first template added decides the kind of a new document; the null path asks for one
  // without a file.
  if (!m_templateList.empty()) m_templateList.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  std::string name;
  if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
  OpenDocumentFile(name.c_str());
}

void CWinApp::OnAppExit() {
  // Takes the same way as closing the window, so the window's WM_CLOSE handling decides whether
  // the program ends.
  if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI) {
  if (m_pRecentFileList)
    m_pRecentFileList->UpdateMenu(pCmdUI);
  else
    pCmdUI->Enable(FALSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return FALSE;
  const int32_t index = static_cast<int32_t>(nID - ID_FILE_MRU_FILE1);
  // FALSE tells the command route that the command was not handled here.
  if (index < 0 || index >= m_pRecentFileList->GetCount()) return FALSE;
  // A copy, because the entry in the list may move or be erased while the path is still in use.
  const std::string path = (*m_pRecentFileList)[index];
  // A file that no longer opens leaves the list.
  if (!OpenDocumentFile(path.c_str())) m_pRecentFileList->Remove(index);
  return TRUE;
}
