// The internet stream object: one progressive content stream while it
// arrives and plays. It carries the reader's state and is the clock of the
// behaviours it drives: behaviour states hold it and ask it for the stream
// time. InetStream.cpp holds the class's operations in their authoring form
// (the player's reader replaces those that read data), the stream clock,
// seeking and restarting, and the end of the content's component binding.
#pragma once

#include <cstddef>

#include "core/kernel/spCallbackRegistry.h"
#include "core/kernel/spClassIds.h"
#include "core/kernel/spHandle.h"

struct InetStream;
struct Object;
struct Sound;
struct fiFile;
struct IShellStream;
struct oftPreloadRec;
struct oftStreamHdr;
struct InetStreamState;
struct WaveData;
struct cvRender;
struct Pool;
struct Package;

// The class identifier, {2EF227C1-11AA-11D2-BA3A-0060081AEDA8}, is
// CLSID_InetStream of the registration list.
static_assert(CLSID_InetStream.Data1 == 0x2EF227C1 && CLSID_InetStream.Data2 == 0x11AA);

// InetStream's 15 operations after spHandle's 17.
struct InetStreamMethods : spHandleMethods {
  INT32 (*WriteReady)(InetStream* self);
  BOOL (*OnPreloadData)(InetStream* self, INT32 len, IShellStream* stream, BOOL first, BOOL last);
  void (*Request)(InetStream* self, INT32 len);
  BOOL (*ReadSlice)(InetStream* self);
  BOOL (*StreamFailed)(InetStream* self);
  void (*DoCallback)(InetStream* self, BOOL success);
  BOOL (*IsEmpty)(InetStream* self);
  REAL (*GetStreamTime)(InetStream* self);
  void (*SetSound)(InetStream* self, Sound* snd, REAL startTime);
  void (*Abort)(InetStream* self);
  void (*SetURL)(InetStream* self, const CHAR* url);
  void (*Pause)(InetStream* self);
  void (*Resume)(InetStream* self);
  void (*OnSeek)(InetStream* self, INT32 timeMs);
  BOOL (*IsLinearStream)(InetStream* self);
};
constexpr INT32 methNumInetStream = 32;
static_assert(sizeof(InetStreamMethods) == methNumInetStream * 8);
SP_SLOT_LIST(InetStreamMethods, spHandleMethods, WriteReady, OnPreloadData, Request, ReadSlice, StreamFailed,
             DoCallback, IsEmpty, GetStreamTime, SetSound, Abort, SetURL, Pause, Resume, OnSeek,
             IsLinearStream);

// The reader's states (`state`; the values are fixed). The "First" members
// are aliases of the member that follows them.
enum InetStateEnum : INT32 {
  insStart = 0,  // created, nothing read
  insFileFirst = 1,
  insFileHeader = 1,        // the 20-byte file head
  insFileStreamHeader = 2,  // the stream header of a seekable file
  insFileExtraHeader = 3,   // the extra header (version 224 files)
  insPoolFirst = 4,
  insPoolHeader = 4,      // inflating the 68-byte pool header
  insPoolContents = 5,    // inflating the pool body, or capturing raw bytes
  insPoolComponents = 6,  // waiting for the components of the dependency record
  insStreamFirst = 7,
  insStreamSlice = 7,     // next: a slice time stamp
  insStreamObjId = 8,     // next: an object identifier
  insStreamObjLen = 9,    // next: a record length
  insStreamObjData = 10,  // delivering record bytes
  insEnd = 11,            // complete, halted or failed
};
constexpr INT32 kInetStateBinding = insPoolComponents;
constexpr INT32 kInetStateReading = insStreamSlice;
constexpr INT32 kInetStateHalted = insEnd;

// The download progress display (show, percent 0 to 100) belongs to the
// player's view: the player's reader installs it; until then it shows
// nothing. Answers the previous one.
typedef void (*InetStreamProgressFn)(InetStream* stream, BOOL show, INT32 percent);
InetStreamProgressFn SetInetStreamProgress(InetStreamProgressFn show);

// What the stream reads of its pacing sound: whether it is a wave sound, its data (the sound
// service's handle of the voice) and its time; and what it asks of the
// host's sound service for that voice. The sound module's readers
// (SoundStreamAccess: `soundType`, `hSound`, its GetTime and the wave
// service) are installed by the composition root; until then the stream has
// no pacing sound. Tests install others.
struct InetStreamSoundAccess {
  BOOL (*IsWave)(Sound* snd);
  WaveData* (*GetHandle)(Sound* snd);
  REAL (*GetTime)(Sound* snd);
  BOOL (*IsPaused)(spInstance* host, WaveData* voice);
  void (*Pause)(spInstance* host, WaveData* voice);
  void (*Resume)(spInstance* host, WaveData* voice);
};
// What the stream does to the behaviours of its target: moving every
// geometry at and below it that plays the target's current behaviour to a
// time, starting the target's behaviour, and stopping it (a seek). The scene's (installed by the
// composition root); until then nothing.
struct InetStreamBehaviorAccess {
  void (*SeekBehaviorTime)(Object* target, REAL time);
  void (*StartBehavior)(Object* target);
  void (*StopBehavior)(Object* target);
};
// What the stream reads of the host's render view: whether it records a
// movie, its relative frame time (`relT` of its `vTime`) and its
// `frameTime`. The render view's module installs its readers; until it
// does, a view records no movie and reads 0 for both times.
struct InetStreamViewAccess {
  BOOL (*IsMovie)(cvRender* view);
  REAL (*RelTime)(cvRender* view);
  REAL (*FrameTime)(cvRender* view);
};
// Install readers (null: the defaults above); the previous ones are answered.
const InetStreamSoundAccess* SetInetStreamSoundAccess(const InetStreamSoundAccess* access);
const InetStreamViewAccess* SetInetStreamViewAccess(const InetStreamViewAccess* access);
const InetStreamBehaviorAccess* SetInetStreamBehaviorAccess(const InetStreamBehaviorAccess* access);

// The stream (156 bytes): every field one 32-bit word.
struct InetStream : spHandle {
  INT32 state;  // reading state: 7 reading slices, 11 halted
  BOOL abort;   // the stream was aborted
  BOOL pull;    // its behaviours follow the stream clock
  BOOL mp3;
  INT32 sliceTime;  // ms of stream time up to which data has arrived; < 0: no limit
  UINT32 curObjId;
  ptr32<Object> curObj;
  INT32 curObjLen;
  INT32 prebufferTime;
  INT32 offset;    // byte offset where reading continues
  BOOL stalled;    // waiting for data
  REAL startTime;  // clock time (s) at which the stream time was 0
  REAL lastStall;  // clock time of the previous stream-time reading
  REAL lastTime;   // the last stream time answered (s)
  INT32 totalRead;
  ptr32<Sound> curSound;            // the sound that paces the stream
  REAL curSoundStart;               // stream time at which that sound started
  ptr32<oftPreloadRec> preloadReq;  // the preload request this stream fulfils
  ptr32<InetStreamState> inreq;     // the reader's state
  ptr32<CHAR> theURL;               // 'Str ' block in the stream's pool
  BOOL dead;
  ptr32<fiFile> cacheFile;
  INT32 totalLength;
  BOOL raw;
  ptr32<void> rawData;
  ptr32<oftStreamHdr> streamHdr;
  ptr32<INT32> sliceOffsets;  // byte offset of each slice
  BOOL seeking;               // a seek is under way
  REAL seekTime;              // the time sought (s)
  INT32 seekSliceTime;        // ms: the slice where reading restarts
  INT32 sliceInterval;
  ptr32<Object> target;  // the object whose behaviour the stream drives
  BOOL curObjFirst;
  INT32 extraLen;
  ptr32<void> extraHdr;
  BOOL depsResolved;  // the components the content asks for are bound
  BOOL isComponent;
  ptr32<void> nstream;

  const InetStreamMethods* Ops() const { return static_cast<const InetStreamMethods*>(vtbl.get()); }

  // Accessors of the fields of the same name.
  void SetPull(BOOL b) { pull = b; }
  BOOL IsPull() const { return pull; }
  void SetStalled(BOOL b) { stalled = b; }
  BOOL IsStalled() const { return stalled; }
  void SetPreloadRequest(oftPreloadRec* r) { preloadReq = r; }
  oftPreloadRec* GetPreloadRequest() const { return preloadReq; }
  CHAR* GetURL() const { return theURL; }
  REAL GetLastTime() const { return lastTime; }
  void SetTotalLength(INT32 n) { totalLength = n; }
  void SetRaw(BOOL b) { raw = b; }
  BOOL IsRaw() const { return raw; }
  BOOL IsSeeking() const { return seeking; }
  Object* GetTargetObject() const { return target; }
  void SetTargetObject(Object* o) { target = o; }
  INT32 GetSeekSliceTime() const { return seekSliceTime; }
  REAL GetSeekTime() const { return seekTime; }
  INT32 GetSliceInterval() const { return sliceInterval; }

  // The replaced operations of spHandle and the stream's own, in slot order.
  static void Init(spHandle* self);
  static void Dispose(spHandle* self);
  static INT32 WriteReady(InetStream* self);
  static BOOL OnPreloadData(InetStream* self, INT32 len, IShellStream* stream, BOOL first, BOOL last);
  static void Request(InetStream* self, INT32 len);
  static BOOL ReadSlice(InetStream* self);
  static BOOL StreamFailed(InetStream* self);
  static void DoCallback(InetStream* self, BOOL success);
  static BOOL IsEmpty(InetStream* self);
  static REAL GetStreamTime(InetStream* self);
  static void SetSound(InetStream* self, Sound* snd, REAL startTime);
  static void Abort(InetStream* self);
  static void SetURL(InetStream* self, const CHAR* url);
  static void Pause(InetStream* self);
  static void Resume(InetStream* self);
  static void OnSeek(InetStream* self, INT32 timeMs);
  static BOOL IsLinearStream(InetStream* self);

  // Not in the method table.
  static void ComponentsBound(InetStream* self, BOOL compSuccess);
  static void FinishStreamPool(InetStream* self);
  static void SeekNotify(InetStream* self);
  static void SeekBehaviorTime(InetStream* self, REAL time);
  static void StopTargetBehavior(InetStream* self);  // HStopBehavior on a Geometry target
  static void RestartAt(InetStream* self, REAL time);
  static void StartBehavior(InetStream* self);
  static void ShowProgress(InetStream* self, BOOL show, INT32 progress);
  static BOOL StreamHalt(InetStream* self);

  // The package's side of the stream has gone: its pool dies, or its
  // package drops the load while it is in flight. The request and the pool
  // belong to the package; the stream only borrows them, holding one
  // reference on the request. Here the stream halts for good, forgets every
  // object of the pool and gives its request back, so nothing it still
  // does (a feed, a seek, the host's release, a pending start request, the
  // component binding's end) reaches the package, the request or the pool.
  // With tellPackage a load still waiting on the stream fails first, so its
  // package hears of it (not when the package itself drops the load).
  static void LosePackage(InetStream* self, BOOL tellPackage);
  // The pool destroy hook: the streams that fill or play `pool` lose their
  // package before its objects go.
  static void PoolDies(Pool* pool);
  // A streamed package goes: the streams whose request names it lose it.
  static void PackageGoes(Package* package);

  static const InetStreamMethods* Methods();
};
static_assert(sizeof(InetStream) == 156);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(InetStream, startTime) == 48 && offsetof(InetStream, theURL) == 80 &&
              offsetof(InetStream, seeking) == 112 && offsetof(InetStream, target) == 128 &&
              offsetof(InetStream, nstream) == 152);
#pragma GCC diagnostic pop

// The component manager's callback while the content's components bind
// (registered with spCallbackRegistry): once per component, and once more
// with no component at the end, when the stream given as user data hears
// ComponentsBound. Answers TRUE.
BOOL ComponentBindCallback(BOOL success, const CHAR* component, void* user);
spCallbackHandle ComponentBindCallbackHandle();

// The class descriptor, built on first use.
spClass* InetStreamClass();
