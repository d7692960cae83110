// GetTypeModel: the type model through which an engine object's class is
// seen (by the object text reader and writer, the layout service, property
// editors): the compiled class's own for a class compiled from a script,
// else the authoring host's shared one.
#pragma once

struct TypeModel;
struct spHandle;

// For an object whose class was compiled from a script, in a pool with a
// usable symbol table: a new model over that pool and its table's location,
// with the project's main package pool as Global when the table is Local.
// Otherwise the shared model of the object's host when it is an authoring
// host that has made one, with a reference added. Null when there is none
// (a host that is no authoring host, or one that has not loaded its script
// types). The caller releases the model. A new model may raise what making
// one raises.
TypeModel* GetTypeModel(spHandle* object);
