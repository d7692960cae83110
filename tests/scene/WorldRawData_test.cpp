// The world's conversion of a downloaded JPEG into a material: a 300 × 200
// picture made with libjpeg, cropped or not, into a map of the view
// device's depth (16 bits without a device) whose pixels are libjpeg's own
// decode of the same bytes; the package that gets the material and stops
// being raw data; and the downloads that leave the package as it was.
#include "core/scene/world/WorldRawData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/kernel/mmHeap.h"
#include "core/render/cvRender.h"
#include "core/scene/meshes/Material.h"
#include "core/spHandleTestKit.h"
#include "support/LibjpegImages.h"
#include "support/RawDataPackage.h"
#include "support/RecordingRenderDevice.h"

namespace {

// Runs WorldConvertRawData on packages that hold downloaded bytes and checks the package
// afterwards. Each test calls UseView first, because the depth of the resulting map depends on the
// view hung on the host, then builds a RawDataPackage and passes it to Convert. Successful
// conversions are read back through OnlyModel and compared pixel by pixel with libjpeg's decode of
// the same bytes; refused ones are compared with a snapshot taken before the call. The view is a
// block of the host's pool and the device is built on the host, so both must go before the host is
// released.
class WorldRawDataTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    LoadProgramLayouts(host_);
    jpeg_ = LibjpegEncode(LibjpegTestPattern(300, 200, 3), 90, false);
  }
  void TearDown() override {
    host_->view = nullptr;
    if (view_) spInstance::GetPool(host_)->vtbl->ReleaseBlock(spInstance::GetPool(host_), view_);
    device_.reset();
    host_->vtbl->Release(host_);
  }

  // A view whose device answers that screen depth (0: a view without a device).
  void UseView(INT32 screenDepth) {
    Pool* pool = spInstance::GetPool(host_);
    view_ = static_cast<cvRender*>(pool->vtbl->Alloc(pool, sizeof(cvRender), FourCC("view")));
    // Zeroing leaves the render pointer null, which is how a screenDepth of 0 becomes a view
    // without a device.
    std::memset(static_cast<void*>(view_), 0, sizeof(cvRender));
    if (screenDepth) {
      device_ = std::make_unique<RecordingRenderDevice>(host_);
      device_->SetAnswer("GetScreenDepth", static_cast<UINT32>(screenDepth));
      view_->render = device_->device();
    }
    host_->view = view_;
  }

  void Convert(RawDataPackage& download, const CHAR* command) {
    Pool* pool = spInstance::GetPool(host_);
    // A null command stays null parameters, so the converter's defaults are exercised too; parsed
    // parameters belong to the host's pool and are released below.
    pKeywordVal params = command ? KvalParse(pool, command) : nullptr;
    WorldConvertRawData(download.world(), download.pkg(), params, nullptr);
    if (params) pool->vtbl->ReleaseBlock(pool, params);
  }

  // Gives null unless the package holds exactly one model, so a duplicate fails the caller's check
  // just as a missing one does. The pointer is borrowed from the package.
  static Material* OnlyModel(RawDataPackage& download) {
    ModelArray* models = download.models();
    if (models->numElems != 1) return nullptr;
    auto* entry = static_cast<PkgModel*>(models->Ops()->GetElemPtr(models, 0));
    return static_cast<Material*>(entry->hModel.get());
  }

  spInstance* host_ = nullptr;
  cvRender* view_ = nullptr;
  std::unique_ptr<RecordingRenderDevice> device_;
  std::vector<UINT8> jpeg_;
};

// The map's pixel at (x, y) as 8-bit R, G, B (a 16-bit map's 5-bit levels
// shifted up).
void RawDataTestMapRgb(rnTexMap* map, INT32 x, INT32 y, UINT8 rgb[3]) {
  const UINT8* row = map->Data() + y * map->txRowBytes;
  // 32-bit pixels lie in memory as blue, green, red and a fourth byte.
  if (map->txDepth == 32) {
    rgb[0] = row[4 * x + 2], rgb[1] = row[4 * x + 1], rgb[2] = row[4 * x];
    return;
  }
  // 16-bit pixels are read low byte first, with red in bits 10-14, green in 5-9 and blue in 0-4;
  // 0x7FFF gives 248, 248, 248, as the low three bits stay zero.
  const UINT32 c = row[2 * x] | row[2 * x + 1] << 8;
  rgb[0] = static_cast<UINT8>((c >> 10 & 31) << 3);
  rgb[1] = static_cast<UINT8>((c >> 5 & 31) << 3);
  rgb[2] = static_cast<UINT8>((c & 31) << 3);
}

TEST_F(WorldRawDataTest, JpegBecomesTheMaterialOfThePackage) {
  struct Case {
    INT32 screenDepth;  // 0: the view has no device
    const CHAR* command;
    // Cropping cuts each side to a power of two that fits: 300 becomes 256 and 200 becomes 128.
    // Uncropped maps keep 300 x 200.
    INT32 width, height, depth;
  };
  // clang-format off
  const Case cases[] = {
      // screen  command              map
      {32,       "load crop=yes",     256, 128, 32},
      {0,        "load crop=yes",     256, 128, 16},
      {32,       nullptr,             300, 200, 32},
      {16,       "load crop=no",      300, 200, 16},
      {24,       "load crop=Y",       256, 128, 32},  // maps are 16 or 32 bits: the nearer one
      {8,        "load",              300, 200, 16},
  };
  // clang-format on
  const LibjpegPicture reference = LibjpegDecodeRgb(jpeg_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenDepth) + " " + (c.command ? c.command : "no parameters"));
    UseView(c.screenDepth);
    RawDataPackage download(host_, "Photo", "http://host/pictures/photo.JPEG", jpeg_);
    void* raw = download.pkg()->Ops()->GetRawData(download.pkg());
    // This extra reference keeps the block alive through the conversion, so the null root checked
    // below cannot merely be a result of the block having died.
    download.pool()->vtbl->AddRefBlock(download.pool(), raw);  // the download stream still holds the block
    Convert(download, c.command);
    EXPECT_EQ(download.pool()->root3.get(), nullptr) << "the root must not name the released block";
    download.pool()->vtbl->ReleaseBlock(download.pool(), raw);

    Material* material = OnlyModel(download);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->IsClass(MaterialClass()));
    CHAR name[kIdentSize] = {};
    material->Ops()->GetName(material, name);
    EXPECT_STREQ(name, "Photo");
    EXPECT_EQ(download.pool()->flags & kPoolRawData, 0u);
    EXPECT_EQ(download.pkg()->Ops()->GetRawData(download.pkg()), nullptr);

    ASSERT_EQ(material->Ops()->GetNumMaps(material), 1);
    rnTexMap* map = material->texMapH;
    EXPECT_EQ(map->txType, txRGB);
    EXPECT_EQ(map->txDepth, c.depth);
    // Size mismatches must end the test here, since the loops below index both the map and the
    // reference by these sides.
    ASSERT_EQ(map->txWidth, c.width);
    ASSERT_EQ(map->txHeight, c.height);
    // Mismatches are counted and reported once instead of raising a failure for each of up to
    // 60000 pixels.
    INT32 wrong = 0;
    for (INT32 y = 0; y < c.height; ++y)
      for (INT32 x = 0; x < c.width; ++x) {
        UINT8 got[3];
        RawDataTestMapRgb(map, x, y, got);
        // The row stride is the reference's full width even for a cropped map, so the crop must be
        // the top left corner, unscaled: pixel (0, 1) is compared with sample 900.
        const UINT8* want = &reference.samples[(static_cast<size_t>(y) * reference.width + x) * 3];
        // A 16-bit map must drop the low three bits without rounding: 135 is expected as 128.
        const UINT8 mask = c.depth == 32 ? 0xFF : 0xF8;
        for (int k = 0; k < 3; ++k) wrong += got[k] != (want[k] & mask);
        // The fourth byte of a 32-bit pixel must be zero.
        if (c.depth == 32) wrong += map->Data()[y * map->txRowBytes + 4 * x + 3] != 0;
      }
    EXPECT_EQ(wrong, 0);
    if (device_) {
      EXPECT_EQ(device_->Texts("GetScreenDepth").size(), 1u);
    }

    // The next case makes its own view, so this one is taken down here; clearing view_ keeps
    // TearDown from releasing it again. If an ASSERT leaves the loop early, TearDown does this
    // work instead.
    host_->view = nullptr;
    spInstance::GetPool(host_)->vtbl->ReleaseBlock(spInstance::GetPool(host_), view_);
    view_ = nullptr;
    device_.reset();
  }
}

// The picture's SOF0 segment (frame header) sides set to width × height.
std::vector<UINT8> RawDataTestWithSides(std::vector<UINT8> jpeg, UINT16 width, UINT16 height) {
  // Starts after the two-byte SOI marker and hops from segment to segment. The big-endian length
  // counts itself but not the marker, hence the extra 2: a segment at 2 with length 16 leads to
  // 20. The bound keeps the bytes up to i + 8 readable.
  for (size_t i = 2; i + 9 < jpeg.size(); i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3])) {
    if (jpeg[i] != 0xFF) break;
    if (jpeg[i + 1] == 0xC0) {
      // Height comes before width in the frame header, after the length and the precision byte,
      // each high byte first: 40000 is stored as 0x9C, 0x40.
      jpeg[i + 5] = static_cast<UINT8>(height >> 8), jpeg[i + 6] = static_cast<UINT8>(height);
      jpeg[i + 7] = static_cast<UINT8>(width >> 8), jpeg[i + 8] = static_cast<UINT8>(width);
      return jpeg;
    }
  }
  // Marks the test as failed but does not stop it; the caller gets the bytes unchanged.
  ADD_FAILURE() << "no SOF0 segment";
  return jpeg;
}

TEST_F(WorldRawDataTest, DownloadsThatAreNoJpegPictureLeaveThePackageAsItWas) {
  const std::vector<UINT8> truncated(jpeg_.begin(),
                                     jpeg_.begin() + static_cast<std::ptrdiff_t>(jpeg_.size() / 2));
  const std::vector<UINT8> small = LibjpegEncode(LibjpegTestPattern(16, 10, 3), 75, false);
  // Only the header's sides change; the compressed data is still that of the 16 x 10 picture.
  const std::vector<UINT8> huge = RawDataTestWithSides(small, 40000, 10);
  struct Case {
    const char* what;
    const CHAR* url;
    std::vector<UINT8> bytes;
    BOOL rawBlock;
    const CHAR* command;
  };
  // The first four rows carry a good JPEG, so only the URL or the absent block can cause the
  // refusal; the later rows have a .jpg URL and unusable bytes.
  const Case cases[] = {
      {"a .png URL", "http://host/photo.png", jpeg_, TRUE, "load crop=yes"},
      {"a URL without extension", "http://host.jpg/photo", jpeg_, TRUE, nullptr},
      {"no URL", nullptr, jpeg_, TRUE, nullptr},
      {"no raw data", "http://host/photo.jpg", jpeg_, FALSE, nullptr},
      {"a truncated JPEG", "http://host/photo.jpg", truncated, TRUE, nullptr},
      {"a truncated JPEG, cropped", "http://host/photo.jpg", truncated, TRUE, "load crop=yes"},
      {"a header claiming 40000 x 10", "http://host/photo.jpg", huge, TRUE, nullptr},
      {"a header claiming 40000 x 10, cropped", "http://host/photo.jpg", huge, TRUE, "load crop=yes"},
      {"a block of one byte", "http://host/photo.jpg", {0xFF}, TRUE, nullptr},
      {"an empty block", "http://host/photo.jpg", {}, TRUE, nullptr},
      {"bytes that are no JPEG",
       "http://host/photo.jpg",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0},
       TRUE,
       nullptr},
  };
  UseView(32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawDataPackage download(host_, "Photo", c.url, c.bytes, c.rawBlock);
    // Taken before the conversion for comparison; it is null in the row without raw data, where
    // the root must stay null.
    void* raw = download.pool()->root3.get();
    const UINT32 flags = download.pool()->flags;
    const INT32 blocks = BlocksOf(download.pool());
    Convert(download, c.command);
    EXPECT_EQ(download.pool()->flags, flags);
    EXPECT_EQ(download.pool()->root3.get(), raw);
    EXPECT_EQ(download.models()->numElems, 0);
    // An equal count shows that nothing allocated in the package's pool during a failed decode was
    // left behind, which the empty model list alone would not reveal.
    EXPECT_EQ(BlocksOf(download.pool()), blocks) << "the material and its map were released";
  }
}

}  // namespace
