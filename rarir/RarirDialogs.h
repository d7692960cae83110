// The debugger's modal dialogs, each run from its template through the
// platform's dialog functions: the Breakpoints dialog (139) that enables,
// disables, removes and conditions the session's breakpoints, the Parsed
// Expression dialog (145) that steps through a condition's parsed terms,
// the Document Properties dialog (138) with its two Browse buttons, and the
// About dialog (100). DoModal answers the button that ended the dialog
// (IDOK, IDCANCEL) or -1 when the template is missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "generic/Types.h"
#include "platform/win/ImageList.h"
#include "platform/win/User.h"
#include "rarir/ConditionParser.h"

class CRarirDoc;
class DebugSession;

// Dialog and control identifiers.
constexpr INT32 kAboutDialog = 100;
constexpr INT32 kAboutVersionItem = 1021;
constexpr INT32 kPropertiesDialog = 138;
constexpr INT32 kPropertiesPageItem = 1001;
constexpr INT32 kPropertiesBrowsePage = 1002;
constexpr INT32 kPropertiesFolderItem = 1003;
constexpr INT32 kPropertiesBrowseFolder = 1004;
constexpr UINT32 kPropertiesTextChars = 256;
constexpr INT32 kBreakpointsDialog = 139;
constexpr INT32 kBreakpointsList = 1006;
constexpr INT32 kBreakpointsCondition = 1007;
constexpr INT32 kBreakpointsCheckSyntax = 1013;
constexpr INT32 kBreakpointsRemove = 3;
constexpr INT32 kBreakpointsRemoveAll = 4;
constexpr INT32 kCheckedIcon = 141;    // enabled: a checked box
constexpr INT32 kUncheckedIcon = 142;  // disabled: an empty box
constexpr INT32 kParsedExpressionDialog = 145;
constexpr INT32 kParsedInstance = 1014;
constexpr INT32 kParsedVariable = 1015;
constexpr INT32 kParsedOperator = 1016;
constexpr INT32 kParsedValue = 1017;
constexpr INT32 kParsedIndex = 1018;
constexpr INT32 kParsedError = 1019;
constexpr INT32 kParsedFirst = 1020;
constexpr INT32 kParsedNext = 1021;

// The version the About dialog shows.
constexpr const CHAR* kRarirVersion = "5.0.1.3749";
constexpr const CHAR* kRarirBuildDate = "Aug  1 2001";
constexpr const CHAR* kRarirBuildTime = "08:13:06";

// Steps through the parsed terms of one condition.
class CParsedExpressionDialog {
 public:
  intptr_t DoModal(HWND owner);

  // Fields in order.
  std::string text;                   // the condition to check
  ConditionParser* parser = nullptr;  // the parser to use, the caller's
  std::string indexText, errorText, operatorText, valueText, variableText, instanceText;
  ConditionExpression* current = nullptr;  // the parser's current term

  // The current term's parts into the texts and, with a window, its edits.
  void Show(HWND dialog);
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
};

// The page to debug and the default script folder; the caller fills both
// and reads them back after OK.
class CDocPropertiesDialog {
 public:
  intptr_t DoModal(HWND owner);

  std::string pageText;    // edit 1001, at most 256 characters
  std::string folderText;  // edit 1003, at most 256 characters

  // A chosen script's path without its name: the text before its last '\'
  // found at position 1 or later, the path itself when there is none.
  static std::string FolderOf(const std::string& path);
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
};

class DebuggerAboutDialog {
 public:
  intptr_t DoModal(HWND owner);

  std::string versionText;  // control 1021
  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);
};

// One listed breakpoint as the Breakpoints dialog leaves it.
struct BreakpointEdit {
  virtual ~BreakpointEdit() = default;
  INT32 scriptIndex = 0;
  INT32 line = 0;
  INT32 state = 0;  // 1 enabled, 0 disabled
  INT32 removed = 0;
  std::string condition;
};

class CBreakpointsDialog {
 public:
  // A dialog over the session (the process's one by default).
  explicit CBreakpointsDialog(DebugSession* session = nullptr);
  ~CBreakpointsDialog();
  CBreakpointsDialog(const CBreakpointsDialog&) = delete;
  CBreakpointsDialog& operator=(const CBreakpointsDialog&) = delete;

  intptr_t DoModal(HWND owner);

  // Fields in order.
  std::vector<std::unique_ptr<BreakpointEdit>> edits;  // one per listed breakpoint
  HWND list = 0;                                       // control 1006
  std::string condition;                               // edit 1007's text
  CParsedExpressionDialog syntaxDialog;
  INT32 selectedItem = -1;  // the item last clicked
  HIMAGELIST images = 0;    // 0: icon 142 (disabled), 1: icon 141 (enabled)

  static intptr_t Proc(HWND dialog, uint32_t message, WPARAM wParam, LPARAM lParam);

 private:
  void OnInitDialog(HWND dialog);
  void OnListClick(HWND dialog, POINT at);
  void OnRemove(HWND dialog);
  void OnRemoveAll(HWND dialog);
  void OnCheckSyntax(HWND dialog);
  void OnOK(HWND dialog);
  void OnCancel(HWND dialog);

  DebugSession& session;
};

// Applies the records the Breakpoints dialog left (none after Cancel) to
// the session, the markers of the scripts' loaded texts and the document,
// and destroys them. A record whose script has no loaded text is skipped:
// its breakpoint carries no marker to decide by. While the engine runs the
// changes are dropped; on a stopped engine the code is disarmed and, for
// an enabled record, armed again with its condition.
void ApplyBreakpointEdits(CRarirDoc* document, std::vector<std::unique_ptr<BreakpointEdit>>* edits);
