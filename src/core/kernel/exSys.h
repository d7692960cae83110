// The error service: nested handler frames, the raise that jumps to the
// innermost one, the message text, and the C functions every caller uses.
//
// A frame is armed with exTRY, the handler follows exCATCH, and exEND closes
// it. The jump to a frame is a throw of exJump that only that frame's catch
// takes, so destructors on the way run; engine code catches nothing else.
// The work and the handler each stand in braces, so the formatter keeps the
// blocks (exEND is a statement macro in .clang-format); inside the handler,
// exCaught_ holds the code.
//
//   Catch and pass on:       Clean up, then pass on:   Swallow:
//     exTRY {                  exTRY {                   exTRY {
//       work();                  work();                   work();
//       exPopTry(FALSE);       }                           exPopTry(FALSE);
//     }                        exCATCH {                 }
//     exCATCH {                  exMarkRethrow();        exCATCH {
//       cleanUp();             }                           code = exGetErrorCode();
//       exRethrow();           exEND                       exPopTry(FALSE);
//     }                        cleanUp();                }
//     exEND                    exPopTry(FALSE);          exEND
//
// The braces are part of the form: exTRY's block is the try block and
// exCATCH's the handler, so a frame without them does not compile.
//
// exThrow is not [[noreturn]]: while the innermost frame already holds an
// error it returns to its caller, and every call site must cope with that.
#pragma once

#include "core/kernel/exCodes.h"
#include "core/kernel/piCom.h"

struct spInstance;
struct exSys;

// The jump context of a frame: its address identifies the frame a raise targets.
struct exContext {
  UINT32 unused;
};

// What a raise throws: the frame it is meant for and the code.
struct exJump {
  const exContext* target;
  INT32 code;
};

struct exFrame {
  ptr32<exFrame> link;  // next outer frame
  INT32 code;           // 0 = no error
  INT32 rethrow;        // set by exMarkRethrow
  exContext context;
};

// The source position of a raise. exThrow's `where` is exNoWhere (no
// position), exKeepWhere (keep the one recorded) or the address of a record.
struct exWhere {
  INT32 line;
  const CHAR* file;
};
inline const exWhere* const exNoWhere = nullptr;
inline const exWhere* const exKeepWhere = reinterpret_cast<const exWhere*>(1);

// The process-wide error-state record.
struct exState {
  spInstance* host;  // the host whose error service the C functions use
};

struct exSysMethods {
  HRESULT (*QueryInterface)(exSys* self, const GUID* iid, void** out);
  INT32 (*AddRef)(exSys* self);
  INT32 (*Release)(exSys* self);
  BOOL (*Init)(exSys* self, spInstance* host);
  exContext* (*PushTry)(exSys* self);
  void (*PopTry)(exSys* self, BOOL rethrow);
  void (*EndTry)(exSys* self);
  void (*ThrowError)(exSys* self, INT32 code, const exWhere* where);
  INT32 (*GetErrorCode)(exSys* self);
  INT32 (*GetErrorLine)(exSys* self);
  void (*GetErrorFile)(exSys* self, CHAR* buffer, INT32 length);
  void (*SetErrorMessage)(exSys* self, const CHAR* text);
  void (*GetErrorMessage)(exSys* self, CHAR* buffer, INT32 length);
  exState* (*GetCurrent)(exSys* self);
  void (*RethrowOnPop)(exSys* self);
};
static_assert(sizeof(exSysMethods) == 15 * 8);
SP_SLOT_LIST(exSysMethods, spNoSlots, QueryInterface, AddRef, Release, Init, PushTry, PopTry, EndTry,
             ThrowError, GetErrorCode, GetErrorLine, GetErrorFile, SetErrorMessage, GetErrorMessage,
             GetCurrent, RethrowOnPop);

constexpr INT32 exMaxFrames = 64;

struct exSys {
  ptr32<const exSysMethods> vtbl;
  ptr32<spInstance> host;
  INT32 refCount;
  ptr32<exFrame> frames;  // 64 frames from mmLow
  INT32 capacity;
  INT32 depth;  // index of the innermost pushed frame; -1 when none
  ptr32<exFrame> innermost;
  INT32 errorLine;
  CHAR errorFile[256];
  CHAR message[256];

  static HRESULT QueryInterface(exSys* self, const GUID* iid, void** out);
  static INT32 AddRef(exSys* self);
  static INT32 Release(exSys* self);
  static BOOL Init(exSys* self, spInstance* host);
  static exContext* PushTry(exSys* self);
  static void PopTry(exSys* self, BOOL rethrow);
  static void EndTry(exSys* self);
  static void ThrowError(exSys* self, INT32 code, const exWhere* where);
  static INT32 GetErrorCode(exSys* self);
  static INT32 GetErrorLine(exSys* self);
  static void GetErrorFile(exSys* self, CHAR* buffer, INT32 length);
  static void SetErrorMessage(exSys* self, const CHAR* text);
  static void GetErrorMessage(exSys* self, CHAR* buffer, INT32 length);
  static exState* GetCurrent(exSys* self);
  static void RethrowOnPop(exSys* self);

  static const exSysMethods* Methods();
};

// The factory of service 1: binds the error record to the host, then makes
// and initialises the service.
INT32 CreateExSys(spInstance* host, void** out);

// The C functions over the error service of the current host.
void exBindInstance(spInstance* host);
// A per-thread current host that a composition root installs (the player
// core keeps one in a thread-local slot): exBindInstance also stores the
// host through `set`, and exGetSys asks `get` first on every thread, falling
// back to the process-wide binding when it answers null. Null functions
// remove it.
void exSetInstanceSlot(spInstance* (*get)(), void (*set)(spInstance* host));
exSys* exGetSys();
exContext* exPushTry();
void exPopTry(BOOL rethrow);
void exRethrow();
void exMarkRethrow();
void exThrow(INT32 code, const exWhere* where);
INT32 exGetErrorCode();
INT32 exGetErrorLine();
void exGetErrorFile(CHAR* buffer, INT32 length);
void exSetErrorMessage(const CHAR* text);
void exGetErrorMessage(CHAR* buffer, INT32 length);

// The text of an engine error code ("Out of memory" for exErrOutOfMemory);
// null for a code without one (exErrWavelet and above, negative codes).
const char* exErrorText(INT32 code);

// Raises code with this source position.
#define exTHROW(code)                           \
  do {                                          \
    const exWhere exWhere_{__LINE__, __FILE__}; \
    exThrow((code), &exWhere_);                 \
  } while (0)

// The frame's scope opens at exTRY and closes at exEND; the work's and the
// handler's braces are the caller's: exTRY's block is the try block, and
// exCATCH's block runs when this frame's catch took a code.
#define exTRY                                  \
  {                                            \
    const exContext* exContext_ = exPushTry(); \
    INT32 exCaught_ = exErrNone;               \
    try
#define exCATCH                              \
  catch (const exJump& exJump_) {            \
    if (exJump_.target != exContext_) throw; \
    exCaught_ = exJump_.code;                \
  }                                          \
  if (exCaught_ != exErrNone)
#define exEND }
