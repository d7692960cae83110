// The debugger's document: the page to debug, the folder script sources are
// looked for in, the script and line of the last stop, and whether the
// breakpoint commands may edit. It stores the session's scripts and
// breakpoints in a ".scp" archive and loads script sources into the line
// tables the source view shows. The scripts and breakpoints themselves live
// in the session (DebugSession.h).
#pragma once

#include <string>

#include "generic/Types.h"
#include "platform/mfc/Document.h"
#include "platform/win/PopupMenus.h"

class CArchive;
class DebugSession;
struct CDebugControl;

// Update hints the document passes to its views.
constexpr INT32 kHintShowScript = 1;  // a script chosen in the Windows menu: shownScript changed
constexpr INT32 kHintBreak = 2;       // the engine stopped: shownScript, breakScript, breakLine set
constexpr INT32 kHintGo = 3;          // Go on a stopped session: the engine runs again
constexpr INT32 kHintRemoveAll = 4;   // all breakpoints are gone
constexpr INT32 kHintKill = 5;        // the session ends

// Commands of the Debug and Edit menus.
constexpr UINT32 kCommandGo = 32771;
constexpr UINT32 kCommandStep = 32772;
constexpr UINT32 kCommandKill = 32773;
constexpr UINT32 kCommandRemoveAll = 32778;
constexpr UINT32 kCommandProperties = 32850;
constexpr UINT32 kCommandPause = 32857;

// The first command of the Windows menu's script items (index 0) and the
// last one that has an item; scripts beyond it have none.
constexpr UINT32 kFirstScriptCommand = 32780;
constexpr UINT32 kLastScriptCommand = 32849;

// The most bytes a script source or a document file may hold to be read.
constexpr UINT32 kMostDocumentFileBytes = 16u << 20;

// The text shown when a document cannot be opened (a damaged or short file).
constexpr const CHAR* kFailedToOpenDocument = "Failed to open document.";
constexpr const CHAR* kDocumentCaption = "Rarir";

class CRarirDoc : public CDocument {
  DECLARE_DYNCREATE(CRarirDoc)
 public:
  // A document over the session (the process's one session by default).
  explicit CRarirDoc(DebugSession* session = nullptr);

  // tabWidth 4, no shown or break script, breakLine 0, editable 1. The
  // session's scripts and breakpoints stay.
  BOOL OnNewDocument() override;
  // A path whose text from its last '.' is exactly ".htm" or ".html" makes
  // a new document for that page and reads nothing; any other path is read
  // as an archive. A file that cannot be read whole or is damaged shows the
  // standard failure and changes nothing; FALSE then.
  BOOL OnOpenDocument(LPCTSTR path) override;
  // Stores the document and the session's scripts and breakpoints, or
  // loads them: the whole archive is read and checked before anything
  // reaches the session; a damaged one throws CArchiveException and changes
  // nothing. Loaded scripts are appended to the session's table, and the
  // file's breakpoints and source loads follow them there.
  void Serialize(CArchive& ar) override;

  // ---- Debug commands (the session's lock is taken inside) ----
  // Go: without a debug thread, one is started on the page (stepping from
  // the first line that runs when the session has no breakpoints); on a
  // stopped session the engine runs on (hint 3, the debug frame in front).
  void OnDebugGo();
  // Step: as Go, but the engine stops at the next line; no hint, and the
  // break line stays until the next stop.
  void OnDebugStep();
  // Pause: a running engine that has stopped before stops at its next line.
  void OnDebugPause();
  // Kill: the engine released for good when stopped, the debug frame asked
  // to close (hint 5); breakpoint editing stays enabled.
  void OnDebugKill();
  // Remove All Breakpoints: every marker cleared, every armed one disarmed
  // on a stopped session, the list emptied (hint 4).
  void OnRemoveAllBreakpoints();
  // Properties: the prompt for page and script folder; OK stores both.
  void OnProperties();
  // A script item of the Windows menu: that script is shown (hint 1).
  void OnShowScript(UINT32 command);
  // The engine stopped (the main frame's stop message): the stop's script
  // and line taken from the stopped control (hint 2); nothing when the
  // session is not stopped.
  void OnBreak();
  // Whether the command is enabled now, by the rules of the Debug and Edit
  // menus (a script item by UpdateScriptMenu's rule).
  BOOL IsCommandEnabled(UINT32 command) const;

  // Loads the source of a script that was not loaded yet from its recorded
  // path, else from scriptFolder + "\" + its name (which becomes its path),
  // else from the file the user picks in a file dialog (which becomes its
  // path; Cancel leaves it not loaded): only a regular file of at most
  // kMostDocumentFileBytes bytes, read shared.
  // Its breakpoints' lines get their markers; with a menu, the script's item
  // is appended to it.
  void LoadScriptSource(INT32 index, HMENU menu);
  // Enables the items of the scripts that have a text (checked for the
  // shown one); the script count.
  INT32 UpdateScriptMenu(HMENU menu);

  INT32 GetTabWidth() const { return tabWidth; }
  const std::string& GetScriptFolder() const { return scriptFolder; }
  void SetScriptFolder(const std::string& folder) { scriptFolder = folder; }
  const std::string& GetPage() const { return page; }
  void SetPage(const std::string& location) { page = location; }
  INT32 GetShownScript() const { return shownScript; }
  INT32 GetBreakScript() const { return breakScript; }
  INT32 GetBreakLine() const { return breakLine; }
  INT32 IsEditable() const { return editable; }
  DebugSession& Session() const { return session; }

 protected:
  afx_msg void OnUpdateCommand(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

 private:
  // Starts the debug thread on the page with the step flag given.
  void StartSession(INT32 stepFlag);
  // Resumes the stopped engine: stepping on or off, then the stop left.
  void Resume(CDebugControl* control, INT32 stepping);
  // Asks the user for a script's source file; "" when cancelled.
  std::string AskForScript(const CHAR* name) const;

  DebugSession& session;

  // Fields in the order the document keeps them.
  INT32 tabWidth = 4;
  std::string scriptFolder;
  std::string page;
  INT32 shownScript = -1;
  INT32 breakScript = -1;
  INT32 breakLine = 0;
  INT32 editable = 1;
};
