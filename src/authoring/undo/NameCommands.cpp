// The name and file-name undo commands.
#include "authoring/undo/NameCommands.h"

#include "builder/blObject.h"
#include "frame/auObject.h"

namespace {

// The object a name command edits: a builder item's unit when it has one.
frObject* NamedObject(frObject* object) {
  if (blObject::IsItem(object))
    if (auObject* unit = blObject::GetAuObject(static_cast<blObject*>(object))) return unit;
  return object;
}

// Copies text (null: empty) into out, cut to size - 1 characters.
void CopyNameText(CHAR* out, const CHAR* text, INT32 size) {
  INT32 i = 0;
  for (; text && i < size - 1 && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace

SetNameCommand::SetNameCommand(frObject* object, const CHAR* name)
    : object_(NamedObject(object)), poolRef_(object_.get()) {
  CopyNameText(name_, name, kNameBytes);
}

void SetNameCommand::Apply() {
  frObject* object = object_;
  CHAR old[kNameBytes];
  object->Ops()->GetName(object, old);
  object->Ops()->SetName(object, name_);
  CopyNameText(name_, old, kNameBytes);
  object->Ops()->SendUpdate(object, frUpdWritten, 0);
  object->Ops()->SetDirtyFlag(object, TRUE);
  if (!auObject::IsUnit(object)) return;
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
