// The engine's error codes by name: every raise and every test of a caught
// code uses these. The numbers are binding (content and other engine copies
// compare them); exErrorText (exSys.cpp) holds the message text of each.
#pragma once

#include "core/kernel/piCom.h"

constexpr INT32 exErrNone = 0;
constexpr INT32 exErrOutOfMemory = 1;
constexpr INT32 exErrMemoryCorrupt = 2;
constexpr INT32 exErrRefCountCorrupt = 3;
constexpr INT32 exErrInvalidParam = 4;
constexpr INT32 exErrFreeFailed = 5;
constexpr INT32 exErrWriteFailed = 6;
constexpr INT32 exErrReadFailed = 7;
constexpr INT32 exErrAssertFailed = 8;
constexpr INT32 exErrSyntax = 9;
constexpr INT32 exErrFileNotFound = 10;
constexpr INT32 exErrOpenFailed = 11;
constexpr INT32 exErrFileCorrupt = 12;
constexpr INT32 exErrFileMissing = 13;
constexpr INT32 exErrNoBackport = 14;
constexpr INT32 exErrBadHeader = 15;
constexpr INT32 exErrIncompatibleVersion = 16;
constexpr INT32 exErrBadAddress = 17;
constexpr INT32 exErrBufferTooSmall = 18;
constexpr INT32 exErrStringNotFound = 19;
constexpr INT32 exErrNoSuperclass = 20;
constexpr INT32 exErrPluginVersion = 21;
constexpr INT32 exErrClassMissing = 22;
constexpr INT32 exErrPropTypeNotFound = 23;
constexpr INT32 exErrCancelled = 24;
constexpr INT32 exErrProgramNotOpened = 25;
constexpr INT32 exErrBuildFailed = 26;
constexpr INT32 exErrKeyOutOfOrder = 27;
constexpr INT32 exErrRendererInit = 28;
constexpr INT32 exErrRendererOutOfPolys = 29;
constexpr INT32 exErrJpeg = 30;
constexpr INT32 exErrUndefinedSymbol = 31;
constexpr INT32 exErrRenameFailed = 32;
constexpr INT32 exErrBadHandle = 33;
constexpr INT32 exErrStackOverflow = 34;
constexpr INT32 exErrStackUnderflow = 35;
constexpr INT32 exErrReadOnlyFile = 36;
constexpr INT32 exErrWavelet = 37;  // no text: the wavelet codec failed or lacked memory

// The codes below this one have a message text.
constexpr INT32 exErrTextCount = exErrReadOnlyFile + 1;
