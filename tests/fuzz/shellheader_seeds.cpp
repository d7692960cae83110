// Writes the seed inputs of shellheader_fuzz into the folder given: a
// content file of the kernel's writer (the file named second), headers of
// the lengths the shells tell apart, core version lines, domain.prf texts
// and dotted versions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SeedUsage.h"

namespace {

// The mode byte goes first because the fuzz target takes it modulo 4 to choose the reader. Binary
// mode keeps zero bytes and "\r\n" as given.
void Write(const std::string& folder, const std::string& name, uint8_t mode, const std::string& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.put(static_cast<char>(mode));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills a whole 132-byte header before cutting it to size, so the writes at fixed offsets stay in
// bounds for short headers too. The length field is independent of size: header_80 claims 80 but
// carries 132 bytes.
std::string Header(uint32_t version, uint32_t length, uint32_t required, size_t size) {
  std::string h(132, '\0');
  const uint32_t words[] = {0x4B454E43u, version, length};
  std::memcpy(&h[0], words, sizeof words);
  std::memcpy(&h[84], &required, 4);
  h[80] = 7;
  return h.substr(0, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "shellheader_seeds", "FOLDER CONTENT_FILE", argc == 3);
      end >= 0)
    return end;
  const std::string folder = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  // If the content file can't be opened, this seed holds just its mode byte.
  Write(folder, "content_file", 0, std::string(std::istreambuf_iterator<char>(in), {}));
  Write(folder, "header_217", 0, Header(217, 132, 0x05000200u, 132));
  Write(folder, "header_80", 0, Header(224, 80, 0x05000200u, 132));
  Write(folder, "header_84", 0, Header(224, 84, 0x05000200u, 132));
  // Claims 132 bytes but ends at 86, two bytes into the required version at offset 84.
  Write(folder, "header_short", 0, Header(223, 132, 0x05000200u, 86));
  Write(folder, "line_v5", 1, "5.0.1.3749;221;224");
  Write(folder, "line_v43", 1, "4.3;221;223");
  Write(folder, "line_one", 1, "5.0.9.1;221");
  // The leading byte picks the base URL: 0 the download host, 1 localhost. It is built separately
  // because a literal starting with a zero byte would convert to an empty string.
  Write(folder, "domain_mirror", 2, std::string(1, '\0') + "mirror.kemra.example");
  Write(folder, "domain_path", 2, std::string(1, '\0') + "x.kemra.example/alt/");
  Write(folder, "domain_other", 2, std::string(1, '\0') + "kemra.example.evil.org");
  Write(folder, "domain_lines", 2, std::string(1, '\1') + "mirror.localhost\r\nother");
  Write(folder, "versions", 3, std::string("5a.1") + '\0' + "5.1");
  Write(folder, "versions_negative", 3, std::string("-1") + '\0' + "0.0.0.1");
  return 0;
}
