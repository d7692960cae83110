// The argument records of the sound, physics and behaviour slots: a script's
// play request, ray record, forces, codec record and key pair reach the
// operation only when the words it follows there are what it can follow (an
// object of the field's class, a buffer the script may use for the bytes
// the operation uses, a text); hostile words are refused, which stops the
// script with 17, and the records a script makes in earnest pass and work.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/Pool.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmScriptWrites.h"
#include "core/kernel/spClassTable.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spSlots.h"
#include "core/objects/uArray.h"
#include "core/physics/mdPhysSvc.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/geometry/Geometry.h"
#include "core/sound/CodecServices.h"
#include "core/sound/Sound.h"
#include "script/scMachine.h"
#include "support/ScriptCallAs.h"
#include "support/ScriptTestClass.h"
#include "support/SoundWaveDouble.h"
#include "support/TestHost.h"

namespace recordgate_test {

constexpr UINT32 kForged = 0x41414140u, kUnmapped = 0x7FFFF000u;

UINT32 Word(REAL r) {
  UINT32 w;
  std::memcpy(&w, &r, 4);
  return w;
}

// The slot of the operation called name in a method table.
const spSlotInfo* SlotInfo(const void* table, const char* name, UINT32* slot = nullptr) {
  UINT32 count = 0;
  const spSlotInfo* infos = MethodTableInfos(table, &count);
  for (UINT32 i = 0; i < count; ++i)
    if (infos[i].name && std::strcmp(infos[i].name, name) == 0) {
      if (slot) *slot = i;
      return &infos[i];
    }
  ADD_FAILURE() << "no slot " << name;
  return nullptr;
}

struct Host : ScriptMachineHost {
  spClass* Class(const char* name) { return classes()->Ops()->FindClassByName(classes(), name); }
  spHandle* Make(const char* name) {
    spHandle* o = New(Class(name));
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // A block as a script makes one (open to its stores), zeroed.
  UINT8* Block(UINT32 size) {
    auto* b = static_cast<UINT8*>(pool()->vtbl->Alloc(pool(), size, FourCC("Mem ")));
    std::memset(b, 0, size);
    blocks.push_back(b);
    return b;
  }
  // The native slot called as a running script calls it (the machine's path,
  // the argument gate first): scFailed is the refusal that stops the script
  // with 17.
  scStatus Call(void* target, const char* name, std::vector<UINT32> args, INT32* raised = nullptr) {
    UINT32 slot = 0;
    if (!SlotInfo(FromLowWord<const void>(*static_cast<const UINT32*>(target)), name, &slot)) return scFailed;
    const UINT32 argc = static_cast<UINT32>(args.size());
    args.push_back(0);
    scCallRecord result{};
    result.argCount = argc;
    const ScriptCallOutcome call = CallAsScript(host(), LowWord(target), args.data(), argc, &result, slot);
    if (raised)
      *raised = call.raised;
    else
      EXPECT_EQ(call.raised, exErrNone);
    return call.status;
  }
  // Whether the call ran: the machine's gate refuses (scFailed), a service
  // that proves its words itself raises 17.
  bool Passes(void* target, const char* name, std::vector<UINT32> args) {
    INT32 error = 0;
    const scStatus status = Call(target, name, std::move(args), &error);
    EXPECT_TRUE(error == exErrNone || error == exErrBadAddress) << error;
    return status != scFailed && error == exErrNone;
  }
  ~Host() {
    for (UINT8* b : blocks) pool()->vtbl->ReleaseBlock(pool(), b);
  }
  std::vector<UINT8*> blocks;
};

// --- Records of services --------------------------------------------------------------

// The context the machine hands record checks (its gate's check of a
// field's word): an allowed Enum callback's user check is given it, so one
// Enum call as a script makes it hands it over.
spGateContext g_gate{};
BOOL NoFields(spHandle*, EnumArgs*) { return FALSE; }
bool TakeGate(const void*, const spGateContext& gate) {
  g_gate = gate;
  return false;
}
spGateContext MachineGate(Host& h) {
  spAllowEnumCallback(NoFields, &TakeGate);
  spHandle* object = h.Make("Object");
  UINT8* block = h.Block(sizeof(EnumArgs) + 4);
  auto* args = reinterpret_cast<EnumArgs*>(block + (LowWord(block) & 7u ? 4 : 0));
  args->mode = 1;
  args->callback = NoFields;
  g_gate = {};
  EXPECT_EQ(h.Call(object, "Enum", {LowWord(args)}), scFailed);
  EXPECT_NE(g_gate.pass, nullptr);
  object->vtbl->Release(object);
  return g_gate;
}

// What the machine's gate asks of a script's record for the slot: the
// slot's plan names the record, which lies aligned where the script may
// write it and passes its own check.
bool RecordPasses(const spGateContext& gate, const void* table, const char* slot, UINT32 word) {
  const spSlotInfo* info = SlotInfo(table, slot);
  const spArgCheck* check = nullptr;
  for (UINT32 k = 0; info && info->plan && k < info->plan->count; ++k)
    if (info->plan->checks[k].kind == sakArgRecord) check = &info->plan->checks[k];
  if (!check) {
    ADD_FAILURE() << slot << " takes no argument record";
    return true;
  }
  if (word == 0 || ((check->flags & safAlign4) && (word & 3u))) return false;
  return spScriptMayAccess(word, check->bytes, !(check->flags & safReadOnly)) &&
         check->record(FromLowWord<const void>(word), gate);
}

// A ray along x from -5 to 5 through a geometry of radius 1 at the origin.
RayHitRec RayThroughOrigin() {
  RayHitRec rh{};
  const fxLine ray = {{-5, 0, 0}, {5, 0, 0}, {10, 0, 0}, {1, 0, 0}, 10, 200, 25};
  rh.ray = ray;
  return rh;
}

// The physics service proves the records a script hands it (the machine
// leaves a service's words to the service): the hit array handle, where
// given, a word the script may write holding none or an array of its own;
// the force vectors and the time scale none or numbers it may read. A
// refusal raises 17. RayHitPart reads nothing of its ray record.
TEST(SoundPhysicsRecordGate, PhysicsRecordsHoldOnlyWhatTheServiceFollows) {
  Host h;
  mdPhysSvc* svc = h.host()->GetPhysics();
  auto* g = static_cast<Geometry*>(static_cast<void*>(h.Make("Geometry")));
  g->flags = 0;
  g->absMat = fxIdentityMat4;
  g->absRadius = 1;
  uArray* hits = NewArray(uArrayClassDesc(), h.pool(), 4, sizeof(fxRayHit), 0);
  uArray* closed = NewArray(uArrayClassDesc(), h.pool(), 4, sizeof(fxRayHit), 1);
  mmSealBlock(closed);        // an engine array: its elements hold words native code trusts
  UINT32 nativeWord[3] = {};  // on the native stack, which no script may read
  UINT8* fake = h.Block(sizeof(mmBlockHeader) + 64);  // a made-up array after a copy of a real header
  std::memcpy(fake, BlockHeader(hits), sizeof(mmBlockHeader));
  std::memcpy(fake + sizeof(mmBlockHeader), hits, 64);
  UINT8* handle = h.Block(8);
  UINT8* ends = h.Block(24);
  const REAL from[3] = {-5, 0, 0}, to[3] = {5, 0, 0};
  std::memcpy(ends, from, 12);
  std::memcpy(ends + 12, to, 12);
  UINT8* record = h.Block(sizeof(RayHitRec));
  struct RayRow {
    const char* what;
    UINT32 hitArray;  // the handle's address
    UINT32 held;      // what the handle holds
    bool passes;
  };
  const RayRow rays[] = {
      {"no hit array", 0, 0, true},
      {"a handle holding none", LowWord(handle), 0, true},
      {"a handle holding an array of the script's", LowWord(handle), LowWord(hits), true},
      {"a forged handle", kForged, 0, false},
      {"a misaligned handle", LowWord(handle) + 2, 0, false},
      {"a handle on a geometry's method word", LowWord(g), 0, false},
      {"a handle holding a forged array", LowWord(handle), kForged, false},
      {"a handle holding a geometry", LowWord(handle), LowWord(g), false},
      {"a handle holding a made-up array", LowWord(handle),
       LowWord(fake) + static_cast<UINT32>(sizeof(mmBlockHeader)), false},
      {"a handle holding an array of closed elements", LowWord(handle), LowWord(closed), false},
  };
  uArray* after = nullptr;  // the script's array once the rays have put their hits in
  for (const RayRow& row : rays) {
    SCOPED_TRACE(row.what);
    RayHitRec rh = RayThroughOrigin();
    rh.hitArray = FromLowWord<ptr32<uArray>>(row.hitArray);
    std::memcpy(record, &rh, sizeof rh);
    std::memcpy(handle, &row.held, 4);
    EXPECT_EQ(h.Passes(svc, "RayHitTreeInt", {LowWord(g), LowWord(record), 0}), row.passes);
    EXPECT_EQ(
        h.Passes(svc, "RayHitTree", {LowWord(g), LowWord(ends), LowWord(ends) + 12, row.hitArray, 0, 0}),
        row.passes);
    if (row.held == LowWord(hits)) after = FromLowWord<uArray>(*reinterpret_cast<UINT32*>(handle));
  }
  // The records that pass work: each ray put its hit into the script's array.
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(after->numElems, 2);
  EXPECT_EQ(static_cast<fxRayHit*>(uArray::GetElemPtr(after, 0))->HObj.get(), g);

  UINT8* vector = h.Block(12);
  UINT8* time = h.Block(8);
  const UINT32 up = Word(1.0f);
  std::memcpy(vector + 4, &up, 4);
  auto* body = reinterpret_cast<mdPhysics*>(h.Block(sizeof(mdPhysics)));
  auto* mat = reinterpret_cast<fxMat4*>(h.Block(sizeof(fxMat4)));
  *mat = fxIdentityMat4;
  struct ForceRow {
    const char* what;
    INT32 field;  // the word of mdPhysicsParms set to word
    UINT32 word;
    bool passes;
  };
  const ForceRow forces[] = {
      {"no forces", 0, 0, true},
      {"a force of the script's", 0, LowWord(vector), true},
      {"a torque of the script's", 3, LowWord(vector), true},
      {"a time scale of the script's", 4, LowWord(time), true},
      {"a forged force", 0, kForged, false},
      {"an unmapped torque", 1, kUnmapped, false},
      {"a force on the native stack", 2, LowWord(nativeWord), false},
      {"a misaligned torque", 3, LowWord(vector) + 2, false},
      {"a forged time scale", 4, kForged, false},
      {"a time scale past the memory's end", 4, 0xFFFFFFFCu, false},
  };
  record = h.Block(sizeof(mdPhysicsParms));
  for (const ForceRow& row : forces) {
    SCOPED_TRACE(row.what);
    std::memset(record, 0, sizeof(mdPhysicsParms));
    std::memcpy(record + 4 * row.field, &row.word, 4);
    const UINT32 parms = LowWord(record);
    EXPECT_EQ(h.Passes(svc, "ComputeObj", {LowWord(g), parms}), row.passes);
    EXPECT_EQ(h.Passes(svc, "ApplyMatrix", {LowWord(g), LowWord(mat), parms}), row.passes);
    EXPECT_EQ(h.Passes(svc, "ApplyDeltaMatrix", {LowWord(g), LowWord(mat), parms}), row.passes);
    EXPECT_EQ(h.Passes(svc, "ApplyForces", {LowWord(body), parms, LowWord(mat)}), row.passes);
  }
  // The forces that pass work: the body's momentum takes the push.
  std::memset(record, 0, sizeof(mdPhysicsParms));
  std::memset(body, 0, sizeof(mdPhysics));
  body->mass = body->imass = 1;
  body->q[3] = 1;
  const UINT32 force = LowWord(vector);
  std::memcpy(record, &force, 4);
  EXPECT_TRUE(h.Passes(svc, "ApplyForces", {LowWord(body), LowWord(record), LowWord(mat)}));
  EXPECT_FLOAT_EQ(body->P[1], 1.0f);

  closed->vtbl->Release(closed);
  after->vtbl->Release(after);
  g->vtbl->Release(g);
}

// The codec services take no call from a script at all (their blocks carry
// no slot count). A record that reached them would hold no coder state
// (which only the engine makes, of a layout only its codec knows), no
// negative count, and buffers for what one operation may use.
TEST(SoundPhysicsRecordGate, CodecRecordsHoldNoStateAndBuffersForTheirCounts) {
  Host h;
  const spGateContext gate = MachineGate(h);
  codecSvc* adpcm = h.host()->GetADPCM();
  CodecRec engine{};
  ASSERT_EQ(adpcm->Ops()->Begin(adpcm, &engine), 0);
  UINT8* record = h.Block(sizeof(CodecRec));
  EXPECT_EQ(h.Call(adpcm, "Begin", {LowWord(record)}), scFailed);

  UINT8* source = h.Block(1024);
  UINT8* destination = h.Block(2048);
  UINT8* small = h.Block(64);
  UINT8 nativeBytes[16] = {};  // no script may read the native stack
  struct Row {
    const char* what;
    UINT32 source, destination;
    INT32 sourceLength, capacity;
    UINT32 state;
    bool passes;
  };
  const Row rows[] = {
      {"a zeroed record, as Begin takes one", 0, 0, 0, 0, 0, true},
      {"buffers for the counts", LowWord(source), LowWord(destination), 1024, 1024, 0, true},
      {"the state the engine made", 0, 0, 0, 0, LowWord(engine.state.get()), false},
      {"a forged state", 0, 0, 0, 0, kForged, false},
      {"a negative source length", LowWord(source), 0, -1, 0, 0, false},
      {"a negative room", 0, LowWord(destination), 0, -1, 0, false},
      {"a room past the destination", 0, LowWord(destination), 0, 0x7FFFFFFF, 0, false},
      {"a source on the native stack", LowWord(nativeBytes), 0, 16, 0, 0, false},
      {"a source whose block runs into unmapped memory", kUnmapped + 0xC00, 0, 0, 0, 0, false},
      {"a destination shorter than its room", 0, LowWord(small), 0, 64, 0, false},
      {"a forged source", kForged, 0, 0, 0, 0, false},
      {"the service's record as the destination", 0, LowWord(adpcm), 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CodecRec rec{};
    rec.source = FromLowWord<UINT8>(row.source);
    rec.destination = FromLowWord<UINT8>(row.destination);
    rec.sourceLength = row.sourceLength;
    rec.capacity = row.capacity;
    rec.state = FromLowWord<void>(row.state);
    rec.refill = 0xDEADBEEF;  // a handle the registry checks when it calls
    std::memcpy(record, &rec, sizeof rec);
    for (const char* slot : {"Begin", "End", "Encode", "Decode", "GetBlockSize", "GetEncodedSize",
                             "GetDecodedSize", "EncodeBlock8Mono", "EncodeBlock8Stereo", "EncodeBlock16Mono",
                             "EncodeBlock16Stereo", "DecodeBlock", "DecodeBlockStereo"})
      EXPECT_EQ(RecordPasses(gate, adpcm->vtbl.get(), slot, LowWord(record)), row.passes) << slot;
    EXPECT_EQ(RecordPasses(gate, h.host()->GetGSM()->vtbl.get(), "EncodeBlockParams", LowWord(record)),
              row.passes);
  }
  adpcm->Ops()->End(adpcm, &engine);
}

// A record that passes decodes: the ADPCM decoders keep no state, and one
// without both buffers (a zeroed record) decodes nothing instead of reading
// and writing at 0. The coders' state holds their native objects: closed
// to scripts.
TEST(SoundPhysicsRecordGate, CodecRecordsThatPassWork) {
  Host h;
  codecSvc* adpcm = h.host()->GetADPCM();
  UINT8* source = h.Block(1024);
  UINT8* destination = h.Block(2048);
  CodecRec rec{};
  rec.channels = 1;
  rec.bits = 16;
  adpcm->Ops()->DecodeBlock(adpcm, &rec);
  EXPECT_EQ(rec.produced, 0);
  rec.source = source;
  rec.destination = destination;
  rec.sourceLength = 132;
  rec.capacity = 1024;
  adpcm->Ops()->Decode(adpcm, &rec);
  EXPECT_EQ(rec.consumed, 132);
  EXPECT_EQ(rec.produced, 512);

  for (codecSvc* codec :
       {adpcm, static_cast<codecSvc*>(h.host()->GetGSM()), static_cast<codecSvc*>(h.host()->GetMP3())}) {
    CodecRec begun{};
    ASSERT_EQ(codec->Ops()->Begin(codec, &begun), 0);
    ASSERT_NE(begun.state.get(), nullptr);
    EXPECT_FALSE(spScriptMayAccess(begun.state.word(), 4, true));
    codec->Ops()->End(codec, &begun);
  }
}

// --- Records of engine objects, through the machine's call path -----------------------

// A script's play request may name a stream and a geometry only: PlayEx
// tested the track by the class its block header names, which a script can
// copy into a block of its own in front of a made-up geometry. The words
// PlayEx does not follow pass as they are.
TEST(SoundPhysicsRecordGate, PlayRequestNamesOnlyAStreamAndAGeometry) {
  Host h;
  wave* w = h.host()->GetWave();
  const waveMethods* real = w->Ops();
  w->vtbl = SoundWaveDoubleTable(real);
  WaveRec() = SoundWaveDouble{};
  auto* sound = static_cast<Sound*>(static_cast<void*>(h.Make("Sound")));
  auto* data = static_cast<WaveData*>(h.pool()->vtbl->Alloc(h.pool(), 140, kSoundWaveTag));
  std::memset(data, 0, 140);
  data->headerSize = kSoundHeaderSize;
  data->dataSize = 100;
  data->bytesPerSecond = 8000;
  sound->soundType = sndTypeWave;
  sound->hSound = data;
  spHandle* g = h.Make("Geometry");
  spHandle* stream = h.Make("InetStream");
  UINT8* fake = h.Block(sizeof(mmBlockHeader) + 96);
  std::memcpy(fake, BlockHeader(g), sizeof(mmBlockHeader));
  std::memcpy(fake + sizeof(mmBlockHeader), g, 96);
  const UINT32 madeUp = LowWord(fake) + sizeof(mmBlockHeader);
  UINT8* record = h.Block(sizeof(WavePlayRec));
  struct Row {
    const char* what;
    UINT32 sound, stream, after, track, callback;
    bool passes;
  };
  const Row rows[] = {
      {"nothing named", 0, 0, 0, 0, 0, true},
      {"a stream and a geometry", 0, LowWord(stream), 0, LowWord(g), 0, true},
      {"words PlayEx does not follow", kForged, 0, kForged, 0, 0xDEADBEEF, true},
      {"a forged stream", 0, kForged, 0, 0, 0, false},
      {"a geometry for the stream", 0, LowWord(g), 0, 0, 0, false},
      {"a forged track", 0, 0, 0, kForged, 0, false},
      {"an unmapped track", 0, 0, 0, kUnmapped, 0, false},
      {"a misaligned track", 0, 0, 0, LowWord(g) + 2, 0, false},
      {"the sound for the track", 0, 0, 0, LowWord(sound), 0, false},
      {"a made-up geometry in the script's block", 0, 0, 0, madeUp, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WavePlayRec rec{};
    rec.sound = FromLowWord<WaveData>(row.sound);
    rec.stream = FromLowWord<InetStream>(row.stream);
    rec.after = FromLowWord<WaveData>(row.after);
    rec.trackObj = FromLowWord<spHandle>(row.track);
    rec.callback = row.callback;
    std::memcpy(record, &rec, sizeof rec);
    const size_t plays = WaveRec().plays.size();
    EXPECT_EQ(h.Call(sound, "PlayEx", {LowWord(record)}) == scDone, row.passes);
    ASSERT_EQ(WaveRec().plays.size(), plays + (row.passes ? 1 : 0));
    if (!row.passes) continue;
    const WavePlayRec& played = WaveRec().played;
    EXPECT_EQ(played.sound.get(), data);
    EXPECT_EQ(played.stream.word(), row.stream);
    EXPECT_EQ(played.trackObj.word(), row.track);
    EXPECT_EQ(played.after.get(), nullptr);
    EXPECT_EQ(played.callback, 0u);
  }
  // The voices test a track again as they place it, where no gate runs: a
  // made-up geometry is none there either.
  EXPECT_TRUE(SoundIsObjectOf(h.host(), g, SoundGeometryClass(h.host())));
  EXPECT_FALSE(SoundIsObjectOf(h.host(), FromLowWord<void>(madeUp), SoundGeometryClass(h.host())));
  w->vtbl = real;
  stream->vtbl->Release(stream);
  g->vtbl->Release(g);
  sound->vtbl->Release(sound);
}

// Every key search writes through the pair, so 0 is refused. A plain track
// only writes it: its input words pass as they are. A search through
// compound tracks (a compound's, GetChildPair, a state's) looks the
// geometry name up: none or a text the script may read.
TEST(SoundPhysicsRecordGate, KeySearchesFollowTheGeometryNameOnlyThroughCompounds) {
  Host h;
  spHandle* names = h.Make("StrTable");  // the pool's string table, where GetChildPair looks the name up
  spHandle* key = h.Make("BeKey");
  spHandle* compound = h.Make("BeCompound");
  spHandle* state = h.Make("BeState");
  UINT8* pair = h.Block(sizeof(BeKeyPair));
  UINT8* name = h.Block(16);
  std::memcpy(name, "ball", 5);
  UINT8* noEnd = h.Block(16);
  std::memset(noEnd, 'x', 16);
  struct Call {
    const char* what;
    spHandle* target;
    const char* slot;
    bool followsName;
  };
  const Call calls[] = {
      {"BeKey.GetKeyPair", key, "GetKeyPair", false},
      {"BeCompound.GetKeyPair", compound, "GetKeyPair", true},
      {"BeCompound.GetChildPair", compound, "GetChildPair", true},
      {"BeState.GetKeyPair", state, "GetKeyPair", true},
  };
  struct Row {
    const char* what;
    bool pair;  // else 0 for the pair
    UINT32 name;
    bool passesPlain, passesFollowed;
  };
  const Row rows[] = {
      {"no pair", false, 0, false, false},
      {"no name", true, 0, true, true},
      {"a name", true, LowWord(name), true, true},
      {"a forged name", true, kForged, true, false},
      {"an unmapped name", true, kUnmapped, true, false},
      {"a name without an end", true, LowWord(noEnd), true, false},
  };
  for (const Call& call : calls) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(call.what) + ": " + row.what);
      BeKeyPair p{};
      p.geomName = FromLowWord<const CHAR>(row.name);
      p.index = 5;
      std::memcpy(pair, &p, sizeof p);
      const UINT32 pairWord = row.pair ? LowWord(pair) : 0;
      std::vector<UINT32> args;
      if (call.target == state)
        args = {pairWord};
      else if (std::strcmp(call.slot, "GetChildPair") == 0)
        args = {LowWord(key), Word(0.5f), 0, pairWord};
      else
        args = {Word(0.5f), pairWord};
      const bool passes = call.followsName ? row.passesFollowed : row.passesPlain;
      EXPECT_EQ(h.Call(call.target, call.slot, args) == scDone, passes);
      if (passes && call.target == key) {
        EXPECT_EQ(reinterpret_cast<BeKeyPair*>(pair)->index, -1);  // written
      }
    }
  }
  state->vtbl->Release(state);
  compound->vtbl->Release(compound);
  key->vtbl->Release(key);
  names->vtbl->Release(names);
}

}  // namespace recordgate_test
