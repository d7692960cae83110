// blMaterial, the builder item of a material: beside blObject's record the
// file names of the material's texture maps (one per map, index = map
// index), the file extension a new picture of it takes and the texture
// compression settings. Here: the record and the file-name list the
// material unit keeps its names in (through the builder access table).
#pragma once

#include <cstddef>

#include "builder/blObject.h"
#include "core/texture/rnTexMap.h"

struct uArray;

// One entry of the file-name list (8 bytes): a string id of the item's
// pool, then a word kept 0.
struct blMaterialFile {
  strHandle name;
  UINT32 unused;
};
static_assert(sizeof(blMaterialFile) == 8);

struct blMaterial : blObject {
  ptr32<uArray> filenames;            // blMaterialFile entries; made on first use
  CHAR extension[8];                  // ".pic" when empty
  rnCompressOptions compressOptions;  // copied to and from the material unit

  // Whether the item is a material's: its class is blMaterial or derives
  // from it, and its block holds the material's fields.
  static BOOL IsMaterialItem(const frObject* item);

  // The list: GetNumFiles its entries; GetNthFile the text of entry n into
  // out (blPathSize), empty for an entry without text or beyond the list;
  // SetNthFile stores entry n (the list grows to n + 1), for n = 0 also the
  // item's file name; InsertFile puts an entry at n (at the end when n is
  // beyond it), for n = 0 the item's file name becomes the path;
  // RemoveFile takes entry n out, for n = 0 the item's file name becomes
  // the new entry 0; FindFile the index of the entry equal to path without
  // regard to case, -1 when none.
  static INT32 GetNumFiles(blMaterial* self);
  static void GetNthFile(blMaterial* self, INT32 n, CHAR* out);
  static void SetNthFile(blMaterial* self, INT32 n, const CHAR* path);
  static void InsertFile(blMaterial* self, INT32 n, const CHAR* path);
  static void RemoveFile(blMaterial* self, INT32 n);
  static INT32 FindFile(blMaterial* self, const CHAR* path);
  // The sum of the packed modification times of the entries' files, each
  // taken to 31 bits and the running sum cut to 31 bits before each
  // addition; 0 without entries.
  static UINT32 GetCRC(blMaterial* self);
  // The extension, ".pic" when none was set.
  static const CHAR* GetExtension(blMaterial* self);
};
static_assert(sizeof(blMaterial) == 88);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blMaterial, filenames) == 56 && offsetof(blMaterial, extension) == 60 &&
              offsetof(blMaterial, compressOptions) == 68);
#pragma GCC diagnostic pop
