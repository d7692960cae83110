// A material's lighting records (one per map) in a unit file: a mesh's
// material of two maps whose records differ in every part (factors, ramp,
// custom values, flags) is written to a .mdl, with its pictures referred to
// and embedded, and read back with both records as they were; a file
// without the records reads with none.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "core/kernel/auClass.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spClassTable.h"
#include "core/objects/PoolIterator.h"
#include "core/render/mdMaterialAttrs.h"
#include "core/scene/meshes/Material.h"
#include "core/text/trText.h"
#include "frame/HostInFolder.h"
#include "frame/UnitFileText.h"
#include "frame/auClassOps.h"
#include "frame/auGeometry.h"
#include "frame/auMaterial.h"
#include "frame/frObjectClass.h"

namespace material_attributes_test {

namespace fs = std::filesystem;

class MaterialAttributesTest : public testing::Test {
 protected:
  void SetUp() override {
    host_ = OpenHostInFolder("materialattrs-", &dir_);
    ASSERT_NE(host_, nullptr);
    host_->Ops()->LoadScriptTypes(host_, host_->pool);
    // A numbered sequence of two pictures: the material's two maps.
    for (const char* name : {"brick001.bmp", "brick002.bmp"})
      fs::copy_file(fs::path(KEMRA_MESH_DATA) / name, dir_ / name);
  }
  void TearDown() override {
    for (frObject* o : made_) o->Ops()->HDispose(o);
    CloseHostInFolder(host_, dir_);
  }

  spClass* Find(const CHAR* name) {
    spClassTable* classes = host_->GetSpClassTable();
    return classes->Ops()->FindClassByName(classes, name);
  }
  frObject* NewUnit(const CHAR* className) {
    auObject* unit =
        auClassOps::NewUnit(static_cast<auClass*>(Find(className)), nullptr, host_->pool, nullptr);
    if (unit) made_.push_back(unit);
    return unit;
  }
  auMaterial* MaterialOfTwoMaps() {
    auto* material = static_cast<auMaterial*>(NewUnit("auMaterial"));
    if (!material) return nullptr;
    material->Ops()->SetName(material, "Lit");
    material->Ops()->SetFilename(material, "K:\\brick001.bmp");
    uArray* names = nullptr;
    material->MatOps()->LoadTextureList(material, nullptr, &names, "K:\\brick001.bmp", FALSE);
    if (names) names->vtbl->Release(names);
    return material;
  }
  void SaveMeshWithLitMaterial(const CHAR* file, UINT32 flags);
  void Write(frObject* unit, const CHAR* name, UINT32 flags) {
    EXPECT_EQ(WriteTextFile(host_, std::string("K:\\") + name,
                            [&](trText* out) {
                              trStruct::WriteFileHeader(out, kGeometryFileKind, kGeometryFileVersion);
                              WriteArgs args{out, flags, 0x3F800000u};
                              unit->Ops()->WriteTagBegin(unit, &args);
                              unit->Ops()->Write(unit, &args);
                              unit->Ops()->WriteTagEnd(unit, &args);
                            }),
              0)
        << "write error";
  }
  // The error code raised while reading, 0 when none.
  INT32 Read(const CHAR* name, UINT32 flags) {
    frObject* read = nullptr;
    return ReadGeometryFile(host_, std::string("K:\\") + name, &read, flags);
  }
  // The material of the mesh read, or null; the units read are the
  // test's to dispose of.
  auMaterial* ReadMaterial() {
    PoolIterator walk(host_->pool, Find("auPoly"), 0);
    auto* mesh = static_cast<auGeometry*>(walk.Next());
    if (!mesh) return nullptr;
    made_.push_back(mesh);
    auMaterial* material = mesh->GeoOps()->GetMaterial(mesh);
    if (material) made_.push_back(material);
    return material;
  }

  BuilderHost* host_ = nullptr;
  fs::path dir_;
  std::vector<frObject*> made_;
};

// A record unlike the default and unlike record `seed` + 1 in every part.
mdMaterialAttrs Record(INT32 seed) {
  mdMaterialAttrs r{};
  r.ka = 0.25f + static_cast<REAL>(seed);
  r.kd = 0.5f + static_cast<REAL>(seed);
  r.ks = 0.125f - static_cast<REAL>(seed);
  r.roughness = 12.0f * static_cast<REAL>(seed + 1);
  for (INT32 i = 0; i < 256; ++i)
    r.ramp[i] = ctIndexColor{static_cast<UINT8>(255 - i), static_cast<UINT8>(i * 3 + seed),
                             static_cast<UINT8>(i ^ (0x55 + seed)), static_cast<UINT8>((i + seed) & 0xFF)};
  for (INT32 i = 0; i < 16; ++i) r.custom[i] = static_cast<REAL>(i * 10 + seed) - 0.5f;
  r.flags = seed == 0 ? maAutoUpdate : maAutoUpdate | maIsNotLight;
  return r;
}

const mdMaterialAttrs kRecords[2] = {Record(0), Record(1)};

// Saves a mesh whose material has two maps with kRecords as their records,
// as the tool saves a material, into K:\file; the units made go.
void MaterialAttributesTest::SaveMeshWithLitMaterial(const CHAR* file, UINT32 flags) {
  auMaterial* material = MaterialOfTwoMaps();
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 2);
  material->MatOps()->CreateAttributes(material, FALSE);
  ASSERT_EQ(material->MatOps()->GetNumAttrs(material), 2);
  Material* md = material->GetMdMaterial();
  for (INT32 n = 0; n < 2; ++n) md->Ops()->SetNthAttr(md, n, &kRecords[n]);
  auto* mesh = static_cast<auGeometry*>(NewUnit("auPoly"));
  ASSERT_NE(mesh, nullptr);
  mesh->Ops()->SetName(mesh, "Mesh");
  mesh->GeoOps()->SetMaterial(mesh, material);
  Write(mesh, file, flags);
  for (frObject* o : made_) o->Ops()->HDispose(o);
  made_.clear();
}

TEST_F(MaterialAttributesTest, RecordsOfTwoMapsReadBackAsWritten) {
  struct Case {
    const CHAR* file;
    UINT32 writeFlags;
    UINT32 readFlags;
  };
  for (const Case c : {Case{"refer.mdl", 0, 0}, Case{"embed.mdl", wfEmbedFiles, rfReadEmbeds}}) {
    SCOPED_TRACE(c.file);
    ASSERT_NO_FATAL_FAILURE(SaveMeshWithLitMaterial(c.file, c.writeFlags));
    ASSERT_EQ(Read(c.file, c.readFlags), 0);
    auMaterial* read = ReadMaterial();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->MatOps()->GetNumMaps(read), 2);
    ASSERT_EQ(read->MatOps()->GetNumAttrs(read), 2);
    Material* md = read->GetMdMaterial();
    for (INT32 n = 0; n < 2; ++n) {
      SCOPED_TRACE(n);
      mdMaterialAttrs got{};
      md->Ops()->GetNthAttr(md, n, &got);
      EXPECT_EQ(got.ka, kRecords[n].ka);
      EXPECT_EQ(got.kd, kRecords[n].kd);
      EXPECT_EQ(got.ks, kRecords[n].ks);
      EXPECT_EQ(got.roughness, kRecords[n].roughness);
      EXPECT_EQ(got.flags, kRecords[n].flags);
      EXPECT_EQ(std::memcmp(got.ramp, kRecords[n].ramp, sizeof got.ramp), 0);
      EXPECT_EQ(std::memcmp(got.custom, kRecords[n].custom, sizeof got.custom), 0);
    }
    for (frObject* o : made_) o->Ops()->HDispose(o);
    made_.clear();
  }
}

// A file whose material holds "attributes, 0" (as files without the
// records were written) reads with its maps and no records; the material
// then answers the default record.
TEST_F(MaterialAttributesTest, FileWithoutRecordsReadsWithDefaults) {
  ASSERT_NO_FATAL_FAILURE(SaveMeshWithLitMaterial("lit.mdl", 0));
  std::string text;
  {
    std::ifstream in(dir_ / "lit.mdl", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  // The records' list, from its brace to the matching one.
  const size_t at = text.find("attributes, {");
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find('{', at);
  for (INT32 depth = 0; end < text.size(); ++end) {
    if (text[end] == '{') ++depth;
    if (text[end] == '}' && --depth == 0) break;
  }
  ASSERT_LT(end, text.size());
  text.replace(at, end + 1 - at, "attributes, 0");
  std::ofstream(dir_ / "old.mdl", std::ios::binary) << text;

  ASSERT_EQ(Read("old.mdl", 0), 0);
  auMaterial* read = ReadMaterial();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->MatOps()->GetNumMaps(read), 2);
  EXPECT_EQ(read->MatOps()->GetNumAttrs(read), 0);
  Material* md = read->GetMdMaterial();
  mdMaterialAttrs got{};
  md->Ops()->GetNthAttr(md, 1, &got);
  EXPECT_EQ(std::memcmp(&got, &kDefaultMaterialAttrs, sizeof got), 0);
}

}  // namespace material_attributes_test
