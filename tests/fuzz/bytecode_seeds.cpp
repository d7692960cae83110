// Writes the seed inputs of bytecode_fuzz: each assembler program given on
// the command line, assembled, into the folder named last.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "support/scAssembler.h"

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "bytecode_seeds", "PROGRAM.kasm ... FOLDER", argc >= 3);
      end >= 0)
    return end;
  const std::string folder = argv[argc - 1];
  for (int i = 1; i < argc - 1; ++i) {
    std::ifstream in(argv[i]);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<UINT8> bytes;
    std::string error;
    if (!scAssemble(text.str(), &bytes, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
      return 1;
    }
    std::string name = argv[i];
    name = name.substr(name.find_last_of('/') + 1);
    std::ofstream(folder + "/" + name + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
