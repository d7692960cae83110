// The plug-in host harness (NpHostHarness.h).
#include "support/NpHostHarness.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "platform/win/Files.h"
#include "platform/win/MultimediaTimer.h"
#include "platform/win/WindowTree.h"

namespace nptest {

// An object of the fake Java runtime: a class, a string or a peer.
struct JavaObject {
  // For an instance this names its class, so a class object and its instances can share a name;
  // isClass tells them apart.
  std::string className;  // a class's name, or the class of an instance
  bool isClass = false;
  std::string text;  // a string's characters
  // J_GetIntField hands this out as the plug-in's `peer` field; New fills it from the address of
  // the embed's npp.
  INT32 peer = 0;    // a peer's `peer` field
  // The embed whose events list takes this peer's onEvent calls. Destroy and a failed New reset it
  // to null, because the object lives on in the runtime's list after its embed has gone.
  Embed* embed = nullptr;
};

namespace {

// The browser and JRI tables hold plain functions with no context argument, so they reach the
// harness through this pointer. It is set before the plug-in gets a table and cleared after the
// last plug-in call.
NpHarness* gHarness = nullptr;
// Fetch compares the whole URL with this text, the final semicolon included, and Resolve leaves it
// unchanged because of its "javascript:" prefix.
constexpr const char* kLocationUrl = "javascript:document.location;";
// Deliver counts these over a whole stream and does not reset the count after a write, so the
// ninth answer of zero or less ends the stream.
constexpr INT32 kMostWriteReadyRetries = 8;

// The members the fake runtime knows: class, name, signature.
struct KnownMember {
  const char* className;
  const char* name;
  const char* signature;
};
// A field's ID is its index here, and J_GetIntField relies on `peer` being at 0, so new entries
// belong at the end.
const KnownMember kFields[] = {{"netscape/plugin/Plugin", "peer", "I"},
                               {"netscape/plugin/Plugin", "window", "Lnetscape/javascript/JSObject;"},
                               {"KemraPlayer", "dummy", "I"}};
// A method's ID is its index here, so inserting an entry before onEvent means changing
// kOnEventMethod too.
const KnownMember kMethods[] = {{"netscape/plugin/Plugin", "getPeer", "()I"},
                                {"netscape/plugin/Plugin", "init", "()V"},
                                {"netscape/plugin/Plugin", "destroy", "()V"},
                                {"netscape/plugin/Plugin", "isActive", "()Z"},
                                {"netscape/plugin/Plugin", "getWindow", "()Lnetscape/javascript/JSObject;"},
                                {"netscape/plugin/Plugin", "<init>", "()V"},
                                {"KemraPlayer", "onEvent", "(Ljava/lang/String;Ljava/lang/String;)V"},
                                {"KemraPlayer", "Do", "(Ljava/lang/String;)V"},
                                {"KemraPlayer", "<init>", "()V"}};
// The index of KemraPlayer's onEvent in kMethods, the one method whose calls are recorded.
constexpr INT32 kOnEventMethod = 6;

// Only the end of the URL is looked at, ignoring case: "A.KWC" is a player file, while "a.kwc?x=1"
// falls through to application/octet-stream.
std::string TypeOfUrl(const std::string& url) {
  auto ends = [&](const char* e) {
    const size_t n = std::strlen(e);
    return url.size() >= n && strcasecmp(url.c_str() + url.size() - n, e) == 0;
  };
  if (ends(".kwc") || ends(".kw3")) return "application/x-kemra-player";
  if (ends(".kws")) return "application/x-kemra-stream";
  if (ends(".kwn")) return "application/x-kemra-download";
  if (ends(".html") || ends(".htm")) return "text/html";
  return "application/octet-stream";
}

// A relative URL taken against the page's folder, as a browser resolves it.
std::string Resolve(const std::string& page, const std::string& url) {
  // Absolute URLs pass unchanged, and so does everything when no page location is set.
  if (url.find("://") != std::string::npos || url.rfind("javascript:", 0) == 0 ||
      url.rfind("file:", 0) == 0 || page.empty())
    return url;
  const size_t scheme = page.find("://");
  if (!url.empty() && url[0] == '/') {
    const size_t root = scheme == std::string::npos ? std::string::npos : page.find('/', scheme + 3);
    return (root == std::string::npos ? page : page.substr(0, root)) + url;
  }
  const size_t slash = page.find_last_of('/');
  return (slash == std::string::npos ? page + "/" : page.substr(0, slash + 1)) + url;
}

LRESULT PageProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// The browser table's functions.
NPError B_GetUrl(NPP i, const char* url, const char* target) {
  return gHarness->GetUrl(i, url, target, false, nullptr);
}
NPError B_GetUrlNotify(NPP i, const char* url, const char* target, void* data) {
  return gHarness->GetUrl(i, url, target, true, data);
}
NPError B_PostUrl(NPP i, const char* url, const char* target, UINT32 len, const char* buf, BOOL file) {
  return gHarness->PostUrl(i, url, target, len, buf, file, nullptr);
}
NPError B_PostUrlNotify(NPP i, const char* url, const char* target, UINT32 len, const char* buf, BOOL file,
                        void* data) {
  return gHarness->PostUrl(i, url, target, len, buf, file, data);
}
void B_Status(NPP, const char* text) { gHarness->Status(text); }
const char* B_UserAgent(NPP) { return gHarness->UserAgent(); }
void* B_MemAlloc(UINT32 size) { return gHarness->MemAlloc(size); }
void B_MemFree(void* p) { gHarness->MemFree(p); }
JRIEnv* B_GetJavaEnv() { return gHarness->JavaEnv(); }
jref B_GetJavaPeer(NPP i) { return gHarness->JavaPeer(i); }
void B_InvalidateRect(NPP, NPRect*) { gHarness->Invalidate(); }

// The fake runtime's operations.
JavaObject* Obj(jref r) { return reinterpret_cast<JavaObject*>(r); }
jref Ref(JavaObject* o) { return reinterpret_cast<jref>(o); }

}  // namespace

struct NpHarness::Java {
  JRIEnvInterface ops{};
  // A JRIEnv is itself a pointer to the function table, and the plug-in receives the address of
  // this member. Both addresses stay fixed because the harness holds the struct through a
  // unique_ptr.
  JRIEnv env = &ops;
  // Each object has its own allocation, so the references given out stay valid while the vector
  // grows. Nothing is removed before the harness goes.
  std::vector<std::unique_ptr<JavaObject>> objects;
  INT32 globalRefs = 0;

  JavaObject* Make(JavaObject o) {
    objects.push_back(std::make_unique<JavaObject>(std::move(o)));
    return objects.back().get();
  }
  JavaObject* ClassNamed(const std::string& name) {
    // The isClass test matters: a peer carries the class name "KemraPlayer" as well and must not
    // be returned as the class.
    for (auto& o : objects)
      if (o->isClass && o->className == name) return o.get();
    return nullptr;
  }
};

namespace {

jref J_FindClass(JRIEnv*, const char* name) { return Ref(gHarness->JavaClass(name)); }
void J_ThrowNew(JRIEnv*, jref, const char* message) { gHarness->Throw(message); }
jglobal J_NewGlobalRef(JRIEnv*, jref r) {
  // Objects live as long as the harness, so a global reference is the same pointer and only the
  // balance is counted.
  gHarness->GlobalRefs(+1);
  return r;
}
void J_DisposeGlobalRef(JRIEnv*, jglobal) { gHarness->GlobalRefs(-1); }
JRIFieldID J_GetFieldID(JRIEnv*, jref clazz, const char* name, const char* signature) {
  // Class, name and signature must all match, as in a real runtime; a null class matches nothing
  // and yields kJriNoID.
  for (INT32 i = 0; i < static_cast<INT32>(std::size(kFields)); ++i)
    if (clazz && Obj(clazz)->className == kFields[i].className && std::strcmp(name, kFields[i].name) == 0 &&
        std::strcmp(signature, kFields[i].signature) == 0)
      return i;
  return kJriNoID;
}
JRIMethodID J_GetMethodID(JRIEnv*, jref clazz, const char* name, const char* signature) {
  for (INT32 i = 0; i < static_cast<INT32>(std::size(kMethods)); ++i)
    if (clazz && Obj(clazz)->className == kMethods[i].className && std::strcmp(name, kMethods[i].name) == 0 &&
        std::strcmp(signature, kMethods[i].signature) == 0)
      return i;
  return kJriNoID;
}
INT32 J_GetIntField(JRIEnv*, jref object, JRIFieldID field) {
  return object && field == 0 ? Obj(object)->peer : 0;
}
void J_CallMethodVoid(JRIEnv*, jref object, JRIMethodID method, jref a, jref b) {
  // Calls to other methods are ignored, and so is an event for a peer whose embed was destroyed,
  // since its embed pointer is null by then.
  if (!object || method != kOnEventMethod || !Obj(object)->embed) return;
  Obj(object)->embed->events.emplace_back(a ? Obj(a)->text : "", b ? Obj(b)->text : "");
}
jref J_NewStringUTF(JRIEnv*, const char* bytes, UINT32 length) {
  JavaObject o;
  o.className = "java/lang/String";
  // The length decides how much is copied, so the bytes need no terminating zero; null bytes make
  // an empty string.
  o.text.assign(bytes ? bytes : "", bytes ? length : 0);
  return Ref(gHarness->MakeJava(std::move(o)));
}
// The pointer leads into the string object itself, so the caller has nothing to release.
const char* J_GetStringUTFChars(JRIEnv*, jref s) { return s ? Obj(s)->text.c_str() : nullptr; }
UINT32 J_GetStringUTFLength(JRIEnv*, jref s) { return s ? static_cast<UINT32>(Obj(s)->text.size()) : 0; }

}  // namespace

JavaObject* NpHarness::JavaClass(const char* name) {
  if (!java_ || !name) return nullptr;
  const std::string n = name;
  // These are the names the runtime can find; any other gives null, as does KemraPlayer when the
  // options leave it out, which lets a test play a page without that class.
  if (n != "netscape/plugin/Plugin" && n != "java/lang/ClassNotFoundException" &&
      !(n == "KemraPlayer" && options_.kemraClass))
    return nullptr;
  // The class object is made on the first lookup and reused, so repeated lookups give the same
  // reference.
  if (JavaObject* c = java_->ClassNamed(n)) return c;
  JavaObject o;
  o.className = n;
  o.isClass = true;
  return java_->Make(std::move(o));
}

JavaObject* NpHarness::MakeJava(JavaObject object) { return java_->Make(std::move(object)); }
void NpHarness::GlobalRefs(INT32 change) { globalRefs_ += change; }

NpHarness::NpHarness(const NpExports& exports, const HarnessOptions& options)
    : exports_(exports), options_(options) {
  // This comes first because the plug-in may call the browser table while it initializes.
  gHarness = this;
  if (options_.java) {
    java_ = std::make_unique<Java>();
    java_->ops = JRIEnvInterface{J_FindClass,    J_ThrowNew,          J_NewGlobalRef,      J_DisposeGlobalRef,
                                 J_GetFieldID,   J_GetMethodID,       J_GetIntField,       J_CallMethodVoid,
                                 J_NewStringUTF, J_GetStringUTFChars, J_GetStringUTFLength};
  }
  browser_.size = sizeof browser_;
  // The major version goes in the high byte and the minor in the low one: 0 and 11 give 0x000B.
  browser_.version = static_cast<UINT16>(options_.major << 8 | options_.minor);
  browser_.geturl = B_GetUrl;
  browser_.posturl = B_PostUrl;
  browser_.status = B_Status;
  browser_.uagent = B_UserAgent;
  browser_.memalloc = B_MemAlloc;
  browser_.memfree = B_MemFree;
  browser_.getJavaEnv = B_GetJavaEnv;
  browser_.getJavaPeer = B_GetJavaPeer;
  // Entries newer than the chosen version stay null from the zeroed table: the notify pair appears
  // from minor 9 on, InvalidateRect from minor 11.
  if (options_.minor > 8) {
    browser_.geturlnotify = B_GetUrlNotify;
    browser_.posturlnotify = B_PostUrlNotify;
  }
  if (options_.minor > 10) browser_.invalidaterect = B_InvalidateRect;
  WNDCLASSA known{};
  // The window class outlives a harness, so a later harness in the same process finds it and does
  // not register it again.
  if (!GetClassInfoA(0, "NpHarnessPage", &known)) {
    WNDCLASSA c{};
    c.lpfnWndProc = PageProc;
    c.lpszClassName = "NpHarnessPage";
    RegisterClassA(&c);
  }
  // The size is filled in before the plug-in sees the table, and the entry points are fetched
  // before initialize runs.
  plugin_.size = sizeof plugin_;
  if (exports_.getEntryPoints) exports_.getEntryPoints(&plugin_);
  initResult_ = exports_.initialize ? exports_.initialize(&browser_) : NPERR_GENERIC_ERROR;
}

NpHarness::~NpHarness() {
  // Instances go first, then the plug-in's shutdown, which runs only after a successful
  // initialize. The global pointer is cleared last, as those calls may still free memory through
  // the table.
  for (auto& e : embeds_)
    if (e->window) Destroy(e.get());
  if (exports_.shutdown && initResult_ == NPERR_NO_ERROR) exports_.shutdown();
  for (const std::string& f : tempFiles_) std::remove(f.c_str());
  gHarness = nullptr;
}

void* NpHarness::MemAlloc(UINT32 size) {
  ++liveAllocations_;
  // A request for 0 bytes still takes one, so it gets a real pointer that MemFree counts back
  // down.
  return std::malloc(size ? size : 1);
}

void NpHarness::MemFree(void* p) {
  // Freeing null must not lower the count, or LiveAllocations would hide a leak.
  if (!p) return;
  --liveAllocations_;
  std::free(p);
}

JRIEnv* NpHarness::JavaEnv() { return java_ ? &java_->env : nullptr; }

// The embed is found by the address of its npp, which works even while NPP_New is running because
// New lists the embed first.
jref NpHarness::JavaPeer(NPP instance) {
  if (!java_) return nullptr;
  for (auto& e : embeds_)
    if (&e->npp == instance) return Ref(e->peer);
  return nullptr;
}

Embed* NpHarness::New(const Attributes& attributes, NPError* result, bool autoStream) {
  auto embed = std::make_unique<Embed>();
  std::vector<char*> names, values;
  std::vector<std::string> storage;
  // The name and value pointers lead into these strings, so the vector must not reallocate while
  // it fills; two strings per attribute is the exact need.
  storage.reserve(attributes.size() * 2);
  for (const auto& [n, v] : attributes) {
    storage.push_back(n);
    names.push_back(storage.back().data());
    storage.push_back(v);
    values.push_back(storage.back().data());
    // atoi stops at the first non-digit, so "50%" counts as 50; a missing size stays 0 and is
    // raised to 1 for the window.
    if (strcasecmp(n.c_str(), "width") == 0) embed->width = std::atoi(v.c_str());
    if (strcasecmp(n.c_str(), "height") == 0) embed->height = std::atoi(v.c_str());
    if (strcasecmp(n.c_str(), "name") == 0) embed->name = v;
  }
  if (java_) {
    JavaObject peer;
    peer.className = "KemraPlayer";
    peer.peer = static_cast<INT32>(reinterpret_cast<uintptr_t>(&embed->npp));
    peer.embed = embed.get();
    embed->peer = java_->Make(std::move(peer));
  }
  Embed* e = embed.get();
  // The embed is listed before NPP_New so that a callback made from inside it, such as the one
  // asking for the Java peer, can find the instance.
  embeds_.push_back(std::move(embed));
  char mime[] = "application/x-kemra-player";
  e->newResult = plugin_.newp ? plugin_.newp(mime, &e->npp, NP_EMBED, static_cast<INT16>(names.size()),
                                             names.data(), values.data(), nullptr)
                              : NPERR_GENERIC_ERROR;
  if (result) *result = e->newResult;
  // The embed is dropped and null returned. Its Java peer stays in the runtime, so the peer's link
  // to the embed is cut first.
  if (e->newResult != NPERR_NO_ERROR) {
    if (e->peer) e->peer->embed = nullptr;
    embeds_.pop_back();
    return nullptr;
  }
  // The page's window for the plug-in: shown (a hidden window is never
  // painted) and without a caption, so its client area is the embed's size.
  e->window = CreateWindowExA(0, "NpHarnessPage", "", WS_POPUP | WS_VISIBLE, 0, 0, std::max(e->width, 1),
                              std::max(e->height, 1), 0, 0, 0, nullptr);
  NPWindow w{};
  w.window = reinterpret_cast<void*>(static_cast<uintptr_t>(e->window));
  w.width = static_cast<UINT32>(std::max(e->width, 1));
  w.height = static_cast<UINT32>(std::max(e->height, 1));
  // The plug-in gets its window only after NPP_New succeeded, and before any stream can be
  // delivered.
  plugin_.setwindow(&e->npp, &w);
  if (autoStream) {
    for (const auto& [n, v] : attributes)
      if (strcasecmp(n.c_str(), "src") == 0 || strcasecmp(n.c_str(), "url") == 0) {
        Request r;
        r.instance = &e->npp;
        r.url = Resolve(options_.pageLocation, v);
        queue_.push_back(r);
        break;
      }
  }
  return e;
}

void NpHarness::Destroy(Embed* embed) {
  // A window of 0 marks a destroyed embed, so a second call does nothing. The Embed itself stays
  // allocated until the harness goes, so its recorded events can still be read.
  if (!embed || !embed->window) return;
  NPSavedData* saved = nullptr;
  // The plug-in is told while its window still exists, so it can detach from it.
  plugin_.destroy(&embed->npp, &saved);
  DestroyWindow(embed->window);
  embed->window = 0;
  if (embed->peer) embed->peer->embed = nullptr;
  // Requests of a gone instance are never served.
  std::erase_if(queue_, [&](const Request& r) { return r.instance == &embed->npp; });
}

NPError NpHarness::GetUrl(NPP instance, const char* url, const char* target, bool notify, void* data) {
  // A null URL is refused at once and leaves no record.
  if (!url) return NPERR_INVALID_URL;
  Request r;
  r.instance = instance;
  r.url = Resolve(options_.pageLocation, url);
  r.hasTarget = target != nullptr;
  r.target = target ? target : "";
  r.notify = notify;
  r.notifyData = data;
  requests_.push_back(r);
  // A request with a target would load a page or frame, so it is noted as a navigation and never
  // served as a stream.
  if (r.hasTarget) {
    navigations_.push_back(r);
    return NPERR_NO_ERROR;
  }
  // The request is only queued: the plug-in is not called back from inside its own call but later,
  // by ServeOne.
  queue_.push_back(r);
  return NPERR_NO_ERROR;
}

// The file flag is ignored, and buf is taken as the data itself.
NPError NpHarness::PostUrl(NPP instance, const char* url, const char* target, UINT32 len, const char* buf,
                           bool, void* data) {
  if (!url) return NPERR_INVALID_URL;
  Request r;
  r.instance = instance;
  r.url = Resolve(options_.pageLocation, url);
  r.hasTarget = target != nullptr;
  r.notify = data != nullptr;
  r.notifyData = data;
  r.post = true;
  // The bytes are copied because the request is served after this call has returned.
  r.postBuffer.assign(buf ? buf : "", buf ? len : 0);
  requests_.push_back(r);
  queue_.push_back(r);
  return NPERR_NO_ERROR;
}

INT32 NpHarness::HttpRequests(const std::string& suffix) const {
  INT32 n = 0;
  for (const std::string& t : httpTargets_)
    n += t.size() >= suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
  return n;
}

// Sources are tried in order: the page location, registered routes, http, then files; other
// schemes fail. The result is true in each case, and a failure is reported through out->fail.
bool NpHarness::Fetch(const Request& request, Route* out) {
  *out = Route{};
  if (request.url == kLocationUrl) {
    out->type = "text/html";
    out->body = options_.pageLocation;
    return true;
  }
  // Routes are keyed by the resolved URL, so a relative request must be registered under its
  // absolute form.
  auto it = routes_.find(request.url);
  if (it != routes_.end()) {
    *out = it->second;
    return true;
  }
  if (request.url.rfind("http://", 0) == 0) {
    platform::HttpRequest h;
    h.url = request.url;
    for (const auto& [from, to] : options_.hostMap)
      if (h.url.rfind(from, 0) == 0) h.url = to + h.url.substr(from.size());
    if (request.post) {
      h.method = "POST";
      // A post buffer may start with header lines ended by a blank line; only what follows is
      // sent. "H: v\n\na=1" has the blank at 4, so the body starts at 6: "a=1".
      const size_t blank = request.postBuffer.find("\n\n");
      h.contentType = "application/x-www-form-urlencoded";
      h.body = blank == std::string::npos ? request.postBuffer : request.postBuffer.substr(blank + 2);
    }
    // Only this machine is reached: any other host answers as unreachable.
    if (h.url.rfind("http://127.0.0.1", 0) != 0 && h.url.rfind("http://localhost", 0) != 0) {
      out->fail = true;
      return true;
    }
    platform::HttpResponse response;
    platform::HttpOptions options;
    options.timeoutMs = 10000;
    options.deadlineMs = 30000;
    // The URL is recorded as asked for, before the host mapping, and before the fetch, so
    // HttpRequests also counts attempts that fail.
    httpTargets_.push_back(request.url);
    if (platform::HttpFetch(h, &response, options) != platform::HttpResult::Ok) {
      out->fail = true;
      return true;
    }
    // An error answer reaches the plug-in as the server's page.
    out->type = response.status == 200 ? TypeOfUrl(request.url) : "text/html";
    out->body = response.body;
    return true;
  }
  if (request.url.rfind("file:", 0) == 0) {
    std::string path = request.url.substr(5);
    while (path.size() > 1 && path[0] == '/' && path[1] == '/') path.erase(0, 1);
    // "/Z|/..." or "/Z:/...": the drive Z is the root.
    if (path.size() > 3 && path[0] == '/' && (path[2] == '|' || path[2] == ':') && path[3] == '/')
      path = path.substr(3);
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in) {
      out->fail = true;
      return true;
    }
    out->body.assign(std::istreambuf_iterator<char>(in), {});
    out->type = TypeOfUrl(request.url);
    return true;
  }
  out->fail = true;
  return true;
}

// Plays one request through the plug-in: newstream, the writes, asfile when wanted, destroystream,
// then urlnotify. Any of these calls may end in the instance being destroyed, so live() is asked
// again between them.
void NpHarness::Deliver(const Request& request) {
  Route route;
  Fetch(request, &route);
  NPP instance = request.instance;
  auto live = [&] {
    // The instance pointer is only compared, never followed, so a stale one does no harm here; a
    // cleared window means Destroy has run.
    for (auto& e : embeds_)
      if (&e->npp == instance && e->window) return true;
    return false;
  };
  if (!live()) return;
  StreamRecord record;
  record.url = request.url;
  record.type = route.type;
  auto notify = [&](NPReason reason) {
    // The notification goes out only if the request asked for it, the plug-in supplies the entry,
    // and the instance is still there.
    if (request.notify && plugin_.urlnotify && live())
      plugin_.urlnotify(instance, request.url.c_str(), reason, request.notifyData);
  };
  // No stream is opened for a failed request; the plug-in learns of it through the notification
  // alone.
  if (route.fail) {
    record.reason = NPRES_NETWORK_ERR;
    streams_.push_back(record);
    notify(NPRES_NETWORK_ERR);
    return;
  }
  NPStream stream{};
  // The stream borrows the request's string, so the request must outlive this call; ServeOne keeps
  // its own copy for that.
  stream.url = request.url.c_str();
  stream.end = route.unknownLength ? 0 : static_cast<UINT32>(route.body.size());
  stream.notifyData = request.notifyData;
  UINT16 stype = NP_NORMAL;
  std::string type = route.type;
  record.newResult = plugin_.newstream(instance, type.data(), &stream, FALSE, &stype);
  record.stype = stype;
  // A refused stream was never opened, so it gets no destroystream, only the notification.
  if (record.newResult != NPERR_NO_ERROR) {
    record.reason = NPRES_USER_BREAK;
    streams_.push_back(record);
    notify(NPRES_USER_BREAK);
    return;
  }
  NPReason reason = NPRES_DONE;
  std::string data = route.body;
  if (stype != NP_ASFILEONLY) {
    // Pieces replace the body and are written in list order without asking writeready, so a test
    // can send gaps, overlaps or ranges out of order.
    if (!route.pieces.empty()) {
      for (auto& [offset, bytes] : route.pieces) {
        // The instance has gone with its streams, so nothing is closed, notified or recorded.
        if (!live()) return;
        std::string copy = bytes;
        if (plugin_.write(instance, &stream, offset, static_cast<INT32>(copy.size()), copy.data()) < 0) {
          reason = NPRES_USER_BREAK;
          break;
        }
        record.written += static_cast<UINT32>(copy.size());
      }
    } else {
      size_t offset = 0;
      // The cut shortens what is written but not the announced length: with failAfter 100 and a
      // body of 5000 bytes, the plug-in is told 5000 and gets 100.
      const size_t end =
          route.failAfter >= 0 ? std::min(data.size(), static_cast<size_t>(route.failAfter)) : data.size();
      INT32 waits = 0;
      while (offset < end && live()) {
        // Asked before each write, as the plug-in may change its answer. Retries follow at once,
        // without moving the clock.
        INT32 ready = plugin_.writeready(instance, &stream);
        if (ready <= 0) {
          if (++waits > kMostWriteReadyRetries) {
            reason = NPRES_USER_BREAK;
            break;
          }
          continue;
        }
        const size_t n =
            std::min({static_cast<size_t>(ready), static_cast<size_t>(options_.chunk), end - offset});
        std::string piece = data.substr(offset, n);
        const INT32 took =
            plugin_.write(instance, &stream, static_cast<INT32>(offset), static_cast<INT32>(n), piece.data());
        if (took < 0) {
          reason = NPRES_USER_BREAK;
          break;
        }
        offset += n;
        record.written += static_cast<UINT32>(n);
      }
      // A planned cut turns a normal end into a network error, but a break by the plug-in keeps
      // its own reason.
      if (reason == NPRES_DONE && route.failAfter >= 0) reason = NPRES_NETWORK_ERR;
    }
  }
  if (!live()) return;
  // The file is handed over only for a complete stream. NP_ASFILE gets it after the writes,
  // NP_ASFILEONLY instead of them.
  if ((stype == NP_ASFILE || stype == NP_ASFILEONLY) && reason == NPRES_DONE) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/npharness-XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
    // the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const int fd = mkstemp(buffer.data());
    if (fd >= 0) {
      const ssize_t w = ::write(fd, data.data(), data.size());
      (void)w;
      ::close(fd);
      // The file stays until the harness is destroyed, so the plug-in can open it after asfile has
      // returned.
      tempFiles_.push_back(buffer.data());
      const std::string engine = platform::EnginePath(buffer.data());
      record.asFile = true;
      plugin_.asfile(instance, &stream, engine.c_str());
    }
  }
  if (!live()) return;
  record.reason = reason;
  // The record is stored before destroystream, so a stream started from inside that call is listed
  // after this one.
  streams_.push_back(record);
  plugin_.destroystream(instance, &stream, reason);
  notify(reason);
}

bool NpHarness::ServeOne() {
  if (queue_.empty()) return false;
  // The request is copied and removed before delivery, because the plug-in may queue more or be
  // destroyed meanwhile, and both change the queue.
  Request r = queue_.front();
  queue_.pop_front();
  Deliver(r);
  return true;
}

// The limit ends the loop even when each answer makes the plug-in ask again; the result tells how
// many were served.
INT32 NpHarness::Serve(INT32 most) {
  INT32 n = 0;
  while (n < most && ServeOne()) ++n;
  return n;
}

void NpHarness::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

void NpHarness::Advance(UINT32 ms) {
  // The clock moves first so that timers become due; they post messages, which Pump then
  // dispatches within the same call.
  platform::AdvanceFakeClock(ms);
  platform::RunDueTimers();
  Pump();
}

void NpHarness::JavaDo(Embed* embed, const std::string& text) {
  // Without a runtime or the native export the call does nothing. A null embed is passed on as a
  // null reference.
  if (!java_ || !exports_.javaDo) return;
  JavaObject s;
  s.className = "java/lang/String";
  s.text = text;
  JavaObject* string = java_->Make(std::move(s));
  exports_.javaDo(&java_->env, Ref(embed ? embed->peer : nullptr), Ref(string));
}

}  // namespace nptest
