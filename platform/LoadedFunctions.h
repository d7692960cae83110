// A library opened with dlopen at the first ask and its functions looked up
// by name into a table, once per process: the SDL2 and EGL loaders are built
// on it. Inside the platform library only.
#pragma once

#include <mutex>
#include <string>

namespace platform {

// Opens one library and looks its functions up in turn. The first failure is
// kept as a message naming the library ("<owner> <soname> could not be
// loaded: <why>" or "<owner> <soname> has no function <name>"); the lookups
// after it do nothing.
class FunctionLookup {
 public:
  FunctionLookup(const char* owner, const char* soname);

  template <class Function>
  void Find(const char* name, Function& entry) {
    if (failure_.empty()) entry = reinterpret_cast<Function>(Symbol(name));
  }

  // Empty while the library and every function asked for were found.
  std::string& failure() { return failure_; }

 private:
  void* Symbol(const char* name);

  void* library_ = nullptr;
  std::string lead_;
  std::string failure_;
};

// A library's table of functions, loaded at the first Get and kept for the
// process. The library is never closed, not even when a function lacks:
// closing it would unmap what its start-up left in its globals and its
// dependencies'. An instance lives in a namespace-scope variable, built
// before any code runs (constinit).
template <class Calls>
class LoadedFunctions {
 public:
  // Looks every function of the table up through the lookup.
  using FindAll = void (*)(FunctionLookup& lookup, Calls& calls);

  constexpr LoadedFunctions(const char* owner, const char* soname, FindAll findAll)
      : owner_(owner), soname_(soname), findAll_(findAll) {}

  // The functions, or null when the library cannot be loaded or lacks one.
  const Calls* Get() {
    std::call_once(once_, [this] {
      Load* load = new Load;
      FunctionLookup lookup(owner_, soname_);
      findAll_(lookup, load->calls);
      load->failure = std::move(lookup.failure());
      load_ = load;
    });
    return load_->failure.empty() ? &load_->calls : nullptr;
  }

  // Why Get gives null, empty when it does not; loads first.
  const char* Failure() {
    Get();
    return load_->failure.c_str();
  }

 private:
  // Allocated once and never freed: the table stays valid for code that
  // still runs while the process exits.
  struct Load {
    Calls calls;
    std::string failure;
  };

  const char* owner_;
  const char* soname_;
  FindAll findAll_;
  std::once_flag once_;
  const Load* load_ = nullptr;
};

}  // namespace platform
