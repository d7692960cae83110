// A fixture that compiles script sources to class images: the engine types
// of kTestSystemDeclarations compiled as the host's System table, the test
// system module installed as the script machine's Sys module, and per
// source a fresh pool in which the source is parsed, checked and generated
// as a compile does. Images are listed in the assembler's syntax for
// failure messages, and their methods called on the machine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kernel/Bytecode.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spConfiguration.h"
#include "script/ScriptParser.h"
#include "script/ScriptSvc.h"
#include "script/scDisasm.h"
#include "support/ScriptCompileFixture.h"
#include "support/TestScriptModule.h"

class ScriptGenerateFixture : public ScriptSourceFixture {
 protected:
  ScriptGenerateFixture() {
    // The rest of the installed configuration's services (the platform
    // service is the fixture's) and its classes.
    spFactoryTable factories = DefaultFactoryTable();
    factories.factory[spSvcFILE] = nullptr;
    EXPECT_TRUE(host()->InitServices(factories));
    spClassTable* classes = host()->GetSpClassTable();
    classes->Ops()->InitAuthoringClasses(classes);
    Pool* hostPool = host()->pool;
    TypeModel* system = TypeModel::Create(hostPool, scLocSystem, nullptr);
    SourceReader* reader = SourceReader::New(hostPool);
    reader->model = system;
    ParseTree* tree = ParseTree::New(system, reader);
    reader->tree = tree;
    system->tree = tree;
    EXPECT_TRUE(reader->OpenSource(Put("system.sym", kTestSystemDeclarations).c_str()));
    system->BeginPackage("system");
    ScriptParser parser(ScriptParser::kCompileDepth);
    EXPECT_EQ(parser.ParseScript(reader), 0) << Messages();
    system->EndPackage(TRUE);
    ParseTree::Delete(tree);
    SourceReader::Delete(reader);
    system->Release();
    module_ = TestScriptModule::Install(host());
    out_.Clear();
  }

  // Compiles the source as "gen.ksc": parsed into a package of its own,
  // every method body checked, and, with no error, the package's classes
  // generated. Answers the last image of the chain (null after any error;
  // the messages are in Messages(), an engine error raised in raised_). The
  // package is kept, so the tests can read its symbols.
  Bytecode* Compile(const std::string& source) {
    OpenCompile();
    out_.Clear();
    raised_ = 0;
    if (!reader_->OpenSource(Put("gen.ksc", source).c_str())) {
      ADD_FAILURE() << "cannot open the source";
      return nullptr;
    }
    Bytecode* code = nullptr;
    model_->BeginPackage("gen");
    raised_ = RaisedCode([&] {
      ScriptParser parser(ScriptParser::kCompileDepth);
      if (parser.ParseScript(reader_) != 0 || reader_->errorCount != 0) return;
      model_->CheckMethodBodies();
      if (tree_->errorCount == 0) code = model_->GenerateClasses(nullptr, "gen.ksc");
    });
    model_->EndPackage(TRUE);
    return code;
  }

  // The host's message lines since the last compile, joined.
  std::string Messages() const {
    std::string all;
    for (const std::string& line : out_.lines()) all += line;
    return all;
  }

  // The whole image in the assembler's syntax.
  static std::string Listing(const Bytecode* code) {
    return code ? scDisassemble(code, BlockHeader(code)->size) : "(no image)";
  }

  // The code of method entry n: from its code offset to the next entry's
  // (in code order) or to the end of the code without its padding.
  static std::vector<UINT8> MethodCode(const Bytecode* code, UINT32 n) {
    const scMethodEntry* entries = code->Methods();
    const UINT32 start = entries[n].codeOffset;
    UINT32 end = code->CodeLength();
    for (UINT32 i = 0; i < code->NumEntries(); ++i)
      if (entries[i].codeOffset > start && entries[i].codeOffset < end) end = entries[i].codeOffset;
    // Every method ends in a return, which has no operand: zeros after the
    // last one are the code's padding.
    while (end > start && code->Code()[end - 1] == 0) --end;
    return std::vector<UINT8>(code->Code() + start, code->Code() + end);
  }

  // A new object of the image's class in the compile's pool.
  spHandle* NewObject(const Bytecode* code) {
    spClass* cls = code ? code->classRec.get() : nullptr;
    return cls ? cls->vtbl->New(cls, pool_) : nullptr;
  }

  // Calls the slot on the object through the machine with the argument
  // words (argument 0 first) and answers the result word; kind 1 for an
  // integer or pointer result, 2 for a float, 0 for none. An engine error
  // raised by the call is in raised_.
  UINT32 Call(spHandle* object, UINT32 slot, std::vector<UINT32> args = {}, UINT16 kind = 1) {
    scCallRecord record{static_cast<UINT16>(args.size()), kind, 0};
    raised_ = RaisedCode(
        [&] { EXPECT_EQ(InvokeMethod(object, args.data(), &record, slot, nullptr), 0) << "slot " << slot; });
    return record.value;
  }

  TestScriptModule* module_ = nullptr;
  INT32 raised_ = 0;
};
