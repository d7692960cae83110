// The "Locate File" prompt (dialog 209): asked when a file that a load
// needs is missing. The user finds it (an open-file dialog of the file's
// types, or a folder choice), skips it, skips every further one of the same
// batch of loads, or cancels the load. Batch mode and an earlier "Skip All"
// answer without asking; the outermost end of a locate batch forgets the
// "Skip All".
#pragma once

#include "core/kernel/spStdFile.h"
#include "framework/frDialog.h"

constexpr UINT32 kLocateFileDialogId = 209;
// Items of dialog 209, in template order.
constexpr INT32 kLocateFindItem = 1;
constexpr INT32 kLocateSkipItem = 2;
constexpr INT32 kLocateSkipAllItem = 3;
constexpr INT32 kLocateCancelItem = 4;
constexpr INT32 kLocateMessageItem = 5;

// AskLocateFile's answers.
constexpr INT32 kLocateCancel = 0;
constexpr INT32 kLocateSkip = 1;
constexpr INT32 kLocateSkipAll = 2;
constexpr INT32 kLocateFound = 3;

class LocateFileDialog : public frDialog {
 public:
  // Modal dialog 209 with the message in item 5 and "Skip All" enabled only
  // inside a locate batch.
  LocateFileDialog(INT32 typeCount, const UINT32* types, const CHAR* message, const CHAR* path,
                   spStdFileResult* result);

  // Find asks for the file (or folder) and ends with 3 once one is chosen,
  // staying open otherwise; Skip ends with 1, Skip All with 2, Cancel with 0.
  void OnItem(frEvent* event) override;

  // Fields, after the dialog's.
  INT32 typeCount;
  const UINT32* types;
  const CHAR* path;
  spStdFileResult* result;
};

// → 3 found (the record holds the chosen path and its title), 1 skip, 2 skip
// all, 0 cancel.
INT32 AskLocateFile(INT32 typeCount, const UINT32* types, const CHAR* message, const CHAR* path,
                    spStdFileResult* result);
void BeginLocateBatch();
void EndLocateBatch();
// The builder items' queries to the application (blAppAccess): the locate
// file query asks AskLocateFile of the current application with the item's
// file types; the name-conflict query is left to the builder's default
// (cancel) until the application asks it; the notice that the project
// closes reaches the current application (BuilderApp::ProjectClosing).
// With them the application's side of a build (blAppBuildAccess): an item's
// file opened in the editor program of its window type, and the phoneme set
// chosen in dialog 363 (none in batch mode).
void InstallBuilderAppAccess();
// The locate query as the builder asks it: types are extensions separated
// by blanks; the chosen path is copied into path (260 bytes) with 3.
INT32 LocateFileForBuilder(const CHAR* text, const CHAR* types, CHAR* path);
// The program-wide state, for tests.
INT32 LocateBatchDepth();
BOOL LocateSkipAll();
