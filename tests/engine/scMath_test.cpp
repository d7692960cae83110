// The math module (service 23) as scripts reach it: an assembled script
// method loads the module from BUILTINS and calls one of its slots, so every
// call passes the machine's method-count check and the slot's adapter.
#include "script/scMath.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/mmHeap.h"
#include "core/math/fxAxisAmount.h"
#include "core/math/fxMat4.h"
#include "core/math/fxMat4Interp.h"
#include "core/math/fxMat4PointAt.h"
#include "core/math/fxNoise.h"
#include "core/math/fxQuat.h"
#include "core/math/fxRandom.h"
#include "core/math/fxVect3.h"
#include "core/objects/Object.h"
#include "core/objects/StrTable.h"
#include "platform/LowMemory.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "script/LoadTypeSymbols.h"
#include "script/Script.h"
#include "script/ScriptCompile.h"
#include "script/scSymbol.h"
#include "support/BuiltinCallHost.h"
#include "support/CompiledUpdate.h"
#include "support/FileTestHost.h"
#include "support/ScriptTestClass.h"
#include "support/TestHost.h"

namespace {

// Slot arguments and answers travel as 32-bit words, so a float is passed as its bit pattern, not
// converted: 1.0f goes in as 0x3F800000. A plain cast would turn it into the integer 1.
UINT32 MathBits(float f) { return std::bit_cast<UINT32>(f); }
float MathFloat(UINT32 w) { return std::bit_cast<float>(w); }

using MathCall = BuiltinCall;
using MathOutcome = BuiltinOutcome;

// Fixes the module to kBuiltinMath and adds helpers that place arrays where the slots accept them.
// A call that faults stops the host's machine, so a test that expects several faults builds a new
// host for each, and a faulting call comes last on a host that has already made good ones.
class MathHost : public BuiltinCallHost {
 public:
  scMath* math() const { return static_cast<scMath*>(svc()->builtin.Math.get()); }

  MathOutcome Call(UINT32 slot, MathCall kind, std::vector<UINT32> args) {
    return BuiltinCallHost::Call(kBuiltinMath, slot, kind, std::move(args));
  }
  float CallReal(UINT32 slot, std::vector<UINT32> args) {
    MathOutcome out = Call(slot, kReal, std::move(args));
    // EXPECT rather than ASSERT lets the call return its word even after an error, so a failing
    // slot is named here and the caller's own comparison still runs.
    EXPECT_EQ(out.error, exErrNone) << "slot " << slot;
    return MathFloat(out.value);
  }
  void CallVoid(UINT32 slot, std::vector<UINT32> args) {
    EXPECT_EQ(Call(slot, kVoid, std::move(args)).error, exErrNone) << "slot " << slot;
  }

  // n floats in a block of the test's pool, set to values (zeros after them).
  REAL* Floats(UINT32 n, std::vector<float> values = {}) const {
    // The block has to come from the pool: a slot checks that the words it gets point into engine
    // memory, which a stack array or a std::vector need not satisfy.
    auto* p = static_cast<REAL*>(pool()->vtbl->Alloc(pool(), n * sizeof(REAL), 0));
    // Missing values are written as zeros rather than left to the allocator, and values beyond n
    // are dropped. Floats(16, {7, 7, 7}) gives three sevens and thirteen zeros.
    for (UINT32 i = 0; i < n; ++i) p[i] = i < values.size() ? values[i] : 0.0f;
    return p;
  }
  fxMat4* Mat(const fxMat4& m) const {
    // A matrix is twelve floats, three rows of three and then the translation, so a 12-float block
    // holds it exactly.
    auto* p = reinterpret_cast<fxMat4*>(Floats(12));
    *p = m;
    return p;
  }
};

UINT32 W(const void* p) { return LowWord(p); }

// Distance in units of the last place between two floats of one sign.
int64_t MathUlps(UINT32 a, UINT32 b) {
  // Float words are sign and magnitude, so negative ones are negated to make integer order follow
  // float order. 0x3F800000 and 0x3F800001 are then 1 apart, both zeros map to 0, and 0x80000001
  // to 0x00000001 is a distance of 2 across zero.
  auto ordered = [](UINT32 w) {
    return (w & 0x80000000u) ? -static_cast<int64_t>(w & 0x7FFFFFFFu) : static_cast<int64_t>(w);
  };
  return std::llabs(ordered(a) - ordered(b));
}

TEST(scMath, IsService23WithItsSlotCountInItsTag) {
  MathHost h;
  scMath* math = h.math();
  ASSERT_NE(math, nullptr);
  EXPECT_EQ(h.host()->GetService(spSvcMATH), math);
  EXPECT_EQ(BlockHeader(math)->tag, scMathNumMethods);
  EXPECT_EQ(BlockHeader(math)->size, 12u);
  // The last slot answers; the slot equal to the count stops the machine.
  REAL* pos = h.Floats(3, {1, 2, 3});
  EXPECT_EQ(h.CallReal(90, {W(pos)}), NoiseUnit(1, 2, 3));
  // This call comes last because the refused slot stops the machine. Slot 90 answering and slot 91
  // failing together pin the method count at 91.
  EXPECT_EQ(h.Call(91, kReal, {W(pos)}).error, exErrBadAddress);
  EXPECT_FALSE(h.svc()->running);
}

// One row of the table: the slot, its operands and the expected answer, the last three as float
// bit patterns. For a slot of one argument b is not passed and shows up just in the trace text.
struct MathReference {
  UINT32 slot, a, b, answer;
  bool exact;
};
const MathReference kMathReference[] = {
#include "data/script/scMath_reference.inc"
};

// Every scalar REAL method against answers computed apart from the engine
// (tests/data/script/scMath_reference.py): exact rows bit for bit, the others within 2 ulps.
TEST(scMath, ScalarMethodsMatchTheReferenceTable) {
  MathHost h;
  for (const MathReference& r : kMathReference) {
    // The slots that take two floats. The list must follow the table: a two-argument slot left out
    // of it would be called with one word, and a one-argument slot added to it with two.
    const bool binary = r.slot == 24 || (r.slot >= 70 && r.slot <= 72) || r.slot == 75 || r.slot == 82;
    std::vector<UINT32> args = binary ? std::vector<UINT32>{r.a, r.b} : std::vector<UINT32>{r.a};
    UINT32 got = MathBits(h.CallReal(r.slot, args));
    SCOPED_TRACE("slot " + std::to_string(r.slot) + " of " + std::to_string(MathFloat(r.a)) + ", " +
                 std::to_string(MathFloat(r.b)));
    // Exact rows compare words, not floats, so -0 differs from +0 and a NaN answer can match
    // itself. The other rows leave 2 ulps for rounding in the last places.
    if (r.exact)
      EXPECT_EQ(got, r.answer);
    else
      EXPECT_LE(MathUlps(got, r.answer), 2) << MathFloat(got) << " against " << MathFloat(r.answer);
  }
}

TEST(scMath, CloseToZeroIsStrictAndLongMulDivKeepsTheWideProduct) {
  MathHost h;
  // The bound itself does not count as close: a value equal to tol or -tol answers FALSE, and half
  // of either answers TRUE.
  const float tol = 0.00001f;
  struct {
    float val;
    BOOL expected;
  } close[] = {{tol, FALSE}, {-tol, FALSE}, {tol / 2, TRUE}, {0.0f, TRUE}, {-tol / 2, TRUE}, {1.0f, FALSE}};
  for (const auto& c : close)
    EXPECT_EQ(h.Call(18, kInt, {MathBits(c.val), MathBits(tol)}).value, UINT32(c.expected)) << c.val;

  // The product is wider than 32 bits before the division: 100000 * 100000 is 10^10, and over 1000
  // it fits again as 10000000. The quotient truncates toward zero, so -21 / 2 gives -10, not -11.
  // INT32_MIN * 2 / 2 lands on the lowest value that fits and is still accepted.
  struct {
    INT32 n1, n2, d, expected;
  } muldiv[] = {{100000, 100000, 1000, 10000000},
                {-7, 3, 2, -10},
                {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                {INT32_MIN, 2, 2, INT32_MIN},
                {-100000, 100000, -1000, 10000000}};
  for (const auto& c : muldiv) {
    MathOutcome out = h.Call(76, kInt, {UINT32(c.n1), UINT32(c.n2), UINT32(c.d)});
    EXPECT_EQ(out.error, exErrNone);
    EXPECT_EQ(INT32(out.value), c.expected) << c.n1 << " " << c.n2 << " " << c.d;
  }
}

TEST(scMath, LongMulDivRaises4OnAZeroDivisorOrAWideQuotient) {
  // A zero divisor, then two quotients that do not fit in an INT32: 10^10 / 1, and INT32_MIN / -1,
  // which is 2^31, one more than INT32_MAX.
  struct {
    INT32 n1, n2, d;
  } faults[] = {{1, 1, 0}, {100000, 100000, 1}, {INT32_MIN, 1, -1}};
  for (const auto& c : faults) {
    // The host is built inside the loop because the fault stops its machine, and a second call on
    // it would not test the next row.
    MathHost h;
    EXPECT_EQ(h.Call(76, kInt, {UINT32(c.n1), UINT32(c.n2), UINT32(c.d)}).error, exErrInvalidParam)
        << c.n1 << " " << c.d;
  }
}

// The array methods hand their arrays to the library in its own order.
TEST(scMath, ArrayMethodsForwardToTheMathLibrary) {
  MathHost h;
  const fxMat4 turn{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};  // 90 degrees about Z, then (5, 6, 7)
  {
    REAL* a = h.Floats(4, {1, 2, 3, 4});
    REAL* b = h.Floats(4, {10, 20, 30, 40});
    REAL* r = h.Floats(4);
    h.CallVoid(29, {4, W(a), W(b), W(r)});
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{11, 22, 33, 44}));
    // The second array is taken from the first, so b - a gives 9, 18, 27. The count of 3 leaves
    // the fourth float alone, which is why the 44 of the addition above is still there.
    h.CallVoid(30, {3, W(b), W(a), W(r)});
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{9, 18, 27, 44}));
    // VectCopy onto an overlapping destination.
    h.CallVoid(26, {3, W(a), W(a + 1)});
    // The source is read as it was before the copy: {1, 2, 3} moves up one place. A plain forward
    // loop would read floats it had just overwritten and give {1, 1, 1, 1}.
    EXPECT_EQ(std::vector<float>(a, a + 4), (std::vector<float>{1, 1, 2, 3}));
    h.CallVoid(27, {2, W(a)});
    EXPECT_EQ(std::vector<float>(a, a + 4), (std::vector<float>{0, 0, 2, 3}));
    EXPECT_EQ(h.Call(31, kInt, {3, W(a), W(a), MathBits(0.001f)}).value, 1u);
  }
  {
    REAL* a = h.Floats(3, {1, 0, 0});
    REAL* b = h.Floats(3, {0, 1, 0});
    REAL* r = h.Floats(3);
    // The order of the operands shows in the sign: X cross Y is +Z, and swapped operands would
    // give (0, 0, -1).
    h.CallVoid(38, {W(a), W(b), W(r)});
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(h.CallReal(40, {W(a), W(b)}), 0.0f);
    REAL* p = h.Floats(3, {3, 4, 0});
    EXPECT_EQ(h.CallReal(39, {W(p)}), 5.0f);
    EXPECT_EQ(h.CallReal(44, {W(p), W(a)}), fxPoint3Distance(p, a));
    fxVect3 expect;
    fxVect3Transform(turn, p, expect);
    h.CallVoid(35, {W(h.Mat(turn)), W(p), W(r)});
    EXPECT_EQ(std::vector<float>(r, r + 3), std::vector<float>(expect, expect + 3));
    // The fraction runs from the first vector to the second: at 0.25 the result is three quarters
    // of a and one quarter of b. These values are exact in binary, so equality is a fair test.
    h.CallVoid(43, {W(a), W(b), MathBits(0.25f), W(r)});
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0.75f, 0.25f, 0}));
  }
  {
    fxMat4* m = h.Mat(turn);
    h.CallVoid(46, {W(m)});
    EXPECT_EQ(std::memcmp(m, &fxIdentityMat4, sizeof(fxMat4)), 0);
    fxMat4* a = h.Mat(turn);
    fxMat4* out = h.Mat(turn);
    h.CallVoid(48, {W(a), W(m), W(out)});
    EXPECT_EQ(std::memcmp(out, &turn, sizeof(fxMat4)), 0);
    // m is still the identity here, since the product above was stored in out. The local copy
    // starts from the identity as well, so the two rotations can be compared byte for byte.
    h.CallVoid(51, {W(m), MathBits(90.0f)});
    fxMat4 rotated = fxIdentityMat4;
    fxMat4RotateZ(rotated, 90.0f);
    EXPECT_EQ(std::memcmp(m, &rotated, sizeof(fxMat4)), 0);
    // Points: n triples.
    REAL* pts = h.Floats(6, {1, 2, 3, -1, 0, 2});
    REAL* dst = h.Floats(6);
    // The count is in points, not floats: 2 covers the six floats of pts and dst.
    h.CallVoid(42, {2, W(a), W(pts), W(dst)});
    REAL expect[6];
    fxPointsTransform(turn, pts, expect, 2);
    EXPECT_EQ(std::vector<float>(dst, dst + 6), std::vector<float>(expect, expect + 6));
  }
  {
    // These two quaternions do not commute, so a slot that swapped its operands would give a
    // different product.
    REAL* q1 = h.Floats(4, {0, 0, 0.70710678f, 0.70710678f});
    REAL* q2 = h.Floats(4, {0.5f, 0.5f, 0.5f, 0.5f});
    REAL* r = h.Floats(4);
    h.CallVoid(64, {W(q1), W(q2), W(r)});
    fxQuat expect;
    fxQuatMul(q1, q2, expect);
    EXPECT_EQ(std::vector<float>(r, r + 4), std::vector<float>(expect, expect + 4));
  }
  {
    // The axis-angle vector of a 90 degree turn about Z, and its length.
    fxMat4* m = h.Mat(turn);
    REAL* angles = h.Floats(3);
    // The slot returns the angle in degrees and also writes the vector, whose length is that
    // angle. The next check takes the absolute value, so the test does not fix which way the axis
    // points.
    EXPECT_NEAR(h.CallReal(86, {W(m), W(angles)}), 90.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(angles[2]), 90.0f, 1e-3f);
    h.CallVoid(61, {0});  // BoundsReset has no effect
  }
}

// Arrays a script passes are checked as the machine checks its own loads
// and stores: each fault raises 17 and writes nothing.
TEST(scMath, ArraysOutsideEngineMemoryRaise17) {
  // Allocated once and shared by the rows below, because its address has to be known when the
  // table is built. The pool blocks are made later, for each host, so the table names them by code
  // words.
  auto* readOnly = static_cast<REAL*>(platform::StaticAlloc(64, 4));  // readable, not writable
  struct Fault {
    const char* what;
    UINT32 slot;
    MathCall kind;
    // 0xFFFF000k: the k-th of two 16-float blocks (plus 0x10 a float into
    // it); 0xFFFE000k: one byte into it.
    std::vector<UINT32> args;
  };
  constexpr UINT32 kB0 = 0xFFFF0000u, kB1 = 0xFFFF0001u, kB0Odd = 0xFFFE0000u;  // one byte into block 0
  const Fault faults[] = {
      {"null vector", 27, kVoid, {3, 0}},
      {"a low address no block holds", 39, kReal, {0x10000u}},
      {"a count running past memory", 26, kVoid, {0x40000000u, kB0, kB1}},
      {"a count wrapping the address space", 27, kVoid, {0xFFFFFFFFu, kB0}},
      {"a read-only destination", 26, kVoid, {3, kB0, W(readOnly)}},
      {"a matrix written in the static region", 46, kVoid, {W(readOnly)}},
      {"a null matrix", 35, kVoid, {0, kB0, kB1}},
      {"a null noise position", 90, kReal, {0}},
      {"a vector off its 4-byte boundary", 38, kVoid, {kB0Odd, kB1, kB1}},
      {"a count running past the destination's block", 27, kVoid, {17, kB0}},
      {"a matrix written across the end of its block",
       46,
       kVoid,
       {kB0 + 0x10u * 8}},  // 12 floats from float 8
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    MathHost h;
    REAL* blocks[2] = {h.Floats(16, {7, 7, 7}), h.Floats(16, {9, 9, 9})};
    std::vector<UINT32> args;
    // Turns the code words into addresses once the blocks exist. 0xFFFF0080 selects block 0, and
    // 0x80 >> 4 = 8 floats adds 32 bytes; 0xFFFE0000 selects block 0 plus one byte, which breaks
    // the 4-byte alignment. Words below 0xFFFE0000 pass through unchanged.
    for (UINT32 w : f.args)
      args.push_back(w >= 0xFFFF0000u                   ? W(blocks[w & 1]) + ((w >> 4) & 0xFFFu) * 4
                     : (w & 0xFFFF0000u) == 0xFFFE0000u ? W(blocks[w & 1]) + 1
                                                        : w);
    EXPECT_EQ(h.Call(f.slot, f.kind, args).error, exErrBadAddress);
    // The first floats show that the range is checked before storing starts. Zeroing 17 floats in
    // a 16-float block would otherwise clear this 7 before reaching the end.
    EXPECT_EQ(blocks[0][0], 7.0f);
    EXPECT_EQ(blocks[1][0], 9.0f);
  }
  // Reading from the static region is allowed, as the machine's loads are.
  MathHost h;
  // The test itself can write here directly; it is the slot's check that refuses the region as a
  // destination. Three zero floats make the expected magnitude 0.
  std::memset(readOnly, 0, 12);
  EXPECT_EQ(h.CallReal(39, {W(readOnly)}), 0.0f);
}

// The remaining slots against the library routine they name, on the same
// inputs: four 16-float blocks (a general matrix, a rotation, a vector pair
// and a quaternion pair), changed alike by the module and by the routine.
TEST(scMath, EverySlotHandsItsArgumentsToItsRoutine) {
  using Blocks = std::array<REAL*, 4>;
  constexpr UINT32 B0 = 0xFFFF0000u, B1 = 0xFFFF0001u, B2 = 0xFFFF0002u, B3 = 0xFFFF0003u;
  // Views a block as a matrix, which uses its first twelve floats. The case lambdas capture this
  // by reference, so they must not outlive the test body.
  auto mat = [](REAL* p) -> fxMat4& { return *reinterpret_cast<fxMat4*>(p); };
  struct Case {
    const char* what;
    UINT32 slot;
    MathCall kind;
    std::vector<UINT32> args;  // B0..B3 the blocks, B0 + 0x10 * k k floats into one
    // Makes the same call straight on the routine. Cases of kind kVoid return 0.0f to fit the
    // signature, and that value is not compared.
    std::function<REAL(Blocks)> direct;
  };
  constexpr UINT32 kAt4 = 0x40u;  // the block's float 4
  const Case cases[] = {
      {"VectScale",
       28,
       kVoid,
       {5, B2, MathBits(1.5f)},
       [](Blocks b) {
         fxVectScale(5, b[2], 1.5f);
         return 0.0f;
       }},
      {"VectMagnitude", 32, kReal, {5, B2}, [](Blocks b) { return fxVectMagnitude(5, b[2]); }},
      {"VectNormalize",
       33,
       kVoid,
       {5, B2, B3},
       [](Blocks b) {
         fxVectNormalize(5, b[2], b[3]);
         return 0.0f;
       }},
      {"VectInterp",
       34,
       kVoid,
       {4, B2, B3, MathBits(0.3f), B1},
       [](Blocks b) {
         fxVectInterp(4, b[2], b[3], 0.3f, b[1]);
         return 0.0f;
       }},
      {"Vect3Orient",
       36,
       kVoid,
       {B0, B2, B3},
       [&](Blocks b) {
         fxVect3Orient(mat(b[0]), b[2], b[3]);
         return 0.0f;
       }},
      {"Vect3InvOrient",
       37,
       kVoid,
       {B0, B2, B3},
       [&](Blocks b) {
         fxVect3InvOrient(mat(b[0]), b[2], b[3]);
         return 0.0f;
       }},
      {"Vect3Normalize",
       41,
       kVoid,
       {B2, B3},
       [](Blocks b) {
         fxVect3Normalize(b[2], b[3]);
         return 0.0f;
       }},
      {"Point3OnPlane",
       45,
       kVoid,
       {B2, B3, MathBits(2.0f), B1},
       [](Blocks b) {
         // The argument orders differ: the slot takes its result vector last, while the routine
         // takes it second.
         fxPoint3OnPlane(b[2], b[1], b[3], 2.0f);
         return 0.0f;
       }},
      {"Mat4Copy",
       47,
       kVoid,
       {B0, B1},
       [&](Blocks b) {
         mat(b[1]) = mat(b[0]);
         return 0.0f;
       }},
      {"Mat4RotateX",
       49,
       kVoid,
       {B0, MathBits(30.0f)},
       [&](Blocks b) {
         fxMat4RotateX(mat(b[0]), 30.0f);
         return 0.0f;
       }},
      {"Mat4RotateY",
       50,
       kVoid,
       {B0, MathBits(-20.0f)},
       [&](Blocks b) {
         fxMat4RotateY(mat(b[0]), -20.0f);
         return 0.0f;
       }},
      {"Mat4PointAtVect3 with an up vector",
       52,
       kReal,
       {B0, B2, B3, B1},
       [&](Blocks b) { return fxMat4PointAtVect3(mat(b[0]), b[2], b[3], mat(b[1])); }},
      {"Mat4PointAtVect3 with none",
       52,
       kReal,
       {B0, 0, B3, B1},
       [&](Blocks b) { return fxMat4PointAtVect3(mat(b[0]), nullptr, b[3], mat(b[1])); }},
      {"Mat4Invert",
       53,
       kVoid,
       {B0, B1},
       [&](Blocks b) {
         fxMat4Invert(mat(b[0]), mat(b[1]));
         return 0.0f;
       }},
      {"Mat4Square",
       54,
       kVoid,
       {B0},
       [&](Blocks b) {
         fxMat4Square(mat(b[0]));
         return 0.0f;
       }},
      {"Mat4Transpose",
       55,
       kVoid,
       {B0, B1},
       [&](Blocks b) {
         fxMat4Transpose(mat(b[0]), mat(b[1]));
         return 0.0f;
       }},
      {"Mat4NormalSquare",
       56,
       kVoid,
       {B0},
       [&](Blocks b) {
         fxMat4NormalSquare(mat(b[0]));
         return 0.0f;
       }},
      {"Mat4Translate",
       57,
       kVoid,
       {B0, B2},
       [&](Blocks b) {
         fxMat4Translate(mat(b[0]), b[2]);
         return 0.0f;
       }},
      {"Mat4PostTranslate",
       58,
       kVoid,
       {B0, B2},
       [&](Blocks b) {
         fxMat4PostTranslate(mat(b[0]), b[2]);
         return 0.0f;
       }},
      {"Mat4Scale",
       59,
       kVoid,
       {B0, MathBits(2.5f)},
       [&](Blocks b) {
         fxMat4Scale(mat(b[0]), 2.5f);
         return 0.0f;
       }},
      {"Mat4Difference",
       60,
       kVoid,
       {B0, B1, B3},
       [&](Blocks b) {
         fxMat4Difference(mat(b[0]), mat(b[1]), mat(b[3]));
         return 0.0f;
       }},
      {"QuatToMat4",
       62,
       kVoid,
       {B3, B0},
       [&](Blocks b) {
         fxQuatToMat4(b[3], mat(b[0]));
         return 0.0f;
       }},
      {"Mat4ToQuat",
       63,
       kVoid,
       {B1, B3},
       [&](Blocks b) {
         fxMat4ToQuat(mat(b[1]), b[3]);
         return 0.0f;
       }},
      {"QuatSlerp",
       65,
       kVoid,
       {MathBits(0.25f), B3, B3 + kAt4, B2},
       [](Blocks b) {
         // One block holds both quaternions, the second starting at float 4.
         fxQuatSlerp(0.25f, b[3], b[3] + 4, b[2]);
         return 0.0f;
       }},
      {"Mat4Mirror",
       83,
       kVoid,
       {B1, B0, B3},
       [&](Blocks b) {
         // The slot takes the first two matrices in the opposite order to the routine, so B1, B0
         // becomes b[0], b[1]. Passing them straight through would swap their roles.
         fxMat4Mirror(mat(b[0]), mat(b[1]), mat(b[3]));
         return 0.0f;
       }},
      {"AxisAmountToMat4",
       84,
       kVoid,
       {B0, B2, B3, B2 + kAt4, B3 + kAt4},
       [&](Blocks b) {
         // The slot is given the address of the amount, while the routine takes the amount by
         // value, here b[3][0] = 0.6. The reverse conversion below passes an address on both sides
         // because it writes the amount.
         fxAxisAmountToMat4(mat(b[0]), b[2], b[3][0], b[2] + 4, b[3] + 4);
         return 0.0f;
       }},
      {"Mat4ToAxisAmount",
       85,
       kVoid,
       {B1, B2, B3, B2 + kAt4, B3 + kAt4},
       [&](Blocks b) {
         fxMat4ToAxisAmount(mat(b[1]), b[2], b[3], b[2] + 4, b[3] + 4);
         return 0.0f;
       }},
      {"AxisAngleToMat4",
       87,
       kVoid,
       {B2, B0},
       [&](Blocks b) {
         fxAxisAngleToMat4(b[2], mat(b[0]));
         return 0.0f;
       }},
      {"Mat4Interp",
       88,
       kVoid,
       {MathBits(0.4f), B0, B1, B3},
       [&](Blocks b) {
         // The slot takes the fraction first, the routine after the two input matrices.
         fxMat4Interp(mat(b[0]), mat(b[1]), 0.4f, mat(b[3]));
         return 0.0f;
       }},
      {"Mat4Limit",
       89,
       kVoid,
       {MathBits(10.0f), B1, B0, B3},
       [&](Blocks b) {
         fxMat4Limit(10.0f, mat(b[1]), mat(b[0]), mat(b[3]));
         return 0.0f;
       }},
  };
  // A general matrix, a turn of 50 degrees about (0.6, 0, 0.8) moved to
  // (1, 2, 3), vectors, unit quaternions.
  const std::vector<float> init[4] = {
      {2, 0.5f, 0, -0.5f, 1.5f, 0.25f, 0.1f, 0, 3, 4, -5, 6},
      {0.68854f, 0.61566f, -0.38302f, -0.61566f, 0.64279f, 0.45960f, 0.38302f, -0.45960f, 0.80291f, 1, 2, 3},
      {1, 2, 3, 4, 5, 6, 7, 8},
      {0.6f, 0, 0.8f, 0, 0.5f, 0.5f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MathHost h;
    Blocks engine;
    std::array<std::vector<float>, 4> local;
    for (int i = 0; i < 4; ++i) {
      engine[i] = h.Floats(16, init[i]);
      // Copied from the engine block, not from init, so both sides start with the same sixteen
      // floats, including the zeros that fill the tail.
      local[i] = std::vector<float>(engine[i], engine[i] + 16);
    }
    std::vector<UINT32> args;
    // The low two bits select the block and the next hex digit a float offset: B3 + kAt4 is
    // 0xFFFF0043, block 3 from float 4. A float argument cannot be mistaken for a code word unless
    // it is a NaN, since its top sixteen bits would all have to be set.
    for (UINT32 w : c.args)
      args.push_back((w & 0xFFFF0000u) == 0xFFFF0000u ? W(engine[w & 3] + ((w >> 4) & 0xF)) : w);
    MathOutcome out = h.Call(c.slot, c.kind, args);
    EXPECT_EQ(out.error, exErrNone);
    // The routine runs on the local copies, so it cannot touch the blocks the slot has just
    // changed. Same inputs and same code should give equal results, hence no tolerance.
    const REAL expected = c.direct({local[0].data(), local[1].data(), local[2].data(), local[3].data()});
    if (c.kind == kReal) {
      EXPECT_EQ(MathFloat(out.value), expected);
    }
    // Inputs are compared as well as results, so a store into the wrong block shows up. A matrix
    // fills twelve of the sixteen floats, and the last four reveal a write past its end.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(std::vector<float>(engine[i], engine[i] + 16), local[i]) << "block " << i;
  }
}

// Rand draws from the generator SRand seeds.
TEST(scMath, RandFollowsTheSeedSRandGives) {
  MathHost h;
  h.CallVoid(66, {MathBits(0.5f)});
  // The two draws are initialised left to right, so first really is the earlier one. Both must be
  // taken before fxSRand below, which starts the sequence again from the same seed for the direct
  // draws.
  const float first = h.CallReal(25, {}), second = h.CallReal(25, {});
  fxSRand(0.5f);
  EXPECT_EQ(first, fxRand());
  EXPECT_EQ(second, fxRand());
  EXPECT_GE(first, 0.0f);
  EXPECT_LT(first, 1.0f);
}

// A script compiled against the program's embedded declarations reads the
// module's constants and calls it by name.
const char* const kMathUserSource =
    "class MathUser : Object {\n"
    "  float pi; float d2r; float r2d; float eps; float sin90; float half; int32 wide;\n"
    "  boolean OnUpdate() {\n"
    "    pi = Pi; d2r = DegToRad; r2d = RadToDeg; eps = Epsilon;\n"
    "    sin90 = Math.SinDeg(90.0); half = Math.Round(-2.5); wide = Math.LongMulDiv(100000, 100000, 1000);\n"
    "    return true;\n"
    "  }\n"
    "}\n";

TEST(scMath, CompiledScriptsReadTheConstantsAndCallTheModule) {
  // The 7 matches the seven fields of MathUser, read back as words in the order they are declared:
  // w[0] is pi and w[6] is wide. A field added to the script changes this count and the indexes
  // below.
  CompiledUpdateRun run = RunCompiledUpdate(kMathUserSource, 7);
  ASSERT_TRUE(run.compiled) << run.messages;
  EXPECT_TRUE(run.updated);
  const std::vector<UINT32>& w = run.words;
  // The constants are checked as exact words: the floats nearest to pi, pi / 180, 180 / pi and
  // 0.00001. A constant that lost precision on its way through the compiler would differ in its
  // last bits.
  EXPECT_EQ(w[0], 0x40490FDBu);
  EXPECT_EQ(w[1], 0x3C8EFA35u);
  EXPECT_EQ(w[2], 0x42652EE1u);
  EXPECT_EQ(w[3], 0x3727C5ACu);
  EXPECT_LE(MathUlps(w[4], MathBits(1.0f)), 2);
  // Halves round away from zero: -2.5 gives -3, where rounding to even would give -2.
  EXPECT_EQ(MathFloat(w[5]), -3.0f);
  EXPECT_EQ(INT32(w[6]), 10000000);
}

}  // namespace
