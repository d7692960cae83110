// kemra-play's window mode (--window): the host's window on the desktop
// through the presenter, the frame pump on the real clock, the mix through
// the real-time sound sink, until the window closes.
#pragma once

#include "generic/Types.h"
#include "shell/play/PlayHost.h"

// Runs an opened host until its window closes (its close button, or an
// interrupt or termination signal): each turn the presenter shows the
// window and posts the desktop's input, then the waiting messages run.
// Before each tick the downloads are delivered and the commands and clicks
// due are sent; after each tick (up to --frames N when given) the frame is
// written to --out; after tick N the pump stops and the last frame stays,
// while input still reaches the core. Without a display: a message and exit status 4.
INT32 RunPlayWindow(PlayHost* host, const PlayOptions& options);
