// The texture codec glue: JPEG round trips of a gradient in every stream and
// destination form, the size-only request, a caller narrower than the
// stream, streams cut short, corrupt or not JPEG at all, destinations too
// small for the stream, and TexSizeLog2 with and without large materials.
#include "core/picture/TexCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/exSys.h"
#include "core/picture/JpegLib.h"
#include "core/prefs/DigiPrefs.h"
#include "support/LibjpegImages.h"
#include "support/TestHost.h"

namespace {

constexpr INT32 kSide = 64;

// A 64 x 64 map of 32-bit pixels (B, G, R, A in memory): red grows to the
// right, green downwards, blue along the diagonal, alpha falls to the right.
struct Gradient {
  std::vector<UINT8> pixels = std::vector<UINT8>(kSide * kSide * 4);
  Gradient() {
    for (INT32 y = 0; y < kSide; ++y)
      for (INT32 x = 0; x < kSide; ++x) {
        UINT8* p = &pixels[(y * kSide + x) * 4];
        p[0] = static_cast<UINT8>((x + y) * 2);
        p[1] = static_cast<UINT8>(y * 4);
        p[2] = static_cast<UINT8>(x * 4);
        p[3] = static_cast<UINT8>(255 - x * 3);
      }
  }
  const UINT8* At(INT32 x, INT32 y) const { return &pixels[(y * kSide + x) * 4]; }
};

struct Stream {
  BOOL ok;
  std::vector<UINT8> bytes;
};

// Compresses the gradient; the stream is cut to the bytes written.
Stream Compress(const Gradient& g, BOOL grey, BOOL alpha, INT32 sampleBits, BOOL scale,
                INT32 capacity = 65536, INT32 quality = 90) {
  Stream s{FALSE, std::vector<UINT8>(static_cast<size_t>(capacity) + 1, 0xEE)};
  JpegImageRecord rec{};
  rec.data = s.bytes.data();
  rec.dataBytes = capacity;
  rec.sampleBits = sampleBits;
  rec.scale = scale;
  rec.grayscale = grey;
  rec.alpha = alpha;
  rec.image = const_cast<UINT8*>(g.pixels.data());
  rec.imageBytes = static_cast<INT32>(g.pixels.size());
  rec.imageBits = 32;
  rec.width = kSide;
  rec.height = kSide;
  rec.imageRowBytes = kSide * 4;
  rec.quality = quality;
  s.ok = JpegCompress(&rec);
  EXPECT_EQ(s.bytes[static_cast<size_t>(capacity)], 0xEE) << "written beyond the capacity";
  EXPECT_EQ(s.ok, rec.written > 0);
  if (!s.ok) {
    EXPECT_EQ(rec.written, 0);
  }
  s.bytes.resize(static_cast<size_t>(rec.written));
  return s;
}

// A decompression request over a destination of width x height pixels.
struct Decoded {
  std::vector<UINT8> image;
  std::vector<UINT8> plane;
  JpegImageRecord rec{};
  BOOL ok = FALSE;
};

Decoded Decompress(const std::vector<UINT8>& stream, INT32 bits, INT32 sampleBits, INT32 alpha,
                   INT32 width = kSide, INT32 height = kSide) {
  Decoded d;
  const INT32 rowBytes = width * bits / 8;
  d.image.assign(static_cast<size_t>(rowBytes) * height, 0xAB);
  d.plane.assign(static_cast<size_t>(width) * height, 0xCD);
  JpegImageRecord& rec = d.rec;
  rec.data = const_cast<UINT8*>(stream.data());
  rec.dataBytes = static_cast<INT32>(stream.size());
  rec.sampleBits = sampleBits;
  rec.alpha = alpha;
  rec.alphaPlane = d.plane.data();
  rec.image = d.image.data();
  rec.imageBytes = static_cast<INT32>(d.image.size());
  rec.imageBits = bits;
  rec.width = width;
  rec.height = height;
  rec.imageRowBytes = rowBytes;
  d.ok = JpegDecompress(&rec);
  return d;
}

class TexCodecTest : public testing::Test {
 protected:
  std::string Message() {
    CHAR text[256];
    exGetErrorMessage(text, sizeof text);
    return text;
  }

  TestHost host_;  // the error service whose message text a failure sets
  Gradient gradient_;
};

// Every destination form from every stream form. Expected samples follow
// from the source byte: 8-bit samples as they are, 5-bit ones (scale) as
// their top five bits; maxError is the most a decoded sample may differ at
// quality 90, in the destination's own units (8-bit values, 5-bit levels).
// The colour stream is YCbCr with its colour subsampled, which costs most
// with 5-bit samples (three levels); the R, G, B, A stream is not converted.
TEST_F(TexCodecTest, GradientRoundTripsWithinTheStatedError) {
  enum Form { kRgb, kGrey, kRgba };
  struct Case {
    const char* name;
    Form form;
    INT32 sampleBits;  // compressing and decompressing
    BOOL scale;
    INT32 destBits;
    INT32 maxError;
  };
  // clang-format off
  const Case cases[] = {
      // name               form   bits scale  dest maxError
      {"rgb to 32",         kRgb,  8,   FALSE, 32,  6},
      {"rgba to 32",        kRgba, 8,   FALSE, 32,  2},
      {"grey to 8",         kGrey, 8,   FALSE, 8,   1},
      {"rgb to 16",         kRgb,  8,   FALSE, 16,  1},
      {"rgba to 16",        kRgba, 8,   FALSE, 16,  1},
      {"5-bit rgb to 32",   kRgb,  5,   TRUE,  32,  24},
      {"5-bit rgba to 32",  kRgba, 5,   TRUE,  32,  8},
      {"5-bit rgba to 16",  kRgba, 5,   TRUE,  16,  1},
      {"5-bit grey to 8",   kGrey, 5,   TRUE,  8,   1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = Compress(gradient_, c.form == kGrey, c.form == kRgba, c.sampleBits, c.scale);
    ASSERT_TRUE(s.ok);
    Decoded d = Decompress(s.bytes, c.destBits, c.sampleBits, 1);
    ASSERT_TRUE(d.ok) << Message();
    EXPECT_EQ(d.rec.alpha, c.form == kRgba && c.destBits != 8 ? 1 : 0) << "alpha kept only for RGBA streams";
    const bool five = c.sampleBits == 5;
    INT32 worst = 0;
    auto check = [&](INT32 got, UINT8 source) {
      // In 8-bit units for 32-bit destinations, in 5-bit levels otherwise.
      const INT32 want = c.destBits == 32 ? (five ? source & 0xF8 : source) : source >> 3;
      worst = std::max(worst, std::abs(got - want));
    };
    for (INT32 y = 0; y < kSide; ++y)
      for (INT32 x = 0; x < kSide; ++x) {
        const UINT8* src = gradient_.At(x, y);
        const UINT8 plane = d.plane[static_cast<size_t>(y * kSide + x)];
        if (c.destBits == 32) {
          const UINT8* p = &d.image[static_cast<size_t>((y * kSide + x) * 4)];
          check(p[0], src[0]);
          check(p[1], src[1]);
          check(p[2], src[2]);
          if (c.form == kRgba) {
            check(p[3], src[3]);
            ASSERT_EQ(plane, p[3]);
          } else {
            ASSERT_EQ(p[3], 0);
            ASSERT_EQ(plane, 0xCD) << "no alpha plane from an RGB stream";
          }
        } else if (c.destBits == 16) {
          const UINT32 v = d.image[static_cast<size_t>((y * kSide + x) * 2)] |
                           d.image[static_cast<size_t>((y * kSide + x) * 2 + 1)] << 8;
          ASSERT_EQ(v & 0x8000, 0u);
          check(static_cast<INT32>(v >> 10 & 31), src[2]);
          check(static_cast<INT32>(v >> 5 & 31), src[1]);
          check(static_cast<INT32>(v & 31), src[0]);
          if (c.form == kRgba) check(plane >> 3, src[3]);
        } else {
          check(d.image[static_cast<size_t>(y * kSide + x)], src[2]);  // grey is the red byte
        }
      }
    EXPECT_LE(worst, c.maxError);
  }
}

// The size-only request answers the stream's size and whether it carries
// alpha; a caller narrower and shorter than the stream gets its own width
// and rows, nothing beyond.
TEST_F(TexCodecTest, SizeOnlyAndNarrowerCaller) {
  Stream rgb = Compress(gradient_, FALSE, FALSE, 8, FALSE);
  Stream rgba = Compress(gradient_, FALSE, TRUE, 8, FALSE);
  ASSERT_TRUE(rgb.ok && rgba.ok);
  for (const Stream* s : {&rgb, &rgba}) {
    JpegImageRecord rec{};
    rec.data = const_cast<UINT8*>(s->bytes.data());
    rec.dataBytes = static_cast<INT32>(s->bytes.size());
    rec.alpha = 1;
    rec.imageBits = 32;
    ASSERT_TRUE(JpegDecompress(&rec));
    EXPECT_EQ(rec.width, kSide);
    EXPECT_EQ(rec.height, kSide);
    EXPECT_EQ(rec.alpha, s == &rgba ? 1 : 0);
  }

  // 40 x 10 pixels in rows of 48 pixels: the 8 spare pixels of each row,
  // and everything after row 9, stay as they were.
  constexpr INT32 kW = 40, kH = 10, kStridePixels = 48;
  std::vector<UINT8> image(static_cast<size_t>(kStridePixels) * 4 * (kH + 1), 0xAB);
  std::vector<UINT8> plane(static_cast<size_t>(kW) * kH + 16, 0xCD);
  JpegImageRecord rec{};
  rec.data = rgba.bytes.data();
  rec.dataBytes = static_cast<INT32>(rgba.bytes.size());
  rec.alpha = 1;
  rec.alphaPlane = plane.data();
  rec.image = image.data();
  rec.imageBytes = static_cast<INT32>(image.size());
  rec.imageBits = 32;
  rec.width = kW;
  rec.height = kH;
  rec.imageRowBytes = kStridePixels * 4;
  ASSERT_TRUE(JpegDecompress(&rec)) << Message();
  for (INT32 y = 0; y <= kH; ++y)
    for (INT32 x = 0; x < kStridePixels; ++x) {
      const UINT8* p = &image[static_cast<size_t>((y * kStridePixels + x) * 4)];
      if (y < kH && x < kW)
        ASSERT_NEAR(p[2], gradient_.At(x, y)[2], 6) << x << "," << y;
      else
        ASSERT_EQ(p[0] | p[1] << 8 | p[2] << 16 | static_cast<UINT32>(p[3]) << 24, 0xABABABABu)
            << x << "," << y;
    }
  for (size_t i = kW * kH; i < plane.size(); ++i) ASSERT_EQ(plane[i], 0xCD) << "plane byte " << i;

  // A destination whose rows would not fit its byte count is refused.
  rec.imageBytes = kStridePixels * 4 * (kH - 1);
  EXPECT_FALSE(JpegDecompress(&rec));
}

// The four-component stream is decoded without colour conversion whatever
// an Adobe marker says (the library would take four components for CMYK or
// YCCK); asked without alpha it gives R, G, B with byte 3 cleared and leaves
// the plane alone.
TEST_F(TexCodecTest, FourComponentStreamIsNeverConverted) {
  const Stream s = Compress(gradient_, FALSE, TRUE, 8, FALSE);
  ASSERT_TRUE(s.ok);
  const Decoded plain = Decompress(s.bytes, 32, 8, 1);
  ASSERT_TRUE(plain.ok);
  for (UINT8 transform : {0, 2}) {  // none, YCCK
    SCOPED_TRACE(static_cast<int>(transform));
    // Start marker, the Adobe marker, then the stream after its start marker.
    const UINT8 marker[] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b',
                            'e',  0x00, 0x64, 0,    0,   0,   0,   transform};
    std::vector<UINT8> adobe(s.bytes.size() + sizeof marker);
    std::memcpy(adobe.data(), s.bytes.data(), 2);
    std::memcpy(adobe.data() + 2, marker, sizeof marker);
    std::memcpy(adobe.data() + 2 + sizeof marker, s.bytes.data() + 2, s.bytes.size() - 2);
    const Decoded d = Decompress(adobe, 32, 8, 1);
    ASSERT_TRUE(d.ok) << Message();
    EXPECT_EQ(d.image, plain.image);
    EXPECT_EQ(d.plane, plain.plane);
  }
  const Decoded noAlpha = Decompress(s.bytes, 32, 8, 0);
  ASSERT_TRUE(noAlpha.ok);
  EXPECT_EQ(noAlpha.rec.alpha, 0);
  for (size_t i = 0; i < noAlpha.image.size(); i += 4) {
    ASSERT_EQ(std::memcmp(&noAlpha.image[i], &plain.image[i], 3), 0) << "pixel " << i / 4;
    ASSERT_EQ(noAlpha.image[i + 3], 0) << "pixel " << i / 4;
  }
  EXPECT_EQ(noAlpha.plane, std::vector<UINT8>(kSide * kSide, 0xCD));
}

// 32-bit decoding of 8-bit colour gives libjpeg's own R, G, B samples
// exactly, as B, G, R, 0, whatever the stream's form. The cleared form
// also sets to 0 what lies beyond the stream in a larger image (each row's
// tail, the rows after); the plain form leaves those bytes alone.
TEST_F(TexCodecTest, ColourInto32BitsIsLibjpegsOwnDecoding) {
  struct Form {
    const char* what;
    int hSample, vSample;
    bool grey, progressive, rgbSpace;
  };
  const Form forms[] = {{"4:2:0", 2, 2, false, false, false},      {"4:2:2", 2, 1, false, false, false},
                        {"4:4:4", 1, 1, false, false, false},      {"grey", 1, 1, true, false, false},
                        {"progressive", 2, 2, false, true, false}, {"R, G, B", 1, 1, false, false, true}};
  for (const Form& f : forms) {
    for (const INT32 side : {37, 64}) {
      SCOPED_TRACE(testing::Message() << f.what << ", side " << side);
      const std::vector<UINT8> stream =
          LibjpegEncode(LibjpegTestPattern(side, side - 9, 3), 80, f.progressive,
                        LibjpegForm{f.hSample, f.vSample, f.grey, f.rgbSpace});
      const LibjpegPicture decoded = LibjpegDecodeRgb(stream);
      const INT32 w = decoded.width, h = decoded.height;
      const std::vector<UINT8>& rgb = decoded.samples;
      ASSERT_EQ(w, side);
      for (const bool cleared : {false, true}) {
        constexpr INT32 kMore = 5;  // pixels and rows beyond the stream
        const INT32 iw = w + kMore, ih = h + kMore, rowBytes = iw * 4 + 4;
        std::vector<UINT8> image(static_cast<size_t>(rowBytes) * ih, 0xAB);
        JpegImageRecord rec{};
        rec.data = const_cast<UINT8*>(stream.data());
        rec.dataBytes = static_cast<INT32>(stream.size());
        rec.sampleBits = 8;
        rec.image = image.data();
        rec.imageBytes = static_cast<INT32>(image.size());
        rec.imageBits = 32;
        rec.width = iw;
        rec.height = ih;
        rec.imageRowBytes = rowBytes;
        ASSERT_TRUE(cleared ? JpegDecompressCleared(&rec) : JpegDecompress(&rec)) << Message();
        for (INT32 y = 0; y < ih; ++y)
          for (INT32 x = 0; x < rowBytes; ++x) {
            const UINT8 got = image[static_cast<size_t>(y) * rowBytes + x];
            const INT32 pixel = x / 4, byte = x % 4;
            UINT8 want = cleared ? 0 : 0xAB;
            if (y < h && pixel < w)
              want = byte == 3 ? 0 : rgb[(static_cast<size_t>(y) * w + pixel) * 3 + 2 - byte];
            ASSERT_EQ(got, want) << "row " << y << " byte " << x;
          }
      }
    }
  }
}

// A stream cut short, corrupt in its coded data, or not a JPEG fails with
// the library's message as the error text; it is never padded.
TEST_F(TexCodecTest, BrokenStreamsFail) {
  Stream s = Compress(gradient_, FALSE, FALSE, 8, FALSE);
  ASSERT_TRUE(s.ok);
  const size_t n = s.bytes.size();
  ASSERT_EQ(s.bytes[n - 2], 0xFF);
  ASSERT_EQ(s.bytes[n - 1], 0xD9);

  // Coded data that ends early but properly: the library passes over the
  // missing blocks with a warning.
  std::vector<UINT8> endsEarly(s.bytes.begin(), s.bytes.end() - 200);
  endsEarly.insert(endsEarly.end(), {0xFF, 0xD9});
  std::vector<UINT8> garbage(600);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<UINT8>(i * 37 + 11);
  garbage[0] = 0xFF;
  garbage[1] = 0xD8;  // a start marker, then nonsense

  struct Case {
    const char* name;
    std::vector<UINT8> bytes;
    const char* message;  // the start of the library's text
  };
  const Case cases[] = {
      {"without its end marker", {s.bytes.begin(), s.bytes.end() - 2}, "Empty input file"},
      {"cut in half", {s.bytes.begin(), s.bytes.begin() + static_cast<ptrdiff_t>(n / 2)}, "Empty input file"},
      {"header only", {s.bytes.begin(), s.bytes.begin() + 20}, "Empty input file"},
      {"coded data ending early", endsEarly, "Corrupt JPEG data"},
      {"start marker and nonsense", garbage, ""},
      {"not a JPEG", {'B', 'M', 1, 2, 3, 4, 5, 6}, "Not a JPEG file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exSetErrorMessage(nullptr);
    Decoded d = Decompress(c.bytes, 32, 8, 0);
    EXPECT_FALSE(d.ok);
    const std::string text = Message();
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 200u);
    EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
  }
  EXPECT_FALSE(JpegDecompress(nullptr));
  JpegImageRecord empty{};
  EXPECT_FALSE(JpegDecompress(&empty)) << "no stream";
}

// The stream stops at the destination's capacity: a stream that does not
// fit is no result (FALSE, nothing written); one that fits exactly is.
TEST_F(TexCodecTest, DestinationStopsAtItsCapacity) {
  const Stream whole = Compress(gradient_, FALSE, TRUE, 8, FALSE);
  ASSERT_TRUE(whole.ok);
  const INT32 length = static_cast<INT32>(whole.bytes.size());
  struct Case {
    INT32 capacity;
    bool fits;
  };
  const Case cases[] = {{1, false}, {100, false}, {length / 2, false}, {length - 1, false}, {length, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    const Stream s = Compress(gradient_, FALSE, TRUE, 8, FALSE, c.capacity);
    EXPECT_EQ(s.ok, c.fits ? TRUE : FALSE);
    if (c.fits) {
      EXPECT_EQ(s.bytes, whole.bytes);
    }
  }
}

TEST_F(TexCodecTest, QualityIsClampedTo0To100) {
  EXPECT_EQ(Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, -5).bytes,
            Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, 0).bytes);
  EXPECT_EQ(Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, 500).bytes,
            Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, 100).bytes);
  EXPECT_NE(Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, 100).bytes,
            Compress(gradient_, FALSE, FALSE, 8, FALSE, 65536, 0).bytes);
}

// Requests the glue refuses before the library sees them.
TEST_F(TexCodecTest, CompressRefusesSourcesOutsideTheRequest) {
  UINT8 out[4096];
  std::vector<UINT8> pixels(16 * 16 * 4);
  struct Case {
    const char* name;
    INT32 imageBits, rowBytes, imageBytes;
    BOOL grey;
  };
  const Case cases[] = {
      {"rows beyond the image", 32, 64, 16 * 16 * 4 - 1, FALSE},
      {"rows overlapping", 32, 60, 16 * 16 * 4, FALSE},
      {"colour from 8 bits", 8, 16, 16 * 16, FALSE},
      {"16-bit source", 16, 32, 16 * 32, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegImageRecord rec{};
    rec.data = out;
    rec.dataBytes = sizeof out;
    rec.written = 77;
    rec.grayscale = c.grey;
    rec.image = pixels.data();
    rec.imageBytes = c.imageBytes;
    rec.imageBits = c.imageBits;
    rec.width = 16;
    rec.height = 16;
    rec.imageRowBytes = c.rowBytes;
    EXPECT_FALSE(JpegCompress(&rec));
    EXPECT_EQ(rec.written, 0);
  }
}

TEST_F(TexCodecTest, TexSizeLog2CapsAt1024UnlessLargeMaterialsAreAllowed) {
  BuilderHost* authoring = BuilderHost::Construct();
  ASSERT_NE(authoring, nullptr);
  authoring->vtbl->AddRef(authoring);
  DigiPrefs prefs(host_.host());  // defaults: no preference file here
  enum Host { kNone, kOther, kNoPrefs, kHirezOff, kHirezOn };
  struct Case {
    Host host;
    INT32 n, log2;
  };
  // clang-format off
  const Case cases[] = {
      // host     n           log2
      {kNone,     0,          0},
      {kNone,     -8,         0},
      {kNone,     1,          0},
      {kNone,     1000,       9},
      {kNone,     1024,       10},
      {kNone,     4096,       10},
      {kOther,    4096,       10},
      {kNoPrefs,  4096,       10},
      {kHirezOff, 4096,       10},
      {kHirezOn,  4096,       12},
      {kHirezOn,  1000,       9},
      {kHirezOn,  0x7FFFFFFF, 30},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << c.host << " n " << c.n);
    spInstance* host = nullptr;
    authoring->digiPrefs = nullptr;
    if (c.host == kOther) host = host_.host();
    if (c.host >= kNoPrefs) host = authoring;
    if (c.host >= kHirezOff) authoring->digiPrefs = &prefs;
    prefs.hirezMaterials = c.host == kHirezOn ? TRUE : FALSE;
    EXPECT_EQ(TexSizeLog2(host, c.n), c.log2);
  }
  authoring->digiPrefs = nullptr;
  authoring->vtbl->Release(authoring);
}

}  // namespace
