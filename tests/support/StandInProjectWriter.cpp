// Writes and reads back stand-in project files with plain streams, in the
// layout the engine's text property writer uses.
#include "support/StandInProjectWriter.h"

#include <fstream>
#include <regex>
#include <sstream>

StandInProject StandInProjectOf(std::vector<StandInPackage> others) {
  StandInProject project;
  project.packages.push_back({"Main", true});
  for (StandInPackage& p : others) project.packages.push_back(std::move(p));
  return project;
}

// Line ends are written out as CR LF, which is why the file is opened in binary: no stream
// translation may alter them.
std::string StandInProjectText(const StandInProject& project) {
  std::ostringstream out;
  out << "File " << blProjectKind << "\r\n{\r\n"
      << "\tfileVersion " << project.fileVersion << ";\r\n"
      << "\tversion { 5, 0 };\r\n"
      << "\tauthor \"Tests\";\r\n"
      << "\tcopyright \"Kemra\";\r\n"
      << "};\r\n"
      << "saves " << project.saves << ";\r\n";
  for (const StandInPackage& p : project.packages) {
    out << "package \"" << p.name << "\", " << (p.main ? "TRUE" : "FALSE") << ", "
        << blStandInOutcomeWord(p.outcome);
    if (p.outcome == blOutcomeRaises) out << ", " << p.raises;
    out << ";\r\n";
  }
  out << project.tail;
  return out.str();
}

bool WriteStandInProject(const std::filesystem::path& file, const StandInProject& project) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << StandInProjectText(project);
  // Closing before the test flushes the buffer, so a write that fails only at that point still
  // makes the result false.
  out.close();
  return static_cast<bool>(out);
}

std::optional<StandInProject> ReadStandInProject(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  static const std::regex header(R"(^File\s+"?Builder"?\s*\{\s*fileVersion\s+(\d+)\s*;)");
  static const std::regex saves(R"(\bsaves\s+(\d+)\s*;)");
  // The raw string needs its own delimiter because the pattern itself contains a parenthesis
  // followed by a quote. The number at the end is optional, as the writer adds it for
  // blOutcomeRaises alone.
  static const std::regex package(
      R"re(\bpackage\s+"([^"]*)"\s*,?\s*(TRUE|FALSE)\s*,?\s*(built|scriptsFail|packageFails|raises)\s*,?\s*(-?\d+)?\s*;)re");
  std::smatch m;
  if (!std::regex_search(text, m, header)) return std::nullopt;
  StandInProject project;
  project.fileVersion = static_cast<unsigned>(std::stoul(m[1]));
  if (std::regex_search(text, m, saves)) project.saves = static_cast<unsigned>(std::stoul(m[1]));
  for (auto it = std::sregex_iterator(text.begin(), text.end(), package); it != std::sregex_iterator();
       ++it) {
    StandInPackage p;
    p.name = (*it)[1];
    p.main = (*it)[2] == "TRUE";
    const std::string word = (*it)[3];
    // The word is turned back into its outcome through the same function that wrote it, so the two
    // directions cannot drift apart.
    for (blStandInOutcome o : {blOutcomeBuilt, blOutcomeScriptsFail, blOutcomePackageFails, blOutcomeRaises})
      if (word == blStandInOutcomeWord(o)) p.outcome = o;
    if ((*it)[4].matched) p.raises = std::stoi((*it)[4]);
    project.packages.push_back(p);
  }
  return project;
}
