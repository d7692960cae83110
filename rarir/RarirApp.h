// The debugger's application: it starts OLE and control containment (the
// debug thread hosts the browser), registers the template of ".scp"
// documents (resources 128) and opens what the command line names. Opening
// a page or a document names the document after it with ".scp" and starts
// its debug session at once.
#pragma once

#include "platform/mfc/WinApp.h"

// The player control's class, which the browser creates from its page.
inline constexpr const CHAR* kPlayerControlClass = "{A48D0309-8DA3-41AA-98E4-89194D471890}";

class CRarirApp : public CWinApp {
 public:
  CRarirApp();
  BOOL InitInstance() override;
  // The library's open, then the document's path becomes the opened one
  // with ".scp" in place of its extension (not added to the recent files)
  // and Go is posted to the main frame.
  CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;

 protected:
  // File Open: pages or debugger documents.
  afx_msg void OnFileOpen();
  afx_msg void OnAppAbout();
  DECLARE_MESSAGE_MAP()
};

// The path with the text from its last '.' replaced by ".scp" (unchanged
// without a '.').
std::string ScpPathOf(const std::string& path);
// Registers the player control through its library's DllRegisterServer
// when the settings store does not know its class; the library is found
// beside the program as the player finds it. FALSE when that fails.
BOOL RegisterPlayerControlWhenMissing();
