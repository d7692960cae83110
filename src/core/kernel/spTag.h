// Four-character class tags: the root of the window framework's tagged
// classes ('ftag') and the conversions between a tag and its text. A tag's
// four bytes in memory spell its letters ('ftag' has 'f' in the lowest byte).
#pragma once

#include "core/kernel/piCom.h"

constexpr UINT32 kfrTagTag = FourCC("ftag");

// The root of the framework's tagged classes; the framework's classes build
// their method tables on these two operations.
struct frTag {
  // The root's class tag, 'ftag'.
  static UINT32 GetTag(frTag* self);
  // TRUE only for 'ftag': every subclass asks this after its own tags.
  static BOOL IsKindOf(frTag* self, UINT32 tag);
};

// The tag as a zero-terminated text of its four letters (5 bytes); an empty
// text for 0.
void TagToText(UINT32 tag, CHAR text[5]);
// The tag of a text of exactly four characters; 0 for any other text or null.
UINT32 TextToTag(const CHAR* text);
