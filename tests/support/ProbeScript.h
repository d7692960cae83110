// A script as a debugger meets it at a stop: kProbeSource compiled, with its
// debugging records, by the engine's compiler against the engine's System
// table (the program's "SYM2" resource) into a pool of a host of its own.
// Its classes reach a system base class (Object, whose hName names an
// object) through a script base class with a field; Probe::Run has an
// argument and a block nested in its body; the fields hold a boolean, an
// 8-bit value, an array, a struct within a struct, an object pointer and a
// string. The debugger's tests and its condition fuzz target lay frames
// and objects of these classes out by hand.
#pragma once

#include <cstring>
#include <string>

#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/text/Scanner.h"
#include "platform/LowMemory.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"
#include "tests/support/TestHost.h"

inline constexpr const char* kProbeSource = R"(// The debugger's probe.
struct ProbeInner {
  int32 val;
}
struct ProbeOuter {
  int32 first;
  ProbeInner inner;
}

class ProbeBase : Object {
  int32 held;
}

class Probe : ProbeBase {
  int32 count;
  boolean flag;
  uint8 ch;
  uint8 nul;
  REAL pos[4];
  ProbeOuter obj;
  ProbeBase *other;
  string label;

  int32 Run(int32 arg) {
    int32 outerLocal;
    outerLocal = arg;
    {
      int32 innerLocal;
      innerLocal = outerLocal + count;
      count = innerLocal;
    }
    return count;
  }
}
)";

class ProbeScript {
 public:
  // The probe's source by default; a test may compile a source of its own.
  explicit ProbeScript(const char* source = kProbeSource) : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* classes = host_->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    // Scanned in place: the text lies in low memory.
    text_ = static_cast<CHAR*>(platform::LowAlloc(std::strlen(source) + 1));
    std::strcpy(text_, source);
    textId_ = Scanner::RegisterText(text_);
    const std::string name = "#" + std::to_string(textId_);
    mmSys* mm = host_->GetMmSys();
    SetHostOutputHook(&Record, this, &previousHook_, &previousUser_);
    raised_ = RaisedCode([&] {
      if (!LoadTypeSymbols(host_->pool)) return;
      pool_ = mm->vtbl->NewPool(mm);
      pool_->vtbl->AddRef(pool_);
      StrTableOfPool(pool_);
      spClass* scriptClass = ScriptClass();
      script_ = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool_));
      compiled_ = CompileScriptSource({pool_, "probe", script_, nullptr}, name.c_str(), scLocLocal, nullptr);
    });
    SetHostOutputHook(previousHook_, previousUser_, nullptr, nullptr);
  }
  ~ProbeScript() {
    if (script_) script_->vtbl->Release(reinterpret_cast<spHandle*>(script_));
    if (pool_) {
      pool_->vtbl->Release(pool_);
      pool_->vtbl->Release(pool_);
    }
    Scanner::UnregisterText(textId_);
    platform::LowFree(text_);
    host_->vtbl->Release(host_);
  }
  ProbeScript(const ProbeScript&) = delete;
  ProbeScript& operator=(const ProbeScript&) = delete;

  bool ok() const { return raised_ == 0 && compiled_ && Local() && System(); }
  // What the compile said, and the error it raised.
  std::string Messages() const { return messages_ + (raised_ ? "raised " + std::to_string(raised_) : ""); }
  spInstance* host() const { return host_; }
  Pool* pool() const { return pool_; }
  scSymbol* Local() const { return PoolSymbolTable(pool_); }
  scSymbol* System() const { return PoolSymbolTable(host_->pool); }

  // The table a token's location bits name (local or system here).
  scSymbol* TableOf(SymTok token) const {
    const UINT32 loc = SymLocOf(token);
    return loc == scLocLocal ? Local() : loc == scLocSystem ? System() : nullptr;
  }
  SymRecord* Record(SymTok token) const {
    scSymbol* table = TableOf(token);
    return table ? static_cast<SymRecord*>(table->Ops()->GetSymbolPtr(table, token)) : nullptr;
  }
  std::string Name(SymTok token) const {
    SymRecord* r = Record(token);
    scSymbol* table = TableOf(token);
    CHAR text[128] = "";
    if (r && r->name) table->Ops()->GetName(table, r->name, text, sizeof(text));
    return text;
  }
  SymTok Class(const char* name) const {
    scSymbol* local = Local();
    if (SymTok t = local->Ops()->FindToken(local, name, scTagClass)) return t;
    scSymbol* system = System();
    return system->Ops()->FindToken(system, name, scTagClass);
  }
  // A method of a class by name, through the class's method chain.
  SymTok Method(SymTok cls, const char* name) const {
    auto* c = static_cast<SymClass*>(Record(cls));
    for (SymTok m = c ? c->methods : 0; m; m = Record(m)->next)
      if (Name(m) == name) return m;
    return 0;
  }
  // The field of that name declared in the class or one of its bases.
  SymField* Field(SymTok cls, const char* name) const {
    for (SymTok c = cls; c;) {
      auto* r = static_cast<SymClass*>(Record(c));
      if (!r || r->tag != scTagClass) return nullptr;
      for (SymTok f = r->child; f; f = Record(f)->next)
        if (Record(f)->tag == scTagField && Name(f) == name) return static_cast<SymField*>(Record(f));
      c = r->super;
    }
    return nullptr;
  }
  // The field of that name among a block's, an argument scope's or a struct's own members.
  SymField* Member(SymTok scope, const char* name) const {
    SymRecord* s = Record(scope);
    for (SymTok f = s ? s->child : 0; f; f = Record(f)->next)
      if (Name(f) == name) return static_cast<SymField*>(Record(f));
    return nullptr;
  }

  Bytecode* Code(const char* className) const {
    for (Bytecode* code = script_ ? script_->hFirst.get() : nullptr; code; code = code->nextCode)
      if (std::strcmp(code->ClassName(), className) == 0) return code;
    return nullptr;
  }
  // The innermost block of a class's code: the context of the nested
  // block's instructions, as the debugging records give it.
  SymTok InnerBlock(const char* className) const {
    Bytecode* code = Code(className);
    Debugcode* debug = code ? code->debugObj.get() : nullptr;
    if (!debug) return 0;
    const auto* contexts =
        reinterpret_cast<const scDebugRange*>(reinterpret_cast<const UINT8*>(debug) + debug->offSymInfo);
    const UINT32 count = (BlockHeader(debug)->size - debug->offSymInfo) / sizeof(scDebugRange);
    for (UINT32 i = 0; i < count; ++i) {
      SymRecord* r = Record(contexts[i].key);
      if (r && r->tag == scTagBlock && Record(r->parent) && Record(r->parent)->tag == scTagBlock)
        return contexts[i].key;
    }
    return 0;
  }
  // A new object of a compiled class in the script's pool.
  spHandle* NewObject(const char* className) const {
    Bytecode* code = Code(className);
    spClass* cls = code ? code->classRec.get() : nullptr;
    spHandle* object = nullptr;
    if (cls) RaisedCode([&] { object = cls->vtbl->New(cls, pool_); });
    return object;
  }
  // A string of the script's pool as a STRING field holds it: the pool's
  // id in the top bits.
  UINT32 String(const char* text) const {
    strHandle h = 0;
    RaisedCode([&] { StrTable::Add(StrTableOfPool(pool_), text, &h); });
    return (static_cast<UINT32>(pool_->poolId) << 20) | (h & 0xFFFFFu);
  }

 private:
  static void Record(spInstance*, const CHAR* text, void* user) {
    static_cast<ProbeScript*>(user)->messages_ += text;
  }

  spInstance* host_;
  std::string messages_;
  HostOutputHook previousHook_ = nullptr;
  void* previousUser_ = nullptr;
  CHAR* text_ = nullptr;
  UINT32 textId_ = 0;
  Pool* pool_ = nullptr;
  Script* script_ = nullptr;
  BOOL compiled_ = FALSE;
  INT32 raised_ = 0;
};
