// The material unit: reading its maps (embedded "PICT" blocks, listed
// picture files, numbered picture sequences, files that moved), writing it
// with references or embedded pictures, saving and cropping maps, the maps
// attached and detached with undo, new materials from picture files, its
// table and descriptor.
#include "frame/auMaterial.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/picture/Picture.h"
#include "core/picture/TexCodec.h"
#include "core/scene/meshes/Material.h"
#include "core/text/Scanner.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auToolAccess.h"
#include "frame/frBuilderAccess.h"
#include "frame/frEditRecorder.h"

namespace material_unit {

// Holds the operations of a material unit and joins them into one method table laid over
// auObject's. Three things are kept in step: the engine material's chain of maps, the builder
// item's list of file names with one name per map, and the unit's own file name. Reading turns
// embedded blocks or picture files into a chain and hands it to SetTextureList, which frees the
// previous chain and sends the updates. Undoable attaching and detaching goes through the edit
// recorder. Name lists are temporary carriers between the file record and the builder item.
constexpr INT32 kPathSize = 260;
// Sizes of name buffers include the terminating zero, so a name holds at most 63 characters;
// NameWithSuffix and AddFile cut to that length.
constexpr INT32 kNameSize = 64;
// The largest side a new map may have: 2^14 pixels (sides are 16-bit).
constexpr INT32 kMaxMapShift = 14;
// A numbered picture sequence stops after this many pictures.
constexpr INT32 kMaxSequence = 9999;
// The picture type code the dialogs offer.
constexpr const CHAR* kPictureType = ".ras";
constexpr const CHAR* kLoadFailed = "Could not load texture %s\n";
constexpr const CHAR* kCantFind = "Can't find material\r\n%s";
constexpr const CHAR* kJpegAlphaMap = "Save texture as JPEG and lose Alpha channel data?";
constexpr const CHAR* kJpegAlphaWhole = "Save material as JPEG and lose Alpha channel data?";
constexpr const CHAR* kCropQuestion = "The picture %s has sides that are not powers of two.\r\nCrop it?";
constexpr const CHAR* kReloadQuestion =
    "The material %s has changed on disk.\r\nReload it and lose your changes?";
// A geometry unit's "set material" message (part kind 1, part -1: none).
constexpr INT32 kMsgSetMaterial = 9;
// Sent by AddFile after the new unit has its maps, name, builder item and place, so that listeners
// see a finished material.
constexpr INT32 kUpdAdded = 1;
// The locate-file dialog's answers (the builder access's LocateFile): 0
// cancel, 1 and 2 skip, 3 a file chosen.
constexpr INT32 kLocateCancel = 0;
constexpr INT32 kLocateFound = 3;
// The part kind of the whole object (UIClearPart, message 9).
constexpr INT32 kMaterialPartWhole = 1;

const auObjectMethods* Base() { return auObject::Methods(); }

// Always leaves a terminated string in out: a null text gives an empty one, and a text longer than
// size - 1 characters is cut. Since out is cleared before text is read, the two must not be the
// same buffer.
void Copy(CHAR* out, const CHAR* text, INT32 size) {
  out[0] = 0;
  if (text) std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

spInstance* HostOf(spHandle* self) { return spHandle::GetSpInstance(self); }
fiSys* FilesOf(spHandle* self) {
  spInstance* host = HostOf(self);
  return host ? host->GetFiSys() : nullptr;
}
// A null file system, a null path and an empty path all count as "not there", so callers can pass
// the result of a failed lookup without testing it first.
BOOL Exists(fiSys* files, const CHAR* path) {
  return files && path && path[0] && files->Ops()->IsFile(files, path);
}
// The file system decides when two spellings name the same file; without one the comparison falls
// back to an exact, case-sensitive match.
BOOL SamePath(fiSys* files, const CHAR* a, const CHAR* b) {
  return files ? files->Ops()->ComparePaths(files, a, b) == 0 : std::strcmp(a, b) == 0;
}
// Returns a pointer into path itself, just after the last backslash, slash or colon:
// "C:\tex\wall.ras" gives "wall.ras". A path without a separator comes back whole, and one that
// ends in a separator gives an empty string.
const CHAR* FilePart(const CHAR* path) {
  const CHAR* part = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  return part;
}
// The folder of path (without its file part) into out.
void FolderOf(fiSys* files, const CHAR* path, CHAR* out) {
  // The file part is split off into a scratch buffer and dropped. Callers test out[0], which stays
  // zero when there is no file system or no path.
  CHAR name[kPathSize];
  out[0] = 0;
  if (files && path && path[0]) files->Ops()->SplitPath(files, path, out, name);
}

Material* EngineOf(auMaterial* self) { return self->GetMdMaterial(); }
rnTexMap* FirstMap(auMaterial* self) {
  Material* m = EngineOf(self);
  return m ? m->texMapH.get() : nullptr;
}
void ReleaseChain(rnTexMap* first) {
  if (first) first->Ops()->DisposeTextureList(first);
}
// Appends map to the chain first..last.
void Chain(rnTexMap** first, rnTexMap** last, rnTexMap* map) {
  // Any old successor is cut off first, so a map must be chained alone; maps hanging behind it
  // would be lost from the list.
  map->next = nullptr;
  if (*last)
    (*last)->next = map;
  else
    *first = map;
  *last = map;
}
// The chain of maps build makes through Chain, from its first map; an
// error raised while it reads releases the maps chained so far and is
// raised again.
template <class Build>
rnTexMap* ReadChain(Build&& build) {
  rnTexMap* first = nullptr;
  rnTexMap* last = nullptr;
  // The pattern used throughout: the body pops its own try frame as its last step, a handler that
  // swallows the error pops it too, and a handler that raises the error again does not. A return
  // from inside the body would skip the pop.
  exTRY {
    build(first, last);
    exPopTry(FALSE);
  }
  exCATCH {
    ReleaseChain(first);
    exRethrow();
    return nullptr;
  }
  exEND
  return first;
}
BOOL SidesArePowersOfTwo(const rnTexMap* map) {
  // Holds when each side equals two to the power of its stored shift: 256 by 64 with shifts 8 and
  // 6 passes, while a width of 300 can match no shift.
  return map->txWidth == (1 << map->txHShift) && map->txHeight == (1 << map->txVShift);
}

// --- The name lists: string handles of the unit's pool.

uArray* NewNames(Pool* pool) {
  // The elements are string handles, not text. A handle means something only in the string table
  // of the pool the list lives in, which is why the helpers below look the table up from the list.
  return NewArray(uArrayClassDesc(), pool, auMaterialNamesStep, static_cast<INT32>(sizeof(strHandle)), 0);
}
INT32 NameCount(uArray* names) { return names ? names->numElems : 0; }
// out must have room for kPathSize characters. A null list, an index out of range and a zero
// handle all give an empty string, so callers need no separate checks.
void GetNameAt(uArray* names, INT32 i, CHAR* out) {
  out[0] = 0;
  if (!names || i < 0 || i >= names->numElems) return;
  const strHandle handle = *static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i));
  StrTable* strings = StrTableOfPool(PoolOf(names));
  if (handle && strings) strings->Ops()->Get(strings, handle, out, kPathSize);
}
// Returns handle 0 for null or empty text, which GetNameAt reads back as an empty string.
strHandle AddText(Pool* pool, const CHAR* text) {
  strHandle handle = 0;
  StrTable* strings = StrTableOfPool(pool);
  if (strings && text && text[0]) strings->Ops()->Add(strings, text, &handle);
  return handle;
}
void SetNameAt(uArray* names, INT32 i, const CHAR* text) {
  const strHandle handle = AddText(PoolOf(names), text);
  *static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i)) = handle;
}
// Creates the list on the first name, so a caller may start from null. Adding can return a
// different array, hence the pointer to the pointer; any other copy of the old pointer must not be
// used afterwards.
void AppendName(uArray** names, Pool* pool, const CHAR* text) {
  if (!*names) *names = NewNames(pool);
  if (!*names) return;
  // The text goes into the string table of the list's own pool.
  const strHandle handle = AddText(PoolOf(*names), text);
  *names = uArray::AddOne(*names, handle, nullptr);
}
void ReleaseNames(uArray* names) {
  if (names) names->vtbl->Release(names);
}

// --- The builder item's names (one per map).

blObject* Item(auMaterial* self) { return self->UnitOps()->GetBlObj(self); }
// Zero without an item, so loops over the item's names simply do not run.
INT32 ItemCount(blObject* item) { return item ? FrameBuilderAccess().MaterialFileCount(item) : 0; }
void ItemName(blObject* item, INT32 i, CHAR* out) {
  out[0] = 0;
  if (item) FrameBuilderAccess().GetMaterialFile(item, i, out);
}
// The item's names as a name list of the unit's pool (null without any).
uArray* ItemNames(auMaterial* self) {
  blObject* item = Item(self);
  uArray* names = nullptr;
  CHAR name[kPathSize];
  for (INT32 i = 0; i < ItemCount(item); ++i) {
    ItemName(item, i, name);
    AppendName(&names, PoolOf(self), name);
  }
  return names;
}
// The item's names become those of the list.
void SetItemNames(auMaterial* self, uArray* names) {
  // Entries are overwritten from the front, then the surplus is removed from the back so that the
  // remaining indexes do not shift: with five old names and a list of three, 0 to 2 are set, then
  // 4 and 3 are removed. A null or empty list therefore clears the item. A longer list counts on
  // SetMaterialFile to take the index just past the end, as LoadTexture also does.
  blObject* item = Item(self);
  if (!item) return;
  const frBuilderAccess& builder = FrameBuilderAccess();
  CHAR name[kPathSize];
  for (INT32 i = 0; i < NameCount(names); ++i) {
    GetNameAt(names, i, name);
    builder.SetMaterialFile(item, i, name);
  }
  while (ItemCount(item) > NameCount(names)) builder.RemoveMaterialFile(item, ItemCount(item) - 1);
}
BOOL ItemHasName(auMaterial* self, const CHAR* name) {
  blObject* item = Item(self);
  CHAR other[kPathSize];
  for (INT32 i = 0; i < ItemCount(item); ++i) {
    ItemName(item, i, other);
    if (SamePath(FilesOf(self), other, name)) return TRUE;
  }
  return FALSE;
}

// --- The application's questions.

// 1 yes, 0 no, -1 no user interface.
INT32 Ask(const CHAR* text) {
  // Callers choose what -1 means: Reload treats it like a no and keeps the unsaved changes, while
  // CanCrop treats everything but 0 as a yes, so cropping goes ahead without a user interface.
  const auToolAccess& tool = ToolAccess();
  return tool.AskYesNo ? tool.AskYesNo(text) : -1;
}

// The folder the stream's file is read from now, and the one it was written
// in (the name its header recorded).
void StreamFolders(fiSys* files, trStruct* stream, CHAR* now, CHAR* then) {
  // Only a text stream can tell its current name. For another kind the name stays empty, and so
  // does the folder in now, which makes FindFile pass over the relative-path attempt.
  CHAR current[kPathSize] = "";
  if (stream->vtbl.get() == trText::Methods()) static_cast<trText*>(stream)->GetName(current);
  FolderOf(files, current, now);
  FolderOf(files, stream->fileName, then);
}

// A list of maps read from embedded blocks is released with everything read
// before an error.
struct ChainGuard {
  rnTexMap* first = nullptr;
  rnTexMap* last = nullptr;
};

// One map from length bytes of text, through a memory stream of its own.
rnTexMap* ReadEmbeddedMap(Pool* pool, const CHAR* data, INT32 length, BOOL crop) {
  spInstance* host = HostOfPool(pool);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  mmLow* low = host ? host->GetMmLow() : nullptr;
  if (!files || !low) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  // An empty block still gets one byte, so that a null handle can only mean that memory ran out;
  // the stream is opened with the true length, 0.
  const INT32 size = length > 0 ? length : 1;
  mmLowHandle memory = low->vtbl->AllocHandle(low, static_cast<UINT32>(size), FALSE);
  void* copy = memory ? low->vtbl->LockHandle(low, memory) : nullptr;
  if (!copy) {
    if (memory) low->vtbl->FreeHandle(low, memory);
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  // The text belongs to the scanner, so the bytes are copied into memory of the stream's own; the
  // handle is unlocked again before the stream is opened on it.
  if (length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
  low->vtbl->UnlockHandle(low, memory);
  // If opening fails, the memory handle is freed here. Once it succeeds, this function releases
  // only the stream, on the normal path and on the error path alike.
  fiFile* stream = files->Ops()->OpenMemoryStream(files, memory, length, fiModeRead);
  if (!stream) {
    low->vtbl->FreeHandle(low, memory);
    exTHROW(exErrOutOfMemory);
    return nullptr;
  }
  rnTexMap* map = nullptr;
  exTRY {
    rnTexMapClass* cls = rnTexMapClassDesc();
    map = cls->Ops()->ReadStreamTexMap(cls, pool, stream, crop);
    exPopTry(FALSE);
  }
  exCATCH {
    stream->vtbl->Release(stream);
    exRethrow();
    return nullptr;
  }
  exEND
  stream->vtbl->Release(stream);
  return map;
}

// Reads an Embed block's header; a length beyond the rest of the text (or a
// header that is no Embed block's) raises 12 with the file's name.
INT32 ReadEmbedHeader(trStruct* stream) {
  INT32 length = 0;
  // Only a syntax error is turned into the file-corrupt error with the file's name; every other
  // error goes on unchanged.
  exTRY {
    stream->vtbl->ReadEmbed(stream, &length);
    exPopTry(FALSE);
  }
  exCATCH {
    if (exCaught_ != exErrSyntax) {
      exRethrow();
      return 0;
    }
    exPopTry(FALSE);
    exSetErrorMessage(stream->fileName);
    exTHROW(exErrFileCorrupt);
    return 0;
  }
  exEND
  return length;
}

// Only peeks, so the word is still there for ReadEmbed to take. A null stream answers FALSE, which
// ends the reading loops.
BOOL NextIsEmbed(trStruct* stream) {
  CHAR word[kNameSize];
  return stream && stream->vtbl->PeekToken(stream, word, sizeof word) && std::strcmp(word, "Embed") == 0;
}

// The geometry units of the material's pool whose material it is.
template <class F>
void ForEachUser(auMaterial* self, F&& visit) {
  spInstance* host = HostOf(self);
  spClassTable* table = host ? host->GetSpClassTable() : nullptr;
  spClass* geometry = table ? table->Ops()->FindClassByName(table, "auGeometry") : nullptr;
  if (!geometry) return;
  // Users are gathered first and visited after the pool iterator is gone, because a visit may
  // change the pool or the unit's material: RemoveMaterialReferences takes the material away from
  // each unit it visits.
  std::vector<auGeometry*> users;
  {
    PoolIterator walk(PoolOf(self), geometry, 0);
    while (spHandle* unit = walk.Next()) {
      auto* g = static_cast<auGeometry*>(static_cast<frObject*>(unit));
      if (auGeometry::IsGeometry(g) && g->GeoOps()->GetMaterial(g) == self) users.push_back(g);
    }
  }
  for (auGeometry* g : users) visit(g);
}

// The unit's file name replaced for a moment (no dirtying, no builder item).
class LentFilename {
 public:
  // The handle is set directly instead of through SetFilename, which keeps the change out of
  // sight; the destructor puts the saved handle back. Write uses it so that an embedded material
  // without a file still records a name.
  LentFilename(auMaterial* self, const CHAR* name) : self_(self), saved_(self->filename) {
    self->filename = AddText(PoolOf(self), name);
  }
  ~LentFilename() { self_->filename = saved_; }
  LentFilename(const LentFilename&) = delete;
  LentFilename& operator=(const LentFilename&) = delete;

 private:
  auMaterial* self_;
  strHandle saved_;
};

// The application's wait state while it lives (the cursor shapes of the
// support service: 1 the arrow, 4 the wait cursor). auWaitCursor does the
// same for a unit; a new material's files have only their pool's host.
class WaitState {
 public:
  // Without a host or its support service both ends do nothing. The destructor sets the arrow, not
  // the shape that was there before, so nested waits would end at the innermost one.
  explicit WaitState(spInstance* host) : sup_(host ? host->GetOsSup() : nullptr) {
    if (sup_) sup_->Ops()->SetCursorShape(sup_, 4);
  }
  ~WaitState() {
    if (sup_) sup_->Ops()->SetCursorShape(sup_, 1);
  }
  WaitState(const WaitState&) = delete;
  WaitState& operator=(const WaitState&) = delete;

 private:
  osSupSvc* sup_;
};

// --- Replaced operations

void Init(spHandle* handle) {
  auto* self = static_cast<auMaterial*>(handle);
  // The base table may have no Init, so the slot is tested before the call.
  if (Base()->Init) Base()->Init(self);
  self->lastWrote = 0;
  self->useCount = 0;
  self->crop = FALSE;
  self->compressOptions = rnCompressOptions{rnCompPalette, FALSE, 5, TRUE, 95};
  self->fnames = nullptr;
}

void Dispose(spHandle* handle) {
  auto* self = static_cast<auMaterial*>(handle);
  // The list is taken out of the unit before the base Dispose runs and released from the local
  // pointer afterwards, so self is not touched once the base has disposed of it.
  uArray* names = self->fnames;
  self->fnames = nullptr;
  Base()->Dispose(self);
  ReleaseNames(names);
}

spHandle* CopyUnit(spHandle* handle, CopyArgs* args) {
  auto* self = static_cast<auMaterial*>(handle);
  auto* copy = static_cast<auMaterial*>(Base()->Copy(self, args));
  // The base may return null or the unit itself; in both cases there is no new unit to reset, and
  // clearing the fields would damage the original.
  if (!copy || copy == self) return copy;
  // No geometry has taken the copy yet, so its count starts at zero whatever the original's is.
  copy->useCount = 0;
  copy->crop = FALSE;
  // The names belong to a read or write of the original; a list the copy
  // was given of its own goes.
  if (copy->fnames && copy->fnames.get() != self->fnames.get()) ReleaseNames(copy->fnames);
  copy->fnames = nullptr;
  return copy;
}

INT32 Read(frObject* object, ReadArgs* args) {
  auto* self = static_cast<auMaterial*>(object);
  ReleaseNames(self->fnames);
  self->fnames = nullptr;
  // A fresh, empty list is in place before the base reads the record, so names from an earlier
  // read cannot mix with the new ones. LoadTextures or MoveFilenamesToBlObj uses the list
  // afterwards.
  self->fnames = NewNames(PoolOf(self));
  Base()->Read(self, args);
  // The geometries that use the material count themselves as they take it,
  // and a pass of this session writes it: what the record held of either
  // belonged to the session that wrote it.
  self->useCount = 0;
  self->lastWrote = 0;
  // Maps are loaded here only when the reader asked for embedded blocks and one really follows.
  // Otherwise the names stay in fnames for a later LoadTextures or MoveFilenamesToBlObj.
  if ((args->flags & rfReadEmbeds) && NextIsEmbed(args->theFile))
    self->MatOps()->LoadTextures(self, args->theFile);
  return 0;
}

INT32 Write(frObject* object, WriteArgs* args) {
  auto* self = static_cast<auMaterial*>(object);
  const auMaterialMethods* ops = self->MatOps();
  // Brings the engine material's attributes up to date before any of the record is written.
  ops->CreateAttributes(self, FALSE);
  if (args->flags & wfEmbedFiles) {
    CHAR file[kPathSize];
    self->Ops()->GetFilename(self, file);
    {
      // A material that never had a file is recorded as "untitled" plus the item's extension, or
      // ".pic" without an item. The inner block ends the loan before the pictures are written.
      std::string untitled = "untitled";
      blObject* item = Item(self);
      untitled += item ? FrameBuilderAccess().MaterialExtension(item) : ".pic";
      LentFilename lent(self, file[0] ? file : untitled.c_str());
      Base()->Write(self, args);
    }
    return ops->WriteEmbedTextureList(self, args, FirstMap(self));
  }
  if (args->flags & wfCollectFiles) {
    blObject* item = Item(self);
    fiSys* files = FilesOf(self);
    CHAR name[kPathSize];
    CHAR collected[kPathSize];
    for (INT32 i = 0; i < ItemCount(item); ++i) {
      ItemName(item, i, name);
      // Entries without a name, and those for which no collected path can be made, keep the name
      // they have.
      if (!name[0] || !self->Ops()->CollectFile(self, args->theFile, "Materials", name, collected)) continue;
      // Copying is skipped when the file already lies at the collected place or cannot be found;
      // the name is changed to the collected one either way.
      if (!SamePath(files, name, collected) && Exists(files, name))
        files->Ops()->CopyFile(files, name, collected);
      // The first map's file is also the unit's own file name, so it goes through SetFilename; the
      // names of further maps live only in the builder item.
      if (i == 0)
        self->Ops()->SetFilename(self, collected);
      else
        FrameBuilderAccess().SetMaterialFile(item, i, collected);
    }
  }
  // The builder item's names are lent to fnames for the length of the base write, so that the
  // record can list them. The field is cleared on both ways out before the list is released;
  // otherwise Dispose or the next Read would release it a second time.
  uArray* names = ItemNames(self);
  ReleaseNames(self->fnames);
  self->fnames = names;
  exTRY {
    Base()->Write(self, args);
    exPopTry(FALSE);
  }
  exCATCH {
    self->fnames = nullptr;
    ReleaseNames(names);
    exRethrow();
    return 0;
  }
  exEND
  self->fnames = nullptr;
  ReleaseNames(names);
  return 0;
}

// Written into a tree file only with its pictures.
INT32 HWrite(frObject* object, WriteArgs* args) {
  if (!(args->flags & wfEmbedFiles)) return 0;
  return Base()->HWrite(object, args);
}

// Under a mesh, wing, particle or sprite unit the material becomes that
// unit's and leaves the tree.
void Bind(frObject* object) {
  // The geometry takes the material before the material is detached, and the base Bind runs in
  // every case, also when there is no parent.
  auto* self = static_cast<auMaterial*>(object);
  frObject* parent = self->Ops()->GetUpObj(self);
  if (parent &&
      (IsKindNamed(parent->GetClass(), "auPoly") || IsKindNamed(parent->GetClass(), "auWing") ||
       IsKindNamed(parent->GetClass(), "auParticle") || IsKindNamed(parent->GetClass(), "auSprite"))) {
    auto* geometry = static_cast<auGeometry*>(parent);
    if (auGeometry::IsGeometry(geometry)) geometry->GeoOps()->SetMaterial(geometry, self);
    self->Ops()->Detach(self, nullptr);
  }
  Base()->Bind(self);
}

// Stands for the state of the files on disk as the builder item knows it. LoadTextures stores it
// in modTime and Reload compares against it; without a builder item it is 0.
UINT32 GetCRC(frObject* object) {
  blObject* item = Item(static_cast<auMaterial*>(object));
  return item ? FrameBuilderAccess().MaterialCRC(item) : 0;
}

// Reason 3 goes to the geometry units that use the material, not to its own
// listeners.
void SendUpdate(frObject* object, INT32 reason, INT32 parm) {
  auto* self = static_cast<auMaterial*>(object);
  if (reason != frUpdChanged) {
    Base()->SendUpdate(self, reason, parm);
    return;
  }
  ForEachUser(self, [](auGeometry* g) { g->Ops()->SendUpdate(g, frUpdChanged, 0); });
}

void UIClearPart(frObject* object, INT32 type, INT32 part) {
  // With part -1 the whole material goes, and the geometries that use it are told to drop it
  // before the base clears it. With any other part one map is detached through the edit recorder,
  // whose last argument is FALSE for detaching and TRUE for attaching.
  auto* self = static_cast<auMaterial*>(object);
  if (type != kMaterialPartWhole) return;
  if (part == -1) {
    if (self->useCount > 0) self->MatOps()->RemoveMaterialReferences(self);
    Base()->UIClearPart(self, type, part);
    return;
  }
  rnTexMap* map = self->MatOps()->GetTexMap(self, part);
  if (part < 0 || !map) return;
  CHAR name[kPathSize];
  ItemName(Item(self), part, name);
  if (auto attach = FrameEditRecorder().AttachMap) attach(self, map, name, part, FALSE);
}

void Reload(auObject* unit) {
  auto* self = static_cast<auMaterial*>(unit);
  const UINT32 crc = self->Ops()->GetCRC(self);
  if (crc == self->modTime) return;
  // The new value is stored before the user is asked, so a refusal is remembered and the question
  // returns only when the files change again. The builder item gets the same value.
  self->modTime = crc;
  if (blObject* item = Item(self)) reinterpret_cast<frObject*>(item)->modTime = crc;
  if (self->IsDirty()) {
    CHAR name[kNameSize];
    self->Ops()->GetName(self, name);
    CHAR text[kNameSize + 128];
    std::snprintf(text, sizeof text, kReloadQuestion, name);
    if (Ask(text) != 1) return;
    // The changes are given up at this point, before the files are read; the old maps remain if
    // reading them then fails.
    self->Ops()->SetDirtyFlag(self, FALSE);
  }
  CHAR file[kPathSize];
  self->Ops()->GetFilename(self, file);
  uArray* names = ItemNames(self);
  rnTexMap* maps = nullptr;
  // The null stream keeps FindFile out of it, so no locate-file dialog can open: a listed picture
  // is looked for under its own name and then in the folder of the material's file. An error is
  // swallowed and leaves maps null, so the material keeps the maps it has.
  exTRY {
    maps = self->MatOps()->ReadTextureList(self, nullptr, PoolOf(self), &names, file, self->crop);
    exPopTry(FALSE);
  }
  exCATCH {
    maps = nullptr;
    exPopTry(FALSE);
  }
  exEND
  ReleaseNames(names);
  if (maps) self->MatOps()->SetTextureList(self, maps, TRUE);
}

UINT32 GetSize(auObject* unit) {
  auto* self = static_cast<auMaterial*>(unit);
  return Base()->GetSize(self) + static_cast<UINT32>(self->MatOps()->GetTotalSize(self));
}

// --- The material's own operations

void LoadTextures(auMaterial* self, trStruct* stream) {
  const auMaterialMethods* ops = self->MatOps();
  Pool* pool = PoolOf(self);
  // Embedded pictures win. Only when there are none, which a null chain tells, are the picture
  // files looked for.
  rnTexMap* maps = ops->ReadEmbedTextureList(self, pool, stream, self->crop);
  if (!maps) {
    CHAR file[kPathSize];
    CHAR found[kPathSize];
    self->Ops()->GetFilename(self, file);
    // When the material's file has moved, its pictures are expected to have moved with it: each
    // listed name keeps its file part and takes the new folder. With the file found in "D:\new",
    // "C:\old\b.ras" is looked for as "b.ras" in "D:\new".
    if (ops->FindFile(self, stream, file, found)) {
      self->Ops()->SetFilename(self, found);
      fiSys* files = FilesOf(self);
      CHAR folder[kPathSize];
      FolderOf(files, found, folder);
      CHAR name[kPathSize];
      CHAR moved[kPathSize];
      for (INT32 i = 0; files && i < NameCount(self->fnames); ++i) {
        GetNameAt(self->fnames, i, name);
        files->Ops()->JoinPath(files, moved, folder, FilePart(name));
        SetNameAt(self->fnames, i, moved);
      }
      Copy(file, found, kPathSize);
    }
    uArray* names = self->fnames;
    maps = ops->ReadTextureList(self, stream, pool, &names, file, self->crop);
    // Reading may have created the list or replaced it while adding names, so the pointer is
    // stored back.
    self->fnames = names;
  }
  ops->SetTextureList(self, maps, FALSE);
  // Records the present state of the files, so that the next Reload does not take the maps just
  // loaded for outdated ones.
  self->modTime = self->Ops()->GetCRC(self);
}

void LoadTextureList(auMaterial* self, trStruct* stream, uArray** names, const CHAR* file, BOOL crop) {
  // The list is the caller's: it is created here if missing, receives the names under which the
  // pictures were found, and is not released.
  if (!*names) *names = NewNames(PoolOf(self));
  rnTexMap* maps = self->MatOps()->ReadTextureList(self, stream, PoolOf(self), names, file, crop);
  self->MatOps()->SetTextureList(self, maps, FALSE);
}

INT32 WriteRef(auMaterial* self, WriteArgs* args) {
  trStruct* out = args->theFile;
  // lastWrote holds the parity of the writing pass in which the material was last written in full.
  // The first geometry to refer to it in a pass gets the whole record, and later ones in the same
  // pass get only a Material statement with its name.
  if (self->lastWrote == static_cast<INT32>(args->writeParity)) {
    CHAR name[kNameSize];
    self->Ops()->GetName(self, name);
    out->vtbl->WriteName(out, "Material");
    out->vtbl->WriteString(out, name);
    out->vtbl->EndStatement(out);
    return 0;
  }
  self->Ops()->WriteTagBegin(self, args);
  self->Ops()->Write(self, args);
  self->Ops()->WriteTagEnd(self, args);
  // Marked only after the record is complete, so an error on the way leaves the material to be
  // written in full at the next reference.
  self->lastWrote = static_cast<INT32>(args->writeParity);
  return 0;
}

// One "PICT" Embed block per map, in chain order: the map as a PICT picture.
INT32 WriteEmbedTextureList(auMaterial*, WriteArgs* args, rnTexMap* first) {
  trStruct* out = args->theFile;
  // Pictures are written straight to the file beneath the text writer, which only a text stream
  // has; any other stream gets no blocks.
  if (out->vtbl.get() != trText::Methods()) return 0;
  fiFile* stream = static_cast<trText*>(out)->GetStream();
  for (rnTexMap* map = first; map && stream; map = map->next) {
    // BeginEmbed fills in the block's position and EndEmbed needs the same value back, so the two
    // calls must stay paired around the picture data.
    INT32 position = 0;
    out->vtbl->BeginEmbed(out, "PICT", &position);
    map->Ops()->WriteTextureHandle(map, stream);
    out->vtbl->EndEmbed(out, position);
  }
  return 0;
}

// Every following Embed block is one map, chained in file order. An error
// releases the maps read before it.
rnTexMap* ReadEmbedTextureList(auMaterial*, Pool* pool, trStruct* stream, BOOL crop) {
  // Null here means "no embedded pictures", which LoadTextures takes as the sign to go on to the
  // files.
  if (!NextIsEmbed(stream) || stream->vtbl.get() != trText::Methods()) return nullptr;
  Scanner* scanner = static_cast<trText*>(stream)->scanner;
  return ReadChain([&](rnTexMap*& first, rnTexMap*& last) {
    while (scanner && NextIsEmbed(stream)) {
      const INT32 length = ReadEmbedHeader(stream);
      // The picture is read from a copy of the text, so the scanner does not move by itself. It is
      // set past the block by its recorded length: a block of 300 bytes starting at 1200 continues
      // at 1500, however much of it the picture reader used.
      const INT32 start = stream->vtbl->GetPosition(stream);
      rnTexMap* map = ReadEmbeddedMap(pool, scanner->text.get() + start, length, crop);
      stream->vtbl->SetPosition(stream, start + length);
      stream->vtbl->ReadBlockEnd2(stream);
      if (map) Chain(&first, &last, map);
    }
  });
}

void SetTextureList(auMaterial* self, rnTexMap* first, BOOL updateGeom) {
  Material* m = EngineOf(self);
  if (!m) return;
  // The material takes over the new chain and releases the old one, so pointers to earlier maps
  // are invalid afterwards. Passing the chain it already has is allowed and releases nothing. With
  // updateGeom the geometries that use the material are told as well.
  rnTexMap* old = m->texMapH;
  m->texMapH = first;
  if (old && old != first) ReleaseChain(old);
  self->Ops()->SendUpdate(self, frUpdDirtyChanged, 0);
  if (updateGeom) self->Ops()->SendUpdate(self, frUpdChanged, 0);
}

void SaveTexture(auMaterial* self, const CHAR* file, INT32 index) {
  rnTexMap* map = self->MatOps()->GetTexMap(self, index);
  if (!map || !file || !file[0]) {
    exTHROW(exErrInvalidParam);
    return;
  }
  // Must come before the write, because it may make the map's alpha opaque, and the file is to
  // hold that result.
  self->MatOps()->PromptJpegAlpha(self, file, FALSE, map);
  map->Ops()->WriteTextureFile(map, file);
  if (index == 0) self->Ops()->SetFilename(self, file);
  if (blObject* item = Item(self)) FrameBuilderAccess().SetMaterialFile(item, index, file);
  // The unit counts as saved only when this was its sole map; with several maps the others may
  // still hold unsaved changes.
  if (self->MatOps()->GetNumMaps(self) == 1) self->Ops()->SetDirtyFlag(self, FALSE);
}

void UISaveTexture(auMaterial* self, INT32 index) {
  CHAR path[kPathSize];
  if (index == 0)
    self->Ops()->GetFilename(self, path);
  else
    ItemName(Item(self), index, path);
  const auToolAccess& tool = ToolAccess();
  if (!tool.AskSaveFile || !tool.AskSaveFile("Save Texture As", kPictureType, path)) return;
  self->MatOps()->SaveTexture(self, path, index);
}

void SaveTextureList(auMaterial* self, uArray* names) {
  // The null folder means that the maps are written under the listed names as they stand.
  if (rnTexMap* first = FirstMap(self)) first->Ops()->WriteTextureList(first, nullptr, names);
  self->Ops()->SetDirtyFlag(self, FALSE);
}

void SaveTextureFolder(auMaterial* self, const CHAR* folder) {
  uArray* names = ItemNames(self);
  // An error is raised again before the file name and the dirty flag are touched, so a failed save
  // leaves the material marked as changed.
  exTRY {
    if (rnTexMap* first = FirstMap(self)) first->Ops()->WriteTextureList(first, folder, names);
    exPopTry(FALSE);
  }
  exCATCH {
    ReleaseNames(names);
    exRethrow();
    return;
  }
  exEND
  ReleaseNames(names);
  fiSys* files = FilesOf(self);
  CHAR file[kPathSize];
  self->Ops()->GetFilename(self, file);
  if (files && file[0]) {
    CHAR moved[kPathSize];
    files->Ops()->JoinPath(files, moved, folder, FilePart(file));
    self->Ops()->SetFilename(self, moved);
  }
  self->Ops()->SetDirtyFlag(self, FALSE);
}

void UISaveTextureList(auMaterial* self) {
  CHAR path[kPathSize];
  self->Ops()->GetFilename(self, path);
  const auToolAccess& tool = ToolAccess();
  if (!tool.AskSaveFile || !tool.AskSaveFile("Save Material As", kPictureType, path)) return;
  rnTexMap* first = FirstMap(self);
  if (!first) return;
  self->MatOps()->PromptJpegAlpha(self, path, TRUE, first);
  fiSys* files = FilesOf(self);
  uArray* names = nullptr;
  BOOL saved = FALSE;
  exTRY {
    CHAR name[kPathSize];
    Copy(name, path, kPathSize);
    const INT32 count = self->MatOps()->GetNumMaps(self);
    for (INT32 i = 0; i < count; ++i) {
      // The first map gets the chosen name and each later one the next number, so a chosen
      // "wall1.ras" is followed by "wall2.ras" for the second map.
      if (i > 0 && files) files->Ops()->IncrementNameNumber(files, name);
      AppendName(&names, PoolOf(self), name);
    }
    first->Ops()->WriteTextureList(first, nullptr, names);
    saved = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    saved = FALSE;
    exPopTry(FALSE);
  }
  exEND
  if (saved) {
    // The new names are taken over only when every map was written; after an error the material
    // still points at its former files.
    SetItemNames(self, names);
    self->Ops()->SetFilename(self, path);
  }
  ReleaseNames(names);
}

rnTexMap* GetTexMap(auMaterial* self, INT32 index) {
  Material* m = EngineOf(self);
  return m ? m->Ops()->GetNthMap(m, index) : nullptr;
}

// The map takes position index; the map it replaces is the caller's.
void SetTexMap(auMaterial* self, rnTexMap* map, INT32 index) {
  if (Material* m = EngineOf(self)) m->Ops()->SetNthMap(m, map, index);
}

rnTexMap* LoadTexture(auMaterial* self, const CHAR* file, BOOL crop) {
  // The picture is read before anything is changed, so a file that gives no map leaves the
  // material as it was. After that the new map replaces the whole chain, and the item is left with
  // this one name.
  rnTexMap* map = auMaterial::ReadTextureFile(PoolOf(self), file, crop);
  if (!map) return nullptr;
  self->MatOps()->SetTextureList(self, map, TRUE);
  if (blObject* item = Item(self)) {
    const frBuilderAccess& builder = FrameBuilderAccess();
    while (ItemCount(item) > 0) builder.RemoveMaterialFile(item, ItemCount(item) - 1);
    builder.SetMaterialFile(item, 0, file);
  }
  self->Ops()->SetFilename(self, file);
  return map;
}

rnTexMap* LoadScrapTexture(auMaterial* self, fiFile* stream) {
  rnTexMapClass* cls = rnTexMapClassDesc();
  rnTexMap* map = cls->Ops()->ReadStreamTexMap(cls, PoolOf(self), stream, FALSE);
  if (!map) return nullptr;
  self->MatOps()->SetTextureList(self, map, TRUE);
  // A picture from a stream has no file, so the item's names are all removed and none is put in
  // their place.
  if (blObject* item = Item(self)) {
    const frBuilderAccess& builder = FrameBuilderAccess();
    while (ItemCount(item) > 0) builder.RemoveMaterialFile(item, ItemCount(item) - 1);
  }
  return map;
}

void GetNthTextureShifts(auMaterial* self, INT32 index, INT32* h, INT32* v) {
  rnTexMap* map = self->MatOps()->GetTexMap(self, index);
  *h = map ? map->txHShift : 0;
  *v = map ? map->txVShift : 0;
}

// Bytes of pixel data of one map: rows of 1024 bytes and a height of 256 give 262144. A missing
// map counts as 0.
INT32 GetTextureSize(auMaterial* self, INT32 index) {
  rnTexMap* map = self->MatOps()->GetTexMap(self, index);
  return map ? map->txRowBytes * map->txHeight : 0;
}

INT32 GetTotalSize(auMaterial* self) {
  INT32 total = 0;
  for (rnTexMap* map = FirstMap(self); map; map = map->next) total += map->txRowBytes * map->txHeight;
  return total;
}

INT32 GetNumMaps(auMaterial* self) {
  Material* m = EngineOf(self);
  return m ? m->Ops()->GetNumMaps(m) : 0;
}

// Without a file name the map takes the unit's, numbered for a position
// above 0 and counted up until the builder item has no such name.
void AttachMap(auMaterial* self, rnTexMap* map, const CHAR* file, INT32 position) {
  Material* m = EngineOf(self);
  if (!m || !map) return;
  CHAR name[kPathSize];
  if (file && file[0]) {
    Copy(name, file, kPathSize);
  } else {
    self->Ops()->GetFilename(self, name);
    fiSys* files = FilesOf(self);
    if (files && name[0]) {
      // Position 0 keeps the plain file name. The search for a free name also ends when the number
      // can no longer be counted up, in which case a name already in use is accepted.
      if (position > 0) files->Ops()->AppendNameNumber(files, name, position);
      while (ItemHasName(self, name))
        if (files->Ops()->IncrementNameNumber(files, name) == 0) break;
    }
  }
  m->Ops()->AttachMap(m, map, position);
  // The name is inserted at the same position as the map, so that entry i of the item goes on
  // naming map i; DetachMap removes both in the same way.
  if (blObject* item = Item(self)) FrameBuilderAccess().InsertMaterialFile(item, position, name);
}

void DetachMap(auMaterial* self, rnTexMap** map, INT32 position) {
  *map = nullptr;
  Material* m = EngineOf(self);
  rnTexMap* taken = m ? m->Ops()->GetNthMap(m, position) : nullptr;
  if (!taken) return;
  // The engine call gets its own copy of the position to write to, so the builder item's entry is
  // removed at the position the caller asked for.
  INT32 at = position;
  m->Ops()->DetachMap(m, taken, &at);
  if (blObject* item = Item(self)) FrameBuilderAccess().RemoveMaterialFile(item, position);
  *map = taken;
}

// A blank map of 2^h by 2^v pixels of depth bytes, added at the end with
// undo. Shifts beyond the largest side, or a depth other than 1 to 4 bytes,
// raise 4.
rnTexMap* CreateMap(auMaterial* self, INT32 hShift, INT32 vShift, INT32 depth) {
  if (hShift < 0 || vShift < 0 || hShift > kMaxMapShift || vShift > kMaxMapShift || depth < 1 || depth > 4) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  CHAR name[kNameSize];
  self->Ops()->GetName(self, name);
  std::string file = std::string(name) + ".pic";
  // The file name is set first because the map is attached without one: AttachMap then derives its
  // name from the unit's, adding a number when the material already has maps.
  self->Ops()->SetFilename(self, file.c_str());
  // The depth is passed on in bits, so 4 bytes become 32. The largest shift, 14, gives a side of
  // 16384 pixels.
  rnTexMap* map = NewTexMap(PoolOf(self), 1 << hShift, 1 << vShift, depth * 8);
  if (!map) return nullptr;
  const INT32 position = self->MatOps()->GetNumMaps(self);
  // The map can only be attached through the recorder; without one it is released and the caller
  // gets null.
  if (auto attach = FrameEditRecorder().AttachMap) {
    attach(self, map, nullptr, position, TRUE);
  } else {
    map->vtbl->Release(map);
    return nullptr;
  }
  return map;
}

// name + suffix, the name cut so that the whole fits 63 characters.
std::string NameWithSuffix(const CHAR* name, const CHAR* suffix) {
  std::string base = name ? name : "";
  // With the suffix "Mat" 60 characters remain for the name, so the result fits a 64-character
  // buffer with its terminator. The suffix itself is never cut.
  const size_t room = static_cast<size_t>(kNameSize - 1) - std::strlen(suffix);
  if (base.size() > room) base.resize(room);
  return base + suffix;
}

void SetNameFromGeom(auMaterial* self, auGeometry* geometry) {
  CHAR name[kNameSize] = "";
  if (geometry) geometry->Ops()->GetName(geometry, name);
  self->Ops()->SetName(self, NameWithSuffix(name, "Mat").c_str());
}

BOOL CropTextures(auMaterial* self) {
  const auMaterialMethods* ops = self->MatOps();
  const INT32 count = ops->GetNumMaps(self);
  BOOL any = FALSE;
  // A first pass only looks, so the user is asked once for the whole material, and not at all when
  // every side is already a power of two. FALSE is returned only when the user declines.
  for (INT32 i = 0; i < count; ++i)
    if (rnTexMap* map = ops->GetTexMap(self, i); map && !SidesArePowersOfTwo(map)) any = TRUE;
  if (!any) return TRUE;
  CHAR file[kPathSize];
  self->Ops()->GetFilename(self, file);
  if (!auMaterial::CanCrop(file)) return FALSE;
  // Stays set after this call, so that a later Reload or LoadTextures crops the pictures it reads
  // as well.
  self->crop = TRUE;
  BOOL cropped = FALSE;
  {
    // All cropped maps form one undo step. The memo for a map is taken before its crop replaces
    // it, because the old picture is gone afterwards.
    frEditGroup group(frObject::EditHistoryOf(self));
    for (INT32 i = 0; i < count; ++i) {
      rnTexMap* map = ops->GetTexMap(self, i);
      if (!map || SidesArePowersOfTwo(map)) continue;
      if (auto memo = FrameEditRecorder().TexMapPaintMemo) memo(self, i);
      self->Ops()->SetDirtyFlag(self, TRUE);
      rnTexMap* crop = map->Ops()->CropMap(map);
      if (!crop || crop == map) continue;
      ops->SetTexMap(self, crop, i);
      // SetTexMap leaves the replaced map to its caller, so it is released here, after the
      // material has stopped using it.
      map->vtbl->Release(map);
      cropped = TRUE;
    }
  }
  if (cropped) self->Ops()->SendUpdate(self, frUpdDirtyChanged, 0);
  return TRUE;
}

// Steps over the blocks by their recorded length exactly as ReadEmbedTextureList does, but builds
// no maps.
void SkipEmbeds(auMaterial*, trStruct* stream) {
  while (NextIsEmbed(stream)) {
    const INT32 length = ReadEmbedHeader(stream);
    stream->vtbl->SetPosition(stream, stream->vtbl->GetPosition(stream) + length);
    stream->vtbl->ReadBlockEnd2(stream);
  }
}

void RemoveMaterialReferences(auMaterial* self) {
  ForEachUser(self, [](auGeometry* g) {
    g->Ops()->HandleMessage(g, kMsgSetMaterial, kMaterialPartWhole, -1, nullptr);
  });
}

void CreateAttributes(auMaterial* self, BOOL isLight) {
  if (Material* m = EngineOf(self)) Material::SyncAttrs(m, isLight);
}

INT32 GetNumAttrs(auMaterial* self) {
  Material* m = EngineOf(self);
  uArray* attrs = m ? m->attributes.get() : nullptr;
  return attrs ? attrs->numElems : 0;
}

void MoveFilenamesToBlObj(auMaterial* self) {
  // The field is cleared first, so the list has one owner while it is handed over. If there was no
  // list, the item loses all its names.
  uArray* names = self->fnames;
  self->fnames = nullptr;
  SetItemNames(self, names);
  ReleaseNames(names);
}

BOOL PromptJpegAlpha(auMaterial* self, const CHAR* file, BOOL whole, rnTexMap* map) {
  fiSys* files = FilesOf(self);
  const CHAR* dot = files && file ? files->Ops()->FindExtension(files, file) : nullptr;
  // Only the first letter after the dot is looked at, which covers both "jpg" and "jpeg" in either
  // case. Without a file system, a map or an extension there is nothing to ask.
  if (!map || !dot || (dot[1] != 'j' && dot[1] != 'J')) return TRUE;
  if (!(whole ? map->ListHasAlpha() : map->HasAlpha())) return TRUE;
  // Only a yes makes the alpha opaque, at 255, in the map itself and not just in the file. Without
  // a user interface the map is left alone.
  if (Ask(whole ? kJpegAlphaWhole : kJpegAlphaMap) != 1) return TRUE;
  if (whole)
    map->ListSetAlpha(255);
  else
    map->SetAlpha(255);
  return TRUE;
}

// Where a file named oldName lies now (see the header); the locate-file
// dialog when nothing is found: cancel raises 24, skip answers FALSE.
BOOL FindFile(auMaterial* self, trStruct* stream, const CHAR* oldName, CHAR* newName) {
  fiSys* files = FilesOf(self);
  CHAR tried[kPathSize] = "";
  newName[0] = 0;
  if (oldName && oldName[0]) {
    Copy(tried, oldName, kPathSize);
    // The places are tried from the most to the least likely: the same path relative to the file
    // being read, the collected "Materials" place, then the old path itself. If the scene was
    // written in "C:\proj" and is now read from "D:\work", "C:\proj\tex\a.ras" is first looked for
    // as "D:\work\tex\a.ras".
    if (stream && files) {
      CHAR now[kPathSize];
      CHAR then[kPathSize];
      StreamFolders(files, stream, now, then);
      CHAR relative[kPathSize];
      if (now[0] && then[0] && files->Ops()->MakeRelativePath(files, oldName, then, relative)) {
        CHAR moved[kPathSize];
        files->Ops()->JoinPath(files, moved, now, relative);
        if (Exists(files, moved)) {
          Copy(newName, moved, kPathSize);
          return TRUE;
        }
      }
      CHAR collected[kPathSize];
      if (self->Ops()->CollectFile(self, stream, "Materials", oldName, collected) &&
          Exists(files, collected)) {
        Copy(newName, collected, kPathSize);
        return TRUE;
      }
    }
    if (Exists(files, oldName)) {
      Copy(newName, oldName, kPathSize);
      return TRUE;
    }
  } else if (stream && files) {
    // A material without a file name is looked for under its own name with ".pic", in the folder
    // the stream is read from now.
    CHAR name[kNameSize];
    self->Ops()->GetName(self, name);
    CHAR now[kPathSize];
    CHAR then[kPathSize];
    StreamFolders(files, stream, now, then);
    files->Ops()->JoinPath(files, tried, now, NameWithSuffix(name, ".pic").c_str());
    if (Exists(files, tried)) {
      Copy(newName, tried, kPathSize);
      return TRUE;
    }
  }
  CHAR text[kPathSize + 32];
  std::snprintf(text, sizeof text, kCantFind, oldName ? oldName : tried);
  CHAR chosen[kPathSize];
  // The dialog starts from the last name tried and writes the user's choice over it. The chosen
  // path is passed on without testing that the file exists.
  Copy(chosen, tried, kPathSize);
  const INT32 answer = FrameBuilderAccess().LocateFile(text, kPictureType, chosen);
  if (answer == kLocateCancel) {
    exSetErrorMessage("");
    exTHROW(exErrCancelled);
    return FALSE;
  }
  if (answer == kLocateFound && chosen[0]) {
    Copy(newName, chosen, kPathSize);
    return TRUE;
  }
  return FALSE;
}

// The pictures of a name list, or the numbered sequence that starts at the
// material's file. An error releases the maps read so far.
rnTexMap* ReadTextureList(auMaterial* self, trStruct* stream, Pool* pool, uArray** names, const CHAR* file,
                          BOOL crop) {
  fiSys* files = FilesOf(self);
  spInstance* host = HostOf(self);
  return ReadChain([&](rnTexMap*& first, rnTexMap*& last) {
    if (NameCount(*names) > 0) {
      CHAR name[kPathSize];
      CHAR found[kPathSize];
      // The index advances only after a picture was read. A missing one is removed from the list,
      // which moves the next name into its place, so names and maps keep the same order and
      // number.
      for (INT32 i = 0; i < NameCount(*names);) {
        GetNameAt(*names, i, name);
        Copy(found, name, kPathSize);
        BOOL exists = FALSE;
        if (stream) {
          exists = self->MatOps()->FindFile(self, stream, name, found);
        } else {
          exists = Exists(files, name);
          if (!exists && files && file && file[0]) {
            CHAR folder[kPathSize];
            FolderOf(files, file, folder);
            files->Ops()->JoinPath(files, found, folder, FilePart(name));
            exists = Exists(files, found);
          }
        }
        if (exists) {
          rnTexMap* map = auMaterial::ReadTextureFile(pool, found, crop);
          // The place where the picture was found replaces the listed name, so the caller's list
          // ends up with paths that work.
          SetNameAt(*names, i, found);
          if (!map) break;
          Chain(&first, &last, map);
          ++i;
        } else if (NameCount(*names) == 1) {
          // A missing picture is dropped with a message while other names remain, but the last
          // remaining name raises an error. If all of three names are missing, two are dropped and
          // the third raises, so a list never quietly yields no maps.
          exSetErrorMessage(name);
          exTHROW(exErrFileNotFound);
          break;
        } else {
          OutputPrintf(host, kLoadFailed, name);
          (*names)->Ops()->RemoveElem(*names, i, nullptr);
        }
      }
    } else {
      CHAR picture[kPathSize];
      Copy(picture, file, kPathSize);
      // The search, and with it the dialog, is used only while a stream is being read; otherwise a
      // missing file raises the error below at once.
      if (!Exists(files, picture) && stream) {
        CHAR found[kPathSize];
        if (self->MatOps()->FindFile(self, stream, picture, found)) Copy(picture, found, kPathSize);
      }
      if (!Exists(files, picture)) {
        exSetErrorMessage(picture);
        exTHROW(exErrFileNotFound);
      } else {
        // Decided once, from the first picture: if it does not belong to a numbered sequence, the
        // loop ends after one map even if a file with the next number exists.
        const BOOL sequence = files->Ops()->NumberedNameExists(files, picture);
        // A number that wraps (or no longer fits) would give a name already
        // read: the sequence ends there, and after kMaxSequence pictures.
        std::vector<std::string> read;
        while (Exists(files, picture)) {
          rnTexMap* map = auMaterial::ReadTextureFile(pool, picture, crop);
          if (!map) break;
          // The name list grows together with the chain, so the caller learns which file each map
          // came from.
          AppendName(names, pool, picture);
          Chain(&first, &last, map);
          read.emplace_back(picture);
          if (!sequence || static_cast<INT32>(read.size()) >= kMaxSequence) break;
          if (files->Ops()->IncrementNameNumber(files, picture) == 0) break;
          BOOL repeated = FALSE;
          for (const std::string& earlier : read)
            if (SamePath(files, earlier.c_str(), picture)) repeated = TRUE;
          if (repeated) break;
        }
      }
    }
  });
}

}  // namespace material_unit

// ---------------------------------------------------------------------------
// Non-virtual and class operations

Material* auMaterial::GetMdMaterial() const {
  // The edited object is tested for its class before the cast, so a unit that edits nothing, or
  // something else, gives null; the operations above treat that as having no maps.
  spHandle* engine = itsMdObj;
  return engine && engine->IsA(MaterialClass()) ? static_cast<Material*>(engine) : nullptr;
}

blObject* auMaterial::GetBlMaterial() { return UnitOps()->GetBlObj(this); }

void auMaterial::GetTextureShifts(INT32* h, INT32* v) { MatOps()->GetNthTextureShifts(this, 0, h, v); }

rnTexMap* auMaterial::ReadTextureFile(Pool* pool, const CHAR* file, BOOL crop) {
  spInstance* host = HostOfPool(pool);
  // With crop the size is read from the file's header first, so the user can decline before the
  // picture is loaded. A refusal raises the cancelled error with the file's name. Without crop no
  // size is checked here.
  if (crop) {
    INT32 depth = 0;
    INT32 width = 0;
    INT32 height = 0;
    if (!GetPictureFileInfo(host, file, &depth, &width, &height)) {
      exSetErrorMessage(file);
      exTHROW(exErrFileMissing);
      return nullptr;
    }
    const BOOL even = width == (1 << TexSizeLog2(host, width)) && height == (1 << TexSizeLog2(host, height));
    if (!even && !CanCrop(file)) {
      exSetErrorMessage(file);
      exTHROW(exErrCancelled);
      return nullptr;
    }
  }
  rnTexMapClass* cls = rnTexMapClassDesc();
  return cls->Ops()->ReadPictureTexMap(cls, pool, file, crop);
}

// Any answer but a plain no allows cropping, including the missing answer when there is no user
// interface.
BOOL auMaterial::CanCrop(const CHAR* file) {
  CHAR text[material_unit::kPathSize + 96];
  std::snprintf(text, sizeof text, material_unit::kCropQuestion, file ? file : "");
  return material_unit::Ask(text) != 0;
}

void auMaterial::AddFiles(Pool* pool, auMaterial* material, INT32 position, const CHAR* list) {
  // The list is one block of strings: the folder, then each file name, then an empty string as the
  // end mark. "C:\tex", "a.ras", "b.ras", "" adds two files. A folder with no names after it adds
  // nothing.
  if (!list || !list[0]) return;
  INT32 at = position;
  const INT32 count = material ? material->MatOps()->GetNumMaps(material) : 0;
  // The position is brought into 0 to the number of maps, so a negative one inserts at the front
  // and one that is too large appends.
  if (at < 0) at = 0;
  if (at > count) at = count;
  spInstance* host = HostOfPool(pool);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files) return;
  const CHAR* folder = list;
  // The wait state shows while the files load; one undo group holds them.
  material_unit::WaitState wait(host);
  frEditGroup group(material ? frObject::EditHistoryOf(material) : nullptr);
  for (const CHAR* name = folder + std::strlen(folder) + 1; name[0]; name += std::strlen(name) + 1) {
    CHAR path[material_unit::kPathSize];
    files->Ops()->JoinPath(files, path, folder, name);
    AddFile(pool, material, &at, path);
  }
}

void auMaterial::AddFile(Pool* pool, auMaterial* material, INT32* position, const CHAR* file) {
  using namespace material_unit;
  spInstance* host = HostOfPool(pool);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!Exists(files, file)) return;
  rnTexMapClass* cls = rnTexMapClassDesc();
  rnTexMap* map = cls->Ops()->ReadPictureTexMap(cls, pool, file, FALSE);
  if (!map) return;
  const frEditRecorder& recorder = FrameEditRecorder();
  if (material) {
    frEditGroup group(frObject::EditHistoryOf(material));
    if (recorder.AttachMap)
      recorder.AttachMap(material, map, file, *position, TRUE);
    else
      map->vtbl->Release(map);
    // The caller's position moves on, so the files of one AddFiles call end up in the order of the
    // list instead of reversed.
    ++*position;
    return;
  }
  auObject* unit = nullptr;
  // Until the new unit takes the map, the map belongs to this function and must be released if the
  // unit cannot be made.
  exTRY {
    unit = auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, pool, nullptr);
    exPopTry(FALSE);
  }
  exCATCH {
    map->vtbl->Release(map);
    exRethrow();
    return;
  }
  exEND
  if (!unit) {
    map->vtbl->Release(map);
    return;
  }
  auto* made = static_cast<auMaterial*>(unit);
  // From here on the map is the material's. No update goes to geometries, since none can be using
  // a unit just made.
  made->MatOps()->SetTextureList(made, map, FALSE);
  std::string name = FilePart(file);
  // Only the last extension is cut: "brick.old.ras" names the material "brick.old". The name is
  // then limited to 63 characters and made unique.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  if (name.size() > static_cast<size_t>(kNameSize - 1)) name.resize(kNameSize - 1);
  made->Ops()->SetName(made, name.c_str());
  made->Ops()->ForceUniqueName(made);
  CHAR unique[kNameSize];
  made->Ops()->GetName(made, unique);
  // The file becomes the unit's file name only if the material could keep the file's name; when it
  // had to be renamed, only the builder item records the file.
  if (name == unique) made->Ops()->SetFilename(made, file);
  if (blObject* item = made->UnitOps()->AddBlObj(made)) FrameBuilderAccess().SetMaterialFile(item, 0, file);
  {
    frEditGroup group(frObject::EditHistoryOf(made));
    // Both places are null, so the unit is attached without a given parent or neighbour.
    attachInfo nowhere{nullptr, nullptr};
    made->Ops()->UIAttach(made, &nowhere);
  }
  made->Ops()->SendUpdate(made, kUpdAdded, 0);
}

auMaterial* auMaterial::UINewMaterial(Pool* pool, const CHAR* geometryName, INT32 hShift, INT32 vShift) {
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auMaterialClass()), nullptr, pool, nullptr);
  if (!unit) return nullptr;
  auto* made = static_cast<auMaterial*>(unit);
  made->Ops()->SetName(made, material_unit::NameWithSuffix(geometryName, "Mat").c_str());
  attachInfo nowhere{nullptr, nullptr};
  // Attached before the map is made, so that the map's own undoable attaching applies to a unit
  // already in place. The map has 4 bytes per pixel.
  made->Ops()->UIAttach(made, &nowhere);
  made->MatOps()->CreateMap(made, hShift, vShift, 4);
  return made;
}

const auMaterialMethods* auMaterial::Methods() {
  static const auMaterialMethods* table = [] {
    namespace mu = material_unit;
    auMaterialMethods t{};
    // Starts from auObject's operations, so every slot not assigned below keeps the base
    // behaviour; an operation added to the material takes effect only once it is assigned here.
    // The table is built on first use and shared by all materials.
    static_cast<auObjectMethods&>(t) = *auObject::Methods();
    t.Init = mu::Init;
    t.Dispose = mu::Dispose;
    t.Copy = mu::CopyUnit;
    t.Read = mu::Read;
    t.Write = mu::Write;
    t.HWrite = mu::HWrite;
    t.Bind = mu::Bind;
    t.GetCRC = mu::GetCRC;
    t.SendUpdate = mu::SendUpdate;
    t.UIClearPart = mu::UIClearPart;
    t.Reload = mu::Reload;
    t.GetSize = mu::GetSize;
    t.LoadTextures = mu::LoadTextures;
    t.LoadTextureList = mu::LoadTextureList;
    t.WriteRef = mu::WriteRef;
    t.WriteEmbedTextureList = mu::WriteEmbedTextureList;
    t.ReadEmbedTextureList = mu::ReadEmbedTextureList;
    t.SetTextureList = mu::SetTextureList;
    t.SaveTexture = mu::SaveTexture;
    t.UISaveTexture = mu::UISaveTexture;
    t.SaveTextureList = mu::SaveTextureList;
    t.SaveTextureFolder = mu::SaveTextureFolder;
    t.UISaveTextureList = mu::UISaveTextureList;
    t.GetTexMap = mu::GetTexMap;
    t.SetTexMap = mu::SetTexMap;
    t.LoadTexture = mu::LoadTexture;
    t.LoadScrapTexture = mu::LoadScrapTexture;
    t.GetNthTextureShifts = mu::GetNthTextureShifts;
    t.GetTextureSize = mu::GetTextureSize;
    t.GetTotalSize = mu::GetTotalSize;
    t.GetNumMaps = mu::GetNumMaps;
    t.AttachMap = mu::AttachMap;
    t.DetachMap = mu::DetachMap;
    t.CreateMap = mu::CreateMap;
    t.SetNameFromGeom = mu::SetNameFromGeom;
    t.CropTextures = mu::CropTextures;
    t.SkipEmbeds = mu::SkipEmbeds;
    t.RemoveMaterialReferences = mu::RemoveMaterialReferences;
    t.CreateAttributes = mu::CreateAttributes;
    t.GetNumAttrs = mu::GetNumAttrs;
    t.MoveFilenamesToBlObj = mu::MoveFilenamesToBlObj;
    t.PromptJpegAlpha = mu::PromptJpegAlpha;
    t.FindFile = mu::FindFile;
    t.ReadTextureList = mu::ReadTextureList;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* auMaterialClass() {
  // The last argument is the size of a unit and must follow the struct, which sizeof ensures.
  static spClass* cls =
      auClass::Create(auMaterial::Methods(), "auMaterial", "auObject", "Material", sizeof(auMaterial));
  return cls;
}

auMaterial* auMaterialOf(spHandle* engine) {
  // The object is asked for its unit only after it is known to have object operations, because the
  // cast to Object would be invalid otherwise. A unit of another class gives null.
  if (!engine || !HasObjectOperations(engine)) return nullptr;
  auto* unit = static_cast<frObject*>(static_cast<Object*>(engine)->GetAuObj());
  return unit && IsKindNamed(unit->GetClass(), "auMaterial") ? static_cast<auMaterial*>(unit) : nullptr;
}
