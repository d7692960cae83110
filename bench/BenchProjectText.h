// The text of a project file for the builder benchmarks: a document of the
// name (and stored path, when given) holding packages of items, each item
// a class, a name and the file it is made from.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

namespace benchproject {

struct Item {
  const char* itemClass;
  std::string name;
  std::string path;
};
struct Package {
  std::string name;
  INT32 flags;  // blPkgFlags
  std::vector<Item> items;
};

// A path as the project file writes it: each backslash doubled.
inline std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

inline std::string ProjectText(const std::string& docName, const std::string& stored,
                               const std::vector<Package>& packages) {
  std::string text =
      "File Builder\r\n{\r\n\tfileVersion 203;\r\n\tversion { 5, 0} ;\r\n\tauthor \"Bench\";\r\n"
      "\tcopyright \"Kemra\";\r\n};\r\nblDoc " +
      docName + "\r\n{\r\n\tClass { \"blDoc\"} ;\r\n\tProperties { hName, \"" + docName + "\"" +
      (stored.empty() ? std::string() : ", storedFilename, \"" + Escaped(stored) + "\"") + "} ;\r\n";
  for (const Package& p : packages) {
    text += "\tblPackage " + p.name +
            "\r\n\t{\r\n\t\tClass { \"blPackage\"} ;\r\n\t\tProperties { hName, \"" + p.name +
            "\", pkgFlags, " + std::to_string(p.flags) + "} ;\r\n";
    for (const Item& i : p.items)
      text += "\t\t" + std::string(i.itemClass) + " " + i.name + "\r\n\t\t{\r\n\t\t\tClass { \"" +
              i.itemClass + "\"} ;\r\n\t\t\tProperties { filename, \"" + Escaped(i.path) + "\", hName, \"" +
              i.name + "\"} ;\r\n\t\t};\r\n";
    text += "\t};\r\n";
  }
  text += "};\r\n";
  return text;
}

}  // namespace benchproject
