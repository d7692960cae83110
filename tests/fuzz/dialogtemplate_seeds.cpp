// Writes the seeds of dialogtemplate_fuzz: every DIALOG resource that krc
// compiled into this program, with its init data when it has some, in the
// target's input form (the template's length in two bytes, the template,
// the init data).
//
//   dialogtemplate_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "platform/win/Resources.h"

namespace {

bool ResourceBytes(uint16_t type, uint16_t id, std::vector<uint8_t>* out) {
  const HRSRC found = FindResourceA(0, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (!found) return false;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(0, found)));
  if (!bytes) return false;
  out->assign(bytes, bytes + SizeofResource(0, found));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "dialogtemplate_seeds", "FOLDER", argc == 2); end >= 0)
    return end;
  int written = 0;
  for (uint32_t id = 1; id <= 0xFFFF; ++id) {
    std::vector<uint8_t> dialog, init;
    if (!ResourceBytes(5, static_cast<uint16_t>(id), &dialog) || dialog.size() > 0xFFFF) continue;
    ResourceBytes(240, static_cast<uint16_t>(id), &init);
    std::vector<uint8_t> seed = {static_cast<uint8_t>(dialog.size()),
                                 static_cast<uint8_t>(dialog.size() >> 8)};
    seed.insert(seed.end(), dialog.begin(), dialog.end());
    seed.insert(seed.end(), init.begin(), init.end());
    std::ofstream(std::string(argv[1]) + "/dialog_" + std::to_string(id), std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    ++written;
  }
  std::printf("%d seeds\n", written);
  return written > 0 ? 0 : 1;
}
