// Binding references to their targets: first among the models of the
// table's own pool, then among the loaded packages of the document of the
// pool's package file, then, when allowed, by loading packages; letting go
// of a target (a package that the binding loaded unloads its chunk once);
// and giving cross-package references the URL of their target's package
// before web content is written.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/Document.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiSys.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "core/objects/ModelArray.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/text/Scanner.h"

namespace {

constexpr UINT32 kMessageSize = 2048;  // the host output's format buffer
constexpr INT32 kPathSize = 256;

// The name of an Object ("unknown" for anything else), for messages.
void NameForMessage(spHandle* object, CHAR* ident) {
  std::strcpy(ident, "unknown");
  if (!IsObject(object)) return;
  auto* named = static_cast<Object*>(object);
  if (!named->Ops()->GetName(named, ident)) std::strcpy(ident, "unknown");
}

// Stores a bound target and the flag that tells how it was found.
spHandle* Bound(spObjRefTable* self, spObjRef ref, spHandle* target, UINT32 flag) {
  ObjRefRec* rec = spObjRefTable::GetRefPtr(self, ref);
  if (!rec || !target) return nullptr;
  rec->itsHandle = target;
  rec->itsFlags |= flag;
  return target;
}

}  // namespace

spHandle* spObjRefTable::BindRef(spObjRefTable* self, spObjRef ref, spHandle* context, BOOL load) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec || rec->itsName == 0) return nullptr;
  if (rec->itsHandle) return rec->itsHandle;
  spClass* cls = nullptr;
  if (rec->itsClass != 0) {
    cls = self->Ops()->FindClass(self, rec->itsClass);
    if (!cls) return nullptr;
  }
  Pool* pool = PoolOf(self);
  ModelArray* models = pool->root2;

  // The search name: the entry's, combined with the context's when asked.
  CHAR name[kIdentSize];
  PoolStringText(pool, rec->itsName, name, sizeof name);
  const bool useContext = context && (rec->itsFlags & orfUseContext);
  spHandle* found = nullptr;
  if (useContext) {
    CHAR other[kIdentSize] = "";
    if (IsObject(context)) {
      auto* named = static_cast<Object*>(context);
      named->Ops()->GetName(named, other);
    }
    std::string joined =
        (rec->itsFlags & orfContextFirst) ? std::string(other) + name : name + std::string(other);
    joined.resize(std::min<size_t>(joined.size(), kIdentSize - 1));  // cut to 63 characters
    std::memcpy(name, joined.c_str(), joined.size() + 1);
    if (models) found = models->Ops()->FindObject(models, cls, name);
  } else if (models) {
    found = models->Ops()->FindObjectHandle(models, cls, rec->itsName);
  }
  if (found) return Bound(self, ref, found, orfSamePackage);

  KepFile* file = pool->file;
  Document* document = file ? file->document.get() : nullptr;
  if (!document) return nullptr;
  found = document->Ops()->FindObject(document, LO_FIND_CHUNK, cls, name);
  if (found) return Bound(self, ref, found, 0);
  if (!load) return nullptr;
  found = document->Ops()->LoadObject(document, LO_FIND_CHUNK, cls, name);
  return Bound(self, ref, found, orfLoaded);
}

// The entry forgets its target before the package unloads, so that an
// unload that reaches back into the table finds it unbound.
void spObjRefTable::UnbindRef(spObjRefTable* self, spObjRef ref) {
  ObjRefRec* rec = GetRefPtr(self, ref);
  if (!rec) return;
  if (rec->preloadPkg) {
    self->Ops()->AbortRef(self, ref);
    return;
  }
  spHandle* target = rec->itsHandle;
  const bool loaded = (rec->itsFlags & orfLoaded) != 0;
  rec->itsHandle = nullptr;
  rec->itsFlags &= orfSaveMask;
  if (!target || !loaded) return;
  if (Package* package = target->vtbl->GetPackage(target)) package->Ops()->UnloadChunk(package);
}

void spObjRefTable::BindWebRefs(spObjRefTable* self) {
  for (INT32 i = 1; i < self->numElems; ++i) {
    ObjRefRec* rec = GetRefPtr(self, i);
    if (!rec->itsOwner || rec->itsURL != 0 || rec->itsName == 0) continue;
    spHandle* target = self->Ops()->BindRef(self, i, nullptr, TRUE);
    rec = GetRefPtr(self, i);
    Package* package =
        target && !(rec->itsFlags & orfSamePackage) ? target->vtbl->GetPackage(target) : nullptr;
    if (package) {
      spHandle* builder = package->Ops()->GetBlPackage(package);
      CHAR packageName[kIdentSize];
      package->Ops()->GetName(package, packageName);
      if (builder && Authoring().PackageItemStreamed(builder)) {
        CHAR ownerName[kIdentSize], targetName[kIdentSize], text[kMessageSize];
        NameForMessage(rec->itsOwner, ownerName);
        NameForMessage(target, targetName);
        std::snprintf(text, sizeof text,
                      "Reference from %s to %s in stream %s is not supported and will be ignored.\n",
                      ownerName, targetName, packageName);
        OutputPrintf(spHandle::GetSpInstance(self), "%s", text);
      } else {
        CHAR url[kPathSize];
        const CHAR* own = builder ? Authoring().PackageItemURL(builder) : nullptr;
        if (own) {
          std::snprintf(url, sizeof url, "%s", own);
        } else {
          std::snprintf(url, sizeof url, "%s", packageName);
          spInstance* host = spHandle::GetSpInstance(self);
          if (fiSys* fi = host ? host->GetFiSys() : nullptr) fi->Ops()->SetExtension(fi, url, ".kwc");
        }
        StrTable* strings = StrTableOfPool(PoolOf(self));
        strHandle h = 0;
        strings->Ops()->Add(strings, url, &h);
        if ((rec = GetRefPtr(self, i)) != nullptr) rec->itsURL = h;
      }
    }
    self->Ops()->UnbindRef(self, i);
  }
}
