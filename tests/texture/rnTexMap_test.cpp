// Texture maps: creation and its limits, palette depths, picture flags by
// comment and by file name, cropping, writing with and without the alpha
// preference, the chain edits, the texel lookup, the alpha tests, copying,
// and loading map blocks from pool images, which refuses every header that
// does not describe its block.
#include "core/texture/rnTexMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../core/PoolTestKit.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/picture/Picture.h"
#include "platform/Paths.h"
#include "support/TestHost.h"

namespace {

// These tests drive rnTexMap through its class and instance methods against a live host, checking
// results, raised error codes and reference counts. The base fixture opens a host and a pool and
// makes numbered maps whose pixels hold their own index, so an expected value names the source
// pixel it came from. A derived fixture adds a temporary folder and skips its tests when picture
// files cannot be written. The last group builds its own hosts: one saves a pool image, the test
// edits bytes in it and mends the checksum, and a second host loads it.
class TexMapTest : public testing::Test {
 protected:
  // The host has to pass Init before its memory system is asked for the pool that the tests
  // allocate in.
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
  }
  // Goes backwards through SetUp: the pool came from the host's memory system, so it is released
  // before the host.
  void TearDown() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  // A raise inside NewTexMap becomes a failed expectation, not an escape from the test. The
  // failure does not stop the test and the answer is then null, so callers that go on to read the
  // map assert on it first.
  rnTexMap* Map(INT32 w, INT32 h, INT32 bits = 32) {
    rnTexMap* m = nullptr;
    EXPECT_EQ(RaisedCode([&] { m = NewTexMap(pool_, w, h, bits); }), exErrNone);
    return m;
  }
  // A 32-bit map whose pixel i (counted over the data) holds i + base.
  rnTexMap* Numbered(INT32 w, INT32 h, UINT32 base = 0) {
    rnTexMap* m = Map(w, h);
    // Indexing by 4 * i without regard to rows works because 32-bit rows carry no padding: the row
    // bytes are exactly 4 * w.
    for (INT32 i = 0; i < w * h; ++i) {
      const UINT32 v = static_cast<UINT32>(i) + base;
      std::memcpy(m->Data() + 4 * i, &v, 4);
    }
    return m;
  }
  // For 32-bit maps only, with x and y inside the map. It steps by the map's own row bytes, so it
  // reads a crop and its source alike.
  static UINT32 Pixel(rnTexMap* m, INT32 x, INT32 y) {
    UINT32 v;
    std::memcpy(&v, m->Data() + y * m->txRowBytes + 4 * x, 4);
    return v;
  }
  // Lists the maps from head to the null link, in order, so that a whole chain can be compared in
  // one expectation.
  static std::vector<rnTexMap*> Chain(rnTexMap* head) {
    std::vector<rnTexMap*> out;
    for (rnTexMap* m = head; m; m = m->GetNext()) out.push_back(m);
    return out;
  }

  spInstance* host_ = nullptr;
  Pool* pool_ = nullptr;
};

TEST_F(TexMapTest, NewTexMapLaysOutTheBlock) {
  struct Case {
    INT32 width, height, bits, rowBytes;
    bool filled;  // pixel bytes all 0xFF
  };
  // Row bytes are the packed bits rounded up to whole bytes and then to a multiple of 4. Three
  // 16-bit pixels take 6 bytes and give 8; five 1-bit pixels take 1 byte and give 4.
  const Case cases[] = {
      // w  h  bits row  filled
      {3, 2, 32, 12, true}, {3, 2, 16, 8, true},        {3, 2, 8, 4, false},
      {5, 1, 1, 4, false},  {300, 200, 32, 1200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    rnTexMap* m = Map(c.width, c.height, c.bits);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->txRowBytes, c.rowBytes);
    // The pixel data follows 28 bytes of fields, so the 3 x 2 map of 32 bits is a block of 28 + 12
    // * 2 = 52 bytes.
    EXPECT_EQ(BlockHeader(m)->size, static_cast<UINT32>(28 + c.rowBytes * c.height));
    EXPECT_EQ(m->txType, txRGB);
    EXPECT_EQ(m->txDepth, c.bits);
    EXPECT_EQ(m->txWidth, c.width);
    EXPECT_EQ(m->txHeight, c.height);
    EXPECT_EQ(m->Flags(), 0);
    EXPECT_EQ(m->GetNext(), nullptr);
    EXPECT_TRUE(m->IsClass(rnTexMapClassDesc()));
    EXPECT_TRUE(BlockHeader(m)->flags & mmfObject);
    EXPECT_EQ(m->vtbl.get(), rnTexMap::Methods());
    if (c.filled) {
      bool all = true;
      // Runs over whole rows, so the two padding bytes at the end of each row of the 3 x 2 x 16
      // map must be 0xFF as well.
      for (INT32 i = 0; i < c.rowBytes * c.height; ++i) all = all && m->Data()[i] == 0xFF;
      EXPECT_TRUE(all);
    }
    m->vtbl->Release(m);
  }
  rnTexMap* m = Map(300, 200);
  // Each shift is the exponent of the largest power of two not above the side: 256 is 2 to the 8th
  // for 300, and 128 is 2 to the 7th for 200.
  EXPECT_EQ(m->txHShift, 8);
  EXPECT_EQ(m->txVShift, 7);
  m->vtbl->Release(m);
}

// Sides and row bytes are 16-bit fields: a map they cannot describe is refused.
TEST_F(TexMapTest, NewTexMapRefusesSizesTheHeaderCannotHold) {
  struct Case {
    INT32 width, height, bits;
  };
  // The last two cases fail on row bytes, not on a side: 8192 * 4 is 32768, and 16383 * 2 is
  // 32766, which rounds up to 32768. Both are one past the largest signed 16-bit value.
  const Case refused[] = {
      {0, 1, 32}, {1, 0, 32}, {-5, 4, 32}, {32768, 1, 8}, {1, 32768, 8}, {8192, 1, 32}, {16383, 1, 16},
  };
  for (const Case& c : refused) {
    rnTexMap* m = nullptr;
    EXPECT_EQ(RaisedCode([&] { m = NewTexMap(pool_, c.width, c.height, c.bits); }), exErrInvalidParam)
        << c.width << "x" << c.height << "x" << c.bits;
    EXPECT_EQ(m, nullptr);
  }
  // The widest 32-bit map allowed: 8191 * 4 = 32764, while one more pixel would reach 32768.
  rnTexMap* widest = Map(8191, 1, 32);
  ASSERT_NE(widest, nullptr);
  EXPECT_EQ(widest->txRowBytes, 32764);
  widest->vtbl->Release(widest);
  rnTexMap* tallest = Map(1, 32767, 8);
  ASSERT_NE(tallest, nullptr);
  tallest->vtbl->Release(tallest);
}

TEST_F(TexMapTest, IndexedMapDepthFollowsTheColours) {
  struct Case {
    INT32 colors, depth, code;
  };
  // The depth is the smallest of 1, 2, 4 and 8 whose indexes cover the colours: 16 still fit 4
  // bits, 17 need 8. More than 256 or fewer than none is an error.
  const Case cases[] = {
      // colours depth error
      {2, 1, exErrNone},   {3, 2, exErrNone},           {16, 4, exErrNone},         {17, 8, exErrNone},
      {256, 8, exErrNone}, {257, 0, exErrInvalidParam}, {-1, 0, exErrInvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    rnTexMap* m = nullptr;
    EXPECT_EQ(RaisedCode([&] { m = NewIndexedTexMap(pool_, 10, 3, c.colors); }), c.code);
    if (c.code) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->txType, txPalette);
    EXPECT_EQ(m->txDepth, c.depth);
    // Ten indexes of 4 bits are 40 bits, so 5 bytes, rounded up to 8; at depth 8 they are 10
    // bytes, rounded up to 12.
    const INT32 rowBytes = ((10 * c.depth + 7) / 8 + 3) & ~3;
    EXPECT_EQ(m->txRowBytes, rowBytes);
    // Each colour takes 2 bytes between the fields and the pixels. With 16 colours that is 28 + 32
    // + 8 * 3 = 84 bytes.
    EXPECT_EQ(BlockHeader(m)->size, static_cast<UINT32>(28 + 2 * c.colors + rowBytes * 3));
    // 256 colours do not fit the byte: 0 with depth 8 reads as 256.
    EXPECT_EQ(m->PaletteCount(), c.colors);
    // The pixels start right behind the palette, so the colour count moves them. A wrong count
    // would make palette bytes read as indexes.
    EXPECT_EQ(m->GetPalettePixelPtr(), m->Data() + 2 * c.colors);
    m->vtbl->Release(m);
  }
}

// Edits that can change the first map answer the head to go on with, and the test keeps that
// answer in list. The four maps move in and out of the chain while keeping one reference each,
// until the reference tests at the end.
TEST_F(TexMapTest, ChainEdits) {
  rnTexMap* a = Map(1, 1);
  rnTexMap* b = Map(1, 1);
  rnTexMap* c = Map(1, 1);
  rnTexMap* m = Map(1, 1);
  rnTexMap* list = a;
  a->Ops()->AppendMap(a, b);
  a->Ops()->AppendMap(a, c);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(a->Ops()->GetNumMaps(a), 3);
  EXPECT_EQ(a->Ops()->GetNthMap(a, 2), c);
  EXPECT_EQ(a->Ops()->GetNthMap(a, 3), nullptr);
  EXPECT_EQ(a->Ops()->GetNthMap(a, -1), nullptr);

  // AttachMap: 5 on a list of 3 raises 4, -1 changes nothing, 0 makes the head.
  rnTexMap* out = nullptr;
  EXPECT_EQ(RaisedCode([&] { out = a->Ops()->AttachMap(a, m, 5); }), exErrInvalidParam);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(a->Ops()->AttachMap(a, m, -1), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(m->GetNext(), nullptr);
  // A position equal to the length is still valid and appends: 3 on a list of three puts the map
  // last.
  EXPECT_EQ(a->Ops()->AttachMap(a, m, 3), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c, m}));

  // DetachMap of a member reports its position; of a stranger the length.
  INT32 n = -1;
  list = a->Ops()->DetachMap(a, m, &n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  // Detaching a map that is not in the chain leaves the chain alone and answers the same head. The
  // number reported, 3, is one past the last valid position.
  EXPECT_EQ(a->Ops()->DetachMap(a, m, &n), a);
  EXPECT_EQ(n, 3);
  list = list->Ops()->AttachMap(list, m, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, a, b, c}));
  list = list->Ops()->DetachMap(list, m, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  // A detached map must lose its link, or attaching it elsewhere would drag the old tail along.
  EXPECT_EQ(m->GetNext(), nullptr);

  // SetNthMap replaces in place; beyond the list it changes nothing.
  EXPECT_EQ(list->Ops()->SetNthMap(list, m, 3), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(m->GetNext(), nullptr);
  // Replacing position 0 changes the head, so the old head a must not be used to reach the list
  // any more. The replaced map comes back unlinked with its reference intact; the same goes for b
  // below, which is why b is released by hand at the end.
  list = list->Ops()->SetNthMap(list, m, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, b, c}));
  EXPECT_EQ(a->GetNext(), nullptr);
  list = list->Ops()->SetNthMap(list, a, 1);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, a, c}));

  list->Ops()->AddRefTextureList(list);
  // The list call counts every map in the chain, not the head alone, and its counterpart gives one
  // reference back on each.
  for (rnTexMap* x : {m, a, c}) EXPECT_EQ(BlockHeader(x)->refCount, 2);
  list->Ops()->DisposeTextureList(list);
  for (rnTexMap* x : {m, a, c}) EXPECT_EQ(BlockHeader(x)->refCount, 1);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, a, c})) << "a list shared whole stays whole";
  // A map another holder keeps stays, and no longer names the maps after it
  // that went (a loaded material replacing its list left it naming them).
  a->vtbl->AddRef(a);
  // At this point m and c hold one reference and go, while a drops from 2 to 1 and survives. Its
  // link to c has to be cleared, as it would otherwise point at a block that is gone.
  list->Ops()->DisposeTextureList(list);
  EXPECT_EQ(BlockHeader(a)->refCount, 1);
  EXPECT_EQ(a->GetNext(), nullptr);
  a->vtbl->Release(a);
  b->vtbl->Release(b);
}

TEST_F(TexMapTest, MapListPixel) {
  rnTexMap* a = Numbered(256, 256);
  // The base keeps the second map's values clear of the first's, which end at 65535, so a lookup
  // in the wrong map shows.
  rnTexMap* b = Numbered(512, 512, 1000000);
  a->Ops()->AppendMap(a, b);
  struct Case {
    INT32 map, s, t;
    UINT32 expected;
  };
  // Coordinates from 0 to 65535 span a whole side whatever its size, so the pixel is s * width /
  // 65536. On the 256 map s = 32768 is column 128 and t = 256 is row 1; on the 512 map t = 65535
  // is row 511. Coordinates outside that range, or a map index past the chain, answer 0.
  const Case cases[] = {
      // map  s      t      pixel
      {0, 0, 0, 0},
      {0, 65535, 65535, 256 * 256 - 1},
      {0, 65536, 0, 0},
      {0, 0, 65536, 0},
      {0, -1, 0, 0},
      {0, 32768, 256, 1 * 256 + 128},
      {1, 0, 65535, 1000000 + 511 * 512},
      {1, 65535, 0, 1000000 + 511},
      {2, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<UINT32>(a->Ops()->GetMapListPixel(a, c.map, c.s, c.t)), c.expected)
        << c.map << " " << c.s << " " << c.t;
  // Only 32-bit maps are looked up.
  rnTexMap* shallow = Map(4, 4, 16);
  EXPECT_EQ(shallow->Ops()->GetMapListPixel(shallow, 0, 0, 0), 0);
  shallow->vtbl->Release(shallow);
  a->Ops()->DisposeTextureList(a);
}

TEST_F(TexMapTest, CropKeepsTheTopLeftPart) {
  rnTexMap* square = Map(256, 128);
  // Both sides are already powers of two, so the map itself comes back without a new block. A
  // caller must compare the answer with its source before releasing both.
  EXPECT_EQ(square->Ops()->CropMap(square), square);
  square->vtbl->Release(square);

  rnTexMap* wide = Numbered(300, 200);
  wide->SetFlags(txHasBump);
  rnTexMap* crop = wide->Ops()->CropMap(wide);
  ASSERT_NE(crop, wide);
  EXPECT_EQ(crop->txWidth, 256);
  EXPECT_EQ(crop->txHeight, 128);
  EXPECT_EQ(crop->txRowBytes, 1024);
  // The crop is a new map that does not inherit the picture flags; ReadStreamTexMap and
  // ReadPictureTexMap still answer them on cropped maps.
  EXPECT_EQ(crop->Flags(), 0);
  // A pixel keeps its number from the 300-wide source though the crop's rows are 256 wide: (255,
  // 127) must hold 127 * 300 + 255 = 38355. Copying the data as one run would fail from row 1 on.
  for (INT32 y : {0, 1, 127})
    for (INT32 x : {0, 255}) EXPECT_EQ(Pixel(crop, x, y), static_cast<UINT32>(y * 300 + x));
  EXPECT_EQ(wide->txWidth, 300);
  EXPECT_EQ(wide->Flags(), txHasBump);
  crop->vtbl->Release(crop);
  wide->vtbl->Release(wide);
  // Only pixel rows are cropped: a palette map answers itself.
  rnTexMap* indexed = nullptr;
  ASSERT_EQ(RaisedCode([&] { indexed = NewIndexedTexMap(pool_, 300, 200, 16); }), exErrNone);
  EXPECT_EQ(indexed->Ops()->CropMap(indexed), indexed);
  indexed->vtbl->Release(indexed);
}

TEST_F(TexMapTest, AlphaTests) {
  struct Case {
    UINT8 first, rest;
    BOOL expected;
  };
  // Alpha counts as present unless every pixel is 255 or every pixel is 0. A mixture of those two
  // counts, and so does a uniform value between them such as 128.
  const Case cases[] = {
      {255, 255, FALSE}, {0, 0, FALSE}, {128, 128, TRUE}, {255, 0, TRUE}, {0, 255, TRUE},
  };
  for (const Case& c : cases) {
    rnTexMap* m = Map(3, 2);
    m->SetAlpha(c.rest);
    // Byte 3 is the first pixel's alpha. It is set after SetAlpha, which writes every pixel and
    // would overwrite it.
    m->Data()[3] = c.first;
    EXPECT_EQ(m->HasAlpha(), c.expected) << int(c.first) << " " << int(c.rest);
    m->vtbl->Release(m);
  }
  rnTexMap* a = Map(2, 2);
  rnTexMap* b = Map(2, 2);
  a->Ops()->AppendMap(a, b);
  EXPECT_FALSE(a->ListHasAlpha());
  // Byte 7 is the alpha of the second map's second pixel. Only that map changes, so the next
  // expectation holds only if the whole chain is examined.
  b->Data()[7] = 9;
  EXPECT_TRUE(a->ListHasAlpha());
  a->ListSetAlpha(7);
  EXPECT_TRUE(a->HasAlpha());
  EXPECT_EQ(b->Data()[7], 7);
  // Byte 15 is the last pixel's alpha in a 2 x 2 map, and byte 14 beside it is colour, which
  // setting the alpha must leave alone.
  EXPECT_EQ(a->Data()[15], 7);
  EXPECT_EQ(a->Data()[14], 0xFF);
  rnTexMap* shallow = Map(2, 2, 16);
  shallow->SetAlpha(0);
  // A 16-bit map has no alpha byte to set, so its second byte keeps the 0xFF it was created with.
  EXPECT_EQ(shallow->Data()[1], 0xFF);
  EXPECT_FALSE(shallow->HasAlpha());
  shallow->vtbl->Release(shallow);
  a->Ops()->DisposeTextureList(a);
}

// A copy is of one map, unbound, and shares the alpha plane with a
// reference of its own; each map gives its reference back with its last.
TEST_F(TexMapTest, CopiesShareThePlaneByReference) {
  rnTexMap* a = Numbered(2, 2);
  rnTexMap* b = Numbered(1, 1, 77);
  a->Ops()->AppendMap(a, b);
  a->SetFlags(txHasAlphaTint);
  // One byte for each of the four pixels. The reference that Alloc gives is handed over to the map
  // below without an AddRef, so the count stands at 1 before any copy.
  auto* plane = static_cast<UINT8*>(pool_->vtbl->Alloc(pool_, 4, kTexAlphaPlaneTag));
  a->txAlphaRef = plane;
  a->txRef = b;  // stands for a render device's binding
  CopyArgs args{};
  args.toPool = pool_;
  args.hBinds = NewArray(uArrayClassDesc(), pool_, 64, 8, 0);
  rnTexMap* copy = nullptr;
  ASSERT_EQ(RaisedCode([&] { copy = static_cast<rnTexMap*>(a->vtbl->Copy(a, &args)); }), exErrNone);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNext(), nullptr);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(copy->txRef.get(), nullptr);
  EXPECT_EQ(copy->txAlphaRef.get(), plane);
  EXPECT_EQ(BlockHeader(plane)->refCount, 2);
  // Sixteen bytes are the whole pixel data of a 2 x 2 map at 32 bits.
  EXPECT_EQ(std::memcmp(copy->Data(), a->Data(), 16), 0);
  rnTexMap* list = nullptr;
  ASSERT_EQ(RaisedCode([&] { list = a->Ops()->CopyTextureList(a, &args); }), exErrNone);
  ASSERT_EQ(Chain(list).size(), 2u);
  EXPECT_NE(list, a);
  EXPECT_EQ(Pixel(list->GetNext(), 0, 0), 77u);
  // The source, the single copy and the first map of the copied list hold the plane now. Releasing
  // the two copies must bring the count back to 1.
  EXPECT_EQ(BlockHeader(plane)->refCount, 3);
  list->Ops()->DisposeTextureList(list);
  copy->vtbl->Release(copy);
  EXPECT_EQ(BlockHeader(plane)->refCount, 1);
  args.hBinds->vtbl->Release(args.hBinds);
  // The pointer was put in without taking a reference on b, so it is cleared before the maps are
  // disposed of.
  a->txRef = nullptr;
  a->Ops()->DisposeTextureList(a);
}

// Pictures in streams: a PICT written with the flag keyword reads back with
// its pixels and the flag, cropped when asked; anything else is no map.
TEST_F(TexMapTest, StreamPicturesCarryTheirFlagKeyword) {
  fiSys* fi = host_->GetFiSys();
  // The base fills the alpha byte with 255 and leaves the number in the low 24 bits. The largest,
  // 59999, fits there, so the masked comparisons below lose nothing.
  rnTexMap* src = Numbered(300, 200, 0xFF000000u);
  src->SetFlags(txHasBump | txHasGreyScale);  // the later keyword wins
  fiFile* stream = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(RaisedCode([&] { src->Ops()->WriteTextureHandle(src, stream); }), exErrNone);
  // A PICT file begins with a header of 512 bytes, so a stream no longer than that would hold no
  // picture.
  ASSERT_GT(stream->vtbl->GetLength(stream), 512);
  rnTexMapClass* cls = rnTexMapClassDesc();
  for (BOOL crop : {FALSE, TRUE}) {
    SCOPED_TRACE(crop);
    // Each pass reads from the start; the write, and then the first read, leave the position
    // elsewhere.
    stream->vtbl->Seek(stream, 0);
    rnTexMap* m = nullptr;
    ASSERT_EQ(RaisedCode([&] { m = cls->Ops()->ReadStreamTexMap(cls, pool_, stream, crop); }), exErrNone);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->txWidth, crop ? 256 : 300);
    EXPECT_EQ(m->txHeight, crop ? 128 : 200);
    EXPECT_EQ(m->txDepth, 32);
    EXPECT_EQ(m->Flags(), txHasBump);
    for (INT32 y : {0, 127})
      for (INT32 x : {0, 255}) EXPECT_EQ(Pixel(m, x, y) & 0xFFFFFF, static_cast<UINT32>(y * 300 + x));
    m->vtbl->Release(m);
  }
  stream->vtbl->Release(stream);
  src->vtbl->Release(src);

  fiFile* junk = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  // Longer than a PICT file's 512-byte header, so the reader finds data to reject behind it and
  // does not simply run out of bytes.
  const std::vector<UINT8> bytes(600, 0x11);
  junk->vtbl->Write(junk, bytes.data(), static_cast<INT32>(bytes.size()), nullptr);
  junk->vtbl->Seek(junk, 0);
  rnTexMap* none = nullptr;
  // Data that is no picture is not an error here: nothing is raised and the answer is null, so
  // callers must check for it.
  EXPECT_EQ(RaisedCode([&] { none = cls->Ops()->ReadStreamTexMap(cls, pool_, junk, FALSE); }), exErrNone);
  EXPECT_EQ(none, nullptr);
  junk->vtbl->Release(junk);
}

TEST_F(TexMapTest, WritingAStreamPicture) {
  // Only 32-bit maps are written; a failed write raises 13 through the stream.
  fiSys* fi = host_->GetFiSys();
  rnTexMap* shallow = Map(4, 4, 16);
  fiFile* quiet = fi->Ops()->OpenMemoryStream(fi, 0, 0, fiModeReadWrite);
  EXPECT_EQ(RaisedCode([&] { shallow->Ops()->WriteTextureHandle(shallow, quiet); }), exErrNone);
  // A map that is not 32 bits deep is passed over silently, before a single byte reaches the
  // stream.
  EXPECT_EQ(quiet->vtbl->GetLength(quiet), 0);
  quiet->vtbl->Release(quiet);
  shallow->vtbl->Release(shallow);
  rnTexMap* m = Map(4, 4);
  // A file opened for reading takes no writes.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("texmap-ro-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".pic");
  // The file has to exist before it can be opened for reading.
  std::ofstream(file) << "x";
  fiFile* readOnly =
      fi->Ops()->OpenFile(fi, platform::EnginePath(file.string().c_str()).c_str(), fiModeRead, 0);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(RaisedCode([&] { m->Ops()->WriteTextureHandle(m, readOnly); }), exErrFileMissing);
  readOnly->vtbl->Release(readOnly);
  std::filesystem::remove(file);
  m->vtbl->Release(m);
}

// Picture files go through the picture-file dispatch; the tests need its
// readers and writers and pass over while it answers the stand-in.
class TexMapFileTest : public TexMapTest {
 protected:
  // The host comes first, then a folder named after the running test, so that tests of this
  // fixture do not find each other's files.
  void SetUp() override {
    TexMapTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("texmap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code the removal reports failure without throwing, so the host and pool are
    // still released afterwards.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    TexMapTest::TearDown();
  }
  std::string Path(const char* name) const { return platform::EnginePath((folder_ / name).string().c_str()); }
  // Writes a 32-bit picture of w × h numbered pixels; FALSE from the stand-in.
  bool WritePicture(const char* name, INT32 w, INT32 h, const char* comment = "") {
    // One side is widened before multiplying, so the product is not computed in 32 bits.
    std::vector<UINT32> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<UINT32>(i);
    return WritePictureFile(host_, Path(name).c_str(), 32, 32, pixels.data(), w, h, w * 4, comment);
  }
  // A raise is reported through code and leaves the answer null.
  rnTexMap* Read(const char* name, BOOL crop, INT32* code) {
    rnTexMap* m = nullptr;
    rnTexMapClass* cls = rnTexMapClassDesc();
    *code = RaisedCode([&] { m = cls->Ops()->ReadPictureTexMap(cls, pool_, Path(name).c_str(), crop); });
    return m;
  }

  std::filesystem::path folder_;
};

TEST_F(TexMapFileTest, FlagsFromTheCommentOrTheFileName) {
  if (!WritePicture("probe.bmp", 2, 2)) GTEST_SKIP() << "picture files are not built";
  struct Case {
    const char* name;
    const char* comment;
    UINT8 flags;
  };
  // A known keyword in the comment wins over the file name, as AlphaComp.pic with txHasBump shows,
  // and it must match whole: txHasBumpy gives nothing. Names match by their beginning and by case,
  // so Bumpy.bmp counts and alphacomp.bmp does not. Any other name that starts with Alpha, such as
  // Alphabet.bmp, gives the tint flag, so AlphaComp has to be told apart first.
  const Case cases[] = {
      // name               comment         flags
      {"AlphaComp.pic", "txHasBump", txHasBump}, {"plain.pic", "txHasShadeMap", txHasShadeMap},
      {"plain2.pic", "txHasBumpy", 0},           {"AlphaTintWood.bmp", "", txHasAlphaTint},
      {"Alphabet.bmp", "", txHasAlphaTint},      {"alphacomp.bmp", "", 0},
      {"AlphaCompX.bmp", "", txHasAlphaComp},    {"GreyScale1.bmp", "", txHasGreyScale},
      {"ShadeMap.bmp", "", txHasShadeMap},       {"Bumpy.bmp", "", txHasBump},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WritePicture(c.name, 3, 2, c.comment));
    INT32 code = -1;
    rnTexMap* m = Read(c.name, FALSE, &code);
    ASSERT_EQ(code, exErrNone);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Flags(), c.flags);
    // Pixel (2, 1) of a picture 3 wide is number 1 * 3 + 2 = 5; the mask leaves out the alpha,
    // which not every format keeps.
    EXPECT_EQ(Pixel(m, 2, 1) & 0xFFFFFF, 5u);
    m->vtbl->Release(m);
  }
}

TEST_F(TexMapFileTest, CropReadsThePowerOfTwoPart) {
  if (!WritePicture("wide.bmp", 300, 200)) GTEST_SKIP() << "picture files are not built";
  INT32 code = -1;
  rnTexMap* m = Read("wide.bmp", TRUE, &code);
  ASSERT_EQ(code, exErrNone);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->txWidth, 256);
  EXPECT_EQ(m->txHeight, 128);
  EXPECT_EQ(Pixel(m, 255, 127) & 0xFFFFFF, 127u * 300 + 255);
  m->vtbl->Release(m);
}

TEST_F(TexMapFileTest, UnreadablePicturesRaise13WithTheirName) {
  if (!WritePicture("probe.bmp", 2, 2)) GTEST_SKIP() << "picture files are not built";
  // A BMP of 9000 × 1 pixels: a 32-bit map cannot be that wide.
  ASSERT_TRUE(WritePicture("huge.bmp", 9000, 1));
  rnTexMapClass* cls = rnTexMapClassDesc();
  for (const char* name : {"missing.bmp", "huge.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    rnTexMap* m = nullptr;
    INT32 code = 0;
    CHAR message[256] = {};
    // Written out instead of using RaisedCode because the message is wanted too. Code and message
    // are fetched before exPopTry, and each way through pops once.
    exTRY {
      m = cls->Ops()->ReadPictureTexMap(cls, pool_, path.c_str(), FALSE);
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exGetErrorMessage(message, sizeof message);
      exPopTry(FALSE);
    }
    exEND
    EXPECT_EQ(m, nullptr);
    // The picture that is too wide, with rows of 36000 bytes, reports the same code as the missing
    // file and not the exErrInvalidParam that NewTexMap raises for such a size.
    EXPECT_EQ(code, exErrFileMissing);
    EXPECT_EQ(std::string(message), path);
  }
}

TEST_F(TexMapFileTest, WritingFiles) {
  if (!WritePicture("probe.bmp", 2, 2)) GTEST_SKIP() << "picture files are not built";
  rnTexMap* m = Numbered(5, 3, 0x80000000u);
  m->SetFlags(txHasAlphaTint);
  struct Case {
    const char* name;
    INT32 depth;
    size_t bitsAt;
  };
  // BMP files keep 24 bits unless the authoring preference exportAlpha is on.
  const Case cases[] = {{"out.bmp", 24, 28}, {"OUT2.BMP", 24, 28}, {"out.tga", 32, 16}};
  // The format follows the extension in either case, as OUT2.BMP shows, and the same map with
  // alpha 0x80 is stored at 24 bits in a BMP and 32 in a TGA.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RaisedCode([&] { m->Ops()->WriteTextureFile(m, Path(c.name).c_str()); }), exErrNone);
    INT32 depth = 0, w = 0, h = 0;
    ASSERT_TRUE(GetPictureFileInfo(host_, Path(c.name).c_str(), &depth, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // The bits as the file stores them: a BMP's at byte 28, a TGA's at 16.
    std::ifstream in(folder_ / c.name, std::ios::binary);
    const std::vector<UINT8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure the byte read next, at 28 at most, exists.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[c.bitsAt], c.depth);
  }
  // A folder that does not exist: 11 with the name.
  const std::string bad = Path("no-such-folder/x.bmp");
  EXPECT_EQ(RaisedCode([&] { m->Ops()->WriteTextureFile(m, bad.c_str()); }), exErrOpenFailed);

  // A list written by names, which a path redirects into its folder.
  rnTexMap* second = Numbered(2, 2);
  m->Ops()->AppendMap(m, second);
  uArray* names = NewArray(uArrayClassDesc(), pool_, 2, 4, 0);
  for (const char* n : {"first.tga", "second.tga", "third.tga"}) {
    strHandle hnd = 0;
    // Add answers the table to use from now on, so it is stored back in the pool's root; AddElems
    // below does the same for the array. Keeping the old pointer could leave it stale.
    pool_->root0 = StrTable::Add(StrTableOfPool(pool_), (std::string("C:\\elsewhere\\") + n).c_str(), &hnd);
    names = names->Ops()->AddElems(names, &hnd, 1, nullptr);
  }
  const std::string folder = platform::EnginePath(folder_.string().c_str());
  // Two maps meet three names, so the third name must produce no file. The files land in the given
  // folder whatever folder the names carry.
  ASSERT_EQ(RaisedCode([&] { m->Ops()->WriteTextureList(m, folder.c_str(), names); }), exErrNone);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "first.tga"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "second.tga"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "third.tga"));
  CHAR text[256] = {};
  // The write also changes the names themselves: the handle in the array now reads as the path
  // actually written. The table is taken from the root again because adding or changing strings
  // can replace it.
  StrTable::Get(pool_->root0, *static_cast<strHandle*>(uArray::GetElemPtr(names, 1)), text, sizeof text);
  EXPECT_EQ(std::string(text), Path("second.tga"));
  names->vtbl->Release(names);
  m->Ops()->DisposeTextureList(m);
}

}  // namespace

// Map blocks in pool images: a 4 × 3 32-bit map with an alpha plane chained
// to a 5 × 2 palette map of 16 colours. Every header that does not describe
// its block is refused with 12 and leaves nothing of the pool behind.

namespace texmapload {

typedef std::vector<UINT8> Bytes;

// The two sizes, 76 and 68 bytes, must stay different from each other, since DataOf finds a block
// in the image by its size alone.
constexpr UINT32 kRgbBytes = 28 + 16 * 3;      // the 32-bit map's block
constexpr UINT32 kPaletteBytes = 28 + 32 + 8;  // 16 colours, rows of 4 bytes

// The maps live only until their pool is released; what the caller gets is a plain copy of bytes.
// The values placed here, such as 211 in the plane's last byte, are what the load test expects
// back.
Bytes MapImage(PoolHost& saver) {
  Pool* pool = saver.NewPool();
  rnTexMap* rgb = NewTexMap(pool, 4, 3, 32);
  for (UINT32 i = 0; i < 12; ++i) std::memcpy(rgb->Data() + 4 * i, &i, 4);
  rgb->SetFlags(txHasAlphaTint);
  auto* plane = static_cast<UINT8*>(pool->vtbl->Alloc(pool, 12, kTexAlphaPlaneTag));
  for (UINT8 i = 0; i < 12; ++i) plane[i] = static_cast<UINT8>(200 + i);
  rgb->txAlphaRef = plane;
  rnTexMap* pal = NewIndexedTexMap(pool, 5, 2, 16);
  std::memset(pal->Data(), 0x5A, kPaletteBytes - 28);
  rgb->Ops()->AppendMap(rgb, pal);
  Bytes image = SaveBytes(pool);
  pool->vtbl->Release(pool);
  return image;
}

// The image offset of the data of the first block of that size.
size_t DataOf(const Bytes& image, UINT32 size) {
  for (size_t at : BlockOffsets(image))
    if (WordOf(image, at + 4) == size) return at + 20;
  ADD_FAILURE() << "no block of " << size;
  return 0;
}

rnTexMap* FindMap(Pool* pool, INT32 width) {
  mmBlockWalker walk(pool->heap);
  while (mmBlockHeader* h = walk.Next()) {
    // Free blocks, blocks of other pools and blocks that are not objects are passed over first,
    // because the cast and IsClass below make sense only for a live object.
    if (!h->refCount || h->pool.get() != pool || !(h->flags & mmfObject)) continue;
    auto* m = static_cast<rnTexMap*>(BlockData(h));
    if (m->IsClass(rnTexMapClassDesc()) && m->txWidth == width) return m;
  }
  return nullptr;
}

TEST(TexMapLoad, MapsRoundTripThroughAPoolImage) {
  PoolHost saver, h;
  Bytes image = MapImage(saver);
  // A binding word in the image (none is saved) is cleared on load.
  const size_t rgb = DataOf(image, kRgbBytes);
  // Byte 20 of a map's data is txRef, which the load must not take over as a pointer.
  SetWord(image, rgb + 20, 0x12345678);
  // The edit changed the image, so the checksum is computed anew; otherwise the load would be
  // judged on that and not on the word set here.
  FixChecksum(image);
  Pool* pool = nullptr;
  ASSERT_EQ(h.Load(image, true, &pool), 0);
  rnTexMap* a = FindMap(pool, 4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->vtbl.get(), rnTexMap::Methods());
  EXPECT_EQ(a->txRef.get(), nullptr);
  EXPECT_EQ(a->Flags(), txHasAlphaTint);
  // Width 4 gives shift 2, and height 3 gives 1, since 2 is the largest power of two that fits.
  EXPECT_EQ(a->txHShift, 2);
  EXPECT_EQ(a->txVShift, 1);
  for (UINT32 i = 0; i < 12; ++i) {
    UINT32 v;
    std::memcpy(&v, a->Data() + 4 * i, 4);
    EXPECT_EQ(v, i);
  }
  ASSERT_NE(a->txAlphaRef.get(), nullptr);
  EXPECT_EQ(a->txAlphaRef.get()[11], 211);
  rnTexMap* b = a->GetNext();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->txType, txPalette);
  EXPECT_EQ(b->txColors, 16);
  EXPECT_EQ(b->GetNext(), nullptr);
  // Byte 7 is the last of two rows of 4 bytes, so this also shows that the block was loaded to its
  // end.
  EXPECT_EQ(b->GetPalettePixelPtr()[7], 0x5A);
  pool->vtbl->Release(pool);
}

TEST(TexMapLoad, HeadersThatDoNotDescribeTheirBlockAreRefused) {
  PoolHost saver, h;
  const Bytes image = MapImage(saver);
  const size_t rgb = DataOf(image, kRgbBytes);
  const size_t pal = DataOf(image, kPaletteBytes);
  // Both helpers answer an edit to be run later on a fresh copy of the image, so the table can
  // hold them beside the descriptions.
  auto byte = [](size_t at, UINT8 v) { return [at, v](Bytes& b) { b[at] = v; }; };
  auto half = [](size_t at, UINT16 v) { return [at, v](Bytes& b) { std::memcpy(b.data() + at, &v, 2); }; };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  // Edits address the map's fields by their offset in its data: type 8, depth 10, colours 11,
  // width 12, height 14, row bytes 16, shifts 18 and 19. Row bytes of 20 would need 28 + 20 * 3 =
  // 88 bytes of a 76-byte block, and 12 is below the 16 that four pixels take. Width 3 leaves a
  // plane of 12 bytes where 9 are described.
  const Case cases[] = {
      {"rows beyond the block", half(rgb + 16, 20)},
      {"row bytes below what a row needs", half(rgb + 16, 12)},
      {"row bytes not a multiple of 4", half(rgb + 16, 17)},
      {"no width", half(rgb + 12, 0)},
      {"a negative height", half(rgb + 14, 0xFFFF)},
      {"a horizontal shift of 16", byte(rgb + 18, 16)},
      {"a negative vertical shift", byte(rgb + 19, 0xFF)},
      {"24 bits for an RGB map", byte(rgb + 10, 24)},
      {"an unknown type", byte(rgb + 8, 9)},
      {"an alpha plane that is not width x height", half(rgb + 12, 3)},
      {"a palette beyond the block", byte(pal + 11, 40)},
      {"more colours than the depth indexes", byte(pal + 11, 17)},
      {"256 colours (0 at depth 8) beyond the block",
       [&](Bytes& b) {
         // At depth 8 a stored count of 0 means 256 colours, so the palette alone would need 512
         // bytes of a 68-byte block.
         b[pal + 10] = 8;
         b[pal + 11] = 0;
       }},
      {"depth 3 for a palette map", byte(pal + 10, 3)},
  };
  // Counted before the first load, so each refusal is measured against a host that has loaded
  // nothing. The image was built on the other host and does not disturb the counts.
  const INT32 blocks = h.LiveBlocks(), pools = h.Pools();
  for (const Case& c : cases) {
    // Every case starts from the unedited image, so exactly one header fault is tried at a time.
    Bytes b = image;
    c.edit(b);
    FixChecksum(b);
    Pool* loaded = nullptr;
    EXPECT_EQ(h.Load(b, true, &loaded), 12) << c.what;
    EXPECT_EQ(h.LiveBlocks(), blocks) << c.what;
    EXPECT_EQ(h.Pools(), pools) << c.what;
  }
}

}  // namespace texmapload
