// The OpenGL device's texel conversion: how a texture map's 32-bit texels
// (blue, green, red, extra byte) and its 8-bit alpha plane become the RGBA
// bytes the device hands to OpenGL, with the material's alpha and tint
// levels and the mask mode's keying. No OpenGL here: the upload in
// GlTextures.cpp calls it, and the tests and the fuzz target drive it alone.
#pragma once

#include "generic/Types.h"

// A level of 255 leaves its table the identity.
constexpr INT32 kGlLevelNone = 255;

// Alpha table: entry i = i x level / 255 (identity at 255).
void GlAlphaTable(UINT8 table[256], INT32 level);
// Tint table (identity at 255): for a signed map entry i is
// -((level x 128 - i x level) / 255) - 128 taken as a byte; otherwise
// 255 - level x (255 - i) / 255, which moves colours toward white.
void GlTintTable(UINT8 table[256], INT32 level, BOOL isSigned);

// A texel of the mask mode counts as black when its colour has no bit in
// this mask.
constexpr UINT32 kGlMaskColorBits = 0xF8F8F8;

// What the conversion reads of a map: width x height texels of 4 bytes,
// rows rowBytes apart, and the alpha plane (width x height bytes, rows
// width apart) or none. flags are the map's txFlags.
struct GlTexelSource {
  const UINT8* texels;
  INT32 width;
  INT32 height;
  INT32 rowBytes;
  const UINT8* plane;
  UINT8 flags;
};

// The source of a map whose texels the device can read: a txRGB map of
// 32 bits whose rows lie inside its data and whose plane, when it has one,
// holds width x height bytes (a plane that does not is taken as none).
// FALSE for any other map: the device loads no texture for it.
struct rnTexMap;
BOOL GlTexelSourceOf(rnTexMap* map, GlTexelSource* source);

// Converts the map into width x height RGBA texels (4 bytes each, rows
// width x 4 apart, red first):
// - a grey-scale map with a plane becomes grey texels of the tinted plane
//   value; a map with alpha and a plane takes its tinted colour with the
//   alpha table applied to the plane value (in mask mode a black texel
//   becomes white with alpha 0); every other map takes its colour through
//   the tint table, channel by channel;
// - alpha: with a plane (alpha and grey-scale maps) the texel's alpha,
//   where a plane value of 0 gives 1; without one 255; in mask mode an
//   unsigned map's black texels get 0;
// - in mask mode an unsigned map's transparent texels take the colour of a
//   visible neighbour (GlFillMaskedTexels).
void GlConvertTexels(const GlTexelSource& source, BOOL isSigned, BOOL maskMode, const UINT8* alphaTable,
                     const UINT8* tintTable, UINT8* rgba);

// Gives each transparent texel (alpha 0) from the third row down the colour
// of the first visible one among the texel above it, the one above and to
// its right and the one to its right, so that filtering blends no black or
// white into a keyed edge. Neighbours outside the image are not looked at.
void GlFillMaskedTexels(UINT8* rgba, INT32 width, INT32 height);
