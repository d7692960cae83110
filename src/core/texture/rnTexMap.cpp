// rnTexMap: making maps (blank, palette, from picture files and streams),
// writing them as pictures, the chain operations, copying, releasing and
// loading, cropping to powers of two, the texel lookup and the alpha tests;
// the operation table of the class and its variable-size descriptor.
#include "core/texture/rnTexMap.h"

#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringApp.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/picture/Picture.h"
#include "core/picture/TexCodec.h"
#include "core/prefs/DigiPrefs.h"
#include "platform/LowMemory.h"

namespace {

// The block of a map: the header, rowBytes × height pixel bytes and the
// palette. FALSE (after raising 4) when a side is outside 1..32767, the
// row pitch exceeds 32764 bytes or the block exceeds the largest the
// memory manager gives: the sides and the pitch are 16-bit fields, and a
// wrapped value would describe fewer bytes than the block holds.
bool TexMapBlockBytes(INT32 width, INT32 height, INT32 bits, INT32 paletteBytes, INT32* rowBytes,
                      UINT32* size) {
  if (width < 1 || width > kTexMaxSide || height < 1 || height > kTexMaxSide || bits < 1 || bits > 32) {
    exTHROW(exErrInvalidParam);
    return false;
  }
  const int64_t row = ((static_cast<int64_t>(width) * bits + 7) / 8 + 3) & ~int64_t{3};
  const int64_t total = row * height + paletteBytes + kTexMapHeaderSize;
  if (row > kTexMaxRowBytes || total > mmMaxBlockSize) {
    exTHROW(exErrInvalidParam);
    return false;
  }
  *rowBytes = static_cast<INT32>(row);
  *size = static_cast<UINT32>(total);
  return true;
}

// A new map block with its header filled; the data bytes as allocated.
rnTexMap* TexMapAllocate(rnTexMapClass* cls, Pool* pool, INT32 width, INT32 height, INT32 bits,
                         INT32 rowBytes, UINT32 size) {
  void* data;
  {
    PoolHold hold(pool);  // making room must not release the pool being allocated in
    data = pool->vtbl->Alloc(pool, size, LowWord(cls));
  }
  if (!data) return nullptr;
  std::memset(data, 0, kTexMapHeaderSize);
  mmMarkObject(data);
  auto* map = static_cast<rnTexMap*>(data);
  map->vtbl = static_cast<const spHandleMethods*>(cls->MethodTable());
  map->txType = txRGB;
  spInstance* host = HostOfPool(pool);
  map->txHShift = static_cast<INT8>(TexSizeLog2(host, width));
  map->txVShift = static_cast<INT8>(TexSizeLog2(host, height));
  map->txWidth = static_cast<INT16>(width);
  map->txHeight = static_cast<INT16>(height);
  map->txDepth = static_cast<INT8>(bits);
  map->txRowBytes = static_cast<INT16>(rowBytes);
  return map;
}

// The keywords a picture's comment carries, in the order in which the
// writer lets a later flag win and the reader tests them.
struct TexFlagKeyword {
  UINT8 flag;
  const CHAR* keyword;
};
constexpr TexFlagKeyword kTexFlagKeywords[] = {
    {txHasGreyScale, "txHasGreyScale"},  //
    {txHasShadeMap, "txHasShadeMap"},    //
    {txHasAlphaTint, "txHasAlphaTint"},  //
    {txHasAlphaComp, "txHasAlphaComp"},  //
    {txHasBump, "txHasBump"},            //
};

UINT8 TexFlagsFromComment(const CHAR* comment) {
  for (const TexFlagKeyword& k : kTexFlagKeywords)
    if (std::strcmp(comment, k.keyword) == 0) return k.flag;
  return 0;
}

// Flags from the first characters of a file's name part, compared with
// case; the first prefix that matches decides.
UINT8 TexFlagsFromFileName(spInstance* host, const CHAR* path) {
  struct Prefix {
    const CHAR* text;
    UINT8 flag;
  };
  static constexpr Prefix kPrefixes[] = {
      {"AlphaComp", txHasAlphaComp}, {"AlphaTint", txHasAlphaTint}, {"GreyScale", txHasGreyScale},
      {"ShadeMap", txHasShadeMap},   {"Alpha", txHasAlphaTint},     {"Bump", txHasBump},
  };
  FILENAME folder = {};
  FILENAME name = {};
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (files)
    files->Ops()->SplitPath(files, path, folder, name);
  else
    std::strncpy(name, path, fiMaxPath);
  for (const Prefix& p : kPrefixes)
    if (std::strncmp(name, p.text, std::strlen(p.text)) == 0) return p.flag;
  return 0;
}

// The comment written with a picture: the keyword of the last content flag
// of the keyword order that the map has; empty for none.
const CHAR* TexCommentOf(const rnTexMap* map) {
  const CHAR* comment = "";
  for (const TexFlagKeyword& k : kTexFlagKeywords)
    if (map->Flags() & k.flag) comment = k.keyword;
  return comment;
}

// The authoring application's render panes drop their binding of a map
// whose last reference goes. Its 3D views come with the application's
// window subsystem; until then no pane holds a binding to drop.
void TexMapUnbindFromViews(rnTexMap*) {}

// Whether an authoring host lets BMP texture files keep 32 bits.
BOOL TexExportAlpha(spInstance* host) {
  DigiPrefs* prefs = DigiPrefs::Of(host);
  return prefs && prefs->exportAlpha;
}

// A map of 32-bit pixels: what the writers, the lookup and the alpha tests
// read as pixel rows.
bool TexIsRgb32(const rnTexMap* map) { return map->txType == txRGB && map->txDepth == 32; }

// Whether a map block read from a pool image describes its block: the
// palette and rows lie inside it, the pitch holds a row, the shifts and the
// depth fit the type, and an alpha plane is a block of exactly width ×
// height bytes. A device map never comes from a file.
bool TexMapHeaderFits(rnTexMap* map) {
  const int64_t block = BlockHeader(map)->size;
  if (block < kTexMapHeaderSize) return false;
  const int64_t data = block - kTexMapHeaderSize;
  const INT32 width = map->txWidth;
  const INT32 height = map->txHeight;
  const INT32 depth = map->txDepth;
  if (width < 1 || height < 1 || map->txRowBytes < 0 || (map->txRowBytes & 3) != 0) return false;
  if (map->txHShift < 0 || map->txHShift > 15 || map->txVShift < 0 || map->txVShift > 15) return false;
  const int64_t rowBytes = map->txRowBytes;
  const int64_t rows = rowBytes * height;
  const auto rowNeeds = [&](INT32 bits) { return (static_cast<int64_t>(width) * bits + 7) / 8; };
  switch (map->txType) {
    case txRGB:
      if ((depth != 16 && depth != 32) || rowBytes < rowNeeds(depth) || rows > data) return false;
      break;
    case txPalette:
      if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) || rowBytes < rowNeeds(depth)) return false;
      if (depth < 8 && map->txColors > (1 << depth)) return false;
      if (2 * static_cast<int64_t>(map->PaletteCount()) + rows > data) return false;
      break;
    case txGrayscale:
      if (depth != 8 || rowBytes < rowNeeds(8) || rows > data) return false;
      break;
    case txJPEG:
      if (depth != 5 && depth != 8) return false;
      break;
    case txWAVE:
      if (depth != 4) return false;
      break;
    default:
      return false;
  }
  if (map->txAlphaRef) {
    const mmBlockHeader* plane = BlockHeader(map->txAlphaRef.get());
    if (plane->refCount == 0 || (plane->flags & mmfObject) ||
        static_cast<int64_t>(plane->size) != static_cast<int64_t>(width) * height)
      return false;
  }
  return true;
}

}  // namespace

// rnTexMapClass

rnTexMap* rnTexMapClass::NewTexMap(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height, INT32 bits) {
  INT32 rowBytes;
  UINT32 size;
  if (!TexMapBlockBytes(width, height, bits, 0, &rowBytes, &size)) return nullptr;
  rnTexMap* map = TexMapAllocate(self, pool, width, height, bits, rowBytes, size);
  if (!map) return nullptr;
  if (bits == 16 || bits == 32) std::memset(map->Data(), 0xFF, size - kTexMapHeaderSize);
  return map;
}

rnTexMap* NewTexMapToWrite(Pool* pool, INT32 width, INT32 height, INT32 bits) {
  INT32 rowBytes;
  UINT32 size;
  if (!TexMapBlockBytes(width, height, bits, 0, &rowBytes, &size)) return nullptr;
  const mmUnclearedBlock uncleared(size);
  return TexMapAllocate(rnTexMapClassDesc(), pool, width, height, bits, rowBytes, size);
}

rnTexMap* rnTexMapClass::NewIndexedTexMap(rnTexMapClass* self, Pool* pool, INT32 width, INT32 height,
                                          INT32 colors) {
  if (colors < 0 || colors > 256) {
    exTHROW(exErrInvalidParam);
    return nullptr;
  }
  const INT32 depth = colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8;
  INT32 rowBytes;
  UINT32 size;
  if (!TexMapBlockBytes(width, height, depth, 2 * colors, &rowBytes, &size)) return nullptr;
  rnTexMap* map = TexMapAllocate(self, pool, width, height, depth, rowBytes, size);
  if (!map) return nullptr;
  map->txType = txPalette;
  map->txColors = static_cast<UINT8>(colors);  // 256 is kept as 0 (PaletteCount)
  return map;
}

rnTexMap* rnTexMapClass::ReadPictureTexMap(rnTexMapClass* self, Pool* pool, const CHAR* fileName, BOOL crop) {
  spInstance* host = HostOfPool(pool);
  INT32 depth = 0;
  INT32 width = 0;
  INT32 height = 0;
  // A map of 32 bits holds sides up to 8191 pixels (row bytes ≤ 32764):
  // a larger picture is as unreadable as a broken one.
  if (!GetPictureFileInfo(host, fileName, &depth, &width, &height) || width < 1 || height < 1 ||
      width > kTexMaxRowBytes / 4 || height > kTexMaxSide) {
    exSetErrorMessage(fileName);
    exTHROW(exErrFileMissing);
    return nullptr;
  }
  if (crop) {
    width = 1 << TexSizeLog2(host, width);
    height = 1 << TexSizeLog2(host, height);
  }
  rnTexMap* map = self->Ops()->NewTexMap(self, pool, width, height, 32);
  if (!map) return nullptr;
  CHAR comment[kPictCommentBytes] = {};
  if (!ReadPictureFile(host, fileName, map->Data(), width, height, map->txRowBytes, comment)) {
    map->vtbl->Release(map);
    exSetErrorMessage(fileName);
    exTHROW(exErrFileMissing);
    return nullptr;
  }
  comment[kPictCommentBytes - 1] = 0;
  UINT8 flags = TexFlagsFromComment(comment);
  if (!flags) flags = TexFlagsFromFileName(host, fileName);
  map->SetFlags(flags);
  return map;
}

rnTexMap* rnTexMapClass::ReadStreamTexMap(rnTexMapClass* self, Pool* pool, fiFile* stream, BOOL crop) {
  spInstance* host = HostOfPool(pool);
  const INT32 start = stream->vtbl->Tell(stream);
  INT32 depth = 0;
  INT32 width = 0;
  INT32 height = 0;
  bool pict = ReadPictInfo(stream, &depth, &width, &height) != FALSE;
  if (!pict) {
    stream->vtbl->Seek(stream, start);
    if (!ReadBmpInfo(stream, &depth, &width, &height)) return nullptr;
  }
  stream->vtbl->Seek(stream, start);
  // Sides a 32-bit map cannot hold make the picture unreadable.
  if (width < 1 || height < 1 || width > kTexMaxRowBytes / 4 || height > kTexMaxSide) return nullptr;
  if (crop) {
    width = 1 << TexSizeLog2(host, width);
    height = 1 << TexSizeLog2(host, height);
  }
  rnTexMap* map = self->Ops()->NewTexMap(self, pool, width, height, 32);
  if (!map) return nullptr;
  CHAR comment[kPictCommentBytes] = {};
  const BOOL read = pict ? ReadPictPixels(stream, map->Data(), width, height, map->txRowBytes, comment)
                         : ReadBmpPixels(stream, map->Data(), nullptr, width, height, map->txRowBytes);
  if (!read) {
    map->vtbl->Release(map);
    return nullptr;
  }
  comment[kPictCommentBytes - 1] = 0;
  if (pict) map->SetFlags(TexFlagsFromComment(comment));
  return map;
}

const rnTexMapClassMethods* rnTexMapClass::Methods() {
  static const rnTexMapClassMethods* table = [] {
    rnTexMapClassMethods t{};
    static_cast<spClassMethods&>(t) = *spClass::Methods();
    t.NewTexMap = NewTexMap;
    t.NewIndexedTexMap = NewIndexedTexMap;
    t.ReadPictureTexMap = ReadPictureTexMap;
    t.ReadStreamTexMap = ReadStreamTexMap;
    return MakeStaticTable(t);
  }();
  return table;
}

rnTexMapClass* rnTexMapClassDesc() {
  static rnTexMapClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227BD, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<rnTexMapClass*>(platform::StaticAlloc(sizeof(rnTexMapClass), 4));
    spClass::ConstructVariable(self, rnTexMapClass::Methods(), NewMethodVariable(rnTexMap::Methods()),
                               "rnTexMap", "spHandle", sizeof(rnTexMap), &kGuid);
    return self;
  }();
  return cls;
}

BOOL LiveTexMap(Pool* pool, const void* map) {
  mmHeap* heap = pool ? pool->heap.get() : nullptr;
  if (!map || !heap || !InHeapSegments(map)) return FALSE;
  const mmBlockHeader* h = FindLiveBlock(heap, map);
  if (!h || !(h->flags & mmfObject) || h->refCount == 0 || h->size < sizeof(rnTexMap)) return FALSE;
  // An object block's tag is its class descriptor, unless it was replaced.
  if (h->flags & mmfTagReplaced)
    return static_cast<const rnTexMap*>(map)->vtbl.get() == rnTexMap::Methods() ? TRUE : FALSE;
  const auto* cls = reinterpret_cast<const spClass*>(static_cast<uintptr_t>(h->tag));
  if (cls == rnTexMapClassDesc()) return TRUE;
  return cls && cls->className && std::strcmp(cls->className, "rnTexMap") == 0 ? TRUE : FALSE;
}

// rnTexMap: spHandle's operations replaced

// Each map that holds an alpha plane holds a reference to it (copies and
// conversions share a plane by adding one), given back with the map's last.
UINT32 rnTexMap::Release(spHandle* self) {
  auto* map = static_cast<rnTexMap*>(self);
  if (BlockHeader(self)->refCount == 1) {
    if (GetAuthoringApp()) TexMapUnbindFromViews(map);
    map->ReleaseDevice();
    if (void* plane = map->txAlphaRef.get()) {
      map->txAlphaRef = nullptr;
      Pool* owner = PoolOf(plane);
      owner->vtbl->ReleaseBlock(owner, plane);
    }
  }
  return spHandle::Release(self);
}

// The copy is of this map alone; the chain is restored on every path. The
// copy is bound to no render device, and holds its own reference to an
// alpha plane it shares with the source, so that neither map's release of
// the plane leaves the other pointing at a freed block.
spHandle* rnTexMap::Copy(spHandle* self, CopyArgs* args) {
  auto* map = static_cast<rnTexMap*>(self);
  rnTexMap* next = map->next;
  map->next = nullptr;
  spHandle* copy = nullptr;
  exTRY {
    copy = spHandle::Copy(self, args);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  map->next = next;
  exPopTry(FALSE);
  if (!copy) return nullptr;
  auto* c = static_cast<rnTexMap*>(copy);
  c->txRef = nullptr;
  if (void* plane = c->txAlphaRef.get()) {
    Pool* owner = PoolOf(plane);
    owner->vtbl->AddRefBlock(owner, plane);
  }
  return copy;
}

void rnTexMap::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  auto* map = static_cast<rnTexMap*>(self);
  // The header is checked before any word changes; the plane's size once
  // the chain has bound it.
  const ptr32<UINT8> plane = map->txAlphaRef;
  map->txAlphaRef = nullptr;
  const bool fits = TexMapHeaderFits(map);
  map->txAlphaRef = plane;
  if (!fits) {
    exTHROW(exErrFileCorrupt);
    return;
  }
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  map->txRef = nullptr;
  if (!TexMapHeaderFits(map)) exTHROW(exErrFileCorrupt);
}

// Chains

rnTexMap* rnTexMap::CopyTextureList(rnTexMap* self, CopyArgs* args) {
  rnTexMap* first = nullptr;
  rnTexMap* last = nullptr;
  exTRY {
    for (rnTexMap* m = self; m; m = m->next) {
      auto* copy = static_cast<rnTexMap*>(m->vtbl->Copy(m, args));
      if (!copy) continue;
      if (last)
        last->next = copy;
      else
        first = copy;
      last = copy;
    }
    exPopTry(FALSE);
  }
  exCATCH {
    if (first) first->Ops()->DisposeTextureList(first);
    exRethrow();
    return nullptr;
  }
  exEND
  return first;
}

INT32 rnTexMap::GetNumMaps(rnTexMap* self) {
  INT32 n = 0;
  for (rnTexMap* m = self; m; m = m->next) ++n;
  return n;
}

rnTexMap* rnTexMap::GetNthMap(rnTexMap* self, INT32 n) {
  if (n < 0) return nullptr;
  rnTexMap* m = self;
  for (; m && n > 0; --n) m = m->next;
  return m;
}

// The replaced map is not released: the caller owns it.
rnTexMap* rnTexMap::SetNthMap(rnTexMap* self, rnTexMap* map, INT32 n) {
  rnTexMap* old = GetNthMap(self, n);
  if (!old) return self;
  InsertAfter(map, old);
  return DetachMap(self, old, nullptr);
}

// A map that another holder keeps stays after its release; when the map
// after it goes, the one that stays no longer names it (a list shared whole
// stays whole). Before, a map that stayed (a reference count from a file)
// kept naming the freed map after it.
void rnTexMap::DisposeTextureList(rnTexMap* self) {
  rnTexMap* stayed = nullptr;  // the map before m, when it stayed
  for (rnTexMap* m = self; m;) {
    rnTexMap* next = m->next;
    const bool stays = BlockHeader(m)->refCount > 1;
    m->vtbl->Release(m);
    if (stayed && !stays) stayed->next = nullptr;
    stayed = stays ? m : nullptr;
    m = next;
  }
}

void rnTexMap::AddRefTextureList(rnTexMap* self) {
  for (rnTexMap* m = self; m; m = m->next) m->vtbl->AddRef(m);
}

void rnTexMap::InsertAfter(rnTexMap* self, rnTexMap* map) {
  self->next = map->next;
  map->next = self;
}

rnTexMap* rnTexMap::DetachMap(rnTexMap* self, rnTexMap* map, INT32* n) {
  INT32 count = 0;
  rnTexMap* prev = nullptr;
  rnTexMap* m = self;
  for (; m && m != map; m = m->next) {
    prev = m;
    ++count;
  }
  if (n) *n = count;
  if (!m) return self;
  rnTexMap* head = self;
  if (prev)
    prev->next = m->next;
  else
    head = m->next;
  m->next = nullptr;
  return head;
}

rnTexMap* rnTexMap::AttachMap(rnTexMap* self, rnTexMap* map, INT32 n) {
  if (n == 0) {
    map->next = self;
    return map;
  }
  if (n < 0) return self;
  rnTexMap* prev = GetNthMap(self, n - 1);
  if (!prev) {
    exTHROW(exErrInvalidParam);
    return self;
  }
  InsertAfter(map, prev);
  return self;
}

void rnTexMap::AppendMap(rnTexMap* self, rnTexMap* map) {
  rnTexMap* last = self;
  while (last->next) last = last->next;
  last->next = map;
}

// Writing pictures: only 32-bit maps are written.

void rnTexMap::WriteTextureHandle(rnTexMap* self, fiFile* stream) {
  if (!TexIsRgb32(self)) return;
  if (!WritePict(stream, 32, 32, self->Data(), nullptr, self->txWidth, self->txHeight, self->txRowBytes,
                 TexCommentOf(self)))
    stream->vtbl->RaiseError(stream, exErrFileMissing);
}

void rnTexMap::WriteTextureFile(rnTexMap* self, const CHAR* name) {
  if (!TexIsRgb32(self)) return;
  spInstance* host = self->vtbl->GetSpInstance(self);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  INT32 bits = 32;
  // The extension is what follows the last dot.
  const CHAR* dot = files ? files->Ops()->FindExtension(files, name) : nullptr;
  if (dot && (dot[1] == 'b' || dot[1] == 'B') && !TexExportAlpha(host)) bits = 24;
  if (!WritePictureFile(host, name, 32, bits, self->Data(), self->txWidth, self->txHeight, self->txRowBytes,
                        TexCommentOf(self))) {
    exSetErrorMessage(name);
    exTHROW(files && files->Ops()->IsReadOnly(files, name) ? exErrReadOnlyFile : exErrOpenFailed);
  }
}

void rnTexMap::WriteTextureList(rnTexMap* self, const CHAR* path, uArray* names) {
  if (!names || names->numElems <= 0 || names->elemSize < static_cast<INT16>(sizeof(strHandle))) return;
  Pool* pool = PoolOf(names);
  spInstance* host = HostOfPool(pool);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  rnTexMap* m = self;
  for (INT32 i = 0; m && i < names->numElems; ++i, m = m->next) {
    auto* handle = static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i));
    StrTable* strings = pool->root0;
    if (!strings) return;
    FILENAME name = {};
    strings->Ops()->Get(strings, *handle, name, sizeof(name));
    if (path && path[0] && files) {
      FILENAME folder = {};
      FILENAME part = {};
      FILENAME joined = {};
      files->Ops()->SplitPath(files, name, folder, part);
      files->Ops()->JoinPath(files, joined, path, part);
      std::memcpy(name, joined, sizeof(name));
      strHandle added = 0;
      strings->Ops()->Add(strings, name, &added);
      // Adding may move the table and the array may not; the entry is
      // found again by its index.
      *static_cast<strHandle*>(names->Ops()->GetElemPtr(names, i)) = added;
    }
    m->Ops()->WriteTextureFile(m, name);
  }
}

// The texel lookup: s and t are 16-bit fixed point, 0..65535 spanning the
// map; the map is read as rows of 2^txHShift pixels.
INT32 rnTexMap::GetMapListPixel(rnTexMap* self, INT32 mapNumber, INT32 s, INT32 t) {
  rnTexMap* m = GetNthMap(self, mapNumber);
  if (!m || !TexIsRgb32(m)) return 0;
  if (static_cast<UINT32>(s) >= 65536u || static_cast<UINT32>(t) >= 65536u) return 0;
  const INT32 h = m->txHShift;
  const INT32 v = m->txVShift;
  if (h < 0 || h > 15 || v < 0 || v > 15) return 0;
  const UINT32 index = ((static_cast<UINT32>(t) >> (16 - v)) << h) + (static_cast<UINT32>(s) >> (16 - h));
  // The lookup reads inside the map's pixels only: a map whose shifts
  // describe more pixels than its block holds answers 0 beyond them.
  const UINT32 pixelBytes = BlockHeader(m)->size - kTexMapHeaderSize;
  if (static_cast<uint64_t>(index) * 4 + 4 > pixelBytes) return 0;
  INT32 pixel;
  std::memcpy(&pixel, m->Data() + index * 4, 4);
  return pixel;
}

// Only pixel rows are cropped: a map of another type (a palette, a grey
// map, a compressed stream) answers itself unchanged.
rnTexMap* rnTexMap::CropMap(rnTexMap* self) {
  const INT32 w = 1 << self->txHShift;
  const INT32 h = 1 << self->txVShift;
  if ((self->txWidth == w && self->txHeight == h) || self->txType != txRGB) return self;
  auto* cls = static_cast<rnTexMapClass*>(self->GetClass());
  rnTexMap* crop = cls->Ops()->NewTexMap(cls, PoolOf(self), w, h, self->txDepth);
  if (!crop) return nullptr;
  // Copied from the start of each source row; a row that is longer than
  // the source's keeps the bytes NewTexMap gave it.
  const INT32 rowBytes = crop->txRowBytes < self->txRowBytes ? crop->txRowBytes : self->txRowBytes;
  const INT32 rows = h < self->txHeight ? h : self->txHeight;
  for (INT32 y = 0; y < rows; ++y)
    std::memcpy(crop->Data() + y * crop->txRowBytes, self->Data() + y * self->txRowBytes, rowBytes);
  crop->SetFlags(0);
  return crop;
}

// Alpha tests

BOOL rnTexMap::HasAlpha() {
  if (!TexIsRgb32(this)) return FALSE;
  const UINT8* row = Data();
  const UINT8 first = row[3];
  if (first != 0 && first != 255) return TRUE;
  for (INT32 y = 0; y < txHeight; ++y, row += txRowBytes)
    for (INT32 x = 0; x < txWidth; ++x)
      if (row[x * 4 + 3] != first) return TRUE;
  return FALSE;
}

BOOL rnTexMap::ListHasAlpha() {
  for (rnTexMap* m = this; m; m = m->next)
    if (m->HasAlpha()) return TRUE;
  return FALSE;
}

void rnTexMap::SetAlpha(UINT8 alpha) {
  if (!TexIsRgb32(this)) return;
  UINT8* row = Data();
  for (INT32 y = 0; y < txHeight; ++y, row += txRowBytes)
    for (INT32 x = 0; x < txWidth; ++x) row[x * 4 + 3] = alpha;
}

void rnTexMap::ListSetAlpha(UINT8 alpha) {
  for (rnTexMap* m = this; m; m = m->next) m->SetAlpha(alpha);
}

// The table

const rnTexMapMethods* rnTexMap::Methods() {
  static const rnTexMapMethods* table = [] {
    rnTexMapMethods t{};
    static_cast<spHandleMethods&>(t) = *spHandle::Methods();
    t.Release = Release;
    t.Copy = Copy;
    t.Unload = Unload;
    t.Load = Load;
    t.CopyTextureList = CopyTextureList;
    t.GetNumMaps = GetNumMaps;
    t.GetNthMap = GetNthMap;
    t.SetNthMap = SetNthMap;
    t.DisposeTextureList = DisposeTextureList;
    t.AddRefTextureList = AddRefTextureList;
    t.InsertAfter = InsertAfter;
    t.DetachMap = DetachMap;
    t.AttachMap = AttachMap;
    t.AppendMap = AppendMap;
    t.WriteTextureHandle = WriteTextureHandle;
    t.WriteTextureList = WriteTextureList;
    t.GetMapListPixel = GetMapListPixel;
    t.CropMap = CropMap;
    t.StretchBlt = StretchBlt;
    t.ConvertTextureList = ConvertTextureList;
    t.ConvertMap = ConvertMap;
    t.DecompressTextureList = DecompressTextureList;
    t.WriteTextureFile = WriteTextureFile;
    t.StretchAlpha = StretchAlpha;
    t.DoPixelOp = DoPixelOp;
    t.CreateDevice = CreateDevice;
    t.ForeColor = ForeColor;
    t.BackColor = BackColor;
    t.GetPos = GetPos;
    t.MoveTo = MoveTo;
    t.DrawMode = DrawMode;
    t.TextString = TextString;
    t.TextOut = TextOut;
    t.TextWidth = TextWidth;
    t.TextMetrics = TextMetrics;
    t.TextFont = TextFont;
    t.TextFontByName = TextFontByName;
    t.TextLimit = TextLimit;
    t.LineTo = LineTo;
    t.FrameRect = FrameRect;
    t.EraseRect = EraseRect;
    t.PaintRect = PaintRect;
    t.CopyToAlpha = CopyToAlpha;
    t.GetDataPtr = GetDataPtr;
    return MakeStaticTable(t);
  }();
  return table;
}
