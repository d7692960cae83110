// The framing of the files the player fetches: web packages (".kwc", and
// ".kwn" for a raw-data package) and stream files (".kws"). Both are written
// over an open file stream of the platform service: a 20-byte head, for
// content version 224 and above the record list of the package's component
// dependencies, then the body as compressed sections. A stream file adds
// its block record, an optional directory of block offsets that lets the
// player seek, and time-stamped blocks whose contents a per-block callback
// writes. blPackage::SaveAsWeb and SaveAsStream call these; the tests and
// the sample content builder call them directly.
//
// Every byte position here is binding: the player's stream reader reads it.
#pragma once

#include "generic/Types.h"

struct Pool;
struct fiFile;

constexpr INT32 kWebHeadLength = 20;      // the head of a web package
constexpr INT32 kStreamHeadLength = 32;   // head and block record of a stream file
constexpr INT32 kStreamBlockRecord = 12;  // the block record's length word
constexpr INT32 kStreamBlockMs = 2000;    // block length in milliseconds
constexpr UINT32 kStreamEndMark = 0xFFFFFFFFu;
constexpr UINT32 kWebDependencyVersion = 224;  // a record list follows the head from this version on

// The file name's extension is ".kwn", compared without case: the file is
// a raw-data package ("KWN2").
BOOL blIsComponentFileName(const CHAR* fileName);

// What a web package is written with.
struct blWebFileArgs {
  UINT32 version;          // content version written into the head
  BOOL uncompressed;       // the body is written as it is
  BOOL component;          // "KWN2": the pool's raw data block; else "KWC2": the pool in web mode
  const CHAR* components;  // the package's component list (';'-joined), or null/empty for none
};

// Writes a web package to stream (positioned at 0, compression off) and
// answers its length in bytes. Raises the stream's error (6) when a write
// fails and 12 when a component package's pool has no raw data.
INT32 blWriteWebFile(fiFile* stream, Pool* pool, const blWebFileArgs* args);

// The callback that writes block `index` (the window [start, start + 2 s)):
// the stream data of every object that plays in it. FALSE ends the file.
typedef BOOL (*blStreamBlockWriter)(fiFile* stream, INT32 index, REAL start, void* user);

// What a stream file is written with, and what the writer reports.
struct blStreamFileArgs {
  UINT32 version;
  BOOL seekable;                   // a directory of block offsets, a new compressed section per block
  UINT32 durationMs;               // the stream's length; N = ceiling(duration / 2000) blocks
  const CHAR* components;          // as for a web package
  blStreamBlockWriter writeBlock;  // null: empty blocks
  void* user;
  UINT16 linearBitRate;  // the head's bit rate of a stream without directory; the callback may set it
  // Out:
  INT32 blocks;    // N
  UINT32 bitRate;  // the head's bit-rate word as written
  UINT32 fileSize;
  // Called once the end mark is written and the last section finished, with
  // fileSize set and before the head is written again: it may set
  // linearBitRate from what the blocks came to. Null: none.
  void (*finish)(blStreamFileArgs* args);
};

// Writes a stream file to stream (positioned at 0, compression off) and
// answers its length. Raises as blWriteWebFile does; a callback that answers
// FALSE raises 6.
INT32 blWriteStreamFile(fiFile* stream, Pool* pool, blStreamFileArgs* args);
