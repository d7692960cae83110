// frClipboard: the tool's clipboard access. The application owns one; it
// registers the tool's private clipboard formats when it is made and puts,
// tests, reads and empties the clipboard for the windows that copy and
// paste. The data of every private format is a text property file in a
// global memory block: a copying window writes its objects into a memory
// stream through a text property writer and hands the stream's block over
// (frCopyToClipboard); a pasting window reads the block through a memory
// stream (OpenRead, CloseRead). Formats are named by their index in one
// program-wide table of ten.
#pragma once

#include <functional>

#include "generic/Types.h"

struct fiFile;
struct spInstance;
struct trStruct;

// Indexes of the format table.
enum frClipboardFormatIndex : INT32 {
  kClipNone = 0,
  kClipGeometry = 1,       // "Geometry": models
  kClipImage = 2,          // CF_DIB: images
  kClipSymbolDef = 3,      // "SymbolDef": registered only
  kClipBuildFile = 4,      // "BuildFile": project items
  kClipBehaviorKeys = 5,   // "BehaviorKeys": behaviour keys
  kClipProperties = 6,     // "Properties": property values
  kClipMaterials = 7,      // "Materials": materials
  kClipBehaviorTasks = 8,  // "BehaviorTasks": tasks
  kClipObjects = 9,        // "Objects": a mixed selection
};
constexpr INT32 kClipboardFormatCount = 10;

// The clipboard format number at the index; 0 for index 0, for an index
// outside 0 to 9 and before the clipboard object registered the formats.
UINT32 frClipboardFormat(INT32 index);

// Whether the index names an entry of the table (0 to 9). Every operation
// checks it: an index outside answers false, null or refuses.
inline BOOL frClipboardIndexValid(INT32 index) { return index >= 0 && index < kClipboardFormatCount; }

class frClipboard final {
 public:
  // Registers the eight names and fills the table; index 2 is CF_DIB.
  frClipboard();
  ~frClipboard();
  frClipboard(const frClipboard&) = delete;
  frClipboard& operator=(const frClipboard&) = delete;

  // The operation table, in order.
  // Puts the global block on the clipboard as the index's format; the
  // clipboard takes the block over. Raises 1 when the index is outside 0
  // to 9, the clipboard cannot be opened or it refuses the data: the block
  // is then still the caller's to free.
  virtual void SetData(UINT32 block, INT32 index);
  // Empties the clipboard; false when it cannot be opened.
  virtual BOOL Empty();

  // Whether the clipboard holds the index's format (opened for the main
  // window and closed again); false for an index outside 0 to 9 (without
  // touching the clipboard) or when it cannot be opened.
  BOOL HasFormat(INT32 index);
  // The index's data as a read-only memory stream over the whole block,
  // leaving the clipboard open; null (clipboard closed) for an index
  // outside 0 to 9 (untouched), when it cannot be opened, holds no such
  // data or no stream can be made. Every stream goes back through CloseRead.
  fiFile* OpenRead(INT32 index);
  // Detaches the stream from the clipboard's block (which stays on the
  // clipboard), releases the stream and closes the clipboard.
  void CloseRead(fiFile* stream);
};

// The copy sequence every writing window uses: a growable memory stream of
// the host's file service with a text property writer on it; `write` lets
// the selected objects write themselves and answers whether it wrote
// anything. When it did, the stream's block is detached, the stream
// released, the clipboard emptied and the block set as the index's format.
// Answers whether the data reached the clipboard. An error raised while
// writing releases the stream (and its block) and goes on to the caller;
// when the clipboard refuses the block, the block is freed here and error 1
// goes on. Nothing is done without a clipboard or a file service.
BOOL frCopyToClipboard(spInstance* host, frClipboard* clipboard, INT32 index,
                       const std::function<BOOL(trStruct* writer)>& write);
