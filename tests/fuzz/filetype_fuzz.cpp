// libFuzzer target for the file type detection: the first byte of an input
// picks the file's extension from a short list, the rest is written as the
// file, and DetectFileType tells its kind. The answer is one of the codes
// the detection knows, or 0; a script's extension answers ".ksc" whatever
// the file holds; asking again answers the same; no error passes out of
// the detection, and no block is left behind.
//
// Engine code runs on a low stack (FuzzRunner.h). The file lies in
// /dev/shm where there is one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/blFileType.h"
#include "core/kernel/exSys.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tests/fuzz/FuzzRunner.h"

namespace {

#define Check(condition) FuzzCheck((condition), #condition)

// The names an input may take: the script extensions, those of the other
// kinds and of none, so that a name and its contents may disagree.
constexpr const char* kExtensions[] = {".ksc", ".TAV", ".sym", ".mdl", ".txt", ".wav", ".avi", ".bmp",
                                       ".mp3", ".prf", ".phn", ".dxf", ".kep", "",     ".ks",  ".ksc.bak"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

constexpr const char* kCodes[] = {".ksc", ".mdl", ".bld", ".prf", ".bvr", ".tsk", ".phn", ".ras",
                                  ".kep", ".aif", ".wav", ".mp3", ".mid", ".mov", ".avi", ".dxf"};

bool IsKnownCode(trFileType type) {
  if (type == 0) return true;
  for (const char* text : kCodes) {
    trFileType code;
    std::memcpy(&code, text, 4);
    if (type == code) return true;
  }
  return false;
}

void RunOne(const uint8_t* data, size_t size) {
  FuzzEngine& e = TheFuzzEngine("filetype-fuzz-", "");
  const size_t pick = size ? data[0] % kExtensionCount : 0;
  const char* extension = kExtensions[pick];
  const std::filesystem::path file = e.file.string() + extension;
  const uint8_t* bytes = size ? data + 1 : data;
  const size_t length = size ? size - 1 : 0;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
  const std::string path = platform::EnginePath(file.c_str());
  const INT32 before = LiveBlocks(e.host->GetMmSys());
  trFileType first = 0, again = 0;
  INT32 code = 0;
  exTRY {
    first = DetectFileType(e.host, path.c_str());
    again = DetectFileType(e.host, path.c_str());
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  Check(code == exErrNone);
  Check(first == again);
  Check(IsKnownCode(first));
  Check(pick > 2 || first == FourCC(".ksc"));
  Check(LiveBlocks(e.host->GetMmSys()) == before);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Runner().Run([&] { RunOne(data, size); });
  return 0;
}
