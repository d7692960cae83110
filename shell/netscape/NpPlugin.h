// NPKemra, the plug-in for browsers with the Netscape plug-in interface:
// one instance per embed, the browser's streams before a core exists
// (the page location, the content collected in memory, the core package),
// the core's loading (a process-wide waiting list while one core download
// runs), and the site operations the core reaches the browser through. With
// a core, streams go to the core object (NpCore.h); events reach the page
// through the plug-in's Java class (NpJava.h).
//
// Everything runs on the browser's UI thread.
#pragma once

#include "generic/Types.h"
#include "shell/netscape/NpApi.h"

struct ShellSite;
struct NpCore;
struct NpSiteOwner;

// The instance flags.
enum NpInstanceFlags : UINT32 {
  npAwaitContent = 0x01,     // the content stream is awaited
  npPageUrlKnown = 0x02,     // the page URL is known
  npCollecting = 0x04,       // the content stream is being collected
  npHeaderAccepted = 0x08,   // the content header was accepted
  npDownloadTried = 0x10,    // cleared after a core download attempt
  npDownloadingCore = 0x20,  // the core package is being downloaded
  npCoreTried = 0x40         // a core was tried
};

// The most content a stream of unknown length may collect (the downloads'
// size limit), and the most it may announce.
constexpr UINT32 kNpMostContent = 32u << 20;
constexpr size_t kNpCoreVersionChars = 19;

// A plug-in instance, zero-filled from the browser's allocator. Its texts
// live in low memory (they reach the core as 32-bit words).
struct NpInstance {
  NPP npp;
  UINT16 mode;
  // The embed's attributes (copies), or null.
  CHAR* name;
  CHAR* src;
  CHAR* width;
  CHAR* height;
  CHAR* framerate;
  CHAR* bgcolor;
  CHAR* buffertime;
  CHAR* hardware;
  CHAR* command;
  CHAR coreVersion[kNpCoreVersionChars + 1];
  ShellSite* site;
  NpSiteOwner* owner;
  NpCore* core;
  UINT32 flags;
  // The content collected: its buffer, the bytes there, the buffer's size
  // and the announced length (0: unknown), and the stream collected.
  UINT8* collected;
  UINT32 collectedCount;
  UINT32 collectedSize;
  UINT32 announced;
  NPStream* collecting;
  CHAR* contentStreamUrl;  // the URL the collected content came from
  CHAR* pageUrl;
  CHAR tempFile[260];  // content handed to an "NPKemr" core as a file
  NpInstance* nextWaiting;
  BOOL msie;
  // The last window the browser gave (the window handle 0 before any).
  NPWindow window;
  BOOL hasWindow;
  // The core package's detached signature, collected before the package.
  UINT8* signature;
  UINT32 signatureCount;
  INT32 live;  // 1 from NPP_New's success to NPP_Destroy
};

// The browser's functions that NP_Initialize kept, and its minor version.
const NPNetscapeFuncs* NpBrowser();
INT32 NpBrowserMinor();
bool NpUrlNotifyAvailable();  // minor version above 8

// The plug-in's operations (the entry table's rows).
NPError NP_GetEntryPointsImpl(NPPluginFuncs* functions);
NPError NP_InitializeImpl(NPNetscapeFuncs* browser);
NPError NP_ShutdownImpl();
NPError NPP_New(NPMIMEType type, NPP instance, UINT16 mode, INT16 argc, char* argn[], char* argv[],
                NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, BOOL seekable, UINT16* stype);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fileName);
INT32 NPP_WriteReady(NPP instance, NPStream* stream);
INT32 NPP_Write(NPP instance, NPStream* stream, INT32 offset, INT32 length, void* buffer);
void NPP_Print(NPP instance, NPPrint* print);
void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);

// The live instance an NPP names (null for one that is not live).
NpInstance* NpInstanceOf(NPP instance);
// The live instance whose Java peer carries `peer` (the instance as the
// 32-bit word a Java object holds), or null.
NpInstance* NpInstanceOfPeer(INT32 peer);
// The 32-bit word a Java peer carries for an instance.
INT32 NpPeerWord(NPP instance);

// The frame timer's restart: the core object goes and the content is
// awaited and requested again (the page URL is kept).
void NpRestartContent(NpInstance* inst);
// Requests the instance's content URL again (the content is awaited).
void NpRequestContent(NpInstance* inst);
// A browser request for `url`: GetURLNotify with the data when the browser
// has notifications, else GetURL. The browser's error code.
NPError NpGetUrl(NPP instance, const char* url, const char* target, void* notifyData);

// The instances waiting for a core, and whether a core download runs in
// the process (for the tests).
INT32 NpWaitingCount();
bool NpCoreDownloadRunning();
INT32 NpLiveInstances();
