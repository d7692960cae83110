// Script and cue tracks with a whole host: a script class assembled from
// text derives from BeScript, declares a 16-byte key (time, a REAL, a
// string handle, a reference) and overrides InterpKeys to write into its
// geometry; it plays through the geometry's state. The reference fields of
// its keys are stamped on load, carried into another pool on copy and
// visited by enumeration; keys that do not fit the class are refused. A cue
// class's script FindCue is reached through its slot.
#include "core/scene/behaviors/BeScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel/exSys.h"
#include "core/kernel/mmSys.h"
#include "core/objects/StrTable.h"
#include "core/objects/spObjRefTable.h"
#include "core/objects/uArray.h"
#include "core/scene/behaviors/BeCompound.h"
#include "core/scene/behaviors/BeCue.h"
#include "core/scene/behaviors/BeState.h"
#include "core/scene/behaviors/BeXform.h"
#include "core/scene/geometry/Geometry.h"
#include "core/spHandleTestKit.h"
#include "support/ByteStream.h"
#include "support/ScriptTestClass.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// The test class's key record.
struct TestScriptKey {
  REAL t;
  REAL value;
  strHandle name;
  spObjRef ref;
};
static_assert(sizeof(TestScriptKey) == 16);

// InterpKeys writes the start key's time, the end key's time and the start
// key's value into the geometry's plane centre; a value of 0 aborts the
// script machine (error 17).
std::string TrackScriptText() {
  const UINT32 at = offsetof(Geometry, planeCenter);
  return ".class \"TestScriptTrack\"\n.super \"BeScript\"\n.size 72\n.methods 60\n.supermethods 60\n"
         ".slot 59 0\n.method interp args 5 locals 0\n"
         "interp:\n"
         "    LOAD 4\n    LDI\n    LOAD1\n    ADDK " +
         std::to_string(at) +
         "\n    STI\n"
         "    LOAD 5\n    IFNULL noend\n"
         "    LOAD 5\n    LDI\n    LOAD1\n    ADDK " +
         std::to_string(at + 4) +
         "\n    STI\n"
         "noend:\n"
         "    LOAD 4\n    ADDK 4\n    LDI\n    DUP\n    IFEQ raise\n"
         "    LOAD1\n    ADDK " +
         std::to_string(at + 8) +
         "\n    STI\n    RETURN\n"
         "raise:\n    ABORT\n";
}

const char* const kCueScript =
    ".class \"TestCueTrack\"\n.super \"BeCue\"\n.size 72\n.methods 59\n.supermethods 59\n"
    ".slot 57 0\n.method find args 1 locals 0 result 1\nfind:\n    PUSHB 7\n    RETURNI\n";

class BeScriptTest : public testing::Test {
 protected:
  BeScriptTest() {
    std::string error;
    cls_ = DefineScriptClass(pool(), TrackScriptText(), &error);
    EXPECT_NE(cls_, nullptr) << error;
    if (!cls_) return;
    // The key record's layout, as the compiler leaves it in the class's code.
    auto* code = static_cast<Bytecode*>(cls_->byteCode.get());
    auto* info = static_cast<spClassInfo*>(pool()->vtbl->Alloc(pool(), ClassInfoLength(2, 0), 0));
    *info = spClassInfo{2, 0, 0};
    info->HandleOffsets()[0] = StringEntry(offsetof(TestScriptKey, name));
    info->HandleOffsets()[1] = ObjRefEntry(offsetof(TestScriptKey, ref));
    code->extraInfo = info;
    RefTable(pool());
  }

  Pool* pool() const { return h_.pool(); }
  static spObjRefTable* RefTable(Pool* pool) {
    if (!ObjRefTableOfPool(pool)) {
      spClass* tables = spObjRefTableClassDesc();
      tables->vtbl->New(tables, pool);
    }
    return ObjRefTableOfPool(pool);
  }
  static std::string Text(Pool* pool, strHandle h) {
    CHAR buffer[64];
    return PoolStringText(pool, h, buffer, sizeof(buffer)) ? buffer : "(none)";
  }
  static std::string RefName(Pool* pool, spObjRef ref) {
    CHAR buffer[64] = {};
    spObjRefTable* t = ObjRefTableOfPool(pool);
    t->Ops()->GetRefName(t, ref, buffer, sizeof(buffer));
    return buffer;
  }

  // A track of the test class with 16-byte keys (time, value).
  BeScript* NewTrack(std::vector<TestScriptKey> keys) {
    auto* s = static_cast<BeScript*>(h_.New(cls_));
    s->keySize = sizeof(TestScriptKey);
    uArray* old = s->hKeys;
    s->hKeys = NewArray(uArrayClassDesc(), pool(), 4, sizeof(TestScriptKey), 0);
    if (old) old->vtbl->Release(old);
    if (!keys.empty())
      s->hKeys = s->hKeys->Ops()->AddElems(s->hKeys, keys.data(), static_cast<INT32>(keys.size()), nullptr);
    return s;
  }
  static TestScriptKey* Key(BeScript* s, INT32 i) {
    return static_cast<TestScriptKey*>(uArray::GetElemPtr(s->hKeys, i));
  }
  static INT32 Raised(const std::function<void()>& call) {
    INT32 code = 0;
    exTRY {
      call();
      exPopTry(FALSE);
    }
    exCATCH {
      code = exGetErrorCode();
      exPopTry(FALSE);
    }
    exEND
    return code;
  }

  ScriptMachineHost h_;
  spClass* cls_ = nullptr;
};

TEST(BeScriptClasses, SizesSlotsAndIdentifiers) {
  struct Row {
    spClass* cls;
    UINT32 size;
    UINT32 slots;
    GUID guid;
  } const rows[] = {
      {BeScriptClass(),
       72,
       60,
       {0x2EF227C9, 0x11AA, 0x11D2, {0xBA, 0x3A, 0x00, 0x60, 0x08, 0x1A, 0xED, 0xA8}}},
      {BeCueClass(), 72, 59, {0x28B02D80, 0x15A8, 0x11D3, {0x84, 0xE8, 0x93, 0x5D, 0x93, 0xB6, 0xF3, 0x34}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cls->className.get());
    EXPECT_EQ(r.cls->instanceSize, r.size);
    UINT32 slots = 0;
    ASSERT_TRUE(MethodTableSlots(r.cls->singleton.get()->get(), &slots));
    EXPECT_EQ(slots, r.slots);
    EXPECT_EQ(*r.cls->guid.get(), r.guid);
  }
}

// The track is a child of the transform track; attaching files it into the
// state, and each frame's pass hands its key pair to the script override.
TEST_F(BeScriptTest, TheScriptClassPlaysThroughTheState) {
  ASSERT_NE(cls_, nullptr);
  auto* x = static_cast<BeXform*>(h_.New(BeXformClass()));
  x->timeBase = 2.0f;
  mdXformKey pose{0.0f, fxIdentityMat4};
  x->hKeys = x->hKeys->Ops()->AddElems(x->hKeys, &pose, 1, nullptr);
  BeScript* s = NewTrack({{0.2f, 3.0f, 0, 0}, {0.8f, 5.0f, 0, 0}});
  s->Ops()->Attach(s, x);
  auto* g = static_cast<Geometry*>(h_.New(GeometryClass()));
  ASSERT_TRUE(Geometry::AttachBehavior(g, x, 100.0f, 0.0f, TRUE, nullptr));
  BeState* state = g->hBehaveState;
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->hScript.get(), s);
  EXPECT_FALSE(state->Ops()->SetAbsParm(state, 101.0f));  // relative time 0.5
  EXPECT_FLOAT_EQ(g->planeCenter[0], 0.2f);
  EXPECT_FLOAT_EQ(g->planeCenter[1], 0.8f);
  EXPECT_FLOAT_EQ(g->planeCenter[2], 3.0f);

  // A pair whose times differ from the keys' (as a compound's would): the
  // override sees the pair's times, the keys get theirs back.
  struct Row {
    REAL value;  // the start key's value; 0 makes the override raise
    INT32 raised;
  } const rows[] = {{4.0f, 0}, {0.0f, 17}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    for (REAL& v : g->planeCenter) v = 0.0f;
    Key(s, 0)->value = r.value;
    BeKeyPair pair{};
    pair.bvr1 = s;
    pair.key1 = Key(s, 0);
    pair.time1 = 0.25f;
    pair.bvr2 = s;
    pair.key2 = Key(s, 1);
    pair.time2 = 0.75f;
    EXPECT_EQ(Raised([&] { ApplyScriptKeyPair(state, &pair); }), r.raised);
    EXPECT_FLOAT_EQ(g->planeCenter[0], 0.25f);
    EXPECT_FLOAT_EQ(g->planeCenter[1], 0.75f);
    EXPECT_FLOAT_EQ(g->planeCenter[2], r.raised ? 0.0f : r.value);
    EXPECT_FLOAT_EQ(Key(s, 0)->t, 0.2f);
    EXPECT_FLOAT_EQ(Key(s, 1)->t, 0.8f);
  }
  g->Ops()->HDispose(g);
}

// A script track that only a compound starts: it is in no state's chain, so
// the per-frame pass over the script classes of the class table finds it
// through the compound and hands its pair, in the outer behaviour's time,
// to the override.
TEST_F(BeScriptTest, AScriptTrackInsideACompoundPlaysThroughTheClassWidePass) {
  ASSERT_NE(cls_, nullptr);
  StrTable* strings = StrTableOfPool(pool());
  strHandle ball = 0;
  strings->Ops()->Add(strings, "Ball", &ball);
  spObjRefTable* refs = RefTable(pool());

  // Inner: a 4-second transform behaviour of Ball carrying the script
  // track (keys at 0.25 and 0.75 of its time, that is 1 s and 3 s).
  auto* inner = static_cast<BeXform*>(h_.New(BeXformClass()));
  inner->timeBase = 4.0f;
  inner->geomTag = ball;
  BeScript* s = NewTrack({{0.25f, 3.0f, 0, 0}, {0.75f, 5.0f, 0, 0}});
  s->timeBase = 4.0f;  // a behaviour's tracks share its duration
  s->geomTag = ball;
  s->Ops()->Attach(s, inner);

  // Outer: an 8-second behaviour of Ball whose compound starts the inner
  // one at 2 s.
  auto* outer = static_cast<BeXform*>(h_.New(BeXformClass()));
  outer->timeBase = 8.0f;
  outer->geomTag = ball;
  mdXformKey pose{0.0f, fxIdentityMat4};
  outer->hKeys = outer->hKeys->Ops()->AddElems(outer->hKeys, &pose, 1, nullptr);
  auto* c = static_cast<BeCompound*>(h_.New(BeCompoundClass()));
  c->timeBase = 8.0f;
  const mdCompoundKey start{0.25f, refs->Ops()->NewHandleRef(refs, c, inner)};
  c->hKeys = c->hKeys->Ops()->AddElems(c->hKeys, &start, 1, nullptr);
  c->Ops()->Attach(c, outer);

  auto* g = static_cast<Geometry*>(h_.New(GeometryClass()));
  g->Ops()->SetName(g, "Ball");
  ASSERT_TRUE(Geometry::AttachBehavior(g, outer, 100.0f, 0.0f, TRUE, nullptr));
  BeState* state = g->hBehaveState;
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->hScript.get(), nullptr);
  ASSERT_EQ(state->hCompound.get(), c);

  // 4 s into the outer behaviour (2 s into the inner one): the keys at 3 s
  // and 5 s of the outer time, as fractions of its 8 seconds.
  EXPECT_FALSE(state->Ops()->SetAbsParm(state, 104.0f));
  EXPECT_FLOAT_EQ(g->planeCenter[0], 3.0f / 8.0f);
  EXPECT_FLOAT_EQ(g->planeCenter[1], 5.0f / 8.0f);
  EXPECT_FLOAT_EQ(g->planeCenter[2], 3.0f);
  EXPECT_FLOAT_EQ(Key(s, 0)->t, 0.25f);  // the keys keep their own times
  EXPECT_FLOAT_EQ(Key(s, 1)->t, 0.75f);
  g->Ops()->HDispose(g);
}

TEST_F(BeScriptTest, KeyReferencesAreStampedCopiedAndEnumerated) {
  ASSERT_NE(cls_, nullptr);
  StrTable* strings = StrTableOfPool(pool());
  strHandle name = 0;
  strings->Ops()->Add(strings, "alpha", &name);
  spObjRefTable* refs = RefTable(pool());
  const spObjRef ref = refs->Ops()->NewRefEx(refs, nullptr, "target", "Object", 0, "");
  BeScript* s = NewTrack({{0.0f, 1.0f, name & strIndexMask, ref}});

  // Load: the pool's id goes into the string handle, the reference stays.
  s->Ops()->LoadKeys(s, 0, 1);
  EXPECT_EQ(Key(s, 0)->name, (name & strIndexMask) | static_cast<UINT32>(pool()->poolId) << strPoolShift);
  EXPECT_EQ(Text(pool(), Key(s, 0)->name), "alpha");
  EXPECT_EQ(Key(s, 0)->ref, ref);

  // Copy into another pool: string and reference belong to it.
  mmSys* mm = h_.host()->GetMmSys();
  Pool* other = mm->vtbl->NewPool(mm);
  RefTable(other);
  auto* c = static_cast<BeScript*>(s->vtbl->CopyObject(s, other, 0));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->keySize, sizeof(TestScriptKey));
  ASSERT_EQ(c->hKeys->numElems, 1);
  EXPECT_EQ(Text(other, Key(c, 0)->name), "alpha");
  EXPECT_NE(Key(c, 0)->ref, 0u);
  EXPECT_EQ(RefName(other, Key(c, 0)->ref), "target");
  EXPECT_EQ(Key(s, 0)->ref, ref);  // the original keeps its own

  // Mode 2 visits the key's reference, mode 1 no key word (no pointers).
  for (INT32 mode : {1, 2}) {
    std::vector<UINT32> fields;
    EnumArgs args{};
    args.mode = mode;
    args.callback = [](spHandle*, EnumArgs* a) {
      reinterpret_cast<std::vector<UINT32>*>(static_cast<uintptr_t>(a->user[0]) |
                                             static_cast<uintptr_t>(a->user[1]) << 32)
          ->push_back(LowWord(a->field.get()));
      return TRUE;
    };
    args.object = s;
    const auto at = reinterpret_cast<uintptr_t>(&fields);
    args.user[0] = static_cast<UINT32>(at);
    args.user[1] = static_cast<UINT32>(at >> 32);
    EXPECT_TRUE(s->vtbl->Enum(s, &args));
    const bool visited = std::find(fields.begin(), fields.end(), LowWord(&Key(s, 0)->ref)) != fields.end();
    EXPECT_EQ(visited, mode == 2) << "mode " << mode;
  }
  c->vtbl->Release(c);
  other->vtbl->Release(other);
}

// Keys from a file with a keySize or layout that does not fit are refused
// before a word of them is touched.
TEST_F(BeScriptTest, KeysThatDoNotFitTheClassAreRefused) {
  ASSERT_NE(cls_, nullptr);
  struct Row {
    const char* what;
    UINT32 keySize;
    INT16 elemSize;
  } const rows[] = {
      {"element size differs", 16, 12},
      {"keySize below 4", 2, 2},
      {"keySize above 128", 132, 132},
      {"reference field beyond the key", 12, 12},  // the key's reference lies at 12
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BeScript* s = NewTrack({});
    s->keySize = r.keySize;
    uArray* old = s->hKeys;
    s->hKeys = NewArray(uArrayClassDesc(), pool(), 4, r.elemSize, 0);
    old->vtbl->Release(old);
    std::vector<UINT8> bytes(static_cast<size_t>(r.elemSize) * 2 + 16, 0);
    const bool named = r.elemSize > 8;  // a string handle's index where the key has one
    if (named) bytes[8] = 5;
    s->hKeys = s->hKeys->Ops()->AddElems(s->hKeys, bytes.data(), 2, nullptr);
    EXPECT_EQ(Raised([&] { s->Ops()->LoadKeys(s, 0, 2); }), exErrFileCorrupt);
    if (named) {
      EXPECT_EQ(static_cast<UINT8*>(uArray::GetElemPtr(s->hKeys, 0))[8], 5);  // not stamped
    }
    mmSys* mm = h_.host()->GetMmSys();
    Pool* other = mm->vtbl->NewPool(mm);
    EXPECT_EQ(Raised([&] { s->vtbl->CopyObject(s, other, 0); }), exErrFileCorrupt);
    EnumArgs args{};
    args.mode = 2;
    args.callback = [](spHandle*, EnumArgs*) { return TRUE; };
    args.object = s;
    EXPECT_FALSE(s->vtbl->Enum(s, &args));
    other->vtbl->Release(other);
    s->vtbl->Release(s);
  }
}

// The cue track: a script class's FindCue is reached through its slot; the
// engine class answers -1. Loaded keys lose their source word.
TEST_F(BeScriptTest, CueTracks) {
  std::string error;
  spClass* cueClass = DefineScriptClass(pool(), kCueScript, &error);
  ASSERT_NE(cueClass, nullptr) << error;
  auto* scripted = static_cast<BeCue*>(h_.New(cueClass));
  CHAR name[] = "intro";
  EXPECT_EQ(scripted->Ops()->FindCue(scripted, name), 7);
  auto* plain = static_cast<BeCue*>(h_.New(BeCueClass()));
  EXPECT_EQ(plain->Ops()->FindCue(plain, name), -1);
  EXPECT_EQ(plain->Ops()->GetKeySize(plain), 20);
  CHAR text[96];
  std::snprintf(text, sizeof(text), kBeCueFunctionFormat, 2, "x = 1;");
  EXPECT_STREQ(text, "void Cue2(Geometry *geom, INT32 index, pVOID data) { x = 1;};");

  mdCueKey key{0.5f, 0, 3, cuefEnableAuthor, {}};
  plain->hKeys = plain->hKeys->Ops()->AddElems(plain->hKeys, &key, 1, nullptr);
  const UINT32 word = 0x1234;  // a word from a file
  std::memcpy(static_cast<UINT8*>(uArray::GetElemPtr(plain->hKeys, 0)) + offsetof(mdCueKey, source), &word,
              4);
  plain->Ops()->LoadKeys(plain, 0, 1);
  const auto* loaded = static_cast<const mdCueKey*>(uArray::GetElemPtr(plain->hKeys, 0));
  EXPECT_EQ(loaded->source.get(), nullptr);
  EXPECT_EQ(loaded->methodIndex, 3);
  EXPECT_EQ(loaded->flags, static_cast<UINT32>(cuefEnableAuthor));
}

// A cue key's source word is an address of this process: the image holds 0
// there, while the track keeps its text.
TEST_F(BeScriptTest, CueKeySourceIsSavedAsZero) {
  auto* cue = static_cast<BeCue*>(h_.New(BeCueClass()));
  auto* text = static_cast<CHAR*>(pool()->vtbl->Alloc(pool(), 8, 0));
  std::memcpy(text, "x = 1;", 7);
  mdCueKey key{0.5f, 0, 3, cuefEnableAuthor, {}};
  key.source = text;
  cue->hKeys = cue->hKeys->Ops()->AddElems(cue->hKeys, &key, 1, nullptr);
  pool()->root4 = cue;
  ByteStream out;
  ASSERT_EQ(RaisedCode([&] { pool()->vtbl->WriteToStream(pool(), &out, nullptr); }), exErrNone);
  const UINT32 address = LowWord(text);
  for (size_t at = 0; at + 4 <= out.bytes.size(); at += 4) {
    UINT32 word;
    std::memcpy(&word, out.bytes.data() + at, 4);
    EXPECT_NE(word, address) << "the source address is written at byte " << at;
  }
  const auto* kept = static_cast<const mdCueKey*>(uArray::GetElemPtr(cue->hKeys, 0));
  EXPECT_EQ(kept->source.get(), text) << "the live key keeps its text";
  pool()->root4 = nullptr;
  cue->vtbl->Release(cue);
}

}  // namespace
