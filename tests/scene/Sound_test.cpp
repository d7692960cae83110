// The sound object against recording doubles of the sound service's table
// (calls, arguments, scripted answers) and the real MIDI service: answers
// without data, the play record, completeness, loading across pool
// versions and the checks of loaded data, the builder object's volumes,
// the stream item, copying, and a song played through the MIDI output.
#include "core/sound/Sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/PoolTestKit.h"
#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClassIds.h"
#include "core/net/InetStream.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/midiSvc.h"
#include "platform/Clock.h"
#include "platform/win/MidiOut.h"
#include "sound/MidiTestKit.h"
#include "support/ByteStream.h"
#include "support/SoundWaveDouble.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// --- The authoring double ---------------------------------------------------------------

struct SoundAuthoringDouble {
  // What RootBuilder answers for whichever handle it is given. The tests put a plain object here;
  // null means that the sound has no builder.
  spHandle* builder = nullptr;
  REAL left = 1.0f, right = 1.0f;
  WaveData* packed = nullptr;  // what Compress answers
  BOOL useMP3 = FALSE;
  // Plays both sides of the save slot: SetSaveSound stores here and GetSaveSound reads it back. It
  // is a bare pointer that holds no reference, so a test that leaves a block here releases it by
  // hand.
  WaveData* saved = nullptr;
};
// One record for the whole process, because the table's functions capture nothing and have no
// other way to reach a test's script. It outlives each test, so the fixture resets it.
SoundAuthoringDouble& AuRec() {
  static SoundAuthoringDouble d;
  return d;
}
// Every entry ignores the handle it is passed, so a test scripts one set of answers and not one
// per object.
const SoundAuthoringAccess kSoundTestAuthoring = {
    .RootBuilder = [](spHandle*) { return AuRec().builder; },
    .BuilderVolumes = [](spHandle*, REAL* l, REAL* r) { *l = AuRec().left, *r = AuRec().right; },
    .Compress =
        [](spHandle*, WaveData*, BOOL useMP3) {
          AuRec().useMP3 = useMP3;
          return AuRec().packed;
        },
    .GetSaveSound = [](spHandle*) { return AuRec().saved; },
    .SetSaveSound = [](spHandle*, WaveData* d) { AuRec().saved = d; },
};

// --- Fixture -----------------------------------------------------------------------------------

class SoundTest : public ::testing::Test {
 protected:
  // The records are reset before the doubles go in. The service's own table is read before it is
  // replaced, since the double's table is built from it and the destructor has to put it back.
  SoundTest() : h_(false) {
    platform::SetFakeClock(10000);
    WaveRec() = SoundWaveDouble{};
    AuRec() = SoundAuthoringDouble{};
    wave_ = h_.host()->GetWave();
    realWave_ = wave_->Ops();
    wave_->vtbl = SoundWaveDoubleTable(realWave_);
    pool_ = h_.NewPool();
    SetSoundAuthoringAccess(&kSoundTestAuthoring);
    // Drains messages left by an earlier test, so that the song test sees only what its own song
    // sent.
    platform::TakeMidiOutMessages();
  }
  // The pool goes while the double's table is still in place, so sounds released with it do not
  // reach the real wave service. The host h_ is destroyed after this body, by then with its own
  // table back.
  ~SoundTest() override {
    SetSoundAuthoringAccess(nullptr);
    if (pool_) pool_->vtbl->Release(pool_);
    wave_->vtbl = realWave_;
    platform::ClearFakeClock();
  }

  // Sets the fields directly and so passes by the checks that Load makes; this is how a test gets
  // incomplete or missing data into a sound. The block's one reference goes over to the sound,
  // whose release then frees it.
  Sound* NewSound(INT32 type = sndTypeNone, void* data = nullptr, Pool* pool = nullptr) {
    auto* s = static_cast<Sound*>(NewObject(SoundClass(), pool ? pool : pool_));
    s->soundType = type;
    s->hSound = data;
    return s;
  }
  // A 'Wave' block of bytes bytes whose header announces dataSize bytes.
  WaveData* NewData(UINT32 bytes, INT32 dataSize, Pool* pool = nullptr, UINT32 tag = kSoundWaveTag) {
    Pool* p = pool ? pool : pool_;
    auto* d = static_cast<WaveData*>(p->vtbl->Alloc(p, bytes, tag));
    std::memset(d, 0, bytes);
    d->headerSize = 40;
    d->dataSize = dataSize;
    d->bytesPerSecond = 8000;
    return d;
  }
  // The smallest complete wave sound: 40 header bytes and 100 announced bytes fill the 140-byte
  // block exactly.
  Sound* WaveSound(Pool* pool = nullptr) { return NewSound(sndTypeWave, NewData(140, 100, pool), pool); }

  PoolHost h_;
  wave* wave_ = nullptr;
  const waveMethods* realWave_ = nullptr;
  Pool* pool_ = nullptr;
};

// --- Class -----------------------------------------------------------------------------------

TEST_F(SoundTest, TheRegisteredClassIsTheModules) {
  spClass* cls = h_.Find("Sound");
  ASSERT_EQ(cls, SoundClass());
  // The instance size and the slot count pin the binary layout. A field or method added to the
  // class fails here first.
  EXPECT_EQ(cls->instanceSize, 60u);
  EXPECT_EQ(cls->superClass.get(), ObjectClass());
  EXPECT_EQ(std::memcmp(cls->guid.get(), &CLSID_Sound, sizeof(GUID)), 0);
  EXPECT_EQ(CLSID_Sound.Data1, 0x2EF227B8u);
  EXPECT_EQ(spSlotList<SoundMethods>::kCount, 63u);
  EXPECT_STREQ(spSlotList<SoundMethods>::Infos()[62].name, "GetPhonemeData");
}

// --- Answers ---------------------------------------------------------------------------------

TEST_F(SoundTest, ANewSoundAndOneWithoutDataAnswerTheNeutralValues) {
  // Typed as a wave but with a null hSound, so each answer below has to come from the sound
  // itself. The empty call list at the end proves that the service was not asked.
  Sound* s = NewSound(sndTypeWave);
  EXPECT_EQ(s->leftVolume, 1.0f);
  EXPECT_EQ(s->rightVolume, 1.0f);
  const SoundMethods* ops = s->Ops();
  EXPECT_FALSE(ops->Done(s));
  EXPECT_EQ(ops->GetTime(s), 0.0f);
  EXPECT_EQ(ops->GetRate(s), 1.0f);
  EXPECT_FALSE(ops->Play(s, nullptr, TRUE));
  // Starting from 9 shows that GetVolume writes both zeros and does not merely leave its outputs
  // alone.
  REAL l = 9, r = 9;
  ops->GetVolume(s, &l, &r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  // Without data the volumes are still stored for later, while GetVolume goes on answering 0 for
  // both sides.
  ops->SetVolume(s, 0.5f, 0.25f);
  EXPECT_EQ(s->leftVolume, 0.5f);
  EXPECT_EQ(s->rightVolume, 0.25f);
  ops->GetVolume(s, &l, &r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  EXPECT_TRUE(WaveRec().calls.empty());
  s->vtbl->Release(s);
}

TEST_F(SoundTest, RelTimeOfAZeroDurationIsZeroAndVolumeFallsBackToTheStoredOnes) {
  Sound* s = WaveSound();
  // The duration is still zero here, so the relative time has to be 0 and not 3 / 0. With a
  // duration of 4 it becomes 3 / 4 = 0.75.
  WaveRec().time = 3.0f;
  EXPECT_EQ(s->Ops()->GetRelTime(s), 0.0f);
  WaveRec().duration = 4.0f;
  EXPECT_EQ(s->Ops()->GetRelTime(s), 0.75f);
  s->leftVolume = 0.25f;
  REAL l = 9, r = 9;
  s->Ops()->GetVolume(s, &l, &r);  // no voice: the stored volumes
  EXPECT_EQ(l, 0.25f);
  EXPECT_EQ(r, 1.0f);
  // From here on the double claims to have a voice, and its 0.75 and 0.5 win over the stored 0.25
  // and 1.0.
  WaveRec().volumeAnswer = TRUE;
  s->Ops()->GetVolume(s, &l, &r);
  EXPECT_EQ(l, 0.75f);
  EXPECT_EQ(r, 0.5f);
  s->vtbl->Release(s);
  EXPECT_EQ(WaveRec().calls.back(), "FreeSound");
}

// --- Playing -------------------------------------------------------------------------------------

TEST_F(SoundTest, PlayHandsTheServiceTheRecordBytes) {
  Sound* s = WaveSound();
  s->Ops()->SetVolume(s, 0.5f, 0.25f);
  Geometry* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  ASSERT_TRUE(s->Ops()->Play(s, g, TRUE));
  const WavePlayRec& rec = WaveRec().played;
  UINT32 words[12];
  // Compared as raw words and not by field, so that a moved or resized field in the play record
  // fails too.
  std::memcpy(words, &rec, sizeof words);
  const REAL half = 0.5f, quarter = 0.25f;
  // Word 0 is the sound data, word 4 the tracked object and word 5 the loop count, 0x7FFFFFFF when
  // Play is asked to loop and 0 when not. Words 8 and 9 are the left and right volume.
  UINT32 want[12] = {LowWord(s->hSound.get()), 0, 0, 0, LowWord(g), 0x7FFFFFFF, 0, 0, 0, 0, 0, 0};
  // The volumes go in as float bit patterns; a plain assignment to a UINT32 would turn 0.5 into 0.
  std::memcpy(&want[8], &half, 4);
  std::memcpy(&want[9], &quarter, 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], want[i]) << "word " << i;
  ASSERT_TRUE(s->Ops()->Play(s, g, FALSE));
  EXPECT_EQ(WaveRec().played.loops, 0);
  WaveRec().playAnswer = FALSE;
  EXPECT_FALSE(s->Ops()->Play(s, g, TRUE)) << "the service's answer is passed on";
  g->vtbl->Release(g);
  s->vtbl->Release(s);
}

// A record from a script: what its words name is kept only when it is what
// the record says; an unknown completion handle goes.
void SoundTestCompletion(UINT32, WaveData*) {}
TEST_F(SoundTest, PlayRecordWordsMustNameWhatTheySay) {
  Sound* s = WaveSound();
  // Serves twice: its data is a valid block to queue after, and the sound itself is an object of
  // the wrong class for the stream and geometry words.
  Sound* other = WaveSound();
  Geometry* g = static_cast<Geometry*>(NewObject(GeometryClass(), pool_));
  WaveData* queued = other->hSound.get() ? static_cast<WaveData*>(other->hSound.get()) : nullptr;
  void* plain = pool_->vtbl->Alloc(pool_, 64, FourCC("data"));
  const spCallbackHandle known = spCallbackRegistry::Register(&SoundTestCompletion);
  spClass* streamClass = InetStreamClass();
  auto* live = static_cast<InetStream*>(streamClass->vtbl->New(streamClass, pool_));
  ASSERT_NE(live, nullptr);
  // The pointers are untyped so that a case can put anything into any word. The stream has no keep
  // flag because only the live stream object is ever kept. Callback 0 means none and is not an
  // unknown handle, so its callbackData of 7 survives.
  struct Case {
    const char* what;
    void* stream;
    void* after;
    void* geom;
    spCallbackHandle callback;
    bool keepAfter, keepGeom, keepCallback;
  } cases[] = {
      {"all kept", live, queued, g, known, true, true, true},
      {"objects of other classes", other, other, other, 0, false, false, true},
      {"a plain block", plain, plain, plain, known + 1000, false, false, false},
      {"no block", reinterpret_cast<UINT8*>(plain) + 8, reinterpret_cast<UINT8*>(plain) + 4, plain,
       0xDEADBEEF, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavePlayRec rec{};
    rec.stream = static_cast<InetStream*>(c.stream);
    rec.after = static_cast<WaveData*>(c.after);
    rec.trackObj = static_cast<spHandle*>(c.geom);
    rec.callback = c.callback;
    rec.callbackData = 7;
    // A word that names the wrong thing is cleared, but the play itself still goes ahead and
    // succeeds.
    ASSERT_TRUE(s->Ops()->PlayEx(s, &rec));
    const WavePlayRec& seen = WaveRec().played;
    EXPECT_EQ(seen.stream.get(), c.stream == live ? c.stream : nullptr);
    EXPECT_EQ(seen.after.get(), c.keepAfter ? c.after : nullptr);
    EXPECT_EQ(seen.trackObj.get(), c.keepGeom ? c.geom : nullptr);
    EXPECT_EQ(seen.callback, c.keepCallback ? c.callback : 0u);
    // The callback data goes together with an unknown handle; it is not left behind alone.
    EXPECT_EQ(seen.callbackData, c.keepCallback ? 7u : 0u);
  }
  pool_->vtbl->ReleaseBlock(pool_, plain);
  live->vtbl->Release(live);
  g->vtbl->Release(g);
  other->vtbl->Release(other);
  s->vtbl->Release(s);
}

TEST_F(SoundTest, IncompleteDataIsRefusedUnlessStreamMarkedOrOpen) {
  // Data is complete when header and announced length fit the block: 40 + 100 = 140 plays and 139
  // does not. In the last row 0x7FFFFFFE + 40 exceeds a signed 32-bit value; a wrapped, negative
  // sum would look as if it fitted 40 bytes.
  struct Case {
    UINT32 bytes;
    INT32 dataSize;
    bool streamMark;
    BOOL plays;
  } cases[] = {
      // clang-format off
      // bytes  announced    stream mark  plays
      {140,     100,         false,       TRUE},
      {139,     100,         false,       FALSE},
      {139,     100,         true,        TRUE},
      {40,      0x7FFFFFFF,  false,       TRUE},   // open length
      {40,      0x7FFFFFFE,  false,       FALSE},  // header + length beyond 32 bits
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    pool_->flags = c.streamMark ? (pool_->flags | poolfStreamMark) : (pool_->flags & ~poolfStreamMark);
    Sound* s = NewSound(sndTypeWave, NewData(c.bytes, c.dataSize));
    // Releasing the previous case's sound also records a call, so the list is emptied just before
    // the Play that is counted.
    WaveRec().calls.clear();
    EXPECT_EQ(s->Ops()->Play(s, nullptr, FALSE), c.plays);
    EXPECT_EQ(WaveRec().calls.size(), c.plays ? 1u : 0u);
    s->vtbl->Release(s);
  }
  pool_->flags &= ~poolfStreamMark;
}

// --- Loading -------------------------------------------------------------------------------------

// The sound's Load as a pool load runs it: hSound a chain word naming bind
// position 0, which is the data block.
INT32 SoundLoadAs(Sound* s, void* data) {
  Pool* pool = PoolOf(s);
  uArray* binds = NewArray(uArrayClassDesc(), pool, 1, sizeof(PoolBindEntry), 0);
  PoolBindEntry e{0, data};
  binds->Ops()->AddElems(binds, &e, 1, nullptr);
  s->hSound = nullptr;  // the chain word: position 0, no next field
  // The fixup is the offset of the first field to bind, and -1 says there is none, which leaves
  // hSound null.
  const INT32 fixup = data ? static_cast<INT32>(offsetof(Sound, hSound)) : -1;
  const INT32 code = RaisedCode([&] { s->vtbl->Load(s, fixup, binds); });
  binds->vtbl->Release(binds);
  return code;
}

TEST_F(SoundTest, LoadAcrossPoolVersionsAndItsChecksOfData) {
  // The version decides two things. Version 221 and the unset version set the left volume to 1,
  // while from 222 on the stored 0 stays; the right volume is never touched. Missing wave data
  // still passes at 222 and raises 12 from 223 on. The 39-byte block is one byte short of a wave
  // header.
  struct Case {
    const char* what;
    UINT32 version;
    INT32 type;
    UINT32 bytes;  // 0: no data
    UINT32 tag;
    INT32 code;
    REAL left;  // after a load that succeeds, from 0 and 0.5
  } cases[] = {
      {"version 221", 221, sndTypeWave, 140, kSoundWaveTag, 0, 1.0f},
      {"version 224", 224, sndTypeWave, 140, kSoundWaveTag, 0, 0.0f},
      {"unset version", 0x01020304u, sndTypeWave, 140, kSoundWaveTag, 0, 1.0f},
      {"the service's blocks", 224, sndTypeWave, 140, kWaveDataTag, 0, 0.0f},
      {"no data at 222", 222, sndTypeWave, 0, 0, 0, 0.0f},
      {"no data at 223", 223, sndTypeWave, 0, 0, 12, 0.0f},
      {"short wave block", 224, sndTypeWave, 39, kSoundWaveTag, 12, 0.0f},
      {"other tag", 224, sndTypeWave, 140, FourCC("data"), 12, 0.0f},
      {"song not MidD", 224, sndTypeMidi, 140, kSoundWaveTag, 12, 0.0f},
      {"song", 224, sndTypeMidi, 140, kMidiSongTag, 0, 0.0f},
      {"kind 4", 224, 4, 0, 0, 12, 0.0f},
      {"CD", 224, sndTypeCD, 0, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pool* pool = h_.NewPool();
    pool->version = c.version;
    void* data = nullptr;
    if (c.bytes) {
      data = pool->vtbl->Alloc(pool, c.bytes, c.tag);
      std::memset(data, 0, c.bytes);
    }
    Sound* s = NewSound(c.type, nullptr, pool);
    s->leftVolume = 0.0f;
    s->rightVolume = 0.5f;
    EXPECT_EQ(SoundLoadAs(s, data), c.code);
    if (c.code == exErrNone) {
      EXPECT_EQ(s->hSound.get(), data);
      EXPECT_EQ(s->leftVolume, c.left);
      EXPECT_EQ(s->rightVolume, 0.5f);
      if (data && c.type == sndTypeWave) {
        // The block was zeroed before the load, so the 40 was written by Load itself.
        EXPECT_EQ(static_cast<WaveData*>(data)->headerSize, 40);
      }
    }
    // The block is detached and released by hand below, because a refused load may leave hSound in
    // either state. Left attached, it could be released twice.
    s->hSound = nullptr;
    s->soundType = sndTypeNone;
    s->vtbl->Release(s);
    if (data) pool->vtbl->ReleaseBlock(pool, data);
    pool->vtbl->Release(pool);
  }
}

// A saved wave sound loads back whole; the builder's volumes, clamped, are
// what is saved.
TEST_F(SoundTest, SavedSoundCarriesTheBuilderVolumesClamped) {
  spHandle* au = NewObject(ObjectClass(), pool_);
  AuRec().builder = au;
  // One value beyond each end of the range: 1.5 has to come back as 1 and -0.2 as 0.
  AuRec().left = 1.5f;
  AuRec().right = -0.2f;
  Sound* s = WaveSound();
  s->itsAuObj = au;
  std::vector<UINT8> image = SaveBytes(pool_);
  s->itsAuObj = nullptr;
  Pool* loaded = nullptr;
  ASSERT_EQ(h_.Load(image, true, &loaded), 0);
  Sound* back = nullptr;
  // Finds the sound by walking the loaded pool's heap. The tests run in this order for a reason:
  // only a live block of this pool that is flagged as an object may be cast to a handle and asked
  // for its class.
  for (mmBlockWalker walk(loaded->heap); mmBlockHeader* b = walk.Next();)
    if (b->refCount && b->pool.get() == loaded && (b->flags & mmfObject) &&
        static_cast<spHandle*>(BlockData(b))->IsA(SoundClass()))
      back = static_cast<Sound*>(BlockData(b));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->leftVolume, 1.0f);
  EXPECT_EQ(back->rightVolume, 0.0f);
  ASSERT_NE(back->hSound.get(), nullptr);
  EXPECT_EQ(static_cast<WaveData*>(back->hSound.get())->dataSize, 100);
  loaded->vtbl->Release(loaded);
  s->vtbl->Release(s);
  au->vtbl->Release(au);
}

// --- Marking and streaming -------------------------------------------------------------------

TEST_F(SoundTest, StreamMarkCompressesOnceAndKeepsOnlyTheHeader) {
  spHandle* au = NewObject(ObjectClass(), pool_);
  AuRec().builder = au;
  Sound* s = WaveSound();
  s->itsAuObj = au;
  WaveData* raw = static_cast<WaveData*>(s->hSound.get());
  // A complete compressed sound of 40 + 20 bytes. Its codec is what tells later marks that the
  // data is already compressed.
  AuRec().packed = NewData(60, 20);
  AuRec().packed->codec = wcGSM;
  MarkArgs args{mtMarkStream, FALSE};
  // Counted after the packed block exists, so the raw block going and the header block coming
  // leave the number unchanged.
  const INT32 before = BlocksOf(pool_);
  s->vtbl->Mark(s, &args);
  EXPECT_EQ(AuRec().saved, AuRec().packed);
  WaveData* header = static_cast<WaveData*>(s->hSound.get());
  ASSERT_NE(header, raw);
  EXPECT_EQ(BlockHeader(header)->size, 40u);
  EXPECT_EQ(BlockHeader(header)->tag, kSoundWaveTag);
  EXPECT_EQ(std::memcmp(header, AuRec().packed, 40), 0);
  EXPECT_EQ(BlocksOf(pool_), before) << "the raw data went, the header came";
  EXPECT_TRUE(AuRec().useMP3) << "the preference's default";
  // Compressed data is left alone by later marks.
  AuRec().packed = nullptr;
  s->vtbl->Mark(s, &args);
  EXPECT_EQ(s->hSound.get(), header);
  pool_->vtbl->ReleaseBlock(pool_, AuRec().saved);
  s->itsAuObj = nullptr;
  s->vtbl->Release(s);
  au->vtbl->Release(au);
}

TEST_F(SoundTest, StreamItemAndAFailedWrite) {
  spHandle* au = NewObject(ObjectClass(), pool_);
  Sound* s = NewSound(sndTypeWave);
  s->itsAuObj = au;
  // Four different bytes, so that the output shows the byte order: the id is written as 4, 3, 2,
  // 1.
  s->id = 0x01020304;
  WriteStreamArgs args{};
  args.size = 28;
  ByteStream out;
  args.file = &out;
  args.soundBits = 100;
  EXPECT_FALSE(s->Ops()->WriteStream(s, &args)) << "no saved sound";
  AuRec().saved = NewData(140, 100);
  EXPECT_FALSE(s->Ops()->WriteStream(s, &args)) << "no samples in the slice";
  WaveRec().samples = {1, 2, 3, 4, 5};
  ASSERT_TRUE(s->Ops()->WriteStream(s, &args));
  EXPECT_EQ(out.bytes, (std::vector<UINT8>{4, 3, 2, 1, 5, 0, 0, 0, 1, 2, 3, 4, 5}));
  // The item is a 4-byte id, a 4-byte length and 5 samples. Those 13 bytes add 104 bits to the 100
  // already counted.
  EXPECT_EQ(args.soundBits, 100 + 8 * 5 + 64);
  out.writeLimit = out.bytes.size() + 8 + 2;  // the head goes, the bytes do not
  EXPECT_EQ(RaisedCode([&] { s->Ops()->WriteStream(s, &args); }), exErrWriteFailed);
  // Streamed bytes reach only a wave sound's voice (wave_test): another
  // kind drops them.
  ReadStreamArgs in{};
  // A sound that drops the bytes still answers the full count, as if it had read them.
  in.count = 77;
  Sound* song = NewSound(sndTypeMidi);
  EXPECT_EQ(song->Ops()->ReadStream(song, &in), 77);
  EXPECT_EQ(song->Ops()->ReadStream(song, nullptr), 0);
  song->vtbl->Release(song);
  pool_->vtbl->ReleaseBlock(pool_, AuRec().saved);
  s->itsAuObj = nullptr;
  s->vtbl->Release(s);
  au->vtbl->Release(au);
}

// --- Copying -------------------------------------------------------------------------------------

TEST_F(SoundTest, CopyCopiesOrSharesTheDataOnce) {
  // With no options the copy shares the block and adds a reference; with spCOPYOWNED it gets its
  // own block in the target pool. Either way, releasing the copy leaves the original's data with
  // one reference.
  for (const UINT32 options : {0u, static_cast<UINT32>(spCOPYOWNED)}) {
    SCOPED_TRACE(options);
    Pool* target = h_.NewPool();
    Sound* s = WaveSound();
    void* data = s->hSound;
    auto* copy = static_cast<Sound*>(s->vtbl->CopyObject(s, target, options));
    ASSERT_NE(copy, nullptr);
    if (options & spCOPYOWNED) {
      EXPECT_NE(copy->hSound.get(), data);
      EXPECT_EQ(Refs(data), 1);
      EXPECT_EQ(BlocksOf(target), 2) << "the copy and its data";
      EXPECT_EQ(std::memcmp(copy->hSound.get(), data, 140), 0);
    } else {
      EXPECT_EQ(copy->hSound.get(), data);
      EXPECT_EQ(Refs(data), 2);
    }
    copy->vtbl->Release(copy);
    EXPECT_EQ(Refs(data), 1);
    s->vtbl->Release(s);
    target->vtbl->Release(target);
  }
}

// Without the sound service the data still goes with the sound.
TEST_F(SoundTest, DisposeWithoutTheServiceReleasesTheData) {
  const INT32 before = BlocksOf(pool_);
  Sound* s = WaveSound();
  h_.host()->SetService(spSvcWAVE, nullptr);
  s->vtbl->Release(s);
  // The service has to be back before the fixture's teardown, which expects the host as it was set
  // up.
  h_.host()->SetService(spSvcWAVE, wave_);
  EXPECT_EQ(BlocksOf(pool_), before);
}

// --- MIDI ------------------------------------------------------------------------------------------

TEST_F(SoundTest, ASongPlaysThroughTheMidiService) {
  Sound* s = NewSound(
      sndTypeMidi,
      NewSongBlock(pool_, MidiFile(0, 96, {WithEnd({0x00, 0x90, 0x3C, 0x40, 0x00, 0x90, 0x40, 0x40})})));
  ASSERT_TRUE(s->Ops()->Play(s, nullptr, FALSE));
  std::vector<UINT32> sent;
  // Both notes have a delta time of 0, so they are sent without the fake clock moving. Each
  // message packs the status into the low byte: 0x90, 0x3C, 0x40 becomes 0x403C90.
  for (const platform::MidiOutMessage& m : platform::TakeMidiOutMessages()) sent.push_back(m.message);
  EXPECT_EQ(sent, (std::vector<UINT32>{0x403C90, 0x404090}));
  EXPECT_EQ(s->Ops()->GetRate(s), 1.0f);
  // A song refuses to be repositioned, and none of these calls may end up at the wave service.
  EXPECT_FALSE(s->Ops()->SetTime(s, 1.0f));
  s->Ops()->Stop(s);
  EXPECT_TRUE(WaveRec().calls.empty());
  s->vtbl->Release(s);
}

}  // namespace
