// The undo commands of the material unit: a texture map attached at a
// position with its file name or detached from it, the material's first map
// exchanged with a held one, and a map kept before it is painted or cropped.
// Each application exchanges the held state with the material's (or flips
// between attaching and detaching), so applying again undoes and once more
// redoes. Each holds a reference on the material's pool for its whole life
// and releases a map it holds when it goes.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "core/render/mdMaterialAttrs.h"
#include "frame/auMaterial.h"

// The longest file name the attach command keeps, without its end.
constexpr INT32 kAttachMapFileChars = 255;

// Holds a map, its file name, its position in the material's chain and
// which of attaching and detaching comes next; with the map detached the
// command owns it.
class AttachMapCommand : public UndoCommand {
 public:
  // attach: the first application attaches map (owned by the command until
  // then) at position under file (cut to 255 characters; empty: the
  // material numbers its own file name); otherwise it detaches the map at
  // position, whose builder-item name is file, and map may be null.
  AttachMapCommand(auMaterial* material, rnTexMap* map, const CHAR* file, INT32 position, BOOL attach);
  // Releases the map when the command holds it detached.
  ~AttachMapCommand() override;
  // Attaches the map at the position (AttachMap) or detaches the map there
  // (DetachMap, which hands it back); the material's modTime becomes its
  // check value (GetCRC); the material's dirty state and the held one are
  // exchanged (the first application makes it dirty); updates 7 and 3; the
  // direction flips. The map's attribute record goes with it: kept when it
  // is detached and given back when it is attached again (attaching gives
  // a map the default record, which lost a detached map's own on undo).
  void Apply() override;

 private:
  ptr32<auMaterial> material_;
  UndoPoolRef poolRef_;
  ptr32<rnTexMap> map_;
  CHAR file_[kAttachMapFileChars + 1];
  INT32 position_;
  BOOL attach_;
  BOOL dirty_ = TRUE;        // the dirty state the next application gives the material
  BOOL haveAttrs_ = FALSE;   // attrs_ holds the record of the map detached
  mdMaterialAttrs attrs_{};  // the engine material's record of the map
};

// Holds a map that takes the place of the material's first map.
class SwapTexMapCommand : public UndoCommand {
 public:
  // map: the map to put in, which the command owns; null: a copy of the
  // material's present first map, in its pool.
  SwapTexMapCommand(auMaterial* material, rnTexMap* map);
  // Releases the map it holds.
  ~SwapTexMapCommand() override;
  // The material's first map and the held one exchanged (SetTexMap; a
  // material without maps takes the held map as its only one, and a held
  // null takes the first map out); dirty; update 7.
  void Apply() override;

 private:
  ptr32<auMaterial> material_;
  UndoPoolRef poolRef_;
  ptr32<rnTexMap> map_;
};

// Holds a copy of map `index` of the material as it stands before a change
// made to that map in place (painting) or to its replacement (cropping),
// and the material's dirty state of that moment.
class TexMapPaintCommand : public UndoCommand {
 public:
  // Copies map index (CopyObject, owned) into the material's pool; no map
  // at index: none. The dirty state to restore is the material's at this
  // moment.
  TexMapPaintCommand(auMaterial* material, INT32 index);
  // Releases the map it holds.
  ~TexMapPaintCommand() override;
  // With a held map: map index (Material::GetNthMap) taken out and the held
  // one put in (SetTexMap); the material's dirty state set to the held one
  // when it differs; updates 7 and 3; the map taken out and the dirty state
  // before this application are held.
  void Apply() override;

 private:
  ptr32<auMaterial> material_;
  UndoPoolRef poolRef_;
  INT32 index_;
  ptr32<rnTexMap> map_;
  BOOL dirty_;
};

// The frame's makers of the commands (frEditRecorder's entries). The attach
// and swap commands are handed to frObject::ApplyEdit, which applies them
// once and records them (without a history: applied and dropped); the paint
// command is recorded unapplied, the state before the caller's change.
void ApplyAttachMap(auMaterial* material, rnTexMap* map, const CHAR* file, INT32 position, BOOL attach);
void ApplySwapTexMap(auMaterial* material, rnTexMap* map);
void RecordTexMapPaintMemo(auMaterial* material, INT32 index);
