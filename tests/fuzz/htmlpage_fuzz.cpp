// Fuzzes the browser control's HTML reader with page bytes: it must read any
// page in one pass without faulting, give no objects for a page it calls
// damaged, keep every object's size within its bounds and every PARAM named,
// and read the same page the same way twice.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win/HtmlPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* page = reinterpret_cast<const char*>(data);
  std::vector<platform::HtmlObject> objects, again;
  const bool read = platform::ReadHtmlObjects(page, size, &objects);
  if (!read && !objects.empty()) std::abort();
  for (const platform::HtmlObject& object : objects) {
    if (object.width < 0 || object.width > platform::kHtmlObjectMaxSize || object.height < 0 ||
        object.height > platform::kHtmlObjectMaxSize)
      std::abort();
    for (const auto& param : object.params)
      if (param.first.empty()) std::abort();
  }
  if (platform::ReadHtmlObjects(page, size, &again) != read || again.size() != objects.size()) std::abort();
  for (size_t i = 0; i < objects.size(); ++i)
    if (again[i].params != objects[i].params || again[i].width != objects[i].width ||
        again[i].height != objects[i].height || again[i].id != objects[i].id)
      std::abort();
  return 0;
}
