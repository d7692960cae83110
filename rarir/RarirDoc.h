// The debugger's document: the page to debug, the folder script sources are
// looked for in, the script and line of the last stop, and whether the
// breakpoint commands may edit. It stores the session's scripts and
// breakpoints in a ".scp" archive and loads script sources into the line
// tables the source view shows. The scripts and breakpoints themselves live
// in the session (DebugSession.h).
#pragma once

#include <string>

#include "generic/Types.h"
#include "platform/win/PopupMenus.h"

class CArchive;
class DebugSession;

// Update hints the document passes to its views.
constexpr INT32 kHintShowScript = 1;  // a script chosen in the Windows menu: shownScript changed
constexpr INT32 kHintBreak = 2;       // the engine stopped: shownScript, breakScript, breakLine set
constexpr INT32 kHintGo = 3;          // Go on a stopped session: the engine runs again
constexpr INT32 kHintRemoveAll = 4;   // all breakpoints are gone
constexpr INT32 kHintKill = 5;        // the session ends

// The first command of the Windows menu's script items (index 0) and the
// last one that has an item; scripts beyond it have none.
constexpr UINT32 kFirstScriptCommand = 32780;
constexpr UINT32 kLastScriptCommand = 32849;

// The most bytes a script source or a document file may hold to be read.
constexpr UINT32 kMostDocumentFileBytes = 16u << 20;

// The text shown when a document cannot be opened (a damaged or short file).
constexpr const CHAR* kFailedToOpenDocument = "Failed to open document.";
constexpr const CHAR* kDocumentCaption = "Rarir";

class CRarirDoc {
 public:
  // A document over the session (the process's one session by default).
  explicit CRarirDoc(DebugSession* session = nullptr);

  // tabWidth 4, no shown or break script, breakLine 0, editable 1. The
  // session's scripts and breakpoints stay.
  BOOL OnNewDocument();
  // A path whose text from its last '.' is exactly ".htm" or ".html" makes
  // a new document for that page and reads nothing; any other path is read
  // as an archive. A file that cannot be read whole or is damaged shows the
  // standard failure and changes nothing; FALSE then.
  BOOL OnOpenDocument(const CHAR* path);
  // Stores the document and the session's scripts and breakpoints, or
  // loads them: the whole archive is read and checked before anything
  // reaches the session; a damaged one throws CArchiveException and changes
  // nothing. Loaded scripts are appended to the session's table, and the
  // file's breakpoints and source loads follow them there.
  void Serialize(CArchive& ar);

  // Loads the source of a script that was not loaded yet from its recorded
  // path, else from scriptFolder + "\" + its name (which becomes its path):
  // only a regular file of at most kMostDocumentFileBytes bytes, read shared.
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
  BOOL IsModified() const { return modified; }
  void SetModifiedFlag(BOOL flag = TRUE) { modified = flag; }

 private:
  DebugSession& session;
  BOOL modified = FALSE;

  // Fields in the order the document keeps them.
  INT32 tabWidth = 4;
  std::string scriptFolder;
  std::string page;
  INT32 shownScript = -1;
  INT32 breakScript = -1;
  INT32 breakLine = 0;
  INT32 editable = 1;
};
