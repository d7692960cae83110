// BoneTool: stand-in for the tool "Create a bone" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class BoneTool : public StandInTool {};
