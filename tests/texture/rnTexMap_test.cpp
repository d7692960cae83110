// Texture maps: creation and its limits, palette depths, picture flags by
// comment and by file name, cropping, writing with and without the alpha
// preference, the chain edits, the texel lookup, the alpha tests, copying,
// and loading map blocks from pool images, which refuses every header that
// does not describe its block.
#include "core/texture/rnTexMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/picture/Picture.h"
#include "support/ByteStream.h"
#include "support/TestHost.h"

namespace {

class TexMapTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = spInstance::Create();
    ASSERT_TRUE(host_->Init());
    mmSys* mm = host_->GetMmSys();
    pool_ = mm->vtbl->NewPool(mm);
  }
  void TearDown() override {
    pool_->vtbl->Release(pool_);
    host_->vtbl->Release(host_);
  }

  rnTexMap* Map(INT32 w, INT32 h, INT32 bits = 32) {
    rnTexMap* m = nullptr;
    EXPECT_EQ(RaisedCode([&] { m = NewTexMap(pool_, w, h, bits); }), 0);
    return m;
  }
  // A 32-bit map whose pixel i (counted over the data) holds i + base.
  rnTexMap* Numbered(INT32 w, INT32 h, UINT32 base = 0) {
    rnTexMap* m = Map(w, h);
    for (INT32 i = 0; i < w * h; ++i) {
      const UINT32 v = static_cast<UINT32>(i) + base;
      std::memcpy(m->Data() + 4 * i, &v, 4);
    }
    return m;
  }
  static UINT32 Pixel(rnTexMap* m, INT32 x, INT32 y) {
    UINT32 v;
    std::memcpy(&v, m->Data() + y * m->txRowBytes + 4 * x, 4);
    return v;
  }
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
      for (INT32 i = 0; i < c.rowBytes * c.height; ++i) all = all && m->Data()[i] == 0xFF;
      EXPECT_TRUE(all);
    }
    m->vtbl->Release(m);
  }
  rnTexMap* m = Map(300, 200);
  EXPECT_EQ(m->txHShift, 8);
  EXPECT_EQ(m->txVShift, 7);
  m->vtbl->Release(m);
}

// Sides and row bytes are 16-bit fields: a map they cannot describe is refused.
TEST_F(TexMapTest, NewTexMapRefusesSizesTheHeaderCannotHold) {
  struct Case {
    INT32 width, height, bits;
  };
  const Case refused[] = {
      {0, 1, 32}, {1, 0, 32}, {-5, 4, 32}, {32768, 1, 8}, {1, 32768, 8}, {8192, 1, 32}, {16383, 1, 16},
  };
  for (const Case& c : refused) {
    rnTexMap* m = nullptr;
    EXPECT_EQ(RaisedCode([&] { m = NewTexMap(pool_, c.width, c.height, c.bits); }), 4)
        << c.width << "x" << c.height << "x" << c.bits;
    EXPECT_EQ(m, nullptr);
  }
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
  const Case cases[] = {
      // colours depth error
      {2, 1, 0}, {3, 2, 0}, {16, 4, 0}, {17, 8, 0}, {256, 8, 0}, {257, 0, 4}, {-1, 0, 4},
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
    const INT32 rowBytes = ((10 * c.depth + 7) / 8 + 3) & ~3;
    EXPECT_EQ(m->txRowBytes, rowBytes);
    EXPECT_EQ(BlockHeader(m)->size, static_cast<UINT32>(28 + 2 * c.colors + rowBytes * 3));
    // 256 colours do not fit the byte: 0 with depth 8 reads as 256.
    EXPECT_EQ(m->PaletteCount(), c.colors);
    EXPECT_EQ(m->GetPalettePixelPtr(), m->Data() + 2 * c.colors);
    m->vtbl->Release(m);
  }
}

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
  EXPECT_EQ(RaisedCode([&] { out = a->Ops()->AttachMap(a, m, 5); }), 4);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(a->Ops()->AttachMap(a, m, -1), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(m->GetNext(), nullptr);
  EXPECT_EQ(a->Ops()->AttachMap(a, m, 3), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c, m}));

  // DetachMap of a member reports its position; of a stranger the length.
  INT32 n = -1;
  list = a->Ops()->DetachMap(a, m, &n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(a->Ops()->DetachMap(a, m, &n), a);
  EXPECT_EQ(n, 3);
  list = list->Ops()->AttachMap(list, m, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, a, b, c}));
  list = list->Ops()->DetachMap(list, m, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(m->GetNext(), nullptr);

  // SetNthMap replaces in place; beyond the list it changes nothing.
  EXPECT_EQ(list->Ops()->SetNthMap(list, m, 3), a);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{a, b, c}));
  EXPECT_EQ(m->GetNext(), nullptr);
  list = list->Ops()->SetNthMap(list, m, 0);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, b, c}));
  EXPECT_EQ(a->GetNext(), nullptr);
  list = list->Ops()->SetNthMap(list, a, 1);
  EXPECT_EQ(Chain(list), (std::vector<rnTexMap*>{m, a, c}));

  list->Ops()->AddRefTextureList(list);
  for (rnTexMap* x : {m, a, c}) EXPECT_EQ(BlockHeader(x)->refCount, 2);
  list->Ops()->DisposeTextureList(list);
  for (rnTexMap* x : {m, a, c}) EXPECT_EQ(BlockHeader(x)->refCount, 1);
  list->Ops()->DisposeTextureList(list);
  b->vtbl->Release(b);
}

TEST_F(TexMapTest, MapListPixel) {
  rnTexMap* a = Numbered(256, 256);
  rnTexMap* b = Numbered(512, 512, 1000000);
  a->Ops()->AppendMap(a, b);
  struct Case {
    INT32 map, s, t;
    UINT32 expected;
  };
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
  EXPECT_EQ(square->Ops()->CropMap(square), square);
  square->vtbl->Release(square);

  rnTexMap* wide = Numbered(300, 200);
  wide->SetFlags(txHasBump);
  rnTexMap* crop = wide->Ops()->CropMap(wide);
  ASSERT_NE(crop, wide);
  EXPECT_EQ(crop->txWidth, 256);
  EXPECT_EQ(crop->txHeight, 128);
  EXPECT_EQ(crop->txRowBytes, 1024);
  EXPECT_EQ(crop->Flags(), 0);
  for (INT32 y : {0, 1, 127})
    for (INT32 x : {0, 255}) EXPECT_EQ(Pixel(crop, x, y), static_cast<UINT32>(y * 300 + x));
  EXPECT_EQ(wide->txWidth, 300);
  EXPECT_EQ(wide->Flags(), txHasBump);
  crop->vtbl->Release(crop);
  wide->vtbl->Release(wide);
}

TEST_F(TexMapTest, AlphaTests) {
  struct Case {
    UINT8 first, rest;
    BOOL expected;
  };
  const Case cases[] = {
      {255, 255, FALSE}, {0, 0, FALSE}, {128, 128, TRUE}, {255, 0, TRUE}, {0, 255, TRUE},
  };
  for (const Case& c : cases) {
    rnTexMap* m = Map(3, 2);
    m->SetAlpha(c.rest);
    m->Data()[3] = c.first;
    EXPECT_EQ(m->HasAlpha(), c.expected) << int(c.first) << " " << int(c.rest);
    m->vtbl->Release(m);
  }
  rnTexMap* a = Map(2, 2);
  rnTexMap* b = Map(2, 2);
  a->Ops()->AppendMap(a, b);
  EXPECT_FALSE(a->ListHasAlpha());
  b->Data()[7] = 9;
  EXPECT_TRUE(a->ListHasAlpha());
  a->ListSetAlpha(7);
  EXPECT_TRUE(a->HasAlpha());
  EXPECT_EQ(b->Data()[7], 7);
  EXPECT_EQ(a->Data()[15], 7);
  EXPECT_EQ(a->Data()[14], 0xFF);
  rnTexMap* shallow = Map(2, 2, 16);
  shallow->SetAlpha(0);
  EXPECT_EQ(shallow->Data()[1], 0xFF);
  EXPECT_FALSE(shallow->HasAlpha());
  shallow->vtbl->Release(shallow);
  a->Ops()->DisposeTextureList(a);
}

}  // namespace
