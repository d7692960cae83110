// The material unit's undo commands.
#include "authoring/undo/MaterialCommands.h"

#include <cstring>
#include <utility>

#include "core/kernel/Pool.h"
#include "core/scene/meshes/Material.h"
#include "frame/frEditRecorder.h"

namespace {

// The update reason of a changed object (its maps, for a material).
constexpr INT32 kMatUpdChanged = 3;

void MaterialUpdates(auMaterial* material) {
  material->Ops()->SendUpdate(material, frUpdDirtyChanged, 0);
  material->Ops()->SendUpdate(material, kMatUpdChanged, 0);
}

// Gives the material the dirty state held and answers the one it had.
BOOL ExchangeDirty(auMaterial* material, BOOL held) {
  const BOOL was = material->IsDirty();
  // No call is made when the two states already agree.
  if (was != held) material->Ops()->SetDirtyFlag(material, held);
  return was;
}

// The holder owns the copy and gives it up through MapRelease. A material without a map at the
// position yields null.
rnTexMap* MapCopy(rnTexMap* map, Pool* pool) {
  return map ? static_cast<rnTexMap*>(map->vtbl->CopyObject(map, pool, spCOPYOWNED)) : nullptr;
}

// The pointer is cleared before the release, so the holder is not left with a released map and a
// second call does nothing.
void MapRelease(ptr32<rnTexMap>& map) {
  if (rnTexMap* held = map) {
    map = nullptr;
    held->vtbl->Release(held);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// A map attached or detached

AttachMapCommand::AttachMapCommand(auMaterial* material, rnTexMap* map, const CHAR* file, INT32 position,
                                   BOOL attach)
    : material_(material), poolRef_(material), map_(map), position_(position), attach_(attach) {
  file_[0] = 0;
  if (file) {
    // strncpy writes no end when the name fills the limit. Of a 300-character name 255 are kept
    // and the zero goes into the last of the 256 places.
    std::strncpy(file_, file, kAttachMapFileChars);
    file_[kAttachMapFileChars] = 0;
  }
}

AttachMapCommand::~AttachMapCommand() {
  // While the map is attached, map_ may still point to it, but the flag is FALSE then and the
  // material's map is left alone. A command made for attaching and dropped unapplied does release
  // its map.
  if (attach_) MapRelease(map_);
}

void AttachMapCommand::Apply() {
  auMaterial* material = material_;
  if (!material) return;
  Material* engine = material->GetMdMaterial();
  if (attach_) {
    material->MatOps()->AttachMap(material, map_, file_[0] ? file_ : nullptr, position_);
    // This must follow AttachMap, which gives the map a default record. On a first attaching
    // haveAttrs_ is still FALSE and the default stays.
    if (engine && haveAttrs_) engine->Ops()->SetNthAttr(engine, position_, &attrs_);
  } else {
    // The record is read before DetachMap, while the position still names this map.
    if (engine) engine->Ops()->GetNthAttr(engine, position_, &attrs_);
    haveAttrs_ = engine != nullptr;
    rnTexMap* map = nullptr;
    material->MatOps()->DetachMap(material, &map, position_);
    map_ = map;
  }
  attach_ = !attach_;
  material->SetModTime(material->Ops()->GetCRC(material));
  // With a material that was clean, the first application puts in TRUE and keeps FALSE; the undo
  // puts FALSE back and keeps TRUE for the redo.
  dirty_ = ExchangeDirty(material, dirty_);
  MaterialUpdates(material);
}

// ---------------------------------------------------------------------------
// The first map exchanged

SwapTexMapCommand::SwapTexMapCommand(auMaterial* material, rnTexMap* map)
    : material_(material), poolRef_(material), map_(map) {
  // With a null map the first application puts the copy into the material and the command keeps
  // the original. If the material has no first map either, nothing is held.
  if (!map && material) map_ = MapCopy(material->MatOps()->GetTexMap(material, 0), PoolOf(material));
}

SwapTexMapCommand::~SwapTexMapCommand() { MapRelease(map_); }

void SwapTexMapCommand::Apply() {
  auMaterial* material = material_;
  if (!material) return;
  rnTexMap* current = material->MatOps()->GetTexMap(material, 0);
  // Held and current maps change places, a held map alone goes in, and a current map alone is
  // detached. With neither, the chain stays as it is, but the material is still made dirty.
  if (rnTexMap* held = map_)
    material->MatOps()->SetTexMap(material, held, 0);
  else if (current)
    material->MatOps()->DetachMap(material, &current, 0);
  // The former held map is not released here, since it now belongs to the material; the one taken
  // out becomes the command's.
  map_ = current;
  material->Ops()->SetDirtyFlag(material, TRUE);
  material->Ops()->SendUpdate(material, frUpdDirtyChanged, 0);
}

// ---------------------------------------------------------------------------
// A map kept before painting or cropping

TexMapPaintCommand::TexMapPaintCommand(auMaterial* material, INT32 index)
    : material_(material), poolRef_(material), index_(index), dirty_(material ? material->IsDirty() : FALSE) {
  if (material) map_ = MapCopy(material->MatOps()->GetTexMap(material, index), PoolOf(material));
}

TexMapPaintCommand::~TexMapPaintCommand() { MapRelease(map_); }

void TexMapPaintCommand::Apply() {
  auMaterial* material = material_;
  Material* engine = material ? material->GetMdMaterial() : nullptr;
  rnTexMap* held = map_;
  // Without an engine material or a held copy nothing changes, the dirty state included.
  if (!engine || !held) return;
  rnTexMap* current = engine->Ops()->GetNthMap(engine, index_);
  if (!current) return;  // the map is gone: the held one stays held
  material->MatOps()->SetTexMap(material, held, index_);
  dirty_ = ExchangeDirty(material, dirty_);
  MaterialUpdates(material);
  map_ = current;
}

// ---------------------------------------------------------------------------
// The frame's makers

void ApplyAttachMap(auMaterial* material, rnTexMap* map, const CHAR* file, INT32 position, BOOL attach) {
  frObject::ApplyEdit(material, UndoCommandPtr(new AttachMapCommand(material, map, file, position, attach)));
}

void ApplySwapTexMap(auMaterial* material, rnTexMap* map) {
  frObject::ApplyEdit(material, UndoCommandPtr(new SwapTexMapCommand(material, map)));
}

void RecordTexMapPaintMemo(auMaterial* material, INT32 index) {
  // The constructor takes the copy and the dirty state right here, so the call has to come before
  // the map is changed.
  frObject::RecordMemo(material, UndoCommandPtr(new TexMapPaintCommand(material, index)));
}
