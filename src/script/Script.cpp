// The Script object: its chain of compiled classes, its marking for web
// files and streams, its table and descriptor.
#include "script/Script.h"

#include "core/kernel/AuthoringAccess.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/piCom.h"
#include "core/kernel/spClassIds.h"
#include "platform/LowMemory.h"

// Implements the Script object's operations and the descriptor that publishes them. A compile
// hands its classes over through SetChain, and they stay until Dispose releases them. Init does
// nothing here.
void Script::Init(spHandle*) {}

void Script::Dispose(spHandle* self) {
  auto* script = static_cast<Script*>(self);
  Bytecode* code = script->hFirst;
  // Cleared before the first Release, so a second Dispose finds an empty chain;
  // CompileScriptSource disposes a Script it goes on using.
  script->hFirst = nullptr;
  while (code) {
    // Release may free the image, so the link must be read before it.
    Bytecode* next = code->nextCode;
    code->vtbl->Release(reinterpret_cast<spHandle*>(code));
    code = next;
  }
}

spHandle* Script::Copy(spHandle*, CopyArgs*) { return nullptr; }

void Script::Mark(spHandle* self, MarkArgs* args) {
  auto* script = static_cast<Script*>(self);
  if (args && (args->type == mtMarkWeb || args->type == mtMarkStream)) {
    // Returning before Object::Mark leaves the Script unmarked; one without itsAuObj is marked as
    // usual.
    if (script->itsAuObj && Authoring().UnitItemUnused(script->itsAuObj)) return;
  }
  Object::Mark(self, args);
}

BOOL Script::Bind(Script*) { return FALSE; }

void Script::Unbind(Script*) {}

void Script::SetChain(Script* self, Bytecode* chain) { self->hFirst = chain; }

const ScriptMethods* Script::Methods() {
  static const ScriptMethods* table = [] {
    ScriptMethods t{};
    // Object's entries must be copied first, since this assignment would overwrite Init, Dispose,
    // Copy and Mark.
    static_cast<ObjectMethods&>(t) = *Object::Methods();
    t.Init = Init;
    t.Dispose = Dispose;
    t.Copy = Copy;
    t.Mark = Mark;
    t.Bind = Bind;
    t.Unbind = Unbind;
    return MakeStaticTable(t);
  }();
  return table;
}

spClass* ScriptClass() {
  static spClass* cls = [] {
    auto* self = static_cast<spClass*>(platform::StaticAlloc(sizeof(spClass), 4));
    spClass::ConstructWithGuid(self, NewMethodVariable(Script::Methods()), "Script", "Object", sizeof(Script),
                               &CLSID_Script);
    return self;
  }();
  return cls;
}
