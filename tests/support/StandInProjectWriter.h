// Stand-in project files for tests: WriteStandInProject writes the file that
// blDocSvc::ReadFile reads in place of a real project (blStandInProject.h),
// ReadStandInProject reads one back (after the tool saved it) without an
// engine host. Paths are the test machine's own (std::filesystem).
//
//   StandInProject project;
//   project.packages = {{"Main", true}, {"Art", false, blOutcomePackageFails}};
//   WriteStandInProject(dir / "game.bld", project);
//   ... run the tool ...
//   EXPECT_EQ(ReadStandInProject(dir / "game.bld")->saves, 1u);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/blStandInProject.h"

struct StandInPackage {
  std::string name;
  bool main = false;
  blStandInOutcome outcome = blOutcomeBuilt;
  int raises = 0;  // the engine error of blOutcomeRaises
};

struct StandInProject {
  unsigned fileVersion = blProjectVersion;
  unsigned saves = 0;
  std::vector<StandInPackage> packages;
  // Extra text put after the packages as it stands (malformed files).
  std::string tail;
};

// A project whose packages are Main (main, built) and then others, each
// named and with its outcome.
StandInProject StandInProjectOf(std::vector<StandInPackage> others = {});

// The file's text as WriteStandInProject writes it.
std::string StandInProjectText(const StandInProject& project);
// Writes the file (its folders must exist); false when it cannot be written.
bool WriteStandInProject(const std::filesystem::path& file, const StandInProject& project);
// The file read back: its version, saves count and packages; nothing when it
// is missing or not a stand-in project file. The tail stays empty.
std::optional<StandInProject> ReadStandInProject(const std::filesystem::path& file);
