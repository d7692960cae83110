// The model document's command set (ModelCommands.cpp, the table) and the
// commands that work with files and the clipboard (ModelFileCommands.cpp):
// the switches the table calls through.
#pragma once

#include "generic/Types.h"

class frSelect;
class DigiModelDocument;
struct frObject;
struct ModelCommandState;
struct UndoHistory;

// "Swap Verts" on a selection of two polygons of one mesh: the edge swap
// applied and recorded in one group when the polygons share an edge.
using ModelSwapVertsFn = BOOL (*)(frSelect* selection, UndoHistory* history);
ModelSwapVertsFn& ModelSwapVerts();
// Whether Shift is held (the presets store instead of applying).
BOOL ModelCommandShiftHeld();

// The commands outside the table (ModelFileCommands.cpp): Cut, Copy,
// Paste, Group, object creation, the dialogs and the files. Run answers
// whether the command was handled, Query whether it knows the command.
BOOL ModelExtraCommandRun(DigiModelDocument* doc, UINT32 command, frObject* model, frSelect* head);
BOOL ModelExtraQuery(DigiModelDocument* doc, UINT32 command, frObject* model, frSelect* head,
                     ModelCommandState* state);

// The file dialogs the commands ask (the host's standard-file service
// unless replaced): open and save, with the types as dotted extensions.
struct spStdFileResult;
struct ModelFileDialogs {
  BOOL (*open)(INT32 count, const UINT32* types, const CHAR* title, spStdFileResult* result);
  BOOL(*save)
  (INT32 count, const UINT32* types, const CHAR* title, const CHAR* name, const CHAR* extension,
   spStdFileResult* result);
};
ModelFileDialogs& ModelDialogs();
// The translator Export Geometry uses for an export type (".dxf" the DXF
// writer, ".lwo" the LightWave translator), or null.
struct ModelExporter;
using ModelTranslatorFn = ModelExporter* (*)(UINT32 type);
ModelTranslatorFn& ModelTranslator();
// The export type remembered for the run (".dxf" at start).
UINT32& ModelExportType();
// The unit's name (empty for no unit).
void ModelUnitName(frObject* unit, CHAR* name, INT32 size);
