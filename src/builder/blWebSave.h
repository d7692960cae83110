// What one save of a project's web files is done with: the record the
// caller fills (zeroed first) and the writers report into. blDoc::SaveAsWeb
// drives the package writers (blPackage::SaveAsWeb for web packages,
// blPackage::SaveAsStream for stream packages) over it.
#pragma once

#include "generic/Types.h"

struct blPackage;

constexpr INT32 kStreamCmdBytes = 1024;
constexpr INT32 kStreamNameBytes = 64;

// The content versions the web files are written for: the 4.3 player's and
// the 5.0 player's.
constexpr UINT32 kWebVersion43 = 223;
constexpr UINT32 kWebVersion50 = 224;

struct blSaveWebParms {
  UINT32 version;                   // 0: chosen by the save; 223 for the 4.3 player, 224 for the 5.0 player
  BOOL uncompressed;                // a web package's body is written without compression
  blPackage* singlePkg;             // only this package is written, and no main web file
  blPackage* streamPkg;             // this stream package is written seekable, into "WebSeekable"
  UINT32 bandwidth;                 // out: bits per second of the seekable stream
  UINT32 duration;                  // out: its length in milliseconds
  CHAR streamCmd[kStreamCmdBytes];  // the main web file's command that starts the stream; built when empty
  CHAR geomName[kStreamNameBytes];  // the geometry the stream's transform behaviour drives
  CHAR behaveName[kStreamNameBytes];
};
