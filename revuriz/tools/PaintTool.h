// PaintTool: stand-in for the tool "Paint textures" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class PaintTool : public StandInTool {};
