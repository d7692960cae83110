// The render, picture and texture areas' part of the media layer's
// configuration (core/sound/MediaConfiguration.h joins it with the sound
// area's): the texture map's class row and the colour table's and the
// render ports' service factories.
#pragma once

#include "core/kernel/spClassRows.h"
#include "core/kernel/spInstance.h"

// The texture map.
spClassRows RenderClassRows();

// Puts the colour table's and the render ports' factories into t.
void AddRenderFactories(spFactoryTable* t);
