// Whether an OpenGL extension is listed: the name must occur in the
// extension string as a whole word (after the string's start or a blank,
// before a blank or the end). A name containing a blank, or an empty one,
// is never listed.
#pragma once

#include <cstring>

inline bool GlExtensionListed(const char* extensions, const char* name) {
  if (!extensions || !name || !*name || std::strchr(name, ' ')) return false;
  const size_t n = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[n] == ' ' || at[n] == '\0';
    if (starts && ends) return true;
  }
  return false;
}
