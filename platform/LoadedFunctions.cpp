// Opening a library with dlopen and looking its functions up with dlsym, for
// the tables of LoadedFunctions.h.
#include "platform/LoadedFunctions.h"

#include <dlfcn.h>

namespace platform {

FunctionLookup::FunctionLookup(const char* owner, const char* soname)
    : lead_(std::string(owner) + " " + soname) {
  library_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* why = dlerror();
    failure_ = lead_ + " could not be loaded: " + (why ? why : "not found");
  }
}

void* FunctionLookup::Symbol(const char* name) {
  void* symbol = dlsym(library_, name);
  if (!symbol) failure_ = lead_ + " has no function " + name;
  return symbol;
}

}  // namespace platform
