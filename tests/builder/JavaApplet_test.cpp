// The Java applet export: the scene files are read here by a reader written
// from the scene format's tables (not the writer's code), the archive is
// listed by Python's zipfile and the page compared line by line; refused
// requests write nothing, and a failing archive tool fails the export.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/BuilderItemFixture.h"
#include "builder/JavaAppletTranslator.h"
#include "builder/QvbWriter.h"
#include "builder/blMaterial.h"
#include "core/files/fiFile.h"
#include "core/kernel/AuthoringAccess.h"
#include "core/objects/Object.h"
#include "core/prefs/BuilderPrefs.h"
#include "core/scene/behaviors/Behavior.h"
#include "core/texture/rnTexMap.h"
#include "frame/MeshUnitFixture.h"
#include "frame/auBeXform.h"
#include "frame/auClassOps.h"
#include "frame/auMaterial.h"
#include "platform/win/Registry.h"

namespace java_applet_test {

namespace fs = std::filesystem;
using mesh_fixture::Tri;
using mesh_fixture::Vert;

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the scene format as its tables give it: big-endian numbers,
// strings as a 16-bit even length and the padded bytes, records as a name
// and a 32-bit length counted from the length field to the record's end.
struct QvbReader {
  const std::vector<uint8_t>& b;
  size_t at = 0;
  bool bad = false;

  uint32_t Take(int n) {
    if (at + n > b.size()) {
      bad = true;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at++];
    return v;
  }
  uint32_t U8() { return Take(1); }
  uint32_t U16() { return Take(2); }
  uint32_t U32() { return Take(4); }
  float Real() {
    const uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  std::string Tag() {
    std::string t;
    for (int i = 0; i < 4; ++i) t += static_cast<char>(U8());
    return t;
  }
  // The string's bytes up to its first 0; *stored (when asked) the length
  // field as it stands.
  std::string String(uint32_t* stored = nullptr) {
    const uint32_t n = U16();
    if (stored) *stored = n;
    if (n % 2 || at + n > b.size()) {
      bad = true;
      return std::string();
    }
    std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    at += n;
    return s.substr(0, s.find('\0'));
  }
  // A record's header: its name; *end where the record ends.
  std::string Record(size_t* end) {
    const std::string name = String();
    const size_t lengthAt = at;
    *end = lengthAt + U32();
    if (*end > b.size()) bad = true;
    return name;
  }
};

// The auObject chunk.
struct ObjectChunk {
  uint32_t next, child;
  std::string name;
  uint32_t flags;
};
ObjectChunk ReadObject(QvbReader& r) {
  ObjectChunk o;
  o.next = r.U8();
  o.child = r.U8();
  o.name = r.String();
  o.flags = r.U32();
  return o;
}

// A packed vector list: its flag, minimum, maximum and words.
struct Packed {
  uint32_t reals = 0, flag = 0;
  std::vector<float> lo, hi;
  std::vector<uint32_t> words;
};
Packed ReadPacked(QvbReader& r) {
  Packed p;
  p.reals = r.U16();
  p.flag = r.U16();
  for (int k = 0; k < 3; ++k) p.lo.push_back(r.Real());
  if (p.flag == 1) return p;
  for (int k = 0; k < 3; ++k) p.hi.push_back(r.Real());
  for (uint32_t i = 0; i < p.reals / 3; ++i) p.words.push_back(r.U32());
  return p;
}

class JavaAppletTest : public mesh_fixture::MeshUnitTest {
 protected:
  void SetUp() override {
    MeshUnitTest::SetUp();
    platform::SetSettingsFolder((dir_ / "settings").c_str());
    // The script folder's class files: the applet's base classes, and a
    // Java folder whose classes no object uses.
    fs::create_directories(dir_ / "Scripts" / "JavaBase");
    fs::create_directories(dir_ / "Scripts" / "Java");
    std::ofstream(dir_ / "Scripts" / "JavaBase" / "CVRender.class") << "base";
    std::ofstream(dir_ / "Scripts" / "Java" / "Unused.class") << "unused";
    fs::create_directories(dir_ / "out");
    BuilderPrefs* prefs = Authoring().BuilderPrefsOf(host_);
    ASSERT_NE(prefs, nullptr);
    prefs->SetScriptPath("K:\\Scripts");
    root_ = NewUnit("auGroup");
    root_->Ops()->SetName(root_, "Root");
  }
  void TearDown() override {
    platform::SetSettingsFolder(nullptr);
    MeshUnitTest::TearDown();
  }
  auPoly* Mesh(const char* name, const std::vector<Vert>& verts, const std::vector<Tri>& tris) {
    auPoly* mesh = NewMesh(verts, tris, root_);
    mesh->Ops()->SetName(mesh, name);
    return mesh;
  }
  INT32 Export(const char* path, frObject* root, const char* cls = "auPoly") {
    ModelExporter* applet = CreateJavaAppletTranslator(host_);
    EXPECT_NE(applet, nullptr);
    if (path) applet->Ops()->SetFileName(applet, path);
    applet->Ops()->SetObjects(applet, root, 5, UnitClass(cls));
    applet->Ops()->SetCoordinateFlag(applet, 0);
    const INT32 result = applet->Ops()->Write(applet);
    EXPECT_EQ(applet->Ops()->Release(applet), 0u);
    return result;
  }
  void SetArchiver(const std::string& program) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Programs", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "jar.exe", 0, REG_SZ, reinterpret_cast<const uint8_t*>(program.c_str()),
                   static_cast<uint32_t>(program.size() + 1));
    RegCloseKey(key);
  }

  auObject* root_ = nullptr;
};

TEST_F(JavaAppletTest, SceneRecordsArchiveAndPage) {
  // Two children: x from 0 to 10 (packed 0 and 2047), and five letters
  // whose vertices all lie at one point.
  Mesh("Abcd", {{0, 0, 0}, {10, 0, 0}, {0, 4, 0}, {10, 4, 2}}, {{0, 1, 2}, {1, 3, 2}});
  Mesh("Abcde", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {{0, 1, 2}});
  ASSERT_EQ(Export("K:\\out\\scene.qvb", root_), 1);

  const std::vector<uint8_t> bytes = FileBytes(dir_ / "out" / "scene.qvb");
  QvbReader r{bytes};
  size_t rootEnd = 0;
  EXPECT_EQ(r.Record(&rootEnd), "Geometry");
  EXPECT_EQ(rootEnd, bytes.size());
  const ObjectChunk root = ReadObject(r);
  EXPECT_EQ(root.next, 0u);
  EXPECT_EQ(root.child, 1u);
  EXPECT_EQ(root.name, "Root");
  EXPECT_EQ(root.flags, root_->GetObjFlags());
  r.U32();                          // geometry flags
  EXPECT_EQ(r.U32() >> 24, 0xFFu);  // colour
  EXPECT_EQ(r.String(), "");        // no material
  EXPECT_EQ(r.Tag(), "MTRX");
  for (int k = 0; k < 12; ++k) EXPECT_EQ(r.Real(), k % 4 == 0 && k < 12 && k / 4 < 3 ? 1.0f : 0.0f);

  // The first child: its record, then the second right after it.
  size_t firstEnd = 0;
  EXPECT_EQ(r.Record(&firstEnd), "Poly");
  uint32_t stored = 0;
  EXPECT_EQ(r.U8(), 1u);  // a next sibling
  EXPECT_EQ(r.U8(), 0u);  // no child
  EXPECT_EQ(r.String(&stored), "Abcd");
  EXPECT_EQ(stored, 4u);
  r.U32();
  r.U32(), r.U32(), r.String(), r.Tag();
  for (int k = 0; k < 12; ++k) r.Real();
  r.U16();                 // polyFlags
  EXPECT_EQ(r.U16(), 0u);  // light map index 0
  EXPECT_EQ(r.Tag(), "VERT");
  const Packed verts = ReadPacked(r);
  EXPECT_EQ(verts.reals, 12u);
  EXPECT_EQ(verts.flag, 0u);
  EXPECT_EQ(verts.lo, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(verts.hi, (std::vector<float>{10, 4, 2}));
  ASSERT_EQ(verts.words.size(), 4u);
  EXPECT_EQ(verts.words[0], 0u);
  EXPECT_EQ(verts.words[1] & 0x7FF, 2047u);
  EXPECT_EQ(verts.words[2] >> 11 & 0x7FF, 2047u);
  EXPECT_EQ(verts.words[3], 2047u | 2047u << 11 | 1023u << 22);
  // The mesh is mapped: two reals per corner, six per triangle.
  EXPECT_EQ(r.Tag(), "STS ");
  EXPECT_EQ(ReadPacked(r).reals, 12u);
  EXPECT_EQ(r.Tag(), "PLYI");
  EXPECT_EQ(r.U16(), 6u);
  for (uint32_t want : {0u, 1u, 2u, 1u, 3u, 2u}) EXPECT_EQ(r.U16(), want);
  EXPECT_EQ(r.at, firstEnd);

  size_t secondEnd = 0;
  EXPECT_EQ(r.Record(&secondEnd), "Poly");
  EXPECT_EQ(r.U8(), 0u);
  EXPECT_EQ(r.U8(), 0u);
  EXPECT_EQ(r.String(&stored), "Abcde");
  EXPECT_EQ(stored, 6u);  // five letters and a zero
  EXPECT_EQ(bytes[r.at - 1], 0u);
  r.U32();
  r.U32(), r.U32(), r.String(), r.Tag();
  for (int k = 0; k < 12; ++k) r.Real();
  r.U16(), r.U16();
  EXPECT_EQ(r.Tag(), "VERT");
  const Packed point = ReadPacked(r);
  EXPECT_EQ(point.reals, 9u);
  EXPECT_EQ(point.flag, 1u);
  EXPECT_EQ(point.lo, (std::vector<float>{3, 3, 3}));
  EXPECT_EQ(r.Tag(), "STS ");
  EXPECT_EQ(ReadPacked(r).reals, 6u);
  EXPECT_EQ(r.Tag(), "PLYI");
  EXPECT_EQ(r.U16(), 3u);
  r.U16(), r.U16(), r.U16();
  EXPECT_EQ(r.at, secondEnd);
  EXPECT_EQ(secondEnd, rootEnd);
  EXPECT_FALSE(r.bad);

  // The archive holds the scene and the base classes; the unused class is
  // neither copied nor archived.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "CVRender.class"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "Unused.class"));
  const std::string command =
      "python3 -c \"import sys, zipfile; print(' '.join(sorted(n for n in "
      "zipfile.ZipFile(sys.argv[1]).namelist() if not n.startswith('META-INF'))))\" '" +
      (dir_ / "out" / "scene.jar").string() + "'";
  std::string listed;
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[256];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) listed.append(chunk, n);
    pclose(p);
  }
  EXPECT_EQ(listed, "CVRender.class scene.qvb\n");

  const std::vector<uint8_t> page = FileBytes(dir_ / "out" / "index.html");
  const std::string expected =
      "<HTML>\r\n\t<HEAD>\r\n\t\t<META NAME=\"GENERATOR\" Content=\"Kemra Java Engine\">\r\n\t</HEAD>\r\n"
      "\t<BODY>\r\n\t\t<P>&nbsp;</P>\r\n\t\t<!-- Insert HTML here -->\r\n\t\t<applet\r\n"
      "\t\t\tcode=CVRender.class\r\n\t\t\tname=CVRender\r\n\t\t\tarchive=scene.jar\r\n\t\t\twidth=0\r\n"
      "\t\t\theight=0 >\r\n\t\t\t<param name=load value=\"scene\">\r\n"
      "\t\t\t<param name=antialias value=\"false\">\r\n\t\t\t<param name=background value=\"0xFFFFFF\">\r\n"
      "\t\t</applet>\r\n\t</BODY>\r\n</HTML>\r\n";
  EXPECT_EQ(std::string(page.begin(), page.end()), expected);
}

TEST_F(JavaAppletTest, TransformKeysAsTimesAndThreePackedLists) {
  // Keys at 0 and 0.5: the second's time is 16383; it is moved by (1, 2, 3)
  // and scaled by 2, the first is the identity.
  auto* track = static_cast<auBeXform*>(NewUnit("auBeXform"));
  track->BeOps()->SetBehaviorName(track, "Walk", "Man");
  track->BeOps()->SetTimeBase(track, 4.0f);
  mdXformKey first{0.0f, fxIdentityMat4};
  mdXformKey second{0.5f, fxIdentityMat4};
  second.mat.mXX = second.mat.mYY = second.mat.mZZ = 2.0f;
  second.mat.mX = 1, second.mat.mY = 2, second.mat.mZ = 3;
  track->KeyOps()->AppendKey(track, &first);
  track->KeyOps()->AppendKey(track, &second);
  ASSERT_EQ(Export("K:\\out\\walk.qvb", track), 1);

  const std::vector<uint8_t> bytes = FileBytes(dir_ / "out" / "walk.qvb");
  QvbReader r{bytes};
  size_t end = 0;
  EXPECT_EQ(r.Record(&end), "BeXform");
  ReadObject(r);
  r.U32();                    // behaviour flags
  r.String(), r.String();     // its name and its geometry's
  EXPECT_EQ(r.Real(), 4.0f);  // duration
  EXPECT_EQ(r.U16(), 2u);
  EXPECT_EQ(r.U16(), 0u);
  EXPECT_EQ(r.U16(), 16383u);
  const Packed rotations = ReadPacked(r), positions = ReadPacked(r), scales = ReadPacked(r);
  EXPECT_EQ(rotations.reals, 6u);
  EXPECT_EQ(rotations.flag, 1u);
  EXPECT_EQ(rotations.lo, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(positions.flag, 0u);
  EXPECT_EQ(positions.hi, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(positions.words, (std::vector<uint32_t>{0u, 2047u | 2047u << 11 | 1023u << 22}));
  EXPECT_EQ(scales.lo, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(scales.hi, (std::vector<float>{2, 2, 2}));
  EXPECT_EQ(r.at, end);
  EXPECT_EQ(end, bytes.size());
}

TEST_F(JavaAppletTest, PackedListsOfNoVectorAndOfOnePoint) {
  const fs::path path = dir_ / "lists.bin";
  fiSys* files = host_->GetFiSys();
  fiFile* f = files->Ops()->OpenFile(files, "K:\\lists.bin", fiModeWrite, 0);
  ASSERT_NE(f, nullptr);
  {
    QvbWriter w(host_, f);
    EXPECT_TRUE(w.PackedVectors(nullptr, 0));
    const REAL near[6] = {1, 2, 3, 1.000001f, 2, 3};
    EXPECT_TRUE(w.PackedVectors(near, 2));
    std::vector<REAL> many(3 * 21846, 0.0f);
    EXPECT_FALSE(w.PackedVectors(many.data(), 21846));  // 65,538 reals
    QvbWriter::WriteBool(&w, TRUE);
    EXPECT_TRUE(w.out.ok());
  }
  f->vtbl->Release(f);
  const std::vector<uint8_t> bytes = FileBytes(path);
  QvbReader r{bytes};
  const Packed none = ReadPacked(r);
  EXPECT_EQ(none.reals, 0u);
  EXPECT_EQ(none.flag, 1u);
  EXPECT_EQ(none.lo, (std::vector<float>{0, 0, 0}));
  const Packed one = ReadPacked(r);
  EXPECT_EQ(one.reals, 6u);
  EXPECT_EQ(one.flag, 1u);
  EXPECT_EQ(one.lo, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(r.U16(), 1u);  // the boolean, in two bytes
  EXPECT_EQ(r.at, bytes.size());
}

TEST_F(JavaAppletTest, RefusedRequestsAndAFailingArchiverAnswerZero) {
  Mesh("Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  EXPECT_EQ(Export(nullptr, root_), 0);
  EXPECT_EQ(Export("K:\\out\\refused.qvb", nullptr), 0);
  EXPECT_EQ(Export("K:\\out\\refused.qvb", root_, "auMaterial"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "refused.qvb"));

  // The scene is written, but the archive tool fails: the export answers 0.
  SetArchiver("/bin/false");
  EXPECT_EQ(Export("K:\\out\\a&b<c>.qvb", root_), 0);
  EXPECT_TRUE(fs::exists(dir_ / "out" / "a&b<c>.qvb"));
  // The page names the title escaped for HTML.
  const std::vector<uint8_t> page = FileBytes(dir_ / "out" / "index.html");
  const std::string text(page.begin(), page.end());
  EXPECT_NE(text.find("\t\t\tarchive=a&amp;b&lt;c&gt;.jar\r\n"), std::string::npos);
  EXPECT_NE(text.find("value=\"a&amp;b&lt;c&gt;\">"), std::string::npos);
}

}  // namespace java_applet_test

namespace java_applet_items_test {

namespace fs = std::filesystem;
using java_applet_test::FileBytes;
using java_applet_test::QvbReader;
using java_applet_test::ReadObject;

// A project whose package holds the exported model and material items: each
// item with an object becomes a scene of its own, named after the item,
// with its textures beside it as JPEG files; an item whose name would leave
// the output folder is not written.
class JavaAppletItemsTest : public BuilderItemFixture {
 protected:
  void SetUp() override {
    BuilderItemFixture::SetUp();
    host_->Ops()->ReloadClasses(host_);
    host_->project = doc_;
    platform::SetSettingsFolder((dir_ / "settings").c_str());
    std::filesystem::create_directories(dir_ / "out");
  }
  void TearDown() override {
    platform::SetSettingsFolder(nullptr);
    host_->project = nullptr;
    BuilderItemFixture::TearDown();
  }
};

TEST_F(JavaAppletItemsTest, MaterialItemsBecomeScenesWithTheirTexturesAsJpeg) {
  std::ifstream in(
      std::filesystem::path(__FILE__).parent_path() / "../data/revuriz/project/media/picture.bmp",
      std::ios::binary);
  const std::string bmp{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(bmp.empty());
  Put("proj/tex1.bmp", bmp);
  Put("proj/tex2.bmp", bmp);
  std::vector<blMaterial*> items;
  for (const char* name : {"Brick", "..\\Escape"}) {
    auto* item = static_cast<blMaterial*>(NewBuilderItem(blMaterialClass(), PoolOf(doc_), name, package_));
    item->Ops()->SetFilename(item, "K:\\proj\\tex1.bmp");
    ASSERT_NE(item->BlOps()->Build(item), nullptr);
    items.push_back(item);
  }
  auto* unit = static_cast<auMaterial*>(items[0]->BlOps()->GetAuObject(items[0]));
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->MatOps()->GetNumMaps(unit), 2);

  spClassTable* classes = host_->GetSpClassTable();
  auto* group = static_cast<auClass*>(classes->Ops()->FindClassByName(classes, "auGroup"));
  auObject* root = auClassOps::NewUnit(group, nullptr, chunk_, nullptr);
  ASSERT_NE(root, nullptr);
  ModelExporter* applet = CreateJavaAppletTranslator(host_);
  applet->Ops()->SetFileName(applet, "K:\\out\\scene.qvb");
  applet->Ops()->SetObjects(applet, root, 5, classes->Ops()->FindClassByName(classes, "auPoly"));
  EXPECT_EQ(applet->Ops()->Write(applet), 1);
  applet->Ops()->Release(applet);

  EXPECT_TRUE(fs::exists(dir_ / "out" / "scene.qvb"));
  EXPECT_FALSE(fs::exists(dir_ / "Escape.qvb"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "..\\Escape.qvb"));
  const std::vector<uint8_t> bytes = FileBytes(dir_ / "out" / "Brick.qvb");
  QvbReader r{bytes};
  size_t end = 0;
  EXPECT_EQ(r.Record(&end), "Material");
  EXPECT_EQ(ReadObject(r).name, "Brick");
  EXPECT_EQ(r.U16(), 2u);
  for (const char* name : {"tex1.jpg", "tex2.jpg"}) {
    rnTexMap* map = unit->MatOps()->GetTexMap(unit, name[3] - '1');
    EXPECT_EQ(r.U16(), map->txWidth);
    EXPECT_EQ(r.U16(), map->txHeight);
    EXPECT_EQ(r.String(), name);
    EXPECT_TRUE(fs::exists(dir_ / "out" / name)) << name;
  }
  EXPECT_EQ(r.at, end);
  root->Ops()->HDispose(root);
}

}  // namespace java_applet_items_test
