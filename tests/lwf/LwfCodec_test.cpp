// LwfCodec: the entry points' checks, the work-buffer sizes, the error
// texts, and the strip driver: rate control, the header written twice, rows
// in several calls, the callbacks, and decoding under a budget or of a cut
// stream.
#include "core/picture/lwf/LwfCodec.h"

#include <gtest/gtest.h>

#include <string>

#include "core/picture/lwf/LwfHeader.h"
#include "tests/lwf/LwfTestCodec.h"

namespace {

// Whether a header (up to its DT) holds a chunk with the tag.
bool HasChunk(const LwfBytes& b, const char* tag) {
  // Chunks start after the 4 bytes of magic and version. Each has a 2-byte tag and a 2-byte length
  // that counts the tag and itself, so adding the length lands on the next tag: GE at 4 with
  // length 14 leads to CB at 18, whose 13 leads to QU at 31. The bound keeps both fields inside
  // the stream.
  for (size_t at = 4; at + 4 <= b.size();) {
    const UINT32 t = LwfTestU16(b, at);
    if (t == static_cast<UINT32>(tag[0] << 8 | tag[1])) return true;
    // Strip data follows DT and is not made of chunks, so the walk has to end here. The test comes
    // after the match, so a search for DT itself still succeeds.
    if (t == ('D' << 8 | 'T')) return false;
    at += LwfTestU16(b, at + 2);
  }
  return false;
}

// The ST entries of a stream whose header has a strip table at offset 37
// (after GE, CB and QU).
std::vector<UINT32> StripTable(const LwfBytes& b, int strips, size_t at = 37) {
  // A wrong tag is recorded as a failure but does not stop the reading. The default offset is 4 +
  // 14 + 13 + 6 = 37, so a test whose header has other chunks before ST must pass its own.
  EXPECT_EQ(LwfTestU16(b, at), static_cast<UINT32>('S' << 8 | 'T'));
  std::vector<UINT32> sizes;
  // The entries are 4 bytes each after the tag and length. Four of them end at 37 + 4 + 16 = 57,
  // where the texture stream's DP begins.
  for (int i = 0; i < strips; ++i) sizes.push_back(LwfTestU32(b, at + 4 + 4 * i));
  return sizes;
}

TEST(LwfCodec, WorkSizesOfTheTextureImage) {
  const LwfBytes pixels = LwfTestPicture(256, 256, 4);
  LwfTestEncoding e;
  // After the pixel format come bytes per pixel, colour space, levels and the target size in
  // bytes. A target of 0 sets no limit.
  LwfTestSetUp(&e, pixels.data(), 256, 256, kLwfFour8, 4, 5, 6, 131071);
  ASSERT_EQ(LwfEncodeWorkSizes(&e.image, &e.params, &e.work.wb), kLwfOk);
  const INT32 expected[kLwfWorkBuffers] = {8064, 32768, 147488, 372, 262180};
  for (int i = 0; i < kLwfWorkBuffers; ++i) EXPECT_EQ(e.work.wb.sizes[i], expected[i]) << i;

  // Before the header is read the decoder asks for buffer 3 alone, which is why the tests that
  // drive it by hand call Give(3) between LwfDecodeStart and LwfReadInfo.
  LwfWorkBuffers start;
  ASSERT_EQ(LwfDecodeStart(&start), kLwfOk);
  EXPECT_EQ(start.sizes[3], 356);
  EXPECT_EQ(start.sizes[0] + start.sizes[1] + start.sizes[2] + start.sizes[4], 0);
}

TEST(LwfCodec, EncoderChecks) {
  const LwfBytes pixels = LwfTestPicture(64, 64, 4);
  // Each case makes its change to a setup that is valid otherwise. The "good" case proves that
  // setup passes, so a code returned by another case comes from its change.
  struct Case {
    const char* what;
    void (*change)(LwfTestEncoding*);
    INT16 code;
  } cases[] = {
      {"good", [](LwfTestEncoding*) {}, kLwfOk},
      {"width 0", [](LwfTestEncoding* e) { e->image.width = 0; }, kLwfErrImageSize},
      {"height -1", [](LwfTestEncoding* e) { e->image.height = -1; }, kLwfErrImageSize},
      {"format 4", [](LwfTestEncoding* e) { e->image.pixelFormat = 4; }, kLwfErrSourceFormat},
      {"largest value 256", [](LwfTestEncoding* e) { e->image.largestValue = 256; }, kLwfErrSourceFormat},
      {"colour space 9", [](LwfTestEncoding* e) { e->params.colourSpace = 9; }, kLwfErrColourSpace},
      {"colour space 1 for four components", [](LwfTestEncoding* e) { e->params.colourSpace = 1; },
       kLwfErrColourSpace},
      {"colour space 7 from format 2", [](LwfTestEncoding* e) { e->params.colourSpace = 7; },
       kLwfErrSourceFormat},
      {"16-bit samples have no converter",
       [](LwfTestEncoding* e) {
         e->image.pixelFormat = 36;
         e->image.largestValue = 1000;
       },
       kLwfErrSourceFormat},
      {"levels 1", [](LwfTestEncoding* e) { e->params.levels = 1; }, kLwfErrCoderParams},
      {"levels 11", [](LwfTestEncoding* e) { e->params.levels = 11; }, kLwfErrCoderParams},
      {"coder quality 1025", [](LwfTestEncoding* e) { e->params.coderQuality = 1025; }, kLwfErrCoderParams},
      {"private data without bytes", [](LwfTestEncoding* e) { e->params.privateBytes = 4; },
       kLwfErrCoderParams},
      {"a side 32 bits cannot hold",
       [](LwfTestEncoding* e) {
         // Both sides are positive, so the check that refuses 0 and -1 does not catch them. The
         // sizes do: at four bytes a pixel one row is already 8589934588 bytes.
         e->image.width = 0x7FFFFFFF;
         e->image.height = 0x7FFFFFFF;
       },
       kLwfErrImageSize},
  };
  for (const Case& c : cases) {
    // A new encoding per case keeps one change from leaking into the next.
    LwfTestEncoding e;
    LwfTestSetUp(&e, pixels.data(), 64, 64, kLwfFour8, 4, 5, 3, 0);
    c.change(&e);
    EXPECT_EQ(LwfEncodeWorkSizes(&e.image, &e.params, &e.work.wb), c.code) << c.what;
  }
  // Here the image and parameters are valid, so the pointer is the one thing each call can object
  // to.
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 64, 64, kLwfFour8, 4, 5, 3, 0);
  EXPECT_EQ(LwfEncodeWorkSizes(nullptr, &e.params, &e.work.wb), kLwfErrDataPointer);
  EXPECT_EQ(LwfEncodeWorkSizes(&e.image, nullptr, &e.work.wb), kLwfErrDataPointer);
  EXPECT_EQ(LwfEncodeWorkSizes(&e.image, &e.params, nullptr), kLwfErrDataPointer);
  EXPECT_EQ(LwfEncode(&e.image, &e.params, nullptr), kLwfErrDataPointer);
  EXPECT_EQ(LwfEncode(&e.image, &e.params, &e.work.wb), kLwfErrDataPointer);  // no buffers given
}

TEST(LwfCodec, ATargetBelowTheHeaderFails) {
  const LwfBytes pixels = LwfTestPicture(256, 256, 4);
  LwfTestEncoding e;
  // The header takes 76 bytes: 4 for magic and version, GE 14, CB 13, QU 6, ST 20 for four strips,
  // DP 12 and DT 7. A target of 75 is one byte short of it.
  LwfTestSetUp(&e, pixels.data(), 256, 256, kLwfFour8, 4, 5, 6, 75);
  EXPECT_EQ(LwfTestRun(&e), kLwfErrResultSize);
  LwfTestEncoding f;
  // The 16 bytes past the header give each of the four strips (92 - 76) / 4 = 4 bytes, just enough
  // for its end word. This is the tightest target that still has to succeed.
  LwfTestSetUp(&f, pixels.data(), 256, 256, kLwfFour8, 4, 5, 6, 76 + 16);
  EXPECT_EQ(LwfTestRun(&f), kLwfOk);
  EXPECT_LE(f.params.bytesWritten, 76 + 16);
}

TEST(LwfCodec, TheTextureStreamHeaderIsWrittenTwice) {
  const LwfBytes pixels = LwfTestPicture(256, 256, 4);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 256, 256, kLwfFour8, 4, 5, 6, 131071);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  const LwfBytes& b = e.out;
  ASSERT_LE(b.size(), 131071u);
  // The expected bytes stop at offset 35, before the value of QU. That value depends on the rate
  // control, so it is compared with qualityReached instead.
  const LwfBytes fixed = {'W', 'V', 2, 0,                                     // magic, version
                          'G', 'E', 0, 14, 0, 0, 1, 0,  0, 0,  1,   0, 5, 1,  // 256 x 256, cs 5, strips
                          'C', 'B', 0, 13, 1, 0, 0, 64, 6, 32, 255, 0, 4,     // 256, 64, 6 levels, 4
                          'Q', 'U', 0, 6};
  EXPECT_EQ(LwfBytes(b.begin(), b.begin() + fixed.size()), fixed);
  EXPECT_EQ(static_cast<INT32>(LwfTestU16(b, 35)), e.params.qualityReached);
  const std::vector<UINT32> sizes = StripTable(b, 4);
  // 130995 / 4 is 32748.75, rounded down. The first strip fills its share completely; the later
  // ones depend on what the earlier ones left.
  EXPECT_EQ(sizes[0], 32748u);  // (131071 - 76) / 4
  // Header and strips must add up to the stream with no gap, which also shows that the second
  // header replaced the first without changing its length.
  UINT32 sum = 76;
  for (UINT32 s : sizes) sum += s;
  EXPECT_EQ(sum, b.size());
  const LwfBytes tail = {'D', 'P', 0, 12, 0, 0, 0, 1, 0, 0, 0, 1, 'D', 'T', 0, 7, 0, 0, 0};
  EXPECT_EQ(LwfBytes(b.begin() + 57, b.begin() + 76), tail);
  // Every strip ends with the end word where the table says.
  size_t at = 76;
  for (UINT32 s : sizes) {
    at += s;
    EXPECT_EQ(LwfTestU32(b, at - 4), 0xFFFFFFFFu);
  }
  // The reader must find the final values, not those of the first header: codedSize and quality
  // are known once the last strip is coded.
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, b, kLwfFour8, 4), kLwfOk);
  EXPECT_EQ(d.info.codedSize, static_cast<INT32>(b.size()));
  EXPECT_EQ(d.info.quality, e.params.qualityReached);
  EXPECT_EQ(d.info.levels, 6);
  EXPECT_EQ(d.info.flags, 1);
  EXPECT_EQ(d.info.horizontalResolution, 1);
  EXPECT_EQ(d.info.largestValue, 255);
}

TEST(LwfCodec, BudgetsShareWhatIsLeft) {
  // 128 x 8 grey at 2 levels: two strips of 4 rows. No DP (resolutions 0),
  // an MV and 8 private bytes make the header 80 bytes.
  const LwfBytes pixels = LwfTestNoise(128 * 8, 7);
  const UINT8 priv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 128, 8, kLwfGrey8, 1, 1, 2, 1000);
  e.image.horizontalResolution = e.image.verticalResolution = 0;
  e.image.largestValue = 255;
  e.params.privateData = priv;
  e.params.privateBytes = 8;
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, e.out, kLwfGrey8, 1), kLwfOk);
  // codedSize covers the whole stream, so taking off both strip sizes leaves the length of the
  // header.
  EXPECT_EQ(d.info.codedSize - static_cast<INT32>(StripTable(e.out, 2)[0] + StripTable(e.out, 2)[1]), 80);
  const std::vector<UINT32> sizes = StripTable(e.out, 2);
  EXPECT_EQ(sizes[0], 460u);  // (1000 - 80) / 2: 456 bytes of data and the end word
  // The second strip may use what the first left, 1000 - 80 - 460 = 460 bytes, but need not fill
  // it.
  EXPECT_LE(sizes[1], 1000u - 80u - sizes[0]);
  EXPECT_EQ(e.params.bytesWritten, static_cast<INT32>(80 + sizes[0] + sizes[1]));
}

// Callbacks of a caller that collects the flushed bytes in a file of its own
// and seeks in it.
struct Collector {
  LwfBytes file;
  // Write position in file, shared by Flush, which advances it, and Seek, which moves it relative
  // to where it stands.
  size_t at = 0;
  LwfBytes buffer = LwfBytes(1000);
  // Members are initialised in the order of declaration, so buffer must stay above out. A copied
  // Collector would still have out pointing into the buffer of the original.
  UINT8* out = buffer.data();
  bool seekFails = false;
  static INT32 Flush(void* user, INT32 n) {
    Collector* c = static_cast<Collector*>(user);
    // The file grows but is never cut. After a seek back to the start, a flush of 76 bytes into a
    // file of 5000 replaces the header and leaves the strips behind it alone.
    if (c->file.size() < c->at + n) c->file.resize(c->at + n);
    std::memcpy(c->file.data() + c->at, c->buffer.data(), static_cast<size_t>(n));
    c->at += static_cast<size_t>(n);
    return 0;
  }
  static INT32 Seek(void* user, INT32 distance) {
    Collector* c = static_cast<Collector*>(user);
    if (c->seekFails) return -1;
    // The distance is negative when going back to the header, so the sum is formed in signed 64
    // bits before it becomes a size again.
    c->at = static_cast<size_t>(static_cast<int64_t>(c->at) + distance);
    return 0;
  }
};

TEST(LwfCodec, RowsInPiecesAndThroughCallbacksGiveTheSameStream) {
  const LwfBytes pixels = LwfTestPicture(100, 70, 3, 3);
  LwfTestEncoding one;
  LwfTestSetUp(&one, pixels.data(), 100, 70, kLwfRgb8, 3, 6, 3, 9000);
  ASSERT_EQ(LwfTestRun(&one), kLwfOk);

  LwfTestEncoding pieces;
  LwfTestSetUp(&pieces, pixels.data(), 100, 70, kLwfRgb8, 3, 6, 3, 9000);
  ASSERT_EQ(LwfEncodeWorkSizes(&pieces.image, &pieces.params, &pieces.work.wb), kLwfOk);
  pieces.work.GiveAll();
  // The pieces range from a single row to 29 rows, and most cuts are not multiples of 8, so rows
  // have to be carried over from one call to the next.
  const INT32 cuts[] = {0, 1, 9, 16, 17, 40, 69, 70};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    pieces.params.firstRow = cuts[i];
    pieces.params.endRow = cuts[i + 1];
    // The first call alone has flags. Nothing marks the last one: the stream is finished when
    // endRow reaches the height, 70. Image, parameters and work buffers must stay the same objects
    // throughout, since they carry the state.
    pieces.params.callFlags = i == 0 ? 3 : 0;
    ASSERT_EQ(LwfEncode(&pieces.image, &pieces.params, &pieces.work.wb), kLwfOk);
  }
  // The output buffer is larger than the stream, so it is cut to the bytes written before the
  // comparison.
  pieces.out.resize(static_cast<size_t>(pieces.params.bytesWritten));
  EXPECT_EQ(pieces.out, one.out);
  EXPECT_EQ(pieces.params.qualityReached, one.params.qualityReached);

  // Through a small buffer with flush and seek callbacks.
  Collector c;
  LwfTestEncoding cb;
  LwfTestSetUp(&cb, pixels.data(), 100, 70, kLwfRgb8, 3, 6, 3, 9000);
  cb.params.output = c.out;
  // The buffer holds 1000 bytes against a target of 9000, so the stream may leave it in several
  // flushes.
  cb.params.capacity = static_cast<INT32>(c.buffer.size());
  cb.params.flush = &Collector::Flush;
  cb.params.seek = &Collector::Seek;
  cb.params.userData = &c;
  ASSERT_EQ(LwfTestRun(&cb), kLwfOk);
  EXPECT_EQ(c.file, one.out);
  // The count is the length of the stream; the header written a second time does not add to it.
  EXPECT_EQ(cb.params.bytesWritten, static_cast<INT32>(one.out.size()));
}

TEST(LwfCodec, WithoutGoingBackTheFirstHeaderStays) {
  const LwfBytes pixels = LwfTestPicture(64, 64, 1, 5);
  // A flush callback without a seek callback: no strip table, no QU.
  Collector c;
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 64, 64, kLwfGrey8, 1, 1, 3, 3000);
  e.params.output = c.out;
  e.params.capacity = static_cast<INT32>(c.buffer.size());
  e.params.flush = &Collector::Flush;
  e.params.userData = &c;
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  EXPECT_FALSE(HasChunk(c.file, "ST"));
  EXPECT_FALSE(HasChunk(c.file, "QU"));
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, c.file, kLwfGrey8, 1), kLwfOk);
  // Without ST and QU the reader reports a size of 0 and the full quality of 1024, and the strips
  // still decode.
  EXPECT_EQ(d.info.codedSize, 0);
  EXPECT_EQ(d.info.quality, 1024);

  // A seek callback that fails: the first header (ST entries 0, QU 1) stays
  // and the call succeeds.
  Collector f;
  f.seekFails = true;
  LwfTestEncoding g;
  LwfTestSetUp(&g, pixels.data(), 64, 64, kLwfGrey8, 1, 1, 3, 3000);
  g.params.output = f.out;
  g.params.capacity = static_cast<INT32>(f.buffer.size());
  g.params.flush = &Collector::Flush;
  g.params.seek = &Collector::Seek;
  g.params.userData = &f;
  ASSERT_EQ(LwfTestRun(&g), kLwfOk);
  EXPECT_EQ(LwfTestU16(f.file, 35), 1u);
  // 64 rows at 3 levels make 8 strips of 8 rows, hence eight entries left at 0.
  EXPECT_EQ(StripTable(f.file, 8), std::vector<UINT32>(8, 0));
}

TEST(LwfCodec, FourComponentsAndGreyRoundTripExactly) {
  // The second picture has sides that are no multiple of 8, and the third is smaller than the 64
  // rows of a strip at 6 levels, so both end in an incomplete strip.
  struct Case {
    INT32 width, height, bpp;
    INT16 format, colourSpace, levels;
  } cases[] = {
      {64, 48, 4, kLwfFour8, 5, 3},
      {37, 21, 1, kLwfGrey8, 1, 3},
      {32, 32, 4, kLwfFour8, 5, 6},
  };
  for (const Case& c : cases) {
    const LwfBytes pixels = LwfTestPicture(c.width, c.height, c.bpp, 11);
    LwfTestEncoding e;
    LwfTestSetUp(&e, pixels.data(), c.width, c.height, c.format, c.bpp, c.colourSpace, c.levels, 0);
    ASSERT_EQ(LwfTestRun(&e), kLwfOk);
    EXPECT_EQ(e.params.qualityReached, 1024);
    LwfTestDecoding d;
    ASSERT_EQ(LwfTestDecode(&d, e.out, c.format, c.bpp), kLwfOk);
    EXPECT_EQ(d.pixels, pixels) << c.width << "x" << c.height;
    EXPECT_EQ(d.params.qualityReached, 1024);
  }
}

TEST(LwfCodec, DecodingUnderABudgetOrOfACutStreamSucceeds) {
  const LwfBytes pixels = LwfTestPicture(64, 64, 4, 9);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 64, 64, kLwfFour8, 4, 5, 3, 0);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);

  LwfTestDecoding budget;
  // The budget is a third of the stream: decoding succeeds, but with a lower quality and different
  // pixels.
  ASSERT_EQ(LwfTestDecode(&budget, e.out, kLwfFour8, 4, static_cast<INT32>(e.out.size()) / 3), kLwfOk);
  EXPECT_LT(budget.params.qualityReached, 1024);
  EXPECT_NE(budget.pixels, pixels);

  // Cut in the middle: the strips before the cut decode, the rest are zero
  // coefficients (mid grey), and the call still succeeds.
  LwfBytes cut(e.out.begin(), e.out.begin() + static_cast<ptrdiff_t>(e.out.size() / 2));
  LwfTestDecoding d;
  ASSERT_EQ(LwfTestDecode(&d, cut, kLwfFour8, 4), kLwfOk);
  // The first 8 rows are one strip, 64 * 4 * 8 = 2048 bytes, and must be exact. Of the rest just
  // the last row is checked, because where the cut falls depends on the strip sizes.
  EXPECT_EQ(LwfBytes(d.pixels.begin(), d.pixels.begin() + 64 * 4 * 8),
            LwfBytes(pixels.begin(), pixels.begin() + 64 * 4 * 8));
  EXPECT_EQ(LwfBytes(d.pixels.end() - 64 * 4, d.pixels.end()), LwfBytes(64 * 4, 128));
  // Cut inside the header: -17.
  LwfTestDecoding h;
  // 30 bytes end one short of the end of CB, which runs from 18 to 31.
  EXPECT_EQ(LwfTestDecode(&h, LwfBytes(e.out.begin(), e.out.begin() + 30), kLwfFour8, 4), kLwfErrEndOfFile);
}

TEST(LwfCodec, DecoderChecks) {
  const LwfBytes pixels = LwfTestPicture(64, 64, 4, 2);
  LwfTestEncoding e;
  LwfTestSetUp(&e, pixels.data(), 64, 64, kLwfFour8, 4, 5, 3, 0);
  ASSERT_EQ(LwfTestRun(&e), kLwfOk);
  LwfTestDecoding d;
  EXPECT_EQ(LwfTestDecode(&d, e.out, 4, 4), kLwfErrSourceFormat);         // no such output format
  EXPECT_EQ(LwfTestDecode(&d, e.out, kLwfRgb8, 3), kLwfErrSourceFormat);  // colour space 5 into RGB
  LwfTestDecoding half;
  // The last argument asks for one halving, so 64 becomes 32.
  EXPECT_EQ(LwfTestDecode(&half, e.out, kLwfFour8, 4, 0, 1024, 1), kLwfOk);
  EXPECT_EQ(half.image.width, 32);

  LwfTestDecoding odd;
  ASSERT_EQ(LwfDecodeStart(&odd.work.wb), kLwfOk);
  odd.work.Give(3);
  odd.params.input = e.out.data();
  odd.params.inputLength = static_cast<INT32>(e.out.size());
  ASSERT_EQ(LwfReadInfo(&odd.info, &odd.params, &odd.work.wb), kLwfOk);
  // Halving 64 gives 32, 16 and so on, but never 30. Image and requested sides agree, so a
  // mismatch between them is not what gets refused.
  odd.image.width = odd.image.height = 30;
  odd.image.pixelFormat = kLwfFour8;
  odd.params.requestedWidth = odd.params.requestedHeight = 30;
  EXPECT_EQ(LwfDecodeWorkSizes(&odd.image, &odd.params, &odd.work.wb), kLwfErrImageSize);
  EXPECT_EQ(LwfDecodeWorkSizes(nullptr, &odd.params, &odd.work.wb), kLwfErrDataPointer);
  EXPECT_EQ(LwfReadInfo(nullptr, &odd.params, &odd.work.wb), kLwfErrDataPointer);
  EXPECT_EQ(LwfDecode(&odd.image, &odd.params, nullptr), kLwfErrDataPointer);
  EXPECT_EQ(LwfDecodeStart(nullptr), kLwfErrDataPointer);
}

TEST(LwfCodec, SidesFromAHeaderThatNoBufferCanHoldAreRefused) {
  // A header the reader accepts (sides up to 32 bits, a wide CB): the work
  // sizes are computed without overflow and refused.
  LwfHeader h{};
  // 0x7FFFFFFC is the largest multiple of 4 that a signed 32-bit side can hold, and 4 rows is the
  // strip unit at 2 levels. With stripHeight equal to the height there is one strip.
  h.width = h.height = h.codedWidth = h.stripHeight = 0x7FFFFFFCu;
  h.levels = 2;
  h.rawPlanes = -1;
  h.strips = 1;
  h.colourSpace = 1;
  LwfBytes stream(256);
  UINT8* out = stream.data();
  LwfStream s;
  ASSERT_EQ(LwfStreamOpen(&s, kLwfStreamWrite, &out, 256, 0, 0), kLwfOk);
  const LwfHeaderExtras none{};
  LwfHeaderWrite(&s, &h, &none);
  // The stream is cut to the header alone. No strip data is needed, as the test stops at the work
  // sizes.
  stream.resize(static_cast<size_t>(s.at));
  LwfTestDecoding d;
  ASSERT_EQ(LwfDecodeStart(&d.work.wb), kLwfOk);
  d.work.Give(3);
  d.params.input = stream.data();
  d.params.inputLength = static_cast<INT32>(stream.size());
  ASSERT_EQ(LwfReadInfo(&d.info, &d.params, &d.work.wb), kLwfOk);
  d.image.width = d.image.height = 0x7FFFFFFC;
  d.image.pixelFormat = kLwfGrey8;
  d.params.requestedWidth = d.params.requestedHeight = 0;
  // Even at one byte a pixel the picture would need about 4.6e18 bytes, far beyond the 32-bit
  // buffer sizes.
  EXPECT_EQ(LwfDecodeWorkSizes(&d.image, &d.params, &d.work.wb), kLwfErrImageSize);
}

TEST(LwfCodec, ErrorTexts) {
  // Negative codes without a text of their own, such as -18 or -24, share one answer, while
  // positive codes get another. The ends of the 16-bit range are included, so a lookup must not
  // index past its table.
  struct Case {
    INT32 code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {-1, "Internal error"},
      {-2, "Level too high"},
      {-3, "Invalid image size"},
      {-4, "Invalid source format"},
      {-5, "Invalid colorspace"},
      {-6, "Invalid result pointer"},
      {-7, "Result size too small"},
      {-8, "Invalid data pointer passed"},
      {-9, "Corrupted file header"},
      {-10, "Invalid scaling parameters"},
      {-11, "Invalid scanmode"},
      {-12, "Invalid coder parameters"},
      {-13, "Error while flushing to file"},
      {-14, "Error while fetching data"},
      {-15, "Error while seeking data in file or memory"},
      {-16, "Wrong LWF file version"},
      {-17, "Illegal end of file"},
      {-18, "No error description available"},
      {-19, "LWF file is corrupted"},
      {-20, "No error description available"},
      {-21, "No error description available"},
      {-22, "Source data out of range"},
      {-23, "Wrong Library interface"},
      {-24, "No error description available"},
      {-32768, "No error description available"},
      {1, "Illegal error code"},
      {32767, "Illegal error code"},
  };
  for (const Case& c : cases) EXPECT_STREQ(LwfErrorText(c.code), c.text) << c.code;
}

}  // namespace
