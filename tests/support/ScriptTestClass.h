// Script classes for tests and benchmarks: an image assembled from text
// (scAssembler.h) becomes a Bytecode of a pool with the class-information
// record a compiled image carries, and its class is made.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClass.h"
#include "script/Bytecode.h"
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
  // clang-format off
  exTRY
    made = code->vtbl->CreateClassObj(code, pool);
    exPopTry(FALSE);
  exCATCH
    raised = exGetErrorCode();
    exPopTry(FALSE);
  exEND
      // clang-format on
      if (raised || !made) {
    *error = "class not made (error " + std::to_string(raised) + ")";
    return nullptr;
  }
  code->vtbl->SetClassInfo(code);
  return code->classRec;
}
