// The framework root's tag and kind test, and tag/text conversions.
#include "core/kernel/spTag.h"

#include <cstring>

UINT32 frTag::GetTag(frTag*) { return kfrTagTag; }

BOOL frTag::IsKindOf(frTag*, UINT32 tag) { return tag == kfrTagTag ? TRUE : FALSE; }

void TagToText(UINT32 tag, CHAR text[5]) {
  if (tag == 0) {
    text[0] = 0;
    return;
  }
  std::memcpy(text, &tag, 4);
  text[4] = 0;
}

UINT32 TextToTag(const CHAR* text) {
  if (!text || std::strlen(text) != 4) return 0;
  UINT32 tag;
  std::memcpy(&tag, text, 4);
  return tag;
}
