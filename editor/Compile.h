// The Compile command and the error list's navigation. F7 compiles the
// active script document through the toolset: a fresh untitled project
// whose main package takes the file as a script item, which builds
// (compiles) it; the compiler's messages arrive through the toolset's
// message callback into the error bar. A message line names its file and
// one-based line ("error: NAME(LINE) text", "warning: NAME(LINE) text");
// going to it opens the file's document and puts the caret on the line the
// file had there when it was last saved.
#pragma once

#include <cstdint>
#include <string>

class CDocument;
class CErrorBar;
class CSrceditApp;
class CSrceditView;
struct BuilderHost;

// The file name and line a message line names.
struct CompilerMessageRef {
  std::string file;
  uint32_t line = 0;
};

// The longest file name a message may name (it is copied into a buffer of
// this many characters with its terminator); a longer one is not used.
constexpr size_t kMessageFileSize = 260;

// Reads a message line: it starts with "error:" or "warning:" (letter case
// as written); the file name runs from the second character after the colon
// to the first "(", and the line is the decimal number between the first
// "(" and the first ")". False for any other line, an empty or over-long
// name, or a number that is not one.
bool ParseCompilerMessage(const char* text, CompilerMessageRef* out);

// The open script document (of a template whose filter is ".tav" or ".ksc")
// whose full path is the path exactly; else the first such template's
// opening of it as a visible document, when the path names a regular file.
// Null when none is found or opened.
CDocument* FindScriptDocument(CSrceditApp* app, const std::string& path);

// Goes to the line the message names: its document's first view is made
// active in its frame and moved to the saved line. True when it moved.
bool GoToError(CSrceditApp* app, const char* text);

// Next Error and Previous Error: from the selected item (none: from the
// end, or the start), item after item round the list once, each selected
// and tried, until one goes to its line or the search is back where it
// began.
void GoToNextError(CSrceditApp* app, CErrorBar& bar);
void GoToPreviousError(CSrceditApp* app, CErrorBar& bar);

// The toolset's message callback: the user data is the error bar.
int32_t ErrorBarMessageCallback(void* bar, const char* text);

// Compiles the view's document with the toolset into the bar's list. A
// modified document is saved first; one never saved goes through the
// standard Save As, and a cancelled Save As compiles nothing. Nothing
// without a toolset. An engine error raised during the compile ends it and
// the messages received so far stay listed.
void CompileScriptView(BuilderHost* toolset, CSrceditView* view, CErrorBar& bar);
// The compile of the file at the path alone (the view's document already
// saved): the list cleared, the messages listed, the list repainted.
void CompileScriptFile(BuilderHost* toolset, const std::string& path, CErrorBar& bar);
