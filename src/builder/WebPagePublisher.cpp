// WebPagePublisher: the preview page of a project's web files.
#include "builder/WebPagePublisher.h"

WebPagePublisher::WebPagePublisher(spInstance* owner) : host(owner) {}

WebPagePublisher::~WebPagePublisher() = default;

void WebPagePublisher::WriteWebPage(blDoc*, const CHAR*) {}

void WebPagePublisher::OpenWithBrowser(blDoc*, INT32) {}

void WebPagePublisher::LaunchBrowser(const CHAR*, INT32) {}
