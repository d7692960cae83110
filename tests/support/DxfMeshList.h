// An ezdxf model's vertex and face lists (NAME.txt as
// tests/data/mesh/make_dxf.py writes them: "v x y z" and "f i j k ...") and
// their import into a poly unit as the DXF reader imports a polyface mesh:
// every point scaled by 72 and welded to the vertex FindClosestVertex finds
// within 0.0001, else added (AddVertFast); every face through AddNPoly; then
// message 15, which finishes the import.
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/auPoly.h"
#include "frame/auPolyImport.h"

namespace dxf_mesh_list {

// The DXF reader's scale (model units per DXF unit) and weld distance.
constexpr REAL kDxfScale = 72.0f;
constexpr REAL kWeldDistance = 0.0001f;

// The message that finishes an import.
constexpr INT32 kMsgFinishImport = 15;

struct MeshList {
  std::vector<std::array<REAL, 3>> verts;  // DXF units
  std::vector<std::vector<INT32>> faces;   // indices into verts
};

// The lists of the file at path; empty where there is none.
inline MeshList ReadMeshList(const std::string& path) {
  MeshList list;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      double x = 0, y = 0, z = 0;
      words >> x >> y >> z;
      list.verts.push_back({static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(z)});
    } else if (kind == "f") {
      std::vector<INT32> face;
      for (INT32 i = 0; words >> i;) face.push_back(i);
      list.faces.push_back(face);
    }
  }
  return list;
}

// The lists fed into mesh from the start of the import to its finishing
// message.
inline void ImportMeshList(auPoly* mesh, const MeshList& list) {
  const auPolyMethods* ops = mesh->MeshOps();
  std::vector<INT32> welded(list.verts.size());
  auPolyImport::BeginImport(mesh);
  for (size_t i = 0; i < list.verts.size(); ++i) {
    const auto& p = list.verts[i];
    const fxVect3 at = {p[0] * kDxfScale, p[1] * kDxfScale, p[2] * kDxfScale};
    REAL dist = 0;
    const INT32 near = ops->FindClosestVertex(mesh, &at, &dist);
    if (near >= 0 && dist < kWeldDistance) {
      welded[i] = near;
      continue;
    }
    vertInfo v{-1, {at[0], at[1], at[2]}, {at[0], at[1], at[2]}};
    ops->AddVertFast(mesh, &v);
    welded[i] = v.index;
  }
  for (const auto& face : list.faces) {
    polyInfo info{};
    info.index = -1;
    info.nVerts = static_cast<INT32>(face.size());
    for (size_t k = 0; k < face.size() && k < auMaxPolyCorners; ++k)
      info.vertInd[k] = welded[static_cast<size_t>(face[k])];
    ops->AddNPoly(mesh, &info);
  }
  mesh->Ops()->HandleMessage(mesh, kMsgFinishImport, 0, 0, nullptr);
}

}  // namespace dxf_mesh_list
