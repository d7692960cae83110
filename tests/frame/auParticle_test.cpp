// The particle and sprite units: particles generated from the settings
// (equal settings, equal particles; the cone of start directions; the x-z
// plane; a cone without width; the cell size from the material's map;
// ascending start ages), a count read from a file that no system may hold,
// the step of an active system as a model update, and the sprite's render
// style messages and its picture loaded as its material.
#include "frame/auParticle.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "core/kernel/PtrList.h"
#include "core/scene/world/Particle.h"
#include "core/scene/world/mdSprite.h"
#include "core/texture/rnTexMap.h"
#include "frame/DigiFixture.h"
#include "frame/auRnView.h"
#include "frame/auSprite.h"

namespace {

namespace fs = std::filesystem;

class ParticleUnitTest : public DigiFixture {
 protected:
  auParticle* NewSystem(const mdParticleSetting* settings = nullptr, frObject* parent = nullptr) {
    auto* unit = NewUnit<auParticle>("auParticle", parent, "Sparks");
    if (unit && settings) unit->ParticleOps()->SetParticle(unit, settings);
    return unit;
  }
  static mdParticleSetting Defaults() {
    mdParticleSetting s;
    auParticle::DefaultSettings(&s);
    return s;
  }
  static uArray* Designed(auParticle* unit) { return unit->GetMdParticle()->relParticles; }
  // Each designed particle's velocity direction, normalised.
  static std::vector<std::array<REAL, 3>> Directions(auParticle* unit) {
    std::vector<std::array<REAL, 3>> out;
    uArray* a = Designed(unit);
    for (INT32 i = 0; i < a->GetNumElements(); ++i) {
      const ParticleRec* r = ParticleAt(a, i);
      const REAL n = std::sqrt(r->vel[0] * r->vel[0] + r->vel[1] * r->vel[1] + r->vel[2] * r->vel[2]);
      out.push_back({r->vel[0] / n, r->vel[1] / n, r->vel[2] / n});
    }
    return out;
  }
};

TEST_F(ParticleUnitTest, EqualSettingsGiveIdenticalParticles) {
  mdParticleSetting s = Defaults();
  s.posDistribution = {-10, 0, -5, 10, 4, 5};
  auParticle* a = NewSystem(&s);
  auParticle* b = NewSystem(&s);
  ASSERT_EQ(Designed(a)->GetNumElements(), 200);
  ASSERT_EQ(Designed(b)->GetNumElements(), 200);
  EXPECT_EQ(std::memcmp(ParticleAt(Designed(a), 0), ParticleAt(Designed(b), 0), 200 * sizeof(ParticleRec)),
            0);
  // The running particles start as a copy of the designed ones.
  EXPECT_EQ(std::memcmp(ParticleAt(Designed(a), 0), ParticleAt(a->GetMdParticle()->absParticles, 0),
                        200 * sizeof(ParticleRec)),
            0);
  // Ascending start ages, inside [0, life); positions inside the box.
  for (INT32 i = 0; i < 200; ++i) {
    const ParticleRec* r = ParticleAt(Designed(a), i);
    if (i > 0) EXPECT_LE(ParticleAt(Designed(a), i - 1)->life, r->life);
    EXPECT_GE(r->life, 0.0f);
    EXPECT_LT(r->life, 20.0f);
    EXPECT_TRUE(r->pos[0] >= -10 && r->pos[0] <= 10 && r->pos[1] >= 0 && r->pos[1] <= 4 && r->pos[2] >= -5 &&
                r->pos[2] <= 5);
  }
  Particle* engine = a->GetMdParticle();
  EXPECT_EQ(engine->life, 20.0f);
  EXPECT_EQ(engine->bounce, 0.9f);
  EXPECT_EQ(engine->gravity, -0.5f);
  EXPECT_EQ(engine->activeIndex, -1);
  EXPECT_FALSE(engine->active);
}

// The cone of start directions around +z: 180 degrees reaches every side,
// 30 keeps within 30 degrees of +z, 0 (or less) gives +z itself, and the x-z
// plane gives y = 0.
TEST_F(ParticleUnitTest, TheStartDirectionsFollowTheCone) {
  struct Case {
    REAL angle;
    BOOL oneDimension;
    REAL minZ;          // every normalised z at least this
    bool someBackward;  // some particle flies towards -z
  };
  const Case cases[] = {
      {180.0f, FALSE, -1.0f, true},
      {30.0f, FALSE, std::cos(30.0f * 3.14159265f / 180.0f) - 1e-5f, false},
      {0.0f, FALSE, 1.0f - 1e-6f, false},
      {-20.0f, FALSE, 1.0f - 1e-6f, false},
      {90.0f, TRUE, -1e-6f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    mdParticleSetting s = Defaults();
    s.angleDistribution = c.angle;
    s.angleOneDimension = c.oneDimension;
    auParticle* unit = NewSystem(&s);
    bool backward = false;
    for (const auto& d : Directions(unit)) {
      EXPECT_GE(d[2], c.minZ);
      backward |= d[2] < 0;
      if (c.oneDimension) EXPECT_EQ(d[1], 0.0f);
    }
    EXPECT_EQ(backward, c.someBackward);
  }
}

// The sprite cell is the material's first map divided by the cells across
// and down; a count of 0 gives -1. The engine keeps the counts less one.
TEST_F(ParticleUnitTest, TheCellSizeComesFromTheMaterialsMap) {
  auParticle* unit = NewSystem();
  auto* material = NewUnit<auMaterial>("auMaterial", nullptr, "Cells");
  material->MatOps()->CreateMap(material, 6, 5, 4);  // 64 x 32
  unit->GeoOps()->SetMaterial(unit, material);
  mdParticleSetting s = Defaults();
  s.subMaps[0] = 4;
  s.subMaps[1] = 2;
  unit->ParticleOps()->SetParticle(unit, &s);
  EXPECT_EQ(unit->GetMdParticle()->particleSize[0], 16);
  EXPECT_EQ(unit->GetMdParticle()->particleSize[1], 16);
  EXPECT_EQ(unit->GetMdParticle()->subMaps[0], 3);
  s.subMaps[0] = s.subMaps[1] = 0;
  unit->ParticleOps()->SetParticle(unit, &s);
  EXPECT_EQ(unit->GetMdParticle()->particleSize[0], -1);
  EXPECT_EQ(unit->GetMdParticle()->particleSize[1], -1);
  unit->GeoOps()->SetMaterial(unit, nullptr);
}

// The particles are never stored: read back, the settings make them again;
// a count past 1,000,000 (or below 0) in a file raises 12.
TEST_F(ParticleUnitTest, ReadMakesTheParticlesAgainAndRefusesImpossibleCounts) {
  mdParticleSetting s = Defaults();
  s.nParticles = 37;
  s.angleDistribution = 45.0f;
  auParticle* unit = NewSystem(&s);
  frObject* back = WriteAndRead(unit, "sparks.mdl");
  ASSERT_NE(back, nullptr);
  ASSERT_STREQ(back->GetClass()->className.get(), "auParticle");
  auto* read = static_cast<auParticle*>(back);
  EXPECT_EQ(read->itsSettings.nParticles, 37);
  ASSERT_EQ(Designed(read)->GetNumElements(), 37);
  EXPECT_EQ(
      std::memcmp(ParticleAt(Designed(read), 0), ParticleAt(Designed(unit), 0), 37 * sizeof(ParticleRec)), 0);

  std::ifstream in(dir_ / "sparks.mdl", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("nParticles");
  ASSERT_NE(at, std::string::npos);
  for (const char* count : {"1000001", "-1"}) {
    SCOPED_TRACE(count);
    std::string bad = text;
    const size_t value = bad.find("37", at);
    ASSERT_NE(value, std::string::npos);
    bad.replace(value, 2, count);
    std::ofstream(dir_ / "bad.mdl", std::ios::binary) << bad;
    frObject* refused = nullptr;
    EXPECT_EQ(ReadGeometryFile(host_, "K:\\bad.mdl", &refused), 12);
  }
}

// Under a world model an active system steps on the model's update; an
// inactive one does not.
TEST_F(ParticleUnitTest, AnActiveSystemStepsOnTheModelsUpdate) {
  DigiModel* model = NewModel();
  auGeometry* holder = NewUnit("auGeometry", model, "Holder");
  auParticle* unit = NewSystem(nullptr, holder);
  ASSERT_NE(model->updateHandlers.get(), nullptr);
  EXPECT_EQ(model->updateHandlers->Count(), 1);
  Particle* engine = unit->GetMdParticle();
  model->DigiOps()->Update(model);
  EXPECT_EQ(engine->time, 0.0f);
  unit->ParticleOps()->SetActive(unit, TRUE);
  model->DigiOps()->Update(model);
  EXPECT_GT(engine->time, 0.0f);
  // Unbound, it leaves the model's handlers.
  unit->Ops()->Unbind(unit);
  EXPECT_EQ(model->updateHandlers->Count(), 0);
}

class SpriteUnitTest : public DigiFixture {};

// Message 10 takes the styles a sprite can draw and keeps its style for the
// others.
TEST_F(SpriteUnitTest, RenderStyleMessagesMapOntoTheSpritesStyles) {
  auto* sprite = NewUnit<auSprite>("auSprite", nullptr);
  struct Case {
    INT32 style;
    UINT32 expected;
  };
  const Case cases[] = {
      {mdMAT_MASK_MAP, sdSPRITE_RENDER_MASK},    {mdMAT_UNUSED2, sdSPRITE_RENDER_MASK},
      {mdMAT_ORIENTSHADE, sdSPRITE_RENDER_COPY}, {mdMAT_MASK_PROJ, sdSPRITE_RENDER_MASK},
      {mdMAT_WIREFRAME, sdSPRITE_RENDER_COPY},   {mdMAT_MAX, sdSPRITE_RENDER_COPY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    INT32 style = c.style;
    sprite->Ops()->HandleMessage(sprite, auMsgSetRenderStyle, 0, -1, &style);
    EXPECT_EQ(sprite->GetMdSprite()->GetRenderStyle(), c.expected);
  }
  EXPECT_TRUE(sprite->GetObjFlags() & mdOBJ_SHOWVERTS);
}

// A picture file becomes the sprite's material, named after the file.
TEST_F(SpriteUnitTest, LoadTextureMakesThePictureTheSpritesMaterial) {
  fs::copy_file(fs::path(KEMRA_MESH_DATA) / "brick001.bmp", dir_ / "brick001.bmp");
  auto* sprite = NewUnit<auSprite>("auSprite", nullptr);
  sprite->SpriteOps()->LoadTexture(sprite, nullptr);
  EXPECT_EQ(sprite->GeoOps()->GetMaterial(sprite), nullptr);
  sprite->SpriteOps()->LoadTexture(sprite, "K:\\brick001.bmp");
  auMaterial* material = sprite->GeoOps()->GetMaterial(sprite);
  ASSERT_NE(material, nullptr);
  CHAR name[kIdentSize] = "", file[260] = "";
  material->Ops()->GetName(material, name);
  material->Ops()->GetFilename(material, file);
  EXPECT_STREQ(name, "brick001");
  EXPECT_STREQ(file, "K:\\brick001.bmp");
  rnTexMap* map = material->MatOps()->GetTexMap(material, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_GT(map->txWidth, 0);
  sprite->GeoOps()->SetMaterial(sprite, nullptr);
  made_.push_back(material);
}

// View > New Sprite: the picture chosen becomes a sprite under the view,
// one undo step; nothing is made when no picture is chosen.
TEST_F(SpriteUnitTest, UINewSpritePutsASpriteOfThePictureUnderTheView) {
  fs::copy_file(fs::path(KEMRA_MESH_DATA) / "brick001.bmp", dir_ / "brick001.bmp");
  auto* view = NewUnit<auRnView>("dgRnView", nullptr, "View");
  view->ViewOps()->UINewSprite(view);
  EXPECT_EQ(view->Ops()->GetDownObj(view), nullptr);
  static DigiAccess chooser = [] {
    DigiAccess a = GetDigiAccess();
    a.ChoosePictureFile = [](const CHAR* title, CHAR* path) -> BOOL {
      if (std::strcmp(title, "Choose a bitmap file") != 0) return FALSE;
      std::strcpy(path, "K:\\brick001.bmp");
      return TRUE;
    };
    return a;
  }();
  UseAccess(&chooser);
  view->ViewOps()->UINewSprite(view);
  frObject* sprite = view->Ops()->GetDownObj(view);
  ASSERT_NE(sprite, nullptr);
  EXPECT_STREQ(sprite->GetClass()->className.get(), "auSprite");
  EXPECT_NE(static_cast<auSprite*>(sprite)->GeoOps()->GetMaterial(static_cast<auSprite*>(sprite)), nullptr);
  history_->Undo();
  EXPECT_EQ(view->Ops()->GetDownObj(view), nullptr);
}

}  // namespace
