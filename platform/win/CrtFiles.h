// The C library's buffered file streams in the shape the engine's file
// streams call them: fopen on an engine path, fread and fwrite, ungetc,
// fseek and ftell, the end-of-file indicator, and the change of a file's
// size. An open stream is a 32-bit handle of the platform's table, so engine
// data can keep it.
#pragma once

#include "platform/Exports.h"
KEMRA_PLATFORM_API_BEGIN

#include <cstdint>

typedef uint32_t CRTFILE;  // 0 for none

constexpr int32_t CRT_EOF = -1;
// Origins of CrtSeek.
constexpr int32_t CRT_SEEK_SET = 0;
constexpr int32_t CRT_SEEK_CUR = 1;
constexpr int32_t CRT_SEEK_END = 2;

// Opens an engine path with an fopen mode text ("rb", "wb", "rb+", "r", "w",
// "r+"; text modes translate nothing here). 0 when the file cannot be opened,
// is a folder, or is read-only and the mode writes.
CRTFILE CrtOpen(const char* path, const char* mode);
// Flushes and closes; 0 on success.
int32_t CrtClose(CRTFILE f);
// Bytes moved.
uint32_t CrtRead(void* buffer, uint32_t count, CRTFILE f);
uint32_t CrtWrite(const void* buffer, uint32_t count, CRTFILE f);
// Pushes one byte back; the byte, or CRT_EOF.
int32_t CrtUngetc(int32_t c, CRTFILE f);
// 0 on success.
int32_t CrtSeek(CRTFILE f, int64_t offset, int32_t origin);
// The position, or -1.
int64_t CrtTell(CRTFILE f);
// Nonzero once a read has met the end of the file.
int32_t CrtEof(CRTFILE f);
// Writes out the stream's buffer; 0 on success.
int32_t CrtFlush(CRTFILE f);
// Cuts or extends the file to size bytes (the stream's buffer is flushed
// first); 0 on success.
int32_t CrtChangeSize(CRTFILE f, int64_t size);

KEMRA_PLATFORM_API_END
