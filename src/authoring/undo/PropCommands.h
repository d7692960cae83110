// The undo commands of property changes. SetPropCommand exchanges the bytes
// of one field (named by a property descriptor) with the bytes it holds;
// ArrayElementsCommand inserts a zero-filled element into a dynamic array
// (uArray) of an object, or removes one, and swaps the two each time it is
// applied. Both hold a reference on the edited object's pool for their whole
// life, tell the object's listeners (SendUpdate with the descriptor as the
// parameter) and mark the object changed.
#pragma once

#include <vector>

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/frObject.h"

class SetPropCommand : public UndoCommand {
 public:
  // value: the id->size bytes to store (copied).
  SetPropCommand(frObject* object, const moPropId* id, const void* value, INT32 update);
  // Releases the value the command holds, unless the field holds it too: a
  // handle's live block of the pool goes back to the pool, an object
  // reference leaves the pool's reference table.
  ~SetPropCommand() override;
  // Exchanges the kept bytes with the field's; for an object reference the
  // incoming reference's entry loses and the outgoing one gains the
  // no-longer-in-use flag (orfDead, 0x10000000); then SendUpdate (update, descriptor), again with
  // 15 when update is not 15, and the dirty flag.
  void Apply() override;

  const moPropId& Id() const { return id_; }

 private:
  ptr32<frObject> object_;
  UndoPoolRef poolRef_;
  moPropId id_;
  std::vector<UINT8> value_;
  INT32 update_;
};

class ArrayElementsCommand : public UndoCommand {
 public:
  // insert: the first application inserts (else removes) the element at
  // id->index of the array whose pointer lies at id->handle + arrayOffset.
  ArrayElementsCommand(frObject* object, const moPropId* id, BOOL insert);
  // Insert: makes the array when the pointer is none (elements of id->size
  // bytes, allocation step 4096 / size), puts the held element at the index
  // (appends beyond the end), update 13. Remove: takes the element out into
  // the held bytes, update 14. Then the two swap; the dirty flag is set.
  void Apply() override;

  const moPropId& Id() const { return id_; }

 private:
  ptr32<frObject> object_;
  UndoPoolRef poolRef_;
  moPropId id_;
  std::vector<UINT8> element_;
  BOOL insert_;
};

// Where a descriptor's value lies now: handle + offset, or offset inside the
// block whose pointer lies at handle + arrayOffset; null when that pointer
// is none.
UINT8* PropValueAddress(const moPropId& id);
