// The test application: sets and clears the running application pointer.
#include "support/TestAuthoringApp.h"

TestAuthoringApp::TestAuthoringApp(spInstance* host, BOOL batchMode) : AuthoringApp(host, batchMode) {
  SetAuthoringApp(this);
}

TestAuthoringApp::~TestAuthoringApp() {
  // The pointer is cleared only while it still names this object, so if a later application has
  // taken its place, destroying the earlier one leaves the later one running.
  if (GetAuthoringApp() == this) SetAuthoringApp(nullptr);
}

void TestAuthoringApp::SendUpdate(frObject* unit, UINT32 reason, UINT32 parameter) {
  updates_.push_back({unit, reason, parameter});
}

void TestAuthoringApp::Message(INT32 message, void* sender, void* parameter) {
  // A null parameter is logged as an empty text, because a std::string cannot be built from a null
  // pointer.
  messages_.push_back({message, sender, parameter ? static_cast<const char*>(parameter) : ""});
}
