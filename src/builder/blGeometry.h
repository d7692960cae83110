// blGeometry, the builder item of a model file (".mdl"): it reads the file's
// units into its package's pool, renames the behaviours that drive the model
// when it is renamed, and opens the model in the package's "Geometry" model
// for viewing.
#pragma once

#include "builder/blObject.h"

struct auModel;
struct blGeometry;

// blGeometry's operations after blObject's, in slot order.
struct blGeometryMethods : blObjectMethods {
  auObject* (*FindModelFor)(blGeometry* self, auObject* unit);
  void (*UIRenameBehaviors)(blGeometry* self, const CHAR* oldName, const CHAR* newName);
  void (*AddToViewer)(blGeometry* self);
};
constexpr INT32 methNumblGeometry = methNumblObject + 3;
static_assert(sizeof(blGeometryMethods) == methNumblGeometry * 8);
SP_NATIVE_SLOT(blGeometryMethods, UIRenameBehaviors);
SP_SLOT_LIST(blGeometryMethods, blObjectMethods, FindModelFor, UIRenameBehaviors, AddToViewer);

struct blGeometry : blObject {
  const blGeometryMethods* GeomOps() const { return static_cast<const blGeometryMethods*>(vtbl.get()); }

  static const blGeometryMethods* Methods();

  // Overrides. UISetName: in one undo group the base renaming and
  // UIRenameBehaviors (old name, new name). MakeViewer: this item's object
  // and those of the other selected model items of the package go under
  // the package's "Geometry" model (unless inside it already, or views), the
  // units below the model are bound and the model is shown; without an
  // object "Unable to edit or view object. \n" goes to the message window.
  static void UISetName(frObject* self, const CHAR* name);
  static void MakeViewer(frObject* self);
  // A model file (by its contents) of versions 200 to 202: the engine
  // object of its first unit, read into pool; a World's child units are
  // detached and attached again. Null for anything else.
  static spHandle* LoadFile(blObject* self, const CHAR* path, Pool* pool);
  static const CHAR* GetFolderName(blObject* self);     // "Geometry"
  static const CHAR* GetFileExtension(blObject* self);  // ".mdl"

  // Operations in slot order. FindModelFor answers null.
  static auObject* FindModelFor(blGeometry* self, auObject* unit);
  // In one undo group every behaviour unit of the project's behaviour
  // items renames its references to the geometry (pools loaded for it).
  static void UIRenameBehaviors(blGeometry* self, const CHAR* oldName, const CHAR* newName);
  // With the model already shown, moves this item's object under the
  // "Geometry" model as MakeViewer does and shows the model again.
  static void AddToViewer(blGeometry* self);

  // The model named "Geometry" among the pool's models; made, with a first
  // layer "default" as its current layer, when there is none.
  static auModel* GetGeometryModel(Pool* pool);

  static BOOL IsGeometryItem(const frObject* object);
};
static_assert(sizeof(blGeometry) == 56);

// The descriptor ("blGeometry" under "blObject"), built on first use; the
// class registry names it.
spClass* blGeometryClass();

// Whether the unit is a view (auRnView) or lies inside one.
BOOL blUnitInView(frObject* unit);
