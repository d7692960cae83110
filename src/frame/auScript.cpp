// The script authoring unit: its compile, reload check and recompile over
// the compile driver, its table and descriptor.
#include "frame/auScript.h"

#include "core/kernel/Pool.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/piCom.h"
#include "frame/frBuilderAccess.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"

namespace {

// The main package's pool lent to a recompile, given back on every path.
struct auScriptLentPool {
  blPackage* package = nullptr;
  Pool* pool = nullptr;
  // A null package means nothing was borrowed, so a script without a document or main package
  // unloads nothing.
  ~auScriptLentPool() {
    if (package) FrameBuilderAccess().UnloadChunk(package);
  }
};

}  // namespace

const auObjectMethods* auScript::Methods() {
  static const auObjectMethods* table = [] {
    // Starts from a copy of auObject's table, so slots not replaced here keep the base behaviour.
    auObjectMethods t = *auObject::Methods();
    t.HWrite = HWrite;
    t.Reload = [](auObject* self) { Reload(static_cast<auScript*>(self)); };
    return MakeStaticTable(t);
  }();
  return table;
}

// Writes nothing and reports 0.
INT32 auScript::HWrite(frObject*, WriteArgs*) { return 0; }

// Null both when no engine object is attached and when it is of another class, so callers need one
// test only.
Script* auScript::ScriptOf(auScript* self) {
  spHandle* engine = self->itsMdObj;
  return engine && engine->IsAFast(ScriptClass()) ? static_cast<Script*>(engine) : nullptr;
}

BOOL auScript::ReadScriptFile(auScript* self, const CHAR* filename, UINT32 theLoc, Pool* mainPool) {
  self->loc = theLoc;
  Script* script = ScriptOf(self);
  if (!script) {
    exTHROW(exErrInvalidParam);
    return FALSE;
  }
  CHAR name[64];
  self->Ops()->GetName(self, name);
  const ScriptCompileTarget target{PoolOf(script), name, script, self};
  if (!CompileScriptSource(target, filename, theLoc, mainPool)) return FALSE;
  // Despite its name, modTime holds the GetCRC value that Reload compares; it is stored only after
  // a successful compile, so a failed one leaves the earlier value.
  self->modTime = self->Ops()->GetCRC(self);
  return TRUE;
}

// Compiles nothing itself: a differing value only marks the package, and modTime stays as it was
// until ReadScriptFile succeeds.
void auScript::Reload(auScript* self) {
  if (self->Ops()->GetCRC(self) == self->modTime) return;
  if (blPackage* package = auObject::GetBlPackage(self)) FrameBuilderAccess().MarkScriptDirty(package);
}

BOOL auScript::Recompile(auScript* self) {
  FILENAME file;
  self->Ops()->GetFilename(self, file);
  if (Script* script = ScriptOf(self)) script->vtbl->Dispose(script);
  auScriptLentPool lent;
  if (blDoc* doc = auObject::GetBlDoc(self)) {
    const frBuilderAccess& builder = FrameBuilderAccess();
    lent.package = builder.FindMainPackage(doc);
    if (lent.package) lent.pool = builder.LoadChunk(lent.package);
  }
  // The return value is computed before lent is destroyed, so the main package's pool stays loaded
  // for the whole compile.
  return ReadScriptFile(self, file, self->loc, lent.pool);
}

spClass* auScriptClass() {
  static spClass* cls =
      auClass::Create(auScript::Methods(), "auScript", "auObject", "Script", sizeof(auScript));
  return cls;
}
