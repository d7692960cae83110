// WebPagePublisher: writes a project's preview page, "default.html", beside
// its main web file by copying the template "template.htt" line by line
// with the project's values put in for the placeholders ({WIDTH},
// {BEHAVIOR_BUTTONS} ...), and shows the page in the user's browser or in
// the script debugger. One lives with each authoring host's preferences.
//
// Texts of the project (names, package URLs, the file title) are escaped
// for where they land: for an HTML attribute or text everywhere, and first
// for a script string inside a DoCmd(...) call. Lines, names and the
// behaviour entries have no fixed size or count.
#pragma once

#include <string>
#include <vector>

#include "generic/Types.h"

struct spInstance;
struct blDoc;
struct fiFile;

class WebPagePublisher {
 public:
  explicit WebPagePublisher(spInstance* owner);
  ~WebPagePublisher();
  WebPagePublisher(const WebPagePublisher&) = delete;
  WebPagePublisher& operator=(const WebPagePublisher&) = delete;

  // Writes "default.html" for project into the folder of the web file at
  // webFilePath (a ".kwc" or ".kw3"); nothing when the builder preferences
  // turn the page off. Raises an engine error when it fails: 10 no template,
  // 11 the page cannot be created, 7 an empty template, 6 a failed write.
  void WriteWebPage(blDoc* project, const CHAR* webFilePath);
  // Shows the project's page: in the browser, or (inDebugger 1) in the
  // script debugger.
  void OpenWithBrowser(blDoc* project, INT32 inDebugger);
  // Opens a page in the browser registered for ".htm".
  static void LaunchBrowser(const CHAR* path, INT32 show);

  // Replaces the placeholders in line, in table order. {BEHAVIOR_BUTTONS}
  // writes the behaviour links to the output and leaves a lone line break.
  void Substitute(std::string& line);
  // Collects the behaviours, then writes one link per entry to the output.
  void BuildBehaviorButtons();
  // The entries of the project's behaviour items marked for a button.
  void CollectBehaviors();

  spInstance* host;
  // One entry per behaviour link; entry i is filled before count passes i.
  std::vector<std::string> behaviorNames;
  std::vector<std::string> objectNames;
  std::vector<std::string> packageArgs;
  std::vector<REAL> transTimes;
  std::vector<BOOL> headings;
  blDoc* project;           // set only while a page is written
  INT32 count;              // entries of the current page
  INT32 current;            // the entry the per-behaviour placeholders give; -1 at first
  std::string title;        // the web file's name cut at its first "."
  std::string escapedName;  // the web file's name escaped for a URL
  CHAR widthText[16];
  CHAR heightText[16];
  CHAR colorText[16];
  fiFile* templateFile;  // null when none is open
  fiFile* output;

 private:
  void WriteText(const std::string& text);
  BOOL buildingButtons = FALSE;
};
