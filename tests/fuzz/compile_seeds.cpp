// Writes the seed inputs of compile_fuzz into the folder given: the text of
// every engine declaration file (src/sym/*.sym), the generator's run cases
// as classes over Object, the parser tests' sources, two classes with
// scripted Init and Dispose, field-only superclasses and a signature clash.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SeedUsage.h"
#include "support/ScriptParserCases.h"
#include "support/ScriptRunCases.h"

namespace {

void Write(const std::string& folder, const std::string& name, const std::string& source) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(source.data(), static_cast<std::streamsize>(source.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "compile_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  const std::filesystem::path declarations =
      (std::filesystem::path(__FILE__).parent_path() / "../../src/sym").lexically_normal();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(declarations, ec)) {
    if (entry.path().extension() != ".sym") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Write(folder, "sym_" + entry.path().stem().string(), text.str());
  }
  if (ec) {
    std::fprintf(stderr, "compile_seeds: cannot read %s\n", declarations.c_str());
    return 1;
  }
  int n = 0;
  for (const ScriptRunCase& c : kScriptRunCases)
    Write(folder, "run" + std::to_string(n++),
          std::string("class R : Object {\n  ") + c.members + "\n  " + c.type + " f() {\n    " + c.body +
              "\n  }\n}\n");
  n = 0;
  for (const ParserStatementCase& c : kParserStatementCases)
    Write(folder, "statement" + std::to_string(n++),
          std::string("class S : Object {\n  int32 x, i;\n  void f() { ") + c.body + " }\n}\n");
  n = 0;
  for (const ParserMessageCase& c : kParserMessageCases)
    if (!c.declarations) Write(folder, "source" + std::to_string(n++), c.source);
  // Two classes, one over the other, whose Init and Dispose are scripted:
  // creating and releasing their objects runs script code.
  Write(folder, "init_dispose",
        "class A : Object {\n  int32 n;\n  void Init() { n = 5; }\n  int32 Get() { return n; }\n}\n"
        "class B : A {\n  int32 m;\n  void Init() { m = Get() + 1; }\n  void Dispose() { m = 0; }\n}\n");
  // A field-only class subclassed in the same source, and a method named
  // like an engine method with another signature.
  Write(folder, "field_only_base",
        "class Base : Object { int32 f1; }\nclass Mid : Base { int32 f2; }\n"
        "class Sub : Mid { int32 M() { f1 = 1; f2 = 2; return f1 + f2; } }\n");
  Write(folder, "signature_clash", "class Str : Object {\n  int32 Copy() { return 1; }\n}\n");
  return 0;
}
