// VertexTool: stand-in for the tool "Add a vertex" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class VertexTool : public StandInTool {};
