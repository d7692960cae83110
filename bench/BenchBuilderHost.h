// A builder host in a benchmark folder of its own: the folder is mapped to
// a drive and the program is "<drive>:\prog.exe" in it, so the host's
// program and script folders lie there. The end closes the host (when it
// was opened) and takes the mapping and the program name back, on every
// path out of the benchmark.
#pragma once

#include <filesystem>
#include <string>

#include "BenchFolder.h"
#include "authoring/host/BuilderHost.h"
#include "platform/Paths.h"
#include "platform/win/Module.h"

class BenchBuilderHost {
 public:
  explicit BenchBuilderHost(const std::string& prefix, char drive = 'N')
      : drive_(drive), folder(NewBenchFolder(prefix)) {
    platform::SetDriveFolder(drive_, folder.c_str());
    platform::SetModuleFileName((std::string(1, drive_) + ":\\prog.exe").c_str());
  }
  ~BenchBuilderHost() {
    if (host) CloseBuilderHost(host);
    platform::SetModuleFileName(nullptr);
    platform::SetDriveFolder(drive_, nullptr);
  }
  BenchBuilderHost(const BenchBuilderHost&) = delete;
  BenchBuilderHost& operator=(const BenchBuilderHost&) = delete;

  // Opens the host once the folder holds what it should; null when it
  // cannot be opened.
  BuilderHost* Open() {
    host = OpenBuilderHost(0);
    return host;
  }

 private:
  char drive_;

 public:
  const std::filesystem::path folder;
  BuilderHost* host = nullptr;
};
