// The frame tests' builder host, opened as a tool run from its own folder
// sees it: the program in a fresh folder mapped to drive K:.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "authoring/host/BuilderHost.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"
#include "support/FileTestHost.h"

// Makes the folder (with the program's bin folder) in *dir, maps it to K:
// and opens a builder host there; null when the host does not open.
inline BuilderHost* OpenHostInFolder(const std::string& prefix, std::filesystem::path* dir) {
  *dir = NewTempFolder(prefix);
  std::filesystem::create_directories(*dir / "bin");
  platform::SetDriveFolder('K', dir->c_str());
  platform::SetModuleFileName("K:\\bin\\prog.exe");
  return OpenBuilderHost(0);
}

// Closes the host when it is open, takes the mapping back and removes the
// folder.
inline void CloseHostInFolder(BuilderHost* host, const std::filesystem::path& dir) {
  if (host) CloseBuilderHost(host);
  platform::SetModuleFileName(nullptr);
  platform::SetDriveFolder('K', nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
