// The plug-in host harness: a scripted browser that drives NPKemra as a
// page would. It hands the plug-in a browser table of a chosen version
// (minor 8 to 11) and user agent, counts MemAlloc and MemFree, queues the
// plug-in's GetURL, GetURLNotify and PostURLNotify requests and serves them
// from registered bytes, local files and http URLs (the loopback server) as
// normal or file streams in chunks bounded by NPP_WriteReady, answers
// "javascript:document.location;" with the page's location (http only on
// this machine: other hosts answer as unreachable), records Status,
// InvalidateRect and navigations, gives each embed a page window of the
// headless window system, and runs the plug-in's timers on the fake clock.
// A fake Java runtime (JRI) knows the two classes the plug-in binds,
// records every onEvent (name, text) and calls the native Do.
//
// One harness per process at a time (the browser's table calls back into it).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/User.h"
#include "shell/netscape/NpApi.h"

namespace nptest {

struct JavaObject;

// The plug-in's exports.
struct NpExports {
  NP_GetEntryPointsFn getEntryPoints = nullptr;
  NP_InitializeFn initialize = nullptr;
  NP_ShutdownFn shutdown = nullptr;
  Java_KemraPlayer_Do_stubFn javaDo = nullptr;
};

// What the harness answers for one URL.
struct Route {
  std::string type = "application/octet-stream";
  std::string body;
  bool fail = false;                                  // the request fails before any byte (a network error)
  INT32 failAfter = -1;                               // a network error after this many bytes
  bool unknownLength = false;                         // the stream announces length 0
  std::vector<std::pair<INT32, std::string>> pieces;  // when set: writes at these offsets, as given
};

struct Embed {
  NPP_t npp{};
  HWND window = 0;
  INT32 width = 0, height = 0;
  NPError newResult = NPERR_GENERIC_ERROR;
  std::string name;
  std::vector<std::pair<std::string, std::string>> events;  // onEvent (name, text)
  struct JavaObject* peer = nullptr;
};

struct Request {
  NPP instance = nullptr;
  std::string url;
  std::string target;
  bool hasTarget = false;
  bool notify = false;
  void* notifyData = nullptr;
  bool post = false;
  std::string postBuffer;
};

struct StreamRecord {
  std::string url;
  std::string type;
  UINT16 stype = 0;
  NPError newResult = 0;
  NPReason reason = 0;
  bool asFile = false;
  UINT32 written = 0;
};

struct HarnessOptions {
  INT32 minor = 11;
  INT32 major = 0;
  std::string userAgent = "Mozilla/4.76 [en] (X11; U)";
  bool java = true;          // a Java runtime with the two classes
  bool kemraClass = true;    // the KemraPlayer class is there
  INT32 chunk = 4096;        // the most bytes one NPP_Write carries
  std::string pageLocation;  // the answer to "javascript:document.location;"
  // http URLs beginning with `first` are fetched from `second` instead (the
  // loopback server standing for a named host).
  std::vector<std::pair<std::string, std::string>> hostMap;
};

class NpHarness {
 public:
  NpHarness(const NpExports& exports, const HarnessOptions& options);
  ~NpHarness();
  NpHarness(const NpHarness&) = delete;
  NpHarness& operator=(const NpHarness&) = delete;

  NPError InitResult() const { return initResult_; }
  const NPPluginFuncs& Plugin() const { return plugin_; }

  // NPP_New with the attributes, then (on success) a page window of the
  // embed's width and height handed through NPP_SetWindow, and the embed's
  // src queued as the browser's own stream. Null when NPP_New failed (its
  // result in *result).
  Embed* New(const std::vector<std::pair<std::string, std::string>>& attributes, NPError* result = nullptr,
             bool autoStream = true);
  void Destroy(Embed* embed);

  // Registered answers (checked before files and http).
  void SetRoute(const std::string& url, const Route& route) { routes_[url] = route; }
  // Serves queued requests until none is left (or `most` were served).
  INT32 Serve(INT32 most = 1000);
  // One queued request served (false when none was queued).
  bool ServeOne();
  std::deque<Request>& Queue() { return queue_; }
  // A stream pushed as the browser would for a request of `instance`.
  void Deliver(const Request& request);

  // The fake clock moves on; due timers post and every message is taken.
  void Advance(UINT32 ms);
  void Pump();

  // Java: the page calls the plug-in's Do.
  void JavaDo(Embed* embed, const std::string& text);

  // Records.
  const std::vector<Request>& Requests() const { return requests_; }
  const std::vector<StreamRecord>& Streams() const { return streams_; }
  const std::vector<std::string>& StatusTexts() const { return status_; }
  const std::vector<Request>& Navigations() const { return navigations_; }
  INT32 InvalidateCalls() const { return invalidates_; }
  int64_t LiveAllocations() const { return liveAllocations_; }
  INT32 HttpRequests(const std::string& suffix) const;
  std::vector<std::string> ExceptionsThrown() const { return exceptions_; }

  // Browser-side callbacks (the table's functions reach the harness here).
  NPError GetUrl(NPP instance, const char* url, const char* target, bool notify, void* data);
  NPError PostUrl(NPP instance, const char* url, const char* target, UINT32 len, const char* buf, bool file,
                  void* data);
  void Status(const char* text) { status_.push_back(text ? text : ""); }
  const char* UserAgent() const { return options_.userAgent.c_str(); }
  void* MemAlloc(UINT32 size);
  void MemFree(void* p);
  JRIEnv* JavaEnv();
  jref JavaPeer(NPP instance);
  void Invalidate() { ++invalidates_; }
  void Throw(const char* message) { exceptions_.push_back(message ? message : ""); }
  // The fake Java runtime's classes and objects.
  struct JavaObject* JavaClass(const char* name);
  struct JavaObject* MakeJava(struct JavaObject object);
  void GlobalRefs(INT32 change);
  INT32 GlobalRefCount() const { return globalRefs_; }

 private:
  bool Fetch(const Request& request, Route* out);

  NpExports exports_;
  HarnessOptions options_;
  NPNetscapeFuncs browser_{};
  NPPluginFuncs plugin_{};
  NPError initResult_ = NPERR_GENERIC_ERROR;
  std::vector<std::unique_ptr<Embed>> embeds_;
  std::map<std::string, Route> routes_;
  std::deque<Request> queue_;
  std::vector<Request> requests_;
  std::vector<Request> navigations_;
  std::vector<StreamRecord> streams_;
  std::vector<std::string> status_;
  std::vector<std::string> httpTargets_;
  std::vector<std::string> exceptions_;
  INT32 invalidates_ = 0;
  INT32 globalRefs_ = 0;
  int64_t liveAllocations_ = 0;
  std::vector<std::string> tempFiles_;
  struct Java;
  std::unique_ptr<Java> java_;
};

// The attribute list as NPP_New takes it.
using Attributes = std::vector<std::pair<std::string, std::string>>;

}  // namespace nptest
