// Picture files: the format a written file's extension names, the BMP and
// TGA headers that are refused, row layouts and padding, which rows and how
// much of each row a reader keeps, run-length TGA rows, the TGA extra block
// and a JPEG file round trip. Files are written by our own writers into a
// temporary folder or built as bytes here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/spInstance.h"
#include "core/picture/Picture.h"
#include "platform/Paths.h"
#include "support/FileTestHost.h"

namespace {

using PfBytes = std::vector<UINT8>;

void PfPut16(PfBytes& b, UINT32 v) {
  b.push_back(static_cast<UINT8>(v));
  b.push_back(static_cast<UINT8>(v >> 8));
}
void PfPut32(PfBytes& b, UINT32 v) {
  PfPut16(b, v);
  PfPut16(b, v >> 16);
}

// A BMP file: the 14-byte file header, an info header of infoSize bytes
// (40 fields, the rest zeros), an 8-bit picture's 256-entry table (entry i
// is B i, G i+1, R i+2), then the rows as given.
PfBytes PfBmpFile(INT32 width, INT32 height, UINT32 bits, UINT32 infoSize = 40, UINT32 colorsUsed = 0,
                  const PfBytes& rows = {}) {
  PfBytes b = {'B', 'M'};
  const UINT32 table = bits == 8 ? 1024 : 0;
  PfPut32(b, 14 + infoSize + table + static_cast<UINT32>(rows.size()));
  PfPut32(b, 0);
  PfPut32(b, 14 + infoSize + table);
  PfPut32(b, infoSize);
  PfPut32(b, static_cast<UINT32>(width));
  PfPut32(b, static_cast<UINT32>(height));
  PfPut16(b, 1);
  PfPut16(b, bits);
  PfPut32(b, 0);
  PfPut32(b, static_cast<UINT32>(rows.size()));
  PfPut32(b, 400);
  PfPut32(b, 400);
  PfPut32(b, colorsUsed);
  PfPut32(b, 0);
  b.resize(14 + infoSize, 0);
  for (UINT32 i = 0; i < table / 4; ++i) b.insert(b.end(), {UINT8(i), UINT8(i + 1), UINT8(i + 2), 0});
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// A TGA file: the 18-byte header, no image ID, the pixel bytes as given,
// then the TGA 2.0 footer unless `footer` is false.
PfBytes PfTgaFile(INT32 width, INT32 height, UINT32 depth, UINT32 type, UINT32 descriptor,
                  const PfBytes& data, bool footer = true) {
  PfBytes b = {0, 0, static_cast<UINT8>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PfPut16(b, static_cast<UINT32>(width));
  PfPut16(b, static_cast<UINT32>(height));
  b.push_back(static_cast<UINT8>(depth));
  b.push_back(static_cast<UINT8>(descriptor));
  b.insert(b.end(), data.begin(), data.end());
  if (footer) {
    PfPut32(b, 0);
    PfPut32(b, 0);
    const char sig[] = "TRUEVISION-XFILE.";
    b.insert(b.end(), sig, sig + sizeof sig);
  }
  return b;
}

// The same BMP with its pixel data offset set to `offset`.
PfBytes PfWithDataOffset(PfBytes b, UINT32 offset) {
  for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<UINT8>(offset >> (8 * i));
  return b;
}

// A PICT file as far as the probe reads it: the 512-byte block, a frame of
// width x height, version 2 and a direct-bits opcode with a 32-bit pixel
// map of 4 x 4 (the frame alone gives the sides; numbers big-endian).
PfBytes PfPictFile(INT32 width, INT32 height) {
  PfBytes b(512, 0);
  auto be16 = [&b](UINT32 v) {
    b.push_back(static_cast<UINT8>(v >> 8));
    b.push_back(static_cast<UINT8>(v));
  };
  be16(0);  // picture size
  for (UINT32 v : {0u, 0u, static_cast<UINT32>(height), static_cast<UINT32>(width)}) be16(v);
  be16(0x0011);
  be16(0x02FF);
  be16(0x009A);
  be16(0);
  be16(0xFF);  // base address
  for (UINT32 v : {0x8010u, 0u, 0u, 4u, 4u, 0u, 4u, 0u, 0u, 0x48u, 0u, 0x48u, 0u, 16u, 32u, 3u, 8u})
    be16(v);  // row bytes ... component size
  b.resize(b.size() + 12, 0);
  return b;
}

class PictureFile : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    dir_ = NewTempFolder("picturefile-");
  }
  void TearDown() override {
    host_->vtbl->Release(host_);
    std::filesystem::remove_all(dir_);
  }

  // The engine path of a file in the folder.
  std::string Path(const std::string& name) const { return platform::EnginePath((dir_ / name).c_str()); }
  std::string Store(const std::string& name, const PfBytes& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  PfBytes Load(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return PfBytes(std::istreambuf_iterator<char>(in), {});
  }
  // A memory stream holding the bytes, at position 0.
  fiFile* Memory(const PfBytes& bytes) const {
    fiSys* fi = host_->GetFiSys();
    fiFile* s = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    EXPECT_TRUE(s->vtbl->Write(s, bytes.data(), static_cast<INT32>(bytes.size()), nullptr));
    s->vtbl->Seek(s, 0);
    return s;
  }

  spInstance* host_ = nullptr;
  std::filesystem::path dir_;
};

// Pixels whose value names their place: 0xAA000000 | y << 8 | x.
std::vector<UINT32> PfNumbered(INT32 width, INT32 height) {
  std::vector<UINT32> p(static_cast<size_t>(width * height));
  for (INT32 y = 0; y < height; ++y)
    for (INT32 x = 0; x < width; ++x) p[static_cast<size_t>(y * width + x)] = 0xAA000000u | y << 8 | x;
  return p;
}

TEST_F(PictureFile, ExtensionNamesTheFormat) {
  std::filesystem::create_directories(dir_ / "a.b");
  struct Case {
    const char* name;
    bool written;
    const char* magic;  // first bytes, or null
    bool tgaFooter;
  } const cases[] = {
      {"p.bmp", true, "BM", false},   {"p.BMP", true, "BM", false},     {"p.TGA", true, nullptr, true},
      {"p.tga", true, nullptr, true}, {"a.b/shot", true, "BM", false},  {"p.tiff", false, nullptr, false},
      {"p.t", false, nullptr, false}, {"noext", false, nullptr, false}, {"p.gif", false, nullptr, false},
  };
  const std::vector<UINT32> pixels = PfNumbered(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BOOL ok = WritePictureFile(host_, Path(c.name).c_str(), 32, 32, pixels.data(), 3, 2, 12, nullptr);
    EXPECT_EQ(ok, c.written ? TRUE : FALSE);
    if (!c.written) continue;
    const PfBytes b = Load(c.name);
    ASSERT_GE(b.size(), 26u);
    if (c.magic) {
      EXPECT_EQ(std::memcmp(b.data(), c.magic, 2), 0);
    }
    if (c.tgaFooter) {
      EXPECT_EQ(std::memcmp(b.data() + b.size() - 18, "TRUEVISION-XFILE.", 18), 0);
    }
    INT32 depth = 0, w = 0, h = 0;
    EXPECT_TRUE(GetPictureFileInfo(host_, Path(c.name).c_str(), &depth, &w, &h));
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_TRUE(IsPictureFile(host_, Path(c.name).c_str()));
  }
}

// The headers a probe accepts or refuses, by file: depth, width, height
// answered when accepted. Every format answers only sides a texture map can
// hold (1..32767 and rows of 32-bit pixels within 32764 bytes).
TEST_F(PictureFile, HeadersAcceptedAndRefused) {
  const PfBytes row24(12, 0);
  PfBytes tgaPixels(3 * 2 * 2, 0);
  struct Case {
    const char* what;
    PfBytes file;
    bool known;
    INT32 depth, width, height;
  } const cases[] = {
      {"bmp 24", PfBmpFile(3, 2, 24, 40, 0, PfBytes(24, 0)), true, 24, 3, 2},
      {"bmp 108-byte info header", PfBmpFile(3, 2, 24, 108, 0, PfBytes(24, 0)), false, 0, 0, 0},
      {"bmp top-down: height counts positive", PfBmpFile(3, -2, 24, 40, 0, PfBytes(24, 0)), true, 24, 3, 2},
      {"bmp 8 bits, 257 colours", PfBmpFile(4, 1, 8, 40, 257, PfBytes(4, 0)), false, 0, 0, 0},
      {"bmp 8 bits, 256 colours", PfBmpFile(4, 1, 8, 40, 256, PfBytes(4, 0)), true, 8, 4, 1},
      {"bmp width 0", PfBmpFile(0, 2, 24), false, 0, 0, 0},
      {"bmp height 0", PfBmpFile(3, 0, 24), false, 0, 0, 0},
      {"bmp height -2^31", PfBmpFile(3, INT32(0x80000000), 24), false, 0, 0, 0},
      {"bmp height 32768", PfBmpFile(3, 32768, 24), false, 0, 0, 0},
      {"bmp 8191 wide: rows of 32764", PfBmpFile(8191, 1, 24), true, 24, 8191, 1},
      {"bmp 8192 wide: rows above 32764", PfBmpFile(8192, 1, 24), false, 0, 0, 0},
      {"bmp data offset 0: inside the file header",
       PfWithDataOffset(PfBmpFile(3, 2, 24, 40, 0, PfBytes(24, 0)), 0), false, 0, 0, 0},
      {"bmp data offset 53: inside the info header",
       PfWithDataOffset(PfBmpFile(3, 2, 24, 40, 0, PfBytes(24, 0)), 53), false, 0, 0, 0},
      {"bmp 8 bits, data offset 54: inside the colour table",
       PfWithDataOffset(PfBmpFile(4, 1, 8, 40, 0, PfBytes(4, 0)), 54), false, 0, 0, 0},
      {"bmp data offset past the headers", PfWithDataOffset(PfBmpFile(3, 1, 24, 40, 0, PfBytes(24, 0)), 66),
       true, 24, 3, 1},
      {"pict 4 x 4", PfPictFile(4, 4), true, 32, 4, 4},
      {"pict frame 8191 wide: rows of 32764", PfPictFile(8191, 1), true, 32, 8191, 1},
      {"pict frame 8192 wide", PfPictFile(8192, 1), false, 0, 0, 0},
      {"pict frame 32767 x 32767", PfPictFile(32767, 32767), false, 0, 0, 0},
      {"pict frame 1 x 32767", PfPictFile(1, 32767), true, 32, 1, 32767},
      {"tga 24", PfTgaFile(3, 2, 24, 2, 0, tgaPixels), true, 24, 3, 2},
      {"tga without footer", PfTgaFile(3, 2, 24, 2, 0, tgaPixels, false), false, 0, 0, 0},
      {"tga right-to-left (bit 4)", PfTgaFile(3, 2, 24, 2, 0x10, tgaPixels), false, 0, 0, 0},
      {"tga 16 bits", PfTgaFile(3, 2, 16, 2, 0, tgaPixels), false, 0, 0, 0},
      {"tga colour-mapped", PfTgaFile(3, 2, 24, 1, 0, tgaPixels), false, 0, 0, 0},
      {"tga run-length", PfTgaFile(3, 2, 32, 10, 0, tgaPixels), true, 32, 3, 2},
      {"tga width 0", PfTgaFile(0, 2, 32, 2, 0, tgaPixels), false, 0, 0, 0},
      {"empty", PfBytes{}, false, 0, 0, 0},
      {"text", PfBytes{'h', 'e', 'l', 'l', 'o'}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Store("probe", c.file);
    INT32 depth = -1, w = -1, h = -1;
    EXPECT_EQ(GetPictureFileInfo(host_, path.c_str(), &depth, &w, &h), c.known ? TRUE : FALSE);
    EXPECT_EQ(IsPictureFile(host_, path.c_str()), c.known ? TRUE : FALSE);
    if (!c.known) continue;
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
  EXPECT_FALSE(GetPictureFileInfo(host_, Path("missing.bmp").c_str(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(IsPictureFile(host_, Path("missing.bmp").c_str()));
}

// A 3-pixel 24-bit row is 12 bytes: a 32 to 24 write keeps B, G, R and pads
// each row with 3 zeros, last row first; the row reads back with alpha 0.
TEST_F(PictureFile, Bmp24RowsArePadded) {
  const std::vector<UINT32> pixels = PfNumbered(3, 2);
  ASSERT_TRUE(WritePictureFile(host_, Path("p.bmp").c_str(), 32, 24, pixels.data(), 3, 2, 12, nullptr));
  const PfBytes b = Load("p.bmp");
  ASSERT_EQ(b.size(), 54u + 24u);
  EXPECT_EQ(b[28], 24);      // bits per pixel
  EXPECT_EQ(b[34], 24);      // image size: 2 rows of 12 bytes
  EXPECT_EQ(b[2], 54 + 24);  // file size
  // The bottom row (y = 1) first.
  for (INT32 x = 0; x < 3; ++x) {
    EXPECT_EQ(b[54 + 3 * x], x);      // B
    EXPECT_EQ(b[54 + 3 * x + 1], 1);  // G: y of the bottom row
    EXPECT_EQ(b[54 + 3 * x + 2], 0);  // R
  }
  for (INT32 pad = 9; pad < 12; ++pad) {
    EXPECT_EQ(b[54 + pad], 0);
    EXPECT_EQ(b[54 + 12 + pad], 0);
  }
  std::vector<UINT32> back(6, 0xFFFFFFFF);
  ASSERT_TRUE(ReadPictureFile(host_, Path("p.bmp").c_str(), back.data(), 3, 2, 12, nullptr));
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], pixels[i] & 0x00FFFFFF) << i;
}

// Which rows a reader keeps: the top ones, whatever the stored order.
TEST_F(PictureFile, ReadersKeepTheTopRows) {
  const std::vector<UINT32> pixels = PfNumbered(2, 100);
  ASSERT_TRUE(WritePictureFile(host_, Path("up.bmp").c_str(), 32, 32, pixels.data(), 2, 100, 8, nullptr));
  PfBytes down = Load("up.bmp");  // the same rows read as top-down: stored row i is picture row 99 - i
  const INT32 negative = -100;
  std::memcpy(down.data() + 22, &negative, 4);
  Store("down.bmp", down);
  ASSERT_TRUE(WritePictureFile(host_, Path("p.tga").c_str(), 32, 32, pixels.data(), 2, 100, 8, nullptr));

  struct Case {
    const char* name;
    bool flipped;  // rows stored so that row y of the picture holds source row 99 - y
  } const cases[] = {{"up.bmp", false}, {"down.bmp", true}, {"p.tga", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UINT32> back(2 * 64, 0xFFFFFFFF);
    ASSERT_TRUE(ReadPictureFile(host_, Path(c.name).c_str(), back.data(), 2, 64, 8, nullptr));
    for (INT32 y = 0; y < 64; ++y)
      EXPECT_EQ(back[static_cast<size_t>(2 * y)] >> 8 & 0xFF, c.flipped ? 99 - y : y);
  }
}

// Readers copy at most the caller's width into a row and clear the rest of
// the row's stride; nothing beyond the buffer is written. Images 5 wide,
// read 2 wide into rows of 3 pixels.
TEST_F(PictureFile, ReadersCutRowsToTheCallersWidth) {
  const std::vector<UINT32> pixels = PfNumbered(5, 3);
  // A run-length TGA, 24 bits, bottom-up: a run of 7 pixels crossing from
  // the first stored row into the second, then raw pixels.
  PfBytes rle = {0x86, 9, 8, 7, 0x07};
  for (INT32 i = 0; i < 8; ++i) rle.insert(rle.end(), {UINT8(i), 0x10, 0x20});
  Store("runs.tga", PfTgaFile(5, 3, 24, 10, 0, rle));
  PfBytes bmp8rows;
  for (INT32 y = 0; y < 3; ++y)
    for (INT32 x = 0; x < 8; ++x) bmp8rows.push_back(static_cast<UINT8>(10 * y + x));
  Store("p8.bmp", PfBmpFile(5, 3, 8, 40, 0, bmp8rows));
  ASSERT_TRUE(WritePictureFile(host_, Path("p.bmp").c_str(), 32, 24, pixels.data(), 5, 3, 20, nullptr));
  ASSERT_TRUE(WritePictureFile(host_, Path("p.tga").c_str(), 32, 32, pixels.data(), 5, 3, 20, nullptr));

  // Expected rows (top first), two pixels each.
  auto numbered = [](INT32 x, INT32 y) { return static_cast<UINT32>(y << 8 | x); };
  auto tgaRuns = [](INT32 x, INT32 y) -> UINT32 {
    const INT32 stored = (2 - y) * 5 + x;  // bottom-up
    return stored < 7 ? 0x00070809u : 0x00201000u | static_cast<UINT32>(stored - 7);
  };
  auto palette = [](INT32 x, INT32 y) -> UINT32 {
    const UINT32 i = static_cast<UINT32>(10 * (2 - y) + x);
    return (i + 2) << 16 | (i + 1) << 8 | i;
  };
  struct Case {
    const char* name;
    UINT32 (*expected)(INT32 x, INT32 y);
    UINT32 alpha;
  } const cases[] = {{"p.bmp", +numbered, 0},
                     {"p.tga", +numbered, 0xAA000000},
                     {"runs.tga", +tgaRuns, 0},
                     {"p8.bmp", +palette, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UINT32> back(3 * 3 + 4, 0xEEEEEEEE);  // rows of 3 pixels, then a guard
    ASSERT_TRUE(ReadPictureFile(host_, Path(c.name).c_str(), back.data(), 2, 3, 12, nullptr));
    for (INT32 y = 0; y < 3; ++y) {
      for (INT32 x = 0; x < 2; ++x)
        EXPECT_EQ(back[static_cast<size_t>(3 * y + x)], c.expected(x, y) | c.alpha) << x << "," << y;
      EXPECT_EQ(back[static_cast<size_t>(3 * y + 2)], 0u) << y;
    }
    for (size_t i = 9; i < back.size(); ++i) EXPECT_EQ(back[i], 0xEEEEEEEEu);
  }
}

// Bare bitmaps in memory streams: 8-bit indices and the colour table as
// R, G, B, 0 with the colour count.
TEST_F(PictureFile, BmpIndexedFromMemory) {
  PfBytes bare = PfBmpFile(3, 2, 8, 40, 5, {1, 2, 3, 0, 4, 5, 6, 0});
  bare.erase(bare.begin(), bare.begin() + 14);
  fiFile* s = Memory(bare);
  UINT8 indices[2 * 4];
  std::memset(indices, 0xEE, sizeof indices);
  PicturePalette palette{};
  ASSERT_TRUE(ReadBmpIndexed(s, indices, &palette, 3, 2, 4));
  const UINT8 expected[8] = {4, 5, 6, 0, 1, 2, 3, 0};
  EXPECT_EQ(std::memcmp(indices, expected, 8), 0);
  EXPECT_EQ(palette.count, 5);
  EXPECT_EQ(palette.entries[4][0], 6);
  EXPECT_EQ(palette.entries[4][1], 5);
  EXPECT_EQ(palette.entries[4][2], 4);
  EXPECT_EQ(palette.entries[4][3], 0);
  s->vtbl->Seek(s, 0);
  INT32 bits = 0, w = 0, h = 0;
  EXPECT_TRUE(ReadBmpInfo(s, &bits, &w, &h));
  EXPECT_EQ(bits, 8);
  s->vtbl->Release(s);

  PicturePalette fromFile{};
  Store("p8.bmp", PfBmpFile(3, 2, 8, 40, 0, PfBytes(8, 0)));
  ASSERT_TRUE(ReadIndexedPictureFile(host_, Path("p8.bmp").c_str(), &fromFile));
  EXPECT_EQ(fromFile.count, 256);
  Store("p24.bmp", PfBmpFile(3, 2, 24, 40, 0, PfBytes(24, 0)));
  EXPECT_FALSE(ReadIndexedPictureFile(host_, Path("p24.bmp").c_str(), &fromFile));
}

// A written TGA reads back with its 255-byte extra block, ended with a 0
// byte in the 512-byte comment buffer, and the same pixels; cut short, or
// without its footer, it is no picture.
TEST_F(PictureFile, TgaRoundTripWithExtraBlock) {
  const std::vector<UINT32> pixels = PfNumbered(7, 5);
  CHAR extra[512];
  for (INT32 i = 0; i < 255; ++i) extra[i] = static_cast<CHAR>('a' + i % 26);
  std::memset(extra + 255, 'x', sizeof extra - 255);
  ASSERT_TRUE(WritePictureFile(host_, Path("p.tga").c_str(), 32, 32, pixels.data(), 7, 5, 28, extra));
  EXPECT_EQ(Load("p.tga").size(), 18u + 255u + 7u * 5u * 4u + 26u);
  std::vector<UINT32> back(7 * 5);
  CHAR comment[512];
  std::memset(comment, 'z', sizeof comment);
  ASSERT_TRUE(ReadPictureFile(host_, Path("p.tga").c_str(), back.data(), 7, 5, 28, comment));
  EXPECT_EQ(back, pixels);
  EXPECT_EQ(std::memcmp(comment, extra, 255), 0);
  EXPECT_EQ(comment[255], 0);

  EXPECT_FALSE(WritePictureFile(host_, Path("p24.tga").c_str(), 32, 24, pixels.data(), 7, 5, 28, extra));
  PfBytes cut = Load("p.tga");
  cut.resize(cut.size() - 26);
  Store("cut.tga", cut);
  EXPECT_FALSE(ReadPictureFile(host_, Path("cut.tga").c_str(), back.data(), 7, 5, 28, comment));
  PfBytes shortRows = Load("p.tga");
  shortRows.erase(shortRows.begin() + 18 + 255, shortRows.begin() + 18 + 255 + 40);
  Store("short.tga", shortRows);
  EXPECT_FALSE(ReadPictureFile(host_, Path("short.tga").c_str(), back.data(), 7, 5, 28, comment));
}

// Writers refuse what they cannot write whole, before writing a byte.
TEST_F(PictureFile, WritersRefuseDepthsTheyCannotWrite) {
  const std::vector<UINT32> pixels = PfNumbered(4, 2);
  fiSys* fi = host_->GetFiSys();
  struct Case {
    INT32 sourceBits, outputBits;
    bool written;
  } const cases[] = {{32, 32, true},  {32, 24, true},  {24, 24, true}, {16, 16, true}, {8, 32, false},
                     {24, 32, false}, {32, 16, false}, {32, 8, false}, {32, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceBits << " -> " << c.outputBits);
    fiFile* s = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
    EXPECT_EQ(WriteBmp(s, pixels.data(), nullptr, c.sourceBits, c.outputBits, 4, 2, 16),
              c.written ? TRUE : FALSE);
    if (!c.written) {
      EXPECT_EQ(s->vtbl->GetLength(s), 0);
    }
    s->vtbl->Release(s);
  }
}

// A JPEG file written by WriteJpeg reads back within a small error; a
// picture wider than the caller's buffer is cut to it; a file cut short is
// no picture; a stream that would not fit WriteJpeg's buffer (noise at
// quality 100) is a failed write.
TEST_F(PictureFile, JpegRoundTrip) {
  const INT32 w = 48, h = 32;
  std::vector<UINT32> pixels(static_cast<size_t>(w * h));
  for (INT32 y = 0; y < h; ++y)
    for (INT32 x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y * w + x)] = static_cast<UINT32>((x * 5) << 16 | (y * 7) << 8 | 128);
  ASSERT_TRUE(WritePictureFile(host_, Path("p.jpg").c_str(), 32, 32, pixels.data(), w, h, w * 4, nullptr));
  const std::string path = Path("p.jpg");
  INT32 depth = 0, gw = 0, gh = 0;
  ASSERT_TRUE(GetPictureFileInfo(host_, path.c_str(), &depth, &gw, &gh));
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(gh, h);
  EXPECT_TRUE(IsPictureFile(host_, path.c_str()));
  std::vector<UINT32> back(pixels.size());
  ASSERT_TRUE(ReadPictureFile(host_, path.c_str(), back.data(), w, h, w * 4, nullptr));
  INT32 worst = 0;
  for (size_t i = 0; i < back.size(); ++i)
    for (INT32 shift = 0; shift < 24; shift += 8)
      worst = std::max(worst, std::abs(static_cast<INT32>(back[i] >> shift & 0xFF) -
                                       static_cast<INT32>(pixels[i] >> shift & 0xFF)));
  EXPECT_LE(worst, 8);  // quality 100, a smooth gradient

  std::vector<UINT32> narrow(static_cast<size_t>(20 * h) + 8, 0xEEEEEEEE);  // 16 wide in rows of 20
  ASSERT_TRUE(ReadPictureFile(host_, path.c_str(), narrow.data(), 16, h, 80, nullptr));
  for (INT32 y = 0; y < h; ++y) {
    for (INT32 x = 16; x < 20; ++x) EXPECT_EQ(narrow[static_cast<size_t>(20 * y + x)], 0xEEEEEEEEu);
    EXPECT_NEAR(static_cast<double>(narrow[static_cast<size_t>(20 * y + 15)] >> 16 & 0xFF), 75.0, 8.0);
  }
  for (size_t i = static_cast<size_t>(20 * h); i < narrow.size(); ++i) EXPECT_EQ(narrow[i], 0xEEEEEEEEu);

  PfBytes cut = Load("p.jpg");
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(ReadPictureFile(host_, Store("cut.jpg", cut).c_str(), back.data(), w, h, w * 4, nullptr));

  std::vector<UINT32> noise(64 * 64);
  UINT32 seed = 12345;
  for (UINT32& p : noise) p = seed = seed * 1103515245u + 12345u;
  EXPECT_FALSE(
      WritePictureFile(host_, Path("noise.jpg").c_str(), 32, 32, noise.data(), 64, 64, 256, nullptr));
}

}  // namespace
