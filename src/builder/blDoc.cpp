// The stand-in project document: made in a pool of its own, the build's
// selection and camera calls reported, the main package found in tree order,
// saved as the stand-in project file.
#include "builder/blDoc.h"

#include <cstring>

#include "builder/blPackage.h"
#include "builder/blStandInProject.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/auUnitOps.h"
#include "frame/frSelect.h"
#include "frame/frTreeWalker.h"
#include "platform/win/Files.h"

blDoc* blDoc::Create(spInstance* host, const CHAR* path) {
  mmSys* manager = host ? host->GetMmSys() : nullptr;
  Pool* pool = manager ? manager->vtbl->NewPool(manager) : nullptr;
  if (!pool) return nullptr;
  spClass* cls = blDocClass();
  auto* self = static_cast<blDoc*>(cls->vtbl->New(cls, pool));
  if (!self) {
    pool->vtbl->Release(pool);
    return nullptr;
  }
  CHAR name[256] = "";
  if (fiSys* fi = host->GetFiSys()) fi->Ops()->SplitPath(fi, path, nullptr, name);
  self->Ops()->SetFilename(self, path);
  self->Ops()->SetName(self, name);
  self->fileVersion = blProjectVersion;
  return self;
}

void blDoc::Release(blDoc* self) {
  Pool* pool = PoolOf(self);
  if (frObject* down = self->Ops()->GetDownObj(self)) down->Ops()->HDispose(down);
  frSelect::DeleteChain(self->selection);
  self->selection = nullptr;
  self->Ops()->Release(self);
  pool->vtbl->Release(pool);
}

void blDoc::ClearSelect(blDoc* self) {
  if (frSelect* list = self->selection) list->Clear();
  ReportCall("ClearSelect", self);
}

void blDoc::AddSelect(blDoc* self, frObject* object, INT32 kind, INT32 index, INT32) {
  if (!self->selection) self->selection = new frSelect();
  if (frSelect* list = self->selection) list->Select(object, kind, index, kSelectAdd);
}

BOOL blDoc::IsObjectSelected(blDoc* self, frObject* object) {
  for (frSelect* n = self->selection ? self->selection->Next() : nullptr; n; n = n->Next())
    if (n->entry.object.get() == object) return TRUE;
  return FALSE;
}

void blDoc::SelectBuildObject(blDoc*, blObject* object) { ReportCall("SelectBuildObject", object); }

void blDoc::UpdateCameraSizes(blDoc* self) { ReportCall("UpdateCameraSizes", self); }

void blDoc::DeselectEx(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate) {
  if (frSelect* list = info ? self->selection.get() : nullptr) {
    const SelectKey pattern{info->object, info->type, info->part, 0, 0};
    while (frSelect* n = list->FindMatch(pattern, itsClass)) delete n;
  }
  if (auto op = GetAuUnitOps().DeselectEx) op(self, info, itsClass, sendUpdate);
}

blPackage* blDoc::FindMainPackage(blDoc* self) {
  frTreeWalker walk(self, frWalkChildren, blPackageClass());
  while (frObject* o = walk.Next()) {
    auto* package = static_cast<blPackage*>(o);
    if (package->pkgFlags & blPkgfMain) return package;
  }
  return nullptr;
}

BOOL blDoc::IsDoc(const frObject* object) { return object && object->IsAFast(blDocClass()); }

spClass* blDocClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blObject::Methods(), "blDoc", "blObject", sizeof(blDoc), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}

namespace {

constexpr const CHAR* kSaveTempName = "tempFile.bld";
blSaveOverOldQuery g_blSaveOverOldQuery = nullptr;

// The project file's text into path (a new file) for the project file
// target; the stream is closed when this returns or raises.
void WriteStandInFile(spInstance* host, blDoc* self, const CHAR* path, const CHAR* target) {
  trText out(host);
  out.OpenWrite(path, FourCC(".bld"));
  // The header names the project file, not the temporary one.
  out.fileName[0] = 0;
  StrCatFit(out.fileName, sizeof out.fileName, target);
  trStruct::WriteFileHeader(&out, blProjectKind, blProjectVersion);
  blWriteStandInProject(self, &out);
  out.Close();
}

}  // namespace

blSaveOverOldQuery blDoc::SetSaveOverOldQuery(blSaveOverOldQuery query) {
  blSaveOverOldQuery previous = g_blSaveOverOldQuery;
  g_blSaveOverOldQuery = query;
  return previous;
}

void blDoc::GetBuildFileRoot(blDoc* self, CHAR* out) {
  self->Ops()->GetFilename(self, out);
  CHAR* slash = std::strrchr(out, '\\');
  CHAR* dot = std::strrchr(out, '.');
  if (dot && (!slash || dot > slash)) *dot = 0;
}

BOOL blDoc::SaveProject(blDoc* self, const CHAR* path, UINT32) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* fi = host ? host->GetFiSys() : nullptr;
  if (!fi) return FALSE;
  CHAR target[256] = "";
  if (path && path[0])
    StrCatFit(target, sizeof target, path);
  else
    self->Ops()->GetFilename(self, target);
  if (!target[0]) return FALSE;

  BuilderPrefs* prefs = BuilderPrefs::Of(host);
  if (self->fileVersion < blProjectVersion && prefs && prefs->warnSaveNewVersion && g_blSaveOverOldQuery &&
      !g_blSaveOverOldQuery(target))
    return FALSE;
  if (fi->Ops()->IsFile(fi, target) && fi->Ops()->IsReadOnly(fi, target)) {
    ShowMessageF("File %s is locked, cannot save.", target);
    return FALSE;
  }

  CHAR folder[256] = "";
  CHAR temp[256] = "";
  fi->Ops()->SplitPath(fi, target, folder, nullptr);
  fi->Ops()->JoinPath(fi, temp, folder, kSaveTempName);
  fi->Ops()->DeleteFile(fi, temp);
  self->saveCount++;
  exTRY {
    WriteStandInFile(host, self, temp, target);
    exPopTry(FALSE);
  }
  exCATCH {
    self->saveCount--;
    fi->Ops()->DeleteFile(fi, temp);
    exRethrow();
    return FALSE;
  }
  exEND
  // One rename replaces the old file: the project file is never missing
  // nor half written.
  if (!MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING)) {
    self->saveCount--;
    ShowMessageF("Can't rename to %s, saved file is in %s", target, temp);
    return FALSE;
  }
  self->Ops()->SetFilename(self, target);
  self->fileVersion = blProjectVersion;
  return TRUE;
}
