// The authoring side's process-wide message, log and resource functions:
// message boxes under the program's caption (or the log file in batch mode),
// the time-stamped log file "kemra.log" in the current folder, resources of
// the program's module, and the formatted output to the host's messages.
// None of them raises an error.
#pragma once

#include "generic/Types.h"
#include "platform/win/Resources.h"

struct spInstance;

// Texts are formatted into this many bytes; longer ones are cut to one less.
constexpr UINT32 kHostMessageBytes = 2048;
// The caption buffer's size and the caption without an application.
constexpr UINT32 kMessageCaptionBytes = 256;
constexpr const CHAR* kBuiltInCaption = "Kemra";
// The string resource of the program that holds its caption.
constexpr UINT32 kMessageCaptionId = 18;

// Fills buffer (kMessageCaptionBytes) with string 18 of the host's module
// and answers TRUE; FALSE with the built-in caption when there is no
// application object or no such string.
BOOL GetMessageCaption(CHAR* buffer);
// Shows the formatted text in a message box with an OK button, owned by the
// main window, and answers the box's result. In batch mode the text goes to
// the log and the answer is 0; with no application object nothing happens.
INT32 ShowMessageF(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));
// As ShowMessageF with OK and Cancel: TRUE when OK was chosen; FALSE in
// batch mode (the text is logged) and with no application object.
BOOL AskMessageF(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));
// Shows string `id` of the host's module (up to 255 characters) as
// ShowMessageF does; 0 with no application object or no such string.
INT32 ShowMessageRes(UINT32 id);

// Opens "kemra.log" in the current folder when no log is open: appending
// when append is TRUE, else rewriting it.
void OpenLogFile(BOOL append);
// Writes the millisecond clock as "%8u: ", then the formatted text as it
// is (no line end is added). Opens the log (rewriting) when it is not open;
// does nothing when it cannot.
void LogF(const CHAR* format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log and answers the close result; 0 when none was open.
INT32 CloseLogFile();

// Finds resource `id` whose type name is the four bytes of typeCode, low
// byte first, in module (the host's module instance when 0), and answers it
// with its size; 0 and size 0 when there is none.
HGLOBAL LoadResourceData(spInstance* host, HMODULE module, UINT32 typeCode, UINT32 id, UINT32* size);
// The resource's bytes; null for a null handle.
const void* LockResourceData(HGLOBAL handle);
void UnlockResourceData(HGLOBAL handle);
void FreeResourceData(HGLOBAL handle);

// Formats the text and, while output logging is on, logs it (with a line
// end when it has none); then hands it to the host's message output when a
// host is given. Answers the output's result, 0 without a host.
INT32 OutputPrintf(spInstance* host, const CHAR* format, ...) __attribute__((format(printf, 2, 3)));
// Switches the logging of OutputPrintf; off until the tool turns it on.
void SetOutputLogging(BOOL on);
