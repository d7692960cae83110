// What the file browser's list hands on from its files: when a move after a
// press starts a drag, the drag's payload of blFile records, and the tip a
// file row shows under the mouse.
#pragma once

#include <string>

#include "generic/Words.h"

struct Pool;
struct PtrList;
struct frPoint;
class frTip;
class frWidget;

namespace FileDrag {

// A drag starts after a horizontal move of more than this many pixels from
// the press point, a vertical move of more than one and a half rows, or any
// move more than kDelay seconds after the press.
constexpr INT32 kSlopX = 100;
constexpr REAL kDelay = 1.0f;

// Whether the move to (x, y) at time `now` (seconds from the clock service)
// starts a drag from a press at (pressX, pressY) at pressTime, over rows of
// rowHeight pixels.
BOOL ShouldStart(INT32 pressX, INT32 pressY, REAL pressTime, INT32 x, INT32 y, REAL now, INT32 rowHeight);

// A drag payload: a list in low memory of blFile records made in `pool`, one
// per path in the given order (the pressed entry's file first, then the
// other selected ones), each record's file name the full path. A path whose
// extension is not in the file type table (FileTypeClass) is left out; so
// is a null or empty one. Null when no path is left: then nothing is
// dragged. The project window's drop and ProjectPanel::AddFiles take it as
// it is.
PtrList* MakePayload(Pool* pool, const CHAR* const* paths, INT32 count);

// Releases every record of a payload and frees the list; null does nothing.
// Called when the drag ends, or after ProjectPanel::AddFiles.
void ReleasePayload(PtrList* payload);

// What a file row's tip shows.
enum class TipKind {
  kText,   // a text tip of `text`
  kImage,  // an image preview (frImageTip) of the picture at `text`
};
struct TipContent {
  TipKind kind = TipKind::kText;
  std::string text;
};

// The tip of a file: a picture (a file the table makes a material) is an
// image preview of it; a script source (".ksc", ".tav") shows its path, a
// line break and the class comment the script source reader finds in it in
// documentation mode (read with a reader working for `pool`), or its path
// alone when it has none or cannot be opened or read; any other file shows
// its path.
TipContent TipFor(const CHAR* path, Pool* pool);

// Opens the tip TipFor describes for the owner control at the point (in the
// owner window's coordinates) and answers it. An image tip of a picture
// that cannot be read raises 13 with the file name, as frImageTip does.
frTip* ShowTip(frWidget* owner, const CHAR* path, const frPoint& at, Pool* pool);

}  // namespace FileDrag
