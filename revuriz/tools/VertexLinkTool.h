// VertexLinkTool: stand-in for the tool "Link a vertex to a bone" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class VertexLinkTool : public StandInTool {};
