// BoxTool: stand-in for the tool "Create a box" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class BoxTool : public StandInTool {};
