// The test host of services 0 to 2.
#include "support/TestHost.h"

#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"

TestHost::TestHost() : host_(spInstance::Create()) { host_->Init(MemoryFactoryTable()); }

TestHost::~TestHost() { spInstance::Release(host_); }
