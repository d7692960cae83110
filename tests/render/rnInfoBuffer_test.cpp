// The software device's info buffer: the block and its cells in both forms,
// the per-pixel queries, and the lookup tables against
// info_tables_reference.py (CRC-32 and sampled entries).
#include "core/render/rnInfoBuffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/render/SoftRenderDevice.h"
#include "render/InfoTablesReference.h"
#include "support/FaultInjector.h"
#include "support/RasterDevice.h"

namespace {

// zlib takes its length as a uInt, so the byte count is narrowed here; the tables checked are far
// below that limit.
UINT32 Crc(const void* data, size_t bytes) {
  return static_cast<UINT32>(crc32(0, static_cast<const Bytef*>(data), static_cast<uInt>(bytes)));
}

// The samples come first so that a mismatch names an entry and its value. The CRC then covers all
// count * sizeof(T) bytes, including entries no sample touches. It runs over the table as it lies
// in memory, so for INT16 tables it depends on byte order as well.
template <class T>
void ExpectTable(const char* name, const T* table, size_t count, const TableReference& ref) {
  for (const TableEntry& e : ref.samples) EXPECT_EQ(table[e.index], e.value) << name << " entry " << e.index;
  EXPECT_EQ(Crc(table, count * sizeof(T)), ref.crc) << name;
}

TEST(InfoTables, EqualTheReferenceScripts) {
  std::vector<UINT8> light(kLightTableBytes), plain(kBlendTableBytes), tinted(kBlendTableBytes),
      plain128(kBlendTableBytes), line(kLineTableBytes);
  // The constant counts bytes while the vector counts INT16 entries, hence the division by 2.
  std::vector<INT16> bump(kBumpTableBytes / 2);
  BuildLightTable(light.data());
  BuildBlendTable(plain.data(), 255, FALSE);
  BuildBlendTable(tinted.data(), 255, TRUE);
  BuildBlendTable(plain128.data(), 128, FALSE);
  BuildLineTable(line.data());
  BuildBumpTable(bump.data(), 1.0f);

  // The values the rules give outright.
  EXPECT_EQ(light[128 * 256 + 200], 50);
  // The first factor picks a row of 256 entries and the second a column. For column 200, row 128
  // gives 50 and row 255 gives 63.
  EXPECT_EQ(light[255 * 256 + 200], 63);
  // Entries 0 to 255 are row 0, which must be dark for any column.
  for (INT32 j = 0; j < 256; ++j) EXPECT_EQ(light[j], 0) << j;
  // These are the first 4096 entries, where the result depends on d alone: d = 10 gives 43 and d =
  // 63 gives 255, whatever s is.
  for (INT32 d = 0; d < 64; ++d)
    for (INT32 s = 0; s < 64; s += 7) EXPECT_EQ(plain[d * 64 + s], 4 * d + 3) << d << ", " << s;
  EXPECT_EQ(plain[63 * 4096 + 0 * 64 + 63], 247);
  // This is the same entry as the line above but built with 128 in place of 255: 125 against 247.
  EXPECT_EQ(plain128[63 * 4096 + 0 * 64 + 63], 125);
  // At s = 63 the tinted table agrees with the plain rule, 4 * 10 + 3 = 43. At s = 20 it falls to
  // 12, so here s does matter.
  EXPECT_EQ(tinted[10 * 64 + 63], 43);
  EXPECT_EQ(tinted[10 * 64 + 20], 12);
  struct LineCase {
    INT32 slope, position;
    UINT8 weights[4];
  };
  const LineCase lines[] = {{32, 16, {19, 208, 17, 0}}, {32, 0, {9, 112, 122, 0}}};
  // An entry is four weight bytes, found at 4 * (slope * 32 + position). Slope 32 with position 16
  // starts at byte 4 * 1040 = 4160.
  for (const LineCase& c : lines)
    for (INT32 b = 0; b < 4; ++b)
      EXPECT_EQ(line[4 * (c.slope * 32 + c.position) + b], c.weights[b]) << c.slope << ", " << c.position;
  // This checks the first 256 pairs, a 16 x 16 grid centred on (0, 0). At scale 1.0 a pair holds
  // 512 * k, then 512 * j, so the first pair is (-4096, -4096).
  for (INT32 j = -8; j < 8; ++j)
    for (INT32 k = -8; k < 8; ++k) {
      const INT16* e = &bump[2 * ((j + 8) * 16 + (k + 8))];
      EXPECT_EQ(e[0], 512 * k);
      EXPECT_EQ(e[1], 512 * j);
    }

  ExpectTable("light", light.data(), light.size(), kRef_light);
  ExpectTable("plain", plain.data(), plain.size(), kRef_plain);
  ExpectTable("tinted", tinted.data(), tinted.size(), kRef_tinted);
  ExpectTable("plain128", plain128.data(), plain128.size(), kRef_plain128);
  ExpectTable("line", line.data(), line.size(), kRef_line);
  // Bump entries may truncate the other way where the exact value is all but
  // an integer; there they are taken as the script's when within 1.
  for (const TableEntry& e : kBumpNearInteger) {
    EXPECT_LE(std::abs(bump[e.index] - e.value), 1) << "bump entry " << e.index;
    // An accepted entry is overwritten with the script's value, because the CRC below tolerates no
    // difference at all. An entry off by more than 1 is left as it is and fails there too. The
    // order matters: this must come before the bump table's ExpectTable.
    if (std::abs(bump[e.index] - e.value) <= 1) bump[e.index] = static_cast<INT16>(e.value);
  }
  ExpectTable("bump", bump.data(), bump.size(), kRef_bump);
}

// The block's size and layout, both cell forms.
TEST(InfoBuffer, BlockHoldsCellsThenTables) {
  RasterDevice r;
  ASSERT_TRUE(r.Open(320, 240, false));
  const rnInfoBuffer& ib = r.device()->infoBuffer;
  EXPECT_EQ(ib.cellSize, 8);
  EXPECT_EQ(ib.pitch, 320);
  // The cells take 322 * 240 * 8 = 618240 bytes, two columns more than the pitch of 320. The
  // tables add 65536 + 65536 + 8192 + 2 * 262144 = 663552, which makes 1281792.
  EXPECT_EQ(BlockHeader(ib.block.get())->size, 1281792u);
  const UINT8* block = static_cast<const UINT8*>(ib.block.get());
  EXPECT_EQ(ib.lightTable.get(), block + 322 * 240 * 8);
  EXPECT_EQ(ib.bumpTable.get(), ib.lightTable.get() + 65536);
  EXPECT_EQ(ib.lineTable.get(), ib.bumpTable.get() + 65536);
  EXPECT_EQ(ib.blendTinted.get(), ib.lineTable.get() + 8192);
  EXPECT_EQ(ib.blendPlain.get(), ib.blendTinted.get() + 262144);
  // The device's own tables must match the CRCs of the ones built directly with strength 255 in
  // the first test.
  EXPECT_EQ(Crc(ib.lightTable.get(), kLightTableBytes), kRef_light.crc);
  EXPECT_EQ(Crc(ib.blendPlain.get(), kBlendTableBytes), kRef_plain.crc);
  EXPECT_EQ(Crc(ib.blendTinted.get(), kBlendTableBytes), kRef_tinted.crc);

  RasterDevice depth;
  ASSERT_TRUE(depth.Open(320, 240, true));
  const rnInfoBuffer& db = depth.device()->infoBuffer;
  // Without the info word a cell is half as large. The tables keep their size and simply start
  // earlier in the block.
  EXPECT_EQ(db.cellSize, 4);
  EXPECT_EQ(BlockHeader(db.block.get())->size, 322u * 240 * 4 + kInfoTablesBytes);
  EXPECT_EQ(db.lightTable.get(), static_cast<const UINT8*>(db.block.get()) + 322 * 240 * 4);
  EXPECT_EQ(Crc(db.lineTable.get(), kLineTableBytes), kRef_line.crc);
}

template <class Cell>
class InfoBufferCells : public testing::Test {};
using CellForms = testing::Types<rnInfoCell, rnDepthCell>;
TYPED_TEST_SUITE(InfoBufferCells, CellForms);

TYPED_TEST(InfoBufferCells, FreshCellsAreClearAndQueriesKeepInside) {
  using Cell = TypeParam;
  // The 8-byte cell carries an info word beside its depth. The 4-byte one has depth alone, and
  // Open's third argument selects it.
  constexpr bool kInfo = sizeof(Cell) == 8;
  RasterDevice r;
  ASSERT_TRUE(r.Open(16, 12, !kInfo));
  rnInfoBuffer* ib = &r.device()->infoBuffer;
  const Cell* cells = InfoCells<Cell>(ib);
  ASSERT_NE(cells, nullptr);
  // The count is (16 + 2) * 12, so the two spare columns' worth of cells must be clear too, not
  // just the visible 16 * 12.
  for (INT32 i = 0; i < 18 * 12; ++i) {
    ASSERT_EQ(std::bit_cast<UINT32>(cells[i].depth), kClearDepthBits) << i;
    if constexpr (kInfo) {
      ASSERT_EQ(cells[i].info, 0u) << i;
    }
  }
  // Row 0 and column 0 count as outside and answer 0 anyway, so the clear cell is asked for at (1,
  // 1).
  const INT32 one[2] = {1, 1};
  EXPECT_EQ(GetObjectInfoOf<Cell>(ib, one), 0);
  // A clear cell's depth is beyond the 64-bit range: the low word of the
  // 64-bit minimum.
  EXPECT_EQ(GetZDepthOf<Cell>(ib, one), 0);

  // SetObjectInfo keeps 12 bits: 2048 reads back as -2048.
  Cell* writable = InfoCells<Cell>(ib);
  struct InfoCase {
    INT16 id;
    INT16 readBack;
  };
  for (const InfoCase& c : {InfoCase{-1, -1}, InfoCase{2047, 2047}, InfoCase{2048, -2048}}) {
    // SetObjectInfo leaves the packed word in the device's info buffer, and StoreCell copies it
    // into the cell at column 5, row 3. The id sits in the top 12 bits: 2048 << 20 is 0x80000000,
    // which shifts back with its sign to -2048.
    SoftRenderDevice::SetObjectInfo(r.device(), c.id);
    StoreCell(writable[3 * ib->pitch + 5], r.device()->infoBuffer.info, 1.0f);
    const INT32 p[2] = {5, 3};
    EXPECT_EQ(GetObjectInfoOf<Cell>(ib, p), kInfo ? c.readBack : 0) << c.id;
    // The shift is done unsigned so that -1 gives 0xFFF00000 without shifting a negative number.
    // The depth form has no id and answers 0.
    EXPECT_EQ(GetRenderInfoOf<Cell>(ib, p), kInfo ? static_cast<INT32>(static_cast<UINT32>(c.id) << 20) : 0)
        << c.id;
  }
  struct DepthCase {
    REAL depth;
    INT32 z;
  };
  // The answer is the low 32 bits of depth * 2^32. 0.25 gives 0x40000000, and 0.5 gives
  // 0x80000000, which reads as INT32_MIN. Whole parts drop out, so 1.0 gives 0 and 100.25 gives
  // the same as 0.25.
  const DepthCase depths[] = {
      {0.25f, 0x40000000}, {0.5f, INT32_MIN}, {1.0f, 0}, {100.25f, 0x40000000}, {-0.25f, -0x40000000}};
  for (const DepthCase& c : depths) {
    writable[2 * ib->pitch + 7].depth = c.depth;
    const INT32 p[2] = {7, 2};
    EXPECT_EQ(GetZDepthOf<Cell>(ib, p), c.z) << c.depth;
  }
  // Outside, and on the left or top edge (outside too): 0.
  writable[0].depth = 0.25f;
  // Cell 0 gets a real id and depth, so a 0 for point (0, 0) can come only from the edge rule and
  // not from a clear cell.
  StoreCell(writable[0], 0x7FF00000u, 0.25f);
  const INT32 outside[][2] = {{0, 0}, {0, 5}, {5, 0}, {16, 5}, {5, 12}, {-1, 5}, {5, -3}};
  for (const auto& p : outside) {
    EXPECT_EQ(GetObjectInfoOf<Cell>(ib, p), 0);
    EXPECT_EQ(GetZDepthOf<Cell>(ib, p), 0);
    EXPECT_EQ(GetRenderInfoOf<Cell>(ib, p), 0);
  }
}

TYPED_TEST(InfoBufferCells, SetInfoBufferClearsTheOverlapOnly) {
  using Cell = TypeParam;
  RasterDevice r;
  ASSERT_TRUE(r.Open(16, 12, sizeof(Cell) == 4));
  rnInfoBuffer* ib = &r.device()->infoBuffer;
  Cell* cells = InfoCells<Cell>(ib);
  for (INT32 i = 0; i < 16 * 12; ++i) StoreCell(cells[i], 0x00100000u, 2.0f);
  // The rectangle is left, top, right, bottom. This one starts at column 20 of a 16-column buffer,
  // so nothing may change.
  const INT32 away[4] = {20, 0, 30, 12};
  SetInfoBufferOf<Cell>(ib, away);
  for (INT32 i = 0; i < 16 * 12; ++i) ASSERT_EQ(cells[i].depth, 2.0f) << i;
  const INT32 part[4] = {-4, 10, 3, 40};  // clipped to columns 0..2 of rows 10 and 11
  SetInfoBufferOf<Cell>(ib, part);
  for (INT32 y = 0; y < 12; ++y)
    for (INT32 x = 0; x < 16; ++x) {
      // Right and bottom are exclusive: 3 clears columns 0 to 2, and 40 is cut to the 12 rows
      // there are.
      const bool cleared = y >= 10 && x < 3;
      EXPECT_EQ(std::bit_cast<UINT32>(cells[y * 16 + x].depth),
                cleared ? kClearDepthBits : std::bit_cast<UINT32>(2.0f))
          << x << ", " << y;
    }
}

TEST(InfoBuffer, NoBlockAnswersZeroAndLeavesNoCells) {
  RasterDevice r;
  ASSERT_TRUE(r.Open(8, 8, false));
  rnInfoBuffer buffer{};
  const INT32 bounds[4] = {0, 0, 64, 48};
  {
    // The injector lives only in this inner block, so the calls further down run without it.
    FaultInjector faults;
    faults.Arm(1);
    EXPECT_EQ(SoftRenderDevice::InitInfoBuffer(r.device(), r.pool(), &buffer, bounds), 0);
  }
  EXPECT_FALSE(buffer.cells);
  EXPECT_FALSE(buffer.block);
  // Sizes beyond the largest block are refused before any is asked for.
  const INT32 huge[4] = {0, 0, 1 << 20, 1 << 12};
  EXPECT_EQ(SoftRenderDevice::InitInfoBuffer(r.device(), r.pool(), &buffer, huge), 0);
  EXPECT_FALSE(buffer.cells);
  // The same buffer is used again after two refusals, which shows that a refusal leaves it fit for
  // another try.
  ASSERT_EQ(SoftRenderDevice::InitInfoBuffer(r.device(), r.pool(), &buffer, bounds), 1);
  SoftRenderDevice::DisposeInfoBuffer(r.device(), &buffer);
  EXPECT_FALSE(buffer.block);
}

// The bump offsets follow the device's scale: SetBumpScale rebuilds them.
TEST(InfoBuffer, BumpScaleRebuildsTheOffsets) {
  RasterDevice r;
  ASSERT_TRUE(r.Open(8, 8, false));
  // The pointer is taken once and read again after SetBumpScale, so the rebuild has to happen in
  // place.
  const INT16* bump = reinterpret_cast<const INT16*>(r.device()->infoBuffer.bumpTable.get());
  const INT32 k7 = 2 * (8 * 16 + 15);  // angle 0, row 0, column 7
  // Column 7 at scale 1.0 is 512 * 7 = 3584; at 0.5 it is half that, 1792.
  EXPECT_EQ(bump[k7], 3584);
  r.device()->DeviceOps()->SetBumpScale(r.device(), 0.5f);
  EXPECT_EQ(bump[k7], 1792);
}

}  // namespace
