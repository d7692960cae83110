// The in-place text editor that the grid and the selection list view place
// over a cell or a row: an frEdit grown past the given rectangle, kept left
// of the owner's vertical scroll bar, taking the focus, with no pass-on of
// commands; and its end.
#pragma once

#include "framework/frWidget.h"

class frEdit;

// The edit over the content rectangle r of the owner (grown 4 pixels to the
// left and 3 up, right and down; its right edge at most the owner's width
// less a vertical scroll bar), with the text, in the owner's font when
// `ownFont` and one is set, else Arial 9 points; null when nothing is left
// of the rectangle.
frEdit* frOpenCellEditor(frWidget* owner, const frRect& r, const CHAR* text, BOOL ownFont);
// Destroys the edit and activates the owner again, unless either is being
// deleted.
void frCloseCellEditor(frWidget* owner, frEdit* edit);
// The width of a vertical scroll bar (the window-system service's).
INT32 frScrollBarWidth();
