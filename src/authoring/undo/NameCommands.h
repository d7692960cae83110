// The undo commands of an object's name and file name: SetNameCommand and
// SetFilenameCommand exchange the name they hold with the object's each time
// they are applied, so the same Apply does and undoes. Both hold a reference
// on the object's pool for their whole life.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "frame/frObject.h"

struct blDoc;

class SetNameCommand : public UndoCommand {
 public:
  // name: the new name, cut to 63 characters. A builder item whose engine
  // object has an authoring unit is renamed through its unit; another
  // builder item keeps its project document.
  SetNameCommand(frObject* object, const CHAR* name);
  // Exchanges the held name with the object's (SetName), update 6, the
  // dirty flag. For a unit, its builder item (or that of its nearest
  // ancestor that has one) gets update 6 too. For a builder item, its
  // engine object takes the new name too (its pool marked changed), and
  // every package of the document renames its references of the item's
  // object class from the old name to the new one.
  void Apply() override;

  frObject* Object() const { return object_; }

 private:
  static constexpr INT32 kNameBytes = 64;

  ptr32<frObject> object_;
  UndoPoolRef poolRef_;
  ptr32<blDoc> doc_;  // a builder item's project document, or null
  CHAR name_[kNameBytes];
};

class SetFilenameCommand : public UndoCommand {
 public:
  // fname: the new file name (null: none), copied. A builder item that has
  // an authoring unit gives its unit a new file name.
  SetFilenameCommand(frObject* object, const CHAR* fname);
  // Exchanges the held file name with the object's (GetFilename,
  // SetFilename), the dirty flag, update 7.
  void Apply() override;

  frObject* Object() const { return object_; }

 private:
  static constexpr INT32 kPathBytes = 256;

  ptr32<frObject> object_;
  UndoPoolRef poolRef_;
  CHAR fname_[kPathBytes];
};
