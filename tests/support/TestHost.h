// A host for tests that holds the low-level allocator, the error service and
// the memory manager (services 0 to 2), and a helper that runs code inside an
// error frame and answers the code raised in it.
#pragma once

#include "core/kernel/exSys.h"
#include "core/kernel/mmLow.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/spInstance.h"

struct mmLow;
struct mmSys;

// The factory table of the memory and error services (entries 0 to 2) only.
inline spFactoryTable MemoryFactoryTable() {
  spFactoryTable t{};
  t.factory[spSvcMMLOW] = CreateMmLow;
  t.factory[spSvcEX] = CreateExSys;
  t.factory[spSvcMM] = CreateMmSys;
  return t;
}

class TestHost {
 public:
  // Starts a host with the factories of services 0 to 2 only. The start-up
  // steps after the memory services may fail; the three services are there.
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  spInstance* host() const { return host_; }
  mmLow* low() const { return host_->GetMmLow(); }
  mmSys* mm() const { return host_->GetMmSys(); }

 private:
  spInstance* host_;
};

// Runs body inside an error frame; answers the error code raised (0 for none).
template <class F>
INT32 RaisedCode(F&& body) {
  INT32 code = 0;
  exTRY {
    body();
    exPopTry(FALSE);
  }
  exCATCH {
    code = exGetErrorCode();
    exPopTry(FALSE);
  }
  exEND
  return code;
}
