// Writes the seeds of rawjpeg_fuzz into the folder given: JPEG files as a
// download brings them, made by libjpeg from one small test pattern (40 × 24,
// so that cropping changes both sides): baseline colour, progressive colour,
// grey, and the baseline one cut in half. Beside them two raw-data pool
// images for kdump, each the whole image of a pool that holds a downloaded
// file in the block root 3 names, with the raw-data flag (0x20) set in the
// stored header: raw_jpeg.pool (the baseline JPEG) and raw_text.pool (a
// text file). The pool writer keeps only flag 0x10, so the flag is set
// afterwards and the checksum made right.
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/spInstance.h"
#include "tests/fuzz/PoolImageFuzz.h"
#include "tests/fuzz/SeedFiles.h"
#include "tests/support/LibjpegImages.h"
#include "tests/support/RawDataPackage.h"

namespace {

std::vector<UINT8> RawJpegSeedPool(spInstance* host, const std::vector<UINT8>& file) {
  RawDataPackage download(host, "Seed", "http://host/seed.jpg", file);
  std::vector<UINT8> image = SeedPoolImage(download.pool());
  UINT32 flags;
  std::memcpy(&flags, image.data() + 20, 4);
  flags |= kPoolRawData;
  std::memcpy(image.data() + 20, &flags, 4);
  return PoolFuzzMadeRight(image, 0);
}

int RawJpegSeedsRun(const std::string& folder) {
  const LibjpegPicture colour = LibjpegTestPattern(40, 24, 3);
  const std::vector<UINT8> baseline = LibjpegEncode(colour, 75, false);
  SeedWriteFile(folder, "baseline.jpg", baseline);
  SeedWriteFile(folder, "progressive.jpg", LibjpegEncode(colour, 75, true));
  SeedWriteFile(folder, "grey.jpg", LibjpegEncode(LibjpegTestPattern(40, 24, 1), 75, false));
  SeedWriteFile(
      folder, "truncated.jpg",
      std::vector<UINT8>(baseline.begin(), baseline.begin() + static_cast<long>(baseline.size() / 2)));

  spInstance* host = spInstance::Create();
  if (!host || !host->Init()) return 1;
  const std::string text = "not a picture\n";
  SeedWriteFile(folder, "raw_jpeg.pool", RawJpegSeedPool(host, baseline));
  SeedWriteFile(folder, "raw_text.pool", RawJpegSeedPool(host, std::vector<UINT8>(text.begin(), text.end())));
  host->vtbl->Release(host);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return SeedMain(argc, argv, "rawjpeg_seeds", RawJpegSeedsRun); }
