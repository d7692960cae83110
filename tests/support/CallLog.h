// Helpers of the recording doubles that log their calls as text lines
// ("Name(arguments)"): a rectangle as its text, and the lines of one call.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generic/Types.h"

// "[left top right bottom]", or "null".
inline std::string CallLogRect(const INT32* b) {
  if (!b) return "null";
  char text[64];
  std::snprintf(text, sizeof text, "[%d %d %d %d]", b[0], b[1], b[2], b[3]);
  return text;
}

// The logged lines of the call `name`.
inline std::vector<std::string> CallLogNamed(const std::vector<std::string>& log, const char* name) {
  const size_t n = std::strlen(name);
  std::vector<std::string> calls;
  for (const std::string& c : log)
    if (c.compare(0, n, name) == 0 && c.size() > n && c[n] == '(') calls.push_back(c);
  return calls;
}
