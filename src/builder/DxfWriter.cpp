// The DXF writer: a header with empty HEADER and TABLES sections, then
// every polygon of every visible mesh below the root as a 3DFACE whose
// fourth corner repeats its third. Lines end with CR LF; reals are written
// with "%g".
#include "builder/DxfWriter.h"

#include <cstdio>
#include <string>

#include "builder/ModelExporter.h"
#include "core/files/fiFile.h"
#include "core/files/fiSys.h"
#include "core/kernel/spInstance.h"
#include "frame/auPoly.h"

namespace dxf_writer {

// DXF units per model unit.
constexpr REAL kExportScale = 0.013888889f;
// The output is handed to the stream in pieces of about this size.
constexpr size_t kFlushBytes = 64 * 1024;

// The file's lines, gathered and written in pieces; a failed write is
// remembered and ends the writing.
class DxfLines {
 public:
  explicit DxfLines(fiFile* stream) : stream_(stream) {}

  void Text(const CHAR* text) {
    out_ += text;
    out_ += "\r\n";
    if (out_.size() >= kFlushBytes) Flush();
  }
  void Integer(INT32 value) { Text(std::to_string(value).c_str()); }
  void Real(REAL value) {
    CHAR text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    Text(text);
  }
  // Hands what is gathered to the stream; false once any write failed.
  bool Flush() {
    if (ok_ && !out_.empty()) {
      INT32 done = 0;
      const INT32 count = static_cast<INT32>(out_.size());
      ok_ = stream_->vtbl->Write(stream_, out_.data(), count, &done) && done == count;
    }
    out_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  fiFile* stream_;
  std::string out_;
  bool ok_ = true;
};

}  // namespace dxf_writer

ModelExporter* CreateDxfWriter(spInstance* host) {
  static const ModelExporterMethods* methods = ModelExporter::MakeMethods(WriteDxf);
  return ModelExporter::New(host, sizeof(ModelExporter), methods);
}

INT32 WriteDxf(ModelExporter* self) {
  using dxf_writer::kExportScale;
  if (!self->CanWrite(auPolyClass())) return 1;
  spInstance* host = self->Ops()->GetInst(self);
  fiSys* files = host ? host->GetFiSys() : nullptr;
  fiFile* stream = files ? files->Ops()->OpenFile(files, self->fileName, fiModeWrite, 0) : nullptr;
  if (!stream) return 0;
  dxf_writer::DxfLines out(stream);
  for (const CHAR* line : {"0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "SECTION", "2", "TABLES", "0",
                           "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0"})
    out.Text(line);
  ExportWalker walk(self);
  while (auPolyBase* mesh = walk.Next()) {
    if (!out.ok()) break;
    CHAR name[256] = "";
    mesh->Ops()->GetName(mesh, name);
    const INT32 polys = mesh->PolyOps()->GetNumPolys(mesh);
    for (INT32 p = 0; p < polys && out.ok(); ++p) {
      polyInfo info{};
      info.index = p;
      mesh->PolyOps()->GetPolyInfo(mesh, &info);
      out.Text("3DFACE");
      out.Text("62");
      out.Text("7");
      out.Text("8");
      out.Text(name);
      fxVect3 corner = {0, 0, 0};
      for (INT32 k = 0; k < 3; ++k) {
        self->GetVertex(mesh, info.vertInd[k], corner);
        for (INT32 axis = 0; axis < 3; ++axis) {
          out.Integer(10 * (axis + 1) + k);
          out.Real(corner[axis] * kExportScale);
        }
      }
      // The fourth corner repeats the third: a triangle.
      for (INT32 axis = 0; axis < 3; ++axis) {
        out.Integer(10 * (axis + 1) + 3);
        out.Real(corner[axis] * kExportScale);
      }
      out.Text("0");
    }
  }
  out.Text("ENDSEC");
  out.Text("0");
  out.Text("EOF");
  // What the stream still holds must reach the file too.
  const bool written = out.Flush() && stream->vtbl->Flush(stream);
  stream->vtbl->Release(stream);
  return written ? 1 : 0;
}
