// A script source compiled through the real compile driver in an authoring
// host that has loaded the engine's System declarations, so that it calls
// the built-in modules by name: an object of its class is made, its
// OnUpdate run, and the words of its fields after Object's 40 bytes read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/Bytecode.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"
#include "support/FileTestHost.h"
#include "support/TestHost.h"

struct CompiledUpdateRun {
  bool compiled = false;
  BOOL updated = FALSE;
  std::vector<UINT32> words;  // the fields after Object's, as OnUpdate left them
  std::string messages;       // what the compile printed
};

inline void CompiledUpdateRecordOutput(spInstance*, const CHAR* text, void* user) {
  *static_cast<std::string*>(user) += text;
}

// Compiles source (one class whose OnUpdate fills its fields) and runs
// OnUpdate once on a new object of it; wordCount fields are read.
inline CompiledUpdateRun RunCompiledUpdate(const char* source, size_t wordCount) {
  CompiledUpdateRun run;
  const std::filesystem::path dir = NewTempFolder("compiled-update-");
  platform::SetDriveFolder('K', dir.c_str());
  platform::SetModuleFileName("K:\\prog.exe");
  BuilderHost* host = OpenBuilderHost(0);
  SetHostOutputHook(&CompiledUpdateRecordOutput, &run.messages, nullptr, nullptr);
  if (host && LoadTypeSymbols(host->pool)) {
    mmSys* mm = host->GetMmSys();
    Pool* pool = mm->vtbl->NewPool(mm);
    StrTableOfPool(pool);
    spClass* scriptClass = ScriptClass();
    auto* script = static_cast<Script*>(scriptClass->vtbl->New(scriptClass, pool));
    std::ofstream(dir / "user.ksc", std::ios::binary) << source;
    BOOL ok = FALSE;
    EXPECT_EQ(
        RaisedCode([&] {
          ok = CompileScriptSource({pool, "User", script, nullptr}, "K:\\user.ksc", scLocLocal, nullptr);
        }),
        exErrNone);
    run.compiled = ok && script->hFirst;
    if (run.compiled) {
      spClass* cls = script->hFirst->classRec;
      auto* object = reinterpret_cast<Object*>(cls->vtbl->New(cls, pool));
      EXPECT_EQ(RaisedCode([&] { run.updated = object->Ops()->OnUpdate(object); }), exErrNone);
      run.words.resize(wordCount);
      std::memcpy(run.words.data(), reinterpret_cast<UINT8*>(object) + sizeof(Object), wordCount * 4);
      object->vtbl->Release(object);
    }
    script->vtbl->Release(script);
    pool->vtbl->Release(pool);
  } else {
    ADD_FAILURE() << "no authoring host with the System declarations";
  }
  if (host) CloseBuilderHost(host);
  SetHostOutputHook(nullptr, nullptr, nullptr, nullptr);
  platform::SetModuleFileName(nullptr);
  platform::SetDriveFolder('K', nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return run;
}
