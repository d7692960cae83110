// A stand-in core library for the locator tests: its string 10 (its
// resources) says which content it plays; its create exports answer 0 and
// no instance (built with KEMRA_TEST_CORE_INSTANCE, a stand-in instance:
// the downloaded core of the download tests). When its code is loaded it appends its tag to the file that
// KEMRA_TEST_CORE_MARKER names, so a test sees whether its code ran.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void MarkLoaded() {
  const char* marker = std::getenv("KEMRA_TEST_CORE_MARKER");
  if (!marker || !*marker) return;
  if (FILE* f = std::fopen(marker, "a")) {
    std::fprintf(f, "%s\n", KEMRA_TEST_CORE_TAG);
    std::fclose(f);
  }
}

#ifdef KEMRA_TEST_CORE_INSTANCE
int gInstance = 0;
void* const kInstance = &gInstance;
#else
void* const kInstance = nullptr;
#endif

int Create(void** out) {
  if (out) *out = kInstance;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int KemraCreateInstance(void** out) { return Create(out); }
extern "C" __attribute__((visibility("default"))) int AXKemraCreateInstance(void** out) {
  return Create(out);
}
extern "C" __attribute__((visibility("default"))) int NPKemraCreateInstance(void** out) {
  return Create(out);
}
