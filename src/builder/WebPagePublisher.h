// WebPagePublisher: writes a project's preview page, "default.html", beside
// its main web file by copying the template "template.htt" line by line
// with the project's values put in for the placeholders ({WIDTH},
// {BEHAVIOR_BUTTONS} ...), and shows the page in the user's browser or in
// the script debugger. One lives with each authoring host's preferences.
#pragma once

#include "generic/Types.h"

struct spInstance;
struct blDoc;

class WebPagePublisher {
 public:
  explicit WebPagePublisher(spInstance* owner);
  ~WebPagePublisher();
  WebPagePublisher(const WebPagePublisher&) = delete;
  WebPagePublisher& operator=(const WebPagePublisher&) = delete;

  // Writes "default.html" for project into the folder of the web file at
  // webFilePath (a ".kwc" or ".kw3"); nothing when the builder preferences
  // turn the page off. Raises an engine error when it fails.
  void WriteWebPage(blDoc* project, const CHAR* webFilePath);
  // Shows the project's page: in the browser, or (inDebugger 1) in the
  // script debugger.
  void OpenWithBrowser(blDoc* project, INT32 inDebugger);
  // Opens a page in the browser registered for ".htm".
  static void LaunchBrowser(const CHAR* path, INT32 show);

  spInstance* host;
};
