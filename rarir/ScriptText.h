// The loaded source of one script, as the debugger shows it: one block from
// std::malloc holding this record, the table of line pointers and the line
// texts (each a marker character, ' ', 'E' or 'D', then the line). The
// session's script record owns it and frees it with FreeScriptText.
#pragma once

#include <cstdlib>

#include "generic/Types.h"

struct ScriptText {
  INT32 scriptIndex;
  INT32 lineCount;     // line breaks in the file: the lines shown
  INT32 topLine;       // 0-based first line in the source view
  INT32 selectedLine;  // 0-based selected line
  CHAR** lines;        // one pointer per line, into the same block
};

inline void FreeScriptText(ScriptText* text) { std::free(text); }
