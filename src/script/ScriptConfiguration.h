// The script layer's part of a configuration: the rows of its classes and
// services, the hooks through which the kernel reaches it, and the
// configuration of a program that carries the engine up to the script layer
// (its tests), installed from that program's main (docs/composition.md).
#pragma once

#include "core/kernel/spClassRows.h"
#include "core/kernel/spInstance.h"

// The layer's classes: the compiled script, the symbol table and the
// compiled class records.
spClassRows ScriptClassRows();

// Puts the layer's service factories (the script machine and the built-in
// modules of the layer: math, memory, model) into t.
void AddScriptFactories(spFactoryTable* t);

// The kernel's services and the script layer's.
const spFactoryTable& ScriptFactoryTable();

// Adds the kernel's classes (its own configuration's and the web stream)
// and the script layer's to the host's class table, without the program's layout records (a configuration
// above adds its own rows first).
void AddScriptClasses(spInstance* host);

// AddScriptClasses, then the program's layout records.
void RegisterScriptClasses(spInstance* host);

// The hooks the kernel reaches the script layer through: the class table's
// layout builder and the native slots of script classes.
void InstallScriptLayer();

// The configuration of a program that carries the layers up to the script
// layer: its factories and classes and the layer's hooks.
void InstallScriptConfiguration();
