#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/worker_thread.h"
#include "platform/com.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

constexpr DWORD kExit = 0;

// Answers every request with its value plus 100 and ends on request 0.
class EchoWorker : public WorkerThread {
 public:
  ~EchoWorker() override { Stop(); }
  void Stop() {
    SendRequest(kExit);
    JoinThread();
  }
  std::atomic<int> entries{0};
  bool peekFirst = false;
  DWORD peekedValue = 0;
  DWORD waitedValue = 0;
  HRESULT comProbe = S_OK;

 protected:
  DWORD ThreadMain() override {
    ++entries;
    // Joining another apartment type fails if the worker is already in the multithreaded one.
    comProbe = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(comProbe)) CoUninitialize();
    for (;;) {
      if (peekFirst) {
        while (!PeekRequest()) Sleep(1);
        PeekRequest(&peekedValue);
      }
      const DWORD value = WaitForRequest();
      waitedValue = value;
      if (value == kExit) {
        AnswerRequest(0);
        return 7;
      }
      AnswerRequest(value + 100);
    }
  }
};

TEST(WorkerThread, WithoutThreadSendRequestFailsAtOnce) {
  EchoWorker worker;
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), worker.SendRequest(5));
  worker.JoinThread();  // nothing recorded: no effect
  EXPECT_FALSE(worker.HasThread());
}

TEST(WorkerThread, SecondStartIsRefusedAndAnswersReachTheirCallers) {
  EchoWorker worker;
  ASSERT_TRUE(worker.StartThread());
  EXPECT_FALSE(worker.StartThread());
  EXPECT_EQ(105u, worker.SendRequest(5));

  // Many callers at once: one request is in flight at a time, so every caller gets its own answer.
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (DWORD c = 1; c <= 4; ++c) {
    callers.emplace_back([&worker, &wrong, c] {
      for (DWORD i = 0; i < 300; ++i) {
        const DWORD value = c * 1000 + i + 1;
        if (worker.SendRequest(value) != value + 100) ++wrong;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(0, wrong.load());
  worker.Stop();
  EXPECT_EQ(1, worker.entries.load());
}

TEST(WorkerThread, PeekLeavesTheRequestPendingForWait) {
  EchoWorker worker;
  worker.peekFirst = true;
  ASSERT_TRUE(worker.StartThread());
  EXPECT_EQ(142u, worker.SendRequest(42));
  EXPECT_EQ(42u, worker.peekedValue);
  EXPECT_EQ(42u, worker.waitedValue);
  worker.Stop();
}

TEST(WorkerThread, RestartsAfterJoinFromTheBeginning) {
  EchoWorker worker;
  ASSERT_TRUE(worker.StartThread());
  EXPECT_EQ(0u, worker.SendRequest(kExit));
  EXPECT_TRUE(worker.HasThread());  // ended but not yet joined
  worker.JoinThread();
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), worker.SendRequest(9));
  ASSERT_TRUE(worker.StartThread());
  EXPECT_EQ(109u, worker.SendRequest(9));
  worker.Stop();
  EXPECT_EQ(2, worker.entries.load());
}

TEST(WorkerThread, EntersComOnlyWhereTheEntryPointIsLoaded) {
  EchoWorker worker;
  ASSERT_TRUE(worker.StartThread());
  worker.Stop();
#if PLATFORM_IS_WIN32
  // ole32 is loaded in this process: the worker is in the multithreaded apartment.
  EXPECT_EQ(RPC_E_CHANGED_MODE, worker.comProbe);
#else
  // No ole32 here: the worker ran without COM and did not uninitialise what it never entered.
  EXPECT_EQ(S_OK, worker.comProbe);
  EXPECT_EQ(0, hosted::ComInitialisationDepth());
#endif
}

#if !PLATFORM_IS_WIN32
TEST(WorkerThread, FailedThreadCreationRecordsNothing) {
  EchoWorker worker;
  hosted::FailNth(hosted::Fault::ThreadCreation, 1);
  EXPECT_FALSE(worker.StartThread());
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(static_cast<DWORD>(E_FAIL), worker.SendRequest(1));
  EXPECT_TRUE(worker.StartThread());
}
#endif
}  // namespace
