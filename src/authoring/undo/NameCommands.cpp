// The name and file-name undo commands.
#include "authoring/undo/NameCommands.h"

#include "builder/blDoc.h"
#include "builder/blObject.h"
#include "builder/blPackage.h"
#include "core/kernel/Pool.h"
#include "core/objects/Object.h"
#include "frame/auObject.h"
#include "frame/frTreeWalker.h"

namespace {

// The object a name command edits: a builder item's unit when it has one.
frObject* NamedObject(frObject* object) {
  // An item without a unit falls through and is edited itself, so an item left in object_ means
  // that no unit was found for it.
  if (blObject::IsItem(object))
    if (auObject* unit = blObject::GetAuObject(static_cast<blObject*>(object))) return unit;
  return object;
}

// Copies text (null: empty) into out, cut to size - 1 characters.
void CopyNameText(CHAR* out, const CHAR* text, INT32 size) {
  INT32 i = 0;
  // Stopping at size - 1 leaves room for the terminator: with size 64 at most indices 0 to 62 are
  // filled and the zero lands no later than index 63.
  for (; text && i < size - 1 && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

// A renamed builder item's engine object takes the name, and the packages
// of its document follow the references by name.
void RenameItemObject(blObject* item, blDoc* doc, const CHAR* oldName, const CHAR* newName) {
  spHandle* engine = item->BlOps()->GetObject(item);
  // Without an engine object of the Object kind only this step is skipped; the packages below are
  // still told of the new name.
  if (engine && IsObject(engine)) {
    auto* object = static_cast<Object*>(engine);
    object->Ops()->SetName(object, newName);
    PoolOf(object)->flags |= poolfChanged;
  }
  if (!doc) return;
  spClass* cls = item->BlOps()->GetObjectClass(item);
  frTreeWalker walk(doc, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    package->PkgOps()->ChangeRefNames(package, package, cls, oldName, newName);
  }
}

}  // namespace

SetNameCommand::SetNameCommand(frObject* object, const CHAR* name)
    : object_(NamedObject(object)), poolRef_(object_.get()), doc_(nullptr) {
  if (blObject::IsItem(object_)) {
    auto* item = static_cast<blObject*>(object_.get());
    doc_ = item->BlOps()->GetBlDoc(item);
  }
  CopyNameText(name_, name, kNameBytes);
}

void SetNameCommand::Apply() {
  frObject* object = object_;
  CHAR old[kNameBytes];
  // The old name must be read before SetName overwrites it, because it becomes the held name and
  // so what the next application puts back.
  object->Ops()->GetName(object, old);
  object->Ops()->SetName(object, name_);
  CopyNameText(name_, old, kNameBytes);
  object->Ops()->SendUpdate(object, frUpdWritten, 0);
  object->Ops()->SetDirtyFlag(object, TRUE);
  if (blObject::IsItem(object)) {
    CHAR now[kNameBytes];
    // name_ already holds the old name here, so the new one is read back from the object, in the
    // form SetName left it.
    object->Ops()->GetName(object, now);
    RenameItemObject(static_cast<blObject*>(object), doc_, old, now);
    return;
  }
  if (!auObject::IsUnit(object)) return;
  // The climb starts at the unit itself and ends at the first object with an item, so items
  // further up get no update from here.
  for (frObject* o = object; o; o = o->Ops()->GetUpObj(o)) {
    if (blObject* item = GetBlObj(o)) {
      item->Ops()->SendUpdate(item, frUpdWritten, 0);
      break;
    }
  }
}

SetFilenameCommand::SetFilenameCommand(frObject* object, const CHAR* fname)
    : object_(NamedObject(object)), poolRef_(object_.get()) {
  CopyNameText(fname_, fname, kPathBytes);
}

void SetFilenameCommand::Apply() {
  frObject* object = object_;
  CHAR old[kPathBytes];
  object->Ops()->GetFilename(object, old);
  object->Ops()->SetFilename(object, fname_);
  CopyNameText(fname_, old, kPathBytes);
  object->Ops()->SetDirtyFlag(object, TRUE);
  object->Ops()->SendUpdate(object, frUpdDirtyChanged, 0);
}
