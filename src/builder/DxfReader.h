// The DXF reader: meshes from the ENTITIES section of a DXF text file, one
// poly unit per layer made from polygon meshes, polyface meshes and 3D
// faces; and the group test by which the open-by-extension routing and the
// file type detection recognise a DXF file by its contents.
#pragma once

#include "core/kernel/piCom.h"

struct fiFile;
struct frObject;
struct auModel;
class frSelect;

// How a group's value line is read, by its code (a code of 1000 or more
// typed as the code less 1000): below 10 and 999 text, below 60, 140 to 147
// and 210 to 239 real, any other integer.
enum DxfValueKind : INT32 {
  dxfText = 0,
  dxfReal = 1,
  dxfInteger = 2,
};
DxfValueKind DxfKindOfCode(INT32 code);

// One group: its code and its value as its kind reads it.
struct DxfGroup {
  INT32 code = 0;
  DxfValueKind kind = dxfText;
  INT32 integer = 0;    // an integer's value (atol of the first word)
  double real = 0;      // a real's value (atof of the first word)
  CHAR text[256] = {};  // a text's line, at most 255 characters
};

// Groups read one after another from a stream's position. Lines end with
// CR, LF or CR LF; the code line is a decimal integer after any blanks (at
// most 19 characters of it are read). The group read last can be pushed
// back once, and the next read answers it again.
class DxfGroupReader {
 public:
  explicit DxfGroupReader(fiFile* stream) : stream_(stream) {}
  // The next group; FALSE at the end of input, or when the code line is no
  // number or has no value line after it.
  BOOL Read(DxfGroup* group);
  void PushBack() { pushedBack_ = haveLast_; }

 private:
  INT32 GetChar();
  // One line without its end, at most size - 1 characters kept; FALSE when
  // the input ended before any character or line end.
  BOOL ReadLine(CHAR* line, INT32 size);

  fiFile* stream_;
  UINT8 buffer_[4096];
  INT32 at_ = 0;
  INT32 filled_ = 0;
  BOOL ended_ = FALSE;
  DxfGroup last_;
  BOOL haveLast_ = FALSE;
  BOOL pushedBack_ = FALSE;
};

// TRUE when one group can be read from the stream's position; the stream is
// left where it was.
BOOL IsDxfFile(fiFile* stream);

// Reads the file's ENTITIES into poly units under target, one per layer,
// each listed in importList (as a whole object) when made and sent message
// 15 at the end. Coordinates are scaled by 72 model units per DXF unit;
// points within 0.0001 of a mesh's vertex reuse it. The first bad entity
// shows its message and ends the reading; what was made stays.
void ReadDxf(auModel* model, fiFile* stream, frObject* target, frSelect* importList);
