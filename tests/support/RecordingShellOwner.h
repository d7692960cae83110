// A shell owner for the shell tests: every row the site hands its owner is
// recorded; the page URL, the kind and the answers are set by the test.
// Made with new, so it lives in the low heap as owners must.
#pragma once

#include <string>
#include <vector>

#include "shell/ShellOwner.h"

struct RecordingShellOwner : ShellOwner {
  INT32 kind = 1;
  std::string pageUrl = "http://example.test/page/index.html";
  INT32 requestAnswer = 1;
  BOOL postAnswer = TRUE;
  INT32 frameRate = 15;
  std::vector<std::string> calls;  // "RequestUrl url fresh", "PostUrl url length", "Event text", ...
  std::vector<void*> requests;     // the request object of each request or post

  INT32 SiteKind() override { return kind; }
  const CHAR* PageUrl() override { return pageUrl.c_str(); }
  INT32 RequestUrl(const CHAR* url, void* request, BOOL fresh) override {
    calls.push_back("RequestUrl " + std::string(url) + (fresh ? " fresh" : ""));
    requests.push_back(request);
    return requestAnswer;
  }
  BOOL PostUrl(const ShellPostRecord* record) override {
    calls.push_back("PostUrl " + std::string(record->url.get()) + " " + std::to_string(record->bodyLength));
    requests.push_back(record->request);
    return postAnswer;
  }
  void FireEvent(const CHAR* text) override { calls.push_back("Event " + std::string(text)); }
  void Navigate(const CHAR* url, const CHAR* target) override {
    calls.push_back("Navigate " + std::string(url ? url : "") + "|" + (target ? target : ""));
  }
  void SetStatusText(const CHAR* text) override { calls.push_back("Status " + std::string(text)); }
  void DropRequests(void* request) override { calls.push_back(request ? "Drop one" : "Drop all"); }
  INT32 GetFrameRate() override { return frameRate; }
  INT32 SetFrameRate(INT32 rate) override {
    calls.push_back("SetFrameRate " + std::to_string(rate));
    frameRate = rate;
    return 1;
  }
  virtual ~RecordingShellOwner() = default;
};
