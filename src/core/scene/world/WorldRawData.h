// A JPEG file that arrives in place of a package: the world turns the raw
// bytes of the package's pool into a material with one texture map, named
// after the package, and the pool stops being a raw-data pool.
#pragma once

#include "core/text/scKeywords.h"

struct Geometry;
struct Package;
struct fiFile;

// Converts when the package's pool holds raw data and its URL ends in ".jpg"
// or ".jpeg" (either case); "crop" in params (yes/no, default no) makes each
// side the largest power of two not above it. The map's depth is that of the
// screen of the view's render device (16 without one). A picture that does
// not decode, or a map that cannot be made, leaves the package as it was.
// world gives the host and its view; stream is the download's, whose bytes
// are already in the raw block.
void WorldConvertRawData(Geometry* world, Package* pkg, pKeywordVal params, fiFile* stream);
