// Hand-written project files (.bld) for tests, in the layout the project
// writer uses: the header, the document's record and a record per package
// (name and main flag), each with only the properties it sets; the readers
// give every other field its default. Paths are the test machine's own.
//
//   WriteProjectFile(dir / "game.bld", ProjectFileText(201, {{"Main", true}, {"Art"}}));
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProjectPackageText {
  std::string name;
  bool main = false;
  std::string records;  // records of items put inside the package as they stand
};

// The file's text; extraDoc goes into the document's properties as it stands
// (", windowWidth, 0" and the like).
std::string ProjectFileText(unsigned fileVersion, const std::vector<ProjectPackageText>& packages,
                            const std::string& extraDoc = "");
// Writes the text (the folders must exist); false when it cannot be written.
bool WriteProjectFile(const std::filesystem::path& file, const std::string& text);
// The header's fileVersion of the file; 0 when it has none or is missing.
unsigned ProjectFileVersion(const std::filesystem::path& file);
