// The OpenGL calls: each fetches its entry point once by name from EGL (the
// dispatch entry that serves whichever context is current) and GLU's from
// the system's GLU library, records itself while recording is on, and calls
// through.
#include "platform/win/Gl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "platform/win/EglLoader.h"
#include "platform/win/WglShared.h"

namespace platform {
namespace {

struct GlRecorder {
  std::mutex lock;
  std::atomic<bool> on{false};  // read without the lock on every call
  std::vector<GlCall> calls;
};

GlRecorder& Recorder() {
  static GlRecorder* r = new GlRecorder;
  return *r;
}

template <class T>
double GlValue(T value) {
  if constexpr (std::is_pointer_v<T>)
    return value ? 1.0 : 0.0;
  else
    return static_cast<double>(value);
}

// Records one call: GlRecordAs{name}(arguments...).
struct GlRecordAs {
  const char* name;
  template <class... T>
  void operator()(T... values) const {
    GlRecorder& r = Recorder();
    if (!r.on.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.on) r.calls.push_back(GlCall{name, {GlValue(values)...}});
  }
};

void* GluLibrary() {
  static void* library = [] {
    void* l = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
    return l;
  }();
  return library;
}

}  // namespace

void GlRecordNamed(const char* name, const std::vector<double>& args) {
  GlRecorder& r = Recorder();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.on) r.calls.push_back(GlCall{name, args});
}

void* GlEntry(const char* name) { return EglProcAddress(name); }

void* GluEntry(const char* name) {
  void* library = GluLibrary();
  return library ? dlsym(library, name) : nullptr;
}

void GlRecordStart() {
  GlRecorder& r = Recorder();
  std::lock_guard<std::mutex> hold(r.lock);
  r.calls.clear();
  r.on = true;
}

std::vector<GlCall> GlRecordTake() {
  GlRecorder& r = Recorder();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<GlCall> out;
  out.swap(r.calls);
  return out;
}

void GlRecordStop() {
  GlRecorder& r = Recorder();
  std::lock_guard<std::mutex> hold(r.lock);
  r.on = false;
}

}  // namespace platform

// Each call: the entry point, fetched once; when it cannot be had the call
// does nothing and answers 0.
#define KEMRA_GL_DEFINE_WITH(fetch, result, name, parameters, arguments)  \
  result name parameters {                                                \
    using Entry = result(*) parameters;                                   \
    static Entry entry = reinterpret_cast<Entry>(platform::fetch(#name)); \
    platform::GlRecordAs{#name} arguments;                                \
    if (!entry) return result();                                          \
    return entry arguments;                                               \
  }

// glGetString is answered apart: its extension string is filtered.
#define KEMRA_GL_DEFINE(result, name, parameters, arguments) \
  KEMRA_GL_DEFINE_WITH(GlEntry, result, name, parameters, arguments)
#define KEMRA_GLU_DEFINE(result, name, parameters, arguments) \
  KEMRA_GL_DEFINE_WITH(GluEntry, result, name, parameters, arguments)

KEMRA_GL_CALLS(KEMRA_GL_DEFINE)
KEMRA_GLU_CALLS(KEMRA_GLU_DEFINE)

const GLubyte* glGetString(GLenum name) {
  using Entry = const GLubyte* (*)(GLenum);
  static Entry entry = reinterpret_cast<Entry>(platform::GlEntry("glGetString"));
  platform::GlRecordAs{"glGetString"}(name);
  if (!entry) return nullptr;
  const GLubyte* text = entry(name);
  if (name != GL_EXTENSIONS || !text) return text;
  return reinterpret_cast<const GLubyte*>(platform::WglFilterExtensions(reinterpret_cast<const char*>(text)));
}
