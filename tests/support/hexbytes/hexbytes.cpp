// hexbytes IN OUT: writes the bytes of a fixture typed as hex text
// (support/HexBytes.h) to the binary file OUT, making its folder; exits 1
// when IN does not read or OUT cannot be written.
#include "support/HexBytes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "generic/ProgramInfo.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: hexbytes IN OUT\n       hexbytes --help | -h | --version\n";
  if (AnswerProgramInfo(argc, argv, "hexbytes", kUsage)) return 0;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadHexBytes(argv[1], &bytes)) {
    std::fprintf(stderr, "hexbytes: %s is no hex fixture\n", argv[1]);
    return 1;
  }
  const std::filesystem::path out(argv[2]);
  std::error_code ignored;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ignored);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "hexbytes: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
