// The desktop: the top-level windows of every process of the user that
// shares one desktop folder, found and reached from any of them.
//
// A desktop is a private folder of the user (mode 0700, beside the lock
// files of Sync.h): "$XDG_RUNTIME_DIR/kemra-desktops/NAME" when that variable
// names a folder, else "/tmp/kemra-desktops-<uid>/NAME". The name is
// "default" unless KEMRA_DESKTOP or platform::SetDesktopName (a program's
// "--desktop NAME") gives another. A folder that another user owns, or that
// others may enter, is refused: the process then sees its own windows only
// and publishes nothing.
//
// A process that has a top-level window publishes its windows through one
// Unix socket in the folder ("<pid>.sock"), served by a thread of its own.
// Both ends check the other's user (SO_PEERCRED): a peer of another user is
// dropped. A socket nobody listens on any more (its process died) is removed
// by the first process that finds it so.
//
// FindWindowA and EnumWindows see the process's own top-level windows first,
// then those of the other processes on the desktop. A window of another
// process is a handle of this process (a proxy): IsWindowEnabled, GetPropA,
// SetForegroundWindow, ShowWindow, UpdateWindow and SendMessageA with
// WM_COPYDATA reach the window in its process; every other call sees no
// window. The data of WM_COPYDATA travels as a copy of exactly cbData bytes
// (at most 1 MiB); the sender waits for the answer, and while it waits the
// WM_COPYDATA messages that other processes send to its own windows are
// delivered to them (a reply sent back during the call). A peer that ends
// ends the wait: SendMessageA answers 0. The other calls, and the lists of
// FindWindowA and EnumWindows, give a peer 5 seconds to answer.
//
// The start lock keeps two starts of a program on one desktop apart: a
// named mutex (Sync.h) per program and desktop, taken before the program
// looks for its running copy and given back once its own main window is
// published, so that a second start either finds the window or waits.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/User.h"

// WM_COPYDATA: wParam the sending window (or 0), lParam the COPYDATASTRUCT.
// The receiver reads the data during the call only.
constexpr uint32_t WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
  uintptr_t dwData;  // the message kind
  uint32_t cbData;   // bytes at lpData
  void* lpData;
};

// The first top-level window whose class (without regard to case) and text
// (exactly) match; a null name matches any. Own windows first, then the
// desktop's. 0 when none.
HWND FindWindowA(const char* className, const char* windowName);
// Calls proc for each top-level window (own first, then the desktop's)
// until it answers 0; answers 0 when proc stopped it, else nonzero.
typedef int32_t (*WNDENUMPROC)(HWND window, LPARAM lParam);
int32_t EnumWindows(WNDENUMPROC proc, LPARAM lParam);

namespace platform {

// The largest WM_COPYDATA data that travels between processes.
constexpr uint32_t kDesktopMaxData = 1u << 20;

// Names the desktop ("--desktop NAME"): letters, digits, '.', '-' and '_',
// at most 64, not "." or "..". False for a name refused (the desktop then
// stays as it was). Call before the first window; null restores the default.
bool SetDesktopName(const char* name);
// Uses the Linux folder given instead of the named desktop's (tests); null
// restores the named one.
void SetDesktopFolder(const char* folder);
// The desktop's folder, made and checked; false when it is refused.
bool DesktopFolder(std::string* out);
// The folder the desktop `name` has or would have (not made); false for a
// name refused.
bool DesktopFolderOf(const char* name, std::string* out);
// The desktop's name: the one SetDesktopName gave, else KEMRA_DESKTOP's
// (when it is a valid name), else "default". The programs this process
// starts are given it as their KEMRA_DESKTOP, so that they run on the same
// desktop and find the windows of the program that started them.
std::string DesktopName();

// Publishes this process's top-level windows on the desktop (the window
// system calls it when a top-level window is made); true once the socket
// listens. Calling it again does nothing.
bool PublishDesktopWindows();
// Stops publishing and removes the socket (also done when the process ends
// normally).
void StopDesktopWindows();

// The start lock of `program` on this desktop, taken (waiting while another
// process holds it); 0 when it cannot be had (the start then goes on
// without it). ReleaseStartLock gives it back and closes it.
HANDLE TakeStartLock(const char* program);
void ReleaseStartLock(HANDLE lock);

// The proxies' calls. The window functions hand them a handle that names no
// window of this process (installed with SetRemoteWindowCalls, WindowTree.h,
// when the first proxy is made; GetPropA calls RemoteGetProp itself): each
// answers as the function does for no window (0) unless the handle is a
// window of another process on the desktop.
bool IsRemoteWindow(HWND window);
// The process a window belongs to: this process's id for its own windows,
// the other process's for a proxy; 0 for no window.
int32_t WindowProcess(HWND window);

// What this process asked of the desktop, counted from its start (tests
// read them): EnumWindows calls, and WM_COPYDATA messages sent to windows
// of other processes.
struct DesktopCounts {
  uint32_t enumerations;
  uint32_t copyDataSent;
};
DesktopCounts GetDesktopCounts();
LRESULT RemoteSendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
int32_t RemoteShowWindow(HWND window, int32_t command);
int32_t RemoteUpdateWindow(HWND window);
int32_t RemoteIsWindowEnabled(HWND window);
int32_t RemoteSetForegroundWindow(HWND window);
HANDLE RemoteGetProp(HWND window, const char* name);

// Serves one connection's bytes as the socket thread does, from memory, the
// answers dropped (the fuzz target's entry). Windows named in the requests
// are this process's; their messages go to them on the calling thread when
// it owns them.
void ServeDesktopBytes(const uint8_t* data, size_t size);
// Reads the bytes as the answer to a window list (the fuzz target's second
// entry): the windows it names, 0 when it is out of form.
size_t ReadDesktopListBytes(const uint8_t* data, size_t size);

}  // namespace platform

KEMRA_PLATFORM_API_END
