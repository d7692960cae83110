// Material's class: the map list and its parallel attribute records, the
// render map a geometry draws with, the back image, and the list's life:
// compressed before a web or stream save, back to 32-bit pixels after a
// load, copied or shared by Copy, disposed with the material.
//
// Positions come from scripts and content: a negative position names no
// map (no edit, the default record, the first map), and a map not in the
// list detaches nothing. A loaded list and record array are checked before
// anything follows them (error 12).
#include "core/scene/meshes/Material.h"

#include <cstdint>
#include <cstring>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spHandleSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/render/rnPortSvc.h"

namespace {

constexpr mdMaterialAttrs MaterialDefaultAttrs() {
  mdMaterialAttrs a{};
  a.ka = 0.1f;
  a.kd = 0.7f;
  a.ks = 0.6f;
  a.roughness = 48.0f;
  for (INT32 i = 0; i < 256; ++i) {
    const auto level = static_cast<UINT8>(i);
    a.ramp[i] = ctIndexColor{level, level, level, static_cast<UINT8>((i >> 4) & 0xF)};
  }
  return a;
}

// The offset at which a back image is shown.
constexpr INT32 kMaterialBackImageOffset[2] = {128, 61};

MaterialCompressOptionsSource g_materialCompressOptions = nullptr;
MaterialPrefsOwnerSource g_materialPrefsOwner = nullptr;

uArray* MaterialAttrs(Material* self) { return self->attributes.get(); }

// Whether the loaded word names a texture map: an object block of the
// material's pool whose class is rnTexMap or one below it.
bool MaterialIsPoolTexMap(Pool* pool, rnTexMap* map) {
  mmBlockHeader* h = pool && pool->heap ? FindLiveBlock(pool->heap, map) : nullptr;
  if (!h || h->pool.get() != pool || !(h->flags & mmfObject)) return false;
  return map->IsA(rnTexMapClassDesc()) != FALSE;
}

// Whether a loaded map's sides make a map of 32-bit pixels, which the load
// turns it into: its rows fit the 16-bit row pitch and its block the largest
// block. A stored map too large for that is a corrupt image (a made-up
// 16-bit map 10000 pixels wide), not a bad argument of the conversion.
bool MaterialMapTurnsToPixels(const rnTexMap* map) {
  const int64_t row = static_cast<int64_t>(map->txWidth) * 4;
  return map->txWidth > 0 && map->txHeight > 0 && row <= kTexMaxRowBytes &&
         row * map->txHeight + kTexMapHeaderSize <= mmMaxBlockSize;
}

}  // namespace

const mdMaterialAttrs kDefaultMaterialAttrs = MaterialDefaultAttrs();

void SetMaterialCompressOptionsSource(MaterialCompressOptionsSource source) {
  g_materialCompressOptions = source;
}
void SetMaterialPrefsOwnerSource(MaterialPrefsOwnerSource source) { g_materialPrefsOwner = source; }

void MaterialCompressOptions(Material* self, rnCompressOptions* options) {
  *options = rnCompressOptions{};
  if (g_materialCompressOptions) g_materialCompressOptions(self, options);
}

BOOL MaterialHostHasPrefsOwner(Material* self) {
  return g_materialPrefsOwner ? g_materialPrefsOwner(self) : FALSE;
}

// spHandle's operations replaced

// The records are owned (released by the base Dispose); the list is not.
void Material::Dispose(spHandle* self) {
  auto* m = static_cast<Material*>(self);
  if (rnTexMap* list = m->texMapH) {
    m->texMapH = nullptr;
    list->Ops()->DisposeTextureList(list);
  }
}

// spCOPYOWNED (the copy options' bit of value 1) copies the maps;
// otherwise the copy shares the source's maps, each counted once more. The
// source's list is out of the material while the object is copied, so that
// a copy released on a failure (its children's copy failing) does not
// dispose maps it never counted. A copy already made in this copy pass is
// answered as Object::Copy answers it.
spHandle* Material::Copy(spHandle* self, CopyArgs* args) {
  auto* m = static_cast<Material*>(self);
  spHandleSvc* svc = HandleSvcOf(PoolOf(self));
  if (svc && HandleSvcOps(svc)->FindCopy(svc, self, args)) return Object::Copy(self, args);
  rnTexMap* list = m->texMapH;
  rnTexMap* copied = nullptr;
  spHandle* copy = nullptr;
  exTRY {
    if ((args->options & spCOPYOWNED) && list) copied = list->Ops()->CopyTextureList(list, args);
    m->texMapH = nullptr;
    copy = Object::Copy(self, args);
    m->texMapH = list;
    exPopTry(FALSE);
  }
  exCATCH {
    m->texMapH = list;
    if (copied) copied->Ops()->DisposeTextureList(copied);
    exRethrow();
    return nullptr;
  }
  exEND
  m->texMapH = list;
  if (!copy) {
    if (copied) copied->Ops()->DisposeTextureList(copied);
    return nullptr;
  }
  auto* c = static_cast<Material*>(copy);
  if (copied) {
    c->texMapH = copied;
  } else {
    c->texMapH = list;
    if (list) list->Ops()->AddRefTextureList(list);
  }
  return copy;
}

// Web and stream marks save the maps compressed: an uncompressed 32-bit
// list is converted once (its new first block is marked at once, so the
// restarted pass leaves it alone), the old maps are disposed.
void Material::Mark(spHandle* self, MarkArgs* args) {
  auto* m = static_cast<Material*>(self);
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream)) {
    SyncAttrs(m, FALSE);
    rnTexMap* list = m->texMapH;
    if (list && !(BlockHeader(list)->flags & mmfMarked) && list->txType == txRGB && list->txDepth == 32) {
      rnCompressOptions options{};
      MaterialCompressOptions(m, &options);
      if (rnTexMap* converted = list->Ops()->ConvertTextureList(list, &options)) {
        m->texMapH = converted;
        list->Ops()->DisposeTextureList(list);
        args->restart = TRUE;
        BlockHeader(converted)->flags |= mmfMarked;
      }
    }
  }
  Object::Mark(self, args);
}

// The list and the records come from the file: every map of the chain must
// be a texture map of the pool, the chain must end, and the records must be
// a plain array of 1108-byte elements; anything else is refused with 12.
// Each map is loaded before its next is followed; then the list becomes
// 32-bit pixels.
void Material::Load(spHandle* self, INT32 fixup, uArray* bindList) {
  if (!spHandle::LoadFields(self, fixup, bindList, nullptr)) return;
  auto* m = static_cast<Material*>(self);
  if (uArray* attrs = MaterialAttrs(m)) {
    if (!uArray::CheckLoadedOwnedArray(attrs)) return;
    if (attrs->elemSize != static_cast<INT16>(sizeof(mdMaterialAttrs))) {
      exTHROW(exErrFileCorrupt);
      return;
    }
  }
  Pool* pool = PoolOf(self);
  // A chain longer than the image's blocks runs in a circle.
  const INT32 limit = bindList ? bindList->numElems : 0;
  INT32 count = 0;
  for (rnTexMap* map = m->texMapH; map; map = map->next) {
    if (++count > limit || !MaterialIsPoolTexMap(pool, map)) {
      exTHROW(exErrFileCorrupt);
      return;
    }
    pool->vtbl->LoadObject(pool, map, bindList);
    if ((BlockHeader(map)->flags & mmfLoading) ||  // its load was refused
        !MaterialMapTurnsToPixels(map)) {
      exTHROW(exErrFileCorrupt);
      return;
    }
  }
  rnTexMap* list = m->texMapH;
  if (!list) return;
  if (rnTexMap* pixels = list->Ops()->DecompressTextureList(list, 32)) {
    m->texMapH = pixels;
    list->Ops()->DisposeTextureList(list);
  }
}

// Operations in slot order

void Material::RenderPolyList(Material* self, rnStyle renderStyle, rnPolyList* polyList, rnRender* renderH) {
  if (!polyList || !renderH) return;
  polyList->map0 = self->Ops()->GetRenderMap(self, polyList->mapNumber, renderH);
  renderH->Ops()->RenderPolyList(renderH, renderStyle, polyList);
}

// Replacing keeps the record of the position. A material without maps that
// gets its first one while it keeps an empty record array gets a default
// record with it, so the array keeps one record per map.
void Material::SetNthMap(Material* self, rnTexMap* mapH, INT32 n) {
  if (!mapH) return;
  if (rnTexMap* list = self->texMapH) {
    self->texMapH = list->Ops()->SetNthMap(list, mapH, n);
    return;
  }
  if (n != 0) {
    exTHROW(exErrInvalidParam);
    return;
  }
  mapH->next = nullptr;
  self->texMapH = mapH;
  if (uArray* attrs = MaterialAttrs(self); attrs && attrs->numElems == 0)
    self->attributes = attrs->Ops()->AddElems(attrs, &kDefaultMaterialAttrs, 1, nullptr);
}

rnTexMap* Material::GetNthMap(Material* self, INT32 n) {
  rnTexMap* list = self->texMapH;
  if (!list) return nullptr;
  if (n == 0) return list;
  return list->Ops()->GetNthMap(list, n);
}

INT32 Material::GetNumMaps(Material* self) {
  rnTexMap* list = self->texMapH;
  return list ? list->Ops()->GetNumMaps(list) : 0;
}

void Material::DetachMap(Material* self, rnTexMap* mapH, INT32* pos) {
  rnTexMap* list = self->texMapH;
  if (!list) return;
  INT32 local = 0;
  if (!pos) pos = &local;
  const INT32 before = list->Ops()->GetNumMaps(list);
  self->texMapH = list->Ops()->DetachMap(list, mapH, pos);
  if (GetNumMaps(self) == before) return;  // not in the list: no record goes
  if (uArray* attrs = MaterialAttrs(self)) attrs->Ops()->RemoveElem(attrs, *pos, nullptr);
}

void Material::AttachMap(Material* self, rnTexMap* mapH, INT32 pos) {
  if (!mapH) return;
  if (rnTexMap* list = self->texMapH) {
    if (pos < 0) return;
    const INT32 before = list->Ops()->GetNumMaps(list);
    self->texMapH = list->Ops()->AttachMap(list, mapH, pos);
    if (GetNumMaps(self) == before) return;  // refused (a raise that returned)
  } else {
    if (pos != 0) {
      exTHROW(exErrInvalidParam);
      return;
    }
    mapH->next = nullptr;
    self->texMapH = mapH;
  }
  if (uArray* attrs = MaterialAttrs(self)) {
    if (pos < attrs->numElems)
      self->attributes = attrs->Ops()->InsertElem(attrs, pos, &kDefaultMaterialAttrs);
    else
      self->attributes = attrs->Ops()->AddElems(attrs, &kDefaultMaterialAttrs, 1, nullptr);
  }
}

rnTexMap* Material::GetRenderMap(Material* self, INT32 pos, rnRender*) {
  rnTexMap* list = self->texMapH;
  if (!list) return nullptr;
  const INT32 last = list->Ops()->GetNumMaps(list) - 1;
  if (pos > last) pos = last;
  if (pos <= 0) return list;
  return list->Ops()->GetNthMap(list, pos);
}

// Only plain 16- and 32-bit pixels make a port, and only rows that lie
// inside the map's block.
void Material::SetBackground(Material* self, INT32 pos, rnRender* renderH) {
  if (!renderH) return;
  rnTexMap* map = self->Ops()->GetNthMap(self, pos);
  if (!map || map->txType != txRGB || (map->txDepth != 16 && map->txDepth != 32)) return;
  const INT32 bytesPerPixel = map->txDepth / 8;
  const int64_t rowBytes = map->txRowBytes;
  const int64_t pixels = rowBytes * map->txHeight;
  if (map->txWidth <= 0 || map->txHeight <= 0 ||
      rowBytes < static_cast<int64_t>(map->txWidth) * bytesPerPixel ||
      kTexMapHeaderSize + pixels > static_cast<int64_t>(BlockHeader(map)->size))
    return;
  spInstance* host = self->vtbl->GetSpInstance(self);
  rnPortSvc* ports = host ? host->GetRnPort() : nullptr;
  if (!ports) return;
  const INT32 bounds[4] = {0, 0, map->txWidth, map->txHeight};
  rnPort* port = ports->Ops()->CreatePort(ports, PoolOf(map), bounds, bytesPerPixel, map->txRowBytes,
                                          map->Ops()->GetDataPtr(map));
  if (!port) return;  // a raise that returned
  renderH->Ops()->SetBackImage(renderH, port);
  port->vtbl->Release(port);
  renderH->Ops()->SetBackImageOffset(renderH, kMaterialBackImageOffset);
}

void Material::GetNthAttr(Material* self, INT32 n, mdMaterialAttrs* attrs) {
  if (!attrs) return;
  uArray* records = MaterialAttrs(self);
  if (records && n >= 0 && n < records->numElems)
    records->Ops()->GetElem(records, n, attrs);
  else
    *attrs = kDefaultMaterialAttrs;
}

void Material::SetNthAttr(Material* self, INT32 n, const mdMaterialAttrs* attrs) {
  uArray* records = MaterialAttrs(self);
  if (attrs && records && n >= 0 && n < records->numElems) records->Ops()->SetElem(records, n, attrs);
}

// Non-virtual operations

void Material::SyncAttrs(Material* self, BOOL clearNotLight) {
  const INT32 n = self->Ops()->GetNumMaps(self);
  if (uArray* records = MaterialAttrs(self); records && records->numElems != n) {
    self->attributes = nullptr;
    records->vtbl->Release(records);
  }
  if (uArray* records = MaterialAttrs(self)) {
    if (!clearNotLight) return;
    for (INT32 i = 0; i < records->numElems; ++i) {
      mdMaterialAttrs a;
      records->Ops()->GetElem(records, i, &a);
      a.flags &= ~maIsNotLight;
      records->Ops()->SetElem(records, i, &a);
    }
    return;
  }
  if (n <= 0) return;
  mdMaterialAttrs a;
  self->Ops()->GetNthAttr(self, 0, &a);
  if (!clearNotLight && MaterialHostHasPrefsOwner(self)) a.flags |= maIsNotLight;
  uArray* records = NewArray(uArrayClassDesc(), PoolOf(self), 1, sizeof(mdMaterialAttrs), n);
  if (!records) return;
  for (INT32 i = 0; i < n; ++i) records->Ops()->SetElem(records, i, &a);
  self->attributes = records;
}

void Material::NotifyChanged(Material*) {}

const MaterialMethods* Material::Methods() {
  static const MaterialMethods* table = [] {
    MaterialMethods t{};
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Mark = Mark;
    t.Load = Load;
    t.RenderPolyList = RenderPolyList;
    t.SetNthMap = SetNthMap;
    t.GetNthMap = GetNthMap;
    t.GetNumMaps = GetNumMaps;
    t.DetachMap = DetachMap;
    t.AttachMap = AttachMap;
    t.GetRenderMap = GetRenderMap;
    t.SetBackground = SetBackground;
    t.GetNthAttr = GetNthAttr;
    t.SetNthAttr = SetNthAttr;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* MaterialClass() {
  static spClass* cls = [] {
    static constexpr GUID kGuid = {
        0x2EF227B2, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Material::Methods()), "Material", "Object",
                               sizeof(Material), &kGuid);
    return self;
  }();
  return cls;
}

spClass* LogoClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::Construct(self, NewMethodVariable(Material::Methods()), "_Logo", "Material", sizeof(_Logo));
    return self;
  }();
  return cls;
}
