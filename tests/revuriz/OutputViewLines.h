// The lines an output view keeps, read back through its ring walk.
#pragma once

#include <string>
#include <vector>

#include "framework/frOutputView.h"

// Every kept line from the oldest to the newest.
inline std::vector<std::string> OutputViewLines(frOutputView* view) {
  std::vector<std::string> lines;
  const CHAR* newest = view->NewestLine();
  for (const CHAR* line = view->FirstLine();; line = view->NextLine(line)) {
    lines.emplace_back(line);
    if (line == newest) break;
  }
  return lines;
}

// The newest count lines, oldest first.
inline std::vector<std::string> NewestOutputLines(frOutputView* view, size_t count) {
  std::vector<std::string> lines = OutputViewLines(view);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}
