// Building a script's line table from its source bytes; see ScriptText.h.
#include "rarir/ScriptText.h"

#include <cstring>
#include <vector>

namespace {

// The length of the break at `at` (0 when none): CR LF and LF CR are one break.
size_t BreakAt(const CHAR* source, size_t size, size_t at) {
  const CHAR c = source[at];
  if (c != '\r' && c != '\n') return 0;
  if (at + 1 < size && (source[at + 1] == '\r' || source[at + 1] == '\n') && source[at + 1] != c) return 2;
  return 1;
}

}  // namespace

ScriptText* BuildScriptText(INT32 scriptIndex, const CHAR* source, UINT32 size, INT32 tabWidth) {
  const size_t tab = tabWidth < 1 ? 1 : static_cast<size_t>(tabWidth);
  // First pass: where each line starts and ends, and its expanded width.
  struct Span {
    size_t begin, end, width;
  };
  std::vector<Span> spans;
  size_t textBytes = 0;
  size_t begin = 0, width = 0;
  for (size_t at = 0; at < size;) {
    const size_t brk = BreakAt(source, size, at);
    if (brk) {
      spans.push_back({begin, at, width});
      textBytes += width + 2;  // marker and zero
      at += brk;
      begin = at;
      width = 0;
      continue;
    }
    width = source[at] == '\t' ? (width / tab + 1) * tab : width + 1;
    ++at;
  }
  if (begin < size) {  // the last line has no break: it is shown all the same
    spans.push_back({begin, size, width});
    textBytes += width + 2;
  }
  const size_t tableOffset = sizeof(ScriptText);
  const size_t textOffset = tableOffset + spans.size() * sizeof(CHAR*);
  auto* text = static_cast<ScriptText*>(std::malloc(textOffset + textBytes));
  if (!text) return nullptr;
  text->scriptIndex = scriptIndex;
  text->lineCount = static_cast<INT32>(spans.size());
  text->topLine = 0;
  text->selectedLine = 0;
  text->lines = reinterpret_cast<CHAR**>(reinterpret_cast<char*>(text) + tableOffset);
  CHAR* out = reinterpret_cast<char*>(text) + textOffset;
  for (size_t i = 0; i < spans.size(); ++i) {
    text->lines[i] = out;
    *out++ = kNoBreakpointMarker;
    size_t column = 0;
    for (size_t at = spans[i].begin; at < spans[i].end; ++at) {
      if (source[at] == '\t') {
        const size_t next = (column / tab + 1) * tab;
        std::memset(out, ' ', next - column);
        out += next - column;
        column = next;
      } else {
        *out++ = source[at];
        ++column;
      }
    }
    *out++ = '\0';
  }
  return text;
}

bool SetLineMarker(ScriptText* text, UINT32 line, CHAR marker) {
  if (!text || line < 1 || line > static_cast<UINT32>(text->lineCount)) return false;
  text->lines[line - 1][0] = marker;
  return true;
}
