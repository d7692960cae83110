// The pixel work of painting on models: the three span blenders with which
// the paint tools put a brush into a pixel port, and the transfer of what
// was painted in a 3D view back into the texture map of a painted object.
// Pixels are 32-bit, bytes blue, green, red, alpha in memory order; in a
// painted view a pixel's alpha is 255 where nothing was painted and painting
// lowers it.
#pragma once

#include "core/render/ctColor.h"
#include "generic/Types.h"

struct rnPort;
struct rnRender;
struct rnTexMap;

// Each blender locks the three ports, clips the work rectangle (0, 0,
// width, height) in brush coordinates against every port's bounds moved by
// minus that port's origin, blends and unlocks. Pixel (x, y) of the
// rectangle is brush pixel (x, y) + brushOrigin, source pixel (x, y) +
// srcOrigin and destination pixel (x, y) + dstOrigin. Every mix uses a
// weight pair w, 255 - w whose larger weight is raised by 1, so the pair
// sums to 256, and each byte becomes (v1 w1 + v2 w2) >> 8; the destination
// alpha becomes max(0, destination alpha + brush alpha - 255). Ports that
// are not 32-bit are left alone.

// The brush's own picture: with brush alpha a and opacity o, a = o = 255
// copies the source pixel, a = o = 0 copies the brush pixel, otherwise the
// colour is the source mixed with the brush by w = ((255 - a) o) >> 8.
void BlendImageSpan(rnPort* brush, INT32 width, INT32 height, const INT32 brushOrigin[2], rnPort* src,
                    const INT32 srcOrigin[2], rnPort* dst, const INT32 dstOrigin[2], INT32 opacity);
// Another port's picture brought back through the brush: the destination's
// colour mixed with the source's by w = ((255 - brush alpha) opacity) >> 8.
void BlendAlphaSpan(rnPort* brush, INT32 opacity, INT32 width, INT32 height, const INT32 brushOrigin[2],
                    rnPort* src, const INT32 srcOrigin[2], rnPort* dst, const INT32 dstOrigin[2]);
// A solid colour: the colour (its alpha the opacity) mixed with the source
// pixel, then put into the destination with weight 255 - brush alpha.
void BlendColorSpan(rnPort* brush, const ctColor* color, INT32 width, INT32 height,
                    const INT32 brushOrigin[2], rnPort* src, const INT32 srcOrigin[2], rnPort* dst,
                    const INT32 dstOrigin[2]);

// The painted pixels of object id inside bounds (a screen rectangle) put
// into a 32-bit map by the device's render style: 6 (mdMAT_UNUSED1) the
// full colour, 7 to 10 one channel (byte style - 7); any other style, a
// device without a frame port and texel index cells, or a map that is not
// 32-bit, does nothing. Texel indices at or beyond width x height are
// passed over. A transfer into the alpha channel clears the map's
// txConverted and txBumpConverted flags.
void CompositeTexMap(rnRender* device, rnTexMap* map, const INT32 bounds[4], INT32 id);
