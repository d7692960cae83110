// Movie textures over the file-dialog, video and pixel-port services.
#include "revuriz/MovieTexture.h"

rnPort* ChooseMovieTexture(Pool*, const INT32*, INT32) { return nullptr; }

void SetMovieTexturePosition(rnPort*, REAL) {}
