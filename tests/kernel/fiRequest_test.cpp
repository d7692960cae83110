// The asynchronous request queue: priority-then-arrival order of reads and
// completions, callbacks only on the polling thread, delivery in queue order
// behind a request still being read, cancelling (a queued request at once,
// the request being read after its read, also when a request of higher
// priority was queued in front of it), pausing, immediate requests and
// shutdown with requests still queued.
#include "core/files/fiRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/files/fiFile.h"
#include "support/TestHost.h"

namespace {

// A stream over 400 bytes (byte i holds i / 4) that answers Seek and Read.
// It records the positions read, in order; while gated, a Read waits at the
// gate until the test opens it.
struct GateStream : fiFile {
  std::vector<UINT8> bytes = std::vector<UINT8>(400);
  INT32 position = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool gated = false, inside = false, open = false;
  std::vector<UINT32> reads;

  GateStream() {
    vtbl = Methods();
    sys = nullptr;
    compressed = FALSE;
    scrambler = nullptr;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<UINT8>(i / 4);
  }
  static GateStream* Of(fiFile* f) { return static_cast<GateStream*>(f); }
  static BOOL Seek(fiFile* f, INT32 at) {
    if (at < 0 || static_cast<size_t>(at) > Of(f)->bytes.size()) return FALSE;
    Of(f)->position = at;
    return TRUE;
  }
  static BOOL Read(fiFile* f, void* buffer, INT32 count, INT32* done) {
    GateStream* s = Of(f);
    {
      std::unique_lock<std::mutex> g(s->lock);
      s->reads.push_back(static_cast<UINT32>(s->position));
      if (s->gated) {
        s->inside = true;
        s->changed.notify_all();
        s->changed.wait(g, [s] { return s->open; });
      }
    }
    INT32 n = std::min<INT32>(count, static_cast<INT32>(s->bytes.size()) - s->position);
    std::memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(n));
    s->position += n;
    *done = n;
    return n == count;
  }
  static const fiFileMethods* Methods() {
    static const fiFileMethods* table = [] {
      fiFileMethods t{};
      t.Seek = Seek;
      t.Read = Read;
      return MakeStaticTable(t);
    }();
    return table;
  }

  void WaitInside() {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [this] { return inside; });
  }
  void Open() {
    std::lock_guard<std::mutex> g(lock);
    open = true;
    changed.notify_all();
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> g(lock);
    return open;
  }
  std::vector<UINT32> Reads() {
    std::lock_guard<std::mutex> g(lock);
    return reads;
  }
};

// What the callbacks saw: request, flags, whether they ran on the test's
// thread, and whether the gate was open then.
struct Delivery {
  fiRequest* request;
  UINT8 flags;
  bool onTestThread;
  bool gateOpen;
};
std::vector<Delivery> g_deliveries;
std::thread::id g_testThread;
GateStream* g_gate = nullptr;

INT32 RecordDelivery(fiRequest* r) {
  g_deliveries.push_back(
      {r, r->flags, std::this_thread::get_id() == g_testThread, g_gate && g_gate->IsOpen()});
  return 1;
}

class fiRequestTest : public testing::Test {
 protected:
  fiRequestTest() {
    void* svc = nullptr;
    EXPECT_EQ(CreateFiSys(host_.host(), &svc), 0);
    fi_ = static_cast<fiSys*>(svc);
    g_deliveries.clear();
    g_testThread = std::this_thread::get_id();
    g_gate = nullptr;
  }
  ~fiRequestTest() override {
    if (fi_) fi_->vtbl->Release(fi_);
  }
  const fiSysMethods* ops() const { return fi_->Ops(); }

  void Fill(fiRequest& r, fiFile* stream, UINT32 position, UINT8 priority, void* buffer, UINT16 mode = 1) {
    r = fiRequest{};
    r.mode = mode;
    r.priority = priority;
    r.stream = stream;
    r.position = position;
    r.buffer = buffer;
    r.count = 4;
    r.callback = spCallbackRegistry::Register(&RecordDelivery);
  }
  // Polls until n completions have been delivered (a safety bound, not a timing).
  void PollUntil(size_t n) {
    for (int i = 0; i < 20000 && g_deliveries.size() < n; ++i) {
      ops()->PollRequests(fi_);
      if (g_deliveries.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(g_deliveries.size(), n);
  }
  UINT8 FlagsOf(fiRequest& r) {
    ops()->LockQueue(fi_);
    UINT8 f = r.flags;
    ops()->UnlockQueue(fi_);
    return f;
  }

  TestHost host_;
  fiSys* fi_ = nullptr;
};

TEST_F(fiRequestTest, HundredReadsCompleteInPriorityThenArrivalOrderOnThePollingThread) {
  ASSERT_NE(fi_->worker, 0u);
  GateStream stream;
  fiRequest requests[100];
  UINT8 buffers[100][4];
  ops()->PauseWorker(fi_, TRUE);
  for (UINT32 i = 0; i < 100; ++i) {
    Fill(requests[i], &stream, i * 4, static_cast<UINT8>((i * 7) % 10), buffers[i]);
    ASSERT_EQ(ops()->QueueAsyncRead(fi_, &requests[i]), 1);
  }
  EXPECT_EQ(ops()->ResumeWorker(fi_), 1);
  PollUntil(100);
  std::vector<UINT32> expected(100);
  for (UINT32 i = 0; i < 100; ++i) expected[i] = i;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](UINT32 a, UINT32 b) { return requests[a].priority > requests[b].priority; });
  std::vector<UINT32> positions;
  for (UINT32 i : expected) positions.push_back(i * 4);
  EXPECT_EQ(stream.Reads(), positions);  // read in queue order
  for (size_t k = 0; k < 100; ++k) {
    const Delivery& d = g_deliveries[k];
    EXPECT_EQ(d.request, &requests[expected[k]]) << k;
    EXPECT_TRUE(d.onTestThread);
    EXPECT_EQ(d.flags, frqDone | frqSucceeded);
  }
  for (UINT32 i = 0; i < 100; ++i) {
    EXPECT_EQ(requests[i].read, 4);
    EXPECT_EQ(buffers[i][3], i);
  }
  EXPECT_EQ(fi_->head.get(), nullptr);
}

// The head still being read holds back a later request that is done.
TEST_F(fiRequestTest, DeliveryWaitsForTheHeadBeingRead) {
  GateStream plain, gate;
  gate.gated = true;
  fiRequest later, head;
  UINT8 a[4], b[4];
  Fill(later, &plain, 0, 1, a);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &later), 1);
  for (int i = 0; i < 20000 && !(FlagsOf(later) & frqDone); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(FlagsOf(later) & frqDone);
  Fill(head, &gate, 8, 9, b);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &head), 1);  // goes in front of the done one
  gate.WaitInside();
  ops()->PollRequests(fi_);
  EXPECT_TRUE(g_deliveries.empty());
  EXPECT_TRUE(ops()->IsAsyncBusy(fi_));
  gate.Open();
  PollUntil(2);
  EXPECT_EQ(g_deliveries[0].request, &head);
  EXPECT_EQ(g_deliveries[1].request, &later);
}

// Cancelling the request being read waits until its read has finished, then
// calls back as cancelled; also when a request of higher priority has been
// queued in front of it since the worker took it.
TEST_F(fiRequestTest, CancellingTheRequestBeingReadWaitsForIt) {
  for (bool higherInFront : {false, true}) {
    g_deliveries.clear();
    GateStream gate, plain;
    gate.gated = true;
    g_gate = &gate;
    fiRequest reading, front;
    UINT8 a[4], b[4];
    Fill(reading, &gate, 12, 5, a);
    ASSERT_EQ(ops()->QueueAsyncRead(fi_, &reading), 1);
    gate.WaitInside();
    if (higherInFront) {
      Fill(front, &plain, 0, 9, b);
      ASSERT_EQ(ops()->QueueAsyncRead(fi_, &front), 1);
    }
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      gate.Open();
    });
    ops()->CancelRequest(fi_, &reading);
    opener.join();
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].request, &reading);
    EXPECT_TRUE(g_deliveries[0].gateOpen);  // the read had finished
    EXPECT_EQ(g_deliveries[0].flags & (frqCancelled | frqSucceeded), frqCancelled);
    EXPECT_EQ(reading.read, 4);
    if (higherInFront) {
      PollUntil(2);
      EXPECT_EQ(g_deliveries[1].request, &front);
    }
    EXPECT_EQ(fi_->head.get(), nullptr);
    g_gate = nullptr;
  }
}

TEST_F(fiRequestTest, CancellingAQueuedRequestCallsBackAtOnceAndItIsNeverRead) {
  GateStream stream;
  fiRequest r;
  UINT8 a[4];
  ops()->PauseWorker(fi_, TRUE);
  Fill(r, &stream, 0, 3, a);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &r), 1);
  ops()->CancelRequest(fi_, &r);
  ASSERT_EQ(g_deliveries.size(), 1u);
  EXPECT_EQ(g_deliveries[0].flags, frqCancelled);
  ops()->ResumeWorker(fi_);
  ops()->FlushRequests(fi_, TRUE);
  EXPECT_TRUE(stream.Reads().empty());
  EXPECT_EQ(fi_->head.get(), nullptr);
}

// A cancel while a rest is pending (the worker is still reading when it is
// asked to rest) still takes the request out and calls it back.
TEST_F(fiRequestTest, CancellingWhileARestIsPendingStillCancels) {
  GateStream gate, plain;
  gate.gated = true;
  fiRequest reading, queued;
  UINT8 a[4], b[4];
  Fill(reading, &gate, 0, 5, a);
  Fill(queued, &plain, 4, 5, b);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &reading), 1);
  gate.WaitInside();
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &queued), 1);
  ops()->FlushRequests(fi_, FALSE);
  ops()->CancelRequest(fi_, &queued);
  ASSERT_EQ(g_deliveries.size(), 1u);
  EXPECT_EQ(g_deliveries[0].request, &queued);
  EXPECT_EQ(g_deliveries[0].flags, frqCancelled);
  gate.Open();
  PollUntil(2);
  EXPECT_EQ(g_deliveries[1].request, &reading);
  EXPECT_TRUE(plain.Reads().empty());
}

TEST_F(fiRequestTest, APausedWorkerReadsNothingUntilResumed) {
  GateStream stream;
  fiRequest r;
  UINT8 a[4];
  ops()->PauseWorker(fi_, TRUE);
  EXPECT_FALSE(ops()->IsAsyncBusy(fi_));
  Fill(r, &stream, 4, 0, a);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &r), 1);
  ops()->FlushRequests(fi_, TRUE);  // the worker has run and come to rest
  ops()->PollRequests(fi_);
  EXPECT_TRUE(stream.Reads().empty());
  EXPECT_TRUE(g_deliveries.empty());
  EXPECT_EQ(ops()->ResumeWorker(fi_), 1);
  EXPECT_EQ(ops()->ResumeWorker(fi_), 0);  // not paused any more
  PollUntil(1);
  EXPECT_EQ(stream.Reads(), std::vector<UINT32>{4});
}

TEST_F(fiRequestTest, ImmediateRequestsRunOnTheCallingThread) {
  GateStream stream;
  struct Case {
    UINT32 position;
    UINT32 count;
    UINT8 flags;
  };
  const Case cases[] = {
      // position count flags
      {8, 4, frqDone | frqSucceeded},
      {500, 4, frqDone},                 // cannot seek there
      {396, 8, frqDone},                 // short read
      {500, 0, frqDone | frqSucceeded},  // nothing to read
  };
  for (const Case& c : cases) {
    g_deliveries.clear();
    fiRequest r;
    UINT8 buffer[8];
    Fill(r, &stream, c.position, 0, buffer, 0);
    r.count = c.count;
    EXPECT_EQ(ops()->QueueAsyncRead(fi_, &r) != 0, (c.flags & frqSucceeded) != 0) << c.position;
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].flags, c.flags) << c.position;
    EXPECT_TRUE(g_deliveries[0].onTestThread);
  }
}

// A stream that raises inside its Read on the worker (against the rule that
// streams read there report by their results) fails that request only: the
// worker's own frame catches the raise, the engine thread's frames never see
// it, and the worker goes on with the next request.
TEST_F(fiRequestTest, ARaiseInsideAReadOnTheWorkerFailsThatRequestOnly) {
  struct RaisingStream : fiFile {
    RaisingStream() {
      static const fiFileMethods* table = [] {
        fiFileMethods t{};
        t.Seek = [](fiFile*, INT32) -> BOOL { return TRUE; };
        t.Read = [](fiFile*, void*, INT32, INT32*) -> BOOL {
          exTHROW(exErrFileCorrupt);
          return FALSE;
        };
        return MakeStaticTable(t);
      }();
      vtbl = table;
      sys = nullptr;
      compressed = FALSE;
      scrambler = nullptr;
    }
  };
  RaisingStream raising;
  GateStream plain;
  fiRequest bad, good;
  UINT8 a[4], b[4] = {};
  Fill(bad, &raising, 0, 5, a);
  Fill(good, &plain, 8, 5, b);
  INT32 code = RaisedCode([&] {
    ASSERT_EQ(ops()->QueueAsyncRead(fi_, &bad), 1);
    ASSERT_EQ(ops()->QueueAsyncRead(fi_, &good), 1);
    PollUntil(2);
  });
  EXPECT_EQ(code, exErrNone);
  ASSERT_EQ(g_deliveries.size(), 2u);
  EXPECT_EQ(g_deliveries[0].request, &bad);
  EXPECT_EQ(g_deliveries[0].flags, frqDone);
  EXPECT_EQ(g_deliveries[1].request, &good);
  EXPECT_EQ(g_deliveries[1].flags, frqDone | frqSucceeded);
  EXPECT_EQ(b[0], 2);
}

// Releasing the service with requests queued (and one being read) waits for
// the read, then joins the worker; queued requests are neither read nor
// called back.
TEST_F(fiRequestTest, ShutdownWithRequestsQueuedJoinsTheWorker) {
  GateStream gate, plain;
  gate.gated = true;
  fiRequest reading, queued[3];
  UINT8 a[4], b[3][4];
  Fill(reading, &gate, 0, 9, a);
  ASSERT_EQ(ops()->QueueAsyncRead(fi_, &reading), 1);
  gate.WaitInside();
  for (int i = 0; i < 3; ++i) {
    Fill(queued[i], &plain, 4, 1, b[i]);
    ASSERT_EQ(ops()->QueueAsyncRead(fi_, &queued[i]), 1);
  }
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate.Open();
  });
  fi_->vtbl->Release(fi_);
  fi_ = nullptr;
  opener.join();
  EXPECT_EQ(reading.read, 4);
  EXPECT_TRUE(plain.Reads().empty());
  EXPECT_TRUE(g_deliveries.empty());
}

}  // namespace
