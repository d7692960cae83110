// The model exporters' shared operations: the table, the setters, the
// request check, the walk over the visible meshes and their vertices.
#include "builder/ModelExporter.h"

#include <cstring>

#include "core/kernel/spClass.h"
#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "frame/auPolyBase.h"

// Gives an exporter its service table, its stored request and a common way to reach the meshes. A
// concrete exporter hands its own Write to MakeMethods and the resulting table to New. The setters
// then fill the fields that CanWrite checks, ExportWalker walks by and GetVertex consults for the
// coordinate choice. Separate walks pair up by order only while the request and the scene stay
// unchanged.
const ModelExporterMethods* ModelExporter::MakeMethods(INT32 (*write)(ModelExporter* self)) {
  ModelExporterMethods m{};
  static_cast<spServiceMethods&>(m) = spService::BaseMethods();
  m.Write = write;
  m.SetFileName = SetFileName;
  m.SetObjects = SetObjects;
  m.SetCoordinateFlag = SetCoordinateFlag;
  return MakeStaticTable(m);
}

ModelExporter* ModelExporter::New(spInstance* host, UINT32 size, const ModelExporterMethods* methods) {
  auto* self = static_cast<ModelExporter*>(NewService(host, size, methods));
  if (!self) return nullptr;  // a raise that returned
  // Clears only what follows the spService part, so the table and host set up by NewService
  // survive; size must therefore cover the exporter's own appended fields too.
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0, size - sizeof(spService));
  return self;
}

void ModelExporter::SetFileName(ModelExporter* self, const CHAR* name) {
  // Emptying the name first makes a null argument leave no name, which CanWrite then refuses.
  self->fileName[0] = 0;
  if (name) {
    std::strncpy(self->fileName, name, kExportNameSize - 1);
    self->fileName[kExportNameSize - 1] = 0;
  }
}

void ModelExporter::SetObjects(ModelExporter* self, frObject* root, INT32 iterationKind,
                               spClass* objectClass) {
  self->root = root;
  self->iterationKind = iterationKind;
  self->objectClass = objectClass;
}

void ModelExporter::SetCoordinateFlag(ModelExporter* self, INT32 flag) { self->coordinateFlag = flag; }

BOOL ModelExporter::CanWrite(spClass* base) const {
  spClass* cls = objectClass;
  return fileName[0] && root && cls && base && cls->vtbl->IsAEx(cls, base);
}

void ModelExporter::GetVertex(auPolyBase* mesh, INT32 index, fxVect3 out) const {
  vertInfo v{};
  v.index = index;
  if (coordinateFlag == 1) {
    mesh->PolyOps()->GetWorldVertInfo(mesh, &v);
    std::memcpy(out, v.point, sizeof(fxVect3));
    return;
  }
  mesh->PolyOps()->GetVertInfo(mesh, &v);
  fxMat4 world;
  mesh->GeoOps()->GetWorldMatrix(mesh, &world);
  fxVect3Transform(world, v.point, out);
}

ExportWalker::ExportWalker(const ModelExporter* exporter)
    : walker_(exporter->root, static_cast<UINT32>(exporter->iterationKind), exporter->objectClass) {}

auPolyBase* ExportWalker::Next() {
  // Loops past rejected objects, so null means the walk has ended and not that one object was
  // skipped.
  while (frObject* o = walker_.Next()) {
    // Only mesh units are written, whatever class the caller named.
    if (!auPolyBase::IsPolyBase(o)) continue;
    // The cast has no run-time check and relies on the IsPolyBase test before it.
    auto* mesh = static_cast<auPolyBase*>(o);
    if (mesh->GetObjFlags() & (mdOBJ_INVISIBLE | mdOBJ_DIGI_INVISIBLE)) continue;
    return mesh;
  }
  return nullptr;
}
