// auMaterial, the authoring unit of the engine's Material: a chain of
// texture maps (one per frame of an animated texture) with one attribute
// record per map. The unit finds, loads and reloads the picture files that
// make the maps, keeps their names in its builder item (through the
// builder access table), writes the material with references to its
// pictures or with the pictures embedded, saves maps back to picture files,
// crops maps whose sides are not powers of two, and attaches and detaches
// maps with undo. Its table is auObject's with the material's replacements,
// followed by its own operations (auMaterialMethods).
#pragma once

#include <cstddef>

#include "core/texture/rnTexMap.h"
#include "frame/auObject.h"

struct Material;
struct auGeometry;
struct auMaterial;
struct fiFile;
struct trStruct;
struct uArray;

// The material's own operations after auObject's, in slot order.
struct auMaterialMethods : auObjectMethods {
  void (*LoadTextures)(auMaterial* self, trStruct* stream);
  void (*LoadTextureList)(auMaterial* self, trStruct* stream, uArray** names, const CHAR* file, BOOL crop);
  INT32 (*WriteRef)(auMaterial* self, WriteArgs* args);
  INT32 (*WriteEmbedTextureList)(auMaterial* self, WriteArgs* args, rnTexMap* first);
  rnTexMap* (*ReadEmbedTextureList)(auMaterial* self, Pool* pool, trStruct* stream, BOOL crop);
  void (*SetTextureList)(auMaterial* self, rnTexMap* first, BOOL updateGeom);
  void (*SaveTexture)(auMaterial* self, const CHAR* file, INT32 index);
  void (*UISaveTexture)(auMaterial* self, INT32 index);
  void (*SaveTextureList)(auMaterial* self, uArray* names);
  void (*SaveTextureFolder)(auMaterial* self, const CHAR* folder);
  void (*UISaveTextureList)(auMaterial* self);
  rnTexMap* (*GetTexMap)(auMaterial* self, INT32 index);
  void (*SetTexMap)(auMaterial* self, rnTexMap* map, INT32 index);
  rnTexMap* (*LoadTexture)(auMaterial* self, const CHAR* file, BOOL crop);
  rnTexMap* (*LoadScrapTexture)(auMaterial* self, fiFile* stream);
  void (*GetNthTextureShifts)(auMaterial* self, INT32 index, INT32* h, INT32* v);
  INT32 (*GetTextureSize)(auMaterial* self, INT32 index);
  INT32 (*GetTotalSize)(auMaterial* self);
  INT32 (*GetNumMaps)(auMaterial* self);
  void (*AttachMap)(auMaterial* self, rnTexMap* map, const CHAR* file, INT32 position);
  void (*DetachMap)(auMaterial* self, rnTexMap** map, INT32 position);
  rnTexMap* (*CreateMap)(auMaterial* self, INT32 hShift, INT32 vShift, INT32 depth);
  void (*SetNameFromGeom)(auMaterial* self, auGeometry* geometry);
  BOOL (*CropTextures)(auMaterial* self);
  void (*SkipEmbeds)(auMaterial* self, trStruct* stream);
  void (*RemoveMaterialReferences)(auMaterial* self);
  void (*CreateAttributes)(auMaterial* self, BOOL isLight);
  INT32 (*GetNumAttrs)(auMaterial* self);
  void (*MoveFilenamesToBlObj)(auMaterial* self);
  BOOL (*PromptJpegAlpha)(auMaterial* self, const CHAR* file, BOOL whole, rnTexMap* map);
  BOOL (*FindFile)(auMaterial* self, trStruct* stream, const CHAR* oldName, CHAR* newName);
  rnTexMap* (*ReadTextureList)(auMaterial* self, trStruct* stream, Pool* pool, uArray** names,
                               const CHAR* file, BOOL crop);
};
constexpr INT32 methNumauMaterialOwn = 32;
static_assert(sizeof(auMaterialMethods) == sizeof(auObjectMethods) + methNumauMaterialOwn * 8);
// Paths, map pointers and name lists go through native buffers and
// handles: native only.
SP_NATIVE_SLOT(auMaterialMethods, FindFile);
SP_NATIVE_SLOT(auMaterialMethods, DetachMap);
SP_NATIVE_SLOT(auMaterialMethods, LoadTextureList);
SP_NATIVE_SLOT(auMaterialMethods, ReadTextureList);
SP_SLOT_LIST(auMaterialMethods, auObjectMethods, LoadTextures, LoadTextureList, WriteRef,
             WriteEmbedTextureList, ReadEmbedTextureList, SetTextureList, SaveTexture, UISaveTexture,
             SaveTextureList, SaveTextureFolder, UISaveTextureList, GetTexMap, SetTexMap, LoadTexture,
             LoadScrapTexture, GetNthTextureShifts, GetTextureSize, GetTotalSize, GetNumMaps, AttachMap,
             DetachMap, CreateMap, SetNameFromGeom, CropTextures, SkipEmbeds, RemoveMaterialReferences,
             CreateAttributes, GetNumAttrs, MoveFilenamesToBlObj, PromptJpegAlpha, FindFile, ReadTextureList);

// The texture names while the material is read or written: string handles
// of the unit's pool, allocation step 8.
constexpr INT32 auMaterialNamesStep = 8;

struct auMaterial : auObject {
  INT32 lastWrote;                    // the write pass (writeParity) that last wrote the material in full
  INT32 useCount;                     // geometries using it; cleared in a copy
  BOOL crop;                          // the maps were, or may be, cropped on reading; cleared in a copy
  rnCompressOptions compressOptions;  // how the maps are compressed when building
  ptr32<uArray> fnames;               // the texture names while read or written, else null

  const auMaterialMethods* MatOps() const { return static_cast<const auMaterialMethods*>(vtbl.get()); }

  // auObject's table with Init, Copy, Read, Write, HWrite, Bind, GetCRC,
  // SendUpdate, UIClearPart, Reload and GetSize replaced, then the
  // material's own operations.
  static const auMaterialMethods* Methods();

  // Non-virtual calls. The edited engine Material, or null; the unit's
  // builder item (null outside a project); map 0's shifts.
  Material* GetMdMaterial() const;
  blObject* GetBlMaterial();
  void GetTextureShifts(INT32* h, INT32* v);
  void SetCrop(BOOL on) { crop = on; }
  BOOL GetCrop() const { return crop; }
  void IncUseCount() { ++useCount; }
  void DecUseCount() { --useCount; }
  INT32 GetUseCount() const { return useCount; }

  // The class operations. AddFiles: the list is a folder followed by file
  // names, each ending in a zero character, the last followed by an empty
  // one; each folder + name goes to AddFile at the position (clamped to
  // the map count) in one undo group. AddFile: the picture becomes a map of
  // the material at the position (which then advances), or without one a
  // new material of the pool named after the file.
  static void AddFiles(Pool* pool, auMaterial* material, INT32 position, const CHAR* list);
  static void AddFile(Pool* pool, auMaterial* material, INT32* position, const CHAR* file);
  // A new material named geometry name + "Mat", put in place with undo,
  // with one blank 32-bit map of 2^h by 2^v pixels.
  static auMaterial* UINewMaterial(Pool* pool, const CHAR* geometryName, INT32 hShift, INT32 vShift);
  // One picture read as a map; with crop, a side that is not a power of
  // two is cropped only when CanCrop agrees (refused: error 24; a picture
  // whose size cannot be read: error 13 with the file as message).
  static rnTexMap* ReadTextureFile(Pool* pool, const CHAR* file, BOOL crop);
  // Asks the user whether the pictures of file may be cropped; TRUE
  // without a user interface.
  static BOOL CanCrop(const CHAR* file);
};
static_assert(sizeof(auMaterial) == 56);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auMaterial, lastWrote) == 20 && offsetof(auMaterial, useCount) == 24 &&
              offsetof(auMaterial, crop) == 28 && offsetof(auMaterial, compressOptions) == 32 &&
              offsetof(auMaterial, fnames) == 52);
#pragma GCC diagnostic pop

// The descriptor ("auMaterial" under "auObject", editing "Material", 56
// bytes), built on first use; the class registry names it.
spClass* auMaterialClass();

// The unit of a material engine object, or null.
auMaterial* auMaterialOf(spHandle* engine);
