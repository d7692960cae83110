// What a stream does to the behaviours of its target (InetStreamBehaviorAccess),
// installed into the stream by the composition root.
#pragma once

#include "core/net/InetStream.h"

const InetStreamBehaviorAccess* InetStreamBehaviors();
