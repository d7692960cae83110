// The test host of services 0 to 2.
#include "support/TestHost.h"

#include "core/mmLow.h"
#include "core/mmSys.h"

TestHost::TestHost() : host_(spInstance::Create()) {
  spFactoryTable t{};
  t.factory[spSvcMMLOW] = CreateMmLow;
  t.factory[spSvcEX] = CreateExSys;
  t.factory[spSvcMM] = CreateMmSys;
  host_->Init(t);
}

TestHost::~TestHost() { spInstance::Release(host_); }
