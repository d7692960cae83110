// blScript: a script source's build (its imports followed first, then the
// compile into the scope of its package), the search for its file on the
// script path, its collected copy, its use by the project and by other
// scripts and objects, and applying it to an object.
#include "builder/blScript.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/blBeTask.h"
#include "builder/blDoc.h"
#include "builder/blGroup.h"
#include "builder/blPackage.h"
#include "core/files/fiSys.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/Object.h"
#include "core/objects/PoolIterator.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/text/Scanner.h"
#include "core/text/spString.h"
#include "core/text/trText.h"
#include "frame/auClassOps.h"
#include "frame/auScript.h"
#include "frame/frEditRecorder.h"
#include "script/Script.h"
#include "script/TypeModel.h"

namespace {

blScript* ScriptItemOf(frObject* o) { return static_cast<blScript*>(o); }

spInstance* HostOf(frObject* item) { return HostOfPool(PoolOf(item)); }

fiSys* FilesOf(frObject* item) {
  spInstance* host = HostOf(item);
  return host ? host->GetFiSys() : nullptr;
}

spClass* ClassNamed(frObject* item, const CHAR* name) {
  spInstance* host = HostOf(item);
  spClassTable* classes = host ? host->GetSpClassTable() : nullptr;
  return classes && name && name[0] ? classes->Ops()->FindClassByName(classes, name) : nullptr;
}

// The builder preferences' script folder, or empty.
void ScriptFolder(frObject* item, CHAR* out) {
  out[0] = 0;
  if (BuilderPrefs* prefs = BuilderPrefs::Of(HostOf(item))) prefs->GetScriptPath(out);
}

// The part of a path after its last '\', '/' or ':'.
const CHAR* FilePart(const CHAR* path) {
  const CHAR* leaf = path;
  for (const CHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') leaf = p + 1;
  return leaf;
}

// Whether path lies in the folder tree of folder (without regard to case).
BOOL InFolderTree(const CHAR* path, const CHAR* folder) {
  size_t n = std::strlen(folder);
  while (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) --n;
  if (n == 0 || std::strlen(path) <= n || (path[n] != '\\' && path[n] != '/')) return FALSE;
  return StrCmpNoCaseN(path, folder, static_cast<INT32>(n)) == 0;
}

// An import name names a script, never a file: one with a separator, a
// drive or a ".." would lead the file search out of the folders it is
// meant to search.
BOOL IsPlainScriptName(const CHAR* name) {
  if (!name[0]) return FALSE;
  if (std::strpbrk(name, "\\/:")) return FALSE;
  return std::strstr(name, "..") == nullptr;
}

// The main package of the item's project, or null.
blPackage* MainPackageOf(blObject* item) {
  blDoc* doc = item->BlOps()->GetBlDoc(item);
  return doc ? doc->DocOps()->FindMainPackage(doc) : nullptr;
}

// Calls visit with the name of every import statement of the source at
// path ("import" followed by a name or a string) until it answers FALSE.
// The file's errors are raised as the text scanner raises them.
template <class F>
void ForEachImport(spInstance* host, const CHAR* path, F&& visit) {
  trText reader(host);
  reader.OpenRead(path);
  CHAR token[kScanBufferSize];
  for (;;) {
    INT32 kind = reader.vtbl->NextToken(&reader, token, nullptr);
    if (kind == tokEndOfFile) return;
    if (kind != tokIdentifier || std::strcmp(token, "import") != 0) continue;
    kind = reader.vtbl->NextToken(&reader, token, nullptr);
    if (kind == tokEndOfFile) return;
    if ((kind == tokIdentifier || kind == tokLiteral) && !visit(token)) return;
  }
}

// The package's loads taken for a search, given back however it ends.
struct HeldChunks {
  std::vector<blPackage*> packages;
  Pool* Load(blPackage* package) {
    Pool* pool = package->BlOps()->LoadChunk(package);
    if (pool) packages.push_back(package);
    return pool;
  }
  ~HeldChunks() {
    for (auto it = packages.rbegin(); it != packages.rend(); ++it) (*it)->BlOps()->UnloadChunk(*it);
  }
};

// The classes a Script object defines: each compiled class's descriptor,
// looked up by its name when the chain holds none (after a load).
std::vector<spClass*> ClassesOf(frObject* item, Script* script) {
  std::vector<spClass*> classes;
  for (Bytecode* code = script ? script->hFirst.get() : nullptr; code; code = code->nextCode) {
    spClass* cls = code->classRec ? code->classRec.get() : ClassNamed(item, code->ClassName());
    if (cls) classes.push_back(cls);
  }
  return classes;
}

Script* ScriptObjectOf(blScript* self) {
  spHandle* object = self->BlOps()->GetObject(self);
  return object && object->IsAFast(ScriptClass()) ? static_cast<Script*>(object) : nullptr;
}

// The packages of the project, in tree order (those in groups too).
void CollectPackages(frObject* parent, std::vector<blPackage*>& out) {
  for (frObject* o = parent->Ops()->GetDownObj(parent); o; o = o->Ops()->GetRightObj(o)) {
    if (blPackage::IsPackage(o))
      out.push_back(static_cast<blPackage*>(o));
    else if (blGroup::IsGroup(o))
      CollectPackages(o, out);
  }
}

// The package of the project whose pool holds the unit, or null.
blPackage* PackageOfUnit(blScript* self, auObject* unit) {
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  return doc && unit ? blDocPackageOfPool(doc, PoolOf(unit)) : nullptr;
}

}  // namespace

const blScriptMethods* blScript::Methods() {
  static const blScriptMethods* table = [] {
    blScriptMethods t{};
    static_cast<blObjectMethods&>(t) = *blObject::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.HWrite = HWrite;
    t.UIClearPart = UIClearPart;
    t.MakeViewer = MakeViewer;
    t.BuildFile = BuildFile;
    t.SaveSourceFile = SaveSourceFile;
    t.GetFolderName = GetFolderName;
    t.GetFileExtension = GetFileExtension;
    t.ResolveFile = ResolveFile;
    t.UIMoveToNewPackage = UIMoveToNewPackage;
    t.SaveTempFile = SaveTempFile;
    t.LoadTempFile = LoadTempFile;
    t.GetDependentObject = GetDependentObject;
    t.UIApply = UIApply;
    t.GetFirstClass = GetFirstClass;
    t.ResolveImports = ResolveImports;
    t.FindImport = FindImport;
    t.ImportFile = ImportFile;
    t.MarkScriptUsed = MarkScriptUsed;
    return MakeStaticTable(t);
  }();
  return table;
}

// --- Overrides ---------------------------------------------------------------

void blScript::Init(spHandle* self) { static_cast<blScript*>(self)->used = TRUE; }

void blScript::Dispose(spHandle* self) {
  blScript* item = static_cast<blScript*>(self);
  if (item->BlOps()->GetObject(item)) item->BlOps()->UnloadChunk(item);
}

INT32 blScript::HWrite(frObject* self, WriteArgs* args) {
  return ScriptItemOf(self)->used ? blObject::Methods()->HWrite(self, args) : 0;
}

void blScript::UIClearPart(frObject* self, INT32 type, INT32 part) {
  if (type != 1) {
    blObject::Methods()->UIClearPart(self, type - 1, part);
    return;
  }
  blScript* item = ScriptItemOf(self);
  blPackage* own = item->BlOps()->GetBlPackage(item);
  blPackage* main = MainPackageOf(item);
  if (!own) return;
  {
    HeldChunks held;
    if (!held.Load(own)) return;
    Script* script = ScriptObjectOf(item);
    if (!script) return;
    CHAR name[blNameSize];
    item->Ops()->GetName(item, name);
    // A main package's script is seen by every package; any other only by
    // its own.
    std::vector<blPackage*> packages;
    blDoc* doc = item->BlOps()->GetBlDoc(item);
    if (own == main && doc)
      CollectPackages(doc, packages);
    else
      packages.push_back(own);
    Pool* mainPool = main ? held.Load(main) : nullptr;
    for (blPackage* package : packages) {
      Pool* pool = held.Load(package);
      if (!pool) continue;
      const CHAR* kind = nullptr;
      CHAR user[blNameSize] = "";
      if (scSymbol* table = PoolSymbolTable(pool)) {
        TypeModel* model = TypeModel::Create(pool, table->type, mainPool);
        if (model) {
          const SymTok dependent = model->FindDependentPackage(model->FindName(name));
          if (SymRecord* record = dependent ? model->GetSymbol(dependent) : nullptr) {
            model->GetNameText(record->name, user, sizeof user);
            kind = "script";
          }
          model->Release();
        }
      }
      if (!kind) {
        if (frObject* dependent = item->ScriptOps()->GetDependentObject(item, pool)) {
          dependent->Ops()->GetName(dependent, user);
          kind = "object";
        }
      }
      if (kind) {
        ShowMessageF("Cannot delete script, it is used by %s %s", kind, user);
        return;
      }
    }
  }
  frObject::UIClearPart(self, type, part);
}

spHandle* blScript::BuildFile(blObject* self, const CHAR* path, Pool* pool) {
  blScript* item = static_cast<blScript*>(self);
  if (spHandle* object = item->BlOps()->GetObject(item)) return object;
  if (!item->ScriptOps()->ResolveImports(item, path)) return nullptr;
  CHAR name[blNameSize];
  item->Ops()->GetName(item, name);
  blPackage* own = item->BlOps()->GetBlPackage(item);
  blPackage* main = MainPackageOf(item);
  // The scope: the engine's declarations for "system", the project's
  // shared scope in the main package, the package's own elsewhere.
  UINT32 scope = scLocLocal;
  if (StrCmpNoCase(name, "system") == 0)
    scope = scLocSystem;
  else if (own && own == main)
    scope = scLocGlobal;
  auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auScriptClass()), nullptr, pool, nullptr);
  if (!unit) return nullptr;
  unit->Ops()->SetName(unit, name);
  unit->Ops()->SetFilename(unit, path);
  auto* scriptUnit = static_cast<auScript*>(unit);
  BOOL compiled = FALSE;
  {
    HeldChunks held;
    Pool* mainPool = pool;
    if (scope == scLocLocal) mainPool = main ? held.Load(main) : nullptr;
    // The compile's own raises are its failures; the unit goes with them.
    exTRY {
      compiled = auScript::ReadScriptFile(scriptUnit, path, scope, mainPool);
      exPopTry(FALSE);
    }
    exCATCH {
      compiled = FALSE;
      exPopTry(FALSE);
    }
    exEND
  }
  Script* script = auScript::ScriptOf(scriptUnit);
  if (!compiled || !script) {
    if (script) auPoolRemoveTopLevel(script);
    unit->Ops()->Release(unit);
    return nullptr;
  }
  // An item finds its object by id; a Script gets none of its own.
  if (!script->id) script->id = NextObjectId(pool);
  // The package's scripts keep its pool loaded while they exist (System
  // declarations belong to no package's scope).
  if (scope != scLocSystem) item->BlOps()->LoadChunk(item);
  item->used = TRUE;
  if (!item->onScriptPath) {
    CHAR folder[blPathSize];
    ScriptFolder(item, folder);
    if (folder[0] && InFolderTree(path, folder)) item->onScriptPath = TRUE;
  }
  return script;
}

BOOL blScript::SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags) {
  blScript* item = static_cast<blScript*>(self);
  if (!(flags & blSaveCollect) || !item->used) return FALSE;
  CHAR source[blPathSize];
  item->Ops()->GetFilename(item, source);
  if (!source[0]) return FALSE;
  if (!(flags & blScriptCollect)) {
    if (item->onScriptPath) return FALSE;
    // A file outside the project's folder stays where it is.
    CHAR folder[blPathSize] = "";
    if (blDoc* doc = item->BlOps()->GetBlDoc(item)) {
      CHAR project[blPathSize];
      doc->Ops()->GetFilename(doc, project);
      std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(FilePart(project) - project), project);
    }
    fiSys* files = FilesOf(item);
    CHAR relative[blPathSize];
    if (!files || !folder[0] || !files->Ops()->MakeRelativePath(files, source, folder, relative) ||
        std::strncmp(relative, "..\\", 3) == 0 || std::strncmp(relative, "../", 3) == 0)
      return FALSE;
  }
  item->onScriptPath = FALSE;
  item->BlOps()->CopySourceFile(item, source, basePath, "script", TRUE);
  return TRUE;
}

const CHAR* blScript::GetFolderName(blObject*) { return "Scripts"; }
const CHAR* blScript::GetFileExtension(blObject*) { return ".ksc"; }

BOOL blScript::ResolveFile(blObject* self, CHAR* path) {
  blScript* item = static_cast<blScript*>(self);
  CHAR tried[blPathSize];
  std::snprintf(tried, sizeof tried, "%s", path);
  // Twice at most: as named, then a ".tav" name as ".ksc".
  for (INT32 pass = 0; pass < 2; ++pass) {
    if (!item->onScriptPath && blObject::ResolveFile(item, tried)) {
      std::snprintf(path, blPathSize, "%s", tried);
      return TRUE;
    }
    CHAR folder[blPathSize];
    ScriptFolder(item, folder);
    fiSys* files = FilesOf(item);
    CHAR found[blPathSize];
    if (files && folder[0] && files->Ops()->FindFileInTree(files, found, folder, FilePart(tried))) {
      std::snprintf(path, blPathSize, "%s", found);
      item->onScriptPath = TRUE;
      return TRUE;
    }
    const size_t n = std::strlen(tried);
    if (pass > 0 || n < 4 || StrCmpNoCase(tried + n - 4, ".tav") != 0) return FALSE;
    std::memcpy(tried + n - 4, ".ksc", 4);
  }
  return FALSE;
}

void blScript::UIMoveToNewPackage(blObject*, blPackage*) {}

BOOL blScript::SaveTempFile(blObject*, const CHAR*) { return TRUE; }
BOOL blScript::LoadTempFile(blObject*, const CHAR*) { return TRUE; }

// --- Operations in slot order -------------------------------------------------

frObject* blScript::GetDependentObject(blScript* self, Pool* pool) {
  if (!pool) return nullptr;
  blDoc* doc = self->BlOps()->GetBlDoc(self);
  for (spClass* cls : ClassesOf(self, ScriptObjectOf(self))) {
    PoolIterator objects(pool, cls, piDeep);
    for (spHandle* o; (o = objects.Next());) {
      auto* object = static_cast<Object*>(o);
      if (auto* unit = static_cast<frObject*>(object->GetAuObj())) return unit;
      if (blObject* item = doc ? doc->DocOps()->FindObject(doc, object) : nullptr) return item;
    }
  }
  return nullptr;
}

void blScript::MakeViewer(frObject* self) {
  CHAR path[blPathSize] = "";
  self->Ops()->GetFilename(self, path);
  const blAppBuildAccess* app = blDoc::AppBuildAccess();
  if (path[0] && app && app->OpenInEditor) app->OpenInEditor(blWindowScript, path);
}

void blScript::UIApply(blScript* self, auObject* target, auObject* next, moPropId* property) {
  if (!target) return;
  blPackage* own = self->BlOps()->GetBlPackage(self);
  if (own != MainPackageOf(self) && PackageOfUnit(self, target) != own) {
    ShowMessageF(
        "Scripts that are not in the main package can only be applied to objects in the same package");
    return;
  }
  spHandle* object = target->itsMdObj;
  spClass* cls = object ? self->ScriptOps()->GetFirstClass(self) : nullptr;
  if (!cls) return;
  // A task class makes a new task of it in the target's package, applied
  // to the target; both one undo step.
  spClass* task = ClassNamed(self, "BeTask");
  if (task && cls->vtbl->IsAEx(cls, task)) {
    blPackage* place = PackageOfUnit(self, target);
    if (!place) return;
    frEditGroup group(frObject::EditHistoryOf(target));
    if (blBeTask* made = blBeTask::UINewTask(cls, place))
      made->TaskOps()->UIApply(made, target, next, property);
    return;
  }
  if (property) {
    ShowMessageF("Only task scripts can be applied here");
    return;
  }
  // Either class's built-in base derives from the other's.
  spClass* objectClass = object->GetClass();
  spClass* scriptBase = cls->vtbl->GetBuiltinBaseClass(cls);
  spClass* objectBase = objectClass->vtbl->GetBuiltinBaseClass(objectClass);
  if (!scriptBase || !objectBase ||
      (!scriptBase->vtbl->IsAEx(scriptBase, objectBase) && !objectBase->vtbl->IsAEx(objectBase, scriptBase)))
    return;
  // The change-class command records the change as one undo step: a copy
  // of the unit and its object, of the same authoring class and the
  // script's engine class, takes the unit's place; undo puts the unit back.
  if (const frEditRecorder& recorder = FrameEditRecorder(); recorder.ChangeClass) {
    frEditGroup group(frObject::EditHistoryOf(target));
    recorder.ChangeClass(target, target->GetClass(), cls);
  }
  if (blDoc* doc = self->BlOps()->GetBlDoc(self)) doc->DocOps()->ClearSelect(doc);
}

spClass* blScript::GetFirstClass(blScript* self) {
  if (!self->BlOps()->LoadObject(self)) return nullptr;
  const std::vector<spClass*> classes = ClassesOf(self, ScriptObjectOf(self));
  self->BlOps()->UnloadChunk(self);
  return classes.empty() ? nullptr : classes.front();
}

BOOL blScript::ResolveImports(blScript* self, const CHAR* path) {
  CHAR own[blNameSize];
  self->Ops()->GetName(self, own);
  spInstance* host = HostOf(self);
  blPackage* package = self->BlOps()->GetBlPackage(self);
  BOOL ok = TRUE;
  self->resolving = TRUE;
  // The flag goes down however the scan ends; an error raised on the way
  // fails the build and goes on to the caller.
  struct Resolving {
    blScript* item;
    ~Resolving() { item->resolving = FALSE; }
  } resolving{self};
  ForEachImport(host, path, [&](const CHAR* name) {
    if (StrCmpNoCase(name, own) == 0) {
      OutputPrintf(host, "error: Script %s tried to import itself\n", own);
      ok = FALSE;
      return FALSE;
    }
    if (blScript* found = self->ScriptOps()->FindImport(self, name)) {
      if (found->BlOps()->GetBlPackage(found) != package) return TRUE;
      if (found->resolving) {
        OutputPrintf(host, "error: Recursive import from script %s to script %s\n", own, name);
        ok = FALSE;
        return FALSE;
      }
      if (!found->BlOps()->Build(found)) ok = FALSE;
      return ok;
    }
    if (!self->ScriptOps()->ImportFile(self, name)) {
      OutputPrintf(host, "error: Cannot import script %s\n", name);
      ok = FALSE;
    }
    return ok;
  });
  return ok;
}

blScript* blScript::FindImport(blScript* self, const CHAR* name) {
  auto findIn = [&](blPackage* package) -> blScript* {
    if (!package) return nullptr;
    for (frObject* c = package->Ops()->GetDownObj(package); c; c = c->Ops()->GetRightObj(c)) {
      if (!IsScript(c)) continue;
      CHAR other[blNameSize];
      c->Ops()->GetName(c, other);
      if (StrCmpNoCase(other, name) == 0) return ScriptItemOf(c);
    }
    return nullptr;
  };
  blPackage* own = self->BlOps()->GetBlPackage(self);
  if (blScript* found = findIn(own)) return found;
  blPackage* main = MainPackageOf(self);
  return main != own ? findIn(main) : nullptr;
}

blScript* blScript::ImportFile(blScript* self, const CHAR* name) {
  if (!IsPlainScriptName(name)) return nullptr;
  blPackage* package = self->BlOps()->GetBlPackage(self);
  if (!package || !package->PkgOps()->AddScript) return nullptr;
  CHAR file[blPathSize];
  self->Ops()->GetFilename(self, file);
  CHAR folder[blPathSize];
  std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(FilePart(file) - file), file);
  blObject* previous = package->PkgOps()->FindPrevious(package, self);
  if (previous == package) previous = nullptr;
  blObject* added = package->PkgOps()->AddScript(package, folder[0] ? folder : nullptr, name, previous);
  return added && IsScript(added) ? static_cast<blScript*>(added) : nullptr;
}

void blScript::MarkScriptUsed(blScript* self) {
  self->used = TRUE;
  CHAR path[blPathSize];
  self->Ops()->GetFilename(self, path);
  if (!path[0]) return;
  // A source that cannot be read any more marks nothing else.
  exTRY {
    ForEachImport(HostOf(self), path, [&](const CHAR* name) {
      blScript* found = self->ScriptOps()->FindImport(self, name);
      if (found && !found->used) found->ScriptOps()->MarkScriptUsed(found);
      return TRUE;
    });
    exPopTry(FALSE);
  }
  exCATCH {
    exPopTry(FALSE);
  }
  exEND
}

BOOL blScript::IsScript(const frObject* object) {
  return object && object->IsAFast(blScriptClass()) && BlockHeader(object)->size >= sizeof(blScript);
}

spClass* blScriptClass() {
  static spClass* cls = [] {
    spClass* c = spClass::Create(blScript::Methods(), "blScript", "blObject", sizeof(blScript), nullptr);
    c->superClass = blObjectClass();
    return c;
  }();
  return cls;
}
