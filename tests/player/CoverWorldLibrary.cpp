// A library that only carries resources: the tests read its POOL 2002, a
// cover whose model list holds a World, as the core reads its own cover.
extern "C" int KemraCoverWorldLibrary() { return 2002; }
