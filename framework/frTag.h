// The root of the framework's classes: a class tag and the kind test by tag.
// Framework objects are C++ classes with virtual operations (never saved nor
// scripted); kinds are tested with IsKindOf, never by language type
// information. They come from the low heap, since records in the host's pool
// and event values keep their addresses in 32-bit words.
#pragma once

#include <cstddef>

#include "generic/Types.h"

// Class tags: four characters in memory order ('view' is 0x77656976).
constexpr UINT32 MakeTag(const char (&t)[5]) {
  return static_cast<UINT32>(static_cast<UINT8>(t[0])) | static_cast<UINT32>(static_cast<UINT8>(t[1])) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(t[2])) << 16 |
         static_cast<UINT32>(static_cast<UINT8>(t[3])) << 24;
}

constexpr UINT32 kTagFtag = MakeTag("ftag");  // frTag
constexpr UINT32 kTagFlnk = MakeTag("flnk");  // frLink
constexpr UINT32 kTagEcon = MakeTag("econ");  // frEventNode
constexpr UINT32 kTagView = MakeTag("view");  // frView
constexpr UINT32 kTagFcon = MakeTag("fcon");  // frController
constexpr UINT32 kTagFapp = MakeTag("fapp");  // frApp
constexpr UINT32 kTagFwin = MakeTag("fwin");  // frWindow
constexpr UINT32 kTagDwin = MakeTag("dwin");  // the main frame window
constexpr UINT32 kTagWidg = MakeTag("Widg");  // frWidget

class frTag {
 public:
  virtual ~frTag() = default;

  // Operation table, in order: GetTag, IsKindOf, Destroy.
  virtual UINT32 GetTag();
  // True for the class's own tag and every base class's; frTag answers
  // true only for 'ftag'.
  virtual BOOL IsKindOf(UINT32 tag);
  // Bit 0 of flags: free the object after its destructor ran (the usual
  // Destroy (1)); without it only the destructor runs, for an object that
  // lives inside another's memory.
  virtual void Destroy(INT32 flags);

  // Framework objects come from the low heap; one that cannot be had is
  // null (`new` answers null rather than throw).
  static void* operator new(std::size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

 protected:
  frTag() = default;
  frTag(const frTag&) = delete;
  frTag& operator=(const frTag&) = delete;
};
