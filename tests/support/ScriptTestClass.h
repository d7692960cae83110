// Script classes for tests and benchmarks: an image assembled from text
// (scAssembler.h) becomes a Bytecode of a pool with the class-information
// record a compiled image carries, and its class is made.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "script/ScriptSvc.h"
#include "support/scAssembler.h"

// The class of the assembled image, or null with the reason in *error (the
// assembler's, or the error code CreateClassObj raised).
inline spClass* DefineScriptClass(Pool* pool, const std::string& text, std::string* error) {
  std::vector<UINT8> bytes;
  if (!scAssemble(text, &bytes, error)) return nullptr;
  spClass* desc = BytecodeClassDesc();
  auto* ops = static_cast<const BytecodeClassMethods*>(desc->vtbl.get());
  auto* code = reinterpret_cast<Bytecode*>(
      ops->NewSized(desc, pool, static_cast<UINT32>(bytes.size() - sizeof(Bytecode))));
  if (!code) {
    *error = "no memory";
    return nullptr;
  }
  std::memcpy(code->Bytes() + 4, bytes.data() + 4, bytes.size() - 4);  // all but the method-table word
  // No handle offsets, no swap runs, the method count.
  auto* info = static_cast<spClassInfo*>(pool->vtbl->Alloc(pool, sizeof(spClassInfo), 0));
  *info = spClassInfo{0, 0, static_cast<INT32>(code->numMethods)};
  code->hClassInfo = info;
  BOOL made = FALSE;
  INT32 raised = 0;
  exTRY {
    made = code->vtbl->CreateClassObj(code, pool);
    exPopTry(FALSE);
  }
  exCATCH {
    raised = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  if (raised || !made) {
    *error = "class not made (error " + std::to_string(raised) + ")";
    return nullptr;
  }
  code->vtbl->SetClassInfo(code);
  return code->classRec;
}

// A whole host (the script machine is service 26) with the authoring
// classes and a pool for the classes and objects of a test.
class ScriptMachineHost {
 public:
  ScriptMachineHost() : host_(spInstance::Create()) {
    host_->Init();
    spClassTable* t = host_->GetSpClassTable();
    t->Ops()->InitAuthoringClasses(t);
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
  }
  // The pool first: its classes go with their Bytecode objects, as a
  // program ends them (a host's end unloads a class still loaded before it
  // gives its heap back, as the last safety).
  ~ScriptMachineHost() {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }
  ScriptMachineHost(const ScriptMachineHost&) = delete;
  ScriptMachineHost& operator=(const ScriptMachineHost&) = delete;

  spInstance* host() const { return host_; }
  ScriptSvc* svc() const { return host_->GetScriptSvc(); }
  Pool* pool() const { return pool_; }
  spClassTable* classes() const { return host_->GetSpClassTable(); }
  spHandle* New(spClass* cls) const { return cls ? cls->vtbl->New(cls, pool_) : nullptr; }

 private:
  spInstance* host_;
  Pool* pool_;
};
