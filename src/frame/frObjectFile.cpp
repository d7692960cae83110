// Reading and writing an authoring object's records in the text property
// format: the record's tag and braces, its "Class" and "Properties"
// statements, its subtree, and saving an object to its own file.
#include <cstring>

#include "core/files/fiFile.h"
#include "core/files/fiSafeWrite.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/kernel/spTime.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/frObject.h"
#include "frame/frObjectClass.h"
#include "script/typed/ObjectProperties.h"
#include "script/typed/trTyped.h"

namespace {

// Cursor shapes of the support service.
constexpr INT32 kFrCursorNormal = 1;
constexpr INT32 kFrCursorWait = 4;
constexpr INT32 kFrUpdWritten = 6;  // the object was written to its file

// The time service's clock, bit for bit: tells one write pass from another.
UINT32 frWriteClock(spInstance* host) {
  spTime* time = host ? host->GetSpTime() : nullptr;
  if (!time) return 0;
  const REAL now = time->Ops()->GetTime(time);
  UINT32 bits;
  std::memcpy(&bits, &now, sizeof bits);
  return bits;
}

void frSetCursor(osSupSvc* support, INT32 shape) {
  if (support) support->Ops()->SetCursorShape(support, shape);
}

// The path the save dialog gives for an object that has none: its name with
// ".mdl" offered. False when the dialog was cancelled.
bool frAskSavePath(spInstance* host, frObject* self, CHAR* path) {
  spStdFile* dialogs = host->GetStdFile();
  fiSys* fs = host->GetFiSys();
  if (!dialogs || !fs) return true;
  CHAR initial[256] = "";
  self->Ops()->GetName(self, initial);
  fs->Ops()->SetExtension(fs, initial, ".mdl");
  const UINT32 type = StdFileType(".mdl");
  spStdFileResult chosen{};
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &type, nullptr, initial, "mdl", &chosen, nullptr)) return false;
  path[0] = 0;
  StrCatFit(path, 256, chosen.path);
  return true;
}

}  // namespace

void frWriteClassStatement(trStruct* out, const CHAR* authoringClass, const CHAR* engineClass) {
  out->vtbl->WriteName(out, "Class");
  out->vtbl->BeginList(out);
  out->vtbl->WriteString(out, authoringClass);
  if (engineClass) out->vtbl->WriteString(out, engineClass);
  out->vtbl->EndList(out);
  out->vtbl->EndStatement(out);
}

INT32 frObject::Read(frObject* self, ReadArgs* args) {
  ReadObjectProperties(self, args->pool, args->theFile);
  self->Ops()->SetDirtyFlag(self, FALSE);
  return 0;
}

INT32 frObject::Write(frObject* self, WriteArgs* args) {
  CHAR className[kIdentSize];
  spClass* cls = self->GetClass();
  cls->vtbl->GetName(cls, className);
  frWriteClassStatement(args->theFile, className, nullptr);
  WriteObjectProperties(self, args->theFile);
  self->Ops()->SetDirtyFlag(self, FALSE);
  return 0;
}

INT32 frObject::HWrite(frObject* self, WriteArgs* args) {
  // The subtree's properties are written with what was learnt of their
  // classes' declarations kept from one object to the next.
  trTypedPass typed;
  self->Ops()->WriteTagBegin(self, args);
  self->Ops()->Write(self, args);
  if (frObject* down = self->Ops()->GetDownObj(self)) down->Ops()->HWriteList(down, args);
  self->Ops()->WriteTagEnd(self, args);
  return 0;
}

INT32 frObject::WriteFileHandle(frObject*, WriteArgs*) { return 0; }

INT32 frObject::HWriteList(frObject* self, WriteArgs* args) {
  for (frObject* o = self; o; o = o->Ops()->GetRightObj(o))
    if (o->frameFlags & ffFileWrite) o->Ops()->HWrite(o, args);
  return 0;
}

// The tag is the built-in class a script class derives from: a reader
// without the script finds it.
INT32 frObject::WriteTagBegin(frObject* self, WriteArgs* args) {
  spClass* cls = self->GetClass();
  spClass* builtin = cls->vtbl->GetBuiltinBaseClass(cls);
  CHAR tag[kIdentSize];
  (builtin ? builtin : cls)->vtbl->GetName(builtin ? builtin : cls, tag);
  CHAR name[kIdentSize] = "";
  self->Ops()->GetName(self, name);
  args->theFile->vtbl->BeginBlock(args->theFile, tag, name);
  return 0;
}

INT32 frObject::WriteTagEnd(frObject*, WriteArgs* args) {
  args->theFile->vtbl->EndBlock(args->theFile);
  return 0;
}

// Saved through fiSafeWrite: the old file stays whole until the new one
// replaces it in one step, and a failed save leaves no file behind. Every
// path is checked for a locked file, not only the dialog's.
INT32 frObject::WriteFile(frObject* self, const CHAR* path, WriteArgs* args) {
  if (!(self->frameFlags & ffFileWrite)) return FALSE;
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fs = host ? host->GetFiSys() : nullptr;
  if (!fs) return FALSE;
  CHAR target[256] = "";
  if (path) StrCatFit(target, sizeof target, path);
  if (!target[0] && !frAskSavePath(host, self, target)) return FALSE;
  if (!target[0]) return FALSE;
  if (fs->Ops()->IsFile(fs, target) && fs->Ops()->IsReadOnly(fs, target)) {
    ShowMessageF("File %s is locked, cannot save.", target);
    return FALSE;
  }

  args->writeParity = frWriteClock(host);
  osSupSvc* support = host->GetOsSup();
  frSetCursor(support, kFrCursorWait);
  exTRY {
    if (!(args->flags & wfNoSetFilenames)) self->Ops()->SetFilename(self, target);
    fiSafeWrite(fs, target, [&](fiFile* file) {
      trText out(host);
      out.OpenStream(file, FALSE);
      // The header names the file saved, not the temporary one written.
      out.fileName[0] = 0;
      StrCatFit(out.fileName, sizeof out.fileName, target);
      WriteArgs written = *args;
      written.theFile = &out;
      self->Ops()->WriteFileHandle(self, &written);
    });
    exPopTry(FALSE);
  }
  exCATCH {
    frSetCursor(support, kFrCursorNormal);
    exRethrow();
    return FALSE;
  }
  exEND
  frSetCursor(support, kFrCursorNormal);
  self->Ops()->SendUpdate(self, kFrUpdWritten, 0);
  self->Ops()->SetDirtyFlag(self, FALSE);
  return TRUE;
}
