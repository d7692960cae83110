// The material item's file-name list: one entry per texture map, its text
// in the string table of the item's own pool.
#include "builder/blMaterial.h"

#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"

namespace material_item {

// The list's growth step: 4096 bytes of entries.
constexpr INT32 kFilesStep = 4096 / static_cast<INT32>(sizeof(blMaterialFile));
constexpr const CHAR* kDefaultExtension = ".pic";

uArray* Files(blMaterial* self) { return self->filenames; }

INT32 Count(blMaterial* self) {
  uArray* files = Files(self);
  return files ? files->numElems : 0;
}

blMaterialFile* Entry(blMaterial* self, INT32 n) {
  uArray* files = Files(self);
  if (!files || n < 0 || n >= files->numElems) return nullptr;
  return static_cast<blMaterialFile*>(files->Ops()->GetElemPtr(files, n));
}

// The list, made when the item has none; null when memory runs out (the
// raise returned).
uArray* MakeFiles(blMaterial* self) {
  if (!self->filenames)
    self->filenames = NewArray(uArrayClassDesc(), PoolOf(self), kFilesStep, sizeof(blMaterialFile), 0);
  return self->filenames;
}

blMaterialFile EntryOf(blMaterial* self, const CHAR* path) {
  blMaterialFile entry{0, 0};
  StrTable* strings = StrTableOfPool(PoolOf(self));
  if (strings && path && path[0]) strings->Ops()->Add(strings, path, &entry.name);
  return entry;
}

void SetItemFile(blMaterial* self, const CHAR* path) { self->Ops()->SetFilename(self, path); }

}  // namespace material_item

// The item's block must hold the material's fields too: a kind named so
// that has only blObject's size (a stand-in of the item kinds) has no list.
BOOL blMaterial::IsMaterialItem(const frObject* item) {
  return item && IsKindNamed(item->GetClass(), "blMaterial") && BlockHeader(item)->size >= sizeof(blMaterial);
}

INT32 blMaterial::GetNumFiles(blMaterial* self) { return material_item::Count(self); }

void blMaterial::GetNthFile(blMaterial* self, INT32 n, CHAR* out) {
  out[0] = 0;
  const blMaterialFile* entry = material_item::Entry(self, n);
  StrTable* strings = StrTableOfPool(PoolOf(self));
  if (entry && entry->name && strings) strings->Ops()->Get(strings, entry->name, out, blPathSize);
}

void blMaterial::SetNthFile(blMaterial* self, INT32 n, const CHAR* path) {
  namespace mi = material_item;
  if (n < 0) return;
  const blMaterialFile entry = mi::EntryOf(self, path);
  uArray* files = mi::MakeFiles(self);
  if (!files) return;
  const blMaterialFile empty{0, 0};
  while (files && files->numElems <= n) files = uArray::AddOne(files, empty, nullptr);
  self->filenames = files;
  if (!files) return;
  *mi::Entry(self, n) = entry;
  if (n == 0) mi::SetItemFile(self, path);
}

void blMaterial::InsertFile(blMaterial* self, INT32 n, const CHAR* path) {
  namespace mi = material_item;
  if (n < 0) return;
  const blMaterialFile entry = mi::EntryOf(self, path);
  uArray* files = mi::MakeFiles(self);
  if (!files) return;
  if (n >= files->numElems)
    self->filenames = uArray::AddOne(files, entry, nullptr);
  else
    self->filenames = files->Ops()->InsertElem(files, n, &entry);
  if (n == 0) mi::SetItemFile(self, path);
}

void blMaterial::RemoveFile(blMaterial* self, INT32 n) {
  uArray* files = self->filenames;
  if (!files || n < 0 || n >= files->numElems) return;
  files->Ops()->RemoveElem(files, n, nullptr);
  if (n != 0) return;
  CHAR first[blPathSize];
  GetNthFile(self, 0, first);
  material_item::SetItemFile(self, first);
}

INT32 blMaterial::FindFile(blMaterial* self, const CHAR* path) {
  CHAR name[blPathSize];
  for (INT32 i = 0; i < GetNumFiles(self); ++i) {
    GetNthFile(self, i, name);
    if (blSamePath(name, path)) return i;
  }
  return -1;
}

UINT32 blMaterial::GetCRC(blMaterial* self) {
  spInstance* host = spHandle::GetSpInstance(self);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files) return 0;
  UINT32 sum = 0;
  CHAR name[blPathSize];
  for (INT32 i = 0; i < GetNumFiles(self); ++i) {
    GetNthFile(self, i, name);
    const UINT32 time = name[0] ? files->Ops()->GetFileTime(files, name) : 0;
    sum = (sum & 0x7FFFFFFFu) + (time & 0x7FFFFFFFu);
  }
  return sum & 0x7FFFFFFFu;
}

const CHAR* blMaterial::GetExtension(blMaterial* self) {
  return self->extension[0] == '.' ? self->extension : material_item::kDefaultExtension;
}
