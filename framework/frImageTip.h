// frImageTip ('fimt'): a tip that shows a picture file under a one-line
// text (the file's name). The picture is scaled by powers of two towards
// 32 to 256 pixels; in its area it keeps its size and is centred where the
// area is larger, and is stretched where it is not.
#pragma once

#include "framework/frTip.h"

struct rnPort;

constexpr UINT32 kTagFimt = MakeTag("fimt");

// The gap between the text band and the picture area.
constexpr INT32 kImageTipGap = 2;

class frImageTip : public frTip {
 public:
  // A shown tip whose text is the file name and whose picture is read from
  // the file. A picture that cannot be read raises error 13 with the file
  // name out of the constructor.
  frImageTip(frWidget* owner, const CHAR* fileName, const frPoint& point);
  // Releases the picture.
  ~frImageTip() override;

  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  // The first text line in the top band, the picture in the area below.
  void Draw() override;

  // The picture's area in local coordinates (empty when the picture has
  // no area), and where the picture is drawn inside it.
  frRect GetPictureArea();
  frRect GetPictureRect();

  // The picture (a pixel port), or none.
  rnPort* picture = nullptr;
  // The picture's size after the powers-of-two scaling; 0 when the
  // picture has a side of 0 (then the tip has no picture area).
  INT32 pictureWidth = 0;
  INT32 pictureHeight = 0;
};

// The powers-of-two scaling of a picture's size: halve both while
// (h > 32 and w > 256) or (w > 32 and h > 256), then double both while
// h < 32 or w < 32. A side of 0 (or below) answers FALSE and leaves both
// as they are: doubling would never end.
BOOL frImageTipScale(INT32* width, INT32* height);
