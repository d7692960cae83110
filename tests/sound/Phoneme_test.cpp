// Phoneme: the class as registered, the analysis of real GSM frames
// (libgsm encodes synthetic vowels; the reference values come from
// phoneme_reference.py), the search, reduction, merging and learning of
// sets, refused arguments and loaded sets that do not fit.
#include "core/sound/Phoneme.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/kernel/mmHeap.h"
#include "core/spHandleTestKit.h"

namespace {

struct RefFrame {
  INT16 codes[76];
  double s[9];
  double energy;
  const char* nearest;
};
struct RefVowel {
  const char* name;
  INT16 samples[1600];
  RefFrame frames[10];
};
#include "phoneme_reference.inc"

// The 76 codes of a 33-byte frame: a 4-bit signature, then each code's
// bits, most significant first, in the order of the codes.
void PhonemeTestUnpack(const gsm_byte* frame, INT16* codes) {
  static constexpr int kLarBits[8] = {6, 6, 5, 5, 4, 4, 3, 3};
  UINT32 bit = 4;
  auto take = [&](int n) {
    INT16 v = 0;
    for (int i = 0; i < n; ++i, ++bit)
      v = static_cast<INT16>((v << 1) | ((frame[bit / 8] >> (7 - bit % 8)) & 1));
    return v;
  };
  int at = 0;
  for (int b : kLarBits) codes[at++] = take(b);
  for (int sub = 0; sub < 4; ++sub) {
    codes[at++] = take(7);  // Nc
    codes[at++] = take(2);  // bc
    codes[at++] = take(2);  // Mc
    codes[at++] = take(6);  // xmaxc
    for (int i = 0; i < 13; ++i) codes[at++] = take(3);
  }
}

PhonemeData Entry(const char* name, std::initializer_list<REAL> s) {
  PhonemeData e{};
  std::strncpy(e.name, name, sizeof e.name - 1);
  INT32 j = 0;
  for (REAL v : s) e.s[j++] = v;
  return e;
}

class PhonemeTest : public testing::Test {
 protected:
  Phoneme* NewSet() { return static_cast<Phoneme*>(NewObject(h_.Find("Phoneme"), pool_)); }
  uArray* NewEntries(const std::vector<PhonemeData>& entries) {
    uArray* a = NewArray(uArrayClassDesc(), pool_, 4, sizeof(PhonemeData), 0);
    for (const PhonemeData& e : entries) a = a->Ops()->AddElems(a, &e, 1, nullptr);
    return a;
  }
  static const PhonemeData& At(uArray* a, INT32 i) {
    return *static_cast<const PhonemeData*>(uArray::GetElemPtr(a, i));
  }
  static std::vector<std::string> Names(uArray* a) {
    std::vector<std::string> out;
    for (INT32 i = 0; i < a->numElems; ++i) out.emplace_back(At(a, i).name);
    return out;
  }

  PoolHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(PhonemeTest, ClassRecordsAndInit) {
  spClass* cls = PhonemeClass();
  EXPECT_EQ(h_.Find("Phoneme"), cls);
  EXPECT_STREQ(cls->superName.get(), "Object");
  static constexpr GUID kGuid = {
      0x2D44EC60, 0xFF4E, 0x11D3, {0x84, 0xC7, 0x00, 0x50, 0x04, 0x8A, 0x67, 0x8A}};
  ASSERT_NE(cls->guid.get(), nullptr);
  EXPECT_EQ(std::memcmp(cls->guid.get(), &kGuid, sizeof(GUID)), 0);
  UINT32 slots = 0;
  ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
  EXPECT_EQ(slots, 52u);
  EXPECT_STREQ(spSlotList<PhonemeMethods>::Infos()[44].name, "Find");
  EXPECT_STREQ(spSlotList<PhonemeMethods>::Infos()[51].name, "Distance");
  const struct {
    const char* name;
    size_t size, expected;
  } sizes[] = {{"Phoneme", sizeof(Phoneme), 52},
               {"PhonemeData", sizeof(PhonemeData), 100},
               {"PhonemeParms", sizeof(PhonemeParms), 60},
               {"gsmFrame", sizeof(gsmFrame), 152}};
  for (const auto& r : sizes) EXPECT_EQ(r.size, r.expected) << r.name;
  EXPECT_EQ(cls->instanceSize, 52u);
  // The set is owned; the patch reference is a plain pointer.
  auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(
      std::vector<spHandleOffset>(info->HandleOffsets(), info->HandleOffsets() + info->numHandleOffsets),
      (std::vector<spHandleOffset>{PointerEntry(40, hoOwned), PointerEntry(48)}));

  const INT32 live = h_.LiveBlocks();
  Phoneme* p = NewSet();
  ASSERT_NE(p->phonemes.get(), nullptr);
  EXPECT_EQ(p->phonemes->numElems, 0);
  EXPECT_EQ(p->phonemes->elemSize, 100);
  EXPECT_EQ(PoolOf(p->phonemes), pool_);
  EXPECT_FALSE(p->IsChanged());
  p->SetChanged(TRUE);
  EXPECT_TRUE(p->IsChanged());
  // The set goes with the object.
  p->vtbl->Release(p);
  EXPECT_EQ(h_.LiveBlocks(), live);
}

// Synthetic vowels through libgsm: the unpacked codes are the script's, the
// analysis matches its double-precision values, and a set learnt from the
// first half of each vowel names every frame as the script did.
TEST_F(PhonemeTest, RealGsmFramesAnalysedAndFound) {
  Phoneme* p = NewSet();
  const PhonemeMethods* ops = p->Ops();
  uArray* learnt = nullptr;
  std::vector<std::pair<gsmFrame, const RefFrame*>> frames;
  for (const RefVowel& v : kRefVowels) {
    SCOPED_TRACE(v.name);
    gsm g = gsm_create();
    for (int f = 0; f < kRefFramesPerVowel; ++f) {
      gsm_signal in[160];
      std::memcpy(in, v.samples + f * 160, sizeof in);
      gsm_byte coded[33];
      gsm_encode(g, in, coded);
      gsmFrame frame{};
      PhonemeTestUnpack(coded, frame.fields);
      const RefFrame& ref = v.frames[f];
      ASSERT_EQ(std::memcmp(frame.fields, ref.codes, sizeof frame.fields), 0) << "frame " << f;
      PhonemeParms parms{};
      parms.size = 60;
      ops->GetPhonemeData(p, &frame, &parms);
      for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(parms.s[j], ref.s[j], 1e-6 * std::max(std::fabs(ref.s[j]), 1e-2)) << f << "/" << j;
      EXPECT_EQ(parms.energy, static_cast<REAL>(ref.energy));
      if (f < kRefFramesPerVowel / 2) learnt = ops->Learn(p, learnt, &frame, v.name, 0);
      frames.emplace_back(frame, &ref);
    }
    gsm_destroy(g);
  }
  ASSERT_NE(learnt, nullptr);
  EXPECT_EQ(learnt->numElems, 15);
  ops->Merge(p, learnt, 1);
  EXPECT_EQ(Names(p->phonemes), (std::vector<std::string>{"AA", "IY", "UW"}));
  for (auto& [frame, ref] : frames) {
    PhonemeParms parms{};
    parms.size = 60;
    ops->GetPhonemeData(p, &frame, &parms);
    ASSERT_TRUE(ops->Find(p, &parms));
    EXPECT_STREQ(parms.name.get(), ref->nearest);
  }
  learnt->vtbl->Release(learnt);
}

TEST_F(PhonemeTest, AnalysisOfCodes) {
  Phoneme* p = NewSet();
  // All-zero codes: a single impulse's spectrum, 1, 2, ..., 2, 1 over 256,
  // scaled to unit length.
  gsmFrame zero{};
  PhonemeParms parms{};
  parms.size = 60;
  parms.lookahead = 0.25f;
  p->Ops()->GetPhonemeData(p, &zero, &parms);
  const double raw[9] = {1, 2, 2, 2, 2, 2, 2, 2, 1};
  const double length = std::sqrt(1 + 7 * 4 + 1);
  for (int j = 0; j < 9; ++j) EXPECT_NEAR(parms.s[j], raw[j] / length, 1e-6) << j;
  EXPECT_EQ(parms.energy, 0.0f);
  EXPECT_EQ(parms.lookahead, 0.25f);  // nothing else changes
  // Four xmaxc of 63.
  gsmFrame loud{};
  for (INT32 at : gsmFrameXmaxc) loud.fields[at] = 63;
  p->Ops()->GetPhonemeData(p, &loud, &parms);
  EXPECT_EQ(parms.energy, 0.984375f);
}

// A record of 59 bytes: no analysis, Find answers FALSE with a null name
// and its distance kept, Distance answers FALSE.
TEST_F(PhonemeTest, RecordBelowSixtyBytes) {
  Phoneme* p = NewSet();
  const PhonemeData a = Entry("a", {0});
  p->phonemes = p->phonemes->Ops()->AddElems(p->phonemes, &a, 1, nullptr);
  PhonemeParms parms{};
  parms.size = 59;
  parms.name = At(p->phonemes, 0).name;
  parms.distance = 7;
  gsmFrame loud{};
  loud.fields[11] = 63;
  p->Ops()->GetPhonemeData(p, &loud, &parms);
  EXPECT_EQ(parms.energy, 0.0f);
  EXPECT_EQ(parms.s[0], 0.0f);
  EXPECT_FALSE(p->Ops()->Distance(p, &parms));
  EXPECT_FALSE(p->Ops()->Find(p, &parms));
  EXPECT_EQ(parms.name.get(), nullptr);
  EXPECT_EQ(parms.distance, 7.0f);
}

TEST_F(PhonemeTest, FindDistanceAndRemove) {
  Phoneme* p = NewSet();
  const PhonemeMethods* ops = p->Ops();
  PhonemeParms parms{};
  parms.size = 60;
  parms.s[0] = 1;
  EXPECT_FALSE(ops->Find(p, &parms));
  EXPECT_EQ(parms.distance, FLT_MAX);
  EXPECT_EQ(parms.name.get(), nullptr);

  // "b" and "c" lie equally near: the earlier wins.
  ops->Merge(p, NewEntries({Entry("a", {4}), Entry("b", {0}), Entry("c", {2})}), 1);
  ASSERT_TRUE(ops->Find(p, &parms));
  EXPECT_STREQ(parms.name.get(), "b");
  EXPECT_EQ(parms.name.get(), At(p->phonemes, 1).name);
  EXPECT_EQ(parms.distance, 1.0f);

  // Names from a block: the record's name is an engine pointer.
  uArray* asked = NewEntries({Entry("a", {}), Entry("A", {})});
  parms.name = At(asked, 0).name;
  ASSERT_TRUE(ops->Distance(p, &parms));
  EXPECT_FLOAT_EQ(parms.distance, 3);
  parms.name = At(asked, 1).name;
  parms.distance = 9;
  EXPECT_FALSE(ops->Distance(p, &parms));
  EXPECT_EQ(parms.distance, 9.0f);

  EXPECT_FALSE(p->IsChanged());
  ops->Remove(p, "x");
  EXPECT_TRUE(p->IsChanged());
  ops->Remove(p, "b");
  EXPECT_EQ(Names(p->phonemes), (std::vector<std::string>{"a", "c"}));
  ops->Clear(p);
  EXPECT_EQ(p->phonemes->numElems, 0);
  asked->vtbl->Release(asked);
}

// One entry per name in byte order; 16 entries give their mean, 17 refine
// it: a far outlier is left out.
TEST_F(PhonemeTest, Reduce) {
  Phoneme* p = NewSet();
  std::vector<PhonemeData> entries = {Entry("b", {5}), Entry("ah", {1}), Entry("B", {3}), Entry("a", {2})};
  for (int n : {16, 17}) {
    const char* name = n == 16 ? "sixteen" : "seventeen";
    for (int i = 0; i < n - 1; ++i) entries.push_back(Entry(name, {1, static_cast<REAL>(i % 2) * 0.01f}));
    entries.push_back(Entry(name, {11}));
  }
  uArray* a = NewEntries(entries);
  p->Ops()->Reduce(p, a);
  EXPECT_EQ(Names(a), (std::vector<std::string>{"B", "a", "ah", "b", "seventeen", "sixteen"}));
  EXPECT_EQ(At(a, 0).s[0], 3.0f);
  EXPECT_EQ(At(a, 3).s[0], 5.0f);
  const PhonemeData& sixteen = At(a, 5);
  EXPECT_FLOAT_EQ(sixteen.s[0], (15 + 11) / 16.0f);
  const PhonemeData& seventeen = At(a, 4);
  EXPECT_FLOAT_EQ(seventeen.s[0], 1.0f);
  EXPECT_NEAR(seventeen.s[1], 0.005f, 0.001f);
  EXPECT_EQ(p->phonemes->numElems, 0);
  EXPECT_FALSE(p->IsChanged());
  a->vtbl->Release(a);
}

TEST_F(PhonemeTest, MergeWeights) {
  const struct {
    REAL weight;
    REAL a;       // "a"'s first value afterwards (it was 2; the array holds 4)
    INT32 set;    // entries in the set afterwards
    INT32 array;  // entries left in the array
  } rows[] = {{0, 2, 1, 3}, {-1, 2, 1, 3}, {0.25f, 2.5f, 2, 2}, {1, 4, 2, 2}, {2, 4, 2, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.weight);
    Phoneme* p = NewSet();
    p->Ops()->Merge(p, NewEntries({Entry("a", {2})}), 1);
    uArray* a = NewEntries({Entry("a", {3}), Entry("n", {7}), Entry("a", {5})});
    p->Ops()->Merge(p, a, r.weight);
    EXPECT_EQ(p->phonemes->numElems, r.set);
    EXPECT_FLOAT_EQ(At(p->phonemes, 0).s[0], r.a);
    EXPECT_EQ(a->numElems, r.array);
    EXPECT_FALSE(p->IsChanged());
    a->vtbl->Release(a);
  }
}

// Learn makes its working array in the host's scratch pool, cuts long
// names, and grows the array it is given.
TEST_F(PhonemeTest, Learn) {
  Phoneme* p = NewSet();
  gsmFrame frame{};
  uArray* a = p->Ops()->Learn(p, nullptr, &frame, std::string(70, 'x').c_str(), 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->numElems, 1);
  EXPECT_EQ(PoolOf(a), spInstance::GetPool(h_.host()));
  EXPECT_EQ(std::string(At(a, 0).name), std::string(63, 'x'));
  EXPECT_NEAR(At(a, 0).s[0], 1 / std::sqrt(30.0), 1e-6);
  EXPECT_TRUE(p->IsChanged());
  a = p->Ops()->Learn(p, a, &frame, "b", 0);
  EXPECT_EQ(a->numElems, 2);
  EXPECT_STREQ(At(a, 1).name, "b");
  EXPECT_EQ(p->phonemes->numElems, 0);
  a->vtbl->Release(a);
}

// An argument that is no array of 100-byte entries is refused with 4 and
// left as it was.
TEST_F(PhonemeTest, ArgumentsOfAnotherShapeRefused) {
  Phoneme* p = NewSet();
  const PhonemeMethods* ops = p->Ops();
  gsmFrame frame{};
  uArray* words = NewArray(uArrayClassDesc(), pool_, 4, 4, 3);
  auto* object = reinterpret_cast<uArray*>(NewObject(h_.Find("Object"), pool_));
  for (uArray* bad : {words, object}) {
    EXPECT_EQ(RaisedCode([&] { ops->Learn(p, bad, &frame, "a", 0); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { ops->Reduce(p, bad); }), exErrInvalidParam);
    EXPECT_EQ(RaisedCode([&] { ops->Merge(p, bad, 1); }), exErrInvalidParam);
  }
  EXPECT_EQ(RaisedCode([&] { ops->Reduce(p, nullptr); }), exErrInvalidParam);
  EXPECT_EQ(words->numElems, 3);
  EXPECT_EQ(p->phonemes->numElems, 0);
}

// A stored set is the object and its array; on loading, entries of another
// size or a name without its end within 64 bytes are refused with 12.
TEST_F(PhonemeTest, LoadChecksTheSet) {
  const struct {
    const char* name;
    INT32 elemSize;
    bool endless;  // the name fills all 64 bytes
    INT32 code;
  } rows[] = {{"a good set", 100, false, exErrNone},
              {"4-byte elements", 4, false, exErrFileCorrupt},
              {"a name without its end", 100, true, exErrFileCorrupt}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Pool* pool = h_.NewPool();
    auto* p = static_cast<Phoneme*>(NewObject(h_.Find("Phoneme"), pool));
    uArray* made = p->phonemes;
    p->phonemes = NewArray(uArrayClassDesc(), pool, 1, r.elemSize, 0);
    made->vtbl->Release(made);
    std::vector<UINT8> entry(static_cast<size_t>(r.elemSize), 0);
    if (r.elemSize == 100) {
      PhonemeData e = Entry("ee", {0.5f});
      if (r.endless) std::memset(e.name, 'e', sizeof e.name);
      std::memcpy(entry.data(), &e, sizeof e);
    }
    p->phonemes = p->phonemes->Ops()->AddElems(p->phonemes, entry.data(), 1, nullptr);
    const std::vector<UINT8> bytes = SaveBytes(pool);
    pool->vtbl->Release(pool);
    Pool* loaded = nullptr;
    EXPECT_EQ(h_.Load(bytes, false, &loaded), r.code);
    if (!r.code) {
      ASSERT_NE(loaded, nullptr);
      Phoneme* back = nullptr;
      mmBlockWalker walk(h_.mm()->heap);
      while (mmBlockHeader* b = walk.Next())
        if (b->refCount && b->pool.get() == loaded &&
            b->tag == static_cast<UINT32>(reinterpret_cast<uintptr_t>(PhonemeClass())))
          back = static_cast<Phoneme*>(BlockData(b));
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(back->phonemes->numElems, 1);
      EXPECT_STREQ(At(back->phonemes, 0).name, "ee");
      EXPECT_EQ(At(back->phonemes, 0).s[0], 0.5f);
    }
    if (loaded) loaded->vtbl->Release(loaded);
  }
}

}  // namespace
