// blPackage's web packages: the clean-up of a pool before it is written,
// the web package writer (".kwc", ".kwn") over the framing of blWebFile, the
// user's save of one package, its web size, and the compression of a
// component file into a web package.
//
// A package is written from a pool loaded afresh from the project's package
// file: the pool in memory is saved there first when changed and set aside
// for the write, so that the clean-up (flattened compounds, detached views
// and grounds) never reaches the pool the user edits.
//
// Mended:
// - Forcing the chunk unloaded gave back the package's loads of the fresh
//   pool but left the copy the package file keeps: the cleaned-up pool
//   stayed in memory under the chunk id beside the pool given back, where a
//   later load of the chunk could find it. It is dropped too, and it is
//   unloaded unchanged so that it is never saved over the chunk.
// - A failed write of the head, the record list or the body, or bytes lost
//   when the file is closed, fail the save (message, disk size 0).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "builder/blWebFile.h"
#include "builder/blWebSave.h"
#include "builder/blWebSaveInternal.h"
#include "core/files/KepFile.h"
#include "core/files/Package.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/PoolHolds.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/net/ComponentManager.h"
#include "core/objects/PoolIterator.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "frame/auBeCompound.h"
#include "frame/auRnView.h"
#include "script/scSymbol.h"

namespace {

// The cursor shapes of the busy cursor and the normal one.
constexpr INT32 kPkgWebCursorWait = 4;
constexpr INT32 kPkgWebCursorNormal = 1;
// A component name declared by a script: at most 255 characters.
constexpr UINT32 kPkgWebComponentBytes = 256;
// The block tag of a compressed component's raw data.
constexpr UINT32 kPkgWebComponentTag = FourCC("comp");

// The chunk's pool in memory when it holds a file read whole (a raw data
// block), else null.
Pool* PkgWebRawPool(Package* package) {
  KepFile* file = PoolOf(package)->file;
  mmSys* mm = PoolOf(package)->manager;
  Pool* pool = package->GetPool();
  if (!pool && file && mm) pool = mm->vtbl->FindPool(mm, file, package->GetChunk());
  return pool && (pool->flags & kPoolRawData) && pool->root3 ? pool : nullptr;
}

void PkgWebCursor(spInstance* host, INT32 shape) {
  if (osSupSvc* support = host ? host->GetOsSup() : nullptr) support->Ops()->SetCursorShape(support, shape);
}

// The package's component list, or null.
const CHAR* PkgWebComponents(blPackage* self) {
  if (!self->components) return nullptr;
  StrTable* table = StrTableOfHandle(PoolOf(self), self->components);
  UINT32 length = 0;
  return table ? StrTable::Text(table, self->components, &length) : nullptr;
}

// The file name a package is saved under by the user: its URL text, or its
// name when it has none or the URL is a full one (holds ":").
std::string PkgWebFileName(blPackage* self) {
  const CHAR* url = self->PkgOps()->GetURL(self);
  if (url && url[0] && !std::strchr(url, ':')) return url;
  CHAR name[blNameSize] = "";
  self->Ops()->GetName(self, name);
  return name;
}

// The units of the class in the pool, each model's unit tree walked down
// to its last descendant; collected before any of them is changed.
std::vector<frObject*> PkgWebUnitsOf(Pool* pool, spClass* cls) {
  std::vector<frObject*> units;
  if (!pool || !cls) return units;
  PoolIterator walk(pool, cls, piDeep);
  while (spHandle* unit = walk.Next()) units.push_back(static_cast<frObject*>(unit));
  return units;
}

void PkgWebDetach(frObject* unit) {
  attachInfo from{};
  unit->Ops()->Detach(unit, &from);
}

// The values of the "component" attributes of the symbol table's records,
// in table order, each once.
std::vector<std::string> PkgWebDeclaredComponents(scSymbol* table) {
  std::vector<std::string> names;
  const UINT32* words = reinterpret_cast<const UINT32*>(table);
  // The records follow the 20-byte header back to back up to `index` words.
  for (UINT32 word = sizeof(scSymbol) / 4; word < table->GetIndex();) {
    const auto* record = reinterpret_cast<const SymRecord*>(words + word);
    const UINT32 size = scSymbol::RecordSize(record->tag);
    if (size == 0 || word + size / 4 > table->GetIndex()) break;
    // Attributes chain through `next`; a damaged chain ends at the table's size.
    SymTok attr = record->tag == scTagAttr ? 0 : record->attrs;
    for (UINT32 steps = table->GetIndex(); attr && steps; --steps) {
      const auto* a = static_cast<const SymAttr*>(table->Ops()->GetSymbolPtr(table, attr));
      if (!a || a->tag != scTagAttr) break;
      CHAR name[32] = "";
      table->Ops()->GetName(table, a->name, name, sizeof name);
      if (std::strcmp(name, "component") == 0) {
        CHAR value[kPkgWebComponentBytes] = "";
        table->Ops()->GetName(table, a->value, value, sizeof value);
        if (value[0] && std::find(names.begin(), names.end(), value) == names.end())
          names.emplace_back(value);
      }
      attr = a->next;
    }
    word += size / 4;
  }
  return names;
}

}  // namespace

BOOL blPackage::SaveAsWeb(blPackage* self, const CHAR* name, blSaveWebParms* parms) {
  Package* engine = self->mdpkg;
  if (!engine || !engine->GetChunk() || !name || !name[0] || !parms) return FALSE;
  const UINT32 version = blWebPackageVersion(engine, parms);
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  const BOOL component = blIsComponentFileName(name);
  // A raw-data pool is no pool image: it does not go through the package
  // file and is written as it is in memory (it has nothing to clean up).
  Pool* raw = component ? PkgWebRawPool(engine) : nullptr;
  const UINT32 rawVersion = raw ? raw->version : 0;
  blWebChunkRecord record;
  Pool* fresh = nullptr;
  fiFile* out = nullptr;
  BOOL ok = FALSE;
  exTRY {
    Pool* source = raw;
    const CHAR* components = nullptr;
    if (!source) {
      record.SetAside(engine);
      source = fresh = self->BlOps()->LoadChunk(self);
      if (!fresh) exTHROW(exErrFileNotFound);
    }
    source->version = version;
    if (!component) {
      const blPackageMethods* ops = self->PkgOps();
      ops->FlattenBehaviors(self, fresh);
      ops->RemoveViews(self, fresh);
      ops->RemoveObjects(self, fresh, auGroundClass());
      ops->GatherComponents(self, fresh);
      if (spObjRefTable* refs = ObjRefTableOfPool(fresh)) refs->Ops()->BindWebRefs(refs);
      if (self->pkgFlags & blPkgfCache)
        fresh->flags |= poolfKept;
      else
        fresh->flags &= ~static_cast<UINT32>(poolfKept);
      components = PkgWebComponents(self);
    }
    CHAR folder[blPathSize] = "";
    CHAR leaf[blPathSize] = "";
    if (files && files->Ops()->SplitPath(files, name, folder, leaf) >= 0 && folder[0])
      files->Ops()->CreateFolders(files, folder);
    out = files ? files->Ops()->OpenFile(files, name, fiModeWrite, 0) : nullptr;
    if (!out) {
      exSetErrorMessage(name);
      exTHROW(exErrOpenFailed);
    }
    const blWebFileArgs args{version, parms->uncompressed, component, components};
    const INT32 size = blWriteWebFile(out, source, &args);
    // The close writes what is still buffered: bytes lost there fail the save.
    fiFile* written = out;
    out = nullptr;
    written->vtbl->Release(written);
    self->diskSize = static_cast<UINT32>(size);
    ok = TRUE;
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  if (!ok) {
    self->diskSize = 0;
    ShowMessageF("Error saving package to file %s", name);
  }
  if (out) blWebReleaseQuietly(out);
  if (raw) raw->version = rawVersion;
  blWebDropFresh(self, fresh);
  record.Restore();
  return ok;
}

void blPackage::UpdateWebSize(blPackage* self) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  CHAR temporary[blPathSize] = "";
  if (!files || !files->Ops()->MakeTempFileName(files, temporary)) return;
  blSaveWebParms parms{};
  parms.version = kWebVersion50;
  self->PkgOps()->SaveAsWeb(self, temporary, &parms);
  files->Ops()->DeleteFile(files, temporary);
  self->Ops()->SendUpdate(self, frUpdDirtyChanged, 0);
}

void blPackage::UISaveWeb(blPackage* self, BOOL compress) {
  spInstance* host = HostOfPool(PoolOf(self));
  fiSys* files = host ? host->GetFiSys() : nullptr;
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  if (!files || !dialogs || !doc) return;
  CHAR project[blPathSize] = "";
  doc->Ops()->GetFilename(doc, project);
  CHAR folder[blPathSize] = "";
  CHAR leaf[blPathSize] = "";
  files->Ops()->SplitPath(files, project, folder, leaf);
  CHAR webFolder[blPathSize] = "";
  files->Ops()->JoinPath(files, webFolder, folder, "Web");
  const std::string file = PkgWebFileName(self) + (compress ? ".kwc" : ".kwb");
  CHAR proposed[blPathSize] = "";
  files->Ops()->JoinPath(files, proposed, webFolder, file.c_str());
  const UINT32 anyType = 0;
  spStdFileResult chosen{};
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &anyType, "Save Web File As", proposed, "kwb", &chosen, nullptr))
    return;
  PkgWebCursor(host, kPkgWebCursorWait);
  BOOL ok = FALSE;
  exTRY {
    blSaveWebParms parms{};
    parms.version = kWebVersion50;
    parms.uncompressed = compress ? FALSE : TRUE;
    ok = self->PkgOps()->SaveAsWeb(self, chosen.path, &parms);
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
  PkgWebCursor(host, kPkgWebCursorNormal);
  if (!ok) ShowMessageF("Error saving to file %s", chosen.path);
}

void blPackage::FlattenBehaviors(blPackage*, Pool* pool) {
  for (frObject* unit : PkgWebUnitsOf(pool, auBeCompoundClass())) {
    auto* compound = static_cast<auBeCompound*>(unit);
    compound->CompoundOps()->Flatten(compound, FALSE);
  }
}

void blPackage::RemoveViews(blPackage*, Pool* pool) {
  spClass* camera = dgRnCameraClass();
  for (frObject* unit : PkgWebUnitsOf(pool, dgRnViewClass()))
    if (!unit->IsA(camera)) PkgWebDetach(unit);
}

void blPackage::RemoveObjects(blPackage*, Pool* pool, spClass* cls) {
  if (!cls || !IsKindNamed(cls, "auObject")) return;
  for (frObject* unit : PkgWebUnitsOf(pool, cls)) PkgWebDetach(unit);
}

void blPackage::GatherComponents(blPackage* self, Pool* pool) {
  scSymbol* table = PoolSymbolTable(pool);
  std::string list;
  if (table)
    for (const std::string& name : PkgWebDeclaredComponents(table)) {
      if (!list.empty()) list += ';';
      list += name;
    }
  // A list the scripts no longer declare goes: the player would fetch it.
  strHandle handle = 0;
  if (!list.empty())
    if (StrTable* strings = StrTableOfPool(PoolOf(self))) {
      handle = strings->Ops()->Find(strings, list.c_str());
      if (!handle) strings->Ops()->Add(strings, list.c_str(), &handle);
    }
  self->components = handle;
}

BOOL blDoc::CompressComponent(blDoc* self, const CHAR* componentPath, const CHAR* compressedPath) {
  spInstance* host = HostOfPool(PoolOf(self));
  ComponentManager* manager = host ? host->GetComponentManager() : nullptr;
  spClass* cls = blPackageClass();
  auto* package = static_cast<blPackage*>(cls->vtbl->New(cls, PoolOf(self)));
  if (!package) return FALSE;
  package->Ops()->SetName(package, "component");
  if (Package* engine = package->mdpkg) engine->Ops()->SetName(engine, "component");
  attachInfo at{self, nullptr};
  package->Ops()->Attach(package, &at);
  package->Ops()->Bind(package);
  Pool* pool = package->BlOps()->LoadChunk(package);
  // The component manager reads the file whole; its bytes become the pool's
  // raw data block.
  BOOL ok = FALSE;
  ComponentImageHolder holder{};
  if (pool && manager && componentPath &&
      manager->Ops()->ReadComponentFile(manager, componentPath, &holder)) {
    const UINT32* image = holder.image;
    exTRY {
      auto* raw = static_cast<UINT8*>(pool->vtbl->Alloc(pool, image[0], kPkgWebComponentTag));
      if (!raw) exTHROW(exErrOutOfMemory);
      std::memcpy(raw, image + 1, image[0]);
      pool->root3 = reinterpret_cast<scSymbol*>(raw);
      pool->flags |= kPoolRawData;
      ok = TRUE;
      exPopTry(FALSE);
    }
    exCATCH {
      exPopTry(FALSE);
    }
    exEND
    Pool* holderPool = BlockHeader(holder.image.get())->pool;
    holderPool->vtbl->ReleaseBlock(holderPool, holder.image.get());
  }
  if (!ok) {
    OutputPrintf(host, "Error reading component file %s\n", componentPath ? componentPath : "");
  } else {
    blSaveWebParms parms{};
    parms.version = kWebVersion50;
    if (!package->PkgOps()->SaveAsWeb(package, compressedPath, &parms)) {
      OutputPrintf(host, "Error saving compressed component %s\n", compressedPath ? compressedPath : "");
      ok = FALSE;
    }
  }
  if (pool) package->BlOps()->UnloadChunk(package);
  package->Ops()->Unbind(package);
  attachInfo from{};
  package->Ops()->Detach(package, &from);
  package->Ops()->Release(package);
  return ok;
}
