// The DXF writer: a model exporter (ModelExporter.h) that writes every
// visible mesh below its root as 3DFACE entities of a DXF text file, one
// layer per mesh named after it, coordinates in DXF units (1/72 of the
// model's).
#pragma once

#include "core/kernel/piCom.h"

struct spInstance;
struct ModelExporter;

// A new DXF writer from the host's pool, one reference; its Write is
// WriteDxf.
ModelExporter* CreateDxfWriter(spInstance* host);

// Writes the exporter's file. Answers 1 without writing anything when the
// request lacks a file name or a root, or names a class that is not auPoly
// or derived from it; 0 when the file cannot be created or a write fails;
// else 1.
INT32 WriteDxf(ModelExporter* self);
