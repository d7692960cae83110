// Movie textures: a pixel port whose movie field holds a movie of the video
// service, which keeps the port as the movie's user data and copies the
// movie's frames into it. A 3D view shows one behind its scene; whoever sets
// the render time seeks it (the render device's back-image time).
#pragma once

#include "generic/Types.h"

struct Pool;
struct rnPort;

// Asks for a movie file (".avi"), makes a port of the rectangle
// (INT32[4]) with bitsPerPixel / 8 bytes per pixel in the pool, binds the
// movie to it and shows its first frame. Null when the dialog was
// cancelled; a port without a movie when the movie does not open.
rnPort* ChooseMovieTexture(Pool* pool, const INT32* rect, INT32 bitsPerPixel);
// Copies the frame at that fraction of the movie's length (0 to 1) into the
// movie's port; nothing for a null port or a port without a movie.
void SetMovieTexturePosition(rnPort* port, REAL fraction);
