// The browser's plug-in interface as NPKemra sees it: the instance,
// stream, window and print records, the browser's function table that
// NP_Initialize receives, the plug-in's entry table that NP_GetEntryPoints
// fills, the error and reason codes, and the browser's Java runtime
// interface (JRI) that the plug-in's Java class glue binds through. Our own
// shapes, made from what the plug-in uses; nothing here is saved or lives
// in engine data, so the records take their natural 64-bit sizes.
#pragma once

#include <cstdint>

#include "generic/Types.h"

typedef INT16 NPError;
typedef INT16 NPReason;
typedef char* NPMIMEType;

// Error codes.
constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
constexpr NPError NPERR_INVALID_PARAM = 9;
constexpr NPError NPERR_INVALID_URL = 10;

// Why a stream or a notified request ended.
constexpr NPReason NPRES_DONE = 0;
constexpr NPReason NPRES_NETWORK_ERR = 1;
constexpr NPReason NPRES_USER_BREAK = 2;

// How a stream reaches the plug-in (NPP_NewStream's answer).
constexpr UINT16 NP_NORMAL = 1;
constexpr UINT16 NP_SEEK = 2;
constexpr UINT16 NP_ASFILE = 3;
constexpr UINT16 NP_ASFILEONLY = 4;

// Instance modes and print modes.
constexpr UINT16 NP_EMBED = 1;
constexpr UINT16 NP_FULL = 2;

// The table versions: major in the high byte, minor in the low one.
constexpr INT32 kNpVersionMajor = 0;
constexpr INT32 kNpVersionMinor = 11;            // the plug-in's entry table
constexpr INT32 kNpMinorUrlNotify = 9;           // URL notifications and Java from here on
constexpr INT32 kNpMinorNetworkErrorFails = 11;  // a network error is a failure from here on
constexpr INT32 kNpMinorInvalidateRect = 11;     // InvalidateRect from here on

// An instance: the plug-in's data and the browser's.
struct NPP_t {
  void* pdata;
  void* ndata;
};
typedef NPP_t* NPP;

struct NPStream {
  void* pdata;  // the plug-in's
  void* ndata;  // the browser's
  const char* url;
  UINT32 end;  // the announced length, 0 when unknown
  UINT32 lastmodified;
  void* notifyData;  // the notification data of the request that made it
};

struct NPRect {
  UINT16 top, left, bottom, right;
};

// The page window the plug-in draws in (window: its window handle).
struct NPWindow {
  void* window;
  INT32 x, y;
  UINT32 width, height;
  NPRect clipRect;
};

struct NPFullPrint {
  BOOL pluginPrinted;  // out: the plug-in printed the page itself
  BOOL printOne;
  void* platformPrint;
};
struct NPEmbedPrint {
  NPWindow window;      // where on the page
  void* platformPrint;  // the printer's device context
};
struct NPPrint {
  UINT16 mode;  // NP_FULL or NP_EMBED
  NPFullPrint fullPrint;
  NPEmbedPrint embedPrint;
};

struct NPSavedData {
  INT32 len;
  void* buf;
};

// The browser's Java runtime interface: an environment is a pointer to a
// table of operations; classes, objects and strings are references; fields
// and methods are identifiers found by name and signature.
struct JRIEnvInterface;
typedef const JRIEnvInterface* JRIEnv;
struct JriObject;
typedef JriObject* jref;
typedef jref jglobal;
typedef INT32 JRIFieldID;
typedef INT32 JRIMethodID;
constexpr INT32 kJriNoID = -1;

struct JRIEnvInterface {
  // A class by name ("netscape/plugin/Plugin"), null when there is none.
  jref (*FindClass)(JRIEnv* env, const char* name);
  // Raises an exception of the class with the message.
  void (*ThrowNew)(JRIEnv* env, jref clazz, const char* message);
  jglobal (*NewGlobalRef)(JRIEnv* env, jref ref);
  void (*DisposeGlobalRef)(JRIEnv* env, jglobal ref);
  JRIFieldID (*GetFieldID)(JRIEnv* env, jref clazz, const char* name, const char* signature);
  JRIMethodID (*GetMethodID)(JRIEnv* env, jref clazz, const char* name, const char* signature);
  INT32 (*GetIntField)(JRIEnv* env, jref object, JRIFieldID field);
  // A void method with up to two reference arguments.
  void (*CallMethodVoid)(JRIEnv* env, jref object, JRIMethodID method, jref a, jref b);
  jref (*NewStringUTF)(JRIEnv* env, const char* bytes, UINT32 length);
  const char* (*GetStringUTFChars)(JRIEnv* env, jref string);
  UINT32 (*GetStringUTFLength)(JRIEnv* env, jref string);
};

// The browser's function table.
struct NPNetscapeFuncs {
  UINT16 size;
  UINT16 version;
  NPError (*geturl)(NPP instance, const char* url, const char* target);
  NPError (*posturl)(NPP instance, const char* url, const char* target, UINT32 len, const char* buf,
                     BOOL file);
  NPError (*requestread)(NPStream* stream, void* rangeList);
  NPError (*newstream)(NPP instance, NPMIMEType type, const char* target, NPStream** stream);
  INT32 (*write)(NPP instance, NPStream* stream, INT32 len, void* buffer);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*status)(NPP instance, const char* message);
  const char* (*uagent)(NPP instance);
  void* (*memalloc)(UINT32 size);
  void (*memfree)(void* ptr);
  UINT32 (*memflush)(UINT32 size);
  void (*reloadplugins)(BOOL reloadPages);
  JRIEnv* (*getJavaEnv)();
  jref (*getJavaPeer)(NPP instance);
  NPError (*geturlnotify)(NPP instance, const char* url, const char* target, void* notifyData);
  NPError (*posturlnotify)(NPP instance, const char* url, const char* target, UINT32 len, const char* buf,
                           BOOL file, void* notifyData);
  NPError (*getvalue)(NPP instance, INT32 variable, void* value);
  NPError (*setvalue)(NPP instance, INT32 variable, void* value);
  void (*invalidaterect)(NPP instance, NPRect* rect);
  void (*invalidateregion)(NPP instance, void* region);
  void (*forceredraw)(NPP instance);
};

// The plug-in's entry table.
struct NPPluginFuncs {
  UINT16 size;
  UINT16 version;
  NPError (*newp)(NPMIMEType type, NPP instance, UINT16 mode, INT16 argc, char* argn[], char* argv[],
                  NPSavedData* saved);
  NPError (*destroy)(NPP instance, NPSavedData** save);
  NPError (*setwindow)(NPP instance, NPWindow* window);
  NPError (*newstream)(NPP instance, NPMIMEType type, NPStream* stream, BOOL seekable, UINT16* stype);
  NPError (*destroystream)(NPP instance, NPStream* stream, NPReason reason);
  void (*asfile)(NPP instance, NPStream* stream, const char* fname);
  INT32 (*writeready)(NPP instance, NPStream* stream);
  INT32 (*write)(NPP instance, NPStream* stream, INT32 offset, INT32 len, void* buffer);
  void (*print)(NPP instance, NPPrint* platformPrint);
  INT16 (*event)(NPP instance, void* event);
  void (*urlnotify)(NPP instance, const char* url, NPReason reason, void* notifyData);
  jref javaClass;
};

// The library's exports.
extern "C" {
typedef NPError (*NP_GetEntryPointsFn)(NPPluginFuncs* functions);
typedef NPError (*NP_InitializeFn)(NPNetscapeFuncs* browser);
typedef NPError (*NP_ShutdownFn)();
typedef void (*Java_KemraPlayer_Do_stubFn)(JRIEnv* env, jref self, jref text);
}
