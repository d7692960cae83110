// A fixture that runs a script source through the parser and the semantic
// checks: every method with a body is checked in its own scope and gets its
// missing return. Answers the message lines as the host received them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/kernel/Pool.h"
#include "core/objects/StrTable.h"
#include "script/ParseTree.h"
#include "script/ScriptParser.h"
#include "script/SourceReader.h"
#include "script/TypeModel.h"
#include "support/HostOutputRecorder.h"
#include "support/ScriptCompileFixture.h"
#include "support/SymbolBuilder.h"

class SemanticCheckRun : public ScriptCompileFixture {
 protected:
  // Parses the source as the file "checks.ksc" into a fresh pool and checks
  // every method body; answers the messages, one line each.
  std::string Check(const std::string& source) {
    OpenCompile();
    EXPECT_TRUE(reader_->OpenSource(Put("checks.ksc", source).c_str()));
    out_.Clear();
    // As a compile does: the source's classes in a package of their own,
    // every virtual method's body checked once the source is read; a method
    // defined outside any class (the cue form) is checked as a chain.
    model_->BeginPackage("checks");
    ScriptParser parser(ScriptParser::kCompileDepth);
    parser.ParseScript(reader_);
    model_->CheckMethodBodies();  // the package stays open: the tests read the bodies
    SymRecord* last = model_->GetSymbol(reader_->lastMethod);
    if (last && !model_->As<SymClass>(last->parent, scTagClass))
      model_->CheckMethodBodies(reader_->lastMethod);
    std::string all;
    for (const std::string& line : out_.lines()) all += line;
    return all;
  }

  // The body of the method of the name, after Check.
  ParseNode* Body(const char* name) {
    const SymStr wanted = model_->FindName(name);
    SymbolIterator records;
    records.Init(model_);
    while (SymTok tok = records.Next()) {
      SymMethod* m = model_->As<SymMethod>(tok, scTagMethod);
      if (m && m->body && wanted && model_->SameName(m->name, wanted)) return WordNode(m->body);
    }
    return nullptr;
  }
};
