// RotateTool: stand-in for the tool "Rotate the selected objects" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class RotateTool : public StandInTool {};
