// The content road of an imported model: ezdxf's polyface sphere
// (tests/data/mesh/sphere.txt, its vertex and face lists) is fed into a new
// poly unit as the DXF reader feeds it and finished by message 15, given
// the cubic mapping by the model window's mapping message and, through the
// Materials window's Add File and a drop on the mesh, a material of
// brick001.bmp. The world is saved as a ".mdl" unit file twice, the
// material referring to its picture and then with the picture embedded,
// and each file is read back into a pool of its own with the material's map
// and the mesh's texture coordinates. Built into content it plays in
// kemra-play, whose first frame shows the brick wall on the sphere as the
// tool's RenderModel of the read model draws it, but for the player's
// loading bar and the 15-bit colours of the palette map the content
// carries; Mesa, drawing the read sphere's triangles with the map, shows
// the tool's frame but where the two round an edge or a texel's bounds a
// pixel apart. The frames are saved for a person (SaveTestPicture:
// $KEMRA_PNG_DIR or the tests' temporary folder).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/objects/PoolIterator.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Material.h"
#include "core/scene/meshes/Poly.h"
#include "core/texture/rnTexMap.h"
#include "frame/ContentRoad.h"
#include "frame/auMaterial.h"
#include "frame/auPoly.h"
#include "frame/auPolyImport.h"
#include "support/DxfMeshList.h"
#include "support/MesaReference.h"

namespace import_content_road_test {

using namespace content_road;

// The messages the model window sends the mesh: its texture mapping and
// the material dropped on it.
constexpr INT32 kMsgMapping = 8, kMsgMaterial = 9;

// The picture: a 32 x 32 brick wall, ImageMagick's (make_pictures.sh), its
// bricks and mortar in these colours.
const ctColor kBrick{0xa0, 0x40, 0x2a, 255};
const ctColor kMortar{0xb8, 0xb4, 0xa8, 255};

// How often the picture repeats across and down each face of the cubic
// mapping.
constexpr REAL kRepeats = 2.0f;

// A colour cut to the 5 bits a channel a 15-bit palette colour keeps, and a
// frame so cut.
std::array<UINT8, 3> Cut(const ctColor& c) {
  return {static_cast<UINT8>(c.red & 0xF8), static_cast<UINT8>(c.green & 0xF8),
          static_cast<UINT8>(c.blue & 0xF8)};
}
Rgb FifteenBit(const Rgb& rgb) {
  Rgb out = rgb;
  for (UINT8& c : out) c &= 0xF8;
  return out;
}

// The colours of a frame.
std::set<std::array<UINT8, 3>> Colours(const Rgb& rgb) {
  std::set<std::array<UINT8, 3>> out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
  return out;
}

// The pixels outside the loading bar whose colour b shows neither there nor
// at any of the eight pixels about it: two rasterisers that round a
// triangle's edges or a texel's bounds apart by up to a pixel differ only
// where a colour changes.
INT32 PixelsUnlikeAround(const Rgb& a, const Rgb& b) {
  INT32 unlike = 0;
  for (INT32 y = 0; y < kHeight; ++y)
    for (INT32 x = 0; x < kWidth; ++x) {
      if (x < kBarRight && y >= kBarTop) continue;
      bool found = false;
      for (INT32 dy = -1; dy <= 1 && !found; ++dy)
        for (INT32 dx = -1; dx <= 1 && !found; ++dx) {
          const INT32 u = x + dx, v = y + dy;
          if (u >= 0 && u < kWidth && v >= 0 && v < kHeight)
            found = std::memcmp(PixelAt(a, x, y), PixelAt(b, u, v), 3) == 0;
        }
      unlike += !found;
    }
  return unlike;
}

// A file's bytes, and how often a text occurs in them.
std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
INT32 Occurrences(const std::string& text, const std::string& what) {
  INT32 n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ImportContentRoadTest : public ContentRoadTest {
 protected:
  // The sphere imported under the model as the DXF reader imports it.
  auPoly* ImportSphere(auModel* model) {
    auto* sphere = NewUnit<auPoly>("auPoly", model, "Sphere", "Poly");
    const dxf_mesh_list::MeshList list =
        dxf_mesh_list::ReadMeshList(std::string(KEMRA_MESH_DATA) + "/sphere.txt");
    EXPECT_EQ(list.faces.size(), 96u);
    dxf_mesh_list::ImportMeshList(sphere, list);
    return sphere;
  }

  // The picture added as the Materials window's Add File adds it (a
  // folder, then the file names, each ending in a zero character): a new
  // material of the host's pool named after the file.
  auMaterial* AddPicture(const char* folder, const char* file) {
    std::string list = std::string(folder) + '\0' + file + '\0' + '\0';
    auMaterial::AddFiles(pool_, nullptr, 0, list.data());
    PoolIterator walk(pool_, auMaterialClass(), 0);
    while (spHandle* unit = walk.Next()) {
      auto* material = static_cast<auMaterial*>(unit);
      CHAR name[kIdentSize] = "";
      material->Ops()->GetName(material, name);
      if (std::string(name) + ".bmp" == file) return material;
    }
    return nullptr;
  }

  // The mesh's texture coordinates, three pairs a triangle.
  static std::vector<REAL> Interps(Poly* poly) {
    std::vector<REAL> out;
    for (INT32 i = 0; i < Count(poly->hInterps); ++i) {
      const auto* st = static_cast<const REAL*>(uArray::GetElemPtr(poly->hInterps, i));
      out.push_back(st[0]);
      out.push_back(st[1]);
    }
    return out;
  }

  // A map's pixels, row by row.
  static std::vector<UINT8> Pixels(rnTexMap* map) {
    if (!map) return {};
    const UINT8* p = map->Data();
    return std::vector<UINT8>(p, p + static_cast<size_t>(map->txRowBytes) * map->txHeight);
  }

  // The mesh drawn by Mesa as the camera sees it: each triangle's world
  // corners projected onto the screen plane (the eye kViewDistance before
  // it, the window's centre on the axis, y up), textured with the map at the
  // nearest texel, repeating, affinely across the screen as the mapped
  // style draws, nearer triangles in front, on the content's black.
  Rgb DrawInMesa(auPoly* mesh, rnTexMap* map) {
    std::string why;
    std::unique_ptr<MesaReference> mesa = MesaReference::Open(kWidth, kHeight, &why);
    EXPECT_TRUE(mesa) << why;
    if (!mesa || !map || map->txDepth != 32) return {};
    MesaTexture texture;
    texture.width = map->txWidth;
    texture.height = map->txHeight;
    for (INT32 y = 0; y < map->txHeight; ++y) {
      const auto* row = reinterpret_cast<const UINT32*>(map->Data() + y * map->txRowBytes);
      texture.texels.insert(texture.texels.end(), row, row + map->txWidth);
    }
    std::vector<MesaTexTriangle> triangles;
    for (INT32 t = 0; t < mesh->PolyOps()->GetNumPolys(mesh); ++t) {
      polyInfo info{};
      info.index = t;
      mesh->PolyOps()->GetPolyInfo(mesh, &info);
      MesaTexTriangle triangle{};
      for (INT32 k = 0; k < 3; ++k) {
        vertInfo v{info.vertInd[k], {}, {}};
        mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
        const REAL depth = v.point[2] - kCameraZ, scale = kViewDistance / depth;
        triangle.v[k] = {kWidth / 2 + v.point[0] * scale,
                         kHeight / 2 - v.point[1] * scale,
                         depth,
                         1.0f,
                         info.interps[k][0],
                         info.interps[k][1],
                         0,
                         0};
      }
      triangles.push_back(triangle);
    }
    mesa->SetDepthRange(0.0f, kYon);
    mesa->Clear(0xFF000000u, kYon);
    mesa->DrawTexturedTriangles(triangles, texture, nullptr, MesaTexState{});
    mesa->Finish();
    Rgb rgb;
    for (UINT32 p : mesa->ReadColor())
      for (INT32 shift : {16, 8, 0}) rgb.push_back(static_cast<UINT8>(p >> shift));
    return rgb;
  }

  // The world read from path into the pool (not the host's, where the
  // material of the picture's name would take the read one's place), its
  // camera and its sphere with their material.
  struct ReadWorld {
    auModel* model = nullptr;
    auRnView* camera = nullptr;
    auPoly* sphere = nullptr;
    auMaterial* material = nullptr;
  };
  ReadWorld ReadBack(const CHAR* path, Pool* pool, UINT32 readFlags) {
    ReadWorld w;
    w.model = auModel::AsModel(Read(path, pool, readFlags));
    if (!w.model) return w;
    w.camera = static_cast<auRnView*>(w.model->Ops()->GetDownObj(w.model));
    if (w.camera) w.sphere = static_cast<auPoly*>(w.camera->Ops()->GetRightObj(w.camera));
    if (w.sphere && auPoly::IsPoly(w.sphere)) w.material = w.sphere->GeoOps()->GetMaterial(w.sphere);
    return w;
  }
};

TEST_F(ImportContentRoadTest, AnImportedTexturedMeshPlaysInThePlayerAsTheToolDrawsIt) {
  // Only the first picture of the sequence lies beside the model: the
  // material is one map.
  fs::copy_file(fs::path(KEMRA_MESH_DATA) / "brick001.bmp", dir_ / "brick001.bmp");

  auModel* made = MakeWorld();
  auPoly* sphere = ImportSphere(made);
  EXPECT_EQ(sphere->PolyOps()->GetNumVerts(sphere), 98);
  EXPECT_EQ(sphere->PolyOps()->GetNumPolys(sphere), 192);

  // The model window's mapping: every face of the box about the sphere
  // shows the picture twice across and twice down. The import mapped it
  // once (the unit's own cubic mapping, scale 1): s doubles, and t, counted
  // from the top, doubles from 1 down.
  const std::vector<REAL> imported = Interps(sphere->GetMdPoly());
  mapInfo cubic{{kRepeats, kRepeats}, frMAT_CUBIC_ONE};
  sphere->Ops()->HandleMessage(sphere, kMsgMapping, 0, 0, &cubic);
  Poly* madePoly = sphere->GetMdPoly();
  const std::vector<REAL> mapped = Interps(madePoly);
  ASSERT_EQ(mapped.size(), 2u * 3 * 192);
  ASSERT_EQ(imported.size(), mapped.size());
  for (size_t i = 0; i < mapped.size(); i += 2) {
    EXPECT_NEAR(mapped[i], kRepeats * imported[i], 1e-5f) << "corner " << i / 2;
    EXPECT_NEAR(1 - mapped[i + 1], kRepeats * (1 - imported[i + 1]), 1e-5f) << "corner " << i / 2;
  }

  // The picture added in the Materials window and dropped on the mesh,
  // which takes the mapped render style.
  auMaterial* material = AddPicture("K:\\", "brick001.bmp");
  ASSERT_NE(material, nullptr);
  sphere->Ops()->HandleMessage(sphere, kMsgMaterial, 0, 0, material);
  ASSERT_EQ(sphere->GeoOps()->GetMaterial(sphere), material);
  ASSERT_EQ(material->MatOps()->GetNumMaps(material), 1);
  rnTexMap* map = material->MatOps()->GetTexMap(material, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->txWidth, 32);
  EXPECT_EQ(map->txHeight, 32);
  EXPECT_EQ(madePoly->GetRenderStyle() & mdMAT_RENDER_MASK, mdMAT_MAP);
  const std::vector<UINT8> madePixels = Pixels(map);

  struct Road {
    const char* name;
    const char* file;  // in the host's folder, K:
    UINT32 writeFlags;
    UINT32 readFlags;
    INT32 embeds;  // PICT blocks in the file
  };
  const Road roads[] = {
      {"referenced", "sphere.mdl", 0, 0, 0},
      {"embedded", "embedded.mdl", wfEmbedFiles, rfReadEmbeds, 1},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string path = std::string("K:\\") + road.file;
    Save(made, path.c_str(), road.writeFlags);
    if (road.writeFlags & wfEmbedFiles) {
      // The picture is gone: the maps can only come from the file.
      fs::remove(dir_ / "brick001.bmp");
    }

    // The material's record names its picture; embedded, its one map
    // follows as a PICT block.
    const std::string text = FileText(dir_ / road.file);
    EXPECT_EQ(Occurrences(text, "filename, \"K:\\\\brick001.bmp\""), 1);
    EXPECT_EQ(Occurrences(text, "Embed PICT"), road.embeds);
    Pool* pool = NewPackagePool();
    const ReadWorld read = ReadBack(path.c_str(), pool, road.readFlags);
    ASSERT_NE(read.model, nullptr);
    ASSERT_NE(read.camera, nullptr);
    EXPECT_EQ(Outline(read.camera), "dgRnCamera Camera");
    ASSERT_NE(read.sphere, nullptr);
    EXPECT_EQ(Outline(read.sphere), "auPoly Sphere");
    ASSERT_NE(read.material, nullptr);
    EXPECT_EQ(Outline(read.material), "auMaterial brick001");
    ASSERT_EQ(read.material->MatOps()->GetNumMaps(read.material), 1);
    EXPECT_EQ(Pixels(read.material->MatOps()->GetTexMap(read.material, 0)), madePixels);
    Poly* poly = read.sphere->GetMdPoly();
    EXPECT_EQ(Count(poly->hPolys), 192);
    // The writer moved the coordinates up by whole units (FixInterps),
    // which repeats the picture as before, and wrote them with six
    // significant digits.
    const std::vector<REAL> written = Interps(madePoly), got = Interps(poly);
    ASSERT_EQ(got.size(), written.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], written[i], 1e-5f) << "coordinate " << i;
    EXPECT_EQ(poly->GetRenderStyle(), madePoly->GetRenderStyle());
    EXPECT_EQ(read.sphere->itsMappingInfo.style, frMAT_CUBIC_ONE);

    const fs::path folder = dir_ / (std::string("content-") + road.name);
    BuildContent(path.c_str(), folder, road.readFlags);
    const Rgb played = Play(folder / "content.kwc");
    ASSERT_EQ(played.size(), static_cast<size_t>(3 * kWidth * kHeight));
    EXPECT_TRUE(SaveFrame("ImportContentRoad", (std::string(road.name) + "-player").c_str(), played));

    const Rgb drawn = DrawInTool(read.model, read.camera);
    ASSERT_EQ(drawn.size(), played.size());
    EXPECT_TRUE(SaveFrame("ImportContentRoad", (std::string(road.name) + "-tool").c_str(), drawn));
    // Built into content, the map became a palette map of 15-bit colours
    // (5 bits a channel): the player draws the picture's colours so cut.
    // That is the only difference, and the sphere shows nothing but the
    // picture's brick and mortar.
    const Rgb cut = FifteenBit(drawn);
    EXPECT_EQ(PixelsApart(cut, played), 0);
    EXPECT_EQ(PixelsApart(drawn, played), PixelsApart(drawn, cut));
    EXPECT_EQ(Colours(cut), (std::set<std::array<UINT8, 3>>{{0, 0, 0}, Cut(kBrick), Cut(kMortar)}));
    // Mesa draws the read sphere so too, but where the two round an edge
    // or a texel's bounds apart.
    const Rgb mesa = DrawInMesa(read.sphere, read.material->MatOps()->GetTexMap(read.material, 0));
    ASSERT_EQ(mesa.size(), drawn.size());
    EXPECT_TRUE(SaveFrame("ImportContentRoad", (std::string(road.name) + "-mesa").c_str(), mesa));
    EXPECT_EQ(PixelsUnlikeAround(drawn, mesa), 0);
    EXPECT_EQ(PixelsUnlikeAround(mesa, drawn), 0);
    // The model as it was made draws so too.
    EXPECT_EQ(DrawInTool(made, static_cast<auRnView*>(made->Ops()->GetDownObj(made))), drawn);
    pool->vtbl->Release(pool);
  }
}

}  // namespace import_content_road_test
