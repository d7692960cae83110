// Files dropped on a window, in the shape the shell's drop calls have: a
// window that accepts files (WS_EX_ACCEPTFILES, set by DragAcceptFiles)
// receives WM_DROPFILES whose wParam is a drop handle, a global memory
// block holding the DROPFILES header and the names; the window reads the
// names and the point with the query calls and frees the block with
// DragFinish. The names are built here only: the test driver's drop and
// the presenter's desktop drops both come through platform::DropFiles.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/GlobalMemory.h"
#include "platform/win/User.h"
#include "platform/win/WindowTree.h"

typedef HGLOBAL HDROP;

// wParam: the drop handle; lParam 0. Posted, so it arrives through the loop.
constexpr uint32_t WM_DROPFILES = 0x0233;
// A window takes dropped files while its extended style has
// WS_EX_ACCEPTFILES (WindowTree.h).

// The head of a drop block (20 bytes, binding): the names follow at byte
// offset pFiles, each ended by a NUL, the list by one more NUL; ANSI names
// when fWide is 0. pt is where the files were dropped, in the client
// coordinates of the receiving window; fNC is nonzero when that point lies
// outside the client area.
struct DROPFILES {
  uint32_t pFiles;
  POINT pt;
  int32_t fNC;
  int32_t fWide;
};
static_assert(sizeof(DROPFILES) == 20, "DROPFILES is 20 bytes");

// Sets (accept nonzero) or clears WS_EX_ACCEPTFILES on the window.
void DragAcceptFiles(HWND window, int32_t accept);
// With index 0xFFFFFFFF: the number of names. With a name's index and no
// buffer: that name's length without its NUL. With a buffer of `size`
// bytes: the name copied, cut to size - 1 characters and ended with a NUL;
// the characters copied. 0 for an index past the last name, a size of 0 or
// a handle that holds no drop block.
uint32_t DragQueryFileA(HDROP drop, uint32_t index, char* out, uint32_t size);
// The drop point (client coordinates of the receiving window); nonzero when
// it lies in the client area. 0 (and the point untouched) for a bad handle.
int32_t DragQueryPoint(HDROP drop, POINT* point);
// Frees the drop block.
void DragFinish(HDROP drop);

namespace platform {

// A drop block with the names in order and the point; 0 when memory runs
// out. The receiver (or DragFinish) owns it.
HDROP MakeDropBlock(const std::vector<std::string>& names, POINT point, bool nonClient);
// Drops the files at the screen point as a user's drag from outside would:
// the window under the point, or its nearest ancestor that accepts files,
// gets WM_DROPFILES posted with the names in order and the point in its
// client coordinates. Answers that window, or 0 when no window under the
// point accepts files, when it lies under a disabled window (a modal dialog
// is up) or when the list holds no name (nothing is posted then).
HWND DropFiles(const std::vector<std::string>& paths, POINT screenPoint);

}  // namespace platform

KEMRA_PLATFORM_API_END
