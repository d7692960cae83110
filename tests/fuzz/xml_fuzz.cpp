// libFuzzer target for the XML reader: any byte string, cut at its first
// zero, must parse or fail without reading or writing outside the text, and
// every reported piece must lie inside it, terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/XmlReader.h"

namespace {

struct Text {
  const char* begin;
  const char* end;  // the terminator
};

bool Inside(const Text& t, const CHAR* p) {
  if (p < t.begin || p > t.end) return false;
  return std::memchr(p, 0, static_cast<size_t>(t.end - p) + 1) != nullptr;
}

BOOL Check(XmlReader* context, const XmlEvent* e, void* user) {
  const Text& t = *static_cast<const Text*>(user);
  if (e->kind < xmlElementStart || e->kind > xmlText) std::abort();
  if (!Inside(t, e->element)) std::abort();
  if (e->kind == xmlAttribute && (!Inside(t, e->attrName) || !Inside(t, e->attrValue))) std::abort();
  if (e->kind == xmlText && !Inside(t, e->text)) std::abort();
  for (XmlReader* c = context->parent; c; c = c->parent)
    if (*c->element && !Inside(t, c->element)) std::abort();
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> buffer(data, data + size);  // exactly sized, so ASan sees any overrun
  buffer.push_back(0);
  Text text{buffer.data(), buffer.data() + std::strlen(buffer.data())};
  XmlReader reader;
  InitXmlReader(&reader, Check, &text);
  ParseXml(&reader, buffer.data());
  return 0;
}
