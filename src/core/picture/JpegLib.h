// libjpeg's declarations for the engine's files. The library's
// configuration header types INT32 as long unless XMD_H says the word types
// are there (they are: generic/Types.h), and it defines macros with common
// names (TRUE, FALSE, LOCAL, GLOBAL …) that would reach the files after the
// includer in a unity batch: they go after the includes.
#pragma once

#include <cstdio>

#include "generic/Types.h"

#define XMD_H
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#undef XMD_H
#undef TRUE
#undef FALSE
#undef FAR
#undef METHODDEF
#undef LOCAL
#undef GLOBAL
#undef EXTERN
