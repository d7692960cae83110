// LinkTool: stand-in for the tool "Link two objects" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class LinkTool : public StandInTool {};
