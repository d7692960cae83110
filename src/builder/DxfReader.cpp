// The DXF reader: the group reader over a stream, and the import of the
// ENTITIES section's polygon meshes, polyface meshes and 3D faces into one
// poly unit per layer. Each layer's unit keeps its weld index
// (auPolyImport) from its making to message 15, so merging a point with the
// mesh's nearest vertex costs about the same on large layers as on small.
#include "builder/DxfReader.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/files/fiFile.h"
#include "core/kernel/HostMessages.h"
#include "core/kernel/auClass.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/spClass.h"
#include "core/objects/uArray.h"
#include "core/scene/meshes/Poly.h"
#include "frame/auClassOps.h"
#include "frame/auModel.h"
#include "frame/auPoly.h"
#include "frame/auPolyImport.h"
#include "frame/frEditRecorder.h"
#include "frame/frSelect.h"

namespace dxf_reader {

// Model units per DXF unit.
constexpr REAL kImportScale = 72.0f;
// A point this near a mesh's vertex is that vertex.
constexpr REAL kMergeDistance = 0.0001f;
// A face's fourth corner this near its third in every coordinate closes a
// triangle.
constexpr REAL kSameCorner = 0.00001f;
// The most vertices a polygon mesh may have (M x N, counted in 64 bits).
constexpr int64_t kMaxGridVerts = int64_t{1} << 24;
// A mesh's per-triangle arrays grow by doubling from this many elements on.
constexpr INT32 kRoomyElements = 1024;
// The message that finishes a poly unit's import.
constexpr INT32 kMsgFinishImport = 15;
// The code line: blanks skipped, then at most this many characters.
constexpr INT32 kCodeDigits = 19;

// POLYLINE flags (group 70).
constexpr INT32 kClosedM = 1;
constexpr INT32 kPolygonMesh = 16;
constexpr INT32 kClosedN = 32;
constexpr INT32 kPolyfaceMesh = 64;
// VERTEX flags: a polyface's face record has bit 7 and not bit 6.
constexpr INT32 kFaceRecord = 128;
constexpr INT32 kFaceVertex = 64;

constexpr const CHAR* kPolylineMessage =
    "Error reading POLYLINE definition in DXF, object(s) may be incomplete";
constexpr const CHAR* kFaceMessage = "Error reading 3DFACE definition in DXF, object(s) may be incomplete";

bool IsBlank(CHAR c) { return c == ' ' || c == '\t'; }

// The value of the line's code: an optional sign and decimal digits after
// the blanks; false when there are no digits.
bool ParseCode(const CHAR* line, INT32* code) {
  while (IsBlank(*line)) ++line;
  CHAR taken[kCodeDigits + 1];
  std::strncpy(taken, line, kCodeDigits);
  taken[kCodeDigits] = 0;
  const CHAR* p = taken;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return false;
  *code = static_cast<INT32>(value);
  return true;
}

// atol of the line's first word, held to 32 bits.
INT32 ParseInteger(const CHAR* line) {
  const long long value = std::strtoll(line, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<INT32>(value);
}

// The array with room made for `more` elements after its own: twice its
// elements once it is full. The mesh's per-triangle arrays grow by a few
// elements at a time, which on a large layer would copy them over and over.
uArray* Roomy(uArray* a, INT32 more) {
  if (!a || a->numElems < kRoomyElements) return a;
  if (uArray::GetElemOffset(a, a->numElems + more) <= BlockHeader(a)->size) return a;
  return a->Ops()->Resize(a, 2 * a->numElems + more);
}

// One triangle of three vertex indexes, without material.
void AddTriangle(auPoly* mesh, INT32 a, INT32 b, INT32 c) {
  if (Poly* poly = mesh->GetMdPoly()) {
    // The triangle, its corners' texture coordinates and shading.
    poly->SetPolys(Roomy(poly->GetPolys(), 1));
    poly->hInterps = Roomy(poly->hInterps, 3);
    if (poly->normsOnPoly) poly->hShadeArray = Roomy(poly->hShadeArray, 3);
  }
  polyInfo info{};
  info.index = -1;
  info.nVerts = 3;
  info.vertInd[0] = a;
  info.vertInd[1] = b;
  info.vertInd[2] = c;
  for (INT32& st : info.stInd) st = -1;
  mesh->PolyOps()->AddPoly(mesh, &info);
}

// A point's coordinates as their bits: the key of a point placed exactly.
using PointKey = std::array<UINT32, 3>;

// The points placed in a layer's mesh, by their bits: an open-addressing
// table (a probe at a time from the key's hash), kept at most half full.
class PlacedPoints {
 public:
  // The vertex of the key, or -1.
  INT32 Find(const PointKey& key) const {
    if (slots_.empty()) return -1;
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.index < 0) return -1;
      if (s.key == key) return s.index;
    }
  }
  void Add(const PointKey& key, INT32 index) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.index < 0) {
        s = {key, index};
        ++count_;
        return;
      }
      if (s.key == key) return;
    }
  }

 private:
  struct Slot {
    PointKey key;
    INT32 index = -1;
  };
  static size_t Hash(const PointKey& k) {
    uint64_t h = k[0] * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k[1] * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) + k[2] * 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const Slot& s : old)
      if (s.index >= 0) Add(s.key, s.index);
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// One layer's unit and the points placed in it so far.
struct Layer {
  std::string name;
  auPoly* mesh;
  PlacedPoints placed;
};

class DxfImport {
 public:
  DxfImport(fiFile* stream, frObject* target, frSelect* list)
      : groups_(stream), target_(target), list_(list) {}

  void Run() {
    DxfGroup g;
    bool inEntities = false;
    while (!inEntities) {
      if (!groups_.Read(&g)) return;
      inEntities = g.code == 2 && std::strcmp(g.text, "ENTITIES") == 0;
    }
    while (groups_.Read(&g)) {
      if (g.code != 0) continue;
      if (std::strcmp(g.text, "POLYLINE") == 0) {
        if (!ReadPolyline()) {
          ShowMessageF("%s", kPolylineMessage);
          return;
        }
      } else if (std::strcmp(g.text, "3DFACE") == 0) {
        if (!ReadFace()) {
          ShowMessageF("%s", kFaceMessage);
          return;
        }
      }
    }
  }

 private:
  // The layer's unit: the one this import made for the name, else a new
  // poly unit of that name under the target, its making recorded as one
  // undo step and the unit listed. Null when none could be made.
  Layer* SelectLayer(const std::string& name) {
    if (current_ && current_->name == name) return current_;
    for (const std::unique_ptr<Layer>& layer : layers_)
      if (layer->name == name) return current_ = layer.get();
    const frEditRecorder& recorder = FrameEditRecorder();
    frEditGroup group(frObject::EditHistoryOf(target_));
    auObject* unit = auClassOps::NewUnit(static_cast<auClass*>(auPolyClass()), target_, nullptr, nullptr);
    if (!unit || !auPoly::IsPoly(unit)) return nullptr;
    auto* mesh = static_cast<auPoly*>(unit);
    // A layer name may be longer than an object's name can be: the unit
    // takes its first 63 characters (the import's own table keeps the whole
    // name, so two long names alike in those stay two units).
    mesh->Ops()->SetName(mesh, name.substr(0, kIdentSize - 1).c_str());
    if (recorder.RecordInsert) recorder.RecordInsert(mesh);
    auPolyImport::BeginImport(mesh);
    if (list_) list_->Select(mesh, kPartObject, kPartWhole, kSelectAdd);
    layers_.push_back(std::make_unique<Layer>(Layer{name, mesh, {}}));
    return current_ = layers_.back().get();
  }

  // The mesh's vertex within the merging distance of the point, else a new
  // one there. A point given again exactly (as the corners that faces share
  // are) is answered from the layer's own table of points already placed:
  // the nearest-vertex query would answer the same vertex, since no vertex
  // at distance 0 from it can come later, nor lie before it.
  static INT32 Merge(Layer& layer, const fxVect3& at) {
    const bool finite = std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]);
    PointKey key{};
    if (finite) {
      std::memcpy(key.data(), at, sizeof key);
      const INT32 found = layer.placed.Find(key);
      if (found >= 0) return found;
    }
    auPoly* mesh = layer.mesh;
    REAL dist = 0;
    const INT32 near = mesh->PolyOps()->FindClosestVertex(mesh, &at, &dist);
    if (near >= 0 && dist < kMergeDistance) {
      if (finite && dist == 0) layer.placed.Add(key, near);
      return near;
    }
    vertInfo v{-1, {at[0], at[1], at[2]}, {at[0], at[1], at[2]}};
    mesh->MeshOps()->AddVertFast(mesh, &v);
    if (finite) layer.placed.Add(key, v.index);
    return v.index;
  }

  REAL Scaled(double value) const { return static_cast<REAL>(value * kImportScale); }

  // A POLYLINE head up to its first VERTEX, then its mesh. A polyline that
  // is neither a polygon nor a polyface mesh is passed over.
  bool ReadPolyline() {
    DxfGroup g;
    bool hasLayer = false;
    std::string layer;
    INT32 flags = 0, m = 0, n = 0;
    bool atEntity = false;
    while (groups_.Read(&g)) {
      if (g.code == 0) {
        atEntity = true;
        break;
      }
      switch (g.code) {
        case 8:
          hasLayer = true;
          layer = g.text;
          break;
        case 70:
          flags = g.integer;
          break;
        case 71:
          m = g.integer;
          break;
        case 72:
          n = g.integer;
          break;
        default:
          break;
      }
    }
    if (!(flags & (kPolygonMesh | kPolyfaceMesh))) {
      if (atEntity) groups_.PushBack();
      return true;
    }
    if (!hasLayer || !atEntity || std::strcmp(g.text, "VERTEX") != 0) return false;
    Layer* mesh = SelectLayer(layer);
    if (!mesh) return false;
    if (flags & kPolygonMesh) return ReadGrid(*mesh, flags, m, n);
    return ReadPolyface(*mesh);
  }

  // The VERTEX entities of an M x N polygon mesh, then its cells as two
  // triangles each. Entered after the first VERTEX group.
  bool ReadGrid(Layer& layer, INT32 flags, INT32 m, INT32 n) {
    if (m <= 0 || n <= 0) return false;
    const int64_t total = int64_t{m} * n;
    if (total > kMaxGridVerts) return false;
    std::vector<INT32> points;
    DxfGroup g;
    for (;;) {
      double xyz[3] = {0, 0, 0};
      INT32 have = 0;
      bool atEntity = false;
      while (groups_.Read(&g)) {
        if (g.code == 0) {
          atEntity = true;
          break;
        }
        if (g.code == 10 || g.code == 20 || g.code == 30) {
          xyz[g.code / 10 - 1] = g.real;
          have |= 1 << (g.code / 10 - 1);
        }
      }
      if (have == 7) {
        if (static_cast<int64_t>(points.size()) >= total) return false;
        points.push_back(Merge(layer, fxVect3{Scaled(xyz[0]), Scaled(xyz[1]), Scaled(xyz[2])}));
      }
      if (!atEntity) return false;
      if (std::strcmp(g.text, "SEQEND") == 0) break;
      if (std::strcmp(g.text, "VERTEX") != 0) return false;
    }
    if (static_cast<int64_t>(points.size()) != total) return false;
    auPoly* mesh = layer.mesh;
    const bool closedM = flags & kClosedM, closedN = flags & kClosedN;
    const auto at = [&](INT32 i, INT32 j) { return points[static_cast<size_t>(int64_t{i} * n + j)]; };
    for (INT32 i = 0; i < m; ++i) {
      if (i == m - 1 && !closedM) continue;
      const INT32 i1 = (i + 1) % m;
      for (INT32 j = 0; j < n; ++j) {
        if (j == n - 1 && !closedN) continue;
        const INT32 j1 = (j + 1) % n;
        AddTriangle(mesh, at(i1, j), at(i, j), at(i, j1));
        AddTriangle(mesh, at(i1, j), at(i, j1), at(i1, j1));
      }
    }
    return true;
  }

  // The VERTEX entities of a polyface: points into the vertex table, face
  // records into triangles of the table's vertices (1-based, their sign
  // an invisible edge's mark). Entered after the first VERTEX group.
  bool ReadPolyface(Layer& layer) {
    std::vector<INT32> table;
    DxfGroup g;
    for (;;) {
      double xyz[3] = {0, 0, 0};
      INT32 have = 0;
      INT32 flags = 0;
      int64_t corner[4] = {0, 0, 0, 0};
      bool hasFourth = false;
      bool atEntity = false;
      while (groups_.Read(&g)) {
        if (g.code == 0) {
          atEntity = true;
          break;
        }
        if (g.code == 10 || g.code == 20 || g.code == 30) {
          xyz[g.code / 10 - 1] = g.real;
          have |= 1 << (g.code / 10 - 1);
        } else if (g.code == 70) {
          flags = g.integer;
        } else if (g.code >= 71 && g.code <= 74) {
          corner[g.code - 71] = g.integer < 0 ? -int64_t{g.integer} : g.integer;
          if (g.code == 74) hasFourth = true;
        }
      }
      if ((flags & kFaceRecord) && !(flags & kFaceVertex)) {
        if (table.empty()) return false;
        const int64_t count = static_cast<int64_t>(table.size());
        for (INT32 k = 0; k < (hasFourth ? 4 : 3); ++k)
          if (corner[k] < 1 || corner[k] > count) return false;
        const auto v = [&](INT32 k) { return table[static_cast<size_t>(corner[k] - 1)]; };
        AddTriangle(layer.mesh, v(2), v(0), v(1));
        if (hasFourth) AddTriangle(layer.mesh, v(0), v(2), v(3));
      } else {
        if (have != 7) return false;
        table.push_back(Merge(layer, fxVect3{Scaled(xyz[0]), Scaled(xyz[1]), Scaled(xyz[2])}));
      }
      if (!atEntity) return false;
      if (std::strcmp(g.text, "SEQEND") == 0) return true;
      if (std::strcmp(g.text, "VERTEX") != 0) return false;
    }
  }

  // A 3DFACE's groups up to the next entity (left for the next read):
  // its layer and four corners, all twelve coordinates required.
  bool ReadFace() {
    DxfGroup g;
    bool hasLayer = false;
    std::string layer;
    fxVect3 corners[4] = {};
    INT32 have = 0;
    while (groups_.Read(&g)) {
      if (g.code == 0) {
        groups_.PushBack();
        break;
      }
      if (g.code == 8) {
        hasLayer = true;
        layer = g.text;
      } else if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3) {
        const INT32 corner = g.code % 10, axis = g.code / 10 - 1;
        corners[corner][axis] = Scaled(g.real);
        have |= 1 << (corner * 3 + axis);
      }
    }
    if (have != 0xFFF || !hasLayer) return false;
    Layer* mesh = SelectLayer(layer);
    if (!mesh) return false;
    INT32 v[4];
    for (INT32 k = 0; k < 4; ++k) v[k] = Merge(*mesh, corners[k]);
    AddTriangle(mesh->mesh, v[2], v[0], v[1]);
    bool quad = false;
    for (INT32 a = 0; a < 3; ++a)
      if (!(std::fabs(corners[3][a] - corners[2][a]) < kSameCorner)) quad = true;
    if (quad) AddTriangle(mesh->mesh, v[0], v[2], v[3]);
    return true;
  }

  DxfGroupReader groups_;
  frObject* target_;
  frSelect* list_;
  std::vector<std::unique_ptr<Layer>> layers_;
  Layer* current_ = nullptr;
};

}  // namespace dxf_reader

DxfValueKind DxfKindOfCode(INT32 code) {
  if (code >= 1000) code -= 1000;
  if (code < 10 || code == 999) return dxfText;
  if (code < 60 || (code >= 140 && code <= 147) || (code >= 210 && code <= 239)) return dxfReal;
  return dxfInteger;
}

INT32 DxfGroupReader::GetChar() {
  if (at_ == filled_) {
    if (ended_) return -1;
    INT32 done = 0;
    stream_->vtbl->Read(stream_, buffer_, static_cast<INT32>(sizeof buffer_), &done);
    at_ = 0;
    filled_ = done > 0 ? done : 0;
    if (filled_ == 0) {
      ended_ = TRUE;
      return -1;
    }
  }
  return buffer_[at_++];
}

BOOL DxfGroupReader::ReadLine(CHAR* line, INT32 size) {
  INT32 kept = 0;
  INT32 c = GetChar();
  if (c < 0) return FALSE;
  for (; c >= 0 && c != '\n' && c != '\r'; c = GetChar())
    if (kept < size - 1) line[kept++] = static_cast<CHAR>(c);
  line[kept] = 0;
  if (c == '\r') {
    // A CR alone ends the line too: what follows it is the next line's.
    const INT32 next = GetChar();
    if (next >= 0 && next != '\n') --at_;
  }
  return TRUE;
}

BOOL DxfGroupReader::Read(DxfGroup* group) {
  if (pushedBack_) {
    pushedBack_ = FALSE;
    *group = last_;
    return TRUE;
  }
  haveLast_ = FALSE;
  CHAR line[256];
  INT32 code = 0;
  if (!ReadLine(line, sizeof line) || !dxf_reader::ParseCode(line, &code)) return FALSE;
  if (!ReadLine(line, sizeof line)) return FALSE;
  DxfGroup& g = last_;
  g.code = code;
  g.kind = DxfKindOfCode(code);
  g.integer = 0;
  g.real = 0;
  switch (g.kind) {
    case dxfText:
      std::memcpy(g.text, line, sizeof g.text);
      break;
    case dxfReal:
      g.real = std::strtod(line, nullptr);
      g.text[0] = 0;
      break;
    case dxfInteger:
      g.integer = dxf_reader::ParseInteger(line);
      g.text[0] = 0;
      break;
  }
  haveLast_ = TRUE;
  *group = g;
  return TRUE;
}

BOOL IsDxfFile(fiFile* stream) {
  if (!stream) return FALSE;
  const INT32 start = stream->vtbl->Tell(stream);
  DxfGroup group;
  const BOOL read = DxfGroupReader(stream).Read(&group);
  stream->vtbl->Seek(stream, start);
  return read;
}

// The model is the target's; every model reads at the one import scale, as
// the digitizer's model keeps no scale of its own.
void ReadDxf(auModel* /*model*/, fiFile* stream, frObject* target, frSelect* importList) {
  if (!stream || !target) return;
  dxf_reader::DxfImport(stream, target, importList).Run();
  if (importList) importList->SendMessage(dxf_reader::kMsgFinishImport, nullptr);
}
