// The Windows workers: a thread that has done its work waits for the next
// instead of ending, so a program that ends right after leaves no thread on
// its way out, and work after work does not add threads.
#include "platform/win32/worker_pool.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "tests/support/time_factor.h"

namespace {

// The threads of this process, as the system lists them.
int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Long enough for any thread on a loaded machine, stretched on a slow host.
const DWORD kPatience = static_cast<DWORD>(60000 * test_time::Factor());

// Runs `work` on a worker and waits for it up to `milliseconds`; true when it
// ended by then. The caller lets go of the job either way.
bool RunOnWorker(std::function<void()> work, DWORD milliseconds) {
  WorkerJob* job = StartWork(work);
  if (job == nullptr) return false;
  const bool ended = WaitForSingleObject(WorkEnded(job), milliseconds) == WAIT_OBJECT_0;
  ReleaseWork(job);
  return ended;
}

TEST(Worker, WorkAfterWorkRunsOnTheThreadThatWaitsForIt) {
  int ran = 0;
  ASSERT_TRUE(RunOnWorker([&ran] { ++ran; }, kPatience));
  const int threads = ThreadsOfThisProcess();
  ASSERT_GT(threads, 0);
  // Back to back, many times: the caller that hears the work ended finds its
  // thread free again, and no thread is added for work that runs alone.
  for (int round = 0; round < 2000; ++round) {
    ASSERT_TRUE(RunOnWorker([&ran] { ++ran; }, kPatience));
    if (round % 100 == 0) {
      EXPECT_EQ(ThreadsOfThisProcess(), threads) << "round " << round;
    }
  }
  EXPECT_EQ(ThreadsOfThisProcess(), threads);
  EXPECT_EQ(ran, 2001);
  EXPECT_TRUE(WaitForIdleWorkers(0));
}

TEST(Worker, WorkThatOutlastsItsTimeIsLeftToFinishAlone) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(RunOnWorker(
      [release, finished] {
        WaitForSingleObject(release, INFINITE);
        *finished = true;
      },
      50));
  EXPECT_FALSE(*finished);
  EXPECT_FALSE(WaitForIdleWorkers(50)) << "the work is still running";
  const int threads = ThreadsOfThisProcess();
  SetEvent(release);
  EXPECT_TRUE(WaitForIdleWorkers(kPatience));
  EXPECT_TRUE(*finished);
  // Its thread is still there, waiting, and takes the next work.
  EXPECT_EQ(ThreadsOfThisProcess(), threads);
  EXPECT_TRUE(RunOnWorker([] {}, kPatience));
  EXPECT_EQ(ThreadsOfThisProcess(), threads);
  CloseHandle(release);
}

TEST(Worker, WorkRunningSideBySideGetsAThreadEach) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  std::atomic<int> started{0};
  std::function<void()> first = [&] {
    ++started;
    WaitForSingleObject(release, INFINITE);
  };
  std::function<void()> second = first;
  WorkerJob* a = StartWork(first);
  WorkerJob* b = StartWork(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(first) << "the work was taken over";
  for (DWORD i = 0; i < kPatience / 20 && started < 2; ++i) Sleep(20);
  EXPECT_EQ(started, 2);
  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(WorkEnded(a), kPatience), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(WorkEnded(b), kPatience), WAIT_OBJECT_0);
  EXPECT_FALSE(WorkFailed(a));
  ReleaseWork(a);
  ReleaseWork(b);
  CloseHandle(release);
}

TEST(Worker, AnExceptionEndsTheWorkNotItsThread) {
  std::function<void()> failing = [] { throw std::runtime_error("out of order"); };
  WorkerJob* job = StartWork(failing);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(WaitForSingleObject(WorkEnded(job), kPatience), WAIT_OBJECT_0);
  EXPECT_TRUE(WorkFailed(job));
  ReleaseWork(job);
  int ran = 0;
  EXPECT_TRUE(RunOnWorker([&ran] { ++ran; }, kPatience));
  EXPECT_EQ(ran, 1);
}

}  // namespace
