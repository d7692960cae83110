// KepFile: the context of one open package file (".kep"). A package stores
// many pools, each as one chunk in a region of the file, behind a 132-byte
// header; the directory chunk's pool holds the chunk table and the Document.
// The context loads chunks on demand (at once or through the asynchronous
// pool loads), saves changed chunks without overwriting the committed state,
// writes the header, rotates a backup and writes single-pool content files
// ('KENC') for the web player. The file table service (FileTable.h) embeds
// four contexts.
//
// Every byte position below is binding: the player shells and player cores
// read these files.
#pragma once

#include "core/kernel/PoolAsync.h"
#include "core/kernel/spHandle.h"

struct KepFile;
struct FileTable;
struct Package;
struct Document;
struct InetStream;
struct oftPreloadRec;

// The package and content magics: four-character codes held as 32-bit values
// whose most significant byte is the first letter, so that the bytes appear
// reversed in the file ("2NEK", "CNEK").
constexpr UINT32 kKepMagic = 0x4B454E32u;      // 'KEN2'
constexpr UINT32 kContentMagic = 0x4B454E43u;  // 'KENC'
// Web and stream file magics, stored in reading order.
constexpr UINT32 kWebMagic = FourCC("KWC2");
constexpr UINT32 kStreamMagic = FourCC("KWS2");
// The dependency record's tag, stored so that it reads d, e, p, d.
constexpr UINT32 kDependencyTag = FourCC("depd");
// The URL block's allocation tag.
constexpr UINT32 kUrlTag = FourCC("KURL");

constexpr UINT32 kKepVersion = 223;                   // the only package version read and written
constexpr UINT32 kKepHeaderSize = 132;                // package and content header
constexpr UINT32 kKepRecordLength = 112;              // the file record: its length word and 108 bytes
constexpr UINT32 kKepRecordBody = 108;                // bytes of the record after its length word
constexpr UINT32 kContentUnsetVersion = 0x01020304u;  // a pool version word that was never set
constexpr UINT32 kContentDefaultVersion = 217;        // the content version written for it
constexpr UINT32 kContentDependencyVersion = 224;     // from this version on a dependency block follows
constexpr UINT32 kWebMinVersion = 221;                // web and stream headers accepted by PreloadStreamFile
constexpr UINT32 kWebMaxVersion = 224;
constexpr INT32 kKepStrings = 7;      // header strings
constexpr UINT32 kMaxChunkId = 4095;  // chunk ids are 12-bit, from 1

// KepFile flags (context word 6, header offset 40).
enum KepFileFlags : UINT32 {
  kfReadOnly = 0x01,  // opened without write access; never stored set
  kfWebFiles = 0x02,  // every chunk but the directory is a web file of its own
  kfContent = 0x04,   // set by the content-file writer
};

// Content player flags (content header offset 80), added to the context's.
enum KepPlayerFlags : UINT32 {
  kpfHardware = 1,
  kpfUseNativeSound = 2,
  kpfUse32BitPlayer = 4,
  kpfAAMedium = 8,  // globalAntiAlias is GlobalAAMedium (81)
  kpfAAHigh = 16,   // globalAntiAlias is GlobalAAHigh (82)
};

// A chunk-table entry (8 bytes, two little-endian words; saved inside the
// directory pool):
//   word 0: bit 0 reserved (0); bit 1 stored (owns a region); bit 2 reserved,
//           cleared whenever the entry is freed or saved; bits 3-4 state;
//           bits 5-31 the region's size in bytes
//   word 1: bits 0-11 chunk id (0: a free region); bits 12-31 the loaded
//           pool's size in 16-byte units, 0 when not recorded
// A region's offset is not stored: regions follow the header in table order.
enum ChunkState : UINT32 {
  csNew = 0,        // not yet committed, never written
  csCommitted = 1,  // described by the last written directory
  csWritten = 2,    // written since the last commit
  csDeleted = 3,    // deleted since the last commit; its region stays reserved
};

struct ChunkEntry {
  UINT32 word0;
  UINT32 word1;

  static constexpr UINT32 kStored = 0x02;
  static constexpr UINT32 kReserved2 = 0x04;
  static constexpr INT32 kStateShift = 3;
  static constexpr UINT32 kStateMask = 0x18;
  static constexpr INT32 kSizeShift = 5;
  static constexpr UINT32 kIdMask = 0xFFF;
  static constexpr INT32 kPoolSizeShift = 12;

  bool IsStored() const { return (word0 & kStored) != 0; }
  ChunkState State() const { return static_cast<ChunkState>((word0 & kStateMask) >> kStateShift); }
  UINT32 Size() const { return word0 >> kSizeShift; }
  UINT32 Id() const { return word1 & kIdMask; }
  // The recorded pool size in bytes (0 when none).
  UINT32 PoolSize() const { return (word1 >> kPoolSizeShift) << 4; }
  bool IsLive() const { return Id() != 0 && State() != csDeleted; }

  void SetState(ChunkState s) { word0 = (word0 & ~kStateMask) | (static_cast<UINT32>(s) << kStateShift); }
  void SetSize(UINT32 n) { word0 = (word0 & ((1u << kSizeShift) - 1)) | (n << kSizeShift); }
  void SetId(UINT32 id) { word1 = (word1 & ~kIdMask) | (id & kIdMask); }
};
static_assert(sizeof(ChunkEntry) == 8);

// The first 20 bytes of a package, content, web or stream file.
struct KepFileHead {
  UINT32 magic;    // kKepMagic, kContentMagic, or 'KWC2' / 'KWS2' in reading order
  UINT32 version;  // package 223; content: the pool's version (217 when unset)
  UINT32 offset;   // package: the directory chunk's offset; content: the header length
  UINT32 word12;   // package: 0; content: window width and height (16 bits each)
  UINT32 size;     // package: the directory chunk's stored size; content: the pool's saved size
};
static_assert(sizeof(KepFileHead) == 20);

// The file record as stored (offsets 20 to 131 of the header): the context's
// fields after its method table, with every pointer word written as 0.
struct KepFileRecord {
  UINT32 length;                // 20: 112
  UINT32 owner;                 // 24: 0
  UINT32 stream;                // 28: 0
  UINT32 directoryPool;         // 32: 0
  UINT32 directoryChunk;        // 36
  UINT32 flags;                 // 40: KepFileFlags (bit 0 never set)
  UINT32 chunkTable;            // 44: 0
  UINT32 document;              // 48: 0
  UINT32 chunkTableIndex;       // 52: position in the directory pool's bind list
  UINT32 documentIndex;         // 56
  UINT32 headerSize;            // 60: 132
  UINT32 objectIdCounter;       // 64
  UINT32 reserved13;            // 68: 0
  UINT32 url;                   // 72: 0
  UINT32 bgColor;               // 76: red, green, blue, alpha bytes
  UINT32 playerFlags;           // 80: KepPlayerFlags
  UINT32 playerVersion;         // 84: major << 24 | minor << 16 | release << 8 | build
  UINT32 strings[kKepStrings];  // 88: content files: the strings' file offsets; packages: 0
  UINT32 bandwidth;             // 116: content files: stream bandwidth; packages: 0
  UINT32 duration;              // 120: content files: stream duration; packages: 0
  UINT32 reserved[2];           // 124: 0
};
static_assert(sizeof(KepFileRecord) == kKepRecordLength);

// The whole 132-byte header of a package or content file.
struct KepFileHeader {
  KepFileHead head;
  KepFileRecord record;
};
static_assert(sizeof(KepFileHeader) == kKepHeaderSize);
static_assert(offsetof(KepFileHeader, record.directoryChunk) == 36);
static_assert(offsetof(KepFileHeader, record.chunkTableIndex) == 52);
static_assert(offsetof(KepFileHeader, record.objectIdCounter) == 64);
static_assert(offsetof(KepFileHeader, record.bgColor) == 76);
static_assert(offsetof(KepFileHeader, record.strings) == 88);
static_assert(offsetof(KepFileHeader, record.bandwidth) == 116);

// The caller's completion routine of a preload request (registered with
// spCallbackRegistry); its answer is the request's answer.
typedef INT32 oftPreloadCallback(oftPreloadRec* request);

// The preload request of an asynchronous (or immediate) chunk load: 156
// bytes. It is the pool loader's request (the file request and the loader's
// fields), followed by the package code's own words. What the request's
// fields mean here:
//   mode           16 bits: 2 loads at once, 1 through the worker
//   flags          the status byte: 2 done, 4 succeeded; a request that
//                  succeeded attaches its pool to the file (ChunkReadDone)
//   stream, position, count: the read; doneCallback: ChunkReadDone
//   imageSize      the recorded pool size (0: from the stored size)
//   chunkId, pool  the chunk and the loaded pool
struct oftPreloadRec : PoolLoadRequest {
  ptr32<KepFile> file;              // 56: the file context
  spCallbackHandle callerCallback;  // 60: oftPreloadCallback of the caller, or 0
  UINT32 preloadFlags;              // 64: kPreloadReload and the caller's bits
  ptr32<CHAR> url;                  // 68: the URL to load, or none for the package's own chunk
  ptr32<CHAR> url2;                 // 72: a second copy of the URL for the web loader
  ptr32<Package> package;           // 76: the package that asked
  ptr32<InetStream> streamObject;   // 80: the stream object that delivered the data
  UINT32 reserved[18];              // 84: the caller's
};
static_assert(sizeof(oftPreloadRec) == 156);

constexpr UINT16 kPreloadAtOnce = 2;       // load mode: at once
constexpr UINT32 kPreloadReload = 0x8000;  // preload flag: reload even when loaded

// What WritePackageFile reads of the project document (the authoring host's
// project): the builder's document registers these for its host. Strings
// are handles into the string table of `pool`.
struct KepProjectInfo {
  Pool* pool;
  strHandle title;
  strHandle authorName;
  strHandle authorCopyright;
  strHandle components;  // the render components the content asks for
  INT32 windowWidth;
  INT32 windowHeight;
  UINT32 bgColor;  // red in the lowest byte, then green, blue, alpha
  BOOL hardware;
  BOOL useNativeSound;
  BOOL use32BitPlayer;
  INT32 globalAntiAlias;   // GlobalAANone 80, GlobalAAMedium 81, GlobalAAHigh 82
  UINT8 playerVersion[4];  // major, minor, release, build

  // The project of a host (null when none) and its registration.
  static const KepProjectInfo* Of(spInstance* host);
  static void Register(spInstance* host, const KepProjectInfo* info);
};

constexpr INT32 kGlobalAAMedium = 81;
constexpr INT32 kGlobalAAHigh = 82;

// The context's operations in slot order (each takes the context first).
struct KepFileMethods {
  HRESULT (*QueryInterface)(KepFile* self, const GUID* iid, void** out);
  UINT32 (*AddRef)(KepFile* self);
  INT32 (*Close)(KepFile* self);
  void (*SetURL)(KepFile* self, const CHAR* text);
  Pool* (*NewPool)(KepFile* self);
  INT32 (*ReleasePool)(KepFile* self, Pool* pool);
  void (*UnloadPools)(KepFile* self);
  BOOL (*PreloadChunk)(KepFile* self, oftPreloadRec* request);
  INT32 (*Unused1)(KepFile* self, void* a, void* b);
  BOOL (*PreloadStreamFile)(KepFile* self, oftPreloadRec* request, const CHAR* name);
  void (*SetHeaderStrings)(KepFile* self, const CHAR* s1, const CHAR* s2, const CHAR* s3, const CHAR* s4);
  void (*WriteHeader)(KepFile* self);
  void (*CommitChunks)(KepFile* self);
  void (*RevertChunks)(KepFile* self);
  void (*RenameFile)(KepFile* self, const CHAR* name);
  void (*RotateBackup)(KepFile* self);
  BOOL (*CopyFileTo)(KepFile* self, const CHAR* name);
  UINT32 (*AddChunk)(KepFile* self, Pool* pool);
  Pool* (*LoadChunkSync)(KepFile* self, UINT32 chunkId);
  Pool* (*LoadPoolFile)(KepFile* self, const CHAR* name);
  void (*DeleteChunk)(KepFile* self, UINT32 chunkId);
  Pool* (*FindChunkPool)(KepFile* self, UINT32 chunkId);
  UINT32 (*SaveChunk)(KepFile* self, Pool* pool, uArray* bindList);
  void (*SaveAll)(KepFile* self);
  UINT32 (*GetChunkPoolSize)(KepFile* self, UINT32 chunkId);
  UINT32 (*WritePackageFile)(KepFile* self, const CHAR* name, MarkArgs* args);
  Package* (*FindPackage)(KepFile* self, UINT32 chunkId);
  BOOL (*GetWebFileName)(KepFile* self, UINT32 chunkId, CHAR* path);
};
static_assert(sizeof(KepFileMethods) == 28 * 8);
SP_SLOT_LIST(KepFileMethods, spNoSlots, QueryInterface, AddRef, Close, SetURL, NewPool, ReleasePool,
             UnloadPools, PreloadChunk, Unused1, PreloadStreamFile, SetHeaderStrings, WriteHeader,
             CommitChunks, RevertChunks, RenameFile, RotateBackup, CopyFileTo, AddChunk, LoadChunkSync,
             LoadPoolFile, DeleteChunk, FindChunkPool, SaveChunk, SaveAll, GetChunkPoolSize, WritePackageFile,
             FindPackage, GetWebFileName);

// The context (112 bytes): everything after the method table is also the
// body of the stored file record (KepFileRecord).
struct KepFile {
  ptr32<const KepFileMethods> vtbl;
  ptr32<FileTable> owner;
  ptr32<fiFile> stream;       // null while the context is free
  ptr32<Pool> directoryPool;  // holds the chunk table and the document
  UINT32 directoryChunk;
  UINT32 flags;              // KepFileFlags
  ptr32<uArray> chunkTable;  // ChunkEntry elements, in the directory pool
  ptr32<Document> document;
  UINT32 chunkTableIndex;  // the chunk table's position in the directory's bind list
  UINT32 documentIndex;    // the document's
  UINT32 headerSize;       // 132
  UINT32 objectIdCounter;  // the last id given to an object of a pool of this context
  UINT32 reserved13;
  ptr32<CHAR> url;  // a block tagged 'KURL', or null
  UINT32 bgColor;   // content files only
  UINT32 playerFlags;
  UINT32 playerVersion;
  ptr32<CHAR> strings[kKepStrings];  // separately allocated texts, or null
  UINT32 bandwidth;                  // content files written by the web save
  UINT32 duration;
  UINT32 reserved[2];

  // Operations in slot order.
  static HRESULT QueryInterface(KepFile* self, const GUID* iid, void** out);
  static UINT32 AddRef(KepFile* self);
  static INT32 Close(KepFile* self);
  static void SetURL(KepFile* self, const CHAR* text);
  static Pool* NewPool(KepFile* self);
  static INT32 ReleasePool(KepFile* self, Pool* pool);
  static void UnloadPools(KepFile* self);
  static BOOL PreloadChunk(KepFile* self, oftPreloadRec* request);
  static INT32 Unused1(KepFile* self, void* a, void* b);
  static BOOL PreloadStreamFile(KepFile* self, oftPreloadRec* request, const CHAR* name);
  // Not in the table: a request that names a URL goes to the URL service.
  static BOOL PreloadUrl(KepFile* self, oftPreloadRec* request);
  static void SetHeaderStrings(KepFile* self, const CHAR* s1, const CHAR* s2, const CHAR* s3, const CHAR* s4);
  // Not in the table: a content header's strings 5 to 7 (the content's
  // title, author and copyright, shown by the player's Credits), after
  // SetHeaderStrings, which clears them with the others.
  static void SetCreditStrings(KepFile* self, const CHAR* title, const CHAR* author, const CHAR* copyright);
  static void WriteHeader(KepFile* self);
  static void CommitChunks(KepFile* self);
  static void RevertChunks(KepFile* self);
  static void RenameFile(KepFile* self, const CHAR* name);
  static void RotateBackup(KepFile* self);
  static BOOL CopyFileTo(KepFile* self, const CHAR* name);
  static UINT32 AddChunk(KepFile* self, Pool* pool);
  static Pool* LoadChunkSync(KepFile* self, UINT32 chunkId);
  static Pool* LoadPoolFile(KepFile* self, const CHAR* name);
  static void DeleteChunk(KepFile* self, UINT32 chunkId);
  static Pool* FindChunkPool(KepFile* self, UINT32 chunkId);
  static UINT32 SaveChunk(KepFile* self, Pool* pool, uArray* bindList);
  static void SaveAll(KepFile* self);
  static UINT32 GetChunkPoolSize(KepFile* self, UINT32 chunkId);
  static UINT32 WritePackageFile(KepFile* self, const CHAR* name, MarkArgs* args);
  static Package* FindPackage(KepFile* self, UINT32 chunkId);
  static BOOL GetWebFileName(KepFile* self, UINT32 chunkId, CHAR* path);

  // The chunk table (KepFileChunks.cpp).
  INT32 NumEntries() const;
  ChunkEntry* Entry(INT32 index) const;
  // The live entry of an id and its file offset; null (offset 0) when none.
  static ChunkEntry* FindChunk(KepFile* self, UINT32 chunkId, UINT32* offset);
  // Appends an entry {id, state 2, nothing stored}.
  static void AddEntry(KepFile* self, UINT32 chunkId);
  // One more than the highest id not deleted, at least 1; 0 past 4095.
  static UINT32 NewChunkId(KepFile* self);
  static void ReleaseChunkSpace(KepFile* self, UINT32 chunkId);
  static void FreeEntry(KepFile* self, INT32 index);
  // The first stored free region of at least n bytes (split when larger), or
  // a new entry at the end; answers its index and file offset.
  static INT32 AllocSpace(KepFile* self, UINT32 n, UINT32* offset);
  // The header size plus the sizes of all stored entries, free ones included.
  static UINT32 StoredLength(KepFile* self);

  // Opening and naming (KepFileSave.cpp).
  static void Reopen(KepFile* self, const CHAR* name);

  // The one method table of the contexts.
  static const KepFileMethods* Methods();
};
static_assert(sizeof(KepFile) == 112);
static_assert(offsetof(KepFile, objectIdCounter) == 44);
static_assert(offsetof(KepFile, url) == 52);
static_assert(offsetof(KepFile, strings) == 68);
static_assert(offsetof(KepFile, reserved) == 104);

// The completion routine of every chunk preload (registered as the
// loader's doneCallback): attaches a loaded pool to its file, releases a
// stream that is not the file's own, and calls the caller's routine.
INT32 ChunkReadDone(fiRequest* request);

// What the sound services of a pool's host do before a package file drops
// the pool: let go of what they hold from it (the voices of its sounds, a
// song in it). The sound module's is installed by the composition root;
// until then nothing is held. Answers the previous one (null: nothing).
typedef void (*KepDropSoundsProc)(Pool* pool);
KepDropSoundsProc SetKepDropSounds(KepDropSoundsProc proc);
