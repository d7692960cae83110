// What the digitizer world model and its units ask of the authoring tool's
// application, which lies above the frame: whether an application runs and
// has a 3D digitizer open, the digitizer's current pose, the particle
// properties palette, the model's document and view window, a dropped file
// made an item of a package, the tool state's axis line, and the builder
// items dropped on the model. The tool installs the answers; until then
// there is no application, no digitizer, nothing opens and no item loads.
#pragma once

#include "core/math/fxLine.h"
#include "core/math/fxMat4.h"

struct auMaterial;
struct auModel;
struct blPackage;
struct frObject;

struct DigiAccess {
  // TRUE while an application object exists.
  BOOL (*HasApplication)();
  // TRUE when the application has a 3D digitizer open.
  BOOL (*DigitizerOpen)();
  // One packet of the digitizer read and turned into a placement; FALSE
  // without a packet (pose untouched).
  BOOL (*ReadDigitizerPose)(fxMat4* pose);
  // The particle properties palette (palette 4) opened for the unit.
  void (*OpenParticlePalette)(frObject* unit);
  // The model's document activated, or opened when it has none, shown, and
  // asked for a view window of the model; the model made the current object.
  void (*OpenModelViewer)(auModel* model);
  // The item the project makes of a dropped file in the package, or null
  // when the project refuses it.
  frObject* (*AddFileToProject)(frObject* file, blPackage* package);
  // The tool state's axis line for the view matrix: FALSE while the tool
  // state is not active.
  BOOL (*ToolAxisLine)(const fxMat4* viewMat, fxLine* line);
  // The builder items a drop hands the model (the builder lies above the
  // frame as well). A builder material's or material index item's material
  // unit with its chunk loaded (null: none, nothing loaded), the chunk given
  // back, a material index item's index, and a script or task item applied
  // to a unit with undo.
  auMaterial* (*LoadItemMaterial)(frObject* item);
  void (*UnloadItemMaterial)(frObject* item);
  INT32 (*ItemIndex)(frObject* item);
  void (*ApplyItem)(frObject* item, frObject* target);
  // A picture file asked for through the host's file dialog with the title;
  // TRUE with its path in path (260 bytes), FALSE when none was chosen.
  BOOL (*ChoosePictureFile)(const CHAR* title, CHAR* path);
};

// Installs the answers (null: none); answers the previous ones.
const DigiAccess* SetDigiAccess(const DigiAccess* access);
// The installed answers, or the "none" answers; never null.
const DigiAccess& GetDigiAccess();
