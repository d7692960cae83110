// blMaterial: the file-name list of the material item (one entry per
// texture map, its text in the string table of the item's own pool), its
// build from a picture file, its renaming with its pictures, and the save
// and collection of its pictures.
#include "builder/blMaterial.h"

#include <cstdio>
#include <cstring>

#include "builder/blDoc.h"
#include "builder/blItemFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "frame/frEditRecorder.h"

namespace material_item {

// The list's growth step: 4096 bytes of entries.
constexpr INT32 kFilesStep = 4096 / static_cast<INT32>(sizeof(blMaterialFile));
constexpr const CHAR* kDefaultExtension = ".pic";

uArray* Files(blMaterial* self) { return self->filenames; }

INT32 Count(blMaterial* self) {
  uArray* files = Files(self);
  return files ? files->numElems : 0;
}

// The pointer leads into the list's own storage. Growing or inserting may put another list in its
// place, so fetch the entry again after such a call.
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

// The entry holds only a handle, valid in the string table of the item's pool. An empty path or a
// pool without a table gives name 0, which GetNthEntry reads as an empty text.
blMaterialFile EntryOf(blMaterial* self, const CHAR* path) {
  blMaterialFile entry{0, 0};
  StrTable* strings = StrTableOfPool(PoolOf(self));
  if (strings && path && path[0]) strings->Ops()->Add(strings, path, &entry.name);
  return entry;
}

// The call goes through the method table, so blMaterial::SetFilename runs: it names the item and
// its unit and writes entry 0 again when there is one.
void SetItemFile(blMaterial* self, const CHAR* path) { self->Ops()->SetFilename(self, path); }

}  // namespace material_item

// The item's block must hold the material's fields too: a kind named so
// that has only blObject's size (a stand-in of the item kinds) has no list.
BOOL blMaterial::IsMaterialItem(const frObject* item) {
  return item && IsKindNamed(item->GetClass(), "blMaterial") && BlockHeader(item)->size >= sizeof(blMaterial);
}

INT32 blMaterial::GetNumFiles(blMaterial* self) { return material_item::Count(self); }

void blMaterial::GetNthEntry(blMaterial* self, INT32 n, CHAR* out) {
  // Emptied first, so an index outside the list, an empty entry or a missing string table leaves
  // an empty text.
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
  // Gaps are filled with empty entries: with 2 entries and n = 4 the loop adds entries 2, 3 and 4,
  // and the last of them is then overwritten.
  const blMaterialFile empty{0, 0};
  while (files && files->numElems <= n) files = uArray::AddOne(files, empty, nullptr);
  // The item must hold the grown list before Entry is called below, as Entry finds the list
  // through self->filenames.
  self->filenames = files;
  if (!files) return;
  *mi::Entry(self, n) = entry;
  // Entry 0 and the item's file name are kept the same, so a change of one is carried to the
  // other.
  if (n == 0) mi::SetItemFile(self, path);
}

void blMaterial::InsertFile(blMaterial* self, INT32 n, const CHAR* path) {
  namespace mi = material_item;
  if (n < 0) return;
  const blMaterialFile entry = mi::EntryOf(self, path);
  uArray* files = mi::MakeFiles(self);
  if (!files) return;
  // Beyond the list the entry goes at its end, which is entry 0 of an
  // empty list.
  if (n >= files->numElems) n = files->numElems;
  // After the cut above n is at most the count: with 3 entries, n = 9 becomes 3 and the entry is
  // appended, while n = 1 moves entries 1 and 2 up.
  if (n == files->numElems)
    self->filenames = uArray::AddOne(files, entry, nullptr);
  else
    self->filenames = files->Ops()->InsertElem(files, n, &entry);
  // This must follow the insertion. SetFilename overwrites entry 0, and called earlier it would
  // replace the old first entry instead of leaving it at index 1.
  if (n == 0) mi::SetItemFile(self, path);
}

void blMaterial::RemoveFile(blMaterial* self, INT32 n) {
  uArray* files = self->filenames;
  if (!files || n < 0 || n >= files->numElems) return;
  files->Ops()->RemoveElem(files, n, nullptr);
  if (n != 0) return;
  CHAR first[blPathSize];
  // Read after the removal, so this is the former entry 1. When the list is now empty the text is
  // empty too, and the item loses its file name.
  GetNthEntry(self, 0, first);
  material_item::SetItemFile(self, first);
}

INT32 blMaterial::FindFile(blMaterial* self, const CHAR* path) {
  CHAR name[blPathSize];
  // The stored texts are compared, not the names GetNthFile derives, so a picture known only by
  // its derived name is not found.
  for (INT32 i = 0; i < GetNumFiles(self); ++i) {
    GetNthEntry(self, i, name);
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
    GetNthEntry(self, i, name);
    const UINT32 time = name[0] ? files->Ops()->GetFileTime(files, name) : 0;
    // Both terms are at most 0x7FFFFFFF, so the addition cannot overflow 32 bits. A sum of
    // 0x7FFFFFFF and a time of 1 give 0x80000000, which the return cuts to 0. The order of the
    // entries does not change the result.
    sum = (sum & 0x7FFFFFFFu) + (time & 0x7FFFFFFFu);
  }
  return sum & 0x7FFFFFFFu;
}

const CHAR* blMaterial::GetExtension(blMaterial* self) {
  // Only a text with a leading dot counts as set, so a zeroed field gives the default as well.
  return self->extension[0] == '.' ? self->extension : material_item::kDefaultExtension;
}

// --- The item's operations ----------------------------------------------------

namespace material_item {

constexpr const CHAR* kCollectKind = "material";
constexpr const CHAR* kNoExtension = ".bmp";
// The settings a new item gives its material unit.
constexpr rnCompressOptions kDefaultCompression = {0, 0, 5, 1, 95};

blRenumberQuery g_renumberQuery = nullptr;

blMaterial* ItemOf(frObject* o) { return static_cast<blMaterial*>(o); }

// The unit is found through the package's pool, so the callers here hold the chunk loaded while
// they use it. A unit of another kind gives null, which makes the cast valid.
auMaterial* UnitOf(blMaterial* self) {
  auObject* unit = self->BlOps()->GetAuObject(self);
  return unit && IsKindNamed(unit->GetClass(), "auMaterial") ? static_cast<auMaterial*>(unit) : nullptr;
}

// Where the file name of a path begins, and where its extension begins
// (the end when it has none).
const CHAR* LeafOf(const CHAR* path) {
  const CHAR* leaf = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  return leaf;
}
const CHAR* ExtensionOf(const CHAR* path) {
  const CHAR* leaf = LeafOf(path);
  // Searched in the file name alone, so a dot in a folder, as in "a.b\oak", is no extension. Of
  // several dots the last one counts: "oak.old.pic" gives ".pic".
  const CHAR* dot = std::strrchr(leaf, '.');
  return dot ? dot : leaf + std::strlen(leaf);
}
// The length is passed because the stem may be the front part of a longer text, with no zero after
// it.
BOOL EndsInDigit(const CHAR* text, size_t length) {
  return length > 0 && text[length - 1] >= '0' && text[length - 1] <= '9';
}

// folder part of path + stem + number (as given, with "_" before it when
// the stem ends in a digit; none when number is empty) + extension.
void MakePath(CHAR* out, const CHAR* path, const CHAR* stem, size_t stemLength, const CHAR* number,
              const CHAR* extension) {
  const CHAR* leaf = LeafOf(path);
  // With number "001", the stem "oak" gives "oak001" and "oak2" gives "oak2_001"; without the
  // underscore the two numbers would run together as "oak2001".
  const BOOL underscore = number[0] && EndsInDigit(stem, stemLength);
  std::snprintf(out, blPathSize, "%.*s%.*s%s%s%s", static_cast<int>(leaf - path), path,
                static_cast<int>(stemLength), stem, underscore ? "_" : "", number, extension);
}

// The unit's pool's names for the item's entries (string handles of that
// pool), as the unit writes its maps under them; released by the caller.
uArray* UnitNames(blMaterial* self, Pool* pool) {
  uArray* names = NewArray(uArrayClassDesc(), pool, 8, static_cast<INT32>(sizeof(strHandle)), 0);
  StrTable* strings = StrTableOfPool(pool);
  CHAR name[blPathSize];
  for (INT32 i = 0; names && strings && i < self->MatOps()->GetNumFiles(self); ++i) {
    // GetNthFile is used rather than GetNthEntry, so an empty entry still gives the unit a derived
    // name to write its map under.
    self->MatOps()->GetNthFile(self, i, name);
    // A file without any name is added as handle 0 and not skipped, which keeps the index in names
    // equal to the map index.
    strHandle handle = 0;
    if (name[0]) strings->Ops()->Add(strings, name, &handle);
    names = uArray::AddOne(names, handle, nullptr);
  }
  return names;
}

void ReleaseNames(uArray* names) {
  if (names) names->vtbl->Release(names);
}

}  // namespace material_item

void SetMaterialRenumberQuery(blRenumberQuery query) { material_item::g_renumberQuery = query; }

const blMaterialMethods* blMaterial::Methods() {
  static const blMaterialMethods* table = [] {
    blMaterialMethods t{};
    // The base table is copied before the slots are set: a slot not named below keeps blObject's
    // operation, and a later copy would undo the overrides.
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.Write = Write;
    t.SetFilename = SetFilename;
    t.UISetName = UISetName;
    t.UIClearPart = UIClearPart;
    t.GetCRC = GetCRC;
    t.BuildFile = BuildFile;
    t.SaveSourceFile = SaveSourceFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.SaveTempFile = SaveTempFile;
    t.LoadTempFile = LoadTempFile;
    t.SetNthFile = SetNthFile;
    t.GetNthFile = GetNthFile;
    t.GetNumFiles = GetNumFiles;
    t.InsertFile = InsertFile;
    t.RemoveFile = RemoveFile;
    t.UISaveMaterial = UISaveMaterial;
    t.FindFile = FindFile;
    t.FindAttachedGeom = FindAttachedGeom;
    t.SetExtension = SetExtension;
    return MakeStaticTable(t);
  }();
  return table;
}

void blMaterial::Init(spHandle* self) {
  blObject::Methods()->Init(self);
  auto* item = static_cast<blMaterial*>(self);
  material_item::MakeFiles(item);
  std::snprintf(item->extension, sizeof item->extension, "%s", material_item::kDefaultExtension);
  item->compressOptions = material_item::kDefaultCompression;
}

INT32 blMaterial::Write(frObject* self, WriteArgs* args) {
  blMaterial* item = material_item::ItemOf(self);
  // The unit can be reached only while the package's chunk is loaded. If loading fails, the item
  // is written with the settings it already holds.
  if (item->BlOps()->LoadChunk(item)) {
    if (auMaterial* unit = material_item::UnitOf(item)) item->compressOptions = unit->compressOptions;
    item->BlOps()->UnloadChunk(item);
  }
  return blObject::Methods()->Write(self, args);
}

void blMaterial::SetFilename(frObject* self, const CHAR* name) {
  blObject::SetFilename(self, name);
  blMaterial* item = material_item::ItemOf(self);
  // The entry is written in place. SetNthFile would call SetFilename again for entry 0, and the
  // two would recurse without end. An empty list stays empty.
  if (blMaterialFile* first = material_item::Entry(item, 0)) *first = material_item::EntryOf(item, name);
}

void blMaterial::UISetName(frObject* self, const CHAR* name) {
  namespace mi = material_item;
  blMaterial* item = mi::ItemOf(self);
  // The chunk stays loaded for the whole renaming, so each return after this point has to unload
  // it.
  if (!name || !item->BlOps()->LoadChunk(item)) return;
  const INT32 count = GetNumFiles(item);
  INT32 answer = blRenumberNameOnly;
  if (count > 1 && mi::g_renumberQuery) answer = mi::g_renumberQuery(item);
  UndoHistory* history = frObject::EditHistoryOf(self);
  const frEditRecorder& recorder = FrameEditRecorder();
  recorder.BeginGroup(history);
  if (answer != blRenumberNameOnly && answer != blRenumberFiles) {
    // Asked before anything changed: the renaming ends with nothing done.
    if (recorder.AbortGroup) recorder.AbortGroup(history);
    item->BlOps()->UnloadChunk(item);
    return;
  }
  CHAR old[blPathSize];
  self->Ops()->GetFilename(self, old);
  if (old[0]) {
    const CHAR* ext = mi::ExtensionOf(old);
    CHAR renamed[blPathSize];
    // Only the file name changes: "C:\m\old.ras" renamed to "oak" becomes "C:\m\oak.ras".
    mi::MakePath(renamed, old, name, std::strlen(name), "", ext[0] ? ext : mi::kNoExtension);
    // The recorder takes the change when it offers the operation; otherwise the name is set
    // directly.
    if (recorder.SetFilename)
      recorder.SetFilename(self, renamed);
    else
      self->Ops()->SetFilename(self, renamed);
  }
  blObject::Methods()->UISetName(self, name);
  if (answer == blRenumberFiles) {
    CHAR file[blPathSize];
    CHAR renamed[blPathSize];
    // Three pictures renamed to "oak" become "oak001", "oak002" and "oak003", each in its own
    // folder. Storing entry 0 also sets the item's file name, which therefore ends as "oak001" and
    // not as the plain name given above.
    for (INT32 i = 0; i < count; ++i) {
      GetNthFile(item, i, file);
      CHAR number[16];
      // Numbers start at 1 while entries start at 0; three digits is the least width, so entry 999
      // gives "1000".
      std::snprintf(number, sizeof number, "%03d", i + 1);
      const CHAR* ext = mi::ExtensionOf(file);
      mi::MakePath(renamed, file, name, std::strlen(name), number, ext[0] ? ext : mi::kNoExtension);
      SetNthFile(item, i, renamed);
    }
  }
  recorder.EndGroup(history);
  item->BlOps()->UnloadChunk(item);
}

void blMaterial::UIClearPart(frObject* self, INT32 type, INT32 part) {
  blMaterial* item = material_item::ItemOf(self);
  // Type 1 is handled by the unit alone and never reaches the base operation.
  if (type != 1) {
    blObject::Methods()->UIClearPart(self, type, part);
    return;
  }
  if (!item->BlOps()->LoadChunk(item)) return;
  if (auMaterial* unit = material_item::UnitOf(item)) unit->Ops()->UIClearPart(unit, 1, part);
  item->BlOps()->UnloadChunk(item);
}

UINT32 blMaterial::GetCRC(frObject* self) { return GetCRC(material_item::ItemOf(self)); }

spHandle* blMaterial::BuildFile(blObject* self, const CHAR* path, Pool* pool) {
  namespace mi = material_item;
  if (!pool || !blIsFileOfType(self, path, FourCC(".ras"))) return nullptr;
  blMaterial* item = mi::ItemOf(self);
  spClass* engineClass = self->BlOps()->GetObjectClass(self);
  // A class that is no Material is dropped, and the unit is made with a null engine class in its
  // place.
  if (!engineClass || !IsKindNamed(engineClass, "Material")) engineClass = nullptr;
  // Both are declared outside the try block, so the catch branch can dispose and release whatever
  // existed when the error was raised.
  auObject* made = nullptr;
  uArray* names = nullptr;
  exTRY {
    made = auClassOps::NewUnitPlain(static_cast<auClass*>(auMaterialClass()), nullptr, pool, engineClass);
    if (made) {
      auto* unit = static_cast<auMaterial*>(made);
      unit->MatOps()->LoadTextureList(unit, nullptr, &names, path, unit->crop);
    }
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    mi::ReleaseNames(names);
    if (made) made->Ops()->HDispose(made);
    return nullptr;
  }
  exEND
  if (!made) {
    mi::ReleaseNames(names);
    return nullptr;
  }
  auto* unit = static_cast<auMaterial*>(made);
  // The names the unit read its maps from become the item's entries.
  StrTable* strings = names ? StrTableOfPool(PoolOf(names)) : nullptr;
  // With 2 names read over a list of 5, entries 0 and 1 are overwritten and entries 4, 3 and 2 are
  // then removed from the end. Without a list of names the count is 0 and every old entry goes.
  const INT32 read = names ? names->numElems : 0;
  CHAR name[blPathSize];
  for (INT32 i = 0; i < read && strings; ++i) {
    // Cleared in each round, so handle 0 stores an empty entry and not the name before it.
    name[0] = 0;
    const strHandle handle = *static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i));
    if (handle) strings->Ops()->Get(strings, handle, name, blPathSize);
    SetNthFile(item, i, name);
  }
  while (GetNumFiles(item) > read) RemoveFile(item, GetNumFiles(item) - 1);
  // Released only after the texts are copied, as the handles are read out of this list.
  mi::ReleaseNames(names);
  // The unit is named before blObject::Build passes the engine object to SetObject, which copies
  // that object's name back to the item.
  self->Ops()->GetName(self, name);
  unit->Ops()->SetName(unit, name);
  unit->Ops()->SetFilename(unit, path);
  // Here the settings go from the item to the unit; Write takes them the other way.
  unit->compressOptions = item->compressOptions;
  // Cleared last, after the setters above, so that none of them can leave the new unit dirty.
  unit->Ops()->SetDirtyFlag(unit, FALSE);
  return unit->itsMdObj;
}

BOOL blMaterial::SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags) {
  namespace mi = material_item;
  blMaterial* item = mi::ItemOf(self);
  if (!item->BlOps()->LoadChunk(item)) return TRUE;
  auMaterial* unit = mi::UnitOf(item);
  const BOOL collect = (flags & blSaveCollect) != 0;
  // A clean item is written only when collecting or saving all; the unload on this way out matches
  // the LoadChunk above.
  if (!unit || !(collect || (flags & blSaveAll) || self->IsDirty())) {
    item->BlOps()->UnloadChunk(item);
    return TRUE;
  }
  CHAR file[blPathSize];
  self->Ops()->GetFilename(self, file);
  // An item without a file name lends the unit one made from the base path; its own name stays
  // empty. The same text serves the message if the save fails.
  if (!file[0]) {
    self->BlOps()->GetSourceFilename(self, basePath, file);
    unit->Ops()->SetFilename(unit, file);
  }
  // Declared outside the try block, since it is released below after a success and after a failure
  // alike.
  uArray* names = nullptr;
  exTRY {
    if (collect) {
      CHAR folder[blPathSize];
      // The folder is asked for once, before the loop; with "D:\p\Materials" an entry
      // "C:\m\oak.pic" becomes "D:\p\Materials\oak.pic". The entries must be moved before
      // UnitNames reads them, or the unit would write to the old places.
      self->BlOps()->GetCollectFolder(self, basePath, folder);
      CHAR entry[blPathSize];
      CHAR moved[blPathSize];
      for (INT32 i = 0; i < GetNumFiles(item); ++i) {
        // An empty entry gives its derived name here, and SetNthFile then stores that name for
        // good.
        GetNthFile(item, i, entry);
        blJoinLeaf(moved, folder, entry);
        SetNthFile(item, i, moved);
      }
    }
    names = mi::UnitNames(item, PoolOf(unit));
    unit->MatOps()->SaveTextureList(unit, names);
    self->Ops()->SetDirtyFlag(self, FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
    ShowSaveFailed(self, file);
  }
  exEND
  mi::ReleaseNames(names);
  item->BlOps()->UnloadChunk(item);
  // A failed save has been shown by now and also answers TRUE, as in the base operation, and the
  // item keeps its dirty flag if the error came before it was cleared.
  return TRUE;
}

const CHAR* blMaterial::GetFolderName(blObject*) { return "Materials"; }
const CHAR* blMaterial::GetFileExtension(blObject* self) { return GetExtension(material_item::ItemOf(self)); }

// These two replace base operations that go through WriteFile and LoadFile; here no file is
// touched and the answer is TRUE.
BOOL blMaterial::SaveTempFile(blObject*, const CHAR*) { return TRUE; }
BOOL blMaterial::LoadTempFile(blObject*, const CHAR*) { return TRUE; }

void blMaterial::GetNthFile(blMaterial* self, INT32 n, CHAR* out) {
  namespace mi = material_item;
  GetNthEntry(self, n, out);
  if (out[0]) return;
  CHAR file[blPathSize];
  self->Ops()->GetFilename(self, file);
  // Entry 0 falls back to the item's file name unchanged. Without a file name there is nothing to
  // derive from, and out stays empty.
  if (n <= 0 || !file[0]) {
    std::snprintf(out, blPathSize, "%s", file);
    return;
  }
  const CHAR* leaf = mi::LeafOf(file);
  const CHAR* ext = mi::ExtensionOf(file);
  CHAR number[16];
  // The number is n itself without leading zeros: for "C:\m\oak.pic" entry 2 gives
  // "C:\m\oak2.pic", and for "oak7.pic" it gives "oak7_2.pic".
  std::snprintf(number, sizeof number, "%d", n);
  mi::MakePath(out, file, leaf, static_cast<size_t>(ext - leaf), number, ext);
}

void blMaterial::UISaveMaterial(blMaterial* self) {
  if (!self->BlOps()->LoadChunk(self)) return;
  // The unit is asked only while the chunk is loaded; without a material unit nothing is saved.
  if (auMaterial* unit = material_item::UnitOf(self)) unit->MatOps()->UISaveTextureList(unit);
  self->BlOps()->UnloadChunk(self);
}

void blMaterial::FindAttachedGeom(blMaterial*) {}

// The field holds 7 characters and a zero, so ".picture" is kept as ".pictur". Null counts as a
// text without a dot.
void blMaterial::SetExtension(blMaterial* self, const CHAR* text) {
  if (text && text[0] == '.')
    std::snprintf(self->extension, sizeof self->extension, "%s", text);
  else
    std::snprintf(self->extension, sizeof self->extension, "%s", material_item::kDefaultExtension);
}

spClass* blMaterialClass() {
  static spClass* cls = [] {
    spClass* c =
        spClass::Create(blMaterial::Methods(), "blMaterial", "blObject", sizeof(blMaterial), nullptr);
    // Asking for blObject's descriptor here also builds it when this is its first use, so the link
    // never depends on which class is asked for first.
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
