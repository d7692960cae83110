// The clipboard, in process: one store of data blocks keyed by format
// number, shared by every thread of the program (no other program reads
// it). A thread opens it for a window (or none), empties it to become its
// owner, puts blocks in and takes them out, and closes it.
//
// Blocks are global memory (GlobalMemory.h): SetClipboardData takes the
// block over, and the clipboard frees it when it is emptied or the format
// is set again; GetClipboardData lends it (the caller neither frees nor
// keeps it past the next change). CF_TEXT is a zero-terminated text of
// code page 1252; a block without a zero is read to its end. Any format
// number but 0 is stored as it is given, so formats a program registers
// (RegisterClipboardFormatA, 0xC000 upward) and bitmaps (CF_DIB) keep here
// alike.
//
// Other programs: the test driver below plays one (it copies, or holds the
// clipboard open), and while the presenter runs the desktop's text
// clipboard is one too (Presenter.h): CF_TEXT goes out to the desktop and
// comes in from it; every other format stays in this process.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/GlobalMemory.h"
#include "platform/win/User.h"

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_DIB = 8;

// Opens the clipboard for the calling thread and window (window may be 0).
// Fails (0) while another thread, another window or another program holds
// it open; the window that holds it may open it again. Nonzero on success.
int32_t OpenClipboard(HWND window);
// Closes it; 0 when the calling thread did not hold it open.
int32_t CloseClipboard();
// Frees every block and makes the opening window the owner; 0 when the
// calling thread does not hold the clipboard open.
int32_t EmptyClipboard();
// Stores the block under the format (replacing and freeing one there) and
// answers it; 0 when the clipboard is not open by the calling thread or
// the format or the block is 0 (nothing is taken then).
HGLOBAL SetClipboardData(uint32_t format, HGLOBAL data);
// The block of the format; 0 when the clipboard is not open by the calling
// thread or holds no such format.
HGLOBAL GetClipboardData(uint32_t format);
// Whether the clipboard holds the format; asked without opening it.
int32_t IsClipboardFormatAvailable(uint32_t format);
// How many formats it holds, and the one after `format` in the order they
// were set (0: the first; 0 after the last or when the clipboard is not
// open by the calling thread).
int32_t CountClipboardFormats();
uint32_t EnumClipboardFormats(uint32_t format);
// The window that emptied it last (0 for none or a window that ended), and
// the window it is open for (0 when closed or opened without one).
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
// A number that grows with every change of the clipboard's contents.
uint32_t GetClipboardSequenceNumber();
// The number of a format by name, registering it the first time: 0xC000
// upward in the order names come, names compared without case, the same
// name always the same number for the life of the process. 0 for a null or
// empty name or when the numbers run out (above 0xFFFF).
uint32_t RegisterClipboardFormatA(const char* name);
// The name a registered format was first given, copied into out (at most
// size - 1 characters and a zero); the characters copied, 0 for a format
// that was not registered.
int32_t GetClipboardFormatNameA(uint32_t format, char* out, int32_t size);

namespace platform {

// A whole copy or paste of text, opening and closing the clipboard
// around it: puts text (bytes up to its zero) as CF_TEXT after emptying,
// or reads CF_TEXT into out. False when the clipboard cannot be opened,
// memory fails or (for reading) there is no text.
bool ClipboardPutText(HWND owner, const std::string& text);
bool ClipboardGetText(HWND window, std::string* out);
// Empties and closes the clipboard whoever holds it: a fresh start for tests.
void ClipboardReset();

// The test driver's side: what another program does to the clipboard.
// Copies as another program would: opens the clipboard (false while it is
// held), empties it (the owner becomes no window of ours), puts the bytes
// as the format and closes it.
bool ClipboardPutFromOtherProgram(uint32_t format, const void* bytes, size_t size);
// Another program opens the clipboard and keeps it open (false while it is
// held already), or closes it again.
bool ClipboardHoldByOtherProgram();
void ClipboardReleaseByOtherProgram();
// The formats it holds, in the order they were set, read without opening it.
std::vector<uint32_t> ClipboardFormatList();
// Successful OpenClipboard calls since the start (ClipboardReset keeps it).
uint32_t ClipboardOpenCount();

// The desktop's text clipboard, linked in by the presenter while it runs.
// `fetch` is called before the clipboard is opened or asked for a format
// (never with the clipboard's lock held): it may put newer desktop text
// here as another program would. `publish` is called when a closing
// CloseClipboard ends an opening in which the contents changed, with the
// CF_TEXT then held (null when there is none). Either may be null; a link
// of two nulls unlinks.
struct ClipboardDesktopLink {
  void (*fetch)();
  void (*publish)(const std::string* text);
};
void SetClipboardDesktopLink(ClipboardDesktopLink link);

// CF_TEXT as the desktop has text: code page 1252 to UTF-8, each CR LF to a
// line feed, to the first zero.
std::string DesktopTextOfClipboardText(const std::string& cp1252);
// Desktop text as CF_TEXT: UTF-8 to code page 1252 (a character the page
// lacks and a malformed sequence become '?'), a line feed not after a
// carriage return to CR LF, to the first zero.
std::string ClipboardTextOfDesktopText(const std::string& utf8);

}  // namespace platform

KEMRA_PLATFORM_API_END
