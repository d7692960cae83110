// The model exporters' interface: services that write the visible meshes
// below a root object to a file (the DXF writer, the LightWave object
// translator, the Java applet translator). They share the four operations
// after the service's 18 slots, the common fields, and the walk over the
// meshes they write with its vertex positions.
#pragma once

#include <cstddef>

#include "core/kernel/spService.h"
#include "core/math/fxVect3.h"
#include "frame/frTreeWalker.h"

struct ModelExporter;
struct auPolyBase;
struct spClass;

// The operations after the 18 of spService, in slot order (18 to 21).
struct ModelExporterMethods : spServiceMethods {
  // Writes the file; non-zero on success, 0 for a refused request or a
  // failed write.
  INT32 (*Write)(ModelExporter* self);
  void (*SetFileName)(ModelExporter* self, const CHAR* name);
  // The root, the sub-tree walk's flags (frTreeWalker; the callers pass 5)
  // and the class of the objects written (the callers pass auPoly's).
  void (*SetObjects)(ModelExporter* self, frObject* root, INT32 iterationKind, spClass* objectClass);
  // 0: stored vertex positions through the object's world matrix; 1: the
  // mesh's world-vertex accessor.
  void (*SetCoordinateFlag)(ModelExporter* self, INT32 flag);
};
SP_SLOT_LIST(ModelExporterMethods, spServiceMethods, Write, SetFileName, SetObjects, SetCoordinateFlag);
constexpr INT32 ModelExporterNumMethods = spServiceNumMethods + 4;
static_assert(sizeof(ModelExporterMethods) == ModelExporterNumMethods * 8);
static_assert(offsetof(ModelExporterMethods, Write) == 18 * 8 &&
              offsetof(ModelExporterMethods, SetFileName) == 19 * 8 &&
              offsetof(ModelExporterMethods, SetObjects) == 20 * 8 &&
              offsetof(ModelExporterMethods, SetCoordinateFlag) == 21 * 8);

constexpr INT32 kExportNameSize = 256;  // the file name: up to 255 characters

// The fields every model exporter begins with; an exporter appends its own.
struct ModelExporter : spService {
  CHAR fileName[kExportNameSize];
  ptr32<frObject> root;
  INT32 iterationKind;
  ptr32<spClass> objectClass;
  INT32 coordinateFlag;

  const ModelExporterMethods* Ops() const { return static_cast<const ModelExporterMethods*>(vtbl.get()); }

  // A new exporter of size bytes (at least sizeof(ModelExporter)) from the
  // host's pool, zero-filled, with the service's table and the shared
  // setters, the given Write, and one reference. Raises 1 when memory runs
  // out.
  static ModelExporter* New(spInstance* host, UINT32 size, const ModelExporterMethods* methods);
  // A table: the service's slots, the shared setters and the given Write,
  // in the static region.
  static const ModelExporterMethods* MakeMethods(INT32 (*write)(ModelExporter* self));

  // The shared operations. SetFileName keeps up to 255 characters (null:
  // none).
  static void SetFileName(ModelExporter* self, const CHAR* name);
  static void SetObjects(ModelExporter* self, frObject* root, INT32 iterationKind, spClass* objectClass);
  static void SetCoordinateFlag(ModelExporter* self, INT32 flag);

  // TRUE when a file name and a root are set and the object class is base
  // or derives from it.
  BOOL CanWrite(spClass* base) const;
  // The vertex's position as the coordinate flag asks.
  void GetVertex(auPolyBase* mesh, INT32 index, fxVect3 out) const;
};
static_assert(sizeof(ModelExporter) == 284);

// The objects of the exporter's class below its root, in walk order,
// skipping every object whose engine flags have mdOBJ_INVISIBLE or
// mdOBJ_DIGI_INVISIBLE: the same skip in every walk of every exporter.
class ExportWalker {
 public:
  explicit ExportWalker(const ModelExporter* exporter);
  // The next mesh to write; null at the end.
  auPolyBase* Next();

 private:
  frTreeWalker walker_;
};
