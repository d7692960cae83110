// Writes the seed inputs of lwfheader_fuzz and lwfdecode_fuzz into the
// folder given: streams the codec encodes with every header chunk kind (ER,
// MV, DP, PR over two chunks, a wide CB, no ST after a flush without seek)
// and their cuts, each behind the three bytes the targets read first.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SeedUsage.h"
#include "lwf/LwfTestCodec.h"

namespace {

void Write(const std::string& folder, const std::string& name, const LwfBytes& stream, UINT8 a, UINT8 b,
           UINT8 c) {
  LwfBytes bytes = {a, b, c};
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  std::ofstream(folder + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A stream and cuts of it: inside the header, at the data, in the middle.
void WriteWithCuts(const std::string& folder, const std::string& name, const LwfBytes& stream, UINT8 format) {
  Write(folder, name, stream, 255, 63, format);
  Write(folder, name + "_pieces", stream, 15, 4, format | 0x10);
  for (size_t cut : {size_t{9}, size_t{40}, stream.size() / 2, stream.size() - 3})
    if (cut < stream.size())
      Write(folder, name + "_cut" + std::to_string(cut), LwfBytes(stream.begin(), stream.begin() + cut), 64,
            17, format);
}

INT32 Swallow(void*, INT32) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (const int end = SeedArguments(argc, argv, "lwfheader_seeds", "FOLDER", argc == 2); end >= 0) return end;
  const std::string folder = argv[1];
  {  // A texture's stream: four components, strips, resolutions 1 and 1.
    const LwfBytes p = LwfTestPicture(64, 64, 4);
    LwfTestEncoding e;
    LwfTestSetUp(&e, p.data(), 64, 64, kLwfFour8, 4, 5, 3, 3000);
    if (LwfTestRun(&e)) return 1;
    WriteWithCuts(folder, "texture", e.out, 1);
  }
  {  // Grey with a region, a largest value, 72 dpi (no DP) and private data over two PR chunks.
    const LwfBytes p = LwfTestPicture(40, 24, 1);
    LwfBytes priv(33000, 7);
    UINT8 regions[2 + 12] = {1, 2};
    const INT32 x = 4, y = 4;
    const INT16 w = 8, h = 8;
    std::memcpy(regions + 2, &x, 4);
    std::memcpy(regions + 6, &y, 4);
    std::memcpy(regions + 10, &w, 2);
    std::memcpy(regions + 12, &h, 2);
    LwfTestEncoding e;
    LwfTestSetUp(&e, p.data(), 40, 24, kLwfGrey8, 1, 1, 2, 0);
    e.image.horizontalResolution = e.image.verticalResolution = 0x480000;
    e.image.largestValue = 250;
    e.params.regions = regions;
    e.params.privateData = priv.data();
    e.params.privateBytes = static_cast<INT32>(priv.size());
    if (LwfTestRun(&e)) return 1;
    WriteWithCuts(folder, "grey_chunks", e.out, 0);
  }
  {  // 40000 pixels wide: a CB of 17 bytes.
    const LwfBytes p = LwfTestPicture(40000, 2, 1);
    LwfTestEncoding e;
    LwfTestSetUp(&e, p.data(), 40000, 2, kLwfGrey8, 1, 1, 2, 400);
    if (LwfTestRun(&e)) return 1;
    WriteWithCuts(folder, "wide", e.out, 0);
  }
  {  // RGB, flushed without a seek callback: no strip table.
    const LwfBytes p = LwfTestPicture(48, 40, 3);
    LwfTestEncoding e;
    LwfTestSetUp(&e, p.data(), 48, 40, kLwfRgb8, 3, 6, 3, 0);
    e.params.flush = &Swallow;
    e.params.capacity = static_cast<INT32>(e.out.size());
    if (LwfTestRun(&e)) return 1;
    WriteWithCuts(folder, "rgb_no_table", e.out, 4);
  }
  return 0;
}
