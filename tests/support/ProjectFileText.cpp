// Hand-written project files in the project writer's layout.
#include "support/ProjectFileText.h"

#include <fstream>
#include <iterator>
#include <regex>

// Composes project text, writes it to disk and reads the version back out of a file's header. The
// composer inserts names, records and extra properties unescaped, so callers must pass text that
// already fits the syntax around it.
std::string ProjectFileText(unsigned fileVersion, const std::vector<ProjectPackageText>& packages,
                            const std::string& extraDoc) {
  std::string text = "File Builder\r\n{\r\n\tfileVersion " + std::to_string(fileVersion) +
                     ";\r\n\tversion { 5, 0} ;\r\n\tauthor \"Tests\";\r\n\tcopyright \"Kemra\";\r\n};\r\n"
                     "blDoc game\r\n{\r\n\tClass { \"blDoc\"} ;\r\n\tProperties { hName, \"game\"" +
                     extraDoc + "} ;\r\n";
  for (const ProjectPackageText& p : packages) {
    text += "\tblPackage \"" + p.name +
            "\"\r\n\t{\r\n\t\tClass { \"blPackage\"} ;\r\n\t\tProperties { hName, \"" + p.name +
            "\", pkgFlags, " + (p.main ? "4" : "0") + "} ;\r\n" + p.records + "\t};\r\n";
  }
  return text + "};\r\n";
}

bool WriteProjectFile(const std::filesystem::path& file, const std::string& text) {
  // Binary mode keeps the text's \r\n pairs as they are on every platform.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a failure at that point still shows in the state returned
  // below.
  out.close();
  return static_cast<bool>(out);
}

unsigned ProjectFileVersion(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whitespace classes also accept \r\n and tabs, so the header composed above with version
  // 201 yields 201.
  static const std::regex header(R"(^File\s+"?Builder"?\s*\{\s*fileVersion\s+(\d+)\s*;)");
  std::smatch m;
  return std::regex_search(text, m, header) ? static_cast<unsigned>(std::stoul(m[1])) : 0u;
}
