// DecalTool: stand-in for the tool "Apply a bitmap decal" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class DecalTool : public StandInTool {};
