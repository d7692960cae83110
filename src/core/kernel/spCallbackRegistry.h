// The registry of native callbacks. Engine data is laid out in 32-bit words
// and content can write any value into it, so a native function that engine
// data must hold (a task callback, a completion function) is stored as a
// 32-bit handle from this registry and checked on every use: a handle that
// was never given, or was given for a function of another type, finds
// nothing and is never called.
#pragma once

#include <type_traits>

#include "generic/Types.h"

// A registered native function; 0 is none.
typedef UINT32 spCallbackHandle;

struct spCallbackRegistry {
  // The handle of fn (the same handle each time fn is registered); 0 for a
  // null function or when the registry is full.
  template <class R, class... A>
  static spCallbackHandle Register(R (*fn)(A...)) {
    return Add(reinterpret_cast<Erased>(fn), &kSignature<R(A...)>);
  }

  // The function a handle names when it has type Fn; null otherwise.
  template <class Fn>
  static Fn* Find(spCallbackHandle handle) {
    return reinterpret_cast<Fn*>(Lookup(handle, &kSignature<Fn>));
  }

  // Calls the function a handle names when it has type Fn; a handle that
  // names none does nothing and answers the zero value (FALSE).
  template <class Fn, class... A>
  static std::invoke_result_t<Fn*, A...> Call(spCallbackHandle handle, A... args) {
    using R = std::invoke_result_t<Fn*, A...>;
    if (Fn* fn = Find<Fn>(handle)) return fn(args...);
    if constexpr (!std::is_void_v<R>) return R{};
  }

  // Registered functions never leave; the table has room for this many.
  static constexpr UINT32 kCapacity = 4096;

 private:
  typedef void (*Erased)();
  // One distinct address per function type: the signature a handle is checked against.
  template <class Fn>
  static constexpr char kSignature = 0;

  static spCallbackHandle Add(Erased fn, const void* signature);
  static Erased Lookup(spCallbackHandle handle, const void* signature);
};
