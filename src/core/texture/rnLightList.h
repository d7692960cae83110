// Sphere-map light maps: the render device's list of the frame's lights,
// the table of texel directions of a 128 x 128 sphere map, the shading of a
// light map from the list with a material's attributes, and the two
// mappings between view-space normals and sphere-map coordinates.
#pragma once

#include <cstddef>

#include "core/render/mdMaterialAttrs.h"
#include "generic/Types.h"
#include "generic/ptr32.h"

struct Pool;
struct rnTexMap;
struct uArray;

constexpr UINT32 kLightListTag = FourCC("rnlt");  // allocation tag of a light list
constexpr UINT32 kLightDirTag = FourCC("zlok");   // allocation tag of its direction table

// The sphere map the direction table serves: 128 x 128 texels, one unit
// direction (3 REALs) per texel, entry v x 128 + u.
constexpr INT32 kSphereMapSide = 128;
constexpr INT32 kSphereMapDirs = kSphereMapSide * kSphereMapSide;
constexpr UINT32 kSphereMapDirBytes = kSphereMapDirs * 3 * sizeof(REAL);
static_assert(kSphereMapDirBytes == 196608);

// A new light list's array: room for 5 records of 56 bytes.
constexpr INT32 kLightListRoom = 5;

// Light record flags (word at offset 0). A device lighting in its second
// mode sets the second-mode bits in place of their first-mode ones.
enum rnLightFlags : UINT32 {
  rnlShadeNormals = 0x02,
  rnlFalloff = 0x04,         // brightness falls off with distance
  rnlSpot = 0x08,            // a spotlight
  rnlFalloffBeyond = 0x40,   // falloff begins only beyond the no-falloff distance
  rnlFalloff2 = 0x10,        // second mode: rnlFalloff
  rnlSpot2 = 0x20,           // second mode: rnlSpot
  rnlFalloffBeyond2 = 0x80,  // second mode: rnlFalloffBeyond
};

// One light of the frame (56 bytes), appended by the device's LightObjBind.
// The shading reads flags, brightness, falloff, noFalloff, pos and dir.
struct rnLightRecord {
  UINT32 flags;     // rnLightFlags
  UINT32 unused;    // 0
  REAL brightness;  //
  REAL falloff;     // 1 / the distance over which the light fades out
  REAL noFalloff;   // distance within which it does not fall off
  REAL spotCos;     // cosine of half the spot angle
  REAL spotSin;     // sine of the spot falloff angle
  REAL spotInvSin;  // 1 / spotSin
  REAL pos[3];      // view space
  REAL dir[3];      // unit length
};
static_assert(sizeof(rnLightRecord) == 56);
static_assert(offsetof(rnLightRecord, flags) == 0 && offsetof(rnLightRecord, brightness) == 8 &&
              offsetof(rnLightRecord, falloff) == 12 && offsetof(rnLightRecord, noFalloff) == 16 &&
              offsetof(rnLightRecord, pos) == 32 && offsetof(rnLightRecord, dir) == 44);

// The light list (32 bytes, a 'rnlt' block in the device's pool). The
// record count is taken at the first shading after a clear and kept until
// the next clear, so lights bound after a shading are not seen by later
// shadings of that frame. Only the count is kept, never a record's
// address: binding a light may move the array.
struct rnLightList {
  UINT32 unused0;        // 0
  ptr32<uArray> lights;  // rnLightRecord elements
  UINT32 unused2[3];     // 0
  BOOL countTaken;       // TRUE while takenCount holds the count of this frame
  INT32 takenCount;      // records the shadings of this frame see
  ptr32<REAL> dirs;      // direction table (kSphereMapDirBytes, 'zlok'), or null until the first shading
};
static_assert(sizeof(rnLightList) == 32);
static_assert(offsetof(rnLightList, lights) == 4 && offsetof(rnLightList, countTaken) == 20 &&
              offsetof(rnLightList, takenCount) == 24 && offsetof(rnLightList, dirs) == 28);

// The record of a light with these attributes whose matrix is mat: its
// flags (the second-mode bits with pixelShading), brightness, falloff
// reciprocal and no-falloff range (scaled by 72 times the length of the
// matrix's first row), the spot's cosine and sines, the unit direction (the
// matrix's third row) and the position (its translation).
struct mdLightAttributes;
struct fxMat4;
rnLightRecord LightRecordOf(const mdLightAttributes* attrs, const fxMat4* mat, BOOL pixelShading);

// The list's flag word (its word 0): fog and lights active. Its words 2 to
// 4 hold the fog's near and far bounds and the mean of the fog colour's
// components.
constexpr UINT32 kLightListFog = 1;
constexpr UINT32 kLightListLights = 2;

// A new, empty list in the pool whose array is made by the class that the
// class table of the pool's host knows as "uArray"; null without that class.
rnLightList* NewLightList(Pool* pool);
// Releases the array, the direction table and the list.
void FreeLightList(rnLightList* list);
// Forgets the taken count and empties the array (start of a frame).
void ClearLightList(rnLightList* list);
// Shades the light map from the list's lights with the attributes (ka, kd,
// ks, roughness, ramp) as seen from pos (view space); with convert the ramp
// indices become colours. Maps of 8, 16 or 32 bits per texel; others and a
// missing map are left alone. A map of any size is shaded: texel (u, v) of
// a width x height map takes the direction of its own sphere coordinate
// (u / width, v / height), which for 128 x 128 is the table's entry.
void ShadeSphereMap(rnLightList* list, rnTexMap* map, const mdMaterialAttrs* attrs, const REAL pos[3],
                    BOOL convert);
// Sphere-map coordinates (u, v) of a view-space normal; mode FALSE is the
// meshes' mapping.
void SphereMapCoords(const REAL dir[3], REAL out[2], BOOL mode);
// The view-space normal of a sphere-map position (u, v).
void SphereMapDirection(REAL u, REAL v, REAL out[3], BOOL mode);
