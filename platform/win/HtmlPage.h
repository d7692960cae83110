// The browser control's small HTML reader: what a page's OBJECT tags ask for
// (class, size and PARAMs). The rest of a page is not read: the browser
// draws none of it. Page bytes are outside input; reading them is linear in
// their size and never faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exports.h"
#include "platform/win/Com.h"

KEMRA_PLATFORM_API_BEGIN

namespace platform {

// One OBJECT tag of a page with its PARAMs. Width and height are CSS
// pixels; an object without them takes the HTML default of 300 × 150.
struct HtmlObject {
  GUID classId{};
  int32_t width = 300, height = 150;
  std::string id;                                           // the id attribute ("" when none)
  std::vector<std::pair<std::string, std::string>> params;  // PARAM name and value in page order
};

// The largest size a page's object may ask for in either direction.
constexpr int32_t kHtmlObjectMaxSize = 16384;

// Reads the OBJECT tags of a page. Tag and attribute names compare without
// case; attribute values may be quoted (" or ') or bare, and their character
// references (&amp; &lt; &gt; &quot; &apos; &#N; &#xN;) are resolved.
// Comments, declarations and the text of SCRIPT and STYLE elements hold no
// tags. An object is kept only when its classid is "clsid:" and a class
// identifier (with or without braces) and its width and height, when given,
// are whole numbers of pixels ("320" or "320px") up to kHtmlObjectMaxSize;
// PARAMs without a name are left out, and an OBJECT inside another is the
// outer one's fallback content. False for a damaged page (a tag, comment,
// quoted value or SCRIPT element cut off, an OBJECT never closed): it
// then has no objects at all.
bool ReadHtmlObjects(const char* data, size_t size, std::vector<HtmlObject>* objects);

}  // namespace platform

KEMRA_PLATFORM_API_END
