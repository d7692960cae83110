// Rectangle lists: a uArray of 16-byte rectangles (INT32[4] left, top,
// right, bottom) that collects the screen areas to redraw, overlapping ones
// merged as they are added.
#pragma once

#include "generic/Types.h"

struct Pool;
struct uArray;

constexpr INT32 kRectBytes = 4 * sizeof(INT32);  // one element
constexpr INT32 kRectListRoom = 20;              // elements a new list has room for

// A new, empty list in the pool, made by the array class that the class
// table of the pool's host knows as "uArray", with room for 20 rectangles
// and `spare` elements added whenever it must grow; none when that class is
// missing.
uArray* NewRectList(Pool* pool, INT32 spare);
// r merged into the list: the listed rectangles that intersect r (visited
// from the last to the first, once) are joined into it and removed, then it
// is appended. Answers the list's address, which may have moved.
uArray* RectListAdd(uArray* list, const INT32 r[4]);
// The union of all listed rectangles; (32000, 32000, -32000, -32000) for an
// empty or missing list.
void RectListBounds(uArray* list, INT32 out[4]);
