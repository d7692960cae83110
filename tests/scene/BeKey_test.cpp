// Behavior and BeKey: the classes as registered, time conversion (also with
// durations that loaded content may hold), the tree search's walk order,
// the key searches, the key array's marking, loading and widening, and the
// stream slices: an 11-key track cut into 2-second slices, worked out by
// hand for seekable and linear streams and read back slice by slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmSys.h"
#include "core/objects/ModelArray.h"
#include "core/objects/StrTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/spHandleTestKit.h"
#include "scene/SceneRowsKit.h"
#include "support/ByteStream.h"
#include "support/TestInetStream.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

constexpr GUID BeKeyGuid(UINT32 first) {
  return GUID{first, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}};
}

// Track classes below BeKey with keys of their own: plain 4-byte keys,
// 16-byte curve points, and a sound track (found by its class name).
INT32 BeKeyPlainSize(BeKey*) { return sizeof(mdKey); }
INT32 BeKeyCurveSize(BeKey*) { return sizeof(mdCurvePt); }
spClass* BeKeyTrackClass(const char* name, INT32 (*keySize)(BeKey*)) {
  BeKeyMethods t = *BeKey::Methods();
  t.GetKeySize = keySize;
  return MakeTestClass(name, BeKeyClass(), sizeof(BeKey), {}, MakeStaticTable(t));
}
spClass* BeKeyPlainClass() {
  static spClass* cls = BeKeyTrackClass("TestKeyTrack", BeKeyPlainSize);
  return cls;
}
spClass* BeKeyCurveClass() {
  static spClass* cls = BeKeyTrackClass("TestCurveTrack", BeKeyCurveSize);
  return cls;
}
spClass* BeKeySoundClass() {
  static spClass* cls = BeKeyTrackClass("BeSound", BeKeyPlainSize);
  return cls;
}

const std::vector<REAL> kBeKeyElevenTimes = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f,
                                             0.6f, 0.7f, 0.8f, 0.9f, 1.0f};

class BeKeyTest : public testing::Test {
 protected:
  BeKeyTest() {
    for (spClass* cls : {ObjectClass(), BehaviorClass(), BeKeyClass(), uArrayClassDesc()})
      h_.classes()->Ops()->AddClass(h_.classes(), cls);
    LoadProgramLayouts(h_.host());
    for (spClass* cls : {BeKeyPlainClass(), BeKeyCurveClass(), BeKeySoundClass()})
      h_.classes()->Ops()->AddClass(h_.classes(), cls);
  }

  BeKey* NewTrack(spClass* cls, Pool* pool = nullptr) {
    return static_cast<BeKey*>(NewObject(cls, pool ? pool : pool_));
  }
  // A plain track of the given key times, timeBase seconds long.
  BeKey* PlainTrack(const std::vector<REAL>& times, REAL timeBase = 10.0f) {
    BeKey* b = NewTrack(BeKeyPlainClass());
    b->timeBase = timeBase;
    for (REAL t : times) b->hKeys = b->hKeys->Ops()->AddElems(b->hKeys, &t, 1, nullptr);
    return b;
  }
  static std::vector<REAL> Times(BeKey* b) {
    std::vector<REAL> out;
    for (INT32 i = 0; i < b->Ops()->NumKeys(b); ++i)
      out.push_back(static_cast<const mdKey*>(uArray::GetElemPtr(b->hKeys, i))->t);
    return out;
  }
  static std::vector<mdCurvePt> Points(BeKey* b) {
    std::vector<mdCurvePt> out;
    for (INT32 i = 0; i < b->Ops()->NumKeys(b); ++i) {
      mdCurvePt p{};
      std::memcpy(&p, uArray::GetElemPtr(b->hKeys, i), sizeof(p));
      out.push_back(p);
    }
    return out;
  }

  // One slice as the writer makes it: the id and length checked, then the
  // record bytes, the writer's answer and the bits it counted.
  struct Written {
    std::vector<UINT8> records;
    BOOL more;
    INT32 bits;
  };
  static Written WriteSlice(BeKey* b, REAL start, REAL duration, BOOL seekable) {
    ByteStream out;
    WriteStreamArgs args{sizeof(WriteStreamArgs), start, duration, &out, 0, 0, seekable};
    Written w{};
    EXPECT_EQ(RaisedCode([&] { w.more = b->Ops()->WriteStream(b, &args); }), exErrNone);
    EXPECT_GE(out.bytes.size(), 8u);
    UINT32 words[2] = {};
    std::memcpy(words, out.bytes.data(), sizeof(words));
    EXPECT_EQ(words[0], b->id);
    EXPECT_EQ(words[1], out.bytes.size() - 8);
    w.records.assign(out.bytes.begin() + 8, out.bytes.end());
    w.bits = args.behaveBits;
    return w;
  }
  static std::vector<REAL> RecordTimes(const std::vector<UINT8>& records, size_t size) {
    std::vector<REAL> out;
    for (size_t at = 0; at + size <= records.size(); at += size) {
      REAL t;
      std::memcpy(&t, records.data() + at, sizeof(t));
      out.push_back(t);
    }
    return out;
  }
  // Offers bytes to the track's reader (from the low stack, as data is a
  // 32-bit pointer); answers the bytes used.
  static INT32 Read(BeKey* b, const UINT8* bytes, size_t n, BOOL first, BOOL seekable, ReadStreamArgs* args) {
    UINT8 low[512];
    EXPECT_LE(n, sizeof(low));
    if (n) std::memcpy(low, bytes, n);
    args->size = sizeof(ReadStreamArgs);
    args->data = low;
    args->count = static_cast<INT32>(n);
    args->first = first;
    args->seek = FALSE;
    args->seekable = seekable;
    return b->Ops()->ReadStream(b, args);
  }

  HandleHost h_;
  Pool* pool_ = h_.NewPool();
};

TEST_F(BeKeyTest, ClassesAsRegistered) {
  // clang-format off
  const struct {
    spClass* (*descriptor)();
    const char* name;
    const char* super;
    UINT32 size;
    UINT32 slots;
    UINT32 guid;
    std::vector<spHandleOffset> entries;  // the class's own layout entries
  } rows[] = {
  //  class          name        super       size slots  GUID        own entries
    {BehaviorClass, "Behavior", "Object",   60,  50,   0x2EF227A2, {StringEntry(44), StringEntry(48), PointerEntry(56)}},
    {BeKeyClass,    "BeKey",    "Behavior", 64,  57,   0x2EF227A3, {PointerEntry(60, hoOwned)}},
  };
  // clang-format on
  INT32 count = 0;
  const spClassEntry* registry = SceneClassList(&count);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    spClass* cls = row.descriptor();
    EXPECT_STREQ(cls->className.get(), row.name);
    EXPECT_STREQ(cls->superName.get(), row.super);
    EXPECT_EQ(cls->instanceSize, row.size);
    const GUID guid = BeKeyGuid(row.guid);
    ASSERT_NE(cls->guid.get(), nullptr);
    EXPECT_EQ(std::memcmp(cls->guid.get(), &guid, sizeof(GUID)), 0);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(cls->MethodTable(), &slots));
    EXPECT_EQ(slots, row.slots);
    auto* info = static_cast<spClassInfo*>(cls->hClassInfo.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->numMethods, static_cast<INT32>(row.slots));
    EXPECT_EQ(
        std::vector<spHandleOffset>(info->HandleOffsets(), info->HandleOffsets() + info->numHandleOffsets),
        row.entries);
    INT32 found = -1;
    for (INT32 i = 0; i < count; ++i)
      if (std::strcmp(registry[i].name, row.name) == 0) found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(SceneClassDescriptor(found), cls);
  }
  EXPECT_STREQ(spSlotList<BehaviorMethods>::Infos()[44].name, "AbsToRelTime");
  EXPECT_STREQ(spSlotList<BeKeyMethods>::Infos()[56].name, "GetKeyPair");

  // The key records and the key pair.
  const std::pair<size_t, size_t> sizes[] = {{sizeof(mdKey), 4},        {sizeof(mdXformKey), 52},
                                             {sizeof(mdCurvePt), 16},   {sizeof(mdCurvePt4x), 12},
                                             {sizeof(mdTextureKey), 8}, {sizeof(mdScriptKey), 128},
                                             {sizeof(mdSoundKey), 20},  {sizeof(mdCompoundKey), 8},
                                             {sizeof(mdCueKey), 20},    {sizeof(BeKeyPair), 40}};
  for (const auto& [size, expected] : sizes) EXPECT_EQ(size, expected);

  // Init of each class in turn: Behavior's defaults, then an empty key
  // array of the track's key size in the object's pool.
  BeKey* b = NewTrack(BeKeyCurveClass());
  EXPECT_EQ(b->beFlags, static_cast<UINT32>(BF_INTERP));
  EXPECT_EQ(b->timeBase, 0.01f);
  ASSERT_NE(b->hKeys.get(), nullptr);
  EXPECT_EQ(b->hKeys->elemSize, 16);
  EXPECT_EQ(b->hKeys->numElems, 0);
  EXPECT_EQ(PoolOf(b->hKeys.get()), pool_);
  EXPECT_EQ(BeKey::Methods()->GetKeySize(b), 0);
  b->vtbl->Release(b);
}

// relative = absolute / timeBase and back. A duration that is not a
// positive finite number counts as ended: relative time 1 for every
// absolute time, absolute time 0 for every relative one; so does a quotient
// that overflows.
TEST_F(BeKeyTest, TimeConversion) {
  const REAL inf = std::numeric_limits<REAL>::infinity();
  const REAL nan = std::numeric_limits<REAL>::quiet_NaN();
  const struct {
    REAL timeBase;
    REAL abs;
    REAL rel;  // AbsToRelTime(abs)
    REAL relIn;
    REAL absOut;  // RelToAbsTime(relIn)
  } cases[] = {
      {10.0f, 2.0f, 0.2f, 0.5f, 5.0f},         {10.0f, -5.0f, -0.5f, 1.5f, 15.0f},
      {0.0f, 0.0f, 1.0f, 0.5f, 0.0f},          {0.0f, 3.0f, 1.0f, 1.0f, 0.0f},
      {-2.0f, 4.0f, 1.0f, 0.5f, 0.0f},         {nan, 1.0f, 1.0f, 0.5f, 0.0f},
      {inf, 1.0f, 1.0f, 0.5f, 0.0f},           {1e-38f, 1e3f, 1.0f, 0.5f, 5e-39f},
      {3e38f, 1.0f, 1.0f / 3e38f, 2.0f, 0.0f},
  };
  Behavior* b = static_cast<Behavior*>(NewObject(BehaviorClass(), pool_));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeBase);
    b->timeBase = c.timeBase;
    EXPECT_FLOAT_EQ(b->Ops()->AbsToRelTime(b, c.abs), c.rel);
    EXPECT_FLOAT_EQ(b->Ops()->RelToAbsTime(b, c.relIn), c.absOut);
  }
  // A track of loaded content with duration 0 cuts finite slices and
  // counts as ended.
  BeKey* track = PlainTrack(kBeKeyElevenTimes, 0.0f);
  Written w = WriteSlice(track, 0.0f, 2.0f, TRUE);
  EXPECT_FALSE(w.more);
  EXPECT_EQ(RecordTimes(w.records, 4), (std::vector<REAL>{0.9f, 1.0f}));
  track->vtbl->Release(track);
  b->vtbl->Release(b);
}

// The search visits this object and its following siblings, then the first
// child's level, and so on down the first-child line only; with a class,
// only objects of it or below it match; a null handle finds nothing.
TEST_F(BeKeyTest, FindHandleWalksLevelByLevel) {
  //   s ── s2               (level 0)
  //   └ c1 ── c2            (level 1)
  //     └ e   └ d           (level 2: d is off the first-child line)
  auto make = [&](spClass* cls, strHandle name) {
    auto* o = static_cast<Object*>(NewObject(cls, pool_));
    o->hName = name;
    return o;
  };
  Object* s = make(BehaviorClass(), 1);
  Object* s2 = make(ObjectClass(), 2);
  Object* c1 = make(BeKeyPlainClass(), 2);
  Object* c2 = make(ObjectClass(), 3);
  Object* e = make(BeKeyPlainClass(), 3);
  Object* d = make(ObjectClass(), 4);
  s2->Ops()->Append(s2, s);
  c1->Ops()->Attach(c1, s);
  c2->Ops()->Append(c2, c1);
  e->Ops()->Attach(e, c1);
  d->Ops()->Attach(d, c2);
  const struct {
    strHandle name;
    spClass* cls;
    Object* found;
  } cases[] = {
      {1, nullptr, s},      {2, nullptr, s2},      {2, BeKeyClass(), c1}, {3, nullptr, c2},
      {3, BeKeyClass(), e}, {4, nullptr, nullptr}, {0, nullptr, nullptr},
  };
  auto* be = static_cast<Behavior*>(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(be->Ops()->HFindHandle(be, c.name, "ignored", c.cls), c.found);
  }
  // The preroll walks go over the tracks without a sound track module.
  be->Ops()->HPreroll(be, 0.0f, nullptr);
  be->Ops()->HAbortPreroll(be);
  s->Ops()->HDispose(s);
}

// Keys at 0.2, 0.5 and 0.8. The pair's times stay as the caller set them
// where no key is found; key1 and key2 point into the track's array.
TEST_F(BeKeyTest, KeySearch) {
  BeKey* b = PlainTrack({0.2f, 0.5f, 0.8f});
  const struct {
    REAL time;
    INT32 index;
    REAL time1, time2;  // -1 and 2: no key on that side
    INT32 prior;        // GetPriorKeyIndex
  } cases[] = {
      {0.5f, 1, 0.5f, 0.8f, 1},                                    // a key hit exactly is key1
      {0.6f, 1, 0.5f, 0.8f, 1},      {0.1f, -1, -1.0f, 0.2f, -1},  // before the first key
      {0.9f, 2, 0.8f, 2.0f, 2},                                    // after the last key
      {0.499995f, 0, 0.2f, 0.5f, 1},  // 0.000005 before a key: reached for the prior index
      {0.49998f, 0, 0.2f, 0.5f, 0},   // 0.00002 before it: not yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    BeKeyPair pair{};
    pair.time1 = -1.0f;
    pair.time2 = 2.0f;
    b->Ops()->GetKeyPair(b, c.time, &pair);
    EXPECT_EQ(pair.index, c.index);
    EXPECT_EQ(pair.time1, c.time1);
    EXPECT_EQ(pair.time2, c.time2);
    EXPECT_EQ(pair.bvr1.get(), c.index >= 0 ? b : nullptr);
    EXPECT_EQ(pair.key1.get(), c.index >= 0 ? uArray::GetElemPtr(b->hKeys, c.index) : nullptr);
    EXPECT_EQ(pair.bvr2.get(), c.time2 < 2.0f ? b : nullptr);
    EXPECT_EQ(pair.key2.get(), c.time2 < 2.0f ? uArray::GetElemPtr(b->hKeys, c.index + 1) : nullptr);
    EXPECT_EQ(b->Ops()->GetPriorKeyIndex(b, c.time), c.prior);
  }
  mdKey key{0.0f};
  b->Ops()->GetKey(b, 2, &key);
  EXPECT_EQ(key.t, 0.8f);
  key.t = 0.7f;
  b->Ops()->SetKey(b, 2, &key);
  EXPECT_EQ(Times(b), (std::vector<REAL>{0.2f, 0.5f, 0.7f}));
  // Indexes outside the keys copy nothing.
  for (INT32 index : {-1, 3, 1000}) {
    b->Ops()->GetKey(b, index, &key);
    b->Ops()->SetKey(b, index, &key);
  }
  EXPECT_EQ(key.t, 0.7f);
  EXPECT_EQ(Times(b), (std::vector<REAL>{0.2f, 0.5f, 0.7f}));

  // Without an array: no keys.
  uArray* keys = b->hKeys;
  b->hKeys = nullptr;
  BeKeyPair pair{};
  pair.key1 = &key;
  b->Ops()->GetKeyPair(b, 0.5f, &pair);
  EXPECT_EQ(pair.index, -1);
  EXPECT_EQ(pair.key1.get(), nullptr);
  EXPECT_EQ(b->Ops()->NumKeys(b), 0);
  EXPECT_EQ(b->Ops()->GetPriorKeyIndex(b, 0.5f), -1);
  key.t = 0.25f;
  b->Ops()->GetKey(b, 0, &key);
  b->Ops()->SetKey(b, 0, &key);
  EXPECT_EQ(key.t, 0.25f);
  b->hKeys = keys;
  b->vtbl->Release(b);
}

// Keys at 0, 0.1 … 1.0 of a 10-second track, cut into 2-second slices.
// Seekable: each slice repeats the last key before it and ends with the
// first key at or after its end; it goes on while its end is at most 1.0.
// Linear: a later slice skips its first key (sent before as look-ahead).
TEST_F(BeKeyTest, SlicesOfAnElevenKeyTrack) {
  const struct {
    REAL start;
    std::vector<REAL> seekable;
    BOOL seekableMore;
    std::vector<REAL> linear;
    BOOL linearMore;
  } slices[] = {
      {0.0f, {0.0f, 0.1f, 0.2f}, TRUE, {0.0f, 0.1f, 0.2f}, TRUE},
      {2.0f, {0.1f, 0.2f, 0.3f, 0.4f}, TRUE, {0.3f, 0.4f}, TRUE},
      {4.0f, {0.3f, 0.4f, 0.5f, 0.6f}, TRUE, {0.5f, 0.6f}, TRUE},
      {6.0f, {0.5f, 0.6f, 0.7f, 0.8f}, TRUE, {0.7f, 0.8f}, TRUE},
      {8.0f, {0.7f, 0.8f, 0.9f, 1.0f}, TRUE, {0.9f, 1.0f}, FALSE},  // ends at 1.0 exactly
      {10.0f, {0.9f, 1.0f}, FALSE, {}, FALSE},                      // ends beyond 1.0
  };
  BeKey* track = PlainTrack(kBeKeyElevenTimes);
  // Read back into an empty track: the seekable slices into one without an
  // array, each offered in two parts (the count of repeated keys to skip
  // carries over); the linear ones into an initialised one.
  BeKey* seekRead = NewTrack(BeKeyPlainClass());
  seekRead->hKeys->vtbl->Release(seekRead->hKeys);
  seekRead->hKeys = nullptr;
  BeKey* linearRead = NewTrack(BeKeyPlainClass());
  for (const auto& slice : slices) {
    SCOPED_TRACE(slice.start);
    Written s = WriteSlice(track, slice.start, 2.0f, TRUE);
    EXPECT_EQ(RecordTimes(s.records, 4), slice.seekable);
    EXPECT_EQ(s.more, slice.seekableMore);
    EXPECT_EQ(s.bits, static_cast<INT32>(64 + 32 * slice.seekable.size()));
    Written l = WriteSlice(track, slice.start, 2.0f, FALSE);
    EXPECT_EQ(RecordTimes(l.records, 4), slice.linear);
    EXPECT_EQ(l.more, slice.linearMore);

    ReadStreamArgs args{};
    const size_t head = s.records.empty() ? 0 : 4;
    EXPECT_EQ(Read(seekRead, s.records.data(), head, TRUE, TRUE, &args), static_cast<INT32>(head));
    EXPECT_EQ(Read(seekRead, s.records.data() + head, s.records.size() - head, FALSE, TRUE, &args),
              static_cast<INT32>(s.records.size() - head));
    ReadStreamArgs largs{};
    EXPECT_EQ(Read(linearRead, l.records.data(), l.records.size(), TRUE, FALSE, &largs),
              static_cast<INT32>(l.records.size()));
  }
  EXPECT_EQ(Times(seekRead), kBeKeyElevenTimes);
  EXPECT_EQ(Times(linearRead), kBeKeyElevenTimes);

  // A sparse track: its first slices repeat one boundary key, not two, so
  // only records no later than the keys held are skipped as repeats.
  BeKey* sparse = PlainTrack({0.3f, 0.7f});
  BeKey* sparseRead = NewTrack(BeKeyPlainClass());
  sparseRead->hKeys->vtbl->Release(sparseRead->hKeys);
  sparseRead->hKeys = nullptr;
  for (REAL start = 0.0f; start < 10.0f; start += 2.0f) {
    Written w = WriteSlice(sparse, start, 2.0f, TRUE);
    ReadStreamArgs sargs{};
    Read(sparseRead, w.records.data(), w.records.size(), TRUE, TRUE, &sargs);
  }
  EXPECT_EQ(Times(sparseRead), (std::vector<REAL>{0.3f, 0.7f}));
  for (BeKey* b : {sparse, sparseRead}) b->vtbl->Release(b);

  // A byte count that is not a whole number of records uses the whole ones;
  // a jump clears the keys.
  const REAL more[] = {1.5f, 1.6f, 1.7f};
  ReadStreamArgs args{};
  EXPECT_EQ(Read(linearRead, reinterpret_cast<const UINT8*>(more), 11, TRUE, FALSE, &args), 8);
  EXPECT_EQ(linearRead->Ops()->NumKeys(linearRead), 13);
  args.seek = TRUE;
  EXPECT_EQ(linearRead->Ops()->ReadStream(linearRead, &args), 0);
  EXPECT_EQ(linearRead->Ops()->NumKeys(linearRead), 0);
  for (BeKey* b : {track, seekRead, linearRead}) b->vtbl->Release(b);

  // A linear walk that stops at the last key (after a look-ahead key)
  // leaves it for the next slice, so the track goes on.
  BeKey* three = PlainTrack({0.0f, 0.1f, 0.2f});
  Written first = WriteSlice(three, 0.0f, 1.0f, FALSE);
  EXPECT_EQ(RecordTimes(first.records, 4), (std::vector<REAL>{0.0f, 0.1f}));
  EXPECT_TRUE(first.more);
  Written next = WriteSlice(three, 1.0f, 1.0f, FALSE);
  EXPECT_EQ(RecordTimes(next.records, 4), (std::vector<REAL>{0.2f}));
  EXPECT_FALSE(next.more);
  three->vtbl->Release(three);
}

// Keys before the stream's time go, one staying for interpolation; a sound
// track keeps them all. The stream's last time (2 s of a 10 s track) is
// relative time 0.2.
TEST_F(BeKeyTest, ReaderDropsKeysBeforeTheStreamTime) {
  InetStream* stream = NewTestInetStream(pool_, TRUE);
  stream->lastTime = 2.0f;
  for (spClass* cls : {BeKeyPlainClass(), BeKeySoundClass()}) {
    SCOPED_TRACE(cls->className.get());
    BeKey* b = NewTrack(cls);
    b->timeBase = 10.0f;
    for (REAL t : {0.0f, 0.1f, 0.15f, 0.2f}) b->hKeys = b->hKeys->Ops()->AddElems(b->hKeys, &t, 1, nullptr);
    const REAL next = 0.3f;
    ReadStreamArgs args{};
    args.stream = stream;
    EXPECT_EQ(Read(b, reinterpret_cast<const UINT8*>(&next), 4, TRUE, FALSE, &args), 4);
    EXPECT_EQ(Times(b), cls == BeKeySoundClass() ? (std::vector<REAL>{0.0f, 0.1f, 0.15f, 0.2f, 0.3f})
                                                 : (std::vector<REAL>{0.15f, 0.2f, 0.3f}));
    b->vtbl->Release(b);
  }
  stream->vtbl->Release(stream);
}

// A curve track of a version-223 pool sends 12-byte points (t, v, dvdt);
// a reader without BF_CURVE50 widens them with equal slopes. Other pool
// versions (the unset word among them) send whole points.
TEST_F(BeKeyTest, CurvePointsOfVersion223Pools) {
  const mdCurvePt points[] = {{0.0f, 1.0f, 2.0f, 3.0f}, {0.5f, 4.0f, 5.0f, 6.0f}, {1.0f, 7.0f, 8.0f, 9.0f}};
  const struct {
    UINT32 version;
    size_t record;
  } cases[] = {{223, 12}, {224, 16}, {0x01020304u, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Pool* pool = h_.NewPool();
    pool->version = c.version;
    BeKey* track = NewTrack(BeKeyCurveClass(), pool);
    track->timeBase = 10.0f;
    track->BeSetFlag(BF_CURVE | BF_CURVE50);
    track->hKeys = track->hKeys->Ops()->AddElems(track->hKeys, points, 3, nullptr);
    Written w = WriteSlice(track, 0.0f, 10.0f, TRUE);
    ASSERT_EQ(w.records.size(), 3 * c.record);
    EXPECT_EQ(w.bits, static_cast<INT32>(64 + 3 * 8 * c.record));
    EXPECT_EQ(RecordTimes(w.records, c.record), (std::vector<REAL>{0.0f, 0.5f, 1.0f}));

    BeKey* reader = NewTrack(BeKeyCurveClass());
    reader->BeSetFlag(c.record == 12 ? BF_CURVE : BF_CURVE | BF_CURVE50);
    ReadStreamArgs args{};
    EXPECT_EQ(Read(reader, w.records.data(), w.records.size(), TRUE, TRUE, &args),
              static_cast<INT32>(w.records.size()));
    const std::vector<mdCurvePt> got = Points(reader);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(got[i].t, points[i].t);
      EXPECT_EQ(got[i].v, points[i].v);
      EXPECT_EQ(got[i].dvdt, points[i].dvdt);
      EXPECT_EQ(got[i].dv2dt, c.record == 12 ? points[i].dvdt : points[i].dv2dt);
    }
    // 12-byte records: a partial one is left; an array still holding
    // 12-byte points takes them as they are.
    if (c.record == 12) {
      ReadStreamArgs more{};
      EXPECT_EQ(Read(reader, w.records.data(), 30, TRUE, FALSE, &more), 24);
      EXPECT_EQ(reader->Ops()->NumKeys(reader), 5);
      BeKey* narrow = NewTrack(BeKeyCurveClass());
      narrow->BeSetFlag(BF_CURVE);
      narrow->hKeys->vtbl->Release(narrow->hKeys);
      narrow->hKeys = NewArray(uArrayClassDesc(), pool_, 4, 12, 0);
      ReadStreamArgs args12{};
      EXPECT_EQ(Read(narrow, w.records.data(), w.records.size(), TRUE, FALSE, &args12), 36);
      ASSERT_EQ(narrow->Ops()->NumKeys(narrow), 3);
      EXPECT_EQ(std::memcmp(uArray::GetElemPtr(narrow->hKeys, 0), w.records.data(), 36), 0);
      narrow->vtbl->Release(narrow);
    }
    reader->vtbl->Release(reader);
    track->vtbl->Release(track);
    pool->vtbl->Release(pool);
  }
}

// A failed write raises 6 through the file, at the id or at a key.
TEST_F(BeKeyTest, FailedWritesRaise6) {
  BeKey* track = PlainTrack(kBeKeyElevenTimes);
  for (size_t limit : {4u, 12u}) {
    SCOPED_TRACE(limit);
    ByteStream out;
    out.writeLimit = limit;
    WriteStreamArgs args{sizeof(WriteStreamArgs), 0.0f, 2.0f, &out, 0, 0, TRUE};
    EXPECT_EQ(RaisedCode([&] { track->Ops()->WriteStream(track, &args); }), exErrWriteFailed);
  }
  track->vtbl->Release(track);
}

// Stream marking leaves the key array unmarked and keeps it; web marking of
// a curve track of a version-223 pool narrows the points to 12 bytes (the
// old array freed), other versions and marks leave them.
TEST_F(BeKeyTest, MarkHidesOrNarrowsTheKeys) {
  BeKey* plain = PlainTrack({0.0f, 1.0f});
  uArray* keys = plain->hKeys;
  auto marked = [](void* block) { return (BlockHeader(block)->flags & mmfMarked) != 0; };
  BlockHeader(keys)->flags &= ~mmfMarked;
  MarkArgs stream{mtMarkStream, 0};
  plain->vtbl->Mark(plain, &stream);
  EXPECT_FALSE(marked(keys));
  EXPECT_EQ(plain->hKeys.get(), keys);
  MarkArgs all{mtMarkAll, 0};
  plain->vtbl->Mark(plain, &all);
  EXPECT_TRUE(marked(keys));
  plain->vtbl->Release(plain);

  const mdCurvePt points[] = {{0.0f, 1.0f, 2.0f, 3.0f}, {1.0f, 4.0f, 5.0f, 6.0f}};
  const struct {
    UINT32 version;
    INT32 type;
    INT16 elemSize;
  } cases[] = {
      {223, mtMarkWeb, 12}, {224, mtMarkWeb, 16}, {0x01020304u, mtMarkWeb, 16}, {223, mtMarkAll, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Pool* pool = h_.NewPool();
    pool->version = c.version;
    BeKey* curve = NewTrack(BeKeyCurveClass(), pool);
    curve->BeSetFlag(BF_CURVE | BF_CURVE50);
    curve->hKeys = curve->hKeys->Ops()->AddElems(curve->hKeys, points, 2, nullptr);
    const INT32 blocks = BlocksOf(pool);
    MarkArgs args{c.type, 0};
    curve->vtbl->Mark(curve, &args);
    EXPECT_EQ(BlocksOf(pool), blocks);
    ASSERT_EQ(curve->hKeys->elemSize, c.elemSize);
    EXPECT_TRUE(marked(curve->hKeys));
    for (INT32 i = 0; i < 2; ++i)
      EXPECT_EQ(std::memcmp(uArray::GetElemPtr(curve->hKeys, i), &points[i], sizeof(mdCurvePt4x)), 0);
    curve->vtbl->Release(curve);
    pool->vtbl->Release(pool);
  }
}

// A saved track loads when its key array holds the class's keys, or for a
// curve track curve points of 16 bytes or 12 (LoadCurve widens those); any
// other array is refused with 12.
TEST_F(BeKeyTest, LoadChecksTheKeyArray) {
  const struct {
    spClass* (*cls)();
    UINT32 flags;
    INT16 elemSize;
    INT32 code;
    spClass* (*arrayClass)() = uArrayClassDesc;
  } cases[] = {
      {BeKeyPlainClass, 0, 4, exErrNone},
      {BeKeyPlainClass, 0, 8, exErrFileCorrupt},
      {BeKeyCurveClass, BF_CURVE, 16, exErrNone},
      {BeKeyCurveClass, BF_CURVE, 12, exErrNone},
      {BeKeyCurveClass, 0, 12, exErrFileCorrupt},
      {BeKeyCurveClass, BF_CURVE, 8, exErrFileCorrupt},
      {BeKeyPlainClass, BF_CURVE, 16, exErrNone},
      {BeKeyPlainClass, BF_CURVE, 4, exErrFileCorrupt},
      // An array of another array class (here a model array, whose 12-byte
      // elements a curve track would otherwise widen in place).
      {BeKeyCurveClass, BF_CURVE, 12, exErrFileCorrupt, ModelArrayClassDesc},
  };
  // The saved image names the classes in the pool's string table.
  h_.classes()->Ops()->AddClass(h_.classes(), StrTableClassDesc());
  h_.classes()->Ops()->AddClass(h_.classes(), ModelArrayClassDesc());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls()->className.get() << " " << c.elemSize);
    Pool* pool = h_.NewPool();
    StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
    BeKey* b = NewTrack(c.cls(), pool);
    b->BeSetFlag(c.flags);
    b->hKeys->vtbl->Release(b->hKeys);
    b->hKeys = NewArray(c.arrayClass(), pool, 4, c.elemSize, 2);
    for (INT32 i = 0; i < 2; ++i) {
      std::memset(uArray::GetElemPtr(b->hKeys, i), 0, static_cast<size_t>(c.elemSize));
      if (c.arrayClass == uArrayClassDesc)  // another class's first word may be a pointer
        static_cast<mdKey*>(uArray::GetElemPtr(b->hKeys, i))->t = 0.5f * static_cast<REAL>(i);
    }
    pool->root4 = b;
    ByteStream out;
    ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
    ByteStream in(out.bytes);
    Pool* loaded = nullptr;
    mmSys* mm = h_.mm();
    EXPECT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), c.code);
    if (c.code == exErrNone) {
      ASSERT_NE(loaded, nullptr);
      auto* got = static_cast<BeKey*>(loaded->root4.get());
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(Times(got), (std::vector<REAL>{0.0f, 0.5f}));
    }
  }
}

// LoadCurve widens 12-byte points to (t, v, dvdt, dvdt) in a new array of
// the same pool, the old one freed; any other array stays. BF_CURVE50 is
// set in every case.
TEST_F(BeKeyTest, LoadCurveWidensTwelveBytePoints) {
  const struct {
    INT16 elemSize;
    INT16 after;
  } cases[] = {{12, 16}, {16, 16}, {8, 8}};
  const mdCurvePt4x narrow[] = {{0.0f, 1.0f, 2.0f}, {1.0f, 3.0f, 4.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elemSize);
    BeKey* b = NewTrack(BeKeyCurveClass());
    b->hKeys->vtbl->Release(b->hKeys);
    b->hKeys = NewArray(uArrayClassDesc(), pool_, 4, c.elemSize, 2);
    for (INT32 i = 0; i < 2; ++i)
      std::memcpy(uArray::GetElemPtr(b->hKeys, i), &narrow[i], std::min<size_t>(12, c.elemSize));
    const INT32 blocks = BlocksOf(pool_);
    BeKey::LoadCurve(b);
    EXPECT_TRUE(b->BeGetFlag(BF_CURVE50));
    EXPECT_EQ(BlocksOf(pool_), blocks);
    ASSERT_EQ(b->hKeys->elemSize, c.after);
    EXPECT_EQ(b->hKeys->numElems, 2);
    if (c.elemSize == 12) {
      const std::vector<mdCurvePt> got = Points(b);
      EXPECT_EQ(got[0].dvdt, 2.0f);
      EXPECT_EQ(got[0].dv2dt, 2.0f);
      EXPECT_EQ(got[1].t, 1.0f);
      EXPECT_EQ(got[1].v, 3.0f);
      EXPECT_EQ(got[1].dv2dt, 4.0f);
    }
    b->vtbl->Release(b);
  }
}

}  // namespace
