// The scene layer's part of a configuration: the rows of its classes and of
// the physics service, the hooks through which the layers below reach it,
// and the configuration of a program that carries the engine up to the
// scene layer (its tests), installed from that program's main
// (docs/composition.md).
#pragma once

#include "core/kernel/spClassRows.h"
#include "core/kernel/spInstance.h"

// The layer's classes: geometry, behaviours, meshes, world objects and
// characters.
spClassRows SceneClassRows();

// Puts the physics service's factory into t.
void AddSceneFactories(spFactoryTable* t);

// The kernel's services and those of the script, media and scene layers.
const spFactoryTable& SceneFactoryTable();

// Adds the classes of the layers below and the scene layer's to the host's
// class table, without the program's layout records.
void AddSceneClasses(spInstance* host);

// AddSceneClasses, then the program's layout records.
void RegisterSceneClasses(spInstance* host);

// The hooks the layers below reach the scene through: a web stream target's
// behaviours, a sound track object's place and a mesh's skinned links.
void InstallSceneLayer();

// The configuration of a program that carries the layers up to the scene
// layer: its factories and classes, and the hooks of the script, media and
// scene layers.
void InstallSceneConfiguration();
