// blMaterial, the builder item of a material: beside blObject's record the
// file names of the material's texture maps (one per map, index = map
// index), the file extension a new picture of it takes and the texture
// compression settings. It builds a material unit from a picture file (and
// the numbered pictures after it), keeps the names the unit reads and
// writes its maps under, renames its pictures with its name, and saves or
// collects them.
#pragma once

#include <cstddef>

#include "builder/blObject.h"
#include "core/texture/rnTexMap.h"

struct uArray;
struct blMaterial;

// One entry of the file-name list (8 bytes): a string id of the item's
// pool, then a word kept 0.
struct blMaterialFile {
  strHandle name;
  UINT32 unused;
};
static_assert(sizeof(blMaterialFile) == 8);

// Answers of the application's renumbering question.
enum blRenumberAnswer : INT32 {
  blRenumberNameOnly = 1,  // only the item is renamed
  blRenumberFiles = 3,     // every file is renumbered after the new name
};

// Asked when a material of several pictures is renamed: whether only the
// item is renamed or its pictures are renumbered after the new name
// (blRenumberAnswer); any other answer cancels the renaming. Installed by
// the application; without one only the item is renamed.
using blRenumberQuery = INT32 (*)(blObject* material);
void SetMaterialRenumberQuery(blRenumberQuery query);

// blMaterial's operations after blObject's, in slot order.
struct blMaterialMethods : blObjectMethods {
  void (*SetNthFile)(blMaterial* self, INT32 n, const CHAR* path);
  void (*GetNthFile)(blMaterial* self, INT32 n, CHAR* out);
  INT32 (*GetNumFiles)(blMaterial* self);
  void (*InsertFile)(blMaterial* self, INT32 n, const CHAR* path);
  void (*RemoveFile)(blMaterial* self, INT32 n);
  void (*UISaveMaterial)(blMaterial* self);
  INT32 (*FindFile)(blMaterial* self, const CHAR* path);
  void (*FindAttachedGeom)(blMaterial* self);
  void (*SetExtension)(blMaterial* self, const CHAR* text);
};
constexpr INT32 methNumblMaterial = methNumblObject + 9;
static_assert(sizeof(blMaterialMethods) == methNumblMaterial * 8);
// Paths through native buffers: native only.
SP_NATIVE_SLOT(blMaterialMethods, SetNthFile);
SP_NATIVE_SLOT(blMaterialMethods, GetNthFile);
SP_NATIVE_SLOT(blMaterialMethods, InsertFile);
SP_NATIVE_SLOT(blMaterialMethods, FindFile);
SP_NATIVE_SLOT(blMaterialMethods, SetExtension);
SP_SLOT_LIST(blMaterialMethods, blObjectMethods, SetNthFile, GetNthFile, GetNumFiles, InsertFile, RemoveFile,
             UISaveMaterial, FindFile, FindAttachedGeom, SetExtension);

struct blMaterial : blObject {
  ptr32<uArray> filenames;            // blMaterialFile entries
  CHAR extension[8];                  // ".pic" when empty
  rnCompressOptions compressOptions;  // copied to and from the material unit

  const blMaterialMethods* MatOps() const { return static_cast<const blMaterialMethods*>(vtbl.get()); }

  static const blMaterialMethods* Methods();

  // Whether the item is a material's: its class is blMaterial or derives
  // from it, and its block holds the material's fields.
  static BOOL IsMaterialItem(const frObject* item);

  // Overrides. Init: a new empty list, ".pic", compression {0, 0, 5, 1, 95}.
  static void Init(spHandle* self);
  // The unit's compression settings are copied into the item (its pool
  // loaded for it) before the base writing.
  static INT32 Write(frObject* self, WriteArgs* args);
  // The base operation and entry 0 of the list when there is one.
  static void SetFilename(frObject* self, const CHAR* name);
  // In one undo group the file name becomes the old folder + name + the old
  // extension (".bmp" without one), with the renaming. With more than one
  // texture file the application is asked first: renumbering renames every
  // entry name + "001" + its extension, "002" and so on in its own folder
  // ("_" between when the name ends in a digit); neither answer changes
  // nothing (the open group is aborted).
  static void UISetName(frObject* self, const CHAR* name);
  // Type 1: the unit deletes the part (a map); others: the base.
  static void UIClearPart(frObject* self, INT32 type, INT32 part);
  static UINT32 GetCRC(frObject* self);
  // A picture file (by its contents): a material unit of the item's object
  // class (Material without one) reads it and the numbered pictures after
  // it as its maps, the names becoming the item's; the unit takes the
  // item's name, the path and the compression settings, and is clean.
  static spHandle* BuildFile(blObject* self, const CHAR* path, Pool* pool);
  // With the unit loaded and collecting, saving all or dirty: every entry is
  // pointed into basePath's "Materials" folder when collecting, then the
  // unit writes its maps under the entries' names.
  static BOOL SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags);
  static const CHAR* GetFolderName(blObject* self);     // "Materials"
  static const CHAR* GetFileExtension(blObject* self);  // the extension
  static BOOL SaveTempFile(blObject* self, const CHAR* folder);
  static BOOL LoadTempFile(blObject* self, const CHAR* folder);

  // Operations in slot order. SetNthFile stores entry n (the list grows to
  // n + 1), for n = 0 also the item's file name. GetNthFile: the text of
  // entry n into out (blPathSize); for an empty entry the item's file name,
  // for n > 0 with n put before its extension ("_" before it when the name
  // ends in a digit). GetNumFiles: the entries. InsertFile puts an entry at
  // n (at the end when n is beyond it), at 0 the item's file name
  // becomes the path; RemoveFile takes entry n out, for n = 0 the item's
  // file name becomes the new entry 0. FindFile: the index of the entry
  // equal to path without regard to case, -1 when none.
  static void SetNthFile(blMaterial* self, INT32 n, const CHAR* path);
  static void GetNthFile(blMaterial* self, INT32 n, CHAR* out);
  static INT32 GetNumFiles(blMaterial* self);
  static void InsertFile(blMaterial* self, INT32 n, const CHAR* path);
  static void RemoveFile(blMaterial* self, INT32 n);
  // The unit saves its maps under names the user chooses.
  static void UISaveMaterial(blMaterial* self);
  static INT32 FindFile(blMaterial* self, const CHAR* path);
  // Selecting the geometries that use the material belongs to the model
  // document window; without one nothing happens.
  static void FindAttachedGeom(blMaterial* self);
  // A text beginning with "." is kept (7 characters at most); any other
  // gives ".pic".
  static void SetExtension(blMaterial* self, const CHAR* text);

  // The text of entry n as it is stored (empty for an empty entry or one
  // beyond the list): the names the material unit reads and writes.
  static void GetNthEntry(blMaterial* self, INT32 n, CHAR* out);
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

// The descriptor ("blMaterial" under "blObject"), built on first use; the
// class registry names it.
spClass* blMaterialClass();
