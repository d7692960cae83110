// KemraEdit's colouring of HTML pages: tags, comments and the text between
// them. The scanner state carries two bits from line to line, in a tag and
// in a comment, above the component scanner's own bits 1 and 2.
#pragma once

#include <cstdint>

#include "editor/component/SourceLanguage.h"

constexpr uint16_t kHtmlInTag = 0x0004;
constexpr uint16_t kHtmlInComment = 0x0008;

class CHtmlLanguage : public CSourceLanguage {
 public:
  // A tag runs from "<" up to and including ">" (class 33, or a comment's
  // 7 when it opened with "<!"), the text between tags is class 34.
  int32_t GetToken(const char* line, int32_t length, int32_t pos, uint16_t& state, int32_t& end) override;
};

// The one HTML language object.
CHtmlLanguage& HtmlLanguage();
