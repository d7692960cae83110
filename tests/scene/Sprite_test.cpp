// mdSprite: the screen rectangle around the projected origin, drawing into
// the recording device (object information, line colour, the stored style
// that draws as a mask), picking into the world's ray-hit records, and the
// format-version rule of its load.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PolyTestKit.h"
#include "core/scene/world/World.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "support/ByteStream.h"
#include "support/RecordingRenderDevice.h"
#include "support/TestHost.h"
#include "support/TestMatrices.h"

namespace {

class SpriteTest : public PolyDeviceFixture {
 protected:
  void SetUp() override { SetUpWith({mdSpriteClass(), WorldClass()}); }

  mdSprite* NewSprite(INT32 mapW, INT32 mapH) {
    auto* s = static_cast<mdSprite*>(NewObject(mdSpriteClass(), pool_));
    if (mapW > 0) GiveMap(s, mapW, mapH);
    return s;
  }

  std::vector<INT32> Bounds(mdSprite* s, const fxMat4& vmat) {
    INT32 b[4] = {1, 2, 3, 4};
    s->Ops()->GetRenderBounds(s, rec_->device(), nullptr, &vmat, b);
    return {b[0], b[1], b[2], b[3]};
  }

  RenderArgs Args() {
    RenderArgs args{};
    args.size = sizeof(RenderArgs);
    args.renderH = rec_->device();
    args.viewMat = fxIdentityMat4;
    args.viewScale = 1;
    return args;
  }
};

const std::vector<INT32> kSpriteEmpty = {30000, 30000, -30000, -30000};

// The rectangle is the map's size, at least 60 x 60, centred on the
// projected origin (the device's view centre is (160, 120)); empty behind
// the hither plane and without a map; far-off positions saturate.
TEST_F(SpriteTest, RenderBounds) {
  struct {
    const char* what;
    INT32 w, h;
    fxMat4 at;
    std::vector<INT32> want;
  } const rows[] = {
      {"20 x 20 map", 20, 20, TestTranslation(0, 0, 0), {130, 90, 190, 150}},
      {"100 x 80 map", 100, 80, TestTranslation(0, 0, 0), {110, 80, 210, 160}},
      {"moved", 20, 20, TestTranslation(10, 5, 0), {140, 85, 200, 145}},
      {"behind the hither plane", 20, 20, TestTranslation(0, 0, -2000), kSpriteEmpty},
      {"no material", 0, 0, TestTranslation(0, 0, 0), kSpriteEmpty},
      {"far right", 20, 20, TestTranslation(1e30f, 0, 0), {INT32_MAX - 30, 90, INT32_MAX, 150}},
      {"far left", 20, 20, TestTranslation(-1e30f, 0, 0), {INT32_MIN, 90, INT32_MIN + 30, 150}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    mdSprite* s = NewSprite(row.w, row.h);
    EXPECT_EQ(Bounds(s, row.at), row.want);
    s->vtbl->Release(s);
  }
}

// Drawing sets the object information around the sprite (unless the
// caller locks it), draws the map at the view-space origin with the stored
// style (0x7F7F7F7F as a mask), and gives the line colour back.
TEST_F(SpriteTest, Display) {
  struct {
    SpriteStyle style;
    BOOL lock;
    INT32 drawn;
  } const rows[] = {
      {sdSPRITE_TRANS_MASK, FALSE, 2}, {kSpriteStyleUnset, FALSE, 1}, {sdSPRITE_RENDER_COPY, TRUE, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.style);
    mdSprite* s = NewSprite(20, 20);
    s->SetRenderStyle(row.style);
    s->objectId = 7;
    s->absMat = TestTranslation(1, 2, 3);
    RenderArgs args = Args();
    args.lockObjectId = row.lock;
    args.viewMat = TestTranslation(0, 0, 10);
    rec_->ClearLog();
    s->Ops()->Display(s, &args);
    const auto sprite = rec_->Texts("RenderSprite");
    ASSERT_EQ(sprite.size(), 1u);
    EXPECT_NE(sprite[0].find(", [1 2 13], " + std::to_string(row.drawn) + ")"), std::string::npos)
        << sprite[0];
    const std::vector<std::string> info =
        row.lock ? std::vector<std::string>{}
                 : std::vector<std::string>{"SetObjectInfo(7)", "SetObjectInfo(0)"};
    EXPECT_EQ(rec_->Texts("SetObjectInfo"), info);
    EXPECT_EQ(s->GetRenderStyle(), row.style);
    const ctColor line = rec_->LineColor();
    EXPECT_EQ(line.red, 255);
    EXPECT_EQ(line.alpha, 255);
    s->vtbl->Release(s);
  }
  // Invisible or without a map: nothing is drawn.
  for (bool invisible : {true, false}) {
    mdSprite* s = NewSprite(invisible ? 20 : 0, 20);
    if (invisible) s->SetFlag(mdOBJ_INVISIBLE);
    RenderArgs args = Args();
    rec_->ClearLog();
    s->Ops()->Display(s, &args);
    EXPECT_TRUE(rec_->Texts("RenderSprite").empty());
    EXPECT_TRUE(rec_->Texts("SetObjectInfo").empty());
    s->vtbl->Release(s);
  }
}

// A sprite in a world joins the hits of each active ray-hit record whose
// ray passes through its rectangle nearer than the fourth kept hit: before
// the first deeper hit, the later ones move down and the last drops out.
TEST_F(SpriteTest, PickingIntoRayHits) {
  struct {
    const char* what;
    REAL nearZ;  // the ray's near point is (0, 0, nearZ); the sprite at z 10
    REAL screen[2];
    bool noHitTest, inactive;
    std::vector<REAL> depths;
    INT32 spriteAt;  // -1: not among the hits
  } const rows[] = {
      {"between", -10, {160, 120}, false, false, {5, 20, 50, 60}, 1},
      {"nearest", 8, {160, 120}, false, false, {2, 5, 50, 60}, 0},
      {"last", -55, {160, 120}, false, false, {5, 50, 60, 65}, 3},
      {"deeper than the fourth", -100, {160, 120}, false, false, {5, 50, 60, 70}, -1},
      {"outside the rectangle", -10, {10, 10}, false, false, {5, 50, 60, 70}, -1},
      {"no hit test", -10, {160, 120}, true, false, {5, 50, 60, 70}, -1},
      {"inactive record", -10, {160, 120}, false, true, {5, 50, 60, 70}, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto* world = static_cast<World*>(NewObject(WorldClass(), pool_));
    auto* s = static_cast<mdSprite*>(NewChild("mdSprite", world));
    GiveMap(s, 20, 20);
    s->absMat = TestTranslation(0, 0, 10);
    if (row.noHitTest) s->SetGeomFlag(mdGEOM_N0_HIT_TEST);
    const REAL ray[8] = {0, 0, row.nearZ, 0, 0, 1000, row.screen[0], row.screen[1]};
    World::SetRayHit(world, ray, 0);
    auto* rec = static_cast<RayHit*>(uArray::GetElemPtr(world->hitHandle, 0));
    const REAL stored[4] = {5, 50, 60, 70};
    for (INT32 i = 0; i < 4; ++i) {
      rec->hitRecs[i].depth = stored[i];
      rec->hitRecs[i].index = 100 + i;
    }
    rec->active = !row.inactive;
    RenderArgs args = Args();
    s->Ops()->Display(s, &args);
    std::vector<REAL> depths;
    for (INT32 i = 0; i < 4; ++i) {
      depths.push_back(rec->hitRecs[i].depth);
      if (i == row.spriteAt) {
        EXPECT_EQ(rec->hitRecs[i].hitObj.get(), s);
        EXPECT_EQ(rec->hitRecs[i].part, OBJECT_PART);
        EXPECT_EQ(rec->hitRecs[i].index, 0);
        EXPECT_EQ(rec->hitRecs[i].hitPos[2], 10.0f);
      } else {
        EXPECT_NE(rec->hitRecs[i].hitObj.get(), s);
      }
    }
    EXPECT_EQ(depths, row.depths);
    world->vtbl->Release(world);
  }
}

// A sprite of a pool older than format version 224, or whose version was
// never set, is left out of picking; through a stored image of version 223
// as well.
TEST_F(SpriteTest, LoadVersionRule) {
  struct {
    UINT32 version;
    bool noHitTest;
  } const rows[] = {{221, true}, {223, true}, {224, false}, {0x01020304u, true}};
  const UINT32 kept = pool_->version;
  for (const auto& row : rows) {
    mdSprite* s = NewSprite(0, 0);
    pool_->version = row.version;
    EXPECT_EQ(RaisedCode([&] { s->vtbl->Load(s, -1, nullptr); }), exErrNone);
    EXPECT_EQ(s->GetGeomFlag(mdGEOM_N0_HIT_TEST) != 0, row.noHitTest) << row.version;
    s->vtbl->Release(s);
  }
  pool_->version = kept;

  mmSys* mm = host_->GetMmSys();
  Pool* pool = mm->vtbl->NewPool(mm);
  StrTableClassDesc()->vtbl->New(StrTableClassDesc(), pool);
  pool->root4 = static_cast<mdSprite*>(NewObject(mdSpriteClass(), pool));
  ByteStream out;
  ASSERT_EQ(RaisedCode([&] { pool->vtbl->WriteToStream(pool, &out, nullptr); }), exErrNone);
  pool->vtbl->Release(pool);
  for (UINT32 version : {223u, 224u}) {
    std::vector<UINT8> image = out.bytes;
    UINT32 was, sum;
    std::memcpy(&was, image.data(), 4);
    std::memcpy(&sum, image.data() + 8, 4);
    sum += version - was;  // the checksum adds the header's words
    std::memcpy(image.data(), &version, 4);
    std::memcpy(image.data() + 8, &sum, 4);
    ByteStream in(image);
    Pool* loaded = nullptr;
    ASSERT_EQ(RaisedCode([&] { loaded = mm->vtbl->LoadPool(mm, &in, nullptr, 0, nullptr); }), exErrNone);
    auto* got = static_cast<mdSprite*>(loaded->root4.get());
    ASSERT_TRUE(IsSprite(got));
    EXPECT_EQ(got->GetGeomFlag(mdGEOM_N0_HIT_TEST) != 0, version == 223u);
    loaded->vtbl->Release(loaded);
  }
}

}  // namespace
