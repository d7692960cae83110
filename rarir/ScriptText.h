// The loaded source of one script, as the debugger shows it: one block from
// std::malloc holding this record, the table of line pointers and the line
// texts (each a marker character, ' ', 'E' or 'D', then the line with its
// tabs expanded, then a zero). The session's script record owns it and
// frees it with FreeScriptText.
#pragma once

#include <cstdlib>

#include "generic/Types.h"

struct ScriptText {
  INT32 scriptIndex;
  INT32 lineCount;     // the lines shown: one per line break, and a last line without one
  INT32 topLine;       // 0-based first line in the source view
  INT32 selectedLine;  // 0-based selected line
  CHAR** lines;        // one pointer per line, into the same block
};

inline void FreeScriptText(ScriptText* text) { std::free(text); }

// The markers a line text starts with.
constexpr CHAR kNoBreakpointMarker = ' ';
constexpr CHAR kEnabledMarker = 'E';
constexpr CHAR kDisabledMarker = 'D';

// Builds the text of `size` source bytes: a line ends at CR, LF, CR LF or
// LF CR (the break is not kept), and a last line without a break counts
// too; tabs go with spaces to the next multiple of `tabWidth` columns (at
// least 1), counted in the line's characters. Every marker is ' ', the top
// and selected lines 0. Null when the block cannot be had.
ScriptText* BuildScriptText(INT32 scriptIndex, const CHAR* source, UINT32 size, INT32 tabWidth);

// Sets the marker of a 1-based line; false (nothing set) for a null text or
// a line outside it.
bool SetLineMarker(ScriptText* text, UINT32 line, CHAR marker);
