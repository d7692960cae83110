// The application object: one per program, built statically, running on
// the program's thread as its CWinThread. AfxWinMain runs InitInstance and
// then the message loop. The application keeps the settings key and
// profile in the settings store (Registry.h: below HKEY_CURRENT_USER, the
// key "Software\<key>\<profile>\<section>"), the recent-file list shown in the File menu
// at 57616, the document templates, and the standard File commands. The
// command line is one text whose paths are already in drive form
// (platform/StartOptions.h); ParseCommandLine takes its first path as the
// file to open.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/WinThread.h"
#include "platform/win/Library.h"
#include "platform/win/Printing.h"
#include "platform/win/Registry.h"

class CDocTemplate;
class CDocument;
class CCmdUI;
class COccManager;

// What the command line asks for.
class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };
  int32_t m_nShellCommand = FileNew;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  std::string m_strFileName;
  // One item of the command line: a switch (flag set, without its '/' or
  // '-') or a path; the first path is the file to open.
  virtual void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast);
};

// The recent-file list: at most m_nSize paths, the newest first, kept in
// the profile section "Recent File List" as "File1" … and shown as the
// File menu's items from ID_FILE_MRU_FILE1.
class CRecentFileList {
 public:
  CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int32_t nSize);
  // Puts the path first (moving it up when it is there, compared without
  // regard to case); the oldest falls off.
  void Add(LPCTSTR lpszPathName);
  void Remove(int32_t nIndex);
  int32_t GetSize() const { return m_nSize; }
  int32_t GetCount() const { return static_cast<int32_t>(m_arrNames.size()); }
  const std::string& operator[](int32_t nIndex) const { return m_arrNames[static_cast<size_t>(nIndex)]; }
  // The menu text of an entry: "&1 " and the path shortened to 30 characters.
  std::string GetDisplayName(int32_t nIndex) const;
  // Replaces the item of the update with one item per entry (the item
  // stays, disabled, for an empty list).
  void UpdateMenu(CCmdUI* pCmdUI);
  void ReadList();
  void WriteList();

  UINT m_nStart;
  std::string m_strSectionName;
  std::string m_strEntryFormat;
  std::string m_strOriginal;  // the menu item's text for an empty list

 private:
  int32_t m_nSize;
  std::vector<std::string> m_arrNames;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Registers the object as the process's application (one only).
  explicit CWinApp(LPCTSTR lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication();
  BOOL InitInstance() override;
  int32_t Run() override;
  int32_t ExitInstance() override;
  BOOL OnIdle(LONG lCount) override;

  // Settings: the key is "Software\<key>\<profile>" below HKEY_CURRENT_USER,
  // the profile name the application's name.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);
  HKEY GetAppRegistryKey();
  HKEY GetSectionKey(LPCTSTR lpszSection);
  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int32_t nDefault);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int32_t nValue);
  std::string GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = nullptr);
  // A null value deletes the entry; a null entry deletes the section.
  BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  // Reads the recent-file list of nMaxMRU entries (0: none).
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  void SaveStdProfileSettings();

  // The command line: ParseCommandLine reads m_lpCmdLine; ProcessShellCommand
  // opens the named file (FileOpen) or makes a new document (FileNew); FALSE
  // when that fails.
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

  // Document templates and documents.
  void AddDocTemplate(CDocTemplate* pTemplate);
  const std::vector<CDocTemplate*>& GetDocTemplates() const { return m_templateList; }
  // Opens the file through the template that takes it; null when it fails.
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
  virtual void AddToRecentFileList(LPCTSTR lpszPathName);
  // The standard open or save dialog (title string nIDSTitle, filters from
  // the templates and the all-files filter); FALSE on Cancel.
  virtual BOOL DoPromptFileName(std::string& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                CDocTemplate* pTemplate);
  // A message box of the application (its name as the caption).
  virtual int32_t DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL bEndSession);
  // Kept for the programs that ask: there is one look of controls here.
  BOOL Enable3dControls();

  // The printer's settings: the default printer until Print Setup changes
  // them. GetPrinterDeviceDefaults puts them in the record (FALSE when
  // there is no printer); DoPrintDialog runs the print dialog with them and
  // keeps what the user changed.
  BOOL GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg);
  virtual BOOL DoPrintDialog(PRINTDLGA* pPrintDlg);
  afx_msg void OnFilePrintSetup();
  HGLOBAL m_hDevMode = 0;
  HGLOBAL m_hDevNames = 0;

  afx_msg void OnFileNew();
  afx_msg void OnFileOpen();
  afx_msg void OnAppExit();
  afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
  afx_msg BOOL OnOpenRecentFile(UINT nID);

  // Sets the program's name and, unless the constructor named it, the
  // application's name (string 57344, else the program's name).
  void SetCurrentHandles();

  LPCTSTR m_pszAppName = nullptr;      // string 57344, else the program's name
  LPCTSTR m_pszRegistryKey = nullptr;  // null until SetRegistryKey
  LPCTSTR m_pszProfileName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  HMODULE m_hInstance = 0;
  LPCTSTR m_lpCmdLine = "";
  int32_t m_nCmdShow = SW_SHOWNORMAL;
  CRecentFileList* m_pRecentFileList = nullptr;

 protected:
  std::vector<CDocTemplate*> m_templateList;
  std::string m_appName, m_registryKey, m_profileName, m_exeName;

  DECLARE_MESSAGE_MAP()
};

// The process's application, or null.
CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();
// The module whose resources the library loads: the application's instance.
HMODULE AfxGetResourceHandle();
// The bytes of the resource `id` of `type` in the resource module; false
// when it has none (the bytes stay valid while the module stays loaded).
bool AfxResourceBytes(UINT id, const char* type, const uint8_t** bytes, uint32_t* size);
HMODULE AfxGetInstanceHandle();
// Sets the application's instance, command line and show command (and its
// names), and makes it the calling thread's; AfxWinMain starts with it.
void AfxWinInit(HMODULE hInstance, LPCTSTR lpCmdLine, int32_t nCmdShow);
// Runs the application: sets its instance, command line and show command,
// then InitApplication, InitInstance and Run (or ExitInstance when
// InitInstance fails); answers the exit code.
int32_t AfxWinMain(HMODULE hInstance, LPCTSTR lpCmdLine, int32_t nCmdShow);

// Message boxes with the application's name as the caption.
int32_t AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int32_t AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
// A string of the resource module (the framework's own strings too).
BOOL AfxLoadString(UINT nID, std::string& out);
// The string nIDS with "%1" replaced by the text.
void AfxFormatString1(std::string& out, UINT nIDS, LPCTSTR lpsz1);
// The sub-string at the index of a text split at the separator; FALSE
// (and empty) past the last.
BOOL AfxExtractSubString(std::string& out, LPCTSTR lpszFullString, int32_t iSubString, char chSep = '\n');

// OLE and control containment, as the programs start them. AfxOleInit
// initialises the component library on the calling thread. Control
// containment keeps the manager that makes control sites (null: the
// standard one); its body is the containment part's (Occ.h).
BOOL AfxOleInit();
void AfxEnableControlContainer(COccManager* pOccManager = nullptr);
BOOL AfxControlContainerEnabled();
COccManager* AfxGetOccManager();
