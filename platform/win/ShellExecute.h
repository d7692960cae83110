// The shell's "open" in the shape the engine calls it: a program is started
// with its parameters, a document or an address is handed to the desktop's
// opener. Nothing goes through a command interpreter: a program starts
// through posix_spawn with an argument vector whose elements are the
// program and each parameter, whole; engine paths (platform/Paths.h) among
// them become Linux paths. A document or address is the single element
// after the opener, a program named by a setting (SetDocumentOpener, else
// the KEMRA_OPENER environment variable, else "xdg-open").
//
// Started programs get no descriptor of ours beyond standard output and
// error (standard input is /dev/null) and are reaped when they end, so none
// lingers as a zombie. Results are the shell's: above 32 on success, else
// 2 (the file or the program is missing), 5 (it cannot be run: a folder or
// a file without execute permission named as a program, or the start
// failed) or 31 (no opener to hand a document to).
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/User.h"

// Results of ShellExecuteA besides success (above 32).
constexpr intptr_t SE_ERR_FNF = 2;
constexpr intptr_t SE_ERR_ACCESSDENIED = 5;
constexpr intptr_t SE_ERR_NOASSOC = 31;
// The answer on success.
constexpr intptr_t kShellStarted = 42;

// Opens `file` with `verb` (null or "open"; any other verb answers
// SE_ERR_NOASSOC). A runnable file (a regular file with execute permission,
// or a name without a folder found on PATH) starts as a program with the
// parameters: `parameters` is split as a command line is ("a b" groups
// blanks, \" is a quote, other backslashes stay as they are), each part
// one element. With parameters, a `file` that cannot run answers
// SE_ERR_ACCESSDENIED and starts nothing. Without parameters, anything else
// that exists (a document, a folder) or an address ("scheme:...") goes to
// the opener. `directory` (or none) is the program's working folder. The
// owner and show command are not used.
intptr_t ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int32_t showCommand);

// Starts the program a command line names: the line is split as parameters
// are (above), the first part naming the program (a path, or a name found
// on PATH) and each further part one argument. Nothing goes through a
// command interpreter, and nothing but a runnable file is started. Above
// 31 (kShellStarted) on success, else ERROR_FILE_NOT_FOUND (no such
// program, or an empty line) or ERROR_BAD_FORMAT (not a runnable file, or
// the start failed). The show command is not used.
uint32_t WinExec(const char* commandLine, uint32_t showCommand);

namespace platform {

// ShellExecuteA with the parameters as an argument vector: each element one
// argument, as it stands (an engine path among them made a Linux path).
intptr_t ShellStart(const char* file, const std::vector<std::string>& parameters, const char* directory);

// ShellStart that waits for the program to end: *exitCode (may be null)
// is its exit status, or -1 when a signal ended it or it did not start.
// The shell's result, as ShellStart answers it.
intptr_t ShellRun(const char* file, const std::vector<std::string>& parameters, const char* directory,
                  int* exitCode);

// The program that stands here for a Windows tool the engine starts by its
// name: "jar.exe", the Java archive tool, is the program named by the
// setting "jar.exe" under HKEY_CURRENT_USER\Software\Kemra\Programs, else
// Debian's "fastjar". Any other name is answered as it stands. ShellStart
// and ShellRun start a file named so (without a folder) as that program.
std::string ProgramFor(const char* name);

// The document or address opened with the desktop's opener (ShellExecuteA
// with the "open" verb and no parameters). The shell's result unchanged.
intptr_t OpenWithSystem(const char* documentOrAddress);

// The program documents and addresses go to: null or "" returns to the
// environment's KEMRA_OPENER, else "xdg-open". A name without a folder is
// looked up on PATH.
void SetDocumentOpener(const char* program);

// How many programs ShellExecuteA, ShellStart and OpenWithSystem have
// started in this process (the opener counts as one); for tests.
uint32_t StartedProgramCount();

// Splits a command-line parameter text as ShellExecuteA does.
std::vector<std::string> SplitParameters(const char* parameters);

}  // namespace platform

KEMRA_PLATFORM_API_END
