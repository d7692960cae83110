// Writes the seed inputs of scriptparse_fuzz into the folder given: the
// parser tests' sources (first byte 0 for a script, 1 for a declaration
// file), the generator's run cases as classes, and sources whose trees grow
// far deeper than the parser's stack (a+a+... of 100,000 terms, x++++... of
// 100,000 increments, 100,000 statements, parentheses past the stack's
// depth).
#include <cstdio>
#include <fstream>
#include <string>

#include "SeedUsage.h"
#include "support/ScriptParserCases.h"
#include "support/ScriptRunCases.h"

namespace {

void Write(const std::string& folder, const std::string& name, bool declarations, const std::string& source) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(declarations ? 1 : 0);
  out.write(source.data(), static_cast<std::streamsize>(source.size()));
}

std::string Repeat(const std::string& piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "scriptparse_seeds", "FOLDER", argc == 2); end >= 0)
    return end;
  const std::string folder = argv[1];
  int n = 0;
  for (const ParserExpressionCase& c : kParserExpressionCases)
    Write(folder, "expression" + std::to_string(n++), false,
          std::string("void f() { ") + c.expression + "; }");
  n = 0;
  for (const ParserStatementCase& c : kParserStatementCases)
    Write(folder, "statement" + std::to_string(n++), false, std::string("void f() { ") + c.body + " }");
  n = 0;
  for (const ParserMessageCase& c : kParserMessageCases)
    Write(folder, "source" + std::to_string(n++), c.declarations, c.source);
  n = 0;
  for (const ScriptRunCase& c : kScriptRunCases)
    Write(
        folder, "generate" + std::to_string(n++), false,
        std::string("class R {\n  ") + c.members + "\n  " + c.type + " f() {\n    " + c.body + "\n  }\n}\n");
  const size_t kDeep = 100000;
  Write(folder, "deep_sum", false, "void f() { x = a" + Repeat("+a", kDeep - 1) + "; }");
  Write(folder, "deep_increments", false, "void f() { x" + Repeat("++", kDeep) + "; }");
  Write(folder, "deep_assign", false, "void f() { x" + Repeat(" = x", 200) + "; }");
  Write(folder, "deep_parentheses", false,
        "void f() { x = " + Repeat("(", 200) + "a" + Repeat(")", 200) + "; }");
  Write(folder, "long_body", false, "void f() { " + Repeat("a; ", kDeep) + "}");
  Write(folder, "deep_else", true, "class C { void f() { " + Repeat("if (a) x; else ", 200) + "y; } }");
  return 0;
}
