// What the property editor's actions and the properties pane reach of the
// builder's items, the project panel and the object Browser, which are not
// built yet: one table of calls the tool installs (tests install doubles).
// A call left null answers none, false or nothing, so without the builder
// a reference opens no viewer, a project file is dropped as nothing and the
// class chooser finds only registered classes.
#pragma once

#include <vector>

#include "authoring/undo/UndoCommand.h"
#include "frame/frObject.h"

class frWindow;
struct blObject;
struct spClass;

struct PropEditAccess {
  // blObject::LoadObject: the item's engine object, its chunk loaded when
  // needed; null when it has none.
  spHandle* (*loadObject)(blObject* item);
  // blObject::UnloadChunk: gives back what LoadObject loaded.
  void (*unloadChunk)(blObject* item);
  // blObject::GetObjectClass: the engine class of the item's object.
  spClass* (*getObjectClass)(blObject* item);
  // The builder class a project file (blFile) is registered with.
  spClass* (*fileBuilderClass)(blObject* file);
  // blScript::GetFirstClass: the first class the script defines.
  spClass* (*scriptFirstClass)(blObject* script);
  // blScript::UIApply (target unit, next unit, descriptor).
  void (*scriptApply)(blObject* script, auObject* target, auObject* next, moPropId* id);
  // The project panel's builder item for a dragged project file; null
  // when there is no project panel or it yields nothing.
  blObject* (*projectFileItem)(blObject* file);
  // GetBlObj: the unit's builder item. Left null, the units' own answer
  // (none until the authoring units know their items).
  blObject* (*builderObjectOf)(auObject* unit);
  // GetRootBlObj: the unit's root builder item.
  blObject* (*rootBlObj)(auObject* unit);
  // MakeViewer: opens the item's viewer.
  void (*makeViewer)(blObject* item);
  // blDoc::LoadScriptClass of the unit's project document: the registered
  // class of the name, else the class of the project's script of that
  // name (loaded on demand); null for none. Left null, the registered class
  // is looked up.
  spClass* (*loadScriptClass)(auObject* unit, const CHAR* name);
  // ObjectBrowser::ShowSelection (mode) of the Browser the pane sits in.
  void (*showSelection)(frWindow* browser, INT32 mode);
};

// Installs the calls (null: none); answers the table in force.
void SetPropEditAccess(const PropEditAccess* access);
const PropEditAccess& GetPropEditAccess();

struct spInstance;
// The classes of the host's class registry in registration order (entry 0,
// always empty, left out).
void RegisteredClasses(spInstance* host, std::vector<spClass*>* out);
// Whether the class is the named one or derives from it (false for an
// unknown name).
BOOL ClassDerivesFromNamed(spInstance* host, spClass* cls, const CHAR* name);
