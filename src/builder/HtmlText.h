// A text as it may stand in an HTML attribute or in page text: the five
// characters HTML gives a meaning are written as references, and so are the
// braces, so that no project text can make a placeholder of a page template.
#pragma once

#include <string>

#include "generic/Types.h"

inline std::string HtmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (CHAR c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '{':
        out += "&#123;";
        break;
      case '}':
        out += "&#125;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
