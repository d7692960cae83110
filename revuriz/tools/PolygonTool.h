// PolygonTool: stand-in for the tool "Create a polygon" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class PolygonTool : public StandInTool {};
