// Fill-mode selection: once per batch the software device turns a render
// style and the batch's texture maps into a span filler, and tells the
// vertex pipeline (through the batch's clip-flag word) which extra vertex
// data that filler reads. The fill-mode table itself is one table in
// SelectSpanFiller.cpp.
#pragma once

#include "core/render/SoftRenderDevice.h"
#include "core/render/SpanFillers.h"

struct rnTexMap;

// The facts about the batch's maps that the fill-mode table's rows test.
enum FillCondition : UINT32 {
  kFillSide0 = 1,        // map 0 has a side plane
  kFillAlpha0 = 2,       // map 0 has txHasAlpha
  kFillBump0 = 4,        // map 0 has txHasBump
  kFillShade0 = 8,       // map 0 has txHasShadeMap
  kFillMap1 = 16,        // map 1 is present
  kFillSide1 = 32,       // map 1 has a side plane
  kFillGrey1 = 64,       // map 1 has txHasGreyScale
  kFillAlpha1 = 128,     // map 1 has txHasAlpha
  kFillAntiAlias = 256,  // the style has mdMAT_ANTIALIAS
};

// The fill-mode table: the filler of fill mode (0 .. 20, after the style
// override and the fallbacks) under the conditions.
FillerId FillerForMode(INT32 mode, UINT32 conditions);

// Whether the fillers can address a map safely: 32-bit txRGB texels,
// 1 << txHShift within its width and 1 << txVShift within its height, every
// row inside its block, a side plane (when it has one) of at least width x
// height bytes. A map that cannot is treated as absent.
BOOL MapFillable(rnTexMap* map);

// Picks the filler for a batch (style, the three maps, any of which may be
// none, the batch's clip-flag word starting at ALL_CLIP, and cull -1, 0 or
// 1), and leaves the batch's state in the device: antiAlias, maskPass,
// maps, cull, and the tinted blend table rebuilt when the colour's alpha or
// the texture's tint changed. The cell type picks the variant: the software
// render component's (rnDepthCell) adds no orientation colour in mode 12
// and no intensity in mode 16. FillerId::None means an outline.
template <class Cell>
FillerId SelectFiller(SoftRenderDevice* device, rnStyle style, rnTexMap* const* maps, UINT32* clipFlags,
                      INT32 cull);
template <class Cell>
SpanFiller<Cell> SelectSpanFiller(SoftRenderDevice* device, rnStyle style, rnTexMap* const* maps,
                                  UINT32* clipFlags, INT32 cull);
