// The media layer's part of a configuration: the sound area's class and
// service rows joined with the render area's (core/render/
// RenderConfiguration.h), the hooks through which the kernel reaches the
// layer, and the configuration of a program that carries the engine up to
// the media layer (its tests), installed from that program's main
// (docs/composition.md).
#pragma once

#include "core/kernel/spClassRows.h"
#include "core/kernel/spInstance.h"

// The sound area's classes: the sound and the phoneme.
spClassRows SoundClassRows();

// Puts the media layer's service factories (the colour table, the render
// ports, the wave and MIDI services and the codecs) into t.
void AddMediaFactories(spFactoryTable* t);

// The kernel's services, the script layer's and the media layer's.
const spFactoryTable& MediaFactoryTable();

// Adds the classes of the layers below and the media layer's to the host's
// class table, without the program's layout records.
void AddMediaClasses(spInstance* host);

// AddMediaClasses, then the program's layout records.
void RegisterMediaClasses(spInstance* host);

// The hooks the kernel reaches the media layer through: a web stream's
// pacing sound and the sounds of a pool a content file drops.
void InstallMediaLayer();

// The configuration of a program that carries the layers up to the media
// layer: its factories and classes, and the script layer's hooks and its own.
void InstallMediaConfiguration();
