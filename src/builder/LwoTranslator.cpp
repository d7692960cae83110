// The LightWave object translator. Chunks carry a 32-bit size, the
// sub-chunks of a surface a 16-bit one; each size is written as 0 and
// filled in when its chunk ends. Texts end in a zero and are padded with a
// second zero to an even length.
#include "builder/LwoTranslator.h"

#include <cstdint>
#include <cstring>

#include "builder/BigEndianFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/exSys.h"
#include "core/kernel/spInstance.h"
#include "frame/auPoly.h"

namespace lwo_file {

// A chunk's size field: where it lies and how wide it is.
struct Chunk {
  INT32 sizeAt;
  INT32 width;
};

Chunk Begin(BigEndianFile& out, const CHAR* tag, INT32 width) {
  out.Tag(tag);
  const Chunk chunk{out.Tell(), width};
  width == 2 ? out.U16(0) : out.U32(0);
  return chunk;
}

void End(BigEndianFile& out, const Chunk& chunk) {
  const INT32 end = out.Tell();
  out.PatchAt(chunk.sizeAt, static_cast<UINT32>(end - chunk.sizeAt - chunk.width), chunk.width);
}

void Text(BigEndianFile& out, const CHAR* text) {
  const INT32 n = static_cast<INT32>(std::strlen(text)) + 1;
  out.Bytes(text, n);
  if (n & 1) out.U8(0);
}

void Name(BigEndianFile& out, auPolyBase* mesh) {
  CHAR name[64] = "";
  mesh->Ops()->GetName(mesh, name);
  name[63] = 0;
  Text(out, name);
}

// A sub-chunk of a surface: the tag, its 16-bit size and the data.
void SurfaceU16(BigEndianFile& out, const CHAR* tag, UINT32 value) {
  const Chunk c = Begin(out, tag, 2);
  out.U16(value);
  End(out, c);
}
void SurfaceReal(BigEndianFile& out, const CHAR* tag, REAL value) {
  const Chunk c = Begin(out, tag, 2);
  out.Real(value);
  End(out, c);
}

// Writes everything after the file is open; false when a write failed or the
// points cannot be indexed.
bool WriteObject(LwoTranslator* self, BigEndianFile& out) {
  const Chunk form = Begin(out, "FORM", 4);
  out.Tag("LWOB");

  // Surface names; the points of all meshes are counted on the way, since
  // 16-bit indexes cannot reach past kLwoMaxPoints of them.
  {
    ExportWalker walk(self);
    Chunk srfs{};
    bool begun = false;
    int64_t points = 0;
    while (auPolyBase* mesh = walk.Next()) {
      self->current = mesh;
      if (!begun) srfs = Begin(out, "SRFS", 4), begun = true;
      Name(out, mesh);
      points += mesh->PolyOps()->GetNumVerts(mesh);
    }
    if (points > kLwoMaxPoints) return false;
    if (begun) End(out, srfs);
  }
  // Points, unscaled, as the coordinate flag asks.
  {
    ExportWalker walk(self);
    Chunk pnts{};
    bool begun = false;
    while (auPolyBase* mesh = walk.Next()) {
      self->current = mesh;
      if (!begun) pnts = Begin(out, "PNTS", 4), begun = true;
      const INT32 n = mesh->PolyOps()->GetNumVerts(mesh);
      for (INT32 i = 0; i < n && out.ok(); ++i) {
        fxVect3 p;
        self->GetVertex(mesh, i, p);
        out.Real(p[0]);
        out.Real(p[1]);
        out.Real(p[2]);
      }
    }
    if (begun) End(out, pnts);
  }
  // Triangles: the corner count, three point indexes counted over all
  // meshes, the 1-based surface number.
  {
    self->surfaceCount = 0;
    self->pointCount = 0;
    const Chunk pols = Begin(out, "POLS", 4);
    ExportWalker walk(self);
    while (auPolyBase* mesh = walk.Next()) {
      self->current = mesh;
      ++self->surfaceCount;
      const INT32 polys = mesh->PolyOps()->GetNumPolys(mesh);
      for (INT32 p = 0; p < polys && out.ok(); ++p) {
        polyInfo info{};
        info.index = p;
        mesh->PolyOps()->GetPolyInfo(mesh, &info);
        out.U16(3);
        for (INT32 k = 0; k < 3; ++k) out.U16(static_cast<UINT32>(info.vertInd[k] + self->pointCount));
        out.U16(static_cast<UINT32>(self->surfaceCount));
      }
      self->pointCount += mesh->PolyOps()->GetNumVerts(mesh);
    }
    End(out, pols);
  }
  // One surface per mesh.
  {
    ExportWalker walk(self);
    while (auPolyBase* mesh = walk.Next()) {
      self->current = mesh;
      const Chunk surf = Begin(out, "SURF", 4);
      Name(out, mesh);
      // The colour operation's four bytes as they lie in memory.
      const UINT32 colour = mesh->GeoOps()->GetColor(mesh);
      const Chunk colr = Begin(out, "COLR", 2);
      out.Bytes(&colour, 4);
      End(out, colr);
      SurfaceU16(out, "FLAG", 0);
      SurfaceU16(out, "DIFF", 256);
      SurfaceReal(out, "VDIF", 1.0f);
      SurfaceReal(out, "SMAN", 1.5621f);  // 89.5 degrees in radians
      End(out, surf);
    }
  }
  End(out, form);
  self->current = nullptr;
  return out.ok();
}

}  // namespace lwo_file

ModelExporter* CreateLwoTranslator(spInstance* host) {
  static const ModelExporterMethods* methods = ModelExporter::MakeMethods(LwoTranslator::Write);
  return ModelExporter::New(host, sizeof(LwoTranslator), methods);
}

INT32 LwoTranslator::Write(ModelExporter* exporter) {
  auto* self = static_cast<LwoTranslator*>(exporter);
  if (!self->CanWrite(auPolyClass())) return 0;
  spInstance* host = GetInst(self);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  if (!files) return 0;
  fiFile* file = files->Ops()->OpenFile(files, self->fileName, fiModeWrite, 0);
  if (!file) return 0;
  self->output = file;
  bool written = false;
  exTRY {
    BigEndianFile out(file);
    written = lwo_file::WriteObject(self, out) && file->vtbl->Flush(file);
  }
  exCATCH {
    exMarkRethrow();
  }
  exEND
  self->output = nullptr;
  self->current = nullptr;
  file->vtbl->Release(file);
  if (!written) files->Ops()->DeleteFile(files, self->fileName);
  exPopTry(FALSE);
  return written ? 1 : 0;
}
