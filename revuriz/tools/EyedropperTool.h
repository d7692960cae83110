// EyedropperTool: stand-in for the tool "Pick up a color from the view" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class EyedropperTool : public StandInTool {};
