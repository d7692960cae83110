/*
 * Splits HTML lines into tag, comment and text tokens, one per call, with end marking where the
 * token stops. The state bits stay set until a ">" is found, so a tag left open continues on the
 * next line.
 */
#include "editor/HtmlLanguage.h"

#include "editor/ScriptLanguage.h"

int32_t CHtmlLanguage::GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state,
                                int32_t& end) {
  end = pos;
  if (pos >= length) return kTokenEnd;
  int32_t i = pos;
  if (line[i] == '<') {
    const bool wasInTag = (state & kHtmlInTag) != 0;
    state |= kHtmlInTag;
    ++i;
    // A "<!" inside a tag that is already open does not turn it into a comment.
    if (i < length && line[i] == '!' && !wasInTag) {
      state |= kHtmlInComment;
      ++i;
    }
  }
  if (state & kHtmlInTag) {
    const int32_t tokenClass = (state & kHtmlInComment) ? kTokenComment : kTokenHtmlTag;
    while (i < length && line[i] != '>') ++i;
    if (i < length) {
      ++i;
      state &= static_cast<uint16_t>(~(kHtmlInTag | kHtmlInComment));
    }
    end = i;
    return tokenClass;
  }
  while (i < length && line[i] != '<') ++i;
  end = i;
  return kTokenHtmlText;
}

CHtmlLanguage& HtmlLanguage() {
  static CHtmlLanguage language;
  return language;
}
